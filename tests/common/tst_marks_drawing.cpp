#include "common/imaging/MarkDrawing.h"
#include "platform/ui/ColorGrid.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The pixels of the picture in `colour`, as one rectangle (empty when there are none); the test
// pictures are plain white besides the mark, so the rectangle is exactly what was filled.
QRect paintedArea(const QImage &image, QRgb colour)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                area |= QRect(x, y, 1, 1);
    return area;
}

int countOf(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

class TestMarksDrawing : public QObject
{
    Q_OBJECT

private slots:
    // A square of 10 x 10 from its top-left corner, right and bottom edges excluded, clipped at the
    // picture's edges; the colour number is 0x00BBGGRR; a negative coordinate is "no position".
    void markSquare_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QRgb>("rgb");
        QTest::addColumn<QRect>("painted");
        // Picture 60 x 40.
        QTest::newRow("origin fills 0..9")
            << QPoint(0, 0) << qint64(0x0000FF) << qRgb(255, 0, 0) << QRect(0, 0, 10, 10);
        QTest::newRow("inside") << QPoint(20, 15) << qint64(0xFF0000) << qRgb(0, 0, 255)
                                << QRect(20, 15, 10, 10);
        QTest::newRow("clipped right and bottom")
            << QPoint(55, 37) << qint64(0x008000) << qRgb(0, 128, 0) << QRect(55, 37, 5, 3);
        QTest::newRow("last pixel")
            << QPoint(59, 39) << qint64(0x800080) << qRgb(128, 0, 128) << QRect(59, 39, 1, 1);
        QTest::newRow("outside the picture")
            << QPoint(60, 0) << qint64(0x0000FF) << qRgb(255, 0, 0) << QRect();
        QTest::newRow("no position")
            << QPoint(-1, -1) << qint64(0x0000FF) << qRgb(255, 0, 0) << QRect();
        QTest::newRow("x only missing")
            << QPoint(-1, 5) << qint64(0x0000FF) << qRgb(255, 0, 0) << QRect();
        QTest::newRow("no colour number reads black")
            << QPoint(1, 1) << qint64(-5) << qRgb(0, 0, 0) << QRect(1, 1, 10, 10);
        QTest::newRow("system colour reads black")
            << QPoint(1, 1) << qint64(0x80000005) << qRgb(0, 0, 0) << QRect(1, 1, 10, 10);
    }
    void markSquare()
    {
        QFETCH(QPoint, at);
        QFETCH(qint64, number);
        QFETCH(QRgb, rgb);
        QFETCH(QRect, painted);
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::white);
        DrawMarkSquare(picture, at, number);
        QCOMPARE(paintedArea(picture, rgb), painted);
        QCOMPARE(countOf(picture, rgb), painted.width() * painted.height());
        QCOMPARE(countOf(picture, qRgb(255, 255, 255)),
                 60 * 40 - painted.width() * painted.height());
    }

    // Outline diagrams are often grey pictures: the mark must still come out in its colour.
    void greyPictureTakesColour()
    {
        QImage grey(30, 30, QImage::Format_Grayscale8);
        grey.fill(255);
        DrawMarkSquare(grey, QPoint(5, 5), 0x00FF00);
        QCOMPARE(grey.pixel(5, 5), qRgb(0, 255, 0));
        QCOMPARE(grey.pixel(14, 14), qRgb(0, 255, 0));
        QCOMPARE(grey.pixel(15, 15), qRgb(255, 255, 255));
    }

    // The key is the bottom-right 40 x 40 of the image; on a scaled copy it covers the same part.
    void colourKey_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QRect>("key");
        QTest::newRow("own size") << QSize(200, 150) << QSize() << QRect(160, 110, 40, 40);
        QTest::newRow("half size") << QSize(320, 240) << QSize(640, 480) << QRect(300, 220, 20, 20);
        QTest::newRow("smaller than the key") << QSize(30, 20) << QSize() << QRect(0, 0, 30, 20);
    }
    void colourKey()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, original);
        QFETCH(QRect, key);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::white);
        DrawColourKey(image, 0x00FFFF, original);
        QCOMPARE(paintedArea(image, qRgb(255, 255, 0)), key);
    }

    // The grid's cells in order carry the 16 standard colours; a left click makes the cell's colour
    // the foreground, which is stored as the number 0x00BBGGRR; other buttons change nothing.
    void gridColours_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<qint64>("number");
        const std::pair<const char *, qint64> colours[] = {
            {"black", 0x000000},  {"maroon", 0x000080},  {"green", 0x008000}, {"olive", 0x008080},
            {"navy", 0x800000},   {"purple", 0x800080},  {"teal", 0x808000},  {"grey", 0x808080},
            {"silver", 0xC0C0C0}, {"red", 0x0000FF},     {"lime", 0x00FF00},  {"yellow", 0x00FFFF},
            {"blue", 0xFF0000},   {"fuchsia", 0xFF00FF}, {"aqua", 0xFFFF00},  {"white", 0xFFFFFF},
        };
        for (int i = 0; i < 16; ++i)
            QTest::newRow(colours[i].first) << i << colours[i].second;
    }
    void gridColours()
    {
        QFETCH(int, cell);
        QFETCH(qint64, number);
        ui::ColorGrid grid;
        grid.setColumns(8);
        grid.resize(240, 40);
        QSignalSpy clicks(&grid, &ui::ColorGrid::clicked);
        const int other = cell == 15 ? 0 : 15;
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(other).center());
        QTest::mouseClick(&grid, Qt::RightButton, {}, grid.cellRect(cell).center());
        QCOMPARE(grid.foregroundIndex(), other);
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(cell).center());
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(MarkColorNumber(grid.foregroundColor()), number);
        QCOMPARE(MarkColor(number), grid.foregroundColor());
    }
};

QTEST_MAIN(TestMarksDrawing)
#include "tst_marks_drawing.moc"
