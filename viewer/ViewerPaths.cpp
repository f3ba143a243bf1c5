/*
 * Builds the viewer's fixed paths under its application folder, plus two guarded ones. The first
 * is an examination folder taken from a picdir stored on the disc. ExamFolderOnCd cuts that value
 * down to one plain leaf and refuses any leaf that would lead out of ExamResult. The second is a
 * per-user temporary folder: PrivateTempDirUnder creates or reuses it and checks it with lstat
 * before returning it.
 */
#include "viewer/ViewerPaths.h"

#include "common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

QString ExamResultDir()
{
    return AppPath(QStringLiteral("ExamResult"));
}

QString ViewerDatabasePath()
{
    return AppPath(QStringLiteral("ExamResult/DATA.qvd"));
}

QString ViewerAutoCopyPath()
{
    return AppPath(QStringLiteral("DATA/DBAutoBak.Bak"));
}

QString ViewerMarkerPictureDir()
{
    return AppPath(QStringLiteral("ExamResult/标注图片"));
}

QString ExamFolderOnCd(const QString &picdir)
{
    QString path = picdir.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Trailing separators are dropped first, so "C:\Pics\0012\" becomes "C:/Pics/0012" with leaf
    // "0012", giving ExamResult/0012.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString leaf = path.section(QLatin1Char('/'), -1);
    // A leaf with a colon is refused, so a bare drive value such as "D:\" yields "".
    if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String("..")
        || leaf.contains(QLatin1Char(':')))
        return {};
    const QString root = ExamResultDir();
    const QString folder = root + QLatin1Char('/') + leaf;
    // A folder on the disc may be a link; it must still lie inside ExamResult.
    const QFileInfo info(folder);
    if (info.exists()) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const QString canonical = info.canonicalFilePath();
        // The added slash keeps a sibling such as ExamResult2 from passing the prefix test. A
        // folder that does not exist is returned unchecked and lists nothing.
        if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
            return {};
    }
    return folder;
}

QString PrivateTempDirUnder(const QString &base)
{
    const QString root = base.trimmed().isEmpty() ? QStringLiteral("/tmp") : base;
    const QString dir = QDir::cleanPath(root + QStringLiteral("/veltrim-") + QString::number(getuid()));
    const QByteArray name = QFile::encodeName(dir);
    // EEXIST is accepted because an earlier run may have made the folder; the lstat checks below
    // decide whether it is usable.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat: a link planted under that name by someone else is refused, not followed.
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return {};
    // An existing folder with wider permissions is narrowed to 0700; if chmod fails, the folder is
    // refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return {};
    return dir;
}

QString ViewerTempDir()
{
    return PrivateTempDirUnder(QDir::tempPath());
}
