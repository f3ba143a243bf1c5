// Measures the live preview's CPU share (YUY2 source at device sizes, blocking event loop, frame copies per frame) and F2 to disk from a noisy 1920x1080 frame, plain and shaped/tinted/turned, recording 1080p30 MJPEG, and compressing a raw 640x480 part after recording (stop time, pictures per second); leaves out driver and USB transfer (the test source's own share is given apart) and the compositor.
#include "bench/BenchMain.h"
#include "platform/imaging/Jpeg.h"
#include "platform/imaging/PixelOps.h"
#include "platform/video/CompressionQueue.h"
#include "platform/video/GstOwners.h"
#include "platform/video/Preview.h"
#include "platform/video/Recorder.h"
#include "platform/video/VideoBackend.h"
#include "platform/video/VideoWidget.h"
#include "workstation/acquisition/StillCapture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int PreviewSeconds = 3;

// A picture as the camera gives it: a warm gradient with sensor noise on every pixel, which is
// what JPEG has to encode (a flat colour would encode to almost nothing).
QImage realisticFrame(int width = 1920, int height = 1080)
{
    QImage f(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(20240101);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(f.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(noise.bounded(25)) - 12;
            const int r = 90 + 140 * x / width + n;
            const int g = 40 + 120 * y / height + n;
            const int b = 160 - 100 * x / width + n;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return f;
}

// A smooth 1920 × 1080 frame: eight colour bars over the top two thirds and a flat grey below,
// as a test card or an idle camera gives; it encodes far faster than a noisy one, so the fixed
// cost of composing shows in the ratio.
QImage smoothFrame(int width = 1920, int height = 1080)
{
    static const QRgb bars[] = {qRgb(235, 235, 235), qRgb(235, 235, 16), qRgb(16, 235, 235), qRgb(16, 235, 16),
                                qRgb(235, 16, 235),  qRgb(235, 16, 16),  qRgb(16, 16, 235),  qRgb(16, 16, 16)};
    QImage f(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(f.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = y < height * 2 / 3 ? bars[x * 8 / width] : qRgb(128, 128, 128);
    }
    return f;
}

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The raw YUY2 stream of a capture device of the given size at 30 frames a second.
QString yuy2Source(QSize size)
{
    return QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xffdc641e"
                          " ! video/x-raw,format=YUY2,width=%1,height=%2,framerate=30/1")
        .arg(size.width())
        .arg(size.height());
}

class Yuy2Backend final : public video::VideoBackend
{
public:
    explicit Yuy2Backend(QSize size) : m_size(size) {}
    QList<video::DeviceInfo> devices() override { return {video::DeviceInfo{}}; }
    QString sourceDescription(const video::PreviewSettings &) override { return yuy2Source(m_size); }

private:
    QSize m_size;
};

// Runs the event loop as the program does (blocked until something arrives) for the time given.
void runEventLoop(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the test source alone costs: the same stream into a sink that drops it.
double sourceOnlyShare(QSize size)
{
    if (!video::gst::ensureInitialised())
        return 0;
    const QString text = yuy2Source(size) + QStringLiteral(" ! fakesink sync=false");
    GError *raw = nullptr;
    video::gst::PipelinePtr pipeline(gst_parse_launch(text.toUtf8().constData(), &raw));
    video::gst::ErrorPtr err(raw);
    if (!pipeline || err)
        return 0;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    runEventLoop(PreviewSeconds);
    const double share = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / (double(wall.elapsed()) / 1000.0);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return share;
}

// The whole preview for three seconds: YUY2 from the source, converted and tinted on the
// pipeline's thread, shown scaled in a 640 × 480 widget. Counters: CPU share of one core of the
// process and of the user-interface thread, the source's own share, frames, frames replaced
// before the user-interface thread took them, whole-frame copies per frame.
void BM_PreviewYuy2(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        Yuy2Backend backend(size);
        video::Preview preview(backend);
        video::VideoWidget widget;
        widget.resize(640, 480);
        QObject::connect(&preview, &video::Preview::frameReady, &widget, &video::VideoWidget::setFrame);
        widget.show();
        preview.setChannelOffsets(50, 0, -50);
        if (!preview.start(video::PreviewSettings{})) {
            state.SkipWithError(qPrintable(preview.lastError()));
            return;
        }
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double ui0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        runEventLoop(PreviewSeconds);
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double frames = double(preview.framesReceived());
        state.counters["cpu_share"] = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / seconds;
        state.counters["ui_thread_share"] = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ui0) / seconds;
        state.counters["fps"] = frames / seconds;
        state.counters["replaced"] = double(preview.framesReplaced());
        state.counters["copies_per_frame"] = frames > 0 ? double(preview.frameCopies()) / frames : 0;
        preview.stop();
        state.counters["source_only_share"] = sourceOnlyShare(size);
    }
}
BENCHMARK(BM_PreviewYuy2)->Args({640, 480})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond);

// The per-frame work of the pipeline thread for the live tint on a full-size frame.
void BM_LiveTintPerFrame(benchmark::State &state)
{
    const QImage f = realisticFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::withChannelOffsets(f, 50, 0, -50));
}
BENCHMARK(BM_LiveTintPerFrame)->Unit(benchmark::kMillisecond);

