#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace sql {
class Database;
}

// The stored settings of the two live views and of the live tint, read leniently: a value that is
// not a number gives the documented default instead of stopping the main window's first show.

// Looks a settings key up: nullopt when the key's row does not exist (a row with an empty value
// gives ""). An empty function stands for a settings store that is not open.
using SettingsLookup = std::function<std::optional<QString>(const QString &key)>;
// The settings table of the database; an empty lookup when the database is not open.
SettingsLookup SettingsLookupIn(sql::Database &db);

// Splits a stored list at ";" and at blanks, as the settings were always written and read:
// blanks around ";" are dropped, ";;" gives an empty item, a trailing ";" an empty last item,
// and "\"a b\"" is one item.
QStringList SplitSettingList(const QString &text);

// The capture view's settings (VideoSet1 and the partial-capture keys). A newly created main
// window starts with every field zero or empty; a width or height of 0 opens the device at its
// own default size.
struct PhotoVideoSettings
{
    int device = 0;
    int source = 0;
    int width = 0;
    int height = 0;
    QString format;
    bool useShapeCapture = false;
    int captureShape = 0;                // 0 rectangle, 1 ellipse, 2 polygon, -1 none
    std::array<int, 4> shapeRect{};      // x1, y1, x2, y2 in picture pixels
};

// The recording view's settings (VideoSet2, the compressor and the picture keys).
struct RecordVideoSettings
{
    int device = 0;
    int source = 0;
    int size = 0;      // position in the device's size list
    int format = 0;    // position in the device's format list
    int standard = 0;  // position in the device's standard list
    QString audioRecord; // "1" records sound
    int audioSource = 0;
    int audioInput = 0;
    QString compressorName;
    int compressType = 0; // 0 none, 1 on the fly, 2 after recording
    int brightness = 0;
    int contrast = 0;
    int hue = 0;
    int saturation = 0;
};

// VideoSet1 with fewer than four items gives device 0, source 1, 640 × 480 and no format; a
// missing VideoSet1 row leaves the fields as they are. UseShapeCapture is "1" or not;
// CaptureShape is -1 when not a number; ShapeCaptureSize with four items replaces the region
// (0 for an item that is not a number). A closed store changes nothing.
void LoadPhotoVideoSettings(PhotoVideoSettings &s, const SettingsLookup &lookup);
// VideoSet2 with fewer than eight items gives 0, 1, 12, 3, 0 and "0" and keeps the audio device
// and input; with eight, an item that is not a number gives its default (0 for the audio ones).
// VideoCompress2Name / VideoCompress2Type are kept when missing (the type also when not a
// number); the four picture keys are 0 when missing or not a number.
void LoadRecordVideoSettings(RecordVideoSettings &s, const SettingsLookup &lookup);

// The stored live tint (WCSetup, "r;g;b"): the three offsets, each clamped to -255..255; nullopt
// (the tint stays as it is) with fewer than three items or an item that is not a number.
std::optional<std::array<int, 3>> ParseLiveOffsets(const QString &wcSetup);
