#pragma once

#include "platform/imaging/PixelOps.h"

#include <QSize>
#include <QString>

#include <array>

// The decisions of the video switch and of the still command, apart from the widgets that show
// them.

// The items of the video switch.
enum VideoSwitchItem { VideoNone = -1, VideoCapture = 0, VideoRecord = 1, VideoDisconnect = 2, VideoPlayback = 3 };

inline QString ConnectAfterRegistrationMessage()
{
    return QStringLiteral("系统管理员要求增加或打开患者后，才能连接视频！\r\r如有疑问，请与系统管理人员联系，谢谢！");
}

// The connection rule: live video only for an open examination when the administrator asks for
// it (ConnectVideoAfterNewPatient not "0"). Returns the item the switch must show: `item` itself,
// or the playback item after the information box when the rule refuses the connection.
int ApplyVideoConnectionRule(int item, const QString &connectVideoAfterNewPatient, const QString &currentExamNo);

// Which buttons of the video-control panel the switch's item shows.
struct VideoButtons
{
    bool capImg = false;     // sbCapImg
    bool videoSetup = false; // sbVideoSetup
    bool grbSel = false;     // grbSel (partial capture)
    bool wcSetup1 = false;   // sbWCSetup1 (live tint)
    bool openAVI = false;    // sbOpenAVI
    bool operator==(const VideoButtons &) const = default;
};
VideoButtons VideoButtonsFor(int item, bool examNoFilled, bool playerShowsClip, const QString &userB1, int videoCard);

// What selecting an item starts.
enum class VideoSwitchAction { None, CardCaptureView, CaptureView, CardRecordView, RecordingView, Disconnect, Playback };
VideoSwitchAction VideoSwitchActionFor(int item, int videoCard);

// Where a still comes from for the switch's item; None when nothing is captured (no item, no
// image folder, or the disconnected item).
enum class StillSource { None, Card, CaptureView, RecordView };
StillSource StillSourceFor(int item, int videoCard, const QString &picDir);

// Where a new thumbnail goes: first when newest-first is "0", else after the `count` there are.
int NewThumbnailPosition(const QString &newestImageFirst, int count);

// The selection tool and region the capture view gets back from the stored partial capture.
struct RestoredSelection
{
    imaging::Shape::Kind tool = imaging::Shape::None; // None: no selection tool at all
    imaging::Shape region;                            // null: no region restored
};
RestoredSelection RestoreCaptureSelection(bool useShapeCapture, int captureShape, const std::array<int, 4> &rect);

// The stored ShapeCaptureSize of a selection: left;top;right;bottom (right and bottom exclusive).
QString ShapeCaptureSizeText(const QRect &selection);

// The region a capture-view still copies for the still shape setting: 1 a centred circle as wide
// as the smaller side, 2 the ellipse inscribed in the picture; anything else the operator's
// selection (null: the whole picture).
imaging::Shape StillShape(int capImgShape, QSize picture, const imaging::Shape &operatorSelection);
