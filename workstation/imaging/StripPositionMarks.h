#pragma once

#include <functional>

class ThumbStrip;
namespace sql {
class Database;
}

// Gives the strip's entries "图片标注" and "取消图片标注" (and so their keys and the command-bar
// buttons that click them) the position-mark commands over the open examination, with the
// marker pictures beside the program. `db` names the main connection when a command runs.
void ConnectPositionMarkCommands(ThumbStrip *strip, std::function<sql::Database *()> db);
