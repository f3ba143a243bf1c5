#include "platform/imaging/Jpeg.h"
#include "platform/imaging/PixelOps.h"
#include "platform/system/Files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstring>

using imaging::Shape;

namespace {

// A picture of opaque pixels from a fixed pseudo-random sequence: every pixel differs from its
// neighbours, so no part of the picture can be wrong unnoticed.
QImage noise(QSize size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    return picture;
}

// The quantisation table with the given id from a JPEG file, in the file's (zig-zag) order.
QList<int> quantTable(const QByteArray &jpeg, int id)
{
    int i = 2;
    while (i + 4 <= jpeg.size()) {
        if (uchar(jpeg[i]) != 0xff)
            return {};
        const uchar marker = uchar(jpeg[i + 1]);
        const int len = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xdb) {
            int p = i + 4;
            while (p < i + 2 + len) {
                const int pq = uchar(jpeg[p]) >> 4, tq = uchar(jpeg[p]) & 0x0f;
                ++p;
                QList<int> t;
                for (int k = 0; k < 64; ++k) {
                    t.append(pq ? (uchar(jpeg[p]) << 8 | uchar(jpeg[p + 1])) : uchar(jpeg[p]));
                    p += pq ? 2 : 1;
                }
                if (tq == id)
                    return t;
            }
        }
        if (marker == 0xda)
            return {};
        i += 2 + len;
    }
    return {};
}

// The baseline luminance table of the JPEG standard scaled for a quality, in zig-zag order.
QList<int> expectedLuminance(int quality)
{
    static const int base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    QList<int> t;
    for (int k = 0; k < 64; ++k)
        t.append(std::clamp((base[zigzag[k]] * scale + 50) / 100, 1, 255));
    return t;
}

QImage filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

class TestVideoImaging : public QObject
{
    Q_OBJECT

private slots:
    void channelOffsetsClamp_data()
    {
        QTest::addColumn<QColor>("pixel");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("live tint") << QColor(220, 100, 30) << QList<int>{50, 0, -50} << QColor(255, 100, 0);
        QTest::newRow("extremes") << QColor(10, 10, 10) << QList<int>{-255, 255, 0} << QColor(0, 255, 10);
        QTest::newRow("inside range") << QColor(100, 150, 200) << QList<int>{5, -5, 55} << QColor(105, 145, 255);
    }
    void channelOffsetsClamp()
    {
        QFETCH(QColor, pixel);
        QFETCH(QList<int>, offsets);
        QFETCH(QColor, expected);
        // A 24-bit picture is converted; a 32-bit one with alpha keeps its alpha.
        QImage rgb = filled(7, 3, pixel).convertToFormat(QImage::Format_RGB888);
        imaging::addChannelOffsets(rgb, offsets[0], offsets[1], offsets[2]);
        QCOMPARE(rgb.pixelColor(6, 2), expected);
        QImage argb(2, 2, QImage::Format_ARGB32);
        QColor translucent = pixel;
        translucent.setAlpha(77);
        argb.fill(translucent);
        imaging::addChannelOffsets(argb, offsets[0], offsets[1], offsets[2]);
        QCOMPARE(qAlpha(argb.pixel(1, 1)), 77);
        QCOMPARE(qRed(argb.pixel(1, 1)), expected.red());
        QCOMPARE(qBlue(argb.pixel(1, 1)), expected.blue());
        // The copying form leaves its source alone.
        const QImage src = filled(2, 2, pixel);
        const QImage out = imaging::withChannelOffsets(src, offsets[0], offsets[1], offsets[2]);
        QCOMPARE(src.pixelColor(0, 0), pixel);
        QCOMPARE(out.pixelColor(0, 0), expected);
    }

