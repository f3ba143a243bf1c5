/*
 * Exercises sql::Database with its Statement, Transaction and QueryCursor, and the free function
 * integrityProblem, against in-memory databases and keyed files in one temporary directory. Each
 * slot opens its own connections. File cases first build a keyed file through makeDb, then reopen
 * it with the right key, a wrong key or no key, and check which calls throw SqlError and what
 * isOpen reports. Two cases run a second std::thread beside the connection under test, either a
 * writer or a stopper. They share std::atomic flags with it and join it before the final checks.
 */
#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"
#include "platform/sql/SqlError.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using sql::Database;

// QTest runs each private slot as one test on this one object, so every file of every case shares
// m_dir, and each case uses file names no other case uses.
class TestSqlDatabase : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed. Every path handed to Database
    // comes from path().
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Builds a keyed file holding one table, PatientImagePos, with exactly one row ('a', 'b.jpg').
    // The connection ends when db leaves scope, so later opens in the same case see a file no
    // other connection holds. Later checks rely on that single row and on the column order jcbh,
    // picname.
    void makeDb(const QString &file, const QByteArray &key)
    {
        Database db;
        db.open(path(file), key, Database::Mode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE PatientImagePos (jcbh TEXT, picname TEXT);"
                                     "INSERT INTO PatientImagePos VALUES ('a', 'b.jpg');"));
    }

