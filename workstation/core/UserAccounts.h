#pragma once

#include <QString>
#include <QVariant>

namespace sql {
class Database;
}

// The rules the user manager keeps on UserInfo. Each returns the message that refuses the change,
// or an empty text when it may go ahead. rowid is the row's key, null for a user not yet stored.

// A login name is required and names one user only (the login takes the first row with the name).
// An administrator who is the last one cannot lose the right.
QString CheckUserPost(sql::Database &db, const QVariant &rowid, const QString &userName,
                      bool isManager);
// The last administrator cannot be deleted.
QString CheckUserDelete(sql::Database &db, const QVariant &rowid);
