/*
 * Writes main database files in each Damage form for recovery tests. fill gives a database sixty
 * 3000-byte rows, about 180 KB, inside one transaction. WriteFilledDatabase builds a correct file,
 * and most damages start from it or build their own file from scratch. Each branch returns once
 * its file exists. Only the truncated and flipped-byte cases fall through to the end of the
 * function.
 */
#include "tests/support/DamagedDatabase.h"

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"

#include <QFile>
#include <QRandomGenerator>

namespace testing {

namespace {

void fill(sql::Database &db)
{
    db.execute(QStringLiteral("CREATE TABLE filler (b BLOB)"));
    sql::Transaction t(db);
    for (int i = 0; i < 60; ++i)
        db.execute(QStringLiteral("INSERT INTO filler VALUES (?)"), {QByteArray(3000, char('a' + i % 26))});
    t.commit();
}

} // namespace

void WriteFilledDatabase(const QString &path)
{
    // An existing file is removed first so creation starts clean.
    QFile::remove(path);
    CreateBlankDatabase(path);
    sql::Database db;
    db.open(path, DBPasswordBytes());
    fill(db);
}

void WriteDamagedDatabase(const QString &path, Damage damage)
{
    QFile::remove(path);
    if (damage == Damage::WrongKey) {
        sql::Database db;
        // Written with a different key, so the workstation's key cannot read it.
        db.open(path, QByteArrayLiteral("not the workstation's key"), sql::Database::Mode::ReadWriteCreate);
        fill(db);
        return;
    }
    if (damage == Damage::Empty) {
        QFile f(path);
        // Opening for writing alone leaves a zero-byte file.
        f.open(QIODevice::WriteOnly);
        return;
    }
    if (damage == Damage::OnlyPatientInfo) {
        sql::Database db;
        db.open(path, DBPasswordBytes(), sql::Database::Mode::ReadWriteCreate);
        for (const QString &statement : SchemaTableStatements(QStringLiteral("PatientInfo")))
            db.execute(statement);
        db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, xm) VALUES ('20240101-000001', '甲')"));
        return;
    }
    if (damage == Damage::NoLoginUser) {
        WriteFilledDatabase(path);
        sql::Database db;
        db.open(path, DBPasswordBytes());
        // Every user's PWD is cleared.
        db.execute(QStringLiteral("UPDATE UserInfo SET PWD = ''"));
        return;
    }
    if (damage == Damage::RandomBytes) {
        QByteArray bytes(64 * 1024, '\0');
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return;
    }
    WriteFilledDatabase(path);
    // Any remaining kind except Truncated gets one flipped byte.
    if (damage != Damage::Truncated) {
        FlipByteInLastPage(path);
        return;
    }
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    // Half the size, rounded down to a multiple of 4096: 200000 bytes become 100000, then
    // 24*4096=98304.
    f.resize((f.size() / 2) / 4096 * 4096);
}

void FlipByteInLastPage(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    // The position is 2048 bytes before the end of the file.
    const qint64 at = f.size() - 2048;
    f.seek(at);
    char c = 0;
    f.getChar(&c);
    f.seek(at);
    // The byte read there is XORed with a mask and written back to the same place.
    f.putChar(char(c ^ 0x5a));
}

} // namespace testing
