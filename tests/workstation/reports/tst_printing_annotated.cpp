/*
 * Tests the annotated print row that FillPrintTemp writes into PrintTempTable, and the drawing of
 * coloured squares by AnnotatedMarkerPicture. A Fixture builds an app folder with a fresh print
 * temp database, two white 100×80 marker pictures and a PrintRowInput holding one saved row. Each
 * test then fills the strip of photos and the position marks. It reads columns back as images and
 * probes pixel colours with a tolerance for JPEG loss. templateNames checks the file name and
 * error text that ChooseAnnotatedReportTemplate gives for each paper, names flag and photo count.
 */
#include "common/BlankDatabase.h"
#include "platform/sql/Database.h"
#include "tests/support/TestFolder.h"
#include "common/printing/ReportPrinting.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

// The tests hand these to mark() as PositionMark colours and expect them back as Qt::red, Qt::blue
// and Qt::green pixels.
constexpr qint64 Red = 0x000000FF;  // 0x00BBGGRR
constexpr qint64 Blue = 0x00FF0000;
constexpr qint64 Green = 0x0000FF00;

// Serves for both the marker pictures and the photos, and returns the full path so it can go
// straight into a strip entry.
QString whitePicture(const QString &dir, const QString &name, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QString path = QDir(dir).filePath(name);
    img.save(path, "JPG", 100);
    return path;
}

PositionMark mark(const QString &picName, int x, int y, qint64 color,
                  const QString &image = QStringLiteral("正面.jpg"))
{
    PositionMark m;
    m.picName = picName;
    m.x = x;
    m.y = y;
    m.color = color;
    m.image = image;
    return m;
}

// JPEG at quality 100 moves a pure colour by a few steps only.
bool near(const QImage &img, QPoint at, QColor want)
{
    // Every channel must be within 23 steps of the wanted one. A red read back as (240, 10, 5)
    // passes, while (200, 0, 0) fails.
    const QColor got = img.pixelColor(at);
    return qAbs(got.red() - want.red()) < 24 && qAbs(got.green() - want.green()) < 24 &&
           qAbs(got.blue() - want.blue()) < 24;
}

} // namespace

// The print row of an annotated report: photos with their colour keys, the marker picture with
// the squares of the printed photos, and names beside their own photos.
class TestPrintingAnnotated : public QObject
{
    Q_OBJECT

private:
    // Each test builds its own Fixture, so the folder, the database and the marker pictures never
    // carry over between tests.
    struct Fixture
    {
        testing::TestAppFolder folder;
        sql::Database temp;
        QString markers;
        PrintRowInput in;

