// Live preview and still capture at 1920 × 1080.
#include "bench/BenchMain.h"
#include "platform/imaging/PixelOps.h"
#include "platform/video/Preview.h"
#include "platform/video/VideoBackend.h"
#include "platform/video/VideoWidget.h"
#include "workstation/acquisition/StillCapture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <ctime>

namespace {

QImage frame1080()
{
    QImage f(1920, 1080, QImage::Format_RGB32);
    f.fill(QColor(220, 100, 30));
    return f;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The per-frame work of the pipeline thread: copy out of the buffer with the live tint.
void BM_LiveTintPerFrame(benchmark::State &state)
{
    const QImage f = frame1080();
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::withChannelOffsets(f, 50, 0, -50));
}
BENCHMARK(BM_LiveTintPerFrame)->Unit(benchmark::kMillisecond);

// Painting one frame into the 640 × 480 video area.
void BM_PaintFrame(benchmark::State &state)
{
    video::VideoWidget w;
    w.resize(640, 480);
    QImage target(640, 480, QImage::Format_RGB32);
    w.setFrame(frame1080());
    for (auto _ : state) {
        w.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

// F2 to a JPEG on disk: grab, crop to the circle, tint, turn, encode at 80, write and rename.
void BM_StillToDisk(benchmark::State &state)
{
    QTemporaryDir dir;
    const QImage f = frame1080();
    CaptureViewOptions o;
    o.capImgShape = 1;
    o.red = 50;
    o.blue = -50;
    o.rotate = 90;
    QDateTime at(QDate(2024, 1, 1), QTime(8, 0));
    for (auto _ : state) {
        const StillResult r = SaveStill(ComposeCaptureViewStill(f, o), dir.path(), at);
        benchmark::DoNotOptimize(r.path);
        at = at.addSecs(1);
    }
}
BENCHMARK(BM_StillToDisk)->Unit(benchmark::kMillisecond);

// The whole preview: videotestsrc 1920 × 1080 at 30 fps with the live tint, shown in a widget,
// for three seconds. Counters: frames replaced before the user-interface thread took them, and
// the process's CPU share of one core.
void BM_Preview1080p30(benchmark::State &state)
{
    for (auto _ : state) {
        video::TestVideoBackend backend;
        video::Preview preview(backend);
        video::VideoWidget widget;
        widget.resize(640, 480);
        QObject::connect(&preview, &video::Preview::frameReady, &widget, &video::VideoWidget::setFrame);
        widget.show();
        video::PreviewSettings s;
        s.size = QSize(1920, 1080);
        preview.setChannelOffsets(50, 0, -50);
        preview.start(s);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuSeconds();
        while (wall.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const double cpu = processCpuSeconds() - cpu0;
        state.counters["frames"] = double(preview.framesReceived());
        state.counters["replaced"] = double(preview.framesReplaced());
        state.counters["cpu_share_of_core"] = cpu / (double(wall.elapsed()) / 1000.0);
        preview.stop();
    }
}
BENCHMARK(BM_Preview1080p30)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
