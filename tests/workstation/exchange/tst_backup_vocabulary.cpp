/*
 * Tests the vocabulary tab of the backup screen, which writes the class, word and template tables
 * to a backup file and restores them into the live database. Each test builds a MainWindowFixture,
 * fills or damages tables, and drives TFrmDataBakRestore through its file-name edits and start
 * buttons. It then checks the messages the fixture recorded, and compares vocabularyOf snapshots
 * taken before and after. Each restore first asks a question, so every test queues the answer
 * before clicking.
 */
#include "platform/sql/Database.h"
#include "tests/support/MainWindowFixture.h"
#include "workstation/exchange/UDataBakRestore.h"
#include "workstation/exchange/VocabularyBackup.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

using Rows = QList<QStringList>;

// A table's rows as text, without the automatic numbers (which a restore renumbers).
Rows rowsOf(sql::Database &db, const QString &columns, const QString &table)
{
    Rows rows;
    // Ordering by ClassID, then rowid, fixes the order of each snapshot, so two snapshots are
    // equal only if every class holds the same rows in the same sequence.
    const sql::ResultSet rs = db.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY ClassID, rowid").arg(columns, table));
    for (const QVariantList &row : rs.rows) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        rows << texts;
    }
    return rows;
}

const QString ClassColumns = QStringLiteral("ClassID,ClassName");
const QString WordColumns = QStringLiteral("ClassID,ModWord,PhotoBaseDir,Photo1,Photo2");
const QString ModColumns = QStringLiteral("ClassID,ModName,ModText,ModZD,Author,PhotoBaseDir,Photo1,Photo2");

struct Vocabulary
{
    Rows classes, words, mods;
    // The defaulted comparison compares the three lists member by member, which is what QCOMPARE
    // on two snapshots relies on.
    bool operator==(const Vocabulary &) const = default;
};

Vocabulary vocabularyOf(sql::Database &db)
{
    return {rowsOf(db, ClassColumns, QStringLiteral("ModClassList")),
            rowsOf(db, WordColumns, QStringLiteral("ModWordList")),
            rowsOf(db, ModColumns, QStringLiteral("ModList"))};
}

void fillVocabulary(sql::Database &db)
{
    db.execute(QStringLiteral("INSERT INTO ModClassList (ClassID, ClassName) VALUES (3, '乳腺'), (7, '甲状腺')"));
    // Words are inserted out of class order, with gaps in their numbers.
    db.execute(QStringLiteral("INSERT INTO ModWordList (sID, ClassID, ModWord) VALUES (40, 7, '结节'), (12, 3, '增生'), (13, 3, '皮温升高')"));
    // One template fills every column and one is mostly NULL, so a round trip must keep NULL and
    // '' apart.
    db.execute(QStringLiteral("INSERT INTO ModList (ClassID, ModName, ModText, ModZD, Author, PhotoBaseDir, Photo1, Photo2) "
                              "VALUES (3, '乳腺增生', '双乳皮温不对称', '乳腺增生', '李医生', 'mod', 'a.jpg', NULL), "
                              "(7, '甲状腺结节', '', '结节', NULL, NULL, NULL, NULL)"));
}

} // namespace

