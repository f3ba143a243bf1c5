#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/imaging/Jpeg.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The boxes the program decodes for: a thumbnail, the hover preview, the full-screen viewer.
const QList<QSize> Targets{{142, 107}, {640, 1016}, {1920, 1080}};

// Headroom of address space the decoding process gets above what it has mapped at the start:
// far below the 255 MiB one decode of a 65500 x 65500 header used to take.
constexpr long HeadroomMiB = 128;

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF));
    return image;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int markerAt(const QByteArray &jpeg, uchar marker)
{
    for (int i = 2; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg.at(i)) == 0xFF && uchar(jpeg.at(i + 1)) == marker)
            return i;
    return -1;
}

// A small real JPEG whose frame header claims another size: what a fuzzer or a damaged copy
// makes of a file, with far less data than the header promises.
QByteArray jpegClaiming(QSize claimed)
{
    QByteArray jpeg = imaging::encodeJpeg(gradient(64, 48), 80);
    const int sof = markerAt(jpeg, 0xC0);
    jpeg[sof + 5] = char(claimed.height() >> 8);
    jpeg[sof + 6] = char(claimed.height() & 0xFF);
    jpeg[sof + 7] = char(claimed.width() >> 8);
    jpeg[sof + 8] = char(claimed.width() & 0xFF);
    return jpeg;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real 1 x 1 PNG whose header (with a valid checksum) claims another size.
QByteArray pngClaiming(QSize claimed)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height.
    const auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put32(16, quint32(claimed.width()));
    put32(20, quint32(claimed.height()));
    put32(29, crc32(png.mid(12, 17)));
    return png;
}

// The damages a JPEG meets in a clinic's folders, each followed by a good picture in the tests.
QByteArray damaged(const QByteArray &good, const QString &kind)
{
    QByteArray bad = good;
    const int sos = markerAt(bad, 0xDA);
    if (kind == QLatin1String("huffman table")) {
        // Counts that add up to more codes than a table can hold.
        const int dht = markerAt(bad, 0xC4);
        for (int i = 0; i < 16; ++i)
            bad[dht + 5 + i] = char(0xFF);
    } else if (kind == QLatin1String("truncated")) {
        bad.truncate(sos + (bad.size() - sos) / 3);
    } else if (kind == QLatin1String("scan bytes")) {
        for (int i = sos + 40; i < bad.size() - 2; i += 97)
            bad[i] = char(0xFF ^ uchar(bad.at(i)));
    } else if (kind == QLatin1String("marker in the scan")) {
        bad[sos + 60] = char(0xFF);
        bad[sos + 61] = char(0xC0);
    } else if (kind == QLatin1String("no picture")) {
        bad = "not a picture at all";
    }
    return bad;
}

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == field && (status >> value))
            return value;
    return -1;
}

// The child's side: decode every file for every target inside a bounded address space and
// print one line per decode; an allocation the limit refuses ends a careless decoder here.
int decodeUnderLimit(int argc, char **argv)
{
    // Qt's smooth scaling hands slices of a large picture to a pool of threads and waits for
    // them; started under the limit, a thread may fail to start and the wait never end. Start
    // them first, so the limit bounds the decoding and not the threads' stacks.
    QImage warm(2048, 2048, QImage::Format_RGB32);
    warm.fill(Qt::gray);
    warm = warm.scaled(1024, 1024, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer's own mappings need an unbounded address space; there the sizes of the
    // results alone tell a careless decoder.)
    const rlim_t limit = rlim_t(statusKiB("VmSize:") + HeadroomMiB * 1024) * 1024;
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0)
        return 3;
#endif
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        for (const QSize target : Targets) {
            QSize original;
            const QImage image = DecodeScaledImage(path, target, &original);
            std::printf("%s %dx%d %d %d %d %d\n", qPrintable(QFileInfo(path).fileName()),
                        target.width(), target.height(), image.width(), image.height(),
                        original.width(), original.height());
        }
    }
    std::fflush(stdout);
    return 0;
}

struct Decoded
{
    QSize image;
    QSize original;
};

} // namespace

