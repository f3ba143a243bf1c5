// The CD export: the folder the wizard writes for each choice of options, the database copy it
// carries, what it counts, and how it ends when something cannot be written.
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/workstation/exchange/CdWizardDriver.h"
#include "workstation/exchange/CdExport.h"
#include "workstation/exchange/UPatientInfoCDWiz.h"
#include "workstation/exchange/UPatientInfoCDWiz1.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTest>

#include <set>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::CdWizardWalk;
using testing::WalkCdWizard;

namespace {

// Creates the parent folders first, so callers can name a file at any depth. Truncate makes a
// second write replace the earlier content. If the file cannot be opened, nothing is written and
// nothing is reported, so a test that depends on the file checks for it afterwards.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one. Tests that must tell the two apart check existence separately.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists only plain files, hidden and system ones included, sorted by name. Subfolders such as
// RepMod/sub never appear, and comparisons against a fixed list do not depend on the order the
// directory returns.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Collects the first column of every row as strings, in the order the query returns them. Callers
// add "order by" so comparisons are deterministic, and a count comes back as a one-element list
// such as {"0"}.
QStringList column(sql::Database &db, const QString &query)
{
    QStringList values;
    const sql::ResultSet rows = db.select(query);
    for (int i = 0; i < rows.size(); ++i)
        values << rows.rows.at(i).value(0).toString();
    return values;
}

// A workstation's application folder: the live database, image and video folders, templates,
// marker pictures and a stand-in for the viewer bundle (its files are copied, never run here).
struct Clinic : testing::BlankDbFixture
{
    // The folder the wizard is pointed at as the CD folder. It is created empty in the
    // constructor, and every check of the export's output resolves paths against it through
    // file().
    QString target = folder.file(QStringLiteral("cd"));
    // The viewer bundle the export copies under viewer/ in the target.
    QString bundle = folder.file(QStringLiteral("viewer"));
    // Records the folders the export asks to open. Success cases expect exactly the target, and
    // failure cases expect nothing.
    testing::FakeShell shell;

    // Lays out the sources: one top-level template plus one in a subfolder, so tests can show that
    // only the top level is copied. It also writes a marker picture, the viewer executable, a
    // nested library and the manual.
    Clinic()
    {
        QDir().mkpath(target);
        writeFile(folder.file(QStringLiteral("RepMod/A4-1.frf")), "template");
        writeFile(folder.file(QStringLiteral("RepMod/sub/ignored.frf")), "no subfolders");
        writeFile(folder.file(QStringLiteral("标注图片/乳房.jpg")), "marker");
        writeFile(bundle + QStringLiteral("/Veltrim"), "#!/bin/sh\n");
        // Owner-only permissions with no group or other bits, so the later ReadOther checks prove
        // that the export itself makes its copies readable by others.
        QFile::setPermissions(bundle + QStringLiteral("/Veltrim"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // 3000 bytes in a nested folder, so the size test counts a file deeper than the bundle's
        // top level.
        writeFile(bundle + QStringLiteral("/lib/libstub.so.1"), QByteArray(3000, 'l'));
        writeFile(folder.file(QStringLiteral("Veltrim使用说明.pdf")), "%PDF manual");
    }

    // Builds the sources the export reads from this fixture. failures() takes a copy and overrides
    // liveDatabase or viewerBundle to provoke a failure.
    CdExportSources sources() const
    {
        return {db.path(), folder.file(QStringLiteral("RepMod")), folder.file(QStringLiteral("标注图片")),
                bundle, folder.file(QStringLiteral("Veltrim使用说明.pdf"))};
    }

    // An examination with its images and videos (and a file of another kind beside them).
    qint64 addExam(const QString &jcbh, const QString &xm, const QStringList &images = {},
                   const QStringList &clips = {}, int clipBytes = 100)
    {
        // Images go under pic/<jcbh> and videos under video/<jcbh>. Both folders are created even
        // when the lists are empty, so every examination has folders to scan.
        const QString pic = folder.file(QStringLiteral("pic/") + jcbh);
        const QString video = folder.file(QStringLiteral("video/") + jcbh);
        QDir().mkpath(pic);
        QDir().mkpath(video);
        for (const QString &name : images)
            writeFile(pic + QLatin1Char('/') + name, QByteArray(1000, 'j'));
        for (const QString &name : clips)
            writeFile(video + QLatin1Char('/') + name, QByteArray(clipBytes, 'v'));
        // Every image folder also gets notes.txt. folderPerOption expects it to be left out of
        // ExamResult.
        writeFile(pic + QStringLiteral("/notes.txt"), "not an image");
        // picdir is stored with native separators while VideoDir keeps Qt's form, so the export
        // reads both spellings of a path.
        db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm,jcsj,picdir,VideoDir) values (?,?,?,?,?)"),
                   {jcbh, xm, QStringLiteral("2024-03-15"), QDir::toNativeSeparators(pic), video});
        // Returns the new row's sID. Callers join these into the comma-separated selection list
        // the export receives.
        return db.lastInsertId();
    }

