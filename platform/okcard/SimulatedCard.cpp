/*
 * Simulates the capture card behind the CardLibrary interface: it draws synthetic frames, runs
 * live and recording sequences on a worker thread, converts the latest frame into caller blocks
 * and saves stills. One mutex guards the parameters, behaviour, call log, latest frame and
 * sequence state; each call holds it only briefly and releases it before stopping a sequence,
 * running callbacks or doing slow conversion. startSequence first has stopSequence join any
 * previous worker; run then renders a frame per interval into m_frame (and the recorder), calls
 * the frame callback, and waits on m_wake until stopSequence sets m_stop. Parameters are read from
 * and written to an INI file when one is named.
 */
#include "platform/okcard/SimulatedCard.h"

#include "platform/imaging/Jpeg.h"
#include "platform/okcard/CardParamDialog.h"
#include "platform/video/Recorder.h"

#include <QFileInfo>
#include <QPainter>
#include <QRadialGradient>
#include <QSaveFile>
#include <QSettings>
#include <QtMath>

#include <algorithm>
#include <chrono>

namespace okcard {

namespace {

// Handle returned by okOpenBoard; validBoard accepts only a nonzero handle equal to the open one,
// so after okCloseBoard every call with the old handle fails.
constexpr Board OpenHandle = 0x4f4b;
constexpr int StillQuality = 90;
// Upper bound on kept call-log lines; the oldest line is dropped first.
constexpr qsizetype LogLimit = 20000;
const QString SettingsGroup = QStringLiteral("SimulatedCard/");

// With a table, the pixel becomes the table entry at its grey level, e.g. pure white has grey 255
// and reads table[255]; without one it passes through unchanged.
quint32 applyTable(QRgb p, const quint32 *table)
{
    return table ? table[qGray(p)] : p;
}

} // namespace

// Clamps each side to 16–2048 and both levels to -100–100, and makes bits agree with form.
// Example: 4000×10, form 4, bits 16 becomes 2048×16, form 4, bits 32; an unknown form such as 7
// becomes form 3 with 15 bits.
CardParams CardParams::bounded() const
{
    CardParams p = *this;
    p.size = QSize(std::clamp(size.width(), 16, 2048), std::clamp(size.height(), 16, 2048));
    switch (form) {
    case 1: p.bits = 8; break;
    case 2: p.bits = 16; break;
    case 3: p.bits = 15; break;
    case 4: p.bits = bits == 24 ? 24 : 32; break;
    default: p.form = 3; p.bits = 15; break;
    }
    p.brightness = std::clamp(brightness, -100, 100);
    p.contrast = std::clamp(contrast, -100, 100);
    return p;
}

SimulatedCard::SimulatedCard(const QString &settingsFile) : m_settingsFile(settingsFile)
{
    loadParams();
}

// The worker thread runs a member function on this object, so it must be stopped and joined before
// the members are destroyed.
SimulatedCard::~SimulatedCard()
{
    stopSequence();
}

// Each key falls back to the default CardParams value (levels to 0), and the result is bounded;
// with no settings file m_params is left as it is.
void SimulatedCard::loadParams()
{
    if (m_settingsFile.isEmpty())
        return;
    QSettings ini(m_settingsFile, QSettings::IniFormat);
    CardParams p;
    p.size = QSize(ini.value(SettingsGroup + QStringLiteral("Width"), p.size.width()).toInt(),
                   ini.value(SettingsGroup + QStringLiteral("Height"), p.size.height()).toInt());
    p.form = ini.value(SettingsGroup + QStringLiteral("Form"), p.form).toInt();
    p.bits = ini.value(SettingsGroup + QStringLiteral("Bits"), p.bits).toInt();
    p.brightness = ini.value(SettingsGroup + QStringLiteral("Brightness"), 0).toInt();
    p.contrast = ini.value(SettingsGroup + QStringLiteral("Contrast"), 0).toInt();
    m_params = p.bounded();
}

// Reads through params(), which takes the lock, so callers must not hold it; sync writes the file
// at once.
void SimulatedCard::saveParams() const
{
    if (m_settingsFile.isEmpty())
        return;
    QSettings ini(m_settingsFile, QSettings::IniFormat);
    const CardParams p = params();
    ini.setValue(SettingsGroup + QStringLiteral("Width"), p.size.width());
    ini.setValue(SettingsGroup + QStringLiteral("Height"), p.size.height());
    ini.setValue(SettingsGroup + QStringLiteral("Form"), p.form);
    ini.setValue(SettingsGroup + QStringLiteral("Bits"), p.bits);
    ini.setValue(SettingsGroup + QStringLiteral("Brightness"), p.brightness);
    ini.setValue(SettingsGroup + QStringLiteral("Contrast"), p.contrast);
    ini.sync();
}

CardParams SimulatedCard::params() const
{
    std::lock_guard lock(m_mutex);
    return m_params;
}

void SimulatedCard::setParams(const CardParams &params)
{
    {
        // The scope ends before saveParams because saveParams reads through params(), which takes
        // the same lock again.
        std::lock_guard lock(m_mutex);
        m_params = params.bounded();
    }
    saveParams();
}

CardBehaviour SimulatedCard::behaviour() const
{
    std::lock_guard lock(m_mutex);
    return m_behaviour;
}

void SimulatedCard::setBehaviour(const CardBehaviour &behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
    // A floor of 5 ms keeps the worker waiting between frames; an interval of 0 becomes 5.
    m_behaviour.frameIntervalMs = std::max(behaviour.frameIntervalMs, 5);
}

void SimulatedCard::setLogging(bool on)
{
    std::lock_guard lock(m_mutex);
    m_logging = on;
}

QStringList SimulatedCard::callLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void SimulatedCard::clearCallLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

bool SimulatedCard::isCapturing() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool SimulatedCard::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_running && m_recorder;
}

