/*
 * Checks that files and folders the workstation creates get owner-only permission bits, 0600 for
 * files and 0700 for folders, even though a permissive umask of 022 is set for the whole run. Each
 * data row names one file and the action that makes it: a new database, data-module start, the
 * exit copy, a compacted export or a setting write. Rows marked |loose first place a 0644 file
 * there, so the check proves an existing mode is tightened, not merely inherited. A second case
 * covers exam folders and captured stills.
 */
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/ExamPaths.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/acquisition/StillCapture.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/UDMMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

namespace {

// The permission bits of a file, or -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a private regular file reads as 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Leaves a group- and world-readable file at the path, so the step under test must tighten a file
// that already exists.
void writeLoose(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

} // namespace

// The data files the workstation makes hold patient data (or the key to it): whatever the
// umask, only their owner may read them.
class TestStartupFileModes : public QObject
{
    Q_OBJECT

private slots:
    // Under umask 022 new files default to 0644, so a 0600 result shows the code sets the mode
    // itself. The previous umask is restored after all cases.
    void initTestCase() { m_umask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_umask); }

    void dataFilesAreOwnerOnly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("new main database") << QStringLiteral("DATA/DATA.qvd");
        QTest::newRow("print scratch database") << QStringLiteral("DATA/PrintTempDB.qvd");
        QTest::newRow("print scratch database over a readable one") << QStringLiteral("DATA/PrintTempDB.qvd|loose");
        QTest::newRow("automatic copy at exit") << QStringLiteral("DATA/DBAutoBak.Bak");
        QTest::newRow("automatic copy over a readable one") << QStringLiteral("DATA/DBAutoBak.Bak|loose");
        QTest::newRow("compacted copy") << QStringLiteral("DBBack/DATA.dbbak");
        QTest::newRow("Setting.ini") << QStringLiteral("Setting.ini");
    }
    void dataFilesAreOwnerOnly()
    {
        QFETCH(QString, file);
        const bool overLoose = file.endsWith(QLatin1String("|loose"));
        // Strips the marker: DATA/DBAutoBak.Bak|loose becomes the path DATA/DBAutoBak.Bak, with
        // overLoose set to true.
        file = file.section(QLatin1Char('|'), 0, 0);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString path = folder.file(file);
        QDir().mkpath(QFileInfo(path).path());
        if (overLoose)
            writeLoose(path);
        const QString database = folder.file(QStringLiteral("DATA/DATA.qvd"));

        if (file == QLatin1String("DATA/DATA.qvd")) {
            CreateBlankDatabase(database);
        } else if (file == QLatin1String("DATA/PrintTempDB.qvd")) {
            folder.createBlankDatabase();
            TDMMain dm;
            dm.DataModuleCreate();
        } else if (file == QLatin1String("DATA/DBAutoBak.Bak")) {
            folder.createBlankDatabase();
            ::chmod(QFile::encodeName(database).constData(), 0644); // an older build's database
            // The checked file is the copy made on leaving; with its source just set to 0644, a
            // 0600 result shows the copy does not take the source's mode.
            RunFormClose({}, ExitLeave, database, path);
        } else if (file == QLatin1String("DBBack/DATA.dbbak")) {
            folder.createBlankDatabase();
            sql::Database db;
            db.open(database, DBPasswordBytes());
            db.exportCopy(path, DBPasswordBytes());
        } else {
            // The remaining row is Setting.ini, which is created by writing one key.
            WriteSettingIni(QStringLiteral("SQLVer"), QStringLiteral("2005"));
        }

        QCOMPARE(modeOf(path), 0600);
        if (file == QLatin1String("Setting.ini")) {
            WriteSettingIni(QStringLiteral("SQLVer"), QStringLiteral("2008")); // rewritten in place
            QCOMPARE(modeOf(path), 0600);
            QCOMPARE(ReadSettingIni(QStringLiteral("SQLVer")), QStringLiteral("2008"));
        }
    }

    // Pictures and the folders that hold them, as registration and capture make them.
    void examFoldersAndStillsAreOwnerOnly()
    {
        testing::TestAppFolder folder;
        const QString root = folder.file(QStringLiteral("pic"));
        QVERIFY(QDir().mkpath(root));
        const QString exam = root + QStringLiteral("/2024/20240101-000001"); // a level missing too
        // The year level is missing too, so both created levels must come out 0700, not only the
        // last one.
        QVERIFY(MakeFolderUnderRoot(exam, root));
        QCOMPARE(modeOf(root + QStringLiteral("/2024")), 0700);
        QCOMPARE(modeOf(exam), 0700);

        const QString captured = root + QStringLiteral("/20240101-000002");
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // SaveStill makes the capture folder itself; if saving fails, QVERIFY2 prints the returned
        // error text.
        const StillResult still = SaveStill(picture, captured, QDateTime({2024, 1, 1}, {8, 0}));
        QVERIFY2(still.saved(), qPrintable(still.error));
        QCOMPARE(modeOf(captured), 0700);
        QCOMPARE(modeOf(still.path), 0600);
    }

private:
    // Initialised to 022 but overwritten in initTestCase with the umask found there, so
    // cleanupTestCase can restore it.
    mode_t m_umask = 022;
};

QTEST_MAIN(TestStartupFileModes)
#include "tst_startup_file_modes.moc"
