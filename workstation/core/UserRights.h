#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace sql {
class Database;
}

// The rights F1..F35 in command-bar order, as the user manager names them, and the advanced
// right B1.
inline constexpr int UserRightCount = 35;
extern const QStringList UserRightNames;
extern const QStringList UserAdvRightNames;

// One length limit for passwords in every screen that takes one.
inline constexpr int PasswordMaxLength = 12;

// A row of UserInfo as the login and the main window need it. rowId is the row's key (the table
// has no id column of its own).
struct UserRecord
{
    qint64 rowId = 0;
    QString userNo;
    QString userName;
    QString pwdHash;
    QString isManager;
    QString b1;
    bool shenHe = false;
    // rights[n - 1]: column Fn holds "1".
    QList<bool> rights;
};

// Users, passwords and rights in table UserInfo. Every call throws sql::SqlError on a database
// failure.
class UserDirectory
{
public:
    explicit UserDirectory(sql::Database &db) : m_db(db) {}

    // Login names in table order.
    QStringList userNames();
    // The first row, in table order, with exactly this name / staff number.
    std::optional<UserRecord> findByName(const QString &userName);
    std::optional<UserRecord> findByNo(const QString &userNo);
    bool hasUsers();
    // The stored hash of the row with the given key; nothing when the row is gone.
    std::optional<QString> passwordHash(qint64 rowId);

    // Replaces the password of the row with the given key; false when no such row is left.
    bool setPassword(qint64 rowId, const QString &newPassword);

private:
    std::optional<UserRecord> findFirst(const QString &column, const QString &value);
    sql::Database &m_db;
};

// Which of the 35 command-bar buttons the user sees: button n exactly when Fn is "1", except
// "用户管理" (button 31), which follows the administrator flag alone. No user: nothing is seen.
QList<bool> VisibleCommandButtons(const std::optional<UserRecord> &user);
inline constexpr int UserMgrButtonNumber = 31;

// The login's attempt rule: every press counts; the third press that does not log in ends the
// program.
class LoginAttempts
{
public:
    enum class Outcome { LoggedIn, NoUsers, TryAgain, EndProgram };
    struct Result
    {
        Outcome outcome;
        std::optional<UserRecord> user;
    };

    // users is null while the user table cannot be read: the press counts and does nothing more.
    Result attempt(UserDirectory *users, const QString &userName, const QString &password);
    int presses() const { return m_presses; }

private:
    int m_presses = 0;
};

// The password change of the logged-in user. Messages go through the message service.
class PasswordChange
{
public:
    enum class Outcome { WrongOldPassword, Mismatch, TooLong, Changed, Failed };
    // On Changed, newHash holds the stored hash.
    static Outcome apply(UserDirectory &users, qint64 rowId, const QString &oldPassword,
                         const QString &newPassword, const QString &confirm, QString *newHash);
};
