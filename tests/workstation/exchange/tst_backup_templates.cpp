/*
 * Tests the report-template tab of the backup screen end to end through a main-window fixture:
 * backing up the RepMod folder, restoring it from an archive, and the messages shown on success or
 * failure. Helpers write zips with libarchive using member names byte for byte, write and read
 * files, and snapshot a folder as a path-to-content map so whole trees can be compared. Each test
 * builds a fresh fixture, fills the file-name field, queues a Yes where a confirmation is
 * expected, clicks the start button, then checks the last message and the resulting files. The
 * archiving member-name rules are also checked directly.
 */
#include "platform/archive/FlatArchive.h"
#include "tests/support/MainWindowFixture.h"
#include "workstation/exchange/UDataBakRestore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <QStringEncoder>

#include <archive.h>
#include <archive_entry.h>

#include <clocale>

namespace {

using Members = QList<std::pair<QByteArray, QByteArray>>; // raw name, content

// A zip written member by member with the names exactly as given, as another archiver might.
bool writeRawZip(const QString &path, const Members &members)
{
    // The format is set before the file is opened, as libarchive requires.
    struct archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    // ok records the first failure; after it, the short-circuit skips further writes but each
    // entry is still freed.
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const auto &[name, bytes] : members) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        // The size goes into the header, so the data written must match it exactly or the write
        // count check fails.
        archive_entry_set_size(e, bytes.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        ok = ok && archive_write_header(a, e) == ARCHIVE_OK &&
             archive_write_data(a, bytes.constData(), size_t(bytes.size())) == bytes.size();
        archive_entry_free(e);
    }
    // Close runs first in the expression so it happens even after a failure, and a failed close
    // also fails the write.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders such as RepMod or DBBack; if this fails, the open below fails
    // too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under the folder with its content, by path relative to it.
QMap<QString, QByteArray> treeOf(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden files count so leftovers are caught; folders themselves are not listed, so an empty
    // folder leaves no key.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative with '/' separators, e.g. <folder>/RepMod/A4-1.frf becomes
        // "RepMod/A4-1.frf".
        tree.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return tree;
}

} // namespace

// The report-template tab of the backup screen.
class TestBackupTemplates : public QObject
{
    Q_OBJECT

private slots:
    void backupAndRestoreRoundTrip()
    {
        testing::MainWindowFixture f;
        const QString repMod = f.folder.file(QStringLiteral("RepMod"));
        // The contents cover a small XML template, a 70000-byte binary file and a Chinese name
        // with spaces.
        const QMap<QString, QByteArray> shipped{
            {QStringLiteral("A4-1.frf"), QByteArray("<report-template version=\"1\"/>")},
            {QStringLiteral("Word-0.doc"), QByteArray(70000, '\x07')},
            {QStringLiteral("我的 A4 模板-2.frf"), QByteArray("clinic's own")},
        };
        for (auto it = shipped.begin(); it != shipped.end(); ++it)
            QVERIFY(writeFile(repMod + u'/' + it.key(), it.value()));
        // The archive path itself has Chinese and a space.
        const QString b = f.folder.file(QStringLiteral("DBBack/模板 备份.PMBak"));
        {
            // This screen lives in its own block, so it is destroyed before the restore screen is
            // made.
            TFrmDataBakRestore screen(f.main->backupContext());
            // Index 2 is the template tab.
            QVERIFY(screen.xpPC1->isTabEnabled(2));
            screen.EdtBakFileNameC->setText(b);
            screen.sbStartBak3->click();
            QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("打印模板已经成功备份到:\r\r") + b);
            // The bar shows the files really packed.
            QCOMPARE(screen.pg3->value(), screen.pg3->maximum());
            // Three equals the number of shipped files.
            QCOMPARE(screen.pg3->maximum(), 3);
        }

