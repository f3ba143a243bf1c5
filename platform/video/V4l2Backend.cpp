/*
 * Finds V4L2 capture devices through GStreamer's device monitor and reads each device's inputs,
 * standards, pixel formats and frame sizes with ioctls. It also turns preview settings into a
 * v4l2src pipeline text. Device and sound lists are cached in the backend: rescan() marks both
 * stale, and devices() and the sound methods fill them on first use. sourceDescription() sets the
 * chosen input and standard on the device node before it returns the text, so the pipeline opened
 * from that text captures from them. The file also holds the one-time GStreamer start that the
 * other video files call.
 */
#include "platform/video/DeviceLists.h"
#include "platform/video/AudioSources.h"
#include "platform/video/GstOwners.h"
#include "platform/video/VideoBackend.h"

#include <QCollator>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcVideo, "tarnix.video")

namespace video {

namespace gst {

bool ensureInitialised()
{
    // A function-local static: the start runs once, and its result, failure included, is returned
    // on every later call without another attempt.
    static const bool ok = [] {
        GError *raw = nullptr;
        const bool done = gst_init_check(nullptr, nullptr, &raw);
        ErrorPtr err(raw);
        if (!done)
            qCWarning(lcVideo) << "GStreamer cannot start:" << (err ? err->message : "");
        return done;
    }();
    return ok;
}

} // namespace gst

namespace {

// An open V4L2 device node, closed with its owner.
class DeviceFd
{
public:
    // Non-blocking open, so probing a busy node does not wait; close-on-exec keeps the descriptor
    // out of child processes.
    explicit DeviceFd(const QString &path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~DeviceFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeviceFd(const DeviceFd &) = delete;
    DeviceFd &operator=(const DeviceFd &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    template<typename T>
    bool io(unsigned long request, T *arg) const
    {
        int rc;
        // An ioctl interrupted by a signal is repeated; any other failure ends the caller's
        // enumeration or setting.
        do
            rc = ::ioctl(m_fd, request, arg);
        while (rc < 0 && errno == EINTR);
        return rc == 0;
    }

private:
    int m_fd;
};

QString fourcc(quint32 code)
{
    QString s;
    // The code's lowest byte is its first character. Codes shorter than four characters are space
    // padded, and trimmed() removes the padding.
    for (int i = 0; i < 4; ++i)
        s.append(QChar(char((code >> (8 * i)) & 0xff)));
    return s.trimmed();
}

void readDeviceLists(DeviceInfo &d)
{
    DeviceFd fd(d.path);
    // A node that cannot be opened leaves every list empty; rescan() still lists the device.
    if (!fd.isOpen())
        return;
    // Each list is read by asking for index 0, 1, 2 … until the driver refuses.
    for (quint32 i = 0;; ++i) {
        v4l2_input in{};
        in.index = i;
        if (!fd.io(VIDIOC_ENUMINPUT, &in))
            break;
        d.inputs.append(QString::fromUtf8(reinterpret_cast<const char *>(in.name)));
    }
    for (quint32 i = 0;; ++i) {
        v4l2_standard st{};
        st.index = i;
        if (!fd.io(VIDIOC_ENUMSTD, &st))
            break;
        d.standards.append(QString::fromUtf8(reinterpret_cast<const char *>(st.name)));
    }
    for (quint32 i = 0;; ++i) {
        v4l2_fmtdesc f{};
        f.index = i;
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!fd.io(VIDIOC_ENUM_FMT, &f))
            break;
        d.formats.append(fourcc(f.pixelformat));
        for (quint32 j = 0;; ++j) {
            v4l2_frmsizeenum fs{};
            fs.index = j;
            fs.pixel_format = f.pixelformat;
            if (!fd.io(VIDIOC_ENUM_FRAMESIZES, &fs))
                break;
            QList<QSize> found;
            // A discrete size is one entry; a stepwise or continuous range is expanded by
            // SizesInRange.
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                found = {QSize(int(fs.discrete.width), int(fs.discrete.height))};
            else
                found = SizesInRange(QSize(int(fs.stepwise.min_width), int(fs.stepwise.min_height)),
                                     QSize(int(fs.stepwise.max_width), int(fs.stepwise.max_height)),
                                     QSize(int(fs.stepwise.step_width), int(fs.stepwise.step_height)));
            // Sizes from all formats share one list, each kept only at its first appearance.
            for (const QSize &s : found)
                if (!d.sizes.contains(s))
                    d.sizes.append(s);
            // A range is reported once, at index 0, so further indices are not asked for.
            if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
}

QString gstRawFormat(const QString &code)
{
    // Maps V4L2 codes to GStreamer raw format names; a code not in the table gives empty text, and
    // the caps then leave the format open.
    static const QHash<QString, QString> map = {
        {QStringLiteral("YUYV"), QStringLiteral("YUY2")}, {QStringLiteral("UYVY"), QStringLiteral("UYVY")},
        {QStringLiteral("NV12"), QStringLiteral("NV12")}, {QStringLiteral("YU12"), QStringLiteral("I420")},
        {QStringLiteral("YV12"), QStringLiteral("YV12")}, {QStringLiteral("RGB3"), QStringLiteral("RGB")},
        {QStringLiteral("BGR3"), QStringLiteral("BGR")},  {QStringLiteral("GREY"), QStringLiteral("GRAY8")},
    };
    return map.value(code);
}

class V4l2Backend final : public VideoBackend
{
public:
    QList<DeviceInfo> devices() override
    {
        if (!m_scanned)
            rescan();
        return m_devices;
    }

    QList<AudioDeviceInfo> audioDevices() override
    {
        scanAudioOnce();
        return m_audio;
    }

    QString audioSourceDescription(int device, int input) override
    {
        Q_UNUSED(input); // the sound systems route inputs themselves
        scanAudioOnce();
        // Reads the pipeline text by device position; value() gives empty text for a position out
        // of range.
        return m_audioTexts.value(device);
    }

    void rescan() override
    {
        // Set before the GStreamer check, so a failed start is not retried by each devices() call;
        // clearing m_audioScanned makes the next sound query scan again.
        m_scanned = true;
        m_audioScanned = false;
        m_devices.clear();
        if (!gst::ensureInitialised())
            return;
        gst::DeviceMonitorPtr monitor(gst_device_monitor_new());
        // Two filters, raw video and JPEG, so cameras offering only MJPEG are listed as well.
        gst::CapsPtr caps(gst_caps_new_empty_simple("video/x-raw"));
        gst_device_monitor_add_filter(monitor.get(), "Video/Source", caps.get());
        gst::CapsPtr jpeg(gst_caps_new_empty_simple("image/jpeg"));
        gst_device_monitor_add_filter(monitor.get(), "Video/Source", jpeg.get());
        GList *list = gst_device_monitor_get_devices(monitor.get());
        for (GList *l = list; l; l = l->next) {
            // Each element is wrapped here; g_list_free below frees only the list nodes.
            gst::DevicePtr device(GST_DEVICE(l->data));
            gst::StructurePtr props(gst_device_get_properties(device.get()));
            if (!props)
                continue;
            const gchar *api = gst_structure_get_string(props.get(), "device.api");
            const gchar *path = gst_structure_get_string(props.get(), "device.path");
            // Falls back to api.v4l2.path when device.path is absent.
            if (!path)
                path = gst_structure_get_string(props.get(), "api.v4l2.path");
            if (!api || qstrcmp(api, "v4l2") != 0 || !path)
                continue;
            DeviceInfo d;
            gst::GCharPtr name(gst_device_get_display_name(device.get()));
            d.name = QString::fromUtf8(name.get());
            d.path = QString::fromUtf8(path);
            // A node seen twice keeps its first entry and is not probed again.
            if (std::any_of(m_devices.cbegin(), m_devices.cend(),
                            [&](const DeviceInfo &o) { return o.path == d.path; }))
                continue;
            readDeviceLists(d);
            m_devices.append(d);
        }
        g_list_free(list);
        // /dev/video2 before /dev/video10.
        QCollator collator;
        collator.setNumericMode(true);
        std::stable_sort(m_devices.begin(), m_devices.end(), [&](const DeviceInfo &a, const DeviceInfo &b) {
            return collator.compare(a.path, b.path) < 0;
        });
    }

    QString sourceDescription(const PreviewSettings &s) override
    {
        const QList<DeviceInfo> all = devices();
        if (s.device < 0 || s.device >= all.size())
            return {};
        const DeviceInfo &d = all.at(s.device);
        // Runs before the text is returned, so the input and standard are in place when the
        // pipeline opens the node.
        selectInputAndStandard(d, s);

        // A size the device does not list is not asked for: the device's default size is
        // better than no picture.
        const bool sized = !s.size.isEmpty() && (d.sizes.isEmpty() || d.sizes.contains(s.size));
        const QString size = sized ? QStringLiteral(",width=%1,height=%2").arg(s.size.width()).arg(s.size.height())
                                   : QString();
        QString src = QStringLiteral("v4l2src device=\"%1\"").arg(d.path);
        const QString code = DeviceFormatFor(s.format, d.formats);
        // MJPEG is requested as JPEG and decoded, so the text still ends in raw video.
        if (code == QLatin1String("MJPG") || code == QLatin1String("JPEG"))
            return src + QStringLiteral(" ! image/jpeg%1 ! jpegdec").arg(size);
        const QString raw = gstRawFormat(code);
        // YUYV at 640×480 on /dev/video0 gives v4l2src device="/dev/video0" !
        // video/x-raw,format=YUY2,width=640,height=480.
        return src + QStringLiteral(" ! video/x-raw%1%2")
                         .arg(raw.isEmpty() ? QString() : QStringLiteral(",format=") + raw, size);
    }

private:
    static void selectInputAndStandard(const DeviceInfo &d, const PreviewSettings &s)
    {
        // An out-of-range position means the device keeps its setting; with neither in range the
        // node is not opened at all.
        const bool input = s.input >= 0 && s.input < d.inputs.size();
        const bool standard = s.standard >= 0 && s.standard < d.standards.size();
        if (!input && !standard)
            return;
        DeviceFd fd(d.path);
        if (!fd.isOpen())
            return;
        if (input) {
            int index = s.input;
            if (!fd.io(VIDIOC_S_INPUT, &index))
                qCInfo(lcVideo) << "input" << s.input << "refused by" << d.path;
        }
        if (standard) {
            v4l2_standard st{};
            st.index = quint32(s.standard);
            // The lists hold names only, so the standard is enumerated again by position to get
            // the id that VIDIOC_S_STD takes; a refusal is only logged and the preview still
            // starts.
            if (fd.io(VIDIOC_ENUMSTD, &st)) {
                v4l2_std_id id = st.id;
                if (!fd.io(VIDIOC_S_STD, &id))
                    qCInfo(lcVideo) << "standard" << s.standard << "refused by" << d.path;
            }
        }
    }

    // The sound system is asked only when a sound list is wanted: probing it (a connection attempt
    // to the sound server) is not paid by every start of the main window.
    void scanAudioOnce()
    {
        if (m_audioScanned)
            return;
        m_audioScanned = true;
        m_audio = ScanAudioSources(&m_audioTexts);
    }

    bool m_scanned = false;
    bool m_audioScanned = false;
    QList<DeviceInfo> m_devices;
    QList<AudioDeviceInfo> m_audio;
    QStringList m_audioTexts;
};

} // namespace

// Each call makes a new backend with empty caches.
std::unique_ptr<VideoBackend> createV4l2Backend()
{
    return std::make_unique<V4l2Backend>();
}

} // namespace video
