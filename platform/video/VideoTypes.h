#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace video {

// One video capture device as the catalogue lists it. The lists are in the device's own order:
// settings store positions in them, so the order must not change between runs.
struct DeviceInfo
{
    QString name;
    QString path;           // /dev/videoN, or the test backend's identifier
    QStringList inputs;     // physical inputs (composite, S-video, camera …)
    QStringList standards;  // analog standards (PAL, NTSC …); empty for cameras
    QStringList formats;    // pixel formats as four-character codes (YUYV, MJPG …)
    QList<QSize> sizes;     // frame sizes over all formats, first appearance first
};

// One sound input device (a microphone, a line input, a capture card's sound) in the order the
// catalogue lists it; settings store positions in these lists too.
struct AudioDeviceInfo
{
    QString name;
    QStringList inputs; // the device's own inputs when it names them; often empty
};

// What a live view opens and how it treats the picture.
struct PreviewSettings
{
    int device = 0;       // position in the catalogue
    int input = -1;       // position in the device's inputs; out of range keeps the device's input
    int standard = -1;    // position in the device's standards; out of range keeps it
    QSize size;           // empty, or a size the device does not offer: the device's default size
    QString format;       // a four-character code of the device; empty or unknown: any

    // Picture adjustments: brightness and contrast -128..128, hue and saturation -50..50;
    // 0 leaves the picture as the device gives it.
    int brightness = 0;
    int contrast = 0;
    int hue = 0;
    int saturation = 0;
    int rotation = 0;         // counter-clockwise: 0, 90, 180 or 270 (other values: 0)
    bool timeOverlay = false; // "时间:" and the seconds the view has run, top left
};

} // namespace video
