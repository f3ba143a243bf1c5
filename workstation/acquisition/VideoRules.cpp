/*
 * Pure decisions for the video switch and the still command, each computed from its arguments
 * alone; the control panel calls them and applies the results. A videoCard of 1 selects the card
 * paths and hides the tint and partial-capture buttons. Partial-capture rectangles are kept as
 * left;top;right;bottom, with right and bottom exclusive, and RestoreCaptureSelection and
 * ShapeCaptureSizeText convert between the two forms.
 */
#include "workstation/acquisition/VideoRules.h"

#include "common/Helpers.h"

#include <algorithm>

int ApplyVideoConnectionRule(int item, const QString &connectVideoAfterNewPatient, const QString &currentExamNo)
{
    const bool live = item == VideoCapture || item == VideoRecord;
    // Any value other than "0" turns the rule on, and an exam number of only blanks counts as
    // none. For example, VideoRecord with "1" and "  " shows the box and returns VideoPlayback
    // (3).
    if (live && connectVideoAfterNewPatient != QLatin1String("0") && currentExamNo.trimmed().isEmpty()) {
        ShowInfo(ConnectAfterRegistrationMessage());
        return VideoPlayback;
    }
    return item;
}

VideoButtons VideoButtonsFor(int item, bool examNoFilled, bool playerShowsClip, const QString &userB1, int videoCard)
{
    const bool live = item == VideoCapture || item == VideoRecord;
    VideoButtons b;
    // Every case needs an exam number, and playback can take a still only while the player shows a
    // clip.
    b.capImg = examNoFilled && (live || (item == VideoPlayback && playerShowsClip));
    b.videoSetup = live && userB1 == QLatin1String("1");
    b.grbSel = item == VideoCapture && videoCard != 1;
    b.wcSetup1 = videoCard != 1 && (live || item == VideoPlayback);
    b.openAVI = item == VideoRecord;
    return b;
}

VideoSwitchAction VideoSwitchActionFor(int item, int videoCard)
{
    const bool card = videoCard == 1;
    switch (item) {
    case VideoCapture:
        return card ? VideoSwitchAction::CardCaptureView : VideoSwitchAction::CaptureView;
    case VideoRecord:
        return card ? VideoSwitchAction::CardRecordView : VideoSwitchAction::RecordingView;
    case VideoDisconnect:
        return VideoSwitchAction::Disconnect;
    case VideoPlayback:
        return VideoSwitchAction::Playback;
    default:
        return VideoSwitchAction::None;
    }
}

StillSource StillSourceFor(int item, int videoCard, const QString &picDir)
{
    // An empty image folder gives None before any item is checked.
    if (picDir.isEmpty())
        return StillSource::None;
    const bool card = videoCard == 1;
    switch (item) {
    case VideoCapture:
        return card ? StillSource::Card : StillSource::CaptureView;
    case VideoRecord:
        return card ? StillSource::Card : StillSource::RecordView;
    case VideoPlayback: // the frame of the clip being played
        return StillSource::RecordView;
    default:
        return StillSource::None;
    }
}

int NewThumbnailPosition(const QString &newestImageFirst, int count)
{
    // A negative count is treated as 0, so count -1 with "1" gives position 0.
    return newestImageFirst == QLatin1String("0") ? 0 : std::max(count, 0);
}

RestoredSelection RestoreCaptureSelection(bool useShapeCapture, int captureShape, const std::array<int, 4> &r)
{
    RestoredSelection out;
    if (!useShapeCapture)
        return out;
    const auto [x1, y1, x2, y2] = r;
    switch (captureShape) {
    case 0:
        out.tool = imaging::Shape::Rectangle;
        // The stored x2 and y2 are exclusive, while QRect's bottom-right corner is inclusive. So
        // (10,20,110,70) gives a rectangle from (10,20) to (109,69), 100 by 50.
        out.region = imaging::Shape::rectangle(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
        break;
    case 1:
        out.tool = imaging::Shape::Ellipse;
        // The same numbers give a centre of (60,45) and an ellipse 100 by 50; the integer halving
        // rounds down for an odd width.
        out.region = imaging::Shape::ellipse(QPoint(x1 + (x2 - x1) / 2, y1 + (y2 - y1) / 2), x2 - x1, y2 - y1);
        break;
    case 2:
        out.tool = imaging::Shape::Polygon;
        // A polygon restores only the tool, and the region stays null.
        break;
    default:
        break;
    }
    return out;
}

QString ShapeCaptureSizeText(const QRect &s)
{
    // QRect(10,20,100,50) gives "10;20;110;70", which the rectangle case above reads back to the
    // same rectangle.
    return QStringLiteral("%1;%2;%3;%4").arg(s.left()).arg(s.top()).arg(s.left() + s.width()).arg(s.top() + s.height());
}

imaging::Shape StillShape(int capImgShape, QSize picture, const imaging::Shape &operatorSelection)
{
    const int w = picture.width(), h = picture.height();
    switch (capImgShape) {
    case 1: {
        const int side = std::min(w, h);
        // For example, 640 × 480 gives a circle 480 across, centred on (320,240).
        return imaging::Shape::ellipse(QPoint(w / 2, h / 2), side, side);
    }
    case 2:
        return imaging::Shape::ellipse(QPoint(w / 2, h / 2), w, h);
    default:
        return operatorSelection;
    }
}
