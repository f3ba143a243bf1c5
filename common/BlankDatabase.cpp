#include "common/BlankDatabase.h"

#include "common/DbConstants.h"
#include "common/PasswordHash.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

namespace {

// Columns of UserInfo that are no rights; every other column is a right, granted as "1".
bool isRightColumn(const QString &column)
{
    // Matching ignores case, so a column spelled "userno" in the schema is still not taken for a
    // right.
    static const QStringList notRights = {
        QStringLiteral("sID"),      QStringLiteral("UserNo"), QStringLiteral("UserName"),
        QStringLiteral("PWD"),      QStringLiteral("JoinDate"), QStringLiteral("ZhiCheng"),
    };
    return !notRights.contains(column, Qt::CaseInsensitive);
}

// `pragmas` run on the empty file before anything is written (a page size can be chosen only then).
void createWith(const QString &path, const QByteArray &key, const QStringList &scripts,
                const std::function<void(sql::Database &)> &fill, const QString &pragmas = {})
{
    // Refusing an existing file keeps the cleanup below from deleting a database that was already
    // there.
    if (QFile::exists(path))
        throw sql::SqlError(QStringLiteral("file exists: %1").arg(path));
    try {
        sql::Database db;
        db.open(path, key, sql::Database::Mode::ReadWriteCreate);
        if (!pragmas.isEmpty())
            db.execScript(pragmas);
        sql::Transaction tx(db);
        for (const QString &script : scripts)
            db.execScript(SchemaScript(script));
        if (fill)
            fill(db);
        tx.commit();
        // The version is written only after the commit has succeeded.
        db.setUserVersion(SchemaVersion);
        db.close();
    } catch (...) {
        // By now db and tx have been destroyed, because leaving the try block unwinds them, so the
        // file is closed before it is removed and the exception is passed on.
        QFile::remove(path);
        throw;
    }
}

} // namespace

QString SchemaScript(const QString &fileName)
{
    QFile f(QStringLiteral(":/schema/") + fileName);
    // A schema missing from the resources throws instead of yielding empty text.
    if (!f.open(QIODevice::ReadOnly))
        throw sql::SqlError(QStringLiteral("missing embedded schema %1").arg(fileName));
    return QString::fromUtf8(f.readAll());
}

void CreateBlankDatabase(const QString &path)
{
    createWith(path, DBPasswordBytes(), {QStringLiteral("schema.sql"), QStringLiteral("seed.sql")},
               [](sql::Database &db) {
                   QStringList columns = {QStringLiteral("UserName"), QStringLiteral("PWD"),
                                          QStringLiteral("JoinDate")};
                   QVariantList values = {QString::fromLatin1(DefaultAdminName),
                                          HashPassword(QString::fromLatin1(DefaultAdminPassword)),
                                          QDate::currentDate().toString(Qt::ISODate)};
                   const QStringList all = db.columnNames(QStringLiteral("UserInfo"));
                   // UserNo is filled, with 0001, only when this schema's UserInfo has such a
                   // column.
                   if (all.contains(QStringLiteral("UserNo"), Qt::CaseInsensitive)) {
                       columns << QStringLiteral("UserNo");
                       values << QStringLiteral("0001");
                   }
                   // The six non-right names, UserNo and the three set above among them, are
                   // skipped here, so no column is listed twice.
                   for (const QString &c : all) {
                       if (isRightColumn(c)) {
                           columns << c;
                           values << QStringLiteral("1");
                       }
                   }
                   // Column names come from the table's own definition, never from input.
                   QStringList marks(columns.size(), QStringLiteral("?"));
                   // With four columns the statement reads INSERT INTO UserInfo ("UserName",
                   // "PWD", "JoinDate", "UserNo") VALUES (?,?,?,?).
                   db.execute(QStringLiteral("INSERT INTO UserInfo (\"%1\") VALUES (%2)")
                                  .arg(columns.join(QStringLiteral("\", \"")), marks.join(QLatin1Char(','))),
                              values);
               });
}

void CreatePrintTempDatabase(const QString &path, int pictureColumns)
{
    if (pictureColumns < 1 || pictureColumns > 99)
        throw sql::SqlError(QStringLiteral("picture columns out of range: %1").arg(pictureColumns));
    QString columns;
    // With 3 the mark becomes ",photo1 BLOB" through ",photo3 BLOB" and then ",Tip1 TEXT" through
    // ",Tip3 TEXT", each on a new line, so the mark must follow another column definition.
    for (int k = 1; k <= pictureColumns; ++k)
        columns += QStringLiteral(",\n    photo%1 BLOB").arg(k);
    for (int k = 1; k <= pictureColumns; ++k)
        columns += QStringLiteral(",\n    Tip%1 TEXT").arg(k);
    QString script = SchemaScript(QStringLiteral("printtemp.sql"));
    const QString mark = QStringLiteral("/*picture columns*/");
    // Exactly one mark is required: with none the table would lack picture columns, and with two
    // they would be added twice.
    if (script.count(mark) != 1)
        throw sql::SqlError(QStringLiteral("printtemp.sql has no single picture-column mark"));
    // The spliced script then becomes the fill step of an unencrypted file with an empty key and
    // no other scripts.
    script.replace(mark, columns);
    // The row holds up to a few megabytes of photos: in pages of 64 KB instead of 4 KB it is
    // written, read back and overwritten in a sixteenth of the page operations.
    createWith(path, {}, {}, [&script](sql::Database &db) { db.execScript(script); },
               QStringLiteral("PRAGMA page_size=65536;"));
}

QStringList SchemaTableStatements(const QString &table)
{
    // Split the script into statements; comments may hold ";", quoted texts may hold "--".
    const QString script = SchemaScript(QStringLiteral("schema.sql"));
    QStringList statements;
    QString current;
    // The flag flips on every single quote, so a doubled quote '' inside a text flips twice and
    // stays quoted.
    bool quoted = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // A line comment is dropped up to its end and replaced by one newline, so the words on
        // either side do not join.
        if (!quoted && c == QLatin1Char('-') && script.mid(i, 2) == QLatin1String("--")) {
            while (i < script.size() && script.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // simplified() trims the statement and turns each run of whitespace into one space; the
        // ^CREATE anchor below relies on this. Text after the last semicolon is never added.
        if (!quoted && c == QLatin1Char(';')) {
            statements << current.simplified();
            current.clear();
            continue;
        }
        current += c;
    }
    // The \b keeps a longer name from matching. For PatientInfo, "CREATE TABLE PatientInfoX" is
    // not taken, while "CREATE UNIQUE INDEX ix ON PatientInfo (jcbh)" is.
    const QRegularExpression creates(
        QStringLiteral("^CREATE\\s+(TABLE|(UNIQUE\\s+)?INDEX\\s+\\S+\\s+ON)\\s+%1\\b")
            .arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &s : statements)
        if (creates.match(s).hasMatch())
            out << s;
    return out;
}
