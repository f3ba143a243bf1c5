// Lengths in the editor come from the picture's own resolution, whatever the screen's scaling
// (this program also runs with QT_SCALE_FACTOR=2), and saving keeps that resolution.
#include "common/imaging/UImgProc.h"
#include "platform/imaging/Jpeg.h"
#include "platform/imaging/Resolution.h"
#include "tests/common/imaging/EditorCanvas.h"
#include "tests/support/FakeMessageService.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>

using testing::EditorCanvas;

namespace {

QImage grey()
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(qRgb(128, 128, 128));
    return img;
}

// A JPEG stating its resolution in its JFIF header as another encoder writes it (Qt's own).
QByteArray jfifDpi(int dpiX, int dpiY)
{
    QImage img = grey();
    img.setDotsPerMeterX(qRound(dpiX / 0.0254));
    img.setDotsPerMeterY(qRound(dpiY / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(img);
    return bytes;
}

// Our own encoder's file: a JFIF header with no unit, that is, no resolution.
QByteArray noResolution()
{
    return imaging::encodeJpeg(grey(), 90);
}

// The JFIF header rewritten to the unit (1 per inch, 2 per centimetre) and densities given.
QByteArray withJfifDensity(QByteArray jpeg, int unit, int x, int y)
{
    Q_ASSERT(jpeg.mid(6, 5) == QByteArray("JFIF\0", 5));
    jpeg[13] = char(unit);
    qToBigEndian<quint16>(quint16(x), jpeg.data() + 14);
    qToBigEndian<quint16>(quint16(y), jpeg.data() + 16);
    return jpeg;
}

// An Exif segment as cameras write it (IFD0 with XResolution, YResolution and ResolutionUnit,
// 2 = inch, 3 = centimetre; big-endian, or little-endian as many cameras write), put right after
// the start of the picture.
QByteArray withExifDpi(const QByteArray &jpeg, quint32 dpiX, quint32 dpiY, quint16 unit = 2,
                       bool littleEndian = false)
{
    QByteArray tiff = littleEndian ? QByteArray("II\x2a\0\x08\0\0\0", 8) : QByteArray("MM\0\x2a\0\0\0\x08", 8);
    auto u16 = [&](quint16 v) {
        const char hi = char(v >> 8), lo = char(v & 0xff);
        littleEndian ? tiff.append(lo).append(hi) : tiff.append(hi).append(lo);
    };
    auto u32 = [&](quint32 v) {
        littleEndian ? (u16(quint16(v & 0xffff)), u16(quint16(v >> 16)))
                     : (u16(quint16(v >> 16)), u16(quint16(v & 0xffff)));
    };
    u16(3);
    const quint32 rationals = 8 + 2 + 3 * 12 + 4;
    u16(0x011a), u16(5), u32(1), u32(rationals);
    u16(0x011b), u16(5), u32(1), u32(rationals + 8);
    u16(0x0128), u16(3), u32(1), u16(unit), u16(0);
    u32(0); // no next IFD
    u32(dpiX), u32(1), u32(dpiY), u32(1);
    QByteArray segment("Exif\0\0", 6);
    segment += tiff;
    QByteArray app1("\xff\xe1", 2);
    app1.append(char((segment.size() + 2) >> 8)).append(char((segment.size() + 2) & 0xff));
    return jpeg.left(2) + app1 + segment + jpeg.mid(2);
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

// The drag-length hint of a line of `pixels` drawn across (or down) the picture in the editor.
QString measured(TFrmImgProc &editor, int pixels, Qt::Orientation direction)
{
    EditorCanvas canvas{editor};
    editor.sbMeasureDragLen->setChecked(true);
    const QPointF from(20, 20);
    const QPointF to = direction == Qt::Horizontal ? from + QPointF(pixels, 0) : from + QPointF(0, pixels);
    canvas.drag(from, to);
    return editor.objects().isEmpty() ? QString() : editor.objects().last()->hint();
}

} // namespace

class TestImgEditResolution : public QObject
{
    Q_OBJECT

private slots:
    void lengthsFollowThePicturesResolution_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("across"); // 200 pixels
        QTest::addColumn<QString>("down");   // 100 pixels
        QTest::newRow("72 dpi") << jfifDpi(72, 72) << "长度：70.56 毫米" << "长度：35.28 毫米";
        QTest::newRow("96 dpi") << jfifDpi(96, 96) << "长度：52.92 毫米" << "长度：26.46 毫米";
        QTest::newRow("300 dpi") << jfifDpi(300, 300) << "长度：16.93 毫米" << "长度：8.47 毫米";
        // A file that states none is measured at 96 dots per inch.
        QTest::newRow("none") << noResolution() << "长度：52.92 毫米" << "长度：26.46 毫米";
        QTest::newRow("per centimetre")
            << withJfifDensity(noResolution(), 2, 40, 20) << "长度：50.00 毫米" << "长度：50.00 毫米";
        QTest::newRow("72 across, 150 down")
            << jfifDpi(72, 150) << "长度：70.56 毫米" << "长度：16.93 毫米";
        // A camera's photo: the resolution only in its Exif data.
        QTest::newRow("Exif 72 dpi")
            << withExifDpi(noResolution(), 72, 72) << "长度：70.56 毫米" << "长度：35.28 毫米";
        QTest::newRow("Exif per centimetre")
            << withExifDpi(noResolution(), 40, 40, 3) << "长度：50.00 毫米" << "长度：25.00 毫米";
        QTest::newRow("Exif little-endian 300 dpi")
            << withExifDpi(noResolution(), 300, 300, 2, true) << "长度：16.93 毫米" << "长度：8.47 毫米";
        // A JFIF resolution wins over the Exif one.
        QTest::newRow("JFIF and Exif")
            << withExifDpi(jfifDpi(300, 300), 72, 72) << "长度：16.93 毫米" << "长度：8.47 毫米";
    }
    void lengthsFollowThePicturesResolution()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, across);
        QFETCH(QString, down);
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("a.jpg"), file);
        testing::ScopedServices services;
        TFrmImgProc editor({path});
        testing::showEditor(editor);
        QCOMPARE(editor.cmbMUnit->currentText(), QStringLiteral("毫米"));
        QCOMPARE(measured(editor, 200, Qt::Horizontal), across);
        QCOMPARE(measured(editor, 100, Qt::Vertical), down);
    }

    // Saving over the file, or as a copy, keeps the resolution it was measured with; a file that
    // stated none still states none.
    void savingKeepsTheResolution_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSizeF>("dpi");
        QTest::newRow("72 dpi") << jfifDpi(72, 72) << QSizeF(72, 72);
        QTest::newRow("Exif 300 dpi") << withExifDpi(noResolution(), 300, 300) << QSizeF(300, 300);
        QTest::newRow("per centimetre") << withJfifDensity(noResolution(), 2, 40, 20) << QSizeF(101.6, 50.8);
        QTest::newRow("none") << noResolution() << QSizeF();
    }
    void savingKeepsTheResolution()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSizeF, dpi);
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("a.jpg"), file);
        const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
        testing::ScopedServices services;
        {
            TFrmImgProc editor({path});
            editor.setSaveAsChooser([&](const QString &) { return copy; });
            editor.cbFX->click();
            services.messages.answers.enqueue(ui::Yes);
            editor.sbSave->click();
            QVERIFY(!editor.hasUnsavedChanges());
            editor.sbSaveAs->click();
        }
        for (const QString &written : {path, copy}) {
            QFile f(written);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QSizeF stated = imaging::jpegDotsPerInch(f.readAll());
            QCOMPARE(stated.isValid(), dpi.isValid());
            if (dpi.isValid()) {
                QVERIFY2(qAbs(stated.width() - dpi.width()) < 0.01, qPrintable(written));
                QVERIFY2(qAbs(stated.height() - dpi.height()) < 0.01, qPrintable(written));
            }
        }
        TFrmImgProc again({path});
        testing::showEditor(again);
        const QString expected = dpi.isValid()
                                     ? measure::lengthHint(200 / dpi.width() * 25.4, measure::Millimetre)
                                     : QStringLiteral("长度：52.92 毫米");
        QCOMPARE(measured(again, 200, Qt::Horizontal), expected);
    }

    // Resolution data that lies about its own size, points outside the file or states nothing
    // usable gives no resolution (and the picture still opens).
    void damagedResolutionDataIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray exif = withExifDpi(noResolution(), 72, 72);
        const int app1 = exif.indexOf("\xff\xe1");
        const int tiff = exif.indexOf("MM");
        QByteArray longSegment = exif;
        longSegment[app1 + 2] = char(0xff);
        QTest::newRow("segment longer than the file") << longSegment;
        QByteArray farIfd = exif;
        qToBigEndian<quint32>(0x7ffffff0u, farIfd.data() + tiff + 4);
        QTest::newRow("directory beyond the segment") << farIfd;
        QByteArray farValue = exif;
        qToBigEndian<quint32>(0xfffffff0u, farValue.data() + tiff + 8 + 2 + 8);
        QTest::newRow("value beyond the segment") << farValue;
        QByteArray manyEntries = exif;
        qToBigEndian<quint16>(0xffff, manyEntries.data() + tiff + 8);
        QTest::newRow("more entries than the segment holds") << manyEntries;
        QTest::newRow("no resolution down") << withExifDpi(noResolution(), 72, 0);
        QTest::newRow("unit none") << withExifDpi(noResolution(), 72, 72, 1);
        QTest::newRow("zero JFIF density") << withJfifDensity(noResolution(), 1, 0, 0);
        QTest::newRow("cut in the header") << exif.left(tiff + 12);
    }
    void damagedResolutionDataIsIgnored()
    {
        QFETCH(QByteArray, file);
        QVERIFY(!imaging::jpegDotsPerInch(file).isValid());
        const QImage image = imaging::decodeJpeg(file);
        if (!image.isNull())
            QCOMPARE(image.dotsPerMeterX(), qRound(96 / 0.0254));
    }
};

QTEST_MAIN(TestImgEditResolution)
#include "tst_imgedit_resolution.moc"
