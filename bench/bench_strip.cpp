// The thumbnail strip opening an examination of 300 JPEG pictures of 1920 x 1080: the time until
// the first screenful of thumbnails is there, the time until all 300 are, and the memory the strip
// holds for them.
#include "bench/BenchMain.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>

namespace {

constexpr int ImageCount = 300;
constexpr int FirstScreenful = 8; // thumbnails a strip of usual height shows at once

const QString &examFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(0.5, Qt::red);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 40; ++i)
            painter.drawEllipse(QPoint(48 * i, 27 * i), 120, 80);
        painter.end();
        const QString first = dir.filePath(QStringLiteral("img000.jpg"));
        image.save(first, "JPG", 80);
        for (int i = 1; i < ImageCount; ++i)
            QFile::copy(first, dir.filePath(QStringLiteral("img%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
        made = true;
    }
    static const QString path = dir.path();
    return path;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

bool firstDecoded(const ThumbStripModel &model, int n)
{
    for (int row = 0; row < std::min(n, model.count()); ++row)
        if (!model.isDecoded(row))
            return false;
    return true;
}

void BM_StripOpenExamination(benchmark::State &state)
{
    const QString folder = examFolder();
    ThumbStrip strip;
    strip.resize(180, 1000);
    strip.show();
    ThumbStripModel &model = *strip.strip();
    double firstMs = 0, allMs = 0;
    for (auto _ : state) {
        strip.clearExamination();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        strip.loadExamination(QStringLiteral("bench"), folder);
        while (!firstDecoded(model, FirstScreenful))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents(); // paint them
        const qint64 first = timer.nsecsElapsed();
        while (model.pendingDecodes() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 all = timer.nsecsElapsed();
        state.SetIterationTime(double(all) / 1e9);
        firstMs += double(first) / 1e6;
        allMs += double(all) / 1e6;
    }
    qint64 thumbBytes = 0;
    for (int row = 0; row < model.count(); ++row)
        thumbBytes += model.thumbnail(row).sizeInBytes();
    state.counters["first_ms"] = firstMs / double(state.iterations());
    state.counters["all_ms"] = allMs / double(state.iterations());
    state.counters["thumbs_MB"] = double(thumbBytes) / (1024.0 * 1024.0);
    state.counters["images"] = model.count();
}
BENCHMARK(BM_StripOpenExamination)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What the process holds after opening the examination, against before creating the strip.
void BM_StripResidentMemory(benchmark::State &state)
{
    const QString folder = examFolder();
    for (auto _ : state) {
        const long before = residentKiB();
        {
            ThumbStrip strip;
            strip.loadExamination(QStringLiteral("bench"), folder);
            while (strip.strip()->pendingDecodes() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            state.counters["strip_RSS_MB"] = double(residentKiB() - before) / 1024.0;
        }
    }
}
BENCHMARK(BM_StripResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { examFolder(); });
}
