#pragma once

#include "platform/imaging/PixelOps.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace video {
class Preview;
}

// Stills from the live views: the picture is taken from the frame the view holds in memory,
// shaped, tinted and turned as the settings say, and saved as a JPEG in the examination's image
// folder.

inline constexpr int StillJpegQuality = 80;

// folder/yyyyMMddHHmmsszzz.jpg for the moment of the capture.
QString CaptureFileName(const QString &folder, const QDateTime &moment);
// The capture file name of the first moment from `moment` on, a millisecond at a time, whose
// name no file in the folder has yet (compared without case). Empty when none is free within a
// second.
QString FreeCaptureFileName(const QString &folder, const QDateTime &moment);

struct CaptureViewOptions
{
    int capImgShape = 0;          // 0 whole picture or the selection, 1 circle, 2 ellipse
    imaging::Shape selection;     // the operator's partial-capture selection (null: none)
    int red = 0, green = 0, blue = 0; // the capture view's live tint
    int rotate = 0;               // counter-clockwise degrees
    QColor fill = Qt::white;      // outside a shape, and the corners of a turned picture
};

// The still of a capture-view frame: crop to the shape, then the tint, then the turn.
QImage ComposeCaptureViewStill(const QImage &frame, const CaptureViewOptions &options);

struct StillResult
{
    QString path;  // the file written; empty when none was
    QString error; // why nothing was written; empty when the capture had nothing to do
    bool saved() const { return !path.isEmpty(); }
};

// Creates the folder when missing (one level), then writes the picture as a JPEG under the first
// free capture file name from `moment`, through a temporary file and a rename that never replaces
// a file. On failure the error says why and nothing is left behind.
StillResult SaveStill(const QImage &picture, const QString &folder, const QDateTime &moment,
                      int quality = StillJpegQuality);
// SaveStill of ComposeCaptureViewStill(frame, options), the same file, with the picture made while
// it is encoded.
StillResult SaveCaptureViewStill(const QImage &frame, const CaptureViewOptions &options, const QString &folder,
                                 const QDateTime &moment);
// As SaveStill, with a failure reported in the error box.
StillResult SaveStillReported(const QImage &picture, const QString &folder, const QDateTime &moment);

// The capture view's still: its current frame with the options applied. Nothing happens (no
// error) when the folder name is empty or the view holds no frame. A failed save is reported
// with the error box.
StillResult CaptureViewStill(const video::Preview &view, const QString &folder, const CaptureViewOptions &options,
                             const QDateTime &moment);
// The recording view's still: its frame as delivered (its own adjustments, turn and time
// overlay; no tint, shape or turn of ours) with `overlay`, the line the view shows over it,
// drawn in. Same failure handling.
StillResult RecordViewStill(const video::Preview &view, const QString &folder, const QDateTime &moment,
                            const QString &overlay = QString());
// The still of a frame from elsewhere (the clip player), saved as the recording view's.
StillResult SaveFrameStill(const QImage &frame, const QString &folder, const QDateTime &moment);

QString StillSaveFailedMessage(const QString &path);
