/*
 * Reads, looks up and rewrites the rows of table ColorSet, and fills list widgets with them. Every
 * entry point first checks through usable that the database exists, is open and holds the table,
 * so a missing one yields an empty list, no preset or false without running a query. Offsets are
 * read as text and parsed by offsetValue. Each list item keeps the untrimmed stored name, which
 * StoredPresetName hands back as the exact key that FindColorPreset and UpdateColorPreset match
 * on.
 */
#include "common/imaging/ColorPresets.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QListWidget>

#include <algorithm>

namespace {

// Parses after trimming. A value that does not parse gives 0 and a number out of range is clamped:
// " 300 " reads 300 and becomes 255, while "-4.5" fails toInt and reads 0.
int offsetValue(const QVariant &v)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::clamp(n, -255, 255) : 0;
}

ColorPreset presetOf(const sql::ResultSet &rs, int row)
{
    return {rs.value(row, QStringLiteral("SetName")).toString(),
            offsetValue(rs.value(row, QStringLiteral("Red"))),
            offsetValue(rs.value(row, QStringLiteral("Green"))),
            offsetValue(rs.value(row, QStringLiteral("Blue")))};
}

bool usable(sql::Database *db)
{
    return db && db->isOpen() && db->tableExists(QStringLiteral("ColorSet"));
}

} // namespace

QList<ColorPreset> LoadColorPresetList(sql::Database *db)
{
    QList<ColorPreset> out;
    if (!usable(db))
        return out;
    // CAST keeps a number stored as text with blanks around it as it was typed.
    const sql::ResultSet rs = db->select(QStringLiteral(
        "SELECT SetName, CAST(Red AS TEXT) AS Red, CAST(Green AS TEXT) AS Green, "
        "CAST(Blue AS TEXT) AS Blue FROM ColorSet ORDER BY rowid"));
    for (int i = 0; i < rs.size(); ++i)
        out.append(presetOf(rs, i));
    return out;
}

std::optional<ColorPreset> FindColorPreset(sql::Database *db, const QString &storedName)
{
    if (!usable(db))
        return std::nullopt;
    const sql::ResultSet rs = db->select(
        QStringLiteral("SELECT SetName, CAST(Red AS TEXT) AS Red, CAST(Green AS TEXT) AS Green, "
                       "CAST(Blue AS TEXT) AS Blue FROM ColorSet WHERE SetName = ? "
                       "ORDER BY rowid LIMIT 1"),
        {storedName});
    if (rs.isEmpty())
        return std::nullopt;
    return presetOf(rs, 0);
}

bool UpdateColorPreset(sql::Database *db, const QString &storedName, int red, int green, int blue)
{
    if (!usable(db))
        return false;
    try {
        // The result is compared with > 0, so a name that matches no row returns false, just as a
        // thrown SqlError does.
        return db->execute(QStringLiteral("UPDATE ColorSet SET Red = ?, Green = ?, Blue = ? "
                                          "WHERE SetName = ?"),
                           {red, green, blue, storedName})
               > 0;
    } catch (const sql::SqlError &) {
        return false; // a read-only copy: the preset stays as it was
    }
}

void FillColorPresetList(QListWidget *list, sql::Database *db)
{
    list->clear();
    for (const ColorPreset &p : LoadColorPresetList(db)) {
        // The shown text is trimmed while UserRole keeps the stored name, so two names that differ
        // only in blanks look alike but still map to their own rows.
        auto *item = new QListWidgetItem(p.storedName.trimmed(), list);
        item->setData(Qt::UserRole, p.storedName);
    }
}

QString StoredPresetName(const QListWidget *list, int row)
{
    const QListWidgetItem *item = list->item(row);
    // A row outside the list, such as -1 when nothing is current, gives a null QString.
    return item ? item->data(Qt::UserRole).toString() : QString();
}
