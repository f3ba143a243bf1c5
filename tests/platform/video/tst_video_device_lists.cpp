// What a device's lists offer: sizes within an announced range, and stored format names mapped
// to the device's own formats.

#include "platform/video/DeviceLists.h"

#include <QTest>

// QFETCH and addColumn need QList<QSize> to be a declared metatype.
Q_DECLARE_METATYPE(QList<QSize>)

class TestVideoDeviceLists : public QObject
{
    Q_OBJECT

private slots:
    // The expected lists show that both ends are kept, that sizes outside the range are left out,
    // and that sizes between the ends are dropped unless their offset from min is a multiple of
    // step.
    void sizesInRange_data()
    {
        QTest::addColumn<QSize>("min");
        QTest::addColumn<QSize>("max");
        QTest::addColumn<QSize>("step");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("webcam, any size") << QSize(160, 120) << QSize(1280, 720) << QSize(1, 1)
                                          << QList<QSize>{{160, 120}, {176, 144}, {320, 240}, {352, 288},
                                                          {640, 360}, {640, 480}, {720, 480}, {720, 576},
                                                          {768, 576}, {800, 600}, {1024, 576}, {1280, 720}};
        // For 640 x 360 the height offset is 360 - 240 = 120, which is not a multiple of 16. 800 x
        // 600 still appears because it is max.
        QTest::newRow("steps of 16 leave out 640 x 360")
            << QSize(320, 240) << QSize(800, 600) << QSize(16, 16)
            << QList<QSize>{{320, 240}, {352, 288}, {640, 480}, {720, 480}, {720, 576}, {768, 576}, {800, 600}};
        // Neither 48 x 32 nor 700 x 500 appears in the other rows, yet both are kept as the range
        // ends. 720 x 480 is wider than 700, so it is dropped.
        QTest::newRow("odd ends kept") << QSize(48, 32) << QSize(700, 500) << QSize(4, 4)
                                       << QList<QSize>{{48, 32}, {160, 120}, {176, 144}, {320, 240},
                                                       {352, 288}, {640, 360}, {640, 480}, {700, 500}};
        // A step of 0 with min equal to max yields just that size.
        QTest::newRow("one size") << QSize(640, 480) << QSize(640, 480) << QSize(0, 0)
                                  << QList<QSize>{{640, 480}};
        // When min is larger than max, the result is empty.
        QTest::newRow("broken range") << QSize(640, 480) << QSize(320, 240) << QSize(1, 1) << QList<QSize>{};
    }
    void sizesInRange()
    {
        QFETCH(QSize, min);
        QFETCH(QSize, max);
        QFETCH(QSize, step);
        QFETCH(QList<QSize>, sizes);
        QCOMPARE(video::SizesInRange(min, max, step), sizes);
    }

    // The stored name is matched to one of the device's codes through aliases, ignoring case, a
    // MEDIASUBTYPE_ prefix and surrounding spaces. An empty result means no match.
    void deviceFormat_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("code");
        const QStringList usb = {QStringLiteral("MJPG"), QStringLiteral("YUYV")};
        const QStringList card = {QStringLiteral("YU12"), QStringLiteral("UYVY"), QStringLiteral("BGR3"),
                                  QStringLiteral("GREY")};
        QTest::newRow("older name YUY2") << "YUY2" << usb << "YUYV";
        QTest::newRow("lower case") << "yuy2" << usb << "YUYV";
        QTest::newRow("with subtype prefix") << "MEDIASUBTYPE_MJPG" << usb << "MJPG";
        QTest::newRow("device's own code") << "YUYV" << usb << "YUYV";
        QTest::newRow("I420") << "I420" << card << "YU12";
        QTest::newRow("RGB24") << "RGB24" << card << "BGR3";
        // The spaces around Y800 are part of the stored text and must be trimmed.
        QTest::newRow("Y800") << " Y800 " << card << "GREY";
        QTest::newRow("UYVY") << "UYVY" << card << "UYVY";
        // I420 maps to YU12, which the usb list lacks, so the result is empty.
        QTest::newRow("not offered") << "I420" << usb << "";
        QTest::newRow("unknown") << "H264" << usb << "";
        // Empty input gives an empty result instead of the first offered code.
        QTest::newRow("empty") << "" << usb << "";
    }
    void deviceFormat()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, device);
        QFETCH(QString, code);
        QCOMPARE(video::DeviceFormatFor(stored, device), code);
    }
};

QTEST_MAIN(TestVideoDeviceLists)
#include "tst_video_device_lists.moc"