class TestStripDecoder : public QObject
{
    Q_OBJECT

private slots:
    // The reproducers, decoded in a child process whose address space is bounded: the wide
    // picture is decoded small, the huge headers are refused with a log line, the truncated
    // files give at most a small picture, and nothing ends the process.
    void reproducersUnderAMemoryLimit()
    {
        QTemporaryDir dir;
        const auto file = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
        QByteArray widePng;
        {
            QBuffer buffer(&widePng);
            buffer.open(QIODevice::WriteOnly);
            QImage wide(20000, 1, QImage::Format_RGB32);
            wide.fill(Qt::darkRed);
            QVERIFY(wide.save(&buffer, "PNG"));
        }
        QVERIFY(widePng.size() < 1000);
        write(file("wide.jpg"), widePng);
        write(file("huge.jpg"), jpegClaiming({65500, 65500}));
        write(file("hugepng.jpg"), pngClaiming({30000, 30000}));
        write(file("truncated.jpg"), jpegClaiming({9000, 9000}));
        const QByteArray real = imaging::encodeJpeg(gradient(1920, 1080), 80);
        write(file("cut.jpg"), real.left(real.size() / 2));

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--decode-limited"), file("wide.jpg"), file("huge.jpg"),
                     file("hugepng.jpg"), file("truncated.jpg"), file("cut.jpg")});
        QVERIFY(child.waitForFinished(120000));
        const QString log = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(log));

        QHash<QString, Decoded> results;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 6)
                results.insert(QString::fromLatin1(f[0] + ' ' + f[1]),
                               {QSize(f[2].toInt(), f[3].toInt()), QSize(f[4].toInt(), f[5].toInt())});
        }
        QCOMPARE(results.size(), 5 * int(Targets.size()));
        for (const QSize target : Targets) {
            const QString t = QStringLiteral(" %1x%2").arg(target.width()).arg(target.height());
            const Decoded wide = results.value(QStringLiteral("wide.jpg") + t);
            QCOMPARE(wide.original, QSize(20000, 1));
            QVERIFY2(wide.image.width() >= 1 && wide.image.width() <= 2 * target.width()
                         && wide.image.height() == 1,
                     qPrintable(t));
            for (const char *refused : {"huge.jpg", "hugepng.jpg"}) {
                const Decoded r = results.value(QString::fromLatin1(refused) + t);
                QVERIFY2(r.image.isEmpty() && !r.original.isValid(), refused);
            }
            for (const char *cut : {"truncated.jpg", "cut.jpg"}) {
                const Decoded r = results.value(QString::fromLatin1(cut) + t);
                QVERIFY2(qint64(r.image.width()) * r.image.height()
                             <= 4 * qint64(target.width()) * target.height(),
                         cut);
            }
            QVERIFY(!results.value(QStringLiteral("cut.jpg") + t).image.isEmpty());
        }
        for (const char *refused : {"huge.jpg", "hugepng.jpg"})
            QVERIFY2(log.contains(QLatin1String("not decoded")) && log.contains(QLatin1String(refused)),
                     qPrintable(log));
    }

    // A damaged file never spoils the decoding of the good ones after it on the same thread.
    void damagedThenGood_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("placeholder"); // false: the decoder still makes a picture of it
        QTest::newRow("huffman table") << QStringLiteral("huffman table") << true;
        QTest::newRow("truncated") << QStringLiteral("truncated") << false;
        QTest::newRow("scan bytes") << QStringLiteral("scan bytes") << false;
        QTest::newRow("marker in the scan") << QStringLiteral("marker in the scan") << false;
        QTest::newRow("no picture") << QStringLiteral("no picture") << true;
    }
    void damagedThenGood()
    {
        QFETCH(QString, damage);
        QFETCH(bool, placeholder);
        const QByteArray good = imaging::encodeJpeg(gradient(320, 240), 85);
        const QByteArray bad = damaged(good, damage);
        QVERIFY(bad != good);
        for (const QSize box : {QSize(), QSize(142, 107)}) {
            imaging::decodeJpeg(bad, box);
            QSize original;
            QString error;
            const QImage image = imaging::decodeJpeg(good, box, &error, &original);
            QVERIFY2(!image.isNull(), qPrintable(error));
            QCOMPARE(original, QSize(320, 240));
            QVERIFY(qAbs(image.pixelColor(image.width() / 2, image.height() / 2).red() - 127) < 12);
        }

        // Through the strip, whose decodes share a worker thread: the damaged picture gets the
        // placeholder, every good one its thumbnail.
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            paths << dir.filePath(QStringLiteral("%1.jpg").arg(i));
            write(paths.last(), i == 1 ? bad : good);
        }
        ThumbStripModel model;
        model.setMaxDecodeThreads(1);
        QSignalSpy finished(&model, &ThumbStripModel::thumbnailsFinished);
        model.appendFiles(paths);
        QVERIFY(finished.wait(10000));
        for (int row : {0, 2, 3}) {
            QVERIFY(!model.decodeFailed(row));
            QCOMPARE(model.originalSize(row), QSize(320, 240));
        }
        QCOMPARE(model.decodeFailed(1), placeholder);
        if (placeholder) {
            QCOMPARE(model.thumbnail(1), PlaceholderThumbnail(ThumbStripModel::ThumbSize));
            QVERIFY(!model.originalSize(1).isValid());
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--decode-limited") == 0)
        return decodeUnderLimit(argc, argv);
    QApplication app(argc, argv);
    TestStripDecoder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_strip_decoder.moc"
