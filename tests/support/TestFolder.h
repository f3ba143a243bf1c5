#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>
#include <QTemporaryDir>

// The source tree, for tests of the files it holds.
inline QString SourceDir()
{
    return QStringLiteral(TARNIX_SOURCE_DIR);
}

namespace testing {

// A temporary application folder: AppDir() points at it while the object lives. The folder is
// kept when a test fails, so its files can be looked at.
class TestAppFolder
{
public:
    TestAppFolder();
    ~TestAppFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes a blank main database to DATA/DATA.qvd.
    void createBlankDatabase() const;

    // Runs the installer's staging (scripts/stage-install.sh) from installDir (the source
    // tree's resources/install when empty) into this folder; false when it failed.
    bool stageInstallFiles(const QString &installDir = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_savedAppDir;
};

// An environment variable set for as long as the object lives, then as it was.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_saved(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

// The system's temporary folder as the code under test sees it (TMPDIR): a folder of the test's
// own while the object lives, so that nothing is left in the real one.
class ScopedTempFolder
{
public:
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_env{"TMPDIR", QFile::encodeName(m_dir.path())};
};

// Where a save dialog may start, made up for one row of a test's data (addRows): a home folder
// of the test's own, with or without a Documents folder, and a current folder that does or does
// not take files; all as they were afterwards.
class StartFolderCase
{
public:
    // A folder that takes no file, as a disc: nobody, root included, can make one there, and
    // listing it reads no file (a file dialog would read some of those it lists).
    static inline const QString NoFilesFolder = QStringLiteral("/proc/sys/dev");

    static void addRows()
    {
        QTest::addColumn<bool>("currentWritable");
        QTest::addColumn<bool>("withDocuments");
        QTest::addColumn<QString>("expected"); // "current", "Documents" or "home"
        QTest::newRow("writable current folder") << true << true << QStringLiteral("current");
        QTest::newRow("disc, documents folder") << false << true << QStringLiteral("Documents");
        QTest::newRow("disc, no documents folder") << false << false << QStringLiteral("home");
    }

    StartFolderCase() : m_savedCurrent(QDir::currentPath())
    {
        QFETCH(bool, currentWritable);
        QFETCH(bool, withDocuments);
        QFETCH(QString, expected);
        if (withDocuments)
            QDir(m_home.path()).mkpath(QStringLiteral("Documents"));
        QDir::setCurrent(currentWritable ? m_current.path() : NoFilesFolder);
        m_expected = expected == QLatin1String("current") ? m_current.path()
                     : expected == QLatin1String("home")  ? m_home.path()
                                                           : QDir(m_home.path()).filePath(expected);
    }
    ~StartFolderCase() { QDir::setCurrent(m_savedCurrent); }
    StartFolderCase(const StartFolderCase &) = delete;
    StartFolderCase &operator=(const StartFolderCase &) = delete;

    // Where the row says the dialog starts, as the dialog shows it.
    QString expected() const { return QFileInfo(m_expected).canonicalFilePath(); }

private:
    QTemporaryDir m_current;
    QTemporaryDir m_home;
    ScopedEnv m_homeEnv{"HOME", QFile::encodeName(m_home.path())};
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME",
                          QFile::encodeName(m_home.filePath(QStringLiteral(".config")))};
    QString m_savedCurrent;
    QString m_expected;
};

} // namespace testing