    // Runs the export as the selection screen does and walks the wizard.
    int runWizard(const QString &list, int count, CdWizardWalk &seen,
                  std::function<void(TFrmPatientInfoCDWiz1 &)> edit = {}, int stopAt = 0)
    {
        // The callback receives the step dialog before it runs. The clock is pinned so the
        // prefilled description is fixed, then WalkCdWizard drives the pages, applies edit and
        // stops at stopAt (0 walks to the end). The result is 0 for input rejected before any
        // wizard, 1 for exported, and 2 for cancelled or failed, as results() checks.
        return ExportPatientsToCD(db, sources(), list, count, nullptr,
                                  [&](TFrmPatientInfoCDWiz1 &w) {
                                      w.now = [] { return QDateTime({2024, 3, 15}, {10, 20, 30}); };
                                      WalkCdWizard(w, target, seen, edit, stopAt);
                                  });
    }

    // Matches the text exactly and only among info messages, so an error that happens to contain
    // the success text does not count.
    bool shownInfo(const QString &text) const
    {
        for (const auto &m : services.messages.shown)
            if (m.kind == ui::MessageKind::Info && m.text == text)
                return true;
        return false;
    }
    // Joins all error texts with no separator. failures() checks only the prefix and a contained
    // name, so the exact joining does not matter there.
    QString errors() const
    {
        QString text;
        for (const auto &m : services.messages.shown)
            if (m.kind == ui::MessageKind::Error)
                text += m.text;
        return text;
    }
    QString file(const QString &relative) const { return QDir(target).filePath(relative); }
};

// Compared verbatim by shownInfo, so any change to the wording of the export's success message
// must be made here too.
const QString Success = QStringLiteral("患者资料光盘文件导出成功，您可以将其刻录到光盘上。");

// Sums the sizes of every file below folder, recursively. A file is skipped only when its path
// relative to folder matches an entry of except exactly, so "ExamCDDesc.ini" excludes just the
// top-level file.
qint64 bytesUnder(const QString &folder, const QStringList &except)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!except.contains(QDir(folder).relativeFilePath(it.filePath())))
            total += it.fileInfo().size();
    }
    return total;
}

// The examinations (sID) of every file under folder that opens as one of our databases: what
// a reader of the folder could find of the patients.
std::set<qint64> examinationsUnder(const QString &folder)
{
    // Collects sIDs across all files found. A full copy of the live database anywhere under folder
    // would therefore reveal every examination it holds.
    std::set<qint64> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        try {
            sql::Database db;
            // Opens read-only with the application's database key. A picture, a text file or a
            // truncated copy throws SqlError and adds nothing.
            db.open(path, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
            const sql::ResultSet rows = db.select(QStringLiteral("select sID from PatientInfo"));
            for (const QVariantList &row : rows.rows)
                found.insert(row.at(0).toLongLong());
        } catch (const sql::SqlError &) {
            // not a database of ours
        }
    }
    return found;
}

