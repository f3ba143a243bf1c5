#include "workstation/imaging/ImageCommands.h"

#include "common/CaptureNames.h"
#include "common/ExamPaths.h"
#include "common/Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DeleteImagesQuestion(int n)
{
    return QStringLiteral("您真的要删除当前所选中的 ") + QString::number(n)
           + QStringLiteral(" 张图片吗？\r\r请您考虑清楚，此操作不可逆！");
}

QStringList DeleteImageFiles(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!QFile::remove(path))
            kept << path;
    }
    return kept;
}

QString UndeletedImagesMessage(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    return QStringLiteral("以下图片文件无法删除，已保留在图片列表中：\r\r") + names.join(QLatin1Char('\r'));
}

QSize PreviewPanelSize(QSize picture)
{
    if (picture.width() > 640)
        return {640, 480};
    return picture;
}

QString ImportTargetName(const QDateTime &now, int counter)
{
    return CaptureTimeStamp(now) + QString::number(counter)
           + QStringLiteral(".jpg");
}

int ImageImport::run() const
{
    // Without an examination (or its folder) there is nowhere to put the files: a relative or
    // empty folder would land them in the program's own folder.
    if (jcbh.trimmed().isEmpty() || picDir.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。"));
        return 0;
    }
    // The folder comes from the database: it is made again only where an examination's folder
    // belongs, never wherever a damaged row points.
    if (!QFileInfo(picDir).isDir() && !MakeFolderUnderRoot(picDir, root)) {
        ShowInfo(FoldersOutsideRootMessage({picDir}));
        return 0;
    }
    const QStringList files = chooseFiles ? chooseFiles() : QStringList();
    if (files.isEmpty())
        return 0;

    int counter = 1;
    int imported = 0;
    const QDir dir(picDir);
    for (const QString &file : files) {
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg"))
            continue;
        // The counter counts the images imported; it moves on past every name in use, so no
        // import replaces a file, but a file that could not be imported uses up no number.
        const QDateTime moment = now();
        QString target = dir.filePath(ImportTargetName(moment, counter));
        while (QFileInfo::exists(target))
            target = dir.filePath(ImportTargetName(moment, ++counter));
        if (!CopyFileSafely(file, target))
            continue;
        if (addThumbnail && !addThumbnail(target)) {
            ShowInfo(QStringLiteral("导入图片文件：\r\r") + file + QStringLiteral("\r\r失败！"));
            continue;
        }
        ++counter;
        ++imported;
    }
    if (imported == 0)
        ShowInfo(QStringLiteral("导入图片失败！"));
    else
        ShowInfo(QStringLiteral("共成功导入 ") + QString::number(imported)
                 + QStringLiteral(" 张图片！"));
    return imported;
}
