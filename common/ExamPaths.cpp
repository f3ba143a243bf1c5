/*
 * Checks examination numbers and stored folder paths before anything touches the disk.
 * ResolvedFolder turns a path into its canonical existing part plus the still-missing tail.
 * FolderUnderRoot compares two such resolved paths by prefix, and MakeFolderUnderRoot creates a
 * folder only when that test passes.
 */
#include "common/ExamPaths.h"

#include "platform/system/Folders.h"

#include <QDir>
#include <QFileInfo>

bool IsSafeExamNumber(const QString &number)
{
    if (number.isEmpty() || number.size() > ExamNumberLength)
        return false;
    // contains("..") also refuses names such as "a..b", not only the ".." part.
    if (number == QLatin1String(".") || number.contains(QLatin1String("..")))
        return false;
    for (const QChar c : number) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            return false;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
            return false;
        default:
            break;
        }
    }
    return true;
}

QString ResolvedFolder(const QString &path)
{
    if (path.trimmed().isEmpty() || path.contains(QChar(0)))
        return {};
    const QString native = QDir::fromNativeSeparators(path);
    if (!QDir::isAbsolutePath(native))
        return {};
    // ".." is refused rather than cleaned away: after a symbolic link the system climbs out of
    // the link's target, where a textual clean-up would climb out of the link's own folder.
    if (native.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return {};
    QString existing = QDir::cleanPath(native);
    QStringList missing;
    // Climbs toward the root until some part exists, collecting the missing names in order. With
    // only /data present, /data/img/a leaves existing "/data" and missing ["img", "a"].
    for (;;) {
        const QFileInfo info(existing);
        // A dangling link stops the climb too; its empty canonical path then makes the result "".
        if (info.exists() || info.isSymLink())
            break;
        const QString parent = info.path();
        // The top was reached with nothing existing, so there is nothing to resolve against.
        if (parent == existing)
            return {};
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    if (missing.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

QString FolderUnderRoot(const QString &folder, const QString &root)
{
    const QString resolvedRoot = ResolvedFolder(root);
    const QString resolved = ResolvedFolder(folder);
    if (resolvedRoot.isEmpty() || resolved.isEmpty())
        return {};
    // The trailing slash keeps "/img2" from counting as inside "/img".
    const QString prefix = resolvedRoot.endsWith(QLatin1Char('/')) ? resolvedRoot
                                                                    : resolvedRoot + QLatin1Char('/');
    // The size test rejects the root itself, which resolves to exactly the prefix minus its slash.
    if (resolved.size() <= prefix.size() || !resolved.startsWith(prefix))
        return {};
    return resolved;
}

bool MakeFolderUnderRoot(const QString &folder, const QString &root)
{
    const QString resolved = FolderUnderRoot(folder, root);
    return !resolved.isEmpty() && sys::MakePrivateFolder(resolved, true);
}

QString FoldersOutsideRootMessage(const QStringList &folders)
{
    return QStringLiteral("以下文件夹不在图片或录像的存储位置之内，程序未对其作任何操作：\r\r")
           + folders.join(QLatin1Char('\r'));
}