// What an export left beside the live database.
QFileInfoList exportLeftovers(const Clinic &c)
{
    // Matches entries of any type, hidden ones included, whose names start with ".cdexport-" in
    // the DATA folder that holds the live database.
    return QDir(c.folder.file(QStringLiteral("DATA")))
        .entryInfoList({QStringLiteral(".cdexport-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestExportCdFolder : public QObject
{
    Q_OBJECT

private slots:
    // In the description column, an empty string keeps the prefilled text, "<empty>" clears the
    // box, and any other text replaces it. descriptionFile says whether ExamCDDesc.ini must exist,
    // and rows whose text is empty or only whitespace expect none.
    void folderPerOption_data()
    {
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<QString>("description"); // "" leaves the prefilled text
        QTest::addColumn<bool>("descriptionFile");
        QTest::newRow("auto-start, prefilled") << true << QString() << true;
        QTest::newRow("no auto-start, prefilled") << false << QString() << true;
        QTest::newRow("emptied") << true << QStringLiteral("<empty>") << false;
        QTest::newRow("blank") << false << QStringLiteral(" \n\t ") << false;
        QTest::newRow("typed") << true << QStringLiteral("第一行\n第二行") << true;
    }

    void folderPerOption()
    {
        QFETCH(bool, autoRun);
        QFETCH(QString, description);
        QFETCH(bool, descriptionFile);
        // The workstation keeps whatever it makes to its user (umask 077); the disc is the one
        // thing made for others.
        const mode_t mask = ::umask(077);
        // QCOMPARE and QVERIFY return from the test on failure, so the guard is what restores the
        // process mask for the later tests in every case.
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg"), QStringLiteral("2.JPG")},
                                   {QStringLiteral("r.avi")});
        // Only a and b are selected. The third examination, added next, is there to prove that an
        // unselected examination gets no folder.
        const qint64 b = c.addExam(QStringLiteral("20240315-000002"), QStringLiteral("李四"),
                                   {QStringLiteral("x.jpg")});
        c.addExam(QStringLiteral("20240315-000003"), QStringLiteral("王五"), {QStringLiteral("o.jpg")});

        CdWizardWalk seen;
        // The list is "a,b" with a count of 2, as the selection screen passes them.
        const int result = c.runWizard(QStringLiteral("%1,%2").arg(a).arg(b), 2, seen,
                                       [&](TFrmPatientInfoCDWiz1 &w) {
                                           w.cbAutoRun->setChecked(autoRun);
                                           if (description == QStringLiteral("<empty>"))
                                               w.mmDesc->clear();
                                           else if (!description.isEmpty())
                                               w.mmDesc->setPlainText(description);
                                       });
        // A result of 1 means the export finished. The success message and the opened folder are
        // checked next to make sure it really completed.
        QCOMPARE(result, 1);
        // On failure, prints whatever error texts the export showed.
        QVERIFY2(c.shownInfo(Success), qPrintable(c.errors()));
        QCOMPARE(c.shell.opened, QStringList{c.target});
        // Uses the clock pinned in runWizard and ends in a single line break.
        QCOMPARE(seen.prefilled, QStringLiteral("光盘生成时间：2024-03-15 10:20:30\n"));
        QCOMPARE(seen.stepCaption.trimmed(), QStringLiteral("创建患者资料光盘 - 步骤2，请您设置导出选项"));
        QCOMPARE(seen.visibleTabs, 1);

        // The launcher and the viewer, runnable; the desktop's auto-start only when chosen; no
        // autorun file for a system that could not run this viewer anyway.
        QVERIFY(QFileInfo(c.file(QStringLiteral("Veltrim.sh"))).isExecutable());
        QVERIFY(readAll(c.file(QStringLiteral("Veltrim.sh"))).startsWith("#!/bin/sh"));
        QVERIFY(QFileInfo(c.file(QStringLiteral("viewer/Veltrim"))).isExecutable());
        QCOMPARE(readAll(c.file(QStringLiteral("viewer/lib/libstub.so.1"))), QByteArray(3000, 'l'));
        QCOMPARE(readAll(c.file(QStringLiteral("Veltrim使用说明.pdf"))), QByteArray("%PDF manual"));
        // autorun.sh follows the checkbox.
        QCOMPARE(QFileInfo::exists(c.file(QStringLiteral("autorun.sh"))), autoRun);
        QVERIFY(!QFileInfo::exists(c.file(QStringLiteral("AutoRun.inf"))));

        QCOMPARE(QFileInfo::exists(c.file(QStringLiteral("ExamCDDesc.ini"))), descriptionFile);
        if (descriptionFile) {
            const QByteArray bytes = readAll(c.file(QStringLiteral("ExamCDDesc.ini")));
            // Line breaks become CRLF and one CRLF is appended. For example, the prefilled
            // "…10:20:30\n" becomes "…10:20:30\r\n\r\n", and the typed "第一行\n第二行" becomes
            // "第一行\r\n第二行\r\n".
            const QString expected = description.isEmpty()
                                         ? QStringLiteral("光盘生成时间：2024-03-15 10:20:30\r\n\r\n")
                                         : QStringLiteral("第一行\r\n第二行\r\n");
            // The file must be GB18030 without a UTF-8 byte-order mark. A BOM or UTF-8 bytes would
            // make this comparison or the next check fail.
            QStringDecoder gb18030("GB18030");
            QCOMPARE(QString(gb18030.decode(bytes)), expected);
            QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        }

        // A4-1.frf is copied, but sub/ignored.frf is not, since only the folder's top level is
        // copied.
        QCOMPARE(filesIn(c.file(QStringLiteral("RepMod"))), QStringList{"A4-1.frf"});
        QCOMPARE(filesIn(c.file(QStringLiteral("ExamResult/标注图片"))), QStringList{"乳房.jpg"});
        // Images and videos of one examination share its folder; other files stay behind, and
        // an examination not chosen gets nothing.
        QCOMPARE(filesIn(c.file(QStringLiteral("ExamResult/20240315-000001"))),
                 (QStringList{"1.jpg", "2.JPG", "r.avi"}));
        QCOMPARE(filesIn(c.file(QStringLiteral("ExamResult/20240315-000002"))), QStringList{"x.jpg"});
        QVERIFY(!QFileInfo::exists(c.file(QStringLiteral("ExamResult/20240315-000003"))));
        // The pruned database copy the viewer reads.
        QVERIFY(QFileInfo(c.file(QStringLiteral("ExamResult/DATA.qvd"))).isFile());

        // Whoever holds the disc reads it, on another computer under another user.
        QDirIterator all(c.target, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        int folders = 0;
        while (all.hasNext()) {
            const QFileInfo entry(all.next());
            QVERIFY2(entry.permissions().testFlag(QFileDevice::ReadOther), qPrintable(entry.filePath()));
            if (entry.isDir()) {
                ++folders;
                // Folders also need the execute bit for others, or their contents could not be
                // reached even when readable.
                QVERIFY2(entry.permissions().testFlag(QFileDevice::ExeOther), qPrintable(entry.filePath()));
            }
        }
        QCOMPARE(folders, 7); // ExamResult, its two examinations and markers, RepMod, viewer, viewer/lib
    }

    // The size shown on step 1 is what the export then writes: the database copy of the chosen
    // examinations (not the live database with every other examination), images and videos,
    // templates, marker pictures, the viewer and the launcher.
    void sizeCountsWhatIsCopied()
    {
        // No wizard edit except autorun, so ExamCDDesc.ini is written with the prefilled text and
        // is then left out of the expected size.
        Clinic c;
        {
            // A clinic's other examinations make the live file far larger than the copy.
            sql::Transaction tx(c.db);
            // 2000 rows with 400-character cssj values grow the live file by several hundred
            // kilobytes. The transaction keeps the inserts fast.
            for (int i = 0; i < 2000; ++i)
                c.db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, cssj) values (?, ?, ?)"),
                             {QStringLiteral("20230101-%1").arg(i, 6, 10, QLatin1Char('0')),
                              QStringLiteral("其他患者"), QString(400, QLatin1Char('x'))});
            tx.commit();
        }
        // A clip of 1536 × 1024 bytes (1.5 MiB) makes the megabyte figure depend on the video
        // being counted.
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg")}, {QStringLiteral("r.avi")}, 1536 * 1024);
        const qint64 b = c.addExam(QStringLiteral("20240315-000002"), QStringLiteral("李四"),
                                   {QStringLiteral("x.jpg"), QStringLiteral("y.jpg")});
        CdWizardWalk seen;
        QCOMPARE(c.runWizard(QStringLiteral("%1,%2").arg(a).arg(b), 2, seen,
                             [](TFrmPatientInfoCDWiz1 &w) { w.cbAutoRun->setChecked(false); }),
                 1);
        // Measured from what was actually written, so the size text must match the output byte for
        // byte, rounded to two decimals.
        const qint64 expected = bytesUnder(c.target, {QStringLiteral("ExamCDDesc.ini")});
        // Proves the copy is pruned: the live file is more than four times larger, so a size that
        // counted the live database could not match.
        QVERIFY(QFileInfo(c.db.path()).size() > 4 * QFileInfo(c.file(QStringLiteral("ExamResult/DATA.qvd"))).size());
        // Divides bytes by 1048576 and shows two decimals. For example, 1572864 bytes would read
        // "1.50MB".
        QCOMPARE(seen.sizeText, QStringLiteral("这2位患者的资料大小为 %1MB")
                                    .arg(double(expected) / 1048576.0, 0, 'f', 2));
    }

    void databaseCopy()
    {
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"));
        const qint64 b = c.addExam(QStringLiteral("20240315-000002"), QStringLiteral("李四"));
        const qint64 cc = c.addExam(QStringLiteral("20240315-000003"), QStringLiteral("王五"));
        // An exported row without an examination number must not keep every other row's marks.
        c.db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm) values (NULL,'无号')"));
        // n is the sID of the row with a NULL jcbh, which is selected below.
        const qint64 n = c.db.lastInsertId();
        // An appointment row that is not selected and must not reach the copy.
        c.db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm,ZT1) values ('YY20240316-0001','预约','0')"));
        // Gives each of the three examinations one row in each of the four tables keyed by jcbh.
        // Only the rows of a and cc may survive.
        for (const char *jcbh : {"20240315-000001", "20240315-000002", "20240315-000003"}) {
            const QString j = QLatin1String(jcbh);
            c.db.execute(QStringLiteral("insert into PatientImageFlag (jcbh,PicName,PicFlag) values (?,'1.jpg','左')"), {j});
            c.db.execute(QStringLiteral("insert into PatientImagePos (jcbh,picname) values (?,'1.jpg')"), {j});
            c.db.execute(QStringLiteral("insert into PatientInfoChgLog (jcbh,UserName,cssj) values (?,'admin','旧')"), {j});
            c.db.execute(QStringLiteral("insert into PatientSelectedImg (jcbh) values (?)"), {j});
        }
        // A flag row with a NULL jcbh. Row n also has a NULL jcbh, yet the expected lists drop
        // this row, so NULL must not match NULL when pruning.
        c.db.execute(QStringLiteral("insert into PatientImageFlag (jcbh,PicName,PicFlag) values (NULL,'n.jpg','无')"));
        // A user with a password, used to show that users are kept while passwords are blanked.
        c.db.execute(QStringLiteral("insert into UserInfo (UserName,PWD) values ('doctor','secret-hash')"));
        const QString dest = c.file(QStringLiteral("DATA.qvd"));

        // Called directly with sIDs a, cc and n. b and the appointment row are left out of the
        // selection.
        WritePrunedDatabaseCopy(c.db.path(), {a, cc, n}, dest);

        sql::Database copy;
        copy.open(dest, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        // Exactly the selected rows, b and the appointment excluded, in sID order.
        QCOMPARE(column(copy, QStringLiteral("select sID from PatientInfo order by sID")),
                 (QStringList{QString::number(a), QString::number(cc), QString::number(n)}));
        QCOMPARE(column(copy, QStringLiteral("select xm from PatientInfo order by sID")),
                 (QStringList{"张三", "王五", "无号"}));
        const QStringList kept{"20240315-000001", "20240315-000003"};
        // Only the jcbh values of a and cc, with their flag values unchanged.
        QCOMPARE(column(copy, QStringLiteral("select jcbh from PatientImageFlag order by jcbh")), kept);
        QCOMPARE(column(copy, QStringLiteral("select PicFlag from PatientImageFlag order by jcbh")),
                 (QStringList{"左", "左"}));
        QCOMPARE(column(copy, QStringLiteral("select jcbh from PatientImagePos order by jcbh")), kept);
        QCOMPARE(column(copy, QStringLiteral("select jcbh from PatientInfoChgLog order by jcbh")), kept);
        QCOMPARE(column(copy, QStringLiteral("select jcbh from PatientSelectedImg order by jcbh")), kept);
        // Users stay (the viewer shows no login) but without any password.
        QCOMPARE(column(copy, QStringLiteral("select count(*) from UserInfo")),
                 column(c.db, QStringLiteral("select count(*) from UserInfo")));
        QCOMPARE(column(copy, QStringLiteral("select count(*) from UserInfo where ifnull(PWD,'') <> ''")),
                 QStringList{"0"});
        // Compacted, and readable from a disc: no journal mode that needs a file beside it.
        QCOMPARE(copy.scalar(QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
        QCOMPARE(copy.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        // Every other table came whole.
        QCOMPARE(column(copy, QStringLiteral("select count(*) from SysParam")),
                 column(c.db, QStringLiteral("select count(*) from SysParam")));
        // The same schema (tables, their indexes), version and counters as the live database.
        const QString schema = QStringLiteral("select type || ' ' || name || ' ' || ifnull(sql, '') "
                                              "from sqlite_master order by type, name");
        // Compares the type, name and creation SQL of every table, index and other entry in
        // sqlite_master.
        QCOMPARE(column(copy, schema), column(c.db, schema));
        QCOMPARE(copy.userVersion(), c.db.userVersion());
        const QString counters = QStringLiteral("select name || '=' || seq from sqlite_sequence order by name");
        // Autoincrement counters are carried over from the live database.
        QCOMPARE(column(copy, counters), column(c.db, counters));
        // The database file is alone in the folder, so no journal or temporary file was left
        // beside it.
        QCOMPARE(filesIn(c.target), QStringList{"DATA.qvd"});
        // b exists only to be excluded from the copy.
        Q_UNUSED(b);
    }

    // Any failure shows an error, no success and no folder; a database copy that could not be
    // made or pruned is not left behind, an earlier export's copy included.
    void failures_data()
    {
        // fault selects the failure that the switch in failures() sets up. databaseLeft says
        // whether ExamResult/DATA.qvd exists afterwards. An empty named string is contained in any
        // text, so only the error prefix is checked for those rows.
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("databaseLeft");
        QTest::addColumn<QString>("named"); // what the error names
        QTest::newRow("live database unreadable") << 0 << false << QString();
        QTest::newRow("pruning fails") << 1 << false << QString();
        QTest::newRow("an image cannot be copied") << 2 << true << QStringLiteral("lost.jpg");
        QTest::newRow("the viewer is missing") << 3 << true << QStringLiteral("Veltrim");
    }

    void failures()
    {
        QFETCH(int, fault);
        QFETCH(bool, databaseLeft);
        QFETCH(QString, named);
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg")});
        // A file that is not a database, standing where an earlier export left its copy. For the
        // first two rows it must be gone, and for the others it must have been replaced.
        writeFile(c.file(QStringLiteral("ExamResult/DATA.qvd")), "an earlier export's copy");
        CdExportSources sources = c.sources();
        switch (fault) {
        case 0:
            // 4096 bytes that do not form a database, used as the live database.
            writeFile(c.folder.file(QStringLiteral("DATA/damaged.qvd")), QByteArray(4096, 'x'));
            sources.liveDatabase = c.folder.file(QStringLiteral("DATA/damaged.qvd"));
            break;
        case 1:
            // Without UserInfo, the step that prunes the copy fails.
            c.db.execute(QStringLiteral("drop table UserInfo"));
            break;
        case 2:
            // A dangling link: lost.jpg points at gone.jpg, which does not exist, so the image is
            // listed but cannot be read.
            QVERIFY(QFile::link(c.folder.file(QStringLiteral("gone.jpg")),
                                c.folder.file(QStringLiteral("pic/20240315-000001/lost.jpg"))));
            break;
        case 3:
            sources.viewerBundle = c.folder.file(QStringLiteral("nowhere"));
            break;
        }
        CdWizardWalk seen;
        // Uses the wizard's own clock and no edits, since only how the export ends matters here.
        const int result = ExportPatientsToCD(c.db, sources, QString::number(a), 1, nullptr,
                                              [&](TFrmPatientInfoCDWiz1 &w) {
                                                  WalkCdWizard(w, c.target, seen);
                                              });
        QCOMPARE(result, 2);
        QVERIFY(!c.shownInfo(Success));
        QVERIFY(c.shell.opened.isEmpty());
        QVERIFY(c.errors().startsWith(QStringLiteral("患者资料光盘文件导出失败！")));
        QVERIFY2(c.errors().contains(named), qPrintable(c.errors()));
        QCOMPARE(QFileInfo::exists(c.file(QStringLiteral("ExamResult/DATA.qvd"))), databaseLeft);
        // The copy's temporary name must not survive a failure either.
        QVERIFY(!QFileInfo::exists(c.file(QStringLiteral("ExamResult/DATA.qvd.part~"))));
        if (databaseLeft) {
            sql::Database copy;
            // A row count of 1 proves the new pruned copy replaced the earlier file, which did not
            // form a database.
            copy.open(c.file(QStringLiteral("ExamResult/DATA.qvd")), DBPasswordBytes());
            QCOMPARE(copy.scalar(QStringLiteral("select count(*) from PatientInfo")).toInt(), 1);
        }
    }

    // Folders of an earlier export in the target are named before anything is written; the user
    // clears them, keeps them, or stops.
    void earlierExport_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<int>("result");
        // Yes clears the earlier folders, No keeps them and still exports, and Cancel stops with 2
        // before anything is written.
        QTest::newRow("clear first") << int(ui::Yes) << false << 1;
        QTest::newRow("keep") << int(ui::No) << true << 1;
        QTest::newRow("stop") << int(ui::Cancel) << true << 2;
    }

    void earlierExport()
    {
        QFETCH(int, answer);
        QFETCH(bool, oldKept);
        QFETCH(int, result);
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg")});
        // An examination folder from an earlier export, not one of the current selection.
        writeFile(c.file(QStringLiteral("ExamResult/20230101-000009/old.jpg")), "old");
        writeFile(c.file(QStringLiteral("ExamResult/标注图片/old-marker.jpg")), "marker");
        // The queued answer is consumed by the first question the export asks.
        c.services.messages.answers.enqueue(answer);
        CdWizardWalk seen;
        QCOMPARE(c.runWizard(QString::number(a), 1, seen), result);

        // The question is the first message shown, before any progress, error or success.
        QCOMPARE(c.services.messages.shown.first().kind, ui::MessageKind::Question);
        // The count is 1 because only 20230101-000009 counts. The marker folder is not treated as
        // an earlier examination.
        QVERIFY(c.services.messages.shown.first().text.contains(QStringLiteral("1 个以前导出的")));
        QCOMPARE(QFileInfo::exists(c.file(QStringLiteral("ExamResult/20230101-000009/old.jpg"))), oldKept);
        // The marker pictures are the export's own folder, never taken for an examination.
        QVERIFY(QFileInfo::exists(c.file(QStringLiteral("ExamResult/标注图片/old-marker.jpg"))));
        // The database copy exists only when the export went on.
        QCOMPARE(QFileInfo::exists(c.file(QStringLiteral("ExamResult/DATA.qvd"))), result == 1);
    }

    // An export killed while its database copy is made leaves no patient of another examination
    // in the CD folder; what it left beside the live database goes at the next start or export.
    void killedWhileCopying_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("thenExport"); // else the program starts again
        // Produces four rows: each of the two copy steps, followed by either a new export or a
        // fresh start.
        for (const bool thenExport : {false, true}) {
            const char *next = thenExport ? "next export" : "next start";
            QTest::addRow("copy begun, %s", next) << int(CdCopyStep::Created) << thenExport;
            QTest::addRow("copy written, %s", next) << int(CdCopyStep::Written) << thenExport;
        }
    }

    void killedWhileCopying()
    {
        QFETCH(int, step);
        QFETCH(bool, thenExport);
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg")});
        const qint64 b = c.addExam(QStringLiteral("20240315-000002"), QStringLiteral("李四"));
        const QString dest = c.file(QStringLiteral("ExamResult/DATA.qvd"));
        // The folder must exist so the copy can be created inside it.
        QDir().mkpath(c.file(QStringLiteral("ExamResult")));

        // The child runs the copy with a hook called at each step. SIGKILL at the chosen step ends
        // it at once, with no destructor or clean-up running.
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                WritePrunedDatabaseCopy(c.db.path(), {a}, dest, [step](CdCopyStep s) {
                    if (int(s) == step)
                        ::raise(SIGKILL);
                });
            } catch (...) {
            }
            // Reached only if the chosen step was never reported. The parent's WTERMSIG check then
            // fails.
            _exit(1);
        }
        QVERIFY(pid > 0);
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // No database at all is found under the target: no partial copy and no whole live
        // database.
        QCOMPARE(examinationsUnder(c.target), std::set<qint64>{});
        const QFileInfoList left = exportLeftovers(c);
        // Exactly one entry is left beside the live database, and its permissions allow no group
        // or other read and no other execute.
        QCOMPARE(left.size(), 1);
        QVERIFY(!(left.first().permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther)));

        if (thenExport) {
            // Default options. Afterwards the target holds the copy of a only.
            const CdExportOutcome outcome = ExportCdFolder(LoadExportExams(c.db, {a}), {a}, c.sources(),
                                                           c.target, CdExportOptions{});
            QVERIFY2(outcome.ok(), qPrintable(CdExportProblemsText(outcome)));
            QCOMPARE(examinationsUnder(c.target), std::set<qint64>{a});
        } else {
            // Constructing the selection dialog stands for the program starting again; that alone
            // must remove what the killed copy left.
            TFrmPatientInfoCDWiz selection(c.db, nullptr);
        }
        QCOMPARE(exportLeftovers(c), QFileInfoList{});
        Q_UNUSED(b);
    }

    // An export killed while it copies an examination's picture leaves the half-copied file in
    // the CD folder; the next start, or the next export into any folder, removes it before
    // anybody burns that folder, and leaves the rest of the folder as it was.
    void killedWhileCopyingAPicture_data()
    {
        QTest::addColumn<bool>("thenExport"); // else the program starts again
        QTest::newRow("next start") << false;
        QTest::newRow("next export, elsewhere") << true;
    }
    void killedWhileCopyingAPicture()
    {
        QFETCH(bool, thenExport);
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg")});
        // 96 << 20 is 100,663,296 bytes, large enough that the copy is still under way when it is
        // caught.
        writeFile(c.folder.file(QStringLiteral("pic/20240315-000001/2.jpg")), QByteArray(96 << 20, 'j'));
        // Loaded before the fork, so the killed export and the later one use the same examination
        // list.
        const QList<CdExportExam> exams = LoadExportExams(c.db, {a});
        const QString part = c.file(QStringLiteral("ExamResult/20240315-000001/2.jpg.part~"));

        const pid_t pid = fork();
        if (pid == 0) {
            // The child exits 0 if the export finishes, which the parent treats as a failure.
            ExportCdFolder(exams, {a}, c.sources(), c.target, CdExportOptions{});
            _exit(0);
        }
        QVERIFY(pid > 0);
        // Killed the moment the picture's copy has begun.
        bool ended = false;
        int status = 0;
        // Busy-polls for the temporary file. WNOHANG reaping stops the loop if the child ends
        // first, so the test fails instead of hanging.
        while (!QFileInfo::exists(part)) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            QCOMPARE(waitpid(pid, &status, 0), pid);
        }
        QVERIFY2(!ended && QFileInfo::exists(part), "the export ended before it was killed");
        // 1.jpg was already copied before 2.jpg began, and it must come through the clean-up
        // unchanged.
        QVERIFY(QFileInfo::exists(c.file(QStringLiteral("ExamResult/20240315-000001/1.jpg"))));

        if (thenExport) {
            // A different folder, so the clean-up has to find the first target by some means other
            // than the folder it is now exporting to.
            const QString elsewhere = c.folder.file(QStringLiteral("cd2"));
            QVERIFY(QDir().mkpath(elsewhere));
            const CdExportOutcome outcome =
                ExportCdFolder(exams, {a}, c.sources(), elsewhere, CdExportOptions{});
            QVERIFY2(outcome.ok(), qPrintable(CdExportProblemsText(outcome)));
        } else {
            TFrmPatientInfoCDWiz selection(c.db, nullptr);
        }
        QVERIFY(!QFileInfo::exists(part));
        QCOMPARE(readAll(c.file(QStringLiteral("ExamResult/20240315-000001/1.jpg"))), QByteArray(1000, 'j'));
        QCOMPARE(exportLeftovers(c), QFileInfoList{});
        // Nor does the note of the folder being written outlive the clean-up.
        QCOMPARE(QDir(c.folder.file(QStringLiteral("DATA"))).entryList(QDir::Hidden | QDir::Files).filter(
                     QStringLiteral("cd-export")),
                 QStringList());
    }

    // Half-written files of an export cut short (a copy under its temporary name, and a whole
    // database an earlier version left there) are gone after the next export into the folder;
    // files of the same kind outside the export's own folders are not touched.
    void nextExportClearsHalfWrittenFiles()
    {
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"),
                                   {QStringLiteral("1.jpg")});
        const qint64 b = c.addExam(QStringLiteral("20240315-000002"), QStringLiteral("李四"));
        // Temporary names in each of the export's folders: the selected examination, an unselected
        // one, the marker pictures, the templates, the viewer library and the launcher.
        const QStringList halfWritten{QStringLiteral("ExamResult/20240315-000001/1.jpg.part~"),
                                      QStringLiteral("ExamResult/20230101-000009/2.jpg.part~"),
                                      QStringLiteral("ExamResult/标注图片/乳房.jpg.part~"),
                                      QStringLiteral("RepMod/A4-1.frf.part~"),
                                      QStringLiteral("viewer/lib/libstub.so.1.part~"),
                                      QStringLiteral("Veltrim.sh.part~")};
        for (const QString &file : halfWritten)
            writeFile(c.file(file), "half");
        // A whole copy of the live database under the temporary name. Before the export,
        // examinationsUnder finds both a and b through it.
        QVERIFY(QFile::copy(c.db.path(), c.file(QStringLiteral("ExamResult/DATA.qvd.part~"))));
        // A folder the export does not own, whose .part~ file must survive.
        writeFile(c.file(QStringLiteral("mine/notes.part~")), "the user's");
        QCOMPARE(examinationsUnder(c.target), (std::set<qint64>{a, b}));

        const CdExportOutcome outcome = ExportCdFolder(LoadExportExams(c.db, {a}), {a}, c.sources(),
                                                       c.target, CdExportOptions{});
        QVERIFY2(outcome.ok(), qPrintable(CdExportProblemsText(outcome)));
        for (const QString &file : halfWritten + QStringList{QStringLiteral("ExamResult/DATA.qvd.part~")})
            QVERIFY2(!QFileInfo::exists(c.file(file)), qPrintable(file));
        QVERIFY(QFileInfo::exists(c.file(QStringLiteral("mine/notes.part~"))));
        // After the export, only the selected examination can be read from the folder.
        QCOMPARE(examinationsUnder(c.target), std::set<qint64>{a});
    }

    void results_data()
    {
        // list is the selection string, where "<a>" is replaced with the real sID. stopAt is the
        // wizard page to cancel on, with 0 for none. result is the expected return value.
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("result");
        QTest::newRow("empty list") << QString() << 1 << 0 << 0;
        QTest::newRow("no count") << QStringLiteral("<a>") << 0 << 0 << 0;
        // Not a comma-separated list of numbers, so it is rejected before any wizard appears.
        QTest::newRow("not numbers") << QStringLiteral("1;drop") << 1 << 0 << 0;
        QTest::newRow("cancel on step 1") << QStringLiteral("<a>") << 1 << 1 << 2;
        QTest::newRow("cancel on step 2") << QStringLiteral("<a>") << 1 << 2 << 2;
        // A well-formed sID that matches no row. The wizard is still shown, and the export then
        // returns 2.
        QTest::newRow("no such examination") << QStringLiteral("999") << 1 << 0 << 2;
        QTest::newRow("exported") << QStringLiteral("<a>") << 1 << 0 << 1;
    }

    void results()
    {
        QFETCH(QString, list);
        QFETCH(int, count);
        QFETCH(int, stopAt);
        QFETCH(int, result);
        Clinic c;
        const qint64 a = c.addExam(QStringLiteral("20240315-000001"), QStringLiteral("张三"));
        // The sID is known only after the row is inserted, so the data rows carry a placeholder.
        list.replace(QStringLiteral("<a>"), QString::number(a));
        bool shown = false;
        CdWizardWalk seen;
        const int got = ExportPatientsToCD(c.db, c.sources(), list, count, nullptr,
                                           [&](TFrmPatientInfoCDWiz1 &w) {
                                               shown = true;
                                               WalkCdWizard(w, c.target, seen, {}, stopAt);
                                           });
        QCOMPARE(got, result);
        // The wizard appears exactly when the result is nonzero. Input rejected with 0 never shows
        // it.
        QCOMPARE(shown, result != 0);
        QCOMPARE(c.shownInfo(Success), result == 1);
        QCOMPARE(QFileInfo::exists(c.file(QStringLiteral("ExamResult/DATA.qvd"))), result == 1);
    }
};

// Creates the application object and runs each private slot as a test, using the rows from the
// _data slot of the same name.
QTEST_MAIN(TestExportCdFolder)
#include "tst_export_cdfolder.moc"