quint64 SimulatedCard::framesProduced() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// Callers hold m_mutex: m_log and m_logging are shared with the worker thread and with readers of
// callLog.
void SimulatedCard::log(const QString &line)
{
    if (!m_logging)
        return;
    if (m_log.size() >= LogLimit)
        m_log.removeFirst();
    m_log.append(line);
}

bool SimulatedCard::validBoard(Board board) const
{
    return board != 0 && board == m_open;
}

Board SimulatedCard::okOpenBoard(qint32 *boardNumber)
{
    std::lock_guard lock(m_mutex);
    log(QStringLiteral("okOpenBoard(%1)").arg(boardNumber ? *boardNumber : -1));
    // Only board number 0 opens; a null pointer, any other number or failOpen gives 0. Opening
    // restarts the frame counter.
    if (m_behaviour.failOpen || !boardNumber || *boardNumber != 0)
        return 0;
    m_open = OpenHandle;
    m_frames = 0;
    return m_open;
}

qint32 SimulatedCard::okCloseBoard(Board board)
{
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okCloseBoard"));
        if (!validBoard(board))
            return 0;
    }
    // The lock is released first: stopSequence takes it itself and joins the worker, whose loop
    // takes the same lock every frame. The table and callbacks are then forgotten, so a later open
    // starts with none.
    stopSequence();
    std::lock_guard lock(m_mutex);
    m_open = 0;
    m_table = nullptr;
    m_callbacks = {};
    return 1;
}

qint32 SimulatedCard::okStopCapture(Board board)
{
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okStopCapture"));
        // Returns 1 only when a sequence was running.
        if (!validBoard(board) || !m_running)
            return 0;
    }
    stopSequence();
    return 1;
}

qint64 SimulatedCard::okGetAvailBuffer()
{
    std::lock_guard lock(m_mutex);
    log(QStringLiteral("okGetAvailBuffer"));
    return m_behaviour.availableMemory;
}

qint32 SimulatedCard::okSetSeqCallback(Board board, const SequenceCallbacks &callbacks)
{
    std::lock_guard lock(m_mutex);
    const bool none = !callbacks.begin && !callbacks.frame && !callbacks.end;
    log(none ? QStringLiteral("okSetSeqCallback(null)") : QStringLiteral("okSetSeqCallback"));
    if (!validBoard(board))
        return 0;
    // Callbacks are stored by value; startSequence hands the worker a copy, so a change here
    // reaches only the next sequence, not a running one.
    m_callbacks = callbacks;
    return 1;
}

qint32 SimulatedCard::okCaptureByBuffer(Board board, int target)
{
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okCaptureByBuffer(%1)").arg(target));
        if (!validBoard(board) || target != FrameBuffer)
            return 0;
    }
    return startSequence(board, nullptr);
}

