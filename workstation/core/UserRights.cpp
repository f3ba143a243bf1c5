/*
 * Reads and updates UserInfo for login and rights. UserDirectory looks users up by name or number
 * and builds UserRecord values from one fixed column list, and stores new passwords as hashes.
 * VisibleCommandButtons turns a record's F flags into button visibility. LoginAttempts counts
 * presses across calls, and PasswordChange verifies the old password before it stores a new one.
 * Lookups by name or number take the matching row with the lowest rowid.
 */
#include "workstation/core/UserRights.h"

#include "common/PasswordHash.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

const QStringList UserRightNames = {
    QStringLiteral("患者登记"),         QStringLiteral("保存患者"),
    QStringLiteral("删除患者"),         QStringLiteral("报告修改记录"),
    QStringLiteral("患者预约"),         QStringLiteral("导入图片"),
    QStringLiteral("删除图片"),         QStringLiteral("图像处理"),
    QStringLiteral("图片命名"),         QStringLiteral("取消图片命名"),
    QStringLiteral("图片标注"),         QStringLiteral("取消图片标注"),
    QStringLiteral("从数码相机导入图片"), QStringLiteral("数码相机照片批量导入"),
    QStringLiteral("诊断词库"),         QStringLiteral("病例对照"),
    QStringLiteral("分部位诊断词库维护"), QStringLiteral("打印A4幅面报告"),
    QStringLiteral("打印B5幅面报告"),   QStringLiteral("用Word打印"),
    QStringLiteral("A4标注报告"),       QStringLiteral("B5标注报告"),
    QStringLiteral("A4打印模板设计"),   QStringLiteral("B5打印模板设计"),
    QStringLiteral("Word模板编辑"),     QStringLiteral("工作量统计"),
    QStringLiteral("患者信息检索"),     QStringLiteral("创建资料光盘"),
    QStringLiteral("系统参数设置"),     QStringLiteral("字典维护"),
    QStringLiteral("用户管理"),         QStringLiteral("数据备份与恢复"),
    QStringLiteral("修改用户密码"),     QStringLiteral("系统帮助文档"),
    QStringLiteral("关于本系统"),
};

const QStringList UserAdvRightNames = {QStringLiteral("视频参数设置")};

namespace {

// Every read of a user selects these columns, so a record never depends on column order.
const QString UserSelect = [] {
    // rowid is aliased RowKey so recordFrom can read it by name; F1 to F<UserRightCount> are
    // appended, and the trailing space after UserInfo lets findFirst append its WHERE clause
    // directly.
    QString columns = QStringLiteral("rowid AS RowKey, UserNo, UserName, PWD, IsManager, B1, ShenHe");
    for (int n = 1; n <= UserRightCount; ++n)
        columns += QStringLiteral(", F%1").arg(n);
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM UserInfo ");
}();

UserRecord recordFrom(const sql::ResultSet &rs)
{
    // Every field comes from row 0; findFirst's LIMIT 1 leaves at most one row.
    auto text = [&](const QString &column) { return rs.value(0, column).toString(); };
    UserRecord u;
    u.rowId = rs.value(0, QStringLiteral("RowKey")).toLongLong();
    u.userNo = text(QStringLiteral("UserNo"));
    u.userName = text(QStringLiteral("UserName"));
    u.pwdHash = text(QStringLiteral("PWD"));
    // Kept as text; VisibleCommandButtons compares it with "1".
    u.isManager = text(QStringLiteral("IsManager"));
    u.b1 = text(QStringLiteral("B1"));
    // Flags are stored as text: only "1" reads as true, and any other value, NULL included, reads
    // as false.
    u.shenHe = text(QStringLiteral("ShenHe")) == QLatin1String("1");
    for (int n = 1; n <= UserRightCount; ++n)
        u.rights.append(text(QStringLiteral("F%1").arg(n)) == QLatin1String("1"));
    return u;
}

} // namespace

QStringList UserDirectory::userNames()
{
    const sql::ResultSet rs =
        m_db.select(QStringLiteral("SELECT UserName FROM UserInfo ORDER BY rowid"));
    QStringList names;
    for (int i = 0; i < rs.size(); ++i)
        names.append(rs.value(i, QStringLiteral("UserName")).toString());
    return names;
}

