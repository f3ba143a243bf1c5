/*
 * Stores and restores the captions users give to examination images, and keeps the dictionary of
 * names the naming dialog offers. SaveImageNames rewrites an examination's PatientImageFlag rows
 * from a thumbnail strip. LoadImageNames reads those rows back, and ApplyImageNames matches them
 * to strip rows through RowsByFileName's trimmed, lower-cased keys, so a name saved for a file
 * reaches every item that shows it. The dictionary functions write OtherParam rows under the
 * DiseaseClassDict name.
 */
#include "common/imaging/ImageNaming.h"

#include "platform/sql/Database.h"
#include "common/imaging/ThumbStripModel.h"

#include <QHash>

void SaveImageNames(sql::Database &db, const QString &jcbh, const ThumbStripModel &strip)
{
    if (jcbh.isEmpty())
        return;
    sql::Transaction transaction(db);
    // The old rows are deleted first, so an item whose caption was set back to its file name loses
    // its row. If a later insert fails, the transaction keeps the old rows.
    db.execute(QStringLiteral("DELETE FROM PatientImageFlag WHERE jcbh = ?"), {jcbh});
    sql::Statement insert = db.prepare(
        QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"));
    for (int row = 0; row < strip.count(); ++row) {
        const QString caption = strip.caption(row);
        const QString fileName = strip.fileName(row);
        // The comparison is exact, so a caption that differs only by blanks around it still gets a
        // row, which is stored trimmed.
        if (caption == fileName)
            continue;
        insert.bindAll({jcbh, fileName, caption.trimmed()});
        insert.exec();
        // Resetting lets the one prepared statement be bound again for the next item.
        insert.reset();
    }
    transaction.commit();
}

sql::ResultSet LoadImageNames(sql::Database &db, const QString &jcbh)
{
    return db.select(QStringLiteral("SELECT jcbh, PicName, PicFlag FROM PatientImageFlag "
                                    "WHERE jcbh = ? ORDER BY PicName"),
                     {jcbh});
}

QHash<QString, QList<int>> RowsByFileName(const ThumbStripModel &strip)
{
    QHash<QString, QList<int>> rows;
    rows.reserve(strip.count());
    for (int row = 0; row < strip.count(); ++row)
        rows[strip.fileName(row).trimmed().toLower()].append(row);
    return rows;
}

void ApplyImageNames(const sql::ResultSet &rows, ThumbStripModel &strip)
{
    if (rows.size() == 0 || strip.count() == 0)
        return;
    const QHash<QString, QList<int>> byName = RowsByFileName(strip);
    const int flagColumn = rows.columnIndex(QStringLiteral("PicFlag"));
    const int nameColumn = rows.columnIndex(QStringLiteral("picname"));
    QList<std::pair<int, QString>> captions;
    for (int r = 0; r < rows.size(); ++r) {
        const QString flag = rows.rows.at(r).value(flagColumn).toString().trimmed();
        if (flag.isEmpty())
            continue;
        const QString name = rows.rows.at(r).value(nameColumn).toString().trimmed().toLower();
        // A stored name with no item in the strip gives an empty list and is dropped. All captions
        // reach the strip in one setCaptions call.
        for (int row : byName.value(name))
            captions.append({row, flag});
    }
    strip.setCaptions(captions);
}

bool AddDiseaseClass(sql::Database &db, QStringList &list, const QString &text)
{
    const QString value = text.trimmed();
    // contains compares exactly, so a value that differs only in case from a listed one is still
    // added.
    if (value.isEmpty() || list.contains(value))
        return false;
    db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue) VALUES (?, ?)"),
               {QString::fromUtf8(DiseaseClassDict), value});
    list.append(value);
    return true;
}

void RemoveDiseaseClass(sql::Database &db, const QString &text)
{
    // The list shows the entries trimmed, so an entry stored with blanks around it is still the
    // one the user chose.
    db.execute(QStringLiteral("DELETE FROM OtherParam WHERE ParamName = ? AND trim(ParamValue) = ?"),
               {QString::fromUtf8(DiseaseClassDict), text.trimmed()});
}