qint32 SimulatedCard::okCaptureToFile(Board board, const QString &recording)
{
    QSize size;
    int interval = 40;
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okCaptureByBuffer(%1)").arg(recording));
        if (!validBoard(board))
            return 0;
        size = m_params.size;
        interval = m_behaviour.frameIntervalMs;
    }
    // "path,codec,number": the path may hold commas itself, so the two fields are taken from the
    // right.
    const int second = recording.lastIndexOf(QLatin1Char(','));
    // Example "C:\a,b\x.avi,mjpg,60": second is the last comma, first the one before it, and the
    // path is "C:\a,b\x.avi". A text with one comma, or an empty path, gives first <= 0 and is
    // refused.
    const int first = second > 0 ? recording.lastIndexOf(QLatin1Char(','), second - 1) : -1;
    if (first <= 0)
        return 0;
    const QString path = recording.left(first);
    const QString codec = recording.mid(first + 1, second - first - 1).trimmed();
    bool numberOk = false;
    const int number = recording.mid(second + 1).trimmed().toInt(&numberOk);
    // Only the mjpg codec with a number from 1 to 100 is accepted.
    if (codec.compare(QLatin1String("mjpg"), Qt::CaseInsensitive) != 0 || !numberOk || number < 1 || number > 100)
        return 0;
    // A running sequence is stopped before the new file is opened.
    stopSequence();
    auto recorder = std::make_unique<video::Recorder>();
    // The recorder's frame rate is 1000 / interval, e.g. 40 ms gives 25; max keeps it at least 1
    // for intervals above one second.
    if (!recorder->start(path, size, std::max(1, 1000 / interval), video::Compression::OnTheFly))
        return 0;
    return startSequence(board, std::move(recorder));
}

qint32 SimulatedCard::okCaptureTo(Board board, int target, int start, int count)
{
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okCaptureTo(%1,%2,%3)").arg(target).arg(start).arg(count));
        if (!validBoard(board) || target != FrameBuffer || count < 1)
            return 0;
    }
    // A still capture ends any running sequence first, then renders exactly one frame into m_frame
    // and advances the frame counter; count only has to be positive.
    stopSequence();
    std::lock_guard lock(m_mutex);
    m_frame = renderFrame(m_params, m_behaviour, m_frames++);
    return 1;
}

qint32 SimulatedCard::okSetCaptureParam(Board board, int code, qint32 value)
{
    std::lock_guard lock(m_mutex);
    log(QStringLiteral("okSetCaptureParam(%1)").arg(code));
    // Only queries succeed. CaptureFormat packs form into the low 16 bits and bits above them:
    // form 3 with 15 bits answers 3 | 15 << 16 = 983043.
    if (!validBoard(board) || value != Query)
        return 0;
    switch (code) {
    case CaptureFormat: return qint32(m_params.form | (m_params.bits << 16));
    case CaptureFieldMode: return m_behaviour.fieldMode;
    default: return 0;
    }
}

qint32 SimulatedCard::okSetConvertParam(Board board, int code, qintptr value)
{
    std::lock_guard lock(m_mutex);
    if (code == ConvertTableParam)
        log(value ? QStringLiteral("okSetConvertParam(2,table)") : QStringLiteral("okSetConvertParam(2,0)"));
    else
        log(QStringLiteral("okSetConvertParam(%1)").arg(code));
    if (!validBoard(board))
        return 0;
    switch (code) {
    case ConvertTableParam:
        // The caller's pointer is kept, not a copy of the table; the other codes only answer
        // queries.
        m_table = reinterpret_cast<const quint32 *>(value);
        return 1;
    case ConvertSwapped: return value == Query ? (m_behaviour.swapped ? 1 : 0) : 0;
    case ConvertStillFields: return value == Query ? m_behaviour.stillFields : 0;
    default: return 0;
    }
}

qint32 SimulatedCard::okSetVideoParam(Board board, int code, qint32 value)
{
    std::lock_guard lock(m_mutex);
    log(QStringLiteral("okSetVideoParam(%1)").arg(code));
    if (!validBoard(board) || value != Query || code != VideoFieldDoubled)
        return 0;
    return m_behaviour.liveDoubled;
}

qint32 SimulatedCard::okSetTargetRect(Board board, int target, CardRect *rect)
{
    std::lock_guard lock(m_mutex);
    log(QStringLiteral("okSetTargetRect(%1)").arg(target));
    if (!validBoard(board) || !rect || target != FrameBuffer)
        return 0;
    // right == -1 is filled in with the whole frame buffer, right and bottom being width and
    // height; any other rectangle is accepted as it is.
    if (rect->right == Query)
        *rect = {0, 0, m_params.size.width(), m_params.size.height()};
    return 1;
}

