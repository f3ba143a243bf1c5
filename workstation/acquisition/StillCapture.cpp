#include "workstation/acquisition/StillCapture.h"

#include "common/CaptureNames.h"
#include "common/Helpers.h"
#include "platform/imaging/Jpeg.h"
#include "platform/system/Folders.h"
#include "platform/video/Preview.h"
#include "platform/video/VideoWidget.h"
#include "workstation/acquisition/VideoRules.h"

#include <QDir>
#include <QFileInfo>

QString CaptureFileName(const QString &folder, const QDateTime &moment)
{
    return QDir(folder).filePath(CaptureTimeStamp(moment) + QStringLiteral(".jpg"));
}

namespace {

// Whether the folder holds an entry of this name in any case ("….JPG" takes the name of
// "….jpg"), as the listings match names. A capture name has three letters, so each of its
// spellings is looked up instead of listing a folder that may hold thousands of pictures.
bool NameTaken(const QDir &dir, const QString &name)
{
    QList<int> letters;
    for (int i = 0; i < name.size(); ++i)
        if (name.at(i).toLower() != name.at(i).toUpper())
            letters << i;
    if (letters.size() > 6)
        return !dir.entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System
                                          | QDir::NoDotAndDotDot).isEmpty();
    for (int spelling = 0; spelling < (1 << letters.size()); ++spelling) {
        QString candidate = name;
        for (int k = 0; k < letters.size(); ++k) {
            const QChar c = candidate.at(letters.at(k));
            candidate[letters.at(k)] = (spelling >> k) & 1 ? c.toUpper() : c.toLower();
        }
        const QFileInfo entry(dir.filePath(candidate));
        if (entry.exists() || entry.isSymLink())
            return true;
    }
    return false;
}

} // namespace

QString FreeCaptureFileName(const QString &folder, const QDateTime &moment)
{
    const QDir dir(folder);
    for (int ms = 0; ms < 1000; ++ms) {
        const QString path = CaptureFileName(folder, moment.addMSecs(ms));
        if (!NameTaken(dir, QFileInfo(path).fileName()))
            return path;
    }
    return {};
}

QImage ComposeCaptureViewStill(const QImage &frame, const CaptureViewOptions &o)
{
    return imaging::shapedStill(frame, StillShape(o.capImgShape, frame.size(), o.selection), o.fill,
                                o.red, o.green, o.blue, o.rotate);
}

namespace {

// Writes the JPEG bytes under the first free capture file name from `moment` (see SaveStill).
StillResult SaveStillBytes(const QByteArray &jpeg, const QString &folder, const QDateTime &moment)
{
    StillResult r;
    // One level: the examination's folder under the image root, its owner's alone.
    sys::MakePrivateFolder(folder);
    if (!QFileInfo(folder).isDir()) {
        r.error = QStringLiteral("folder %1 cannot be created").arg(folder);
        return r;
    }
    QDateTime at = moment;
    // A file that appears between choosing the name and the rename is never replaced: the next
    // free name is taken.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString path = FreeCaptureFileName(folder, at);
        if (path.isEmpty()) {
            r.error = QStringLiteral("no free file name");
            return r;
        }
        bool exists = false;
        if (imaging::writeJpegFile(jpeg, path, &r.error, false, &exists)) {
            r.path = path;
            r.error.clear();
            return r;
        }
        if (!exists)
            return r;
        at = at.addMSecs(1);
    }
    return r;
}

} // namespace

StillResult SaveStill(const QImage &picture, const QString &folder, const QDateTime &moment, int quality)
{
    StillResult r;
    if (picture.isNull()) {
        r.error = QStringLiteral("no picture");
        return r;
    }
    const QByteArray jpeg = imaging::encodeJpeg(picture, quality, &r.error);
    if (jpeg.isEmpty())
        return r;
    return SaveStillBytes(jpeg, folder, moment);
}

StillResult SaveCaptureViewStill(const QImage &frame, const CaptureViewOptions &o, const QString &folder,
                                 const QDateTime &moment)
{
    // The encoder takes the still's rows as they are made on other threads, so that making the
    // picture and encoding it overlap instead of following one another.
    imaging::StillInBands still(frame, StillShape(o.capImgShape, frame.size(), o.selection), o.fill, o.red,
                                o.green, o.blue, o.rotate, imaging::StillInBands::ReadOnce);
    if (!still.isValid())
        return SaveStill(ComposeCaptureViewStill(frame, o), folder, moment);
    StillResult r;
    const QByteArray jpeg = imaging::encodeJpegRows(
        still.size(), StillJpegQuality,
        [&still](int first, int count, qsizetype *line) { return still.rows(first, count, line); }, &r.error);
    if (jpeg.isEmpty())
        return r;
    return SaveStillBytes(jpeg, folder, moment);
}

QString StillSaveFailedMessage(const QString &path)
{
    return QStringLiteral("图片保存失败，请检查图片文件夹是否可写！\r\r%1").arg(path);
}

namespace {

StillResult Reported(const StillResult &r, const QString &folder)
{
    if (!r.saved())
        ShowError(StillSaveFailedMessage(folder) + QStringLiteral("\r") + r.error);
    return r;
}

} // namespace

StillResult SaveStillReported(const QImage &still, const QString &folder, const QDateTime &moment)
{
    return Reported(SaveStill(still, folder, moment), folder);
}

StillResult CaptureViewStill(const video::Preview &view, const QString &folder, const CaptureViewOptions &options,
                             const QDateTime &moment)
{
    if (folder.isEmpty() || !view.isRunning())
        return {};
    const QImage frame = view.grabFrame();
    if (frame.isNull())
        return {};
    return Reported(SaveCaptureViewStill(frame, options, folder, moment), folder);
}

StillResult RecordViewStill(const video::Preview &view, const QString &folder, const QDateTime &moment,
                            const QString &overlay)
{
    if (folder.isEmpty() || !view.isRunning())
        return {};
    return SaveFrameStill(video::WithOverlayText(view.grabFrame(), overlay), folder, moment);
}

StillResult SaveFrameStill(const QImage &frame, const QString &folder, const QDateTime &moment)
{
    if (folder.isEmpty() || frame.isNull())
        return {};
    return SaveStillReported(frame, folder, moment);
}
