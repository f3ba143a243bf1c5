#pragma once

#include <QString>
#include <QTemporaryDir>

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

private:
    QTemporaryDir m_dir;
    QString m_savedAppDir;
};

} // namespace testing
