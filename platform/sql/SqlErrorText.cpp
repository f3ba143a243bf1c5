/*
 * Turns database failures into text for the user. FailureReason maps a SQLite result code to a
 * fixed message. FailureText joins what failed, the reason and the raw message, falling back to
 * the exception text for other errors.
 */
#include "platform/sql/SqlErrorText.h"

#include "platform/sql/SqlError.h"

#include <QStringList>

#include <sqlcipher/sqlite3.h>

namespace sql {

QString FailureReason(int code)
{
    // Extended result codes keep their primary code in the low byte, so SQLITE_BUSY_SNAPSHOT is
    // reported as SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序或另一项操作占用，请稍候重试。");
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件只能读取，不能写入，请检查文件和文件夹的权限。");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问数据库文件的权限。");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满，请清理磁盘后重试。");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时磁盘出错。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏，或不是本系统的数据库文件。");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开或创建数据库文件。");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("所填资料不符合数据库的要求（例如重复或超出长度）。");
    case SQLITE_TOOBIG:
        return QStringLiteral("资料太大，数据库无法保存。");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足。");
    case SQLITE_INTERRUPT:
        return QStringLiteral("数据库操作被中断。");
    case SQLITE_MISUSE:
        return QStringLiteral("数据库连接不可用（可能未打开）。");
    default:
        return QStringLiteral("数据库出错。");
    }
}

QString FailureText(const QString &whatFailed, const std::exception &error)
{
    QStringList paragraphs;
    if (!whatFailed.isEmpty())
        paragraphs << whatFailed;
    // An exception other than SqlError gives its what() text.
    const auto *sqlError = dynamic_cast<const SqlError *>(&error);
    if (!sqlError)
        paragraphs << QString::fromUtf8(error.what());
    else if (sqlError->code() == 0)
        paragraphs << sqlError->message();
    else
        paragraphs << FailureReason(sqlError->code())
                   << QStringLiteral("详细信息：") + sqlError->message();
    // Paragraphs are separated by two carriage returns; an empty whatFailed adds none.
    return paragraphs.join(QStringLiteral("\r\r"));
}

} // namespace sql
