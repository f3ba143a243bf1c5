#pragma once

#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"
#include "tests/support/TestFolder.h"
#include "workstation/records/ExamRecords.h"

#include <QDir>
#include <QTest>

namespace testing {

// A blank encrypted main database in a temporary application folder, the current-examination
// query, and the examination record working on them with a fixed "today".
struct RecordsFixture
{
    static QDate fixedToday() { return QDate(2024, 3, 15); }

    RecordsFixture()
    {
        folder.createBlankDatabase();
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        records.setToday(&fixedToday);
        records.setFolderRoots(folder.file(QStringLiteral("病人图片资料")),
                               folder.file(QStringLiteral("病人录像资料")));
    }

    // A row as another screen (or an older build) left it; state NULL when zt1 is null.
    qint64 addRow(const QString &jcbh, const QVariant &zt1 = QStringLiteral("1"),
                  const QString &jcsj = QStringLiteral("2024-03-15"),
                  const QString &xm = QString())
    {
        db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm) VALUES (?, ?, ?, ?)"),
                   {jcbh, zt1, jcsj, xm});
        return db.lastInsertId();
    }

    QVariant column(const QString &jcbh, const QString &column)
    {
        // The column name is one of the test's own constants.
        return db.scalar(QStringLiteral("SELECT %1 FROM PatientInfo WHERE jcbh = ?").arg(column),
                         {jcbh});
    }

    int count(const QString &table, const QString &jcbh)
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE jcbh = ?").arg(table), {jcbh})
            .toInt();
    }

    TestAppFolder folder;
    sql::Database db;
    sql::QueryCursor current;
    ExamRecords records{db, current};
};

} // namespace testing