qint32 SimulatedCard::okConvertRect(Board board, BlockInfo *block, int source, int frame, qsizetype capacity)
{
    QImage picture;
    int form = 0;
    const quint32 *table = nullptr;
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okConvertRect(%1,%2)").arg(source).arg(frame));
        if (!validBoard(board) || !block || source != FrameBuffer || m_frame.isNull())
            return 0;
        // The frame, form and table are copied under the lock and the conversion runs outside it
        // so the worker is not held up; with no frame captured yet the call fails.
        picture = m_frame;
        form = m_params.form;
        table = m_table;
    }
    return ConvertIntoBlock(picture, *block, form, table, capacity) ? 1 : 0;
}

qint32 SimulatedCard::okSaveImageFile(Board board, const QString &path, int first, int target, int frame, int count)
{
    QImage picture;
    const quint32 *table = nullptr;
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okSaveImageFile(%1,%2,%3,%4)").arg(first).arg(target).arg(frame).arg(count));
        if (!validBoard(board) || target != FrameBuffer || m_frame.isNull() || path.isEmpty())
            return 0;
        picture = m_frame;
        table = m_table;
    }
    // With a table set, pixels are mapped and made opaque before saving, as okConvertRect would
    // deliver them.
    if (table) {
        picture = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                row[x] = applyTable(row[x], table) | 0xff000000u;
        }
    }
    // A jpg or jpeg suffix saves a JPEG at quality 90; anything else is written as BMP through
    // QSaveFile, so a failed write leaves any existing file untouched until commit.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return imaging::saveJpeg(picture, path, StillQuality) ? 1 : 0;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "BMP"))
        return 0;
    return file.commit() ? 1 : 0;
}

qint32 SimulatedCard::okOpenSetParamDlg(Board board, QWidget *owner)
{
    {
        std::lock_guard lock(m_mutex);
        log(QStringLiteral("okOpenSetParamDlg"));
    }
    // The handle is not checked; an accepted dialog result is bounded and saved to the settings
    // file.
    Q_UNUSED(board);
    CardParamDialog dialog(params(), owner);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    setParams(dialog.params());
    return 1;
}

qint32 SimulatedCard::startSequence(Board board, std::unique_ptr<video::Recorder> recorder)
{
    // Any previous worker is stopped outside the lock, and the board is checked again under it,
    // since it may have been closed in between.
    stopSequence();
    std::lock_guard lock(m_mutex);
    if (!validBoard(board))
        return 0;
    m_recorder = std::move(recorder);
    m_stop = false;
    m_running = true;
    m_thread = std::thread(&SimulatedCard::run, this, board, m_callbacks);
    return 1;
}

void SimulatedCard::stopSequence()
{
    std::unique_ptr<video::Recorder> recorder;
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // A callback asked: the sequence ends after it returns.
            m_stop = true;
            return;
        }
        // m_thread is moved out under the lock, so a concurrent stop finds nothing joinable and
        // returns.
        m_stop = true;
        thread = std::move(m_thread);
    }
    // Wakes the worker from its interval wait so the join does not last a full frame interval.
    m_wake.notify_all();
    thread.join();
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        recorder = std::move(m_recorder);
    }
    // The recorder is stopped only after the worker has ended, so no pushFrame can run alongside
    // it.
    if (recorder)
        recorder->stop(); // the file gets its index and sizes
}

void SimulatedCard::run(Board board, SequenceCallbacks callbacks)
{
    // The callbacks run without the card's lock: they call back into the card.
    if (callbacks.begin)
        callbacks.begin(board);
    int interval = 40;
    // Each pass renders into m_frame and the recorder under the lock, calls the frame callback
    // outside it with frame 0, then waits.
    while (!m_stop) {
        QImage frame;
        {
            std::lock_guard lock(m_mutex);
            m_frame = renderFrame(m_params, m_behaviour, m_frames);
            frame = m_frame;
            interval = m_behaviour.frameIntervalMs;
            if (m_recorder)
                m_recorder->pushFrame(frame);
            ++m_frames;
        }
        if (callbacks.frame)
            callbacks.frame(board, 0);
        std::unique_lock lock(m_mutex);
        // The predicate is checked under the lock, and m_stop is set under the same lock, so a
        // stop notified between passes is not missed.
        m_wake.wait_for(lock, std::chrono::milliseconds(interval), [this] { return m_stop.load(); });
    }
    if (callbacks.end)
        callbacks.end(board);
}

