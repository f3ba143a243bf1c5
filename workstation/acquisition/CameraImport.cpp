#include "workstation/acquisition/CameraImport.h"

#include "common/Helpers.h"
#include "workstation/imaging/ImageCommands.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QStringList CameraFolderPhotos(const QString &folder)
{
    QDir dir(folder);
    // Name filters match without case: IMG_0001.JPG counts like img_0001.jpg.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden | QDir::System);
    QStringList files;
    for (const QFileInfo &e : entries)
        files.append(e.absoluteFilePath());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(files.begin(), files.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    return files;
}

BatchPhotoImport::Result BatchPhotoImport::run() const
{
    Result result;
    // Without an examination there is no folder of its own to copy into: an empty folder name
    // would land the photos in the program's folder.
    if (jcbh.trimmed().isEmpty() || picDir.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。"));
        return result;
    }
    if (sourceDir.isEmpty() || !QFileInfo(sourceDir).isDir()) {
        ShowInfo(QStringLiteral("错误，数码相机所在图片文件夹不存在！"));
        return result;
    }
    const QStringList photos = CameraFolderPhotos(sourceDir);
    if (photos.isEmpty()) {
        result.outcome = Outcome::NoPhotos;
        ShowInfo(QStringLiteral("您指定的数码相机文件夹中无照片！"));
        return result;
    }
    result.outcome = Outcome::Ran;
    const QDir target(picDir);
    int counter = 0;
    for (const QString &source : photos) {
        if (!QFileInfo::exists(source))
            continue;
        // The counter moves past names in use, so an import never replaces an image.
        QString path = target.filePath(ImportTargetName(now(), counter));
        while (QFileInfo::exists(path))
            path = target.filePath(ImportTargetName(now(), ++counter));
        if (!QFileInfo(picDir).isDir() || !CopyFileSafely(source, path))
            continue; // the original stays on the camera
        ++counter;
        ++result.imported;
        if (addThumbnail)
            addThumbnail(path);
        if (deleteOld)
            QFile::remove(source);
        if (progress)
            progress(result.imported, int(photos.size()));
    }
    ShowInfo(QStringLiteral("已成功从数码相机导入%1张照片！").arg(result.imported));
    return result;
}