    void shapesFillOutside()
    {
        const QColor picture(30, 60, 90);
        const QImage src = filled(640, 480, picture);
        // A circle as wide as the picture is high, centred.
        const QImage circle = imaging::copyShape(src, Shape::ellipse(QPoint(320, 240), 480, 480));
        QCOMPARE(circle.size(), QSize(480, 480));
        for (QPoint corner : {QPoint(0, 0), QPoint(479, 0), QPoint(0, 479), QPoint(479, 479), QPoint(60, 60)})
            QCOMPARE(circle.pixelColor(corner), QColor(Qt::white));
        for (QPoint in : {QPoint(240, 240), QPoint(3, 240), QPoint(240, 3), QPoint(476, 240), QPoint(90, 90)})
            QCOMPARE(circle.pixelColor(in), picture);
        // The ellipse inscribed in the whole picture.
        const QImage ellipse = imaging::copyShape(src, Shape::ellipse(src.rect()));
        QCOMPARE(ellipse.size(), QSize(640, 480));
        QCOMPARE(ellipse.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(ellipse.pixelColor(639, 479), QColor(Qt::white));
        QCOMPARE(ellipse.pixelColor(320, 240), picture);
        QCOMPARE(ellipse.pixelColor(320, 2), picture);
        // A rectangle is a plain crop; a polygon fills outside its edges with the given colour.
        const QImage rect = imaging::copyShape(src, Shape::rectangle(QRect(600, 400, 100, 100)));
        QCOMPARE(rect.size(), QSize(40, 80)); // clipped to the picture
        const QImage tri = imaging::copyShape(src, Shape::polygonShape(QPolygon({{10, 10}, {110, 10}, {10, 110}})),
                                              Qt::black);
        QCOMPARE(tri.size(), QSize(101, 101));
        QCOMPARE(tri.pixelColor(95, 95), QColor(Qt::black));
        QCOMPARE(tri.pixelColor(5, 5), picture);
        // No shape: the whole picture.
        QCOMPARE(imaging::copyShape(src, Shape()).size(), src.size());
    }

    // The still of a frame in one call has the pixels of cutting, tinting and turning one after
    // another, for every shape, turn and frame format; an outline worked out for one shape is
    // never used for another.
    void shapedStillIsTheThreeSteps_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QList<int>>("offsets");
        const QList<int> tint{50, 0, -50}, none{0, 0, 0};
        // Odd sizes, so that no row or column is a whole number of the blocks the work goes in;
        // the large one is shared out among threads.
        const QSize small(203, 131), large(1001, 703);
        for (const int degrees : {0, 90, 180, 270, -90, 45}) {
            QTest::addRow("rgb32 %d", degrees) << int(QImage::Format_RGB32) << small << degrees << tint;
            QTest::addRow("rgb32 %d untinted", degrees)
                << int(QImage::Format_RGB32) << small << degrees << none;
            QTest::addRow("rgb32 %d large", degrees) << int(QImage::Format_RGB32) << large << degrees << tint;
        }
        QTest::newRow("argb32 90") << int(QImage::Format_ARGB32) << small << 90 << tint;
        QTest::newRow("rgb888 90") << int(QImage::Format_RGB888) << small << 90 << tint;
    }
    void shapedStillIsTheThreeSteps()
    {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(int, degrees);
        QFETCH(QList<int>, offsets);
        const QImage frame = noise(size, 7).convertToFormat(QImage::Format(format));
        const int w = size.width(), h = size.height(), side = std::min(w, h);
        const Shape circle = Shape::ellipse(QPoint(w / 2, h / 2), side, side);
        const QRect square = circle.bounds();
        const QList<Shape> shapes{
            Shape(),
            circle,
            // The circle's own square, and a triangle in it: same extent, other outlines.
            Shape::rectangle(square),
            Shape::polygonShape(QPolygon({square.topLeft(), square.bottomRight(), square.bottomLeft()})),
            Shape::ellipse(frame.rect()),
            Shape::rectangle(QRect(w * 3 / 4, h * 2 / 3, w, h)), // reaching out of the frame
            Shape::polygonShape(QPolygon({{10, 10}, {w - 13, 30}, {w / 3, h / 2}, {w / 2, h - 6}, {5, h * 3 / 4}})),
            circle, // again, after other shapes
        };
        for (const Shape &shape : shapes) {
            QImage expected = imaging::copyShape(frame, shape, Qt::white);
            imaging::addChannelOffsets(expected, offsets[0], offsets[1], offsets[2]);
            expected = imaging::rotateCounterClockwise(expected, degrees, Qt::white);
            const QImage still = imaging::shapedStill(frame, shape, Qt::white, offsets[0],
                                                      offsets[1], offsets[2], degrees);
            QCOMPARE(still.format(), expected.format());
            QCOMPARE(still.size(), expected.size());
            QVERIFY2(still == expected, qPrintable(QStringLiteral("shape kind %1").arg(shape.kind)));
        }
    }

