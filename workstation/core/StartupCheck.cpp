#include "workstation/core/StartupCheck.h"

#include "common/DatabaseFileCheck.h"

bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath)
{
    return CheckDatabaseFile(databasePath, copyPath, QStringLiteral("Corvalen工作站确认信息"));
}
