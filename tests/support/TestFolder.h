#pragma once

#include <QString>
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

} // namespace testing
