#include "common/DatabaseFileCheck.h"

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/PasswordHash.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <QSet>

#include <map>

bool CopyDatabaseIntoPlace(const QString &copyPath, const QString &databasePath)
{
    // The copy goes through a temporary file, so a failed restore leaves no half database
    // that the next start would take for a good one.
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    return CopyFileSafely(copyPath, databasePath);
}

bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath,
                       const QString &questionCaption, const std::function<bool()> &beforeRestore)
{
    if (QFile::exists(databasePath))
        return true;

    if (QFile::exists(copyPath)) {
        const int answer = AskYesNoCancel(
            QStringLiteral("因系统数据库文件丢失，系统无法正确启动。\r\r"
                           "系统发现有一份自动备份的数据库文件，您想用这一文件恢复系统吗？") +
                QStringLiteral("\r") + QStringLiteral("\r") +
                QStringLiteral("是 - 使用自动备份文件恢复；否，取消 - 不恢复。"),
            questionCaption);
        if (answer != ui::Yes)
            return false;
        if ((beforeRestore && !beforeRestore()) || !CopyDatabaseIntoPlace(copyPath, databasePath)) {
            ShowError(QStringLiteral("系统数据库恢复失败！"));
            return false;
        }
        return true;
    }

    ShowError(QStringLiteral("错误，无法找到系统数据库文件：\r\r") + QDir::toNativeSeparators(databasePath) +
              QStringLiteral("\r") + QStringLiteral("\r") + QStringLiteral("系统无法正常启动！"));
    return false;
}

namespace {

// Tables and their columns, names compared without case as SQLite compares them.
using TableColumns = std::map<QString, QStringList>;

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

// The tables and columns the program keeps, as its own schema makes them.
const TableColumns &schemaTables()
{
    static const TableColumns tables = [] {
        TableColumns out;
        sql::Database schema;
        schema.open(QStringLiteral(":memory:"));
        schema.execScript(SchemaScript(QStringLiteral("schema.sql")));
        for (const QString &table : schema.tableNames())
            out[table] = schema.columnNames(table);
        return out;
    }();
    return tables;
}

// The tables each program cannot work without. Tables that databases made before them lack are
// left out, as the programs create them: the position marks and the serials issued.
QStringList neededTables(DatabaseUse use)
{
    if (use == DatabaseUse::Viewer)
        return {QStringLiteral("PatientInfo"), QStringLiteral("PatientImageFlag"),
                QStringLiteral("SysParam")};
    const auto addedLater = [](const QString &table) {
        for (const char *later : {"PatientImagePos", "ExamSerialIssued"})
            if (table.compare(QLatin1String(later), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QStringList all;
    for (const auto &entry : schemaTables())
        if (!addedLater(entry.first))
            all << entry.first;
    return all;
}

// Whether some user can log in: the login takes the first row with the typed name and proves the
// password against its stored hash.
bool hasLoginUser(sql::Database &db)
{
    const sql::ResultSet users =
        db.select(QStringLiteral("SELECT UserName, PWD FROM UserInfo ORDER BY rowid"));
    QSet<QString> seen;
    for (int i = 0; i < users.size(); ++i) {
        const QString name = users.value(i, QStringLiteral("UserName")).toString();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        if (IsPasswordHash(users.value(i, QStringLiteral("PWD")).toString()))
            return true;
    }
    return false;
}

DatabaseFitness unfit(DatabaseFitness::Verdict verdict, const QString &reason)
{
    return {verdict, reason};
}

} // namespace

DatabaseFitness CheckDatabaseFitness(sql::Database &db, DatabaseUse use)
{
    // SQLite takes an empty file for an empty database.
    if (!db.path().isEmpty() && QFileInfo(db.path()).size() == 0)
        return unfit(DatabaseFitness::Unfit, QStringLiteral("数据库文件是空的（0 字节）"));
    try {
        std::map<QString, QString> present; // folded name -> name as stored
        for (const QString &t : db.tableNames())
            present[folded(t)] = t;
        QStringList missingTables;
        for (const QString &table : neededTables(use)) {
            const auto found = present.find(folded(table));
            if (found == present.end()) {
                missingTables << table;
                continue;
            }
            QSet<QString> have;
            for (const QString &c : db.columnNames(found->second))
                have.insert(folded(c));
            QStringList missingColumns;
            for (const QString &c : schemaTables().at(table))
                if (!have.contains(folded(c)))
                    missingColumns << c;
            if (!missingColumns.isEmpty())
                return unfit(DatabaseFitness::Unfit, QStringLiteral("数据表 %1 缺少字段：%2")
                                                         .arg(table, missingColumns.join(QStringLiteral("、"))));
        }
        if (!missingTables.isEmpty())
            return unfit(DatabaseFitness::Unfit,
                         QStringLiteral("缺少数据表：") + missingTables.join(QStringLiteral("、")));
        if (use == DatabaseUse::Workstation && !hasLoginUser(db))
            return unfit(DatabaseFitness::Unfit, QStringLiteral("没有可以登录系统的用户"));
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "database not checked:" << e.message();
        return unfit(DatabaseFitness::Unreadable, QStringLiteral("无法读取数据库文件"));
    }
    return {};
}

DatabaseFitness DatabaseFileFitness(const QString &path, DatabaseUse use, bool checkIntegrity,
                                    sql::Database::Mode mode, IntegrityDepth depth,
                                    const std::atomic_bool *stop)
{
    if (!QFileInfo(path).isFile())
        return unfit(DatabaseFitness::Unreadable, QStringLiteral("找不到数据库文件"));
    sql::Database db;
    try {
        db.open(path, DBPasswordBytes(),
                mode == sql::Database::Mode::ReadOnly ? mode : sql::Database::Mode::ReadWrite);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "database not opened:" << e.message();
        return unfit(DatabaseFitness::Unreadable,
                     QStringLiteral("无法用系统密码打开数据库文件，文件已损坏或不是本系统的数据库"));
    }
    // The file opened with the key: what fails now is the file's own pages. An encrypted page that
    // fails its check stops the check with an error rather than a line of its report.
    if (checkIntegrity) {
        db.interruptWhen(stop);
        try {
            const QStringList problems =
                depth == IntegrityDepth::Full ? db.integrityCheck() : db.quickCheck();
            if (!problems.isEmpty()) {
                qCWarning(lcSql) << "database damaged:" << problems.join(QLatin1Char('\n')).left(400);
                return unfit(DatabaseFitness::Unreadable,
                             QStringLiteral("数据库文件已损坏：有数据页或索引未通过完整性检查"));
            }
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "database damaged:" << e.message();
            return unfit(DatabaseFitness::Unreadable,
                         QStringLiteral("数据库文件已损坏：有数据页未通过校验，无法读出"));
        }
    }
    return CheckDatabaseFitness(db, use);
}
