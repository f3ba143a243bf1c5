#include "tests/support/TestFolder.h"

#include "common/AppPaths.h"
#include "common/BlankDatabase.h"

#include <QDir>
#include <QTest>

namespace testing {

TestAppFolder::TestAppFolder() : m_savedAppDir(AppDir())
{
    SetAppDir(m_dir.path());
    QDir(m_dir.path()).mkpath(QStringLiteral("DATA"));
}

TestAppFolder::~TestAppFolder()
{
    if (QTest::currentTestFailed())
        m_dir.setAutoRemove(false);
    SetAppDir(m_savedAppDir);
}

void TestAppFolder::createBlankDatabase() const
{
    CreateBlankDatabase(file(QStringLiteral("DATA/DATA.qvd")));
}

} // namespace testing
