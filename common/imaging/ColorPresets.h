#pragma once

#include <QList>
#include <QString>

#include <optional>

class QListWidget;

namespace sql {
class Database;
}

// The pseudo-colour presets of table ColorSet: three offsets added to the red, green and blue
// channels.
struct ColorPreset
{
    QString storedName; // as in the table, blanks and all: the key for reading and updating
    int red = 0, green = 0, blue = 0;
};

// Every preset in the order of the table's rows. A value that is not a whole number reads 0;
// values are clamped to -255..255. No database, or one without the table, gives none.
QList<ColorPreset> LoadColorPresetList(sql::Database *db);
// The first row of that exact stored name, read afresh.
std::optional<ColorPreset> FindColorPreset(sql::Database *db, const QString &storedName);
// Writes the offsets to the rows of that stored name; false when nothing was written.
bool UpdateColorPreset(sql::Database *db, const QString &storedName, int red, int green, int blue);

// Fills a preset list: the names shown trimmed, each item carrying its stored name (so that a
// name with blanks around it is still found).
void FillColorPresetList(QListWidget *list, sql::Database *db);
QString StoredPresetName(const QListWidget *list, int row);