// The vocabulary tab of the backup screen.
class TestBackupVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void backupAndRestoreRoundTrip()
    {
        testing::MainWindowFixture f;
        sql::Database &live = f.dm->ADOConMain;
        fillVocabulary(live);
        const Vocabulary before = vocabularyOf(live);
        // The file name holds a space and Chinese characters, inside the fixture's DBBack folder.
        const QString b = f.folder.file(QStringLiteral("DBBack/词库 备份.DicBak"));
        {
            TFrmDataBakRestore screen(f.main->backupContext());
            QVERIFY(screen.xpPC1->isTabEnabled(1));
            // The start button stays disabled until a file name is entered.
            QVERIFY(!screen.sbStartBak2->isEnabled());
            screen.EdtBakFileNameB->setText(b);
            QVERIFY(screen.sbStartBak2->isEnabled());
            screen.sbStartBak2->click();
            QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("诊断词库已经成功的备份到：\r\r") + b);
            QCOMPARE(screen.result(), int(QDialog::Accepted));
        }
        // A plain SQLite file, readable without the database key.
        {
            sql::Database copy;
            copy.open(b, {}, sql::Database::Mode::ReadOnly);
            QCOMPARE(vocabularyOf(copy), before);
        }

        // The live vocabulary changes; the restore brings the backed-up one back, classes with
        // their numbers, so words and templates still belong to them.
        live.execute(QStringLiteral("DELETE FROM ModWordList WHERE ClassID = 7"));
        // Class 9 exists only after the backup; an equal snapshot afterwards proves the restore
        // removed it.
        live.execute(QStringLiteral("INSERT INTO ModClassList (ClassID, ClassName) VALUES (9, '新类')"));
        live.execute(QStringLiteral("UPDATE ModList SET ModZD = '改过'"));
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameB->setText(b);
        // The queued Yes answers the confirmation question, so the question is second to last
        // among the shown messages and the success message is last.
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore2->click();
        QCOMPARE(f.services.messages.shown.at(f.services.messages.shown.size() - 2).text,
                 QStringLiteral("您真的要执行恢复诊断词库的操作吗？\r\r此操作将覆盖所有现有的诊断词库！"));
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("诊断词库恢复成功！"));
        QCOMPARE(vocabularyOf(live), before);
        QVERIFY(screen.vocabularyRestored());
    }

    // The fixture starts with no classes, so the backup is refused.
    void emptyVocabularyWritesNoFile()
    {
        testing::MainWindowFixture f;
        const QString b = f.folder.file(QStringLiteral("DBBack/v.DicBak"));
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtBakFileNameB->setText(b);
        screen.sbStartBak2->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("诊断词库类别为空，无法执行备份操作！"));
        QVERIFY(!QFile::exists(b));
        // No file of any name is left in DBBack, not even a partial one.
        QCOMPARE(QDir(f.folder.file(QStringLiteral("DBBack"))).entryList(QDir::Files), QStringList());
    }

    // A restore that cannot finish leaves the whole live vocabulary as it was.
    void failedRestoreChangesNothing_data()
    {
        // Either an SQL script run on the backup copy, or "<size>", which grows the file instead.
        QTest::addColumn<QString>("damage");
        // Empty means only the error kind of the last message is checked.
        QTest::addColumn<QString>("message");
        QTest::newRow("no template table") << QStringLiteral("DROP TABLE ModList")
                                           << QStringLiteral("打开诊断报告模板表失败，无法执行恢复操作！");
        QTest::newRow("no word table") << QStringLiteral("DROP TABLE ModWordList")
                                       << QStringLiteral("打开诊断术语词条表失败，无法执行恢复操作！");
        QTest::newRow("no class") << QStringLiteral("DELETE FROM ModClassList")
                                  << QStringLiteral("诊断词库类别为空，无法执行恢复操作！");
        // Bounded before anything is read: a view computes rows without end (20 million here,
        // gigabytes once read), a table may hold more rows than any vocabulary, and a file may be
        // larger than any vocabulary ("<size>" makes the backup just too large).
        const QString unusable = QStringLiteral("诊断词库备份文件过大或内容异常，无法执行恢复操作！");
        // The view offers the word table's columns plus a rowid, so it can be read the way the
        // table is.
        QTest::newRow("recursive view") << QStringLiteral(
            "DROP TABLE ModWordList; CREATE VIEW ModWordList AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < 20000000) SELECT 3 AS ClassID, 'w' AS ModWord, NULL AS PhotoBaseDir, "
            "NULL AS Photo1, NULL AS Photo2, i AS rowid FROM n") << unusable;
        // 100000 templates are written into the backup's ModList, all in class 3.
        QTest::newRow("too many rows") << QStringLiteral(
            "INSERT INTO ModList (ClassID, ModName) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 100000) SELECT 3, 'm' FROM n") << unusable;
        QTest::newRow("too large") << QStringLiteral("<size>") << unusable;
        // Too long for the live column: the words fail after the classes were written.
        QTest::newRow("word refused by the live table")
            << QStringLiteral("INSERT INTO ModWordList (ClassID, ModWord) VALUES (3, '%1')").arg(QString(201, u'长'))
            << QString();
    }

    void failedRestoreChangesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        testing::MainWindowFixture f;
        sql::Database &live = f.dm->ADOConMain;
        fillVocabulary(live);
        const QString b = f.folder.file(QStringLiteral("DBBack/v.DicBak"));
        {
            TFrmDataBakRestore screen(f.main->backupContext());
            screen.EdtBakFileNameB->setText(b);
            screen.sbStartBak2->click();
            QVERIFY(QFile::exists(b));
        }
        // The file ends one byte past MaxVocabularyBackupBytes.
        if (damage == QLatin1String("<size>")) {
            QFile file(b);
            QVERIFY(file.resize(MaxVocabularyBackupBytes + 1)); // sparse: no space taken
        } else {
            sql::Database copy;
            // Opened writable with no key, because the backup is a plain SQLite file.
            copy.open(b);
            copy.execScript(damage);
        }
        // Class 9 is added to the live database after the backup, so a restore that wrote anything
        // would lose it and change the snapshot.
        live.execute(QStringLiteral("INSERT INTO ModClassList (ClassID, ClassName) VALUES (9, '现有')"));
        const Vocabulary before = vocabularyOf(live);

        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameB->setText(b);
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore2->click();
        const auto &last = f.services.messages.shown.last();
        // An empty message stands for the case where the live table refuses a row, whose text is
        // not fixed here.
        if (message.isEmpty())
            QCOMPARE(last.kind, ui::MessageKind::Error);
        else
            QCOMPARE(last.text, message);
        // No message that reports success may appear, whatever the failure.
        QVERIFY(!last.text.contains(QStringLiteral("成功")));
        QCOMPARE(vocabularyOf(live), before);
        // vocabularyRestored stays false when the restore fails.
        QVERIFY(!screen.vocabularyRestored());
    }

    void foreignFileIsRefused()
    {
        testing::MainWindowFixture f;
        sql::Database &live = f.dm->ADOConMain;
        fillVocabulary(live);
        const Vocabulary before = vocabularyOf(live);
        // The name ends in .DicBak, but the content is 4096 bytes of 'x' and not a database.
        const QString r = f.folder.file(QStringLiteral("DBBack/not a backup.DicBak"));
        QFile file(r);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();

        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameB->setText(r);
        // No: nothing is read.
        f.services.messages.answers.enqueue(ui::No);
        screen.sbStartRestore2->click();
        // After No, the question is the only message shown, so the file was never opened.
        QCOMPARE(f.services.messages.shown.size(), 1);
        f.services.messages.answers.enqueue(ui::Yes);
        // With Yes, opening the file fails and the live vocabulary stays unchanged.
        screen.sbStartRestore2->click();
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("打开诊断词库备份文件失败，无法执行恢复操作！"));
        QCOMPARE(vocabularyOf(live), before);
    }
};

// QTEST_MAIN supplies main, which runs every private slot of the test class, each data-driven slot
// once per row of its _data function.
QTEST_MAIN(TestBackupVocabulary)
#include "tst_backup_vocabulary.moc"
