/*
 * Turns what a capture device announces into what the settings offer. SizesInRange picks, from a
 * fixed table of common sizes, those that fit a stepped range, and adds the range's ends.
 * DeviceFormatFor maps a stored format name onto the device's own spelling of the same pixel
 * layout, using groups of equivalent names.
 */
#include "platform/video/DeviceLists.h"

#include <algorithm>

namespace video {

namespace {

// A step of 1 or less accepts every value; otherwise the value must be a whole number of steps
// above min, e.g. min 160, step 16: 640 passes (480 = 30 × 16), 650 does not (remainder 10).
bool onStep(int value, int min, int step)
{
    return step <= 1 || (value - min) % step == 0;
}

} // namespace

QList<QSize> SizesInRange(QSize min, QSize max, QSize step)
{
    static const QList<QSize> usual = {
        {160, 120},  {176, 144},  {320, 240},  {352, 288},   {640, 360},   {640, 480},
        {720, 480},  {720, 576},  {768, 576},  {800, 600},   {1024, 576},  {1024, 768},
        {1280, 720}, {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}, {2560, 1440},
        {3840, 2160},
    };
    QList<QSize> sizes;
    // An empty min (a zero or negative side) or an inverted range gives no sizes at all, not even
    // the ends.
    if (min.isEmpty() || max.width() < min.width() || max.height() < min.height())
        return sizes;
    sizes.append(min);
    for (const QSize &s : usual) {
        if (s.width() < min.width() || s.width() > max.width() || s.height() < min.height()
            || s.height() > max.height())
            continue;
        if (onStep(s.width(), min.width(), step.width()) && onStep(s.height(), min.height(), step.height())
            && !sizes.contains(s))
            sizes.append(s);
    }
    // max is added even when it is not on min's steps; the contains checks keep a table size equal
    // to min or max from appearing twice.
    if (!sizes.contains(max))
        sizes.append(max);
    // Ordered by pixel count, computed in 64 bits so large sides cannot overflow; stable_sort
    // keeps sizes of equal area in the order they were appended.
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
        return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
    });
    return sizes;
}

QString DeviceFormatFor(const QString &stored, const QStringList &deviceFormats)
{
    QString name = stored.trimmed().toUpper();
    // The 13-character prefix is dropped, so MEDIASUBTYPE_YUY2 becomes YUY2.
    if (name.startsWith(QLatin1String("MEDIASUBTYPE_")))
        name = name.mid(13);
    if (name.isEmpty())
        return {};
    // Names of the same pixel layout, the device's code first where V4L2 spells it differently.
    static const QList<QStringList> same = {
        {QStringLiteral("YUYV"), QStringLiteral("YUY2"), QStringLiteral("YUNV"), QStringLiteral("V422")},
        {QStringLiteral("UYVY"), QStringLiteral("Y422"), QStringLiteral("UYNV"), QStringLiteral("HDYC")},
        {QStringLiteral("YU12"), QStringLiteral("I420"), QStringLiteral("IYUV")},
        {QStringLiteral("YV12")},
        {QStringLiteral("NV12")},
        {QStringLiteral("MJPG"), QStringLiteral("JPEG"), QStringLiteral("MJPEG")},
        {QStringLiteral("BGR3"), QStringLiteral("RGB24"), QStringLiteral("RGB3")},
        {QStringLiteral("GREY"), QStringLiteral("Y800"), QStringLiteral("Y8"), QStringLiteral("GRAY8")},
    };
    // A name in no group is looked for alone. The group's codes are tried in order against the
    // device list, and the device's own spelling is returned, e.g. stored "yuy2" with a device
    // offering "YUYV" gives "YUYV".
    QStringList candidates{name};
    for (const QStringList &group : same)
        if (group.contains(name))
            candidates = group;
    for (const QString &code : candidates)
        for (const QString &offered : deviceFormats)
            if (offered.compare(code, Qt::CaseInsensitive) == 0)
                return offered;
    return {};
}

} // namespace video