    // The still of the whole frame, untinted and unturned, is the frame without a pass over its
    // pixels; changing either afterwards leaves the other as it was.
    void plainStillSharesTheFramesPixels()
    {
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(qRgb(10, 20, 30));
        QImage still = imaging::shapedStill(frame, Shape(), Qt::white, 0, 0, 0, 0);
        QCOMPARE(still, frame);
        QCOMPARE(still.constBits(), frame.constBits());
        still.setPixel(5, 5, qRgb(200, 0, 0));
        QCOMPARE(frame.pixel(5, 5), qRgb(10, 20, 30));
        QCOMPARE(still.pixel(5, 5), qRgb(200, 0, 0));
        // A turn or a tint makes a picture of its own.
        QVERIFY(imaging::shapedStill(frame, Shape(), Qt::white, 0, 0, 0, 90).constBits() != frame.constBits());
        QVERIFY(imaging::shapedStill(frame, Shape(), Qt::white, 5, 0, 0, 0).constBits() != frame.constBits());
    }

    void rotationIsCounterClockwise_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeftGoesTo");
        QTest::newRow("0") << 0 << QSize(640, 480) << QPoint(0, 0);
        QTest::newRow("90") << 90 << QSize(480, 640) << QPoint(0, 639);
        QTest::newRow("180") << 180 << QSize(640, 480) << QPoint(639, 479);
        QTest::newRow("270") << 270 << QSize(480, 640) << QPoint(479, 0);
        QTest::newRow("-90 is 270") << -90 << QSize(480, 640) << QPoint(479, 0);
    }
    void rotationIsCounterClockwise()
    {
        QFETCH(int, degrees);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeftGoesTo);
        QImage src = filled(640, 480, Qt::gray);
        src.setPixelColor(0, 0, Qt::red);
        for (int x = 1; x < 640; ++x)
            src.setPixelColor(x, 0, Qt::blue); // the top edge
        const QImage out = imaging::rotateCounterClockwise(src, degrees);
        QCOMPARE(out.size(), size);
        QCOMPARE(out.pixelColor(topLeftGoesTo), QColor(Qt::red));
        if (degrees == 90) // the top edge becomes the left edge
            QCOMPARE(out.pixelColor(0, 100), QColor(Qt::blue));
    }

    // A picture encoded as its rows are handed over gives the bytes of encoding the whole picture:
    // rows are asked for in order, and none is read after the next are asked for (its buffer is
    // scribbled over then). A still made in bands on the pool and encoded as it is made is the
    // still made first, to the byte; one dropped half read leaves its first rows right.
    void encodingRowsAsTheyAreMade_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("degrees");
        QTest::newRow("odd size") << QSize(203, 131) << 80 << 90;
        QTest::newRow("one pixel") << QSize(1, 1) << 80 << 0;
        QTest::newRow("a few rows") << QSize(317, 5) << 30 << 180;
        QTest::newRow("large") << QSize(1001, 703) << 95 << 270;
    }
    void encodingRowsAsTheyAreMade()
    {
        QFETCH(QSize, size);
        QFETCH(int, quality);
        QFETCH(int, degrees);
        const QImage picture = noise(size, 11);
        const QByteArray whole = imaging::encodeJpeg(picture, quality);
        QVERIFY(!whole.isEmpty());

        // Rows handed over once asked for, each time in a buffer of their own that is scribbled
        // over when the next rows are asked for.
        QImage given(size.width(), imaging::RowsAtATime, QImage::Format_RGB32);
        int asked = 0;
        const QByteArray rows = imaging::encodeJpegRows(size, quality, [&](int first, int count, qsizetype *line) {
            given.fill(Qt::magenta);
            [&] {
                QCOMPARE(first, asked);
                QVERIFY(count > 0 && count <= imaging::RowsAtATime && first + count <= size.height());
            }();
            for (int i = 0; i < count; ++i)
                std::memcpy(given.scanLine(i), picture.constScanLine(first + i), size_t(given.bytesPerLine()));
            asked = first + count;
            *line = given.bytesPerLine();
            return given.constBits();
        });
        QCOMPARE(asked, size.height());
        QCOMPARE(rows, whole);

        const int w = size.width(), h = size.height(), side = std::min(w, h);
        const Shape circle = Shape::ellipse(QPoint(w / 2, h / 2), side, side);
        const QImage still = imaging::shapedStill(picture, circle, Qt::white, 50, 0, -50, degrees);
        {
            imaging::StillInBands bands(picture, circle, Qt::white, 50, 0, -50, degrees, imaging::StillInBands::ReadOnce);
            QVERIFY(bands.isValid());
            QCOMPARE(bands.size(), still.size());
            QVERIFY(bands.image().isNull());
            const QByteArray encoded = imaging::encodeJpegRows(
                bands.size(), quality, [&](int first, int count, qsizetype *line) { return bands.rows(first, count, line); });
            QCOMPARE(encoded, imaging::encodeJpeg(still, quality));
        }
        imaging::StillInBands dropped(picture, circle, Qt::white, 50, 0, -50, degrees, imaging::StillInBands::ReadOnce);
        const int first = std::min(still.height(), 3);
        qsizetype line = 0;
        const uchar *top = dropped.rows(0, first, &line);
        for (int y = 0; y < first; ++y)
            QVERIFY(std::memcmp(top + y * line, still.constScanLine(y), size_t(still.width()) * 4) == 0);
        // The whole frame as it is, or a shape outside it, is no still made in bands.
        QVERIFY(!imaging::StillInBands(picture, Shape(), Qt::white, 0, 0, 0, 0, imaging::StillInBands::ReadOnce)
                     .isValid());
        QVERIFY(!imaging::StillInBands(picture, Shape::rectangle(QRect(w, h, 5, 5)), Qt::white, 9, 0, 0, 90,
                                       imaging::StillInBands::ReadOnce)
                     .isValid());
    }

    void jpegQualityIsInTheFile_data()
    {
        QTest::addColumn<int>("quality");
        QTest::newRow("stills") << 80;
        QTest::newRow("low") << 30;
        QTest::newRow("high") << 95;
    }
    void jpegQualityIsInTheFile()
    {
        QFETCH(int, quality);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        QString error;
        QVERIFY2(imaging::saveJpeg(filled(64, 48, QColor(200, 50, 20)), file, quality, &error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(quantTable(bytes, 0), expectedLuminance(quality));
        const QImage back = imaging::decodeJpeg(bytes);
        QCOMPARE(back.size(), QSize(64, 48));
        QVERIFY(qAbs(back.pixelColor(30, 20).red() - 200) < 8);
        // Only the file itself is in the folder: no temporary left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});
    }

    void scaledDecodeForThumbnails()
    {
        QImage src = filled(640, 480, QColor(20, 120, 220));
        const QByteArray jpeg = imaging::encodeJpeg(src, 90);
        QVERIFY(!jpeg.isEmpty());
        // The smallest decoder scale still at least the asked size: 1/4 here (1/8 is too small).
        const QImage thumb = imaging::decodeJpeg(jpeg, QSize(100, 75));
        QCOMPARE(thumb.size(), QSize(160, 120));
        QVERIFY(qAbs(thumb.pixelColor(80, 60).blue() - 220) < 8);
        QCOMPARE(imaging::decodeJpeg(jpeg, QSize(2000, 2000)).size(), QSize(640, 480));
        QVERIFY(imaging::decodeJpeg(QByteArray("not a jpeg")).isNull());
    }

    void saveNeverReplacesWhenAskedNotTo()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("b.jpg"));
        QVERIFY(imaging::saveJpeg(filled(8, 8, Qt::red), file, 80));
        const QByteArray first = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        bool exists = false;
        QVERIFY(!imaging::saveJpeg(filled(8, 8, Qt::blue), file, 80, nullptr, false, &exists));
        QVERIFY(exists);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), first);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // A folder that is not there fails without leaving anything.
        QString error;
        QVERIFY(!imaging::saveJpeg(filled(8, 8, Qt::blue), dir.filePath(QStringLiteral("no/c.jpg")), 80, &error));
        QVERIFY(!error.isEmpty());
    }

    // Saving over a picture: wherever a crash stops the save, the name holds a whole picture, the
    // old one until the rename and the new one from then on; nothing else is left in the folder,
    // and the picture is its owner's alone whatever the umask.
    void savingOverKeepsAWholePictureAtEveryStep()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        const mode_t mask = ::umask(022);
        const auto restore = qScopeGuard([mask] {
            ::umask(mask);
            sys::SetAtomicWriteHook({});
        });
        QVERIFY(imaging::saveJpeg(filled(8, 8, Qt::red), file, 80));
        QString seen; // the picture under the name at each step: r(ed), b(lue) or - (none)
        sys::SetAtomicWriteHook([&](const QString &path, sys::AtomicWriteStep) {
            QCOMPARE(path, file);
            const QImage now = imaging::loadJpeg(file);
            seen += now.isNull() ? u'-' : now.pixelColor(4, 4).red() > 128 ? u'r' : u'b';
        });
        QVERIFY(imaging::saveJpeg(filled(8, 8, Qt::blue), file, 80));
        QCOMPARE(seen, QStringLiteral("rbb"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }
};

QTEST_GUILESS_MAIN(TestVideoImaging)
#include "tst_video_imaging.moc"
