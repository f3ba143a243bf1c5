#include "workstation/core/StartupCheck.h"

#include "common/AppPaths.h"
#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/ui/MessageService.h"
#include "workstation/exchange/WholeRestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "tarnix.startup", QtWarningMsg)

namespace {

const QString ConfirmCaption = QStringLiteral("Corvalen工作站确认信息");
const QString RestoreChoices = QStringLiteral("是 - 使用自动备份文件恢复；否，取消 - 不恢复。");
const QString SafetyCopyChoices = QStringLiteral("是 - 使用该文件恢复；否，取消 - 不恢复。");

QString journalOf(const QString &databasePath)
{
    return databasePath + QStringLiteral("-journal");
}

// A journal left beside a database belongs to that file only: put beside a restored copy, SQLite
// would roll it into the copy and damage it.
bool moveJournalAlong(const QString &databasePath, const QString &asidePath)
{
    const QString journal = journalOf(databasePath);
    return !QFile::exists(journal) || QFile::rename(journal, journalOf(asidePath));
}

} // namespace

QString DamagedDatabaseAsidePath(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral("-damaged-") +
                                             stamp);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = base + suffix;
    for (int n = 2; QFile::exists(candidate) || QFile::exists(journalOf(candidate)); ++n)
        candidate = base + QStringLiteral("-%1").arg(n) + suffix;
    return candidate;
}

bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath)
{
    return CheckDatabaseFile(databasePath, copyPath, ConfirmCaption, [&databasePath] {
        return moveJournalAlong(databasePath, DamagedDatabaseAsidePath(databasePath));
    });
}

bool RestoreDamagedDatabase(const QString &databasePath, const QString &copyPath,
                            const QString &safetyCopyFolder, DamageFound found, const SlowStep &slow)
{
    const auto runSlow = [&slow](const std::function<void()> &step) { slow ? slow(step) : step(); };
    const bool running = found == DamageFound::WhileRunning;
    const QString damaged = QStringLiteral("错误，系统数据库文件已损坏或无法打开：\r\r") +
                            QDir::toNativeSeparators(databasePath);
    // Offering a copy that is damaged as well would only trade one bad file for another.
    const bool copyPresent = QFile::exists(copyPath);
    QString copyProblem;
    if (copyPresent)
        runSlow([&] { copyProblem = DatabaseFileFitness(copyPath, DatabaseUse::Workstation, true).reason; });
    if (copyPresent && !copyProblem.isEmpty())
        qCWarning(lcStartup) << "automatic copy unusable:" << copyProblem;
    const bool copyUsable = copyPresent && copyProblem.isEmpty();

    // Without an automatic copy, the database a whole restore replaced is the newest good one
    // the clinic has; the screen that could put it back is behind the login.
    QString safetyCopy;
    if (!copyUsable) {
        const QString folder = safetyCopyFolder.isEmpty() ? AppPath(QStringLiteral("DBBack")) : safetyCopyFolder;
        for (const QString &candidate : SafetyCopiesNewestFirst(folder)) {
            QString problem;
            runSlow([&] {
                problem = DatabaseFileFitness(candidate, DatabaseUse::Workstation, true,
                                              sql::Database::Mode::ReadOnly)
                              .reason;
            });
            if (problem.isEmpty()) {
                safetyCopy = candidate;
                break;
            }
            qCWarning(lcStartup) << "safety copy unusable:" << candidate << problem;
        }
    }
    if (!copyUsable && safetyCopy.isEmpty()) {
        ShowError(damaged +
                  (copyPresent ? QStringLiteral("\r\r自动备份的数据库文件也无法使用：\r\r") +
                                     QDir::toNativeSeparators(copyPath)
                               : QString()) +
                  (running ? QStringLiteral("\r\r系统不能继续工作，将要退出！")
                           : QStringLiteral("\r\r系统无法正常启动！")));
        return false;
    }

    const QString source = copyUsable ? copyPath : safetyCopy;
    const QString aside = DamagedDatabaseAsidePath(databasePath);
    const QString offer =
        copyUsable ? QStringLiteral("系统发现有一份自动备份的数据库文件，您想用这一文件恢复系统吗？\r\r")
                   : (copyPresent ? QStringLiteral("自动备份的数据库文件也无法使用。")
                                  : QStringLiteral("系统中没有自动备份的数据库文件。")) +
                         QStringLiteral("系统发现有一份恢复数据前另存的系统数据库文件：\r\r") +
                         QDir::toNativeSeparators(safetyCopy) +
                         QStringLiteral("\r\r您想用这一文件恢复系统吗？\r\r");
    const int answer = AskYesNoCancel(
        (running ? QStringLiteral("检查发现系统数据库文件已损坏，系统不能继续工作，将要退出。\r\r")
                 : QStringLiteral("因系统数据库文件已损坏或无法打开，系统无法正确启动。\r\r")) +
            offer +
            QStringLiteral("损坏的数据库文件不会被删除，将保留为：\r") + QDir::toNativeSeparators(aside) +
            QStringLiteral("\r\r") + (copyUsable ? RestoreChoices : SafetyCopyChoices),
        ConfirmCaption);
    if (answer != ui::Yes)
        return false;

    if (!QFile::rename(databasePath, aside)) {
        ShowError(QStringLiteral("系统数据库恢复失败！"));
        return false;
    }
    bool inPlace = false;
    if (moveJournalAlong(databasePath, aside))
        runSlow([&] { inPlace = CopyDatabaseIntoPlace(source, databasePath); });
    if (!inPlace) {
        // Back as it was: the next start finds the same damaged file and asks again.
        if (!QFile::exists(databasePath))
            QFile::rename(aside, databasePath);
        ShowError(QStringLiteral("系统数据库恢复失败！"));
        return false;
    }
    qCWarning(lcStartup) << "damaged database kept as" << aside << "and replaced by" << source;
    return true;
}
