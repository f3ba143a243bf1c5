/*
 * Gives each test a temporary application folder: the constructor saves AppDir() and points it at
 * a fresh folder holding DATA, the destructor points it back, and the helpers add a blank database
 * or the staged install files.
 */
#include "tests/support/TestFolder.h"

#include "common/AppPaths.h"
#include "common/BlankDatabase.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace testing {

TestAppFolder::TestAppFolder() : m_savedAppDir(AppDir())
{
    SetAppDir(m_dir.path());
    QDir(m_dir.path()).mkpath(QStringLiteral("DATA"));
}

TestAppFolder::~TestAppFolder()
{
    // A failed test's folder stays on disk for inspection.
    if (QTest::currentTestFailed())
        m_dir.setAutoRemove(false);
    SetAppDir(m_savedAppDir);
}

void TestAppFolder::createBlankDatabase() const
{
    CreateBlankDatabase(file(QStringLiteral("DATA/DATA.qvd")));
}

bool TestAppFolder::stageInstallFiles(const QString &installDir) const
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {SourceDir() + QStringLiteral("/scripts/stage-install.sh"),
             installDir.isEmpty() ? SourceDir() + QStringLiteral("/resources/install") : installDir, path()});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "staging failed:" << p.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace testing
