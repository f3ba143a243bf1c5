/*
 * Drives the marker screen TFrmImgPosFlag and PositionMarkCommands against a blank database
 * fixture. init writes two marker pictures and one unreadable file into the workstation marker
 * folder, and three white 200 x 150 images into the fixture folder. Controls clicks the list, the
 * picture and the colour grid. The commands' exec hook stands in for the modal run of the screen
 * and returns a dialog result, which mark() then acts on. The tests then read PatientImagePos and
 * the fixture's log of shown messages, whose answers are queued in advance.
 */
#include "common/imaging/MarkerPictureView.h"
#include "common/imaging/PositionMarkCommands.h"
#include "common/imaging/PositionMarks.h"
#include "common/imaging/UImgPosFlag.h"
#include "platform/sql/Database.h"
#include "platform/ui/ColorGrid.h"
#include "tests/support/BlankDbFixture.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Examination key given to every command and every stored row; FindPositionMark looks rows up
// under it.
const QString Exam = QStringLiteral("20240101-000001");
// QImage::pixel returns opaque ARGB, so these constants carry alpha FF. Red is what mark colour
// number 0x0000FF reads as, and Navy is what 0x800000 reads as.
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Navy = 0xFF000080;

void writePicture(const QString &path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The parent folder is created first because QImage::save does not create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(image.save(path, "JPG", 95));
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The screen's controls, by their names.
struct Controls
{
    // The controls are found once, by object name, so a Controls must be built from a screen that
    // already has its children.
    explicit Controls(TFrmImgPosFlag &s)
        : save(s.findChild<QPushButton *>(QStringLiteral("sbSaveFlag"))),
          all(s.findChild<QPushButton *>(QStringLiteral("sbDelFlag"))),
          exit(s.findChild<QPushButton *>(QStringLiteral("sbExit"))),
          list(s.findChild<QListWidget *>(QStringLiteral("lbFlagImgList"))),
          picture(s.findChild<MarkerPictureView *>(QStringLiteral("imgFlag"))),
          grid(s.findChild<ui::ColorGrid *>(QStringLiteral("cgColor")))
    {
    }
    void choose(const QString &entry) const
    {
        const QList<QListWidgetItem *> items = list->findItems(entry, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        // The click goes to the viewport at the item's centre, as a user's would, so the screen
        // sees a real selection change. If the entry is missing, the QVERIFY above ends the helper
        // before the click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.first()).center());
    }
    void clickPicture(QPoint at, Qt::MouseButton button = Qt::LeftButton) const
    {
        // Points are given in widget coordinates, and the tests read them back as picture pixels:
        // a click at (20, 30) is checked at markerPicture().pixel(20, 30).
        QTest::mouseClick(picture, button, {}, at);
    }
    void clickColour(int cell) const
    {
        // With the standard 16-colour order used here, cell 9 is red and cell 4 is navy.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(cell).center());
    }
    QPushButton *save, *all, *exit;
    QListWidget *list;
    MarkerPictureView *picture;
    ui::ColorGrid *grid;
};

} // namespace

class TestMarksScreen : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so each test starts with an empty database and an
    // empty message log.
    std::unique_ptr<testing::BlankDbFixture> fx;
    QString markers, image1, image2, image3;

    // The exec and deselectAll hooks are left unset; each test installs the ones it needs.
    PositionMarkCommands commands(const QStringList &selected, bool showOnly = false) const
    {
        PositionMarkCommands c;
        c.db = &fx->db;
        c.jcbh = Exam;
        c.selected = selected;
        c.markerFolder = markers;
        c.showOnly = showOnly;
        return c;
    }
    int rowCount() const
    {
        // Counts rows of every examination; only Exam is ever written here.
        return fx->db.scalar(QStringLiteral("SELECT COUNT(*) FROM PatientImagePos")).toInt();
    }
    void store(const QString &picName, int x, int y, qint64 colour, const QString &marker)
    {
        PositionMark m;
        m.x = x;
        m.y = y;
        m.color = colour;
        m.image = marker;
        // Writes one row for one picture name, the way the 标注图片 result does.
        SaveImagePositions(fx->db, Exam, {picName}, m, MarkMode::First);
    }

private slots:
    void init()
    {
        fx = std::make_unique<testing::BlankDbFixture>();
        markers = WorkstationMarkerFolder();
        writePicture(markers + QStringLiteral("/甲.jpg"), QSize(120, 100), Qt::white);
        writePicture(markers + QStringLiteral("/乙.jpg"), QSize(80, 60), Qt::white);
        // A file with a picture's name but text content, used for a marker that cannot be loaded.
        QFile bad(markers + QStringLiteral("/坏.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("no picture");
        bad.close();
        // Stored rows use the bare file name, so these images are looked up as "a1.jpg", "a2.jpg"
        // and "a3.jpg".
        image1 = fx->folder.file(QStringLiteral("img/a1.jpg"));
        image2 = fx->folder.file(QStringLiteral("img/a2.jpg"));
        image3 = fx->folder.file(QStringLiteral("img/a3.jpg"));
        for (const QString &path : {image1, image2, image3})
            writePicture(path, QSize(200, 150), Qt::white);
    }
    void cleanup() { fx.reset(); }

    // The mark buttons are enabled exactly when a point has been chosen on a chosen marker picture;
    // a point never carries over to another picture.
    void markButtons_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing chosen") << "" << false;
        QTest::newRow("picture only") << "list:甲.jpg" << false;
        QTest::newRow("point at the corner") << "list:甲.jpg click:0,0" << true;
        QTest::newRow("right button places it too") << "list:甲.jpg right:5,5" << true;
        QTest::newRow("point, then another picture")
            << "list:甲.jpg click:3,3 list:乙.jpg" << false;
        QTest::newRow("point on the other picture")
            << "list:甲.jpg click:3,3 list:乙.jpg click:1,1" << true;
        QTest::newRow("unreadable picture")
            << "list:甲.jpg click:3,3 list:坏.jpg click:1,1" << false;
        QTest::newRow("stored mark") << "stored:甲.jpg,4,5" << true;
        QTest::newRow("stored mark without position") << "stored:甲.jpg,-1,-1" << false;
        QTest::newRow("stored picture gone") << "stored:丙.jpg,4,5" << false;
    }
    void markButtons()
    {
        QFETCH(QString, steps);
        QFETCH(bool, enabled);
        TFrmImgPosFlag screen({markers, false});
        screen.setMarkerPictures(ListMarkerPictures(markers));
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const Controls c(screen);
        // Steps are separated by spaces. "list:name" picks a list entry, "stored:name,x,y" hands
        // the screen a stored mark, and any other kind clicks the picture at x,y, with the right
        // button for "right". For example, "list:甲.jpg click:3,3 list:乙.jpg" leaves no point,
        // because the point was made on 甲.jpg.
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString kind = step.section(QLatin1Char(':'), 0, 0);
            const QStringList args = step.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
            if (kind == QLatin1String("list")) {
                c.choose(args.at(0));
            } else if (kind == QLatin1String("stored")) {
                PositionMark m;
                m.image = args.at(0);
                m.x = args.at(1).toInt();
                m.y = args.at(2).toInt();
                screen.showStoredMark(m);
            } else {
                c.clickPicture(QPoint(args.at(0).toInt(), args.at(1).toInt()),
                               kind == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton);
            }
        }
        QCOMPARE(c.save->isEnabled(), enabled);
        QCOMPARE(c.all->isEnabled(), enabled);
        const PositionMark chosen = screen.chosenMark();
        // The buttons and chosenMark() must agree: enabled exactly when the mark has both a
        // position and a picture.
        QCOMPARE(chosen.hasPosition() && !chosen.image.isEmpty(), enabled);
        // When the buttons are off but a picture is still chosen, the earlier point has been
        // dropped rather than the picture.
        if (!enabled && !chosen.image.isEmpty())
            QVERIFY(!chosen.hasPosition());
    }

    // The square is 10 x 10 in the mark's colour on the marker picture, the key 40 x 40 in the
    // bottom-right corner of the image; neither file changes. A colour chosen in the grid counts
    // from the next click on the picture.
    void squareAndKeyOnScreenOnly()
    {
        // The file bytes are kept so the end of the test can show that drawing touched only the
        // on-screen copies.
        const QByteArray imageBytes = bytesOf(image1);
        const QByteArray markerBytes = bytesOf(markers + QStringLiteral("/甲.jpg"));
        TFrmImgPosFlag screen({markers, false});
        screen.setMarkerPictures(ListMarkerPictures(markers));
        // Set before show, so the key can be drawn on this image.
        screen.FCurrentImage = image1;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const Controls c(screen);
        c.choose(QStringLiteral("甲.jpg"));
        c.clickPicture(QPoint(20, 30));
        QCOMPARE(screen.markerPicture().pixel(20, 30),
                 qRgb(0, 0, 0)); // black until a colour is chosen

        // Choosing a colour leaves the existing square alone; the colour applies from the next
        // click.
        c.clickColour(9); // red
        QCOMPARE(screen.markerPicture().pixel(20, 30), qRgb(0, 0, 0));
        // On the 120 x 100 picture a square at (110, 95) would cover 110..119 by 95..104, so it is
        // clipped to 110..119 by 95..99. That is why (119, 99) is red while (109, 95) and (110,
        // 94) are not.
        c.clickPicture(QPoint(110, 95));
        const QImage marker = screen.markerPicture();
        QCOMPARE(marker.size(), QSize(120, 100));
        // Only one square is shown at a time; the earlier black one has been redrawn away.
        QVERIFY(marker.pixel(20, 30) != qRgb(0, 0, 0)); // the earlier square is gone
        QCOMPARE(marker.pixel(110, 95), Red);
        QCOMPARE(marker.pixel(119, 99), Red); // clipped at the edges
        QVERIFY(marker.pixel(109, 95) != Red);
        QVERIFY(marker.pixel(110, 94) != Red);
        const QImage current = screen.currentPicture();
        QCOMPARE(current.size(), QSize(200, 150));
        // The key covers x 160..199 and y 110..149 of the 200 x 150 image; (159, 149) and (199,
        // 109) lie just outside it.
        QCOMPARE(current.pixel(160, 110), Red);
        QCOMPARE(current.pixel(199, 149), Red);
        QVERIFY(current.pixel(159, 149) != Red);
        QVERIFY(current.pixel(199, 109) != Red);
        QCOMPARE(screen.chosenMark().color, qint64(0x0000FF));
        QCOMPARE(bytesOf(image1), imageBytes);
        QCOMPARE(bytesOf(markers + QStringLiteral("/甲.jpg")), markerBytes);
    }

    void markRequiresSelection()
    {
        bool shown = false;
        // With nothing selected, mark() shows one message and never calls exec.
        PositionMarkCommands cmd = commands({});
        cmd.exec = [&](TFrmImgPosFlag &) {
            shown = true;
            return int(QDialog::Accepted);
        };
        cmd.mark();
        QVERIFY(!shown);
        QCOMPARE(fx->messages().shown.size(), 1);
        QCOMPARE(fx->messages().shown.first().text, QStringLiteral("请先选择需要进行标注的图片！"));
    }

    // 标注图片 marks the first image in the order of selection, 标注所有图片 every selected one
    // with the same mark; cancelling stores nothing. Stored marks drop the strip's selection.
    void markModes_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("标注图片") << int(QDialog::Accepted) << QStringList{"a2.jpg"};
        QTest::newRow("标注所有图片")
            << int(TFrmImgPosFlag::MarkAll) << QStringList{"a2.jpg", "a3.jpg", "a1.jpg"};
        QTest::newRow("取消退出") << int(QDialog::Rejected) << QStringList{};
    }
    void markModes()
    {
        QFETCH(int, result);
        QFETCH(QStringList, marked);
        int deselected = 0;
        // The selection order is deliberately not file order. The screen opens on the first
        // selected image, 标注图片 marks only that one, and 标注所有图片 marks all three.
        PositionMarkCommands cmd = commands({image2, image3, image1});
        cmd.deselectAll = [&] { ++deselected; };
        QString opened;
        cmd.exec = [&](TFrmImgPosFlag &screen) {
            opened = screen.FCurrentImage;
            const Controls c(screen);
            c.choose(QStringLiteral("乙.jpg"));
            c.clickColour(4); // navy
            c.clickPicture(QPoint(12, 34));
            return result;
        };
        cmd.mark();
        QCOMPARE(opened, image2);
        QCOMPARE(rowCount(), marked.size());
        for (const QString &name : marked) {
            const std::optional<PositionMark> m = FindPositionMark(fx->db, Exam, name);
            QVERIFY2(m, qPrintable(name));
            QCOMPARE(m->x, 12);
            QCOMPARE(m->y, 34);
            // The size is never set by the test; 10 is what the screen stores.
            QCOMPARE(m->size, 10);
            QCOMPARE(m->color, qint64(0x800000));
            QCOMPARE(m->image, QStringLiteral("乙.jpg"));
        }
        // After anything is stored, the strip's selection is dropped exactly once; on cancel it is
        // kept.
        QCOMPARE(deselected, marked.isEmpty() ? 0 : 1);
        QVERIFY(fx->messages().shown.isEmpty());
    }

    // An image with a mark opens on it: its picture chosen, its square drawn in its colour and the
    // key on the image; saving again replaces the row.
    void storedMarkOpensAndIsReplaced()
    {
        // The stored marker name has surrounding spaces; the screen still finds the 甲.jpg entry,
        // and saving again writes the trimmed name.
        store(QStringLiteral("a1.jpg"), 30, 40, 0x800000, QStringLiteral(" 甲.jpg "));
        PositionMarkCommands cmd = commands({image1});
        cmd.exec = [&](TFrmImgPosFlag &screen) {
            screen.show();
            const Controls c(screen);
            // QCOMPARE and QVERIFY end with a bare return on failure, which cannot compile inside
            // the int-returning exec hook, so the checks run in a void lambda.
            [&] {
                QCOMPARE(c.list->currentItem()->text(), QStringLiteral("甲.jpg"));
                // The navy square spans (30, 40) to (39, 49); the key's point (180, 130) lies in
                // the image's bottom-right 40 x 40.
                QCOMPARE(screen.markerPicture().pixel(30, 40), Navy);
                QCOMPARE(screen.markerPicture().pixel(39, 49), Navy);
                QCOMPARE(screen.currentPicture().pixel(180, 130), Navy);
                QVERIFY(c.save->isEnabled());
            }();
            c.clickPicture(QPoint(50, 60)); // same colour, new place
            return int(QDialog::Accepted);
        };
        cmd.mark();
        // Saving again replaces the row instead of adding a second one.
        QCOMPARE(rowCount(), 1);
        const PositionMark m = *FindPositionMark(fx->db, Exam, QStringLiteral("a1.jpg"));
        QCOMPARE(QPoint(m.x, m.y), QPoint(50, 60));
        QCOMPARE(m.color, qint64(0x800000));
        QCOMPARE(m.image, QStringLiteral("甲.jpg"));
    }

    // A stored mark whose picture is gone opens with no picture chosen and nothing drawn, and
    // leaving without a new point keeps the stored row.
    void storedMarkOnMissingPicture()
    {
        store(QStringLiteral("a1.jpg"), 30, 40, 0x0000FF, QStringLiteral("丙.jpg"));
        PositionMarkCommands cmd = commands({image1});
        cmd.exec = [&](TFrmImgPosFlag &screen) {
            screen.show();
            const Controls c(screen);
            [&] {
                QCOMPARE(c.list->currentRow(), -1);
                QVERIFY(screen.markerPicture().isNull());
                // Zero red pixels means no key was drawn on the image.
                QCOMPARE(countRed(screen.currentPicture()), 0);
                QVERIFY(!c.save->isEnabled());
                QVERIFY(!c.all->isEnabled());
            }();
            // MarkAll without a new point must leave the stored row as it was.
            return int(TFrmImgPosFlag::MarkAll);
        };
        cmd.mark();
        QCOMPARE(FindPositionMark(fx->db, Exam, QStringLiteral("a1.jpg"))->image,
                 QStringLiteral("丙.jpg"));
    }

    // The viewer's form only shows: no mark buttons, "关闭退出(&X)", a stored mark that neither the
    // list, the picture nor the grid can change, and nothing stored whatever the result.
    void viewerOnlyShows()
    {
        store(QStringLiteral("a1.jpg"), 30, 40, 0x800000, QStringLiteral("甲.jpg"));
        const QStringList before = {
            FindPositionMark(fx->db, Exam, QStringLiteral("a1.jpg"))->image};
        // Neither accepting result stores anything or drops the selection in the viewer's form.
        for (int result : {int(QDialog::Accepted), int(TFrmImgPosFlag::MarkAll)}) {
            int deselected = 0;
            PositionMarkCommands cmd = commands({image1, image2}, true);
            cmd.deselectAll = [&] { ++deselected; };
            cmd.exec = [&](TFrmImgPosFlag &screen) {
                screen.show();
                const Controls c(screen);
                [&] {
                    QVERIFY(c.save->isHidden());
                    QVERIFY(c.all->isHidden());
                    QCOMPARE(c.exit->text(), QStringLiteral("关闭退出(&X)"));
                    // Each of these tries to change colour, picture or point; the checks below
                    // show that none of them takes effect.
                    c.clickColour(9);
                    c.choose(QStringLiteral("乙.jpg"));
                    c.clickPicture(QPoint(5, 5));
                    QCOMPARE(c.list->currentItem()->text(), QStringLiteral("甲.jpg"));
                    QCOMPARE(screen.markerPicture().size(), QSize(120, 100));
                    QCOMPARE(screen.markerPicture().pixel(30, 40), Navy);
                    QVERIFY(screen.markerPicture().pixel(5, 5) != Navy);
                    QCOMPARE(screen.currentPicture().pixel(199, 149), Navy);
                }();
                return result;
            };
            cmd.mark();
            QCOMPARE(deselected, 0);
        }
        QCOMPARE(rowCount(), 1);
        const PositionMark m = *FindPositionMark(fx->db, Exam, QStringLiteral("a1.jpg"));
        QCOMPARE(QPoint(m.x, m.y), QPoint(30, 40));
        QCOMPARE(m.color, qint64(0x800000));

        // Without a stored mark the viewer's operator may try a point; it is not kept.
        PositionMarkCommands cmd = commands({image2}, true);
        cmd.exec = [&](TFrmImgPosFlag &screen) {
            const Controls c(screen);
            c.choose(QStringLiteral("乙.jpg"));
            c.clickColour(9);
            c.clickPicture(QPoint(5, 5));
            // The square comes out black although red was chosen: the grid choice does not apply
            // in the viewer's form, and the point is not saved.
            [&] { QCOMPARE(screen.markerPicture().pixel(5, 5), qRgb(0, 0, 0)); }();
            return int(QDialog::Accepted);
        };
        cmd.mark();
        QCOMPARE(rowCount(), 1);
    }

    // Clearing asks only when more than one image is selected; anything but Yes keeps the marks.
    void clearing_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        QTest::newRow("none selected")
            << QStringList{} << int(ui::Yes) << QStringLiteral("请选择需要清除标注的图片。") << 3;
        QTest::newRow("one, no question") << QStringList{"a1"} << int(ui::No) << QString() << 2;
        // Answering Yes clears a1 and a2, leaving only a3's row.
        QTest::newRow("two, yes") << QStringList{"a1", "a2"} << int(ui::Yes)
                                  << QStringLiteral("您真的要清除选中的 2 张图片的标注吗？") << 1;
        QTest::newRow("two, no") << QStringList{"a1", "a2"} << int(ui::No)
                                 << QStringLiteral("您真的要清除选中的 2 张图片的标注吗？") << 3;
        QTest::newRow("three, cancel")
            << QStringList{"a1", "a2", "a3"} << int(ui::Cancel)
            << QStringLiteral("您真的要清除选中的 3 张图片的标注吗？") << 3;
    }
    void clearing()
    {
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(int, left);
        for (const char *name : {"a1.jpg", "a2.jpg", "a3.jpg"})
            store(QLatin1String(name), 1, 1, 0, QStringLiteral("甲.jpg"));
        QStringList paths;
        for (const QString &s : selected)
            paths << fx->folder.file(QStringLiteral("img/") + s + QStringLiteral(".jpg"));
        // The answer is queued before clear() so that the fixture's question box returns it; cases
        // without a question leave it unused.
        fx->messages().answers.enqueue(answer);
        commands(paths).clear();
        QCOMPARE(rowCount(), left);
        QCOMPARE(fx->messages().shown.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(fx->messages().shown.first().text, message);
            // The caption is checked only for questions; the other messages are not checked for
            // one.
            if (fx->messages().shown.first().kind == ui::MessageKind::Question)
                QCOMPARE(fx->messages().shown.first().caption, QStringLiteral("请您确认"));
        }
    }

    // A database failure is shown and stores nothing.
    void saveFailureIsShown()
    {
        // The trigger aborts only a3.jpg's insert. Zero rows afterwards show that a1.jpg's row
        // from the same save is not kept either.
        fx->db.execScript(QStringLiteral(
            "CREATE TRIGGER fail BEFORE INSERT ON PatientImagePos WHEN NEW.picname = 'a3.jpg' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
        PositionMarkCommands cmd = commands({image1, image3});
        cmd.exec = [&](TFrmImgPosFlag &screen) {
            const Controls c(screen);
            c.choose(QStringLiteral("甲.jpg"));
            c.clickPicture(QPoint(1, 1));
            return int(TFrmImgPosFlag::MarkAll);
        };
        cmd.mark();
        QCOMPARE(rowCount(), 0);
        QCOMPARE(fx->messages().shown.size(), 1);
        QCOMPARE(fx->messages().shown.first().kind, ui::MessageKind::Error);
    }

private:
    static int countRed(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == Red;
        return n;
    }
};

QTEST_MAIN(TestMarksScreen)
#include "tst_marks_screen.moc"
