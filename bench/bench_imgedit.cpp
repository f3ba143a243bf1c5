// Measures the image editor's operations on a 1920 x 1080 picture as the operator waits for them:
// the magic wand over most of the picture, an ellipse-bounded negative, sharpen, contrast, crop
// with a shaped selection, and saving with three objects painted on (JPEG quality 100, to a
// temporary folder); and opening the editor on 2,000 photos of 1920 x 1080 until it is on screen
// with its first picture (files warm in the disk cache). Leaves out reading the file and
// repainting the canvas in the operations.
#include "bench/BenchMain.h"
#include "common/imaging/EditObjects.h"
#include "common/imaging/EditorStrip.h"
#include "common/imaging/ImageEditDocument.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "platform/imaging/Jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QWindow>

#include <unistd.h>

namespace {

QImage picture()
{
    // A smooth field (the wand spreads over it) with a darker disc (where it stops).
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool disc = (x - 1400) * (x - 1400) + (y - 500) * (y - 500) < 200 * 200;
            img.setPixel(x, y, disc ? qRgb(40, 40, 40) : qRgb(120 + x % 7, 130 + y % 5, 140));
        }
    return img;
}

const QImage &source()
{
    static const QImage img = picture();
    return img;
}

void BM_MagicWand(benchmark::State &state)
{
    ImageEditDocument doc;
    doc.load(source());
    for (auto _ : state) {
        doc.selectSimilar(QPoint(10, 10));
        benchmark::DoNotOptimize(doc.selection());
    }
}
BENCHMARK(BM_MagicWand)->Unit(benchmark::kMillisecond);

void BM_NegativeInEllipse(benchmark::State &state)
{
    ImageEditDocument doc;
    doc.load(source());
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(200, 100, 1400, 800));
    doc.setSelection(ellipse);
    for (auto _ : state)
        doc.negative();
}
BENCHMARK(BM_NegativeInEllipse)->Unit(benchmark::kMillisecond);

void BM_Sharpen(benchmark::State &state)
{
    ImageEditDocument doc;
    doc.load(source());
    for (auto _ : state)
        doc.sharpen(10);
}
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond);

void BM_Contrast(benchmark::State &state)
{
    ImageEditDocument doc;
    doc.load(source());
    for (auto _ : state)
        doc.applyContrast(40);
}
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond);

void BM_CropEllipse(benchmark::State &state)
{
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(200, 100, 1400, 800));
    ImageEditDocument doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.load(source());
        doc.setSelection(ellipse);
        state.ResumeTiming();
        doc.crop();
    }
}
BENCHMARK(BM_CropEllipse)->Unit(benchmark::kMillisecond);

void BM_SaveWithObjects(benchmark::State &state)
{
    QTemporaryDir dir;
    ObjectStyle style;
    EditObject box(EditObject::Box, {QPointF(100, 100), QPointF(400, 300)}, style);
    EditObject text(EditObject::Text, {QPointF(500, 100), QPointF(800, 140)}, style);
    text.setText(QStringLiteral("左侧 37.5℃"));
    measure::Scale scale;
    EditObject area(EditObject::MeasureArea,
                    {QPointF(900, 200), QPointF(1200, 200), QPointF(1200, 500)}, style, &scale);
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    for (auto _ : state) {
        const QImage composed = PaintObjects(source(), {&box, &text, &area});
        imaging::saveJpeg(composed, path, 100);
    }
}
BENCHMARK(BM_SaveWithObjects)->Unit(benchmark::kMillisecond);

// 2,000 photos of one examination: one noisy 1920 x 1080 JPEG under 2,000 capture names (hard
// links, so the disk holds it once; the editor opens and decodes each name as its own file).
struct ManyPhotos
{
    QTemporaryDir dir;
    QStringList files;

    ManyPhotos()
    {
        QImage photo(1920, 1080, QImage::Format_RGB32);
        quint32 state = 1;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int n = int(state >> 27) - 16;
                photo.setPixel(x, y, qRgb(std::clamp(120 + x / 16 + n, 0, 255),
                                          std::clamp(80 + y / 8 + n, 0, 255), 140));
            }
        const QString first = dir.filePath(QStringLiteral("20240101080000000.jpg"));
        imaging::saveJpeg(photo, first, 80);
        files << first;
        for (int i = 1; i < 2000; ++i) {
            files << dir.filePath(QStringLiteral("20240101080000%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(files.last()).constData()) != 0)
                QFile::copy(first, files.last());
        }
    }
};

// From the editor command to the editor on screen with its first picture, on 2,000 photos.
// Counters: thumbnails already decoded when it showed, and the milliseconds until every
// thumbnail had arrived (the event loop running meanwhile).
void BM_EditorOnManyPhotos(benchmark::State &state)
{
    static ManyPhotos photos;
    double decodedAtShow = 0, allThumbsMs = 0;
    for (auto _ : state) {
        QElapsedTimer all;
        all.start();
        auto editor = std::make_unique<TFrmImgProc>(photos.files);
        editor->resize(1016, 740);
        editor->show();
        while (!editor->windowHandle() || !editor->windowHandle()->isExposed())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // its first paint
        state.PauseTiming();
        ThumbStripModel *strip = editor->imgEMV1->strip();
        decodedAtShow = strip->count() - strip->pendingDecodes();
        while (strip->pendingDecodes() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        allThumbsMs = double(all.elapsed());
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["decoded_at_show"] = decodedAtShow;
    state.counters["all_thumbs_ms"] = allThumbsMs;
}
BENCHMARK(BM_EditorOnManyPhotos)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