        // The clinic changes one template and removes another; a file the backup does not hold
        // stays after the restore.
        QVERIFY(writeFile(repMod + QStringLiteral("/A4-1.frf"), "changed"));
        // This removed file must come back from the archive.
        QVERIFY(QFile::remove(repMod + QStringLiteral("/我的 A4 模板-2.frf")));
        QVERIFY(writeFile(repMod + QStringLiteral("/16K-3.frf"), "newer"));
        // A fresh screen, as a user reopening it would see.
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameC->setText(b);
        // The answer is queued before the click; the confirmation is then the second-to-last
        // message and the outcome the last.
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore3->click();
        QCOMPARE(f.services.messages.shown.at(f.services.messages.shown.size() - 2).text,
                 QStringLiteral("您真的要执行恢复打印模板的操作吗？\r\r此操作将覆盖所有现有的打印模板！"));
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("打印模板恢复成功！"));
        // Example: A4-1.frf goes back from "changed" to its template, the Chinese file reappears,
        // and 16K-3.frf with "newer" stays.
        QMap<QString, QByteArray> expected = shipped;
        expected.insert(QStringLiteral("16K-3.frf"), "newer");
        QCOMPARE(treeOf(repMod), expected);
        // No staging folder is left behind.
        QCOMPARE(QDir(f.folder.path()).entryList({QStringLiteral("*restore*")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // In a C or POSIX locale (a service started without one) the program's own backup and the
    // archives of older installations restore under their Chinese names.
    void chineseNamesRestoreInACLocale_data()
    {
        QTest::addColumn<QString>("source"); // "own": made by the backup tab; else a raw zip
        QTest::addColumn<QByteArray>("rawName");
        const QString name = QStringLiteral("我的 A4 模板-2.frf");
        // The own row needs no raw name; the column stays empty.
        QTest::newRow("own backup") << QStringLiteral("own") << QByteArray();
        // The same name as GB18030 bytes; both raw rows must decode to the identical QString.
        QTest::newRow("older archive, GB18030 name")
            << QStringLiteral("raw") << QByteArray(QStringEncoder("GB18030").encode(name));
        QTest::newRow("older archive, unmarked UTF-8 name") << QStringLiteral("raw") << name.toUtf8();
    }
    void chineseNamesRestoreInACLocale()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, rawName);
        const QString name = QStringLiteral("我的 A4 模板-2.frf");
        // The result is copied into a string because the next setlocale call may overwrite the
        // buffer it points to.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        QVERIFY(std::setlocale(LC_ALL, "C"));
        // The guard resets the locale even when a QVERIFY returns early, so later tests do not run
        // in C.
        const auto restoreLocale = qScopeGuard([&] { std::setlocale(LC_ALL, previous.c_str()); });

        testing::MainWindowFixture f;
        const QString repMod = f.folder.file(QStringLiteral("RepMod"));
        const QString archive = f.folder.file(QStringLiteral("DBBack/模板.PMBak"));
        if (source == QLatin1String("own")) {
            QVERIFY(writeFile(repMod + u'/' + name, "clinic's own"));
            QVERIFY(writeFile(repMod + QStringLiteral("/A4-1.frf"), "plain"));
            TFrmDataBakRestore screen(f.main->backupContext());
            screen.EdtBakFileNameC->setText(archive);
            screen.sbStartBak3->click();
            QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("打印模板已经成功备份到:\r\r") + archive);
            // RepMod is removed, so every file must come from the archive.
            QVERIFY(QDir(repMod).removeRecursively());
        } else {
            // One member with the encoded name and one plain ASCII member.
            QVERIFY(writeRawZip(archive, {{rawName, "clinic's own"}, {"A4-1.frf", "plain"}}));
        }

        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameC->setText(archive);
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore3->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("打印模板恢复成功！"));
        // Keys are the decoded names whatever the raw encoding was.
        QCOMPARE(treeOf(repMod), (QMap<QString, QByteArray>{{name, "clinic's own"},
                                                            {QStringLiteral("A4-1.frf"), "plain"}}));
    }

    void membersInFoldersComeOutFlat()
    {
        testing::MainWindowFixture f;
        const QString archive = f.folder.file(QStringLiteral("DBBack/old.PMBak"));
        // One member uses '/' and one uses '\\' as separator; both land as bare file names
        // directly in RepMod.
        QVERIFY(writeRawZip(archive, {{"RepMod/A4-2.frf", "two"}, {"RepMod\\16K-1.frf", "one"}}));
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameC->setText(archive);
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore3->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("打印模板恢复成功！"));
        QCOMPARE(treeOf(f.folder.file(QStringLiteral("RepMod"))),
                 (QMap<QString, QByteArray>{{QStringLiteral("A4-2.frf"), "two"},
                                            {QStringLiteral("16K-1.frf"), "one"}}));
    }

    // An archive with one unsafe member is refused whole: nothing lands anywhere.
    void unsafeArchiveIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("parent folder") << QByteArray("../escaped.frf");
        QTest::newRow("deeper parent") << QByteArray("RepMod/../../escaped.frf");
        QTest::newRow("absolute") << QByteArray("/tmp/escaped.frf");
        QTest::newRow("drive letter") << QByteArray("C:\\escaped.frf");
        QTest::newRow("backslash parent") << QByteArray("..\\escaped.frf");
    }

    void unsafeArchiveIsRefused()
    {
        QFETCH(QByteArray, bad);
        testing::MainWindowFixture f;
        const QString repMod = f.folder.file(QStringLiteral("RepMod"));
        QVERIFY(writeFile(repMod + QStringLiteral("/A4-1.frf"), "kept"));
        const QString archive = f.folder.file(QStringLiteral("DBBack/bad.PMBak"));
        // The valid member comes first, so "refused whole" means even it is not written and
        // A4-1.frf keeps "kept".
        QVERIFY(writeRawZip(archive, {{"A4-1.frf", "replaced"}, {bad, "evil"}}));
        // The snapshot covers the whole fixture folder, archive included, to catch a write
        // anywhere in it.
        const QMap<QString, QByteArray> before = treeOf(f.folder.path());

        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameC->setText(archive);
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore3->click();
        const auto &last = f.services.messages.shown.last();
        QCOMPARE(last.kind, ui::MessageKind::Error);
        // QVERIFY2 prints the actual text if the check fails.
        QVERIFY2(last.text.startsWith(QStringLiteral("打印模板恢复失败！")), qPrintable(last.text));
        // The error names the offending member.
        QVERIFY2(last.text.contains(QStringLiteral("escaped.frf")), qPrintable(last.text));
        QCOMPARE(treeOf(f.folder.path()), before);
        // The absolute row targets /tmp directly, outside the fixture folder, so it is checked on
        // its own.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.frf")));
    }

    void memberNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::addColumn<QString>("flat");
        QTest::newRow("plain") << QStringLiteral("A4-1.frf") << true << QStringLiteral("A4-1.frf");
        // The folder part is dropped: "RepMod/我的 模板.frf" flattens to "我的 模板.frf".
        QTest::newRow("spaces and Chinese") << QStringLiteral("RepMod/我的 模板.frf") << true << QStringLiteral("我的 模板.frf");
        // Only a whole ".." part is refused; dots inside a name are fine.
        QTest::newRow("dots in a name") << QStringLiteral("a..b.frf") << true << QStringLiteral("a..b.frf");
        // For unsafe rows the flat column is never read.
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("blank") << QStringLiteral("  ") << false << QString();
        QTest::newRow("folder only") << QStringLiteral("RepMod/") << false << QString();
        QTest::newRow("dot") << QStringLiteral("RepMod/.") << false << QString();
        QTest::newRow("parent") << QStringLiteral("x/../y.frf") << false << QString();
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false << QString();
        QTest::newRow("UNC") << QStringLiteral("\\\\server\\share\\a.frf") << false << QString();
    }

    void memberNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QFETCH(QString, flat);
        QCOMPARE(archiving::isSafeMemberName(name), safe);
        // Flattening is only defined for names that pass the safety check.
        if (safe)
            QCOMPARE(archiving::flatMemberName(name), flat);
    }

    // Three failure cases share one fixture, and each leaves its files for the next.
    void failuresSayWhatHappened()
    {
        testing::MainWindowFixture f;
        // No template to back up: no file.
        const QString b = f.folder.file(QStringLiteral("DBBack/t.PMBak"));
        {
            TFrmDataBakRestore screen(f.main->backupContext());
            screen.EdtBakFileNameC->setText(b);
            screen.sbStartBak3->click();
            QCOMPARE(f.services.messages.shown.last().text,
                     QStringLiteral("未找到打印模板文件列表，无法执行备份操作！"));
            // No archive file is created when there is nothing to back up.
            QVERIFY(!QFile::exists(b));
        }
        // The live database is never the target.
        {
            // The live database bytes are read first so they can be compared after the refused
            // backup.
            const QString live = f.dm->mainDatabasePath();
            QFile db(live);
            QVERIFY(db.open(QIODevice::ReadOnly));
            const QByteArray before = db.readAll();
            db.close();
            QVERIFY(writeFile(f.folder.file(QStringLiteral("RepMod/A4-1.frf")), "x"));
            TFrmDataBakRestore screen(f.main->backupContext());
            screen.EdtBakFileNameC->setText(live);
            // A Yes is queued so any confirmation is accepted; the error must still come and the
            // bytes stay unchanged.
            f.services.messages.answers.enqueue(ui::Yes);
            screen.sbStartBak3->click();
            QCOMPARE(f.services.messages.shown.last().kind, ui::MessageKind::Error);
            QCOMPARE(readFile(live), before);
        }
        // A file that is no archive changes nothing and is not called a success.
        const QString repMod = f.folder.file(QStringLiteral("RepMod"));
        QVERIFY(writeFile(repMod + QStringLiteral("/A4-1.frf"), "kept"));
        // Overwrites the path with 1000 bytes that form no archive.
        QVERIFY(writeFile(b, QByteArray(1000, 'z')));
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.EdtRestoreFileNameC->setText(b);
        f.services.messages.answers.enqueue(ui::Yes);
        screen.sbStartRestore3->click();
        // The text is matched exactly, with nothing appended.
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("打印模板恢复失败！"));
        // The existing template is left exactly as it was.
        QCOMPARE(treeOf(repMod), (QMap<QString, QByteArray>{{QStringLiteral("A4-1.frf"), "kept"}}));
    }
};

// Supplies main() and the application object the widgets need.
QTEST_MAIN(TestBackupTemplates)
#include "tst_backup_templates.moc"