// Painting one full-size frame into the 640 × 480 video area.
void BM_PaintFrame(benchmark::State &state)
{
    video::VideoWidget w;
    w.resize(640, 480);
    QImage target(640, 480, QImage::Format_RGB32);
    w.setFrame(realisticFrame());
    for (auto _ : state) {
        w.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// F2 to a JPEG on disk from a 1920 × 1080 frame as the capture view takes it: compose, encode at
// quality 80, write beside and rename (the composing runs on idle threads of the pool while the
// encoder takes the rows already made). First argument 0: the whole frame as it is; 1: cut to the
// circle, tinted and turned by 90 degrees. Second argument 0: the noisy frame; 1: the smooth one.
// The anchor, timed in the same run after each still: the JPEG encode alone (one thread, the
// encoder the program uses, whole picture in memory) of the same composed picture, made
// beforehand. It is the floor: no still can be on disk before its picture is encoded, and the
// composing and the file are the rest of the path. Counters: ratio (whole path ÷ encode alone,
// medians), the encode's milliseconds, composing alone in milliseconds (made for the anchor, not
// part of the path's time) and the file's size.
void BM_StillToDisk(benchmark::State &state)
{
    QTemporaryDir dir;
    const QImage f = state.range(1) == 1 ? smoothFrame() : realisticFrame();
    CaptureViewOptions o;
    if (state.range(0) == 1) {
        o.capImgShape = 1;
        o.red = 50;
        o.blue = -50;
        o.rotate = 90;
    }
    QDateTime at(QDate(2024, 1, 1), QTime(8, 0));
    qint64 bytes = 0;
    std::vector<double> whole, encode, compose;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const StillResult r = SaveCaptureViewStill(f, o, dir.path(), at);
        whole.push_back(double(timer.nsecsElapsed()) / 1e9);
        state.SetIterationTime(whole.back());
        if (!r.saved()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        timer.restart();
        const QImage still = ComposeCaptureViewStill(f, o);
        compose.push_back(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        benchmark::DoNotOptimize(imaging::encodeJpeg(still, StillJpegQuality));
        encode.push_back(double(timer.nsecsElapsed()) / 1e9);
        bytes = QFileInfo(r.path).size();
        at = at.addSecs(1);
    }
    state.counters["ratio"] = median(whole) / median(encode);
    state.counters["encode_ms"] = median(encode) * 1000;
    state.counters["jpeg_kb"] = double(bytes) / 1024.0;
    state.counters["compose_ms"] = median(compose) * 1000;
}
BENCHMARK(BM_StillToDisk)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Recording 1080p at 30 frames a second as MJPEG for three seconds: frames handed in at their
// real moments (one noisy picture, as a camera's sensor gives), then the file finished.
// Counters: CPU share of one core of the process over the recording and its finishing, frames
// handed in, written and left out.
void BM_Record1080pMjpeg(benchmark::State &state)
{
    const QImage frame = realisticFrame();
    constexpr int Fps = 30;
    for (auto _ : state) {
        QTemporaryDir dir;
        video::Recorder recorder;
        if (!recorder.start(dir.filePath(QStringLiteral("bench.avi")), frame.size(), Fps,
                            video::Compression::OnTheFly)) {
            state.SkipWithError(qPrintable(recorder.lastError()));
            return;
        }
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < PreviewSeconds * Fps; ++i) {
            const qint64 due = qint64(i) * 1000 / Fps;
            while (wall.elapsed() < due)
                QThread::msleep(1);
            recorder.pushFrame(frame, qint64(i) * 1000000000 / Fps);
        }
        recorder.stop();
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.counters["cpu_share"] = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / seconds;
        state.counters["pushed"] = double(recorder.framesPushed());
        state.counters["written"] = double(recorder.framesWritten());
        state.counters["dropped"] = double(recorder.framesDropped());
        state.counters["file_MB"] = double(QFileInfo(dir.filePath(QStringLiteral("bench.avi"))).size()) / 1e6;
    }
}
BENCHMARK(BM_Record1080pMjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

// Compression after recording of a raw 640 × 480 part of 20 seconds (600 noisy pictures handed
// in at 30 a second; a 20-minute part is 60 times this): how long the recorder's
// stop keeps its caller when a queue takes the compression, and how fast the queue's thread
// compresses. Counters: the raw and compressed sizes, the stop's milliseconds, pictures
// compressed per second, and the minutes a 20-minute part (36,000 pictures) would take.
void BM_CompressAfterRecording(benchmark::State &state)
{
    const QImage frame = realisticFrame(640, 480);
    constexpr int Fps = 30;
    constexpr int Frames = 20 * Fps;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("part.avi"));
        video::CompressionQueue queue;
        video::Recorder recorder;
        video::RecordingOptions options;
        options.compression = video::Compression::AfterRecording;
        options.compressLater = &queue;
        if (!recorder.start(path, frame.size(), Fps, options)) {
            state.SkipWithError(qPrintable(recorder.lastError()));
            return;
        }
        // At the camera's pace, so that the writer is not behind when the operator stops.
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < Frames; ++i) {
            while (wall.elapsed() < qint64(i) * 1000 / Fps)
                QThread::msleep(1);
            recorder.pushFrame(frame, qint64(i) * 1000000000 / Fps);
        }
        QElapsedTimer stop;
        stop.start();
        recorder.stop();
        const double stopMs = double(stop.nsecsElapsed()) / 1e6;
        const double rawMB = double(QFileInfo(path).size()) / 1e6;
        QElapsedTimer compress;
        compress.start();
        queue.waitUntilIdle();
        const double seconds = double(compress.nsecsElapsed()) / 1e9;
        state.counters["raw_MB"] = rawMB;
        state.counters["compressed_MB"] = double(QFileInfo(path).size()) / 1e6;
        state.counters["stop_ms"] = stopMs;
        state.counters["pictures_per_s"] = Frames / seconds;
        state.counters["part_20min_min"] = 36000.0 / (Frames / seconds) / 60.0;
    }
}
BENCHMARK(BM_CompressAfterRecording)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