private slots:
    // Each row is a value that would break if it were spliced into SQL text instead of bound:
    // quotes with a statement terminator, non-Latin text, empty text against NULL, a wide integer,
    // a real and a blob.
    void boundValuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("quotes") << QVariant(QStringLiteral("O'Brien \"x\"; DROP TABLE t; --"));
        QTest::newRow("cjk") << QVariant(QStringLiteral("张三 检查所见：乳腺区温度偏高"));
        // An empty QString built from "" is not a null string, so the isNull comparison below
        // requires that it comes back as empty text and not as NULL.
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("null") << QVariant();
        // 2147483648 is 2^31, one past the largest 32-bit int, so the round trip fails if binding
        // narrows to 32 bits.
        QTest::newRow("integer") << QVariant(qlonglong(2147483648LL));
        QTest::newRow("real") << QVariant(12.3456);
        // The length 7 is passed explicitly because the literal begins with a zero byte, which
        // would otherwise end the array at once.
        QTest::newRow("blob") << QVariant(QByteArray("\x00\xff\x10jpeg", 7));
    }
    void boundValuesRoundTrip()
    {
        QFETCH(QVariant, value);
        Database db;
        db.open(QStringLiteral(":memory:"), {}, Database::Mode::ReadWriteCreate);
        db.execute(QStringLiteral("CREATE TABLE t (v)"));
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {value});
        const QVariant back = db.scalar(QStringLiteral("SELECT v FROM t"));
        // NULL rows are compared only for nullness. The WHERE check below is skipped for them
        // because NULL = ? never matches in SQL.
        QCOMPARE(back.isNull(), value.isNull());
        if (!value.isNull()) {
            QCOMPARE(back, value);
            // The same value finds its row again when bound in a WHERE clause.
            QCOMPARE(
                db.scalar(QStringLiteral("SELECT count(*) FROM t WHERE v = ?"), {value}).toInt(),
                1);
        }
        // Exactly one row for every value shows that the bound text was not read as extra
        // statements.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    }

    void namedParameters()
    {
        Database db;
        db.open(QStringLiteral(":memory:"), {}, Database::Mode::ReadWriteCreate);
        db.execute(QStringLiteral("CREATE TABLE t (a, b)"));
        // Named placeholders are bound by name in the reverse order of their appearance, and bind
        // returns the statement so the calls can be chained.
        sql::Statement st = db.prepare(QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)"));
        st.bind(QStringLiteral("b"), 2).bind(QStringLiteral("a"), QStringLiteral("一"));
        st.exec();
        QCOMPARE(db.scalar(QStringLiteral("SELECT a || b FROM t")).toString(),
                 QStringLiteral("一2"));
        // Binding a name that the prepared statement lacks throws SqlError instead of being
        // ignored.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, st.bind(QStringLiteral("missing"), 1));
    }

    void encryptedFileNeedsItsKey()
    {
        makeDb(QStringLiteral("enc.qvd"), "secret-key");
        QFile f(path(QStringLiteral("enc.qvd")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An unencrypted SQLite file stores its schema text as plain bytes, so finding the table
        // name would mean the key was not applied.
        QVERIFY2(!f.readAll().contains("PatientImagePos"), "the table name is readable on disk");

        Database wrong;
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 wrong.open(path(QStringLiteral("enc.qvd")), "other"));
        QVERIFY(!wrong.isOpen());
        Database none;
        // The overload without a key must also refuse a keyed file.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, none.open(path(QStringLiteral("enc.qvd"))));

        Database right;
        right.open(path(QStringLiteral("enc.qvd")), "secret-key");
        QCOMPARE(right.scalar(QStringLiteral("SELECT picname FROM PatientImagePos")).toString(),
                 QStringLiteral("b.jpg"));
    }

    void damagedFileFailsCleanly()
    {
        QFile f(path(QStringLiteral("junk.qvd")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' are not a database file. The open must throw SqlError and leave no
        // half-open connection behind.
        f.write(QByteArray(8192, 'x'));
        f.close();
        Database db;
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, db.open(f.fileName(), "k"));
        QVERIFY(!db.isOpen());
    }

    void exportCopyIsEncryptedAndComplete()
    {
        makeDb(QStringLiteral("live.qvd"), "k1");
        Database live;
        live.open(path(QStringLiteral("live.qvd")), "k1");
        // The user version lives in the database header, so finding 7 in the copy shows the header
        // travels with the tables.
        live.setUserVersion(7);
        try {
            live.exportCopy(path(QStringLiteral("copy.qvd")), "k1");
        } catch (const sql::SqlError &e) {
            // This turns an exception into a failure that carries the SqlError message, instead of
            // an unexpected-exception failure with no detail.
            QFAIL(qPrintable(e.message()));
        }

        Database plain;
        // The copy carries the key it was given and cannot be opened without one.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, plain.open(path(QStringLiteral("copy.qvd"))));
        Database copy;
        copy.open(path(QStringLiteral("copy.qvd")), "k1");
        QCOMPARE(copy.scalar(QStringLiteral("SELECT jcbh FROM PatientImagePos")).toString(),
                 QStringLiteral("a"));
        QCOMPARE(copy.userVersion(), 7);
        // An existing target is never overwritten.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 live.exportCopy(path(QStringLiteral("copy.qvd")), "k1"));
    }

    void tableExistsIgnoresCaseAndSystemTables()
    {
        makeDb(QStringLiteral("t.qvd"), "k");
        Database db;
        db.open(path(QStringLiteral("t.qvd")), "k");
        // SQLite creates sqlite_sequence for the first AUTOINCREMENT table, so the system table
        // really exists before tableExists is asked about it.
        db.execute(QStringLiteral("CREATE TABLE s (id INTEGER PRIMARY KEY AUTOINCREMENT)"));
        db.execute(QStringLiteral("INSERT INTO s DEFAULT VALUES"));
        QVERIFY(db.tableExists(QStringLiteral("patientimagepos")));
        QVERIFY(db.tableExists(QStringLiteral("PATIENTIMAGEPOS")));
        QVERIFY(!db.tableExists(QStringLiteral("sqlite_sequence")));
        // A prefix of an existing name is not a match.
        QVERIFY(!db.tableExists(QStringLiteral("PatientImage")));
        // Columns come back in declared order, and the table name is given in lower case here.
        QCOMPARE(db.columnNames(QStringLiteral("patientimagepos")),
                 QStringList({QStringLiteral("jcbh"), QStringLiteral("picname")}));
    }

    void transactionRollsBackUnlessCommitted()
    {
        Database db;
        db.open(QStringLiteral(":memory:"), {}, Database::Mode::ReadWriteCreate);
        db.execute(QStringLiteral("CREATE TABLE t (v)"));
        {
            // A Transaction that leaves scope without commit rolls back, so the count below is 0.
            sql::Transaction tx(db);
            db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        try {
            sql::Transaction tx(db);
            db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            // The insert into a table that does not exist throws before commit. The destructor
            // then rolls back the first insert, and the message names the missing table.
            db.execute(QStringLiteral("INSERT INTO missing VALUES (1)"));
            tx.commit();
        } catch (const sql::SqlError &e) {
            QVERIFY(e.message().contains(QStringLiteral("missing")));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        {
            sql::Transaction tx(db);
            db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            tx.commit();
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        // After three scoped transactions, committed or not, none is left open on the connection.
        QVERIFY(!db.inTransaction());
    }

    void vacuumKeepsDataAndKey()
    {
        makeDb(QStringLiteral("v.qvd"), "k");
        Database db;
        db.open(path(QStringLiteral("v.qvd")), "k");
        db.execute(QStringLiteral("CREATE TABLE big (b)"));
        // About 800 KB of blobs (200 × 4000 bytes), deleted again, leave free pages inside the
        // file that only vacuum returns.
        for (int i = 0; i < 200; ++i)
            db.execute(QStringLiteral("INSERT INTO big VALUES (?)"), {QByteArray(4000, 'z')});
        db.execute(QStringLiteral("DELETE FROM big"));
        const qint64 before = QFileInfo(path(QStringLiteral("v.qvd"))).size();
        db.vacuum();
        db.close();
        QVERIFY(QFileInfo(path(QStringLiteral("v.qvd"))).size() < before);
        // Reopening with the same key shows that the rebuilt file is still keyed with it and keeps
        // makeDb's one row.
        db.open(path(QStringLiteral("v.qvd")), "k");
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM PatientImagePos")).toInt(), 1);
    }

    // The file's bytes copied while another connection keeps committing changes that touch
    // hundreds of pages: every copy opens with the key, passes the check of every page and holds
    // one committed state, never half of one. The same with the caller's own read transaction.
    void fileCopyIsOneCommittedStateWhileAWriterCommits()
    {
        // 300 rows of over 3000 bytes each mean that one UPDATE of gen rewrites hundreds of pages.
        constexpr int Rows = 300;
        {
            Database db;
            db.open(path(QStringLiteral("busy.qvd")), "k", Database::Mode::ReadWriteCreate);
            db.execScript(QStringLiteral("CREATE TABLE t (slot INTEGER PRIMARY KEY, gen INTEGER, pad BLOB)"));
            sql::Transaction tx(db);
            for (int i = 0; i < Rows; ++i)
                db.execute(QStringLiteral("INSERT INTO t VALUES (?, 0, ?)"), {i, QByteArray(3000, 'p')});
            tx.commit();
        }
        // Shared with the writer thread: stop ends its loop, and committed counts its finished
        // commits.
        std::atomic_bool stop{false};
        std::atomic_int committed{0};
        std::thread writer([&] {
            Database db;
            db.open(path(QStringLiteral("busy.qvd")), "k");
            // synchronous=OFF skips syncing to disk on commit, so the writer commits faster and
            // more commits overlap the copies.
            db.execScript(QStringLiteral("PRAGMA synchronous=OFF"));
            for (int gen = 1; !stop; ++gen) {
                sql::Transaction tx(db);
                // One statement gives every row the same gen inside one transaction. A consistent
                // copy therefore holds exactly one distinct gen.
                db.execute(QStringLiteral("UPDATE t SET gen = ?"), {gen});
                tx.commit();
                ++committed;
            }
        });
        Database reader;
        reader.open(path(QStringLiteral("busy.qvd")), "k", Database::Mode::ReadOnly);
        QStringList problems;
        // At most 40 copies are made, and the loop stops at the first copy that shows a problem.
        for (int i = 0; i < 40 && problems.isEmpty(); ++i) {
            const QString copyPath = path(QStringLiteral("busy-copy-%1.qvd").arg(i));
            // Odd rounds copy inside the reader's own read transaction. BEGIN alone is deferred,
            // and the SELECT is what actually starts the read.
            const bool ownTransaction = i % 2;
            if (ownTransaction) {
                reader.execScript(QStringLiteral("BEGIN"));
                reader.scalar(QStringLiteral("SELECT count(*) FROM t"));
            }
            reader.copyFileTo(copyPath);
            if (ownTransaction)
                reader.execScript(QStringLiteral("COMMIT"));
            // copyFileTo must leave no transaction behind in either round, whether or not the
            // caller opened one.
            QVERIFY(!reader.inTransaction());
            try {
                Database copy;
                copy.open(copyPath, "k", Database::Mode::ReadOnly);
                // Whatever the integrity check reports is added to problems, so a sound copy must
                // report nothing.
                problems << copy.integrityCheck();
                // A torn copy would show two gen values or a row count other than Rows.
                if (copy.scalar(QStringLiteral("SELECT count(DISTINCT gen) FROM t")).toInt() != 1
                    || copy.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt() != Rows)
                    problems << QStringLiteral("copy %1 holds half a change").arg(i);
            } catch (const sql::SqlError &e) {
                problems << e.message();
            }
            QFile::remove(copyPath);
            // The pause of 3 ms gives the writer time to commit between copies.
            QThread::msleep(3);
        }
        stop = true;
        writer.join();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // More than five commits prove that the copies really ran alongside a writer.
        QVERIFY(committed > 5); // the writer did run alongside
        // An existing target is never written.
        QFile existing(path(QStringLiteral("busy-copy-0.qvd")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, reader.copyFileTo(existing.fileName()));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("kept"));
    }

    void integrityCheckPassesOnlyASoundFileWithItsKey()
    {
        makeDb(QStringLiteral("i.qvd"), "k");
        {
            Database db;
            // The 200 blobs added below give the check many pages to read, not just the schema.
            db.open(path(QStringLiteral("i.qvd")), "k");
            db.execute(QStringLiteral("CREATE TABLE big (b)"));
            for (int i = 0; i < 200; ++i)
                db.execute(QStringLiteral("INSERT INTO big VALUES (?)"), {QByteArray(4000, 'z')});
        }
        // An empty QString means the file is sound and the key is right. A wrong key and a missing
        // file both yield a non-empty description.
        QCOMPARE(sql::integrityProblem(path(QStringLiteral("i.qvd")), "k"), QString());
        QVERIFY(!sql::integrityProblem(path(QStringLiteral("i.qvd")), "other key").isEmpty());
        QVERIFY(!sql::integrityProblem(path(QStringLiteral("none.qvd")), "k").isEmpty());
    }

    // A statement nobody waits for any more ends soon after its stop is raised, from another
    // thread or before it starts; without a stop the connection runs statements to their end.
    void interruptWhenEndsALongStatement()
    {
        makeDb(QStringLiteral("s.qvd"), "k");
        Database db;
        db.open(path(QStringLiteral("s.qvd")), "k");
        // Minutes of SQLite's steps when nothing stops it.
        const QString endless = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
        std::atomic_bool stop{true};
        // The flag is watched through its pointer. Because it is already true here, the next
        // statement throws SqlError.
        db.interruptWhen(&stop);
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, db.scalar(endless));
        stop = false;
        // The stopper raises the flag after 50 ms while scalar runs on this thread, so the
        // interrupt comes from another thread.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, db.scalar(endless));
        stopper.join();
        // A null pointer drops the flag, and the bounded query of 100000 steps then runs to its
        // end.
        db.interruptWhen(nullptr);
        QCOMPARE(db.scalar(QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                     "SELECT count(*) FROM n")).toInt(), 100000);
    }

    void cursorSignalsScrollAndClose()
    {
        Database db;
        db.open(QStringLiteral(":memory:"), {}, Database::Mode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE t (v); INSERT INTO t VALUES (1),(2),(3);"));
        sql::QueryCursor cursor;
        QSignalSpy scrolled(&cursor, &sql::QueryCursor::scrolled);
        QSignalSpy closed(&cursor, &sql::QueryCursor::closed);
        cursor.open(db, QStringLiteral("SELECT v FROM t ORDER BY v"));
        // Column names are matched case-insensitively: "V" finds column v.
        QCOMPARE(cursor.value(QStringLiteral("V")).toInt(), 1);
        cursor.last();
        QCOMPARE(cursor.value(QStringLiteral("v")).toInt(), 3);
        cursor.next(); // past the end: stays, no signal
        // The count of 2 covers open and last. next at the last row adds none.
        QCOMPARE(scrolled.count(), 2);
        cursor.close();
        QCOMPARE(closed.count(), 1);
        // After close, value gives an invalid QVariant instead of the last row's value.
        QVERIFY(!cursor.value(QStringLiteral("v")).isValid());
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication, which is enough because nothing here is a widget.
QTEST_GUILESS_MAIN(TestSqlDatabase)
#include "tst_sql_database.moc"
