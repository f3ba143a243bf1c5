/*
 * Validates user-manager edits on UserInfo before they are stored. CheckUserPost refuses an empty
 * or already used login name and the removal of the last administrator's right. CheckUserDelete
 * refuses deleting the last administrator. Both return the refusal text or an empty string, and
 * both use isLastManager for the administrator rule.
 */
#include "workstation/core/UserAccounts.h"

#include "platform/sql/Database.h"

namespace {

bool isLastManager(sql::Database &db, const QVariant &rowid)
{
    if (rowid.isNull())
        return false;
    const bool manager =
        db.scalar(QStringLiteral("SELECT IsManager FROM UserInfo WHERE rowid = ?"), {rowid})
            .toString() == QLatin1String("1");
    // True only when this row is flagged '1' and no other row is; with two administrators the
    // count of others is 1, so neither is the last.
    return manager &&
           db.scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM UserInfo WHERE IsManager = '1' AND rowid <> ?"),
                     {rowid})
                   .toInt() == 0;
}

} // namespace

QString CheckUserPost(sql::Database &db, const QVariant &rowid, const QString &userName,
                      bool isManager)
{
    if (userName.trimmed().isEmpty())
        return QStringLiteral("用户名不能为空！");
    // rowid IS NOT ? also holds for a new row, whose key is NULL.
    if (db.scalar(
              QStringLiteral("SELECT COUNT(*) FROM UserInfo WHERE UserName = ? AND rowid IS NOT ?"),
              {userName, rowid})
            .toInt() > 0)
        return QStringLiteral("用户名“%1”已经存在，请使用其他用户名！").arg(userName);
    if (!isManager && isLastManager(db, rowid))
        return QStringLiteral("该用户是唯一的系统管理员，不能取消其管理员权限！");
    return {};
}

QString CheckUserDelete(sql::Database &db, const QVariant &rowid)
{
    if (isLastManager(db, rowid))
        return QStringLiteral("该用户是唯一的系统管理员，不能删除！");
    return {};
}