QImage SimulatedCard::renderFrame(const CardParams &params, const CardBehaviour &behaviour, quint64 n)
{
    const QSize size = params.size;
    QImage image(size, QImage::Format_RGB32);
    // A valid solid colour gives a plain frame, with no pattern and no brightness or contrast.
    if (behaviour.solid.isValid()) {
        image.fill(behaviour.solid);
        return image;
    }
    // A warm blob drifting over a cool background, with a bar sweeping down: enough movement to
    // see at a glance that the picture is live.
    image.fill(QColor(20, 24, 60));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // t repeats every 3600 frames; the blob centre stays within 20–80 % of each side. For 640×480
    // at n = 0: centre (512, 240), radius 480 × 0.35 = 168.
    const double t = double(n % 3600) / 25.0;
    const QPointF centre(size.width() * (0.5 + 0.3 * qCos(t * 0.7)), size.height() * (0.5 + 0.3 * qSin(t)));
    const double radius = std::min(size.width(), size.height()) * 0.35;
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, QColor(255, 250, 200));
    glow.setColorAt(0.3, QColor(255, 150, 0));
    glow.setColorAt(0.7, QColor(160, 0, 80));
    glow.setColorAt(1.0, QColor(20, 24, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
    // The bar moves 4 rows per frame and wraps at the height: at 480 rows it returns to the top
    // every 120 frames, and it is max(2, 480/60) = 8 rows thick.
    const int barY = int(n * 4 % quint64(std::max(1, size.height())));
    p.fillRect(QRect(0, barY, size.width(), std::max(2, size.height() / 60)), QColor(0, 200, 255));
    p.end();
    if (params.brightness != 0 || params.contrast != 0) {
        // Levels are stretched about 128 and shifted. Example: contrast 50 and brightness 20 give
        // gain 1.5 and offset 51, so 200 becomes 72 × 1.5 + 128 + 51 = 287, clamped to 255.
        const double gain = 1.0 + params.contrast / 100.0;
        const int offset = params.brightness * 255 / 100;
        auto level = [&](int v) { return std::clamp(int((v - 128) * gain + 128 + offset), 0, 255); };
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb(level(qRed(row[x])), level(qGreen(row[x])), level(qBlue(row[x])));
        }
    }
    return image;
}

// Fails on a missing or empty block, a null picture, a depth other than 8, 16, 24 or 32, or a
// capacity below stride × rows. Example: width 641 at 24 bits needs 1923 bytes per row, padded to
// a stride of 1924.
bool ConvertIntoBlock(const QImage &picture, const BlockInfo &block, int cardForm, const quint32 *table,
                      qsizetype capacity)
{
    const int width = block.width;
    const int height = qAbs(int(block.height));
    const int bits = block.bits;
    if (!block.pixels || width <= 0 || height <= 0 || picture.isNull())
        return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    const qint64 stride = BlockRowBytes(width, bits);
    if (capacity < 0 || stride * height > capacity)
        return false;
    // Form 0 falls back to the card's form; 16 bits are written as 5-6-5 only for form 2,
    // otherwise as 5-5-5.
    const int form = block.form != 0 ? block.form : cardForm;
    const bool rgb565 = bits == 16 && form == 2;
    // The picture is stretched to the block size without keeping its aspect ratio.
    QImage source = picture.size() == QSize(width, height) ? picture : picture.scaled(width, height);
    source = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        // A negative height writes the bottom row first: source row 0 lands in block row height -
        // 1.
        const int row = block.height < 0 ? height - 1 - y : y;
        uchar *out = block.pixels + stride * row;
        for (int x = 0; x < width; ++x) {
            const quint32 p = applyTable(in[x], table);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            switch (bits) {
            case 8:
                // With a table the 8-bit value is the green byte of the table entry; without one
                // it is the grey level of the pixel.
                out[x] = uchar(table ? g : qGray(in[x]));
                break;
            case 16: {
                // White (255, 255, 255) gives 0xFFFF as 5-6-5 and 0x7FFF as 5-5-5; the low byte is
                // stored first.
                const quint16 v = rgb565 ? quint16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                         : quint16(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                out[2 * x] = uchar(v & 0xff);
                out[2 * x + 1] = uchar(v >> 8);
                break;
            }
            case 24:
                // 24 and 32 bits store blue, green, red in that order; 32 bits add a zero fourth
                // byte.
                out[3 * x] = uchar(b);
                out[3 * x + 1] = uchar(g);
                out[3 * x + 2] = uchar(r);
                break;
            default:
                out[4 * x] = uchar(b);
                out[4 * x + 1] = uchar(g);
                out[4 * x + 2] = uchar(r);
                out[4 * x + 3] = 0;
                break;
            }
        }
    }
    return true;
}

} // namespace okcard
