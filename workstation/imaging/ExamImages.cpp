/*
 * Lists an examination's picture files from its folder, and reads the file names picked as its
 * report images from table PatientSelectedImg in rowid order.
 */
#include "workstation/imaging/ExamImages.h"

#include "platform/sql/Database.h"

#include <QDir>

#include <algorithm>

QStringList ListExamImages(const QString &picDir)
{
    if (picDir.trimmed().isEmpty())
        return {};
    const QDir dir(picDir);
    QStringList names = dir.entryList({QStringLiteral("*.jpg")},
                                      QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Case decides only between names equal without it, so the order never depends on the
    // file system.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Ties without case fall back to exact comparison, so "B.jpg" sorts before "b.jpg".
        return c != 0 ? c < 0 : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            paths << dir.filePath(name);
    return paths;
}

QStringList LoadReportImageNames(sql::Database &db, const QString &jcbh)
{
    const sql::ResultSet rows = db.select(
        QStringLiteral("SELECT PicName FROM PatientSelectedImg WHERE jcbh = ? ORDER BY rowid"),
        {jcbh});
    QStringList names;
    for (const QVariantList &row : rows.rows)
        names << row.at(0).toString();
    return names;
}
