// Measures the image editor's operations on a 1920 x 1080 picture as the operator waits for them:
// the magic wand over most of the picture, an ellipse-bounded negative, sharpen, contrast, crop
// with a shaped selection, and saving with three objects painted on (JPEG quality 100, to a
// temporary folder). Leaves out reading the file and repainting the canvas.
#include "bench/BenchMain.h"
#include "common/imaging/EditObjects.h"
#include "common/imaging/ImageEditDocument.h"
#include "platform/imaging/Jpeg.h"

#include <QPainterPath>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
