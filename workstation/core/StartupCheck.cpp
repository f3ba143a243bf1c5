#include "workstation/core/StartupCheck.h"

#include "common/AppPaths.h"
#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/ExamSerials.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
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

// The copy is older than the damaged file: the examination numbers handed out since would be free
// again, though reports and folders carry them. What the damaged file still shows of them stays
// used in the copy; the rest is left to the registration, which never takes a number whose
// folder exists.
void carryIssuedNumbers(const QString &damagedPath, const QString &databasePath)
{
    try {
        sql::Database damaged, restored;
        damaged.open(damagedPath, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        restored.open(databasePath, DBPasswordBytes());
        if (!CarryReadableExamSerials(damaged, restored))
            qCWarning(lcStartup) << "no issued examination numbers readable in" << damagedPath;
    } catch (const sql::SqlError &e) {
        qCWarning(lcStartup) << "issued examination numbers not carried from" << damagedPath << e.message();
    }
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

OfferedCopy CopyToOffer(const QString &copyPath, const QString &safetyCopyFolder)
{
    OfferedCopy offered;
    // Offering a copy that is damaged as well would only trade one bad file for another.
    offered.copyPresent = QFile::exists(copyPath);
    if (offered.copyPresent) {
        const QString problem = DatabaseFileFitness(copyPath, DatabaseUse::Workstation, true).reason;
        if (problem.isEmpty()) {
            offered.path = copyPath;
            offered.automatic = true;
            return offered;
        }
        qCWarning(lcStartup) << "automatic copy unusable:" << problem;
    }
    // Without an automatic copy, the database a whole restore replaced is the newest good one
    // the clinic has; the screen that could put it back is behind the login.
    const QString folder = safetyCopyFolder.isEmpty() ? AppPath(QStringLiteral("DBBack")) : safetyCopyFolder;
    for (const QString &candidate : SafetyCopiesNewestFirst(folder)) {
        const QString problem = DatabaseFileFitness(candidate, DatabaseUse::Workstation, true,
                                                    sql::Database::Mode::ReadOnly)
                                    .reason;
        if (problem.isEmpty()) {
            offered.path = candidate;
            break;
        }
        qCWarning(lcStartup) << "safety copy unusable:" << candidate << problem;
    }
    return offered;
}

bool RestoreDamagedDatabase(const QString &databasePath, const QString &copyPath,
                            const QString &safetyCopyFolder, DamageFound found, const SlowStep &slow)
{
    const auto runSlow = [&slow](const std::function<void()> &step) { slow ? slow(step) : step(); };
    const bool running = found == DamageFound::WhileRunning;
    const QString damaged = QStringLiteral("错误，系统数据库文件已损坏或无法打开：\r\r") +
                            QDir::toNativeSeparators(databasePath);
    OfferedCopy offered;
    runSlow([&] { offered = CopyToOffer(copyPath, safetyCopyFolder); });
    const bool copyPresent = offered.copyPresent;
    const bool copyUsable = offered.automatic;
    const QString safetyCopy = copyUsable ? QString() : offered.path;
    if (offered.path.isEmpty()) {
        ShowError(damaged +
                  (copyPresent ? QStringLiteral("\r\r自动备份的数据库文件也无法使用：\r\r") +
                                     QDir::toNativeSeparators(copyPath)
                               : QStringLiteral("\r\r系统中没有自动备份的数据库文件。")) +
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
    runSlow([&] { carryIssuedNumbers(aside, databasePath); });
    return true;
}
