/*
 * Tests the card's bitmap header for each form and bit depth, the conversion of the card's
 * bottom-up buffer into an upright image with size checks, and where the picture is drawn in its
 * view. Each header row pairs the inputs with the expected bit count, compression, masks, image
 * size and palette size, the image size being the row length rounded up to four bytes times the
 * height.
 */
#include "workstation/acquisition/CardBitmap.h"

#include <QTest>

class TestCardDisplay : public QObject
{
    Q_OBJECT

private slots:
    void headerForEachForm_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<int>("compression");
        QTest::addColumn<QList<quint32>>("masks"); // red, green, blue; empty: none
        QTest::addColumn<qint64>("sizeImage");
        QTest::addColumn<int>("colours");
        // 15 bits are stored as 16 with bit fields; 768 × 576 × 2 bytes gives 884736.
        QTest::newRow("768x576 form 3, 15 bits") << 768 << 576 << 3 << 15 << 16 << 3
                                                 << QList<quint32>{0x7C00, 0x03E0, 0x001F} << qint64(884736) << 0;
        // Form 2 uses 5-6-5 masks; 640 × 480 × 2 = 614400.
        QTest::newRow("640x480 form 2") << 640 << 480 << 2 << 16 << 16 << 3
                                        << QList<quint32>{0xF800, 0x07E0, 0x001F} << qint64(614400) << 0;
        // 640 × 480 × 4 bytes = 1228800.
        QTest::newRow("32 bits form 4") << 640 << 480 << 4 << 32 << 32 << 3
                                        << QList<quint32>{0xFF0000, 0xFF00, 0xFF} << qint64(1228800) << 0;
        // A row of 642 bytes is rounded up to 644, and 8-bit grey gets a palette of 256 entries.
        QTest::newRow("642x480 8-bit grey, row 644") << 642 << 480 << 1 << 8 << 8 << 0 << QList<quint32>{}
                                                     << qint64(644 * 480) << 256;
        // 64 pixels at one bit give 8 bytes per row, so two rows take 16; the palette has 2
        // entries.
        QTest::newRow("1-bit") << 64 << 2 << 1 << 1 << 1 << 0 << QList<quint32>{} << qint64(16) << 2;
        // 10 pixels at four bits give 5 bytes, rounded up to 8 per row, so 16 for two rows.
        QTest::newRow("4-bit") << 10 << 2 << 1 << 4 << 4 << 0 << QList<quint32>{} << qint64(16) << 16;
        // A palette of 2^12 entries would not fit the header's room: none at all.
        QTest::newRow("12-bit, no palette") << 100 << 10 << 1 << 12 << 12 << 0 << QList<quint32>{}
                                            << qint64(152 * 10) << 0;
    }
    void headerForEachForm()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, form);
        QFETCH(int, bits);
        QFETCH(int, bitCount);
        QFETCH(int, compression);
        QFETCH(QList<quint32>, masks);
        QFETCH(qint64, sizeImage);
        QFETCH(int, colours);
        CardBitmapHeader h;
        h.colours.fill(0xABCDEF); // what an earlier picture left
        // The return value is the palette's entry count.
        QCOMPARE(FillCardBitmapHeader(h, width, height, form, bits), colours);
        QCOMPARE(h.size, 40);
        QCOMPARE(h.width, width);
        QCOMPARE(h.height, height);
        QCOMPARE(h.planes, qint16(1));
        QCOMPARE(int(h.bitCount), bitCount);
        QCOMPARE(int(h.compression), compression);
        QCOMPARE(h.sizeImage, sizeImage);
        QCOMPARE(int(h.clrUsed), colours);
        QCOMPARE(int(h.clrImportant), colours);
        if (!masks.isEmpty())
            QCOMPARE((QList<quint32>{h.redMask(), h.greenMask(), h.blueMask()}), masks);
        for (int i = 0; i < colours; ++i) {
            // Grey palette entries repeat the index in all three colour bytes, so entry 3 is
            // 0x030303.
            const quint32 v = quint32(i % 256);
            QCOMPARE(h.colours[size_t(i)], v | v << 8 | v << 16);
        }
        if (colours == 0 && masks.isEmpty())
            QCOMPARE(h.colours[0], quint32(0xABCDEF)); // nothing written after the header
    }

    void form4WithAnotherDepthKeepsTheMasks()
    {
        CardBitmapHeader h;
        FillCardBitmapHeader(h, 8, 8, 2, 16);
        // The second call, form 4 at 24 bits, leaves the bit-fields compression and the 5-6-5 red
        // mask from the form 2 call.
        FillCardBitmapHeader(h, 8, 8, 4, 24);
        QCOMPARE(h.compression, BitFields);
        QCOMPARE(h.redMask(), quint32(0xF800));
    }

    void theBufferIsShownUprightInItsFormat()
    {
        // Two rows of 16-bit 5-5-5 colour, bottom row (blue) first as the card stores them.
        CardBitmapHeader h;
        FillCardBitmapHeader(h, 2, 2, 3, 15);
        // Each 2-pixel row at 16 bits takes 4 bytes; since the first four bytes are the bottom
        // row, row 0 of the upright image comes from the last four.
        const QByteArray pixels = QByteArray::fromHex("1f001f00" "007c007c");
        const QImage shown = CardPictureImage(h, reinterpret_cast<const uchar *>(pixels.constData()), pixels.size());
        QCOMPARE(shown.pixelColor(0, 0).red(), 255);
        QCOMPARE(shown.pixelColor(1, 1).blue(), 255);
        // More rows than the buffer holds are not read.
        QVERIFY(CardPictureImage(h, reinterpret_cast<const uchar *>(pixels.constData()), pixels.size() - 1).isNull());
        h.height = 4; // a doubled height over a buffer of one field
        // Four rows need 16 bytes and the buffer holds 8, so nothing is read.
        QVERIFY(CardPictureImage(h, reinterpret_cast<const uchar *>(pixels.constData()), pixels.size()).isNull());
    }

    void whereThePictureIsDrawn_data()
    {
        QTest::addColumn<bool>("matchSize");
        QTest::addColumn<QPoint>("clientOnScreen");
        QTest::addColumn<QRect>("target");
        QTest::newRow("own size, window away from the edge") << false << QPoint(100, 50) << QRect(0, 0, 768, 576);
        // Drawn at its own size, the picture is moved 4 pixels right whenever the client's left
        // edge lies below screen x 4, negative positions included.
        QTest::newRow("own size, window at the left edge") << false << QPoint(0, 0) << QRect(4, 0, 768, 576);
        QTest::newRow("own size, 3 pixels in") << false << QPoint(3, 0) << QRect(4, 0, 768, 576);
        QTest::newRow("own size, 3 pixels out") << false << QPoint(-3, 0) << QRect(4, 0, 768, 576);
        // From x 4 on, the picture is drawn at the view's origin again.
        QTest::newRow("own size, 4 pixels in") << false << QPoint(4, 0) << QRect(0, 0, 768, 576);
        // When matching, the target is the view's 640 × 480, not the picture's 768 × 576.
        QTest::newRow("matching the screen") << true << QPoint(0, 0) << QRect(0, 0, 640, 480);
    }
    void whereThePictureIsDrawn()
    {
        QFETCH(bool, matchSize);
        QFETCH(QPoint, clientOnScreen);
        QFETCH(QRect, target);
        QCOMPARE(CardPictureTarget(QSize(640, 480), QSize(768, 576), matchSize, CardPaintOrigin(clientOnScreen)), target);
    }
};

QTEST_MAIN(TestCardDisplay)
#include "tst_card_display.moc"