        Fixture()
        {
            // The database is created and then opened from the same path. column() reads
            // PrintTempTable through this connection.
            CreatePrintTempDatabase(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
            temp.open(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
            // The marker folder sits inside the test app folder. Both pictures are 100×80, which
            // is the size the diagram checks expect.
            markers = folder.file(QStringLiteral("标注图片"));
            QDir().mkpath(markers);
            whitePicture(markers, QStringLiteral("正面.jpg"), QSize(100, 80));
            whitePicture(markers, QStringLiteral("背面.jpg"), QSize(100, 80));
            // The saved row has the single column jcbh, holding the same examination number as
            // in.jcbh.
            in.jcbh = QStringLiteral("20261212-000001");
            in.savedRow.columns = {QStringLiteral("jcbh")};
            in.savedRow.rows = {{in.jcbh}};
            in.annotated = true;
            in.markerFolder = markers;
        }
        QString photo(const QString &name)
        {
            return whitePicture(folder.path(), name, QSize(64, 48));
        }
        // Runs FillPrintTemp again on every call, so changes to in between calls show in the
        // result. A null or empty column yields a null QImage.
        QImage column(const QString &name)
        {
            FillPrintTemp(temp, in);
            const QByteArray bytes =
                temp.scalar(QStringLiteral("SELECT %1 FROM PrintTempTable").arg(name)).toByteArray();
            return QImage::fromData(bytes);
        }
    };

private slots:
    void squaresAndKeys()
    {
        Fixture f;
        // Each strip entry is a photo path, a selected flag and the name printed beside it. Only
        // a.jpg has a name differing from its file, and Tip1 checks it.
        f.in.strip = {{f.photo(QStringLiteral("a.jpg")), true, QStringLiteral("左乳")},
                      {f.photo(QStringLiteral("b.jpg")), true, QStringLiteral("b.jpg")},
                      {f.photo(QStringLiteral("c.jpg")), true, QStringLiteral("c.jpg")},
                      {f.photo(QStringLiteral("d.jpg")), true, QStringLiteral("d.jpg")},
                      {f.photo(QStringLiteral("e.jpg")), true, QStringLiteral("e.jpg")}};
        // B.JPG differs from b.jpg only in case, and the blue square is still expected. Square c
        // lies on the back picture, d has no position, and e.jpg has no mark at all.
        f.in.marks = {mark(QStringLiteral("a.jpg"), 0, 0, Red),
                      mark(QStringLiteral("B.JPG"), 95, 75, Blue),          // clipped at the corner
                      mark(QStringLiteral("c.jpg"), 40, 40, Green, QStringLiteral("背面.jpg")),
                      mark(QStringLiteral("d.jpg"), -1, -1, Green)};         // no position

        // The squares to the pixel, before JPEG blurs their edges.
        const QImage exact = AnnotatedMarkerPicture(f.markers, f.in.marks, f.in.marks);
        // The diagram keeps the size of the marker picture it is drawn on.
        QCOMPARE(exact.size(), QSize(100, 80));
        // Each square is 10 pixels wide from its mark: red at (0,0) fills up to (9,9), so (10,0)
        // and (0,10) stay white. Blue at (95,75) covers only (95..99, 75..79) and is cut off at
        // the picture's edge.
        for (const auto &[at, colour] : {std::pair{QPoint(0, 0), QColor(Qt::red)}, {{9, 9}, Qt::red},
                                         {{10, 0}, Qt::white}, {{0, 10}, Qt::white},
                                         {{95, 75}, Qt::blue}, {{99, 79}, Qt::blue},
                                         {{94, 79}, Qt::white}, {{99, 74}, Qt::white},
                                         {{45, 45}, Qt::white}}) // the mark of another picture
            QVERIFY2(near(exact, at, colour), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));

        // In the print row only the printed photos' marks, and their keys.
        const QImage marker = f.column(QStringLiteral("photo10"));
        // photo10 holds the diagram in the print row. The probes sit inside the squares, away from
        // edges that JPEG blurs.
        QCOMPARE(marker.size(), QSize(100, 80));
        QVERIFY(near(marker, {4, 4}, Qt::red));
        QVERIFY(near(marker, {14, 14}, Qt::white));
        QVERIFY(near(marker, {97, 77}, Qt::blue));
        QVERIFY(near(marker, {45, 45}, Qt::white));

        // a.jpg's red key shows at the photo's bottom-right corner and at (26,10), but (20,4)
        // stays white.
        const QImage a = f.column(QStringLiteral("photo1"));
        QVERIFY(near(a, {63, 47}, Qt::red));
        QVERIFY(near(a, {26, 10}, Qt::red));
        QVERIFY(near(a, {20, 4}, Qt::white));
        // b.jpg still gets its blue key although its square was clipped on the diagram.
        QVERIFY(near(f.column(QStringLiteral("photo2")), {40, 30}, Qt::blue));
        for (int k : {3, 4, 5}) // another picture, no position, no mark
            QVERIFY2(near(f.column(QStringLiteral("photo%1").arg(k)), {63, 47}, Qt::white), qPrintable(QString::number(k)));
        // Tip1 carries the name from the strip entry of the first printed photo.
        QCOMPARE(f.temp.scalar(QStringLiteral("SELECT Tip1 FROM PrintTempTable")).toString(), QStringLiteral("左乳"));
    }

    // Five photos at most, the first existing selected ones in strip order; the diagram shows
    // their squares only, and the names go with their photos.
    void fivePhotosInStripOrder()
    {
        Fixture f;
        // A selected entry whose file does not exist comes first. It is skipped, so it takes no
        // photo slot and no name.
        f.in.strip.append({f.folder.file(QStringLiteral("gone.jpg")), true, QStringLiteral("缺失")});
        // Six existing photos p0..p5 get marks 15 pixels apart along the top: x = 0, 15, ..., 75.
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            f.in.strip.append({f.photo(name), true, QStringLiteral("部位%1").arg(i)});
            f.in.marks.append(mark(name, i * 15, 0, Red));
        }
        // Inserted between p0 and p1 but not selected, so it is passed over as well.
        f.in.strip.insert(2, {f.photo(QStringLiteral("x.jpg")), false, QStringLiteral("未选")});
        const QImage marker = f.column(QStringLiteral("photo10"));
        // Only p0..p4 are printed, so only their squares are drawn, for example p4's at x 60,
        // probed at (65,5).
        for (int i = 0; i < 5; ++i)
            QVERIFY(near(marker, {i * 15 + 5, 5}, Qt::red));
        // p5's square at x 75 is absent because the sixth photo is beyond the limit of five.
        QVERIFY(near(marker, {5 * 15 + 5, 5}, Qt::white));
        // No sixth photo column is filled.
        QVERIFY(f.temp.scalar(QStringLiteral("SELECT photo6 FROM PrintTempTable")).isNull());
        // Tip k holds 部位(k-1): the skipped missing and unselected entries do not shift the names
        // against the photos.
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(f.temp.scalar(QStringLiteral("SELECT Tip%1 FROM PrintTempTable").arg(k)).toString(),
                     QStringLiteral("部位%1").arg(k - 1));
    }