std::optional<UserRecord> UserDirectory::findFirst(const QString &column, const QString &value)
{
    // column is one of the two constants of this file, never a caller's text.
    const sql::ResultSet rs =
        m_db.select(UserSelect + QStringLiteral("WHERE %1 = ? ORDER BY rowid LIMIT 1").arg(column),
                    {value});
    // With no matching row the caller gets nullopt, never an empty record.
    if (rs.isEmpty())
        return std::nullopt;
    return recordFrom(rs);
}

std::optional<UserRecord> UserDirectory::findByName(const QString &userName)
{
    return findFirst(QStringLiteral("UserName"), userName);
}

std::optional<UserRecord> UserDirectory::findByNo(const QString &userNo)
{
    return findFirst(QStringLiteral("UserNo"), userNo);
}

bool UserDirectory::hasUsers()
{
    return m_db.scalar(QStringLiteral("SELECT count(*) FROM UserInfo")).toInt() > 0;
}

std::optional<QString> UserDirectory::passwordHash(qint64 rowId)
{
    const sql::ResultSet rs =
        m_db.select(QStringLiteral("SELECT PWD FROM UserInfo WHERE rowid = ?"), {rowId});
    if (rs.isEmpty())
        return std::nullopt;
    return rs.value(0, QStringLiteral("PWD")).toString();
}

bool UserDirectory::setPassword(qint64 rowId, const QString &newPassword)
{
    // The plain password is only passed to HashPassword and is never written itself; true only
    // when exactly one row changed, so an unknown rowid gives false.
    return m_db.execute(QStringLiteral("UPDATE UserInfo SET PWD = ? WHERE rowid = ?"),
                        {HashPassword(newPassword), rowId}) == 1;
}

QList<bool> VisibleCommandButtons(const std::optional<UserRecord> &user)
{
    // Every button starts hidden, and with no user all of them stay hidden.
    QList<bool> visible(UserRightCount, false);
    if (!user)
        return visible;
    for (int n = 1; n <= UserRightCount; ++n)
        visible[n - 1] = n <= user->rights.size() && user->rights.at(n - 1);
    // The user-manager button follows the administrator flag, overriding its own F column: an
    // administrator whose F flag is unset still sees it.
    visible[UserMgrButtonNumber - 1] = user->isManager == QLatin1String("1");
    return visible;
}

LoginAttempts::Result LoginAttempts::attempt(UserDirectory *users, const QString &userName,
                                             const QString &password)
{
    // The press is counted before any check, so presses answered with NoUsers count as well.
    ++m_presses;
    if (!users || !users->hasUsers())
        return {Outcome::NoUsers, std::nullopt};
    std::optional<UserRecord> user = users->findByName(userName);
    // A password longer than PasswordMaxLength is refused before it is verified; an unknown name
    // and a wrong password both fall through to the press count.
    if (user && password.size() <= PasswordMaxLength && VerifyPassword(password, user->pwdHash))
        return {Outcome::LoggedIn, user};
    // Presses 1 and 2 give TryAgain; the third and every later one give EndProgram.
    return {m_presses < 3 ? Outcome::TryAgain : Outcome::EndProgram, std::nullopt};
}

PasswordChange::Outcome PasswordChange::apply(UserDirectory &users, qint64 rowId,
                                              const QString &oldPassword,
                                              const QString &newPassword, const QString &confirm,
                                              QString *newHash)
{
    try {
        const std::optional<QString> stored = users.passwordHash(rowId);
        // The old password is checked first, so a mismatch or a too-long new password is only
        // reported once the old one is verified.
        if (!stored || !VerifyPassword(oldPassword, *stored))
            return Outcome::WrongOldPassword;
        if (newPassword != confirm)
            return Outcome::Mismatch;
        if (newPassword.size() > PasswordMaxLength)
            return Outcome::TooLong;
        if (!users.setPassword(rowId, newPassword))
            return Outcome::Failed;
        if (newHash)
            *newHash = users.passwordHash(rowId).value_or(QString());
        return Outcome::Changed;
    } catch (const sql::SqlError &) {
        return Outcome::Failed;
    }
}
