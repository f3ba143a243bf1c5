#pragma once

#include <functional>

class QWidget;
class ThumbStrip;

namespace sql {
class Database;
}

// Opens the image editor for the strip's chosen pictures (maximised, modal over `host`) and
// lets the strip decode again every picture the editor wrote. `presets` gives the database whose
// pseudo-colour presets the editor offers when it opens (none while no database is open).
void ConnectImageEditor(ThumbStrip *strip, QWidget *host,
                        std::function<sql::Database *()> presets);