    // Each print starts from the marker file: the squares of the last patient never show, and
    // a missing picture leaves the diagram out rather than showing an old one.
    void markerPictureStartsClean()
    {
        Fixture f;
        f.in.strip = {{f.photo(QStringLiteral("a.jpg")), true, QStringLiteral("a.jpg")}};
        f.in.marks = {mark(QStringLiteral("a.jpg"), 0, 0, Red)};
        // The first print draws the red square at the origin.
        QVERIFY(near(f.column(QStringLiteral("photo10")), {5, 5}, Qt::red));

        // After the marks change, (5,5) is white again, so the second print redraws from the
        // marker file rather than from the first print's output.
        f.in.marks = {mark(QStringLiteral("a.jpg"), 50, 50, Blue)};
        const QImage next = f.column(QStringLiteral("photo10"));
        QVERIFY(near(next, {5, 5}, Qt::white));
        QVERIFY(near(next, {55, 55}, Qt::blue));

        // With the front picture gone, photo10 is null both as an image and as the SQL value.
        QVERIFY(QFile::remove(QDir(f.markers).filePath(QStringLiteral("正面.jpg"))));
        QVERIFY(f.column(QStringLiteral("photo10")).isNull());
        QVERIFY(f.temp.scalar(QStringLiteral("SELECT photo10 FROM PrintTempTable")).isNull());
        // With no diagram a key would point at nothing.
        QVERIFY(near(f.column(QStringLiteral("photo1")), {63, 47}, Qt::white));
    }

    void templateNames_data()
    {
        // Each row gives a paper (0 for A4, 1 for B5), a names flag, a photo count, the expected
        // template file and the error shown while that file is missing.
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("names");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        // The error for counts outside 1..5, which also look for the five-photo template.
        const QString fewer = QStringLiteral("错误，找不到5幅照片的标注报告模板\r\r请酌情减少图片数量！");
        for (int paper : {0, 1})
            for (bool names : {false, true}) {
                // The prefix is N with names, then FA4- for A4 or F16K- for B5.
                const QString prefix = QString(names ? "N" : "") + (paper == 0 ? "FA4-" : "F16K-");
                // Counts 0 and 6 fall back to the five-photo file. For example, B5 with names and
                // 6 photos expects NF16K-5.frf and the shorter error.
                for (int n : {0, 1, 3, 5, 6})
                    QTest::addRow("%s%d", qPrintable(prefix), n)
                        << paper << names << n << prefix + QString::number(n < 1 || n > 5 ? 5 : n) + ".frf"
                        << (n < 1 || n > 5 ? fewer
                                           : QStringLiteral("错误，找不到%1幅图片的标注报告模板\r\r"
                                                            "请酌情增减图片数量并确认报告模板存在！").arg(n));
            }
    }
    // Asks once with no template present, expecting an empty path and the error, then again after
    // an empty file with the expected name is created under RepMod.
    void templateNames()
    {
        QFETCH(int, paper);
        QFETCH(bool, names);
        QFETCH(int, count);
        QFETCH(QString, file);
        QFETCH(QString, error);
        testing::TestAppFolder folder;
        // Paper 1 selects ReportPaper::B5, whose files use the 16K prefix.
        const ReportPaper p = paper == 0 ? ReportPaper::A4 : ReportPaper::B5;
        const TemplateChoice missing = ChooseAnnotatedReportTemplate(folder.path(), p, names, count);
        QVERIFY(missing.path.isEmpty());
        QCOMPARE(missing.error, error);

        QDir(folder.path()).mkpath(QStringLiteral("RepMod"));
        QFile f(folder.file(QStringLiteral("RepMod/") + file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const TemplateChoice found = ChooseAnnotatedReportTemplate(folder.path(), p, names, count);
        // Once the file exists, no error is given and the returned path ends in that file name.
        QCOMPARE(found.error, QString());
        QCOMPARE(QFileInfo(found.path).fileName(), file);
    }
};

QTEST_MAIN(TestPrintingAnnotated)
#include "tst_printing_annotated.moc"
