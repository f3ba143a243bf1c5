#pragma once

class QToolButton;
class QWidget;
class ViewerStrip;

namespace sql {
class Database;
}

// Turns on the strip's "图像处理(&P)" item and the command-bar button: they open the image
// editor (maximised, modal over `host`) on the selected pictures in the order they were chosen.
// The disc's pictures are never written over: the editor only saves under a new name.
// `presets` is the disc's database, whose pseudo-colour presets the editor offers.
void ConnectViewerImageEditor(ViewerStrip *strip, QToolButton *commandButton, QWidget *host,
                              sql::Database *presets);
