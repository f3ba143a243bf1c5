#include "viewer/ViewerExams.h"

#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"

namespace {

const QString ExamFilter = QStringLiteral("IFNULL(ZT1, '1') <> '0'");

// Opens the cursor only when the query finds a row: a step past the last examination leaves
// the cursor on the examination still shown, so the window and the cursor never disagree.
bool openWhenFound(sql::QueryCursor &cursor, sql::Database &db, const QString &text,
                   const QVariantList &params = {})
{
    sql::ResultSet rows = db.select(text, params);
    if (rows.isEmpty())
        return false;
    cursor.open(std::move(rows));
    return cursor.hasRow();
}

} // namespace

bool OpenNextExam(sql::QueryCursor &cursor, sql::Database &db, const QString &jcbh, const QDate &today)
{
    if (jcbh.isEmpty()) {
        // The date column may hold a date-time; its first ten characters are the date.
        return openWhenFound(cursor, db,
                    QStringLiteral("SELECT * FROM PatientInfo WHERE %1 AND substr(jcsj, 1, 10) <= ? "
                                   "ORDER BY jcbh DESC LIMIT 1")
                        .arg(ExamFilter),
                    {today.toString(QStringLiteral("yyyy-MM-dd"))});
    } else {
        return openWhenFound(cursor, db,
                    QStringLiteral("SELECT * FROM PatientInfo WHERE %1 AND jcbh > ? ORDER BY jcbh LIMIT 1")
                        .arg(ExamFilter),
                    {jcbh});
    }
}

bool OpenPrevExam(sql::QueryCursor &cursor, sql::Database &db, const QString &jcbh)
{
    if (jcbh.isEmpty()) {
        return openWhenFound(cursor, db, QStringLiteral("SELECT * FROM PatientInfo WHERE %1 ORDER BY jcbh LIMIT 1")
                            .arg(ExamFilter));
    } else {
        return openWhenFound(cursor, db,
                    QStringLiteral("SELECT * FROM PatientInfo WHERE %1 AND jcbh < ? "
                                   "ORDER BY jcbh DESC LIMIT 1")
                        .arg(ExamFilter),
                    {jcbh});
    }
}

bool OpenExamByNumber(sql::QueryCursor &cursor, sql::Database &db, const QString &jcbh)
{
    return openWhenFound(cursor, db, QStringLiteral("SELECT * FROM PatientInfo WHERE jcbh = ? ORDER BY rowid LIMIT 1"),
                {jcbh});
}
