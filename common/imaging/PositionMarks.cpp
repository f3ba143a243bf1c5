/*
 * Reads and writes the position marks of examination images in PatientImagePos, and finds and
 * loads the marker pictures the marks refer to. markFromRow turns a row into a PositionMark, using
 * defaults and bounds for missing or damaged values. The readers and writers all key rows by
 * examination number and file name. Each write runs in its own transaction, so a failing statement
 * leaves the earlier rows as they were. The queries need the table that EnsurePositionMarkTable
 * creates when it is missing.
 */
#include "common/imaging/PositionMarks.h"

#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/imaging/ThumbDecoder.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace {

const QString Table = QStringLiteral("PatientImagePos");

// A stored side outside this range (a damaged row) draws the usual square.
constexpr int MaxMarkSize = 100;
// 4096 × 4096 is 16,777,216 pixels, the most that LoadMarkerPicture will decode.
constexpr qint64 MaxMarkerPixels = 4096 * 4096;

PositionMark markFromRow(const sql::ResultSet &rows, int r)
{
    const auto number = [&](const char *column, qint64 fallback) {
        const QVariant v = rows.value(r, QString::fromLatin1(column));
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        // A NULL or non-numeric column takes the fallback, so a row with an empty posX reads as
        // having no position.
        return (v.isNull() || !ok) ? fallback : n;
    };
    PositionMark m;
    m.picName = rows.value(r, QStringLiteral("picname")).toString();
    // Values below -1 become -1 (no position), and coordinates are capped at 2^20 so that they fit
    // an int.
    m.x = int(qBound(qint64(-1), number("posX", -1), qint64(1) << 20));
    m.y = int(qBound(qint64(-1), number("posY", -1), qint64(1) << 20));
    const qint64 size = number("posSize", 10);
    // Example: a stored side of 0 or of 250 is read as 10.
    m.size = size >= 1 && size <= MaxMarkSize ? int(size) : 10;
    // The colour is not bounded here. MarkColor reads an out-of-range number as black.
    m.color = number("posColor", 0);
    m.image = rows.value(r, QStringLiteral("posImage")).toString();
    return m;
}

} // namespace

QString WorkstationMarkerFolder()
{
    return AppPath(QString::fromUtf8(MarkerFolderName));
}

QString ViewerMarkerFolder()
{
    return AppPath(QStringLiteral("ExamResult/") + QString::fromUtf8(MarkerFolderName));
}

QStringList ListMarkerPictures(const QString &folder)
{
    QDir dir(folder);
    // Hidden files are listed as well; directories are left out.
    dir.setFilter(QDir::Files | QDir::Hidden);
    QStringList names;
    for (const QFileInfo &info : dir.entryInfoList()) {
        if (info.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
            names << info.fileName();
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that are equal without case are then ordered case-sensitively, so the list always
        // comes out in the same order.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

QImage LoadMarkerPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // reader.size reads the dimensions before any pixels are decoded, so an oversized or
    // unreadable picture is refused cheaply.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxMarkerPixels)
        return {};
    QSize original;
    return DecodeScaledImage(path, QSize(), &original);
}

bool EnsurePositionMarkTable(sql::Database &db)
{
    // An existing table is left as it is, even if its columns differ from the schema's.
    if (db.tableExists(Table))
        return false;
    const QStringList statements = SchemaTableStatements(Table);
    // A schema that lacks the table is treated as an error, not as nothing to do.
    if (statements.isEmpty())
        throw sql::SqlError(QStringLiteral("schema defines no table %1").arg(Table));
    sql::Transaction tx(db);
    for (const QString &statement : statements)
        db.execute(statement);
    tx.commit();
    return true;
}

std::optional<PositionMark> FindPositionMark(sql::Database &db, const QString &jcbh,
                                             const QString &picName)
{
    // When an image has several rows, the one with the lowest sID is taken.
    const sql::ResultSet rows =
        db.select(QStringLiteral("SELECT * FROM PatientImagePos WHERE jcbh = ? AND picname = ? "
                                 "ORDER BY sID LIMIT 1"),
                  {jcbh, picName});
    if (rows.isEmpty())
        return std::nullopt;
    return markFromRow(rows, 0);
}

QList<PositionMark> LoadPositionMarks(sql::Database &db, const QString &jcbh,
                                      const QStringList &picNames)
{
    // Filtered here rather than by an IN list, which would have no bound on its length.
    QSet<QString> wanted;
    for (const QString &name : picNames)
        wanted.insert(name.toLower());
    QList<PositionMark> marks;
    // An empty list of names returns before any query is run.
    if (wanted.isEmpty())
        return marks;
    const sql::ResultSet rows = db.select(
        QStringLiteral("SELECT * FROM PatientImagePos WHERE jcbh = ? ORDER BY sID"), {jcbh});
    for (int r = 0; r < rows.size(); ++r) {
        // Both sides are lower-cased, so differences in case between the list and the table do not
        // matter.
        if (wanted.contains(rows.value(r, QStringLiteral("picname")).toString().toLower()))
            marks << markFromRow(rows, r);
    }
    return marks;
}

void SaveImagePositions(sql::Database &db, const QString &jcbh, const QStringList &selected,
                        const PositionMark &mark, MarkMode mode)
{
    if (jcbh.isEmpty() || selected.isEmpty())
        return;
    // In First mode only the first name of the selection is kept.
    const QStringList targets = mode == MarkMode::All ? selected : selected.mid(0, 1);
    sql::Transaction tx(db);
    for (const QString &name : targets) {
        // Each image's rows are deleted before the insert, which keeps at most one row per image
        // however often it is marked.
        db.execute(QStringLiteral("DELETE FROM PatientImagePos WHERE jcbh = ? AND picname = ?"),
                   {jcbh, name});
        db.execute(
            QStringLiteral("INSERT INTO PatientImagePos "
                           "(jcbh, picname, posType, posX, posY, posSize, posColor, posImage) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {jcbh, name, QStringLiteral("方形"), mark.x, mark.y, mark.size, mark.color,
             mark.image});
    }
    tx.commit();
}

void ClearPositionMarks(sql::Database &db, const QString &jcbh, const QStringList &picNames)
{
    // With no names, no transaction is opened.
    if (picNames.isEmpty())
        return;
    sql::Transaction tx(db);
    for (const QString &name : picNames)
        db.execute(QStringLiteral("DELETE FROM PatientImagePos WHERE jcbh = ? AND picname = ?"),
                   {jcbh, name});
    tx.commit();
}
