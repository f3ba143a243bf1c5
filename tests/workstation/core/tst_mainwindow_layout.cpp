// The main window at its fixed width of 1016 pixels and on a wider screen: every entry field holds
// what is typed into it, the fields grow with the window, and the symbol column shows all of its
// buttons. Placed by its settings on a 1280 × 1024 screen (an X server without a window manager:
// no frames), the window ends at the bottom of the work area and keeps its size; the thumbnails,
// the recordings' names, the tabs' and the commands' captions show whole; the dialogs its commands
// open sit where they belong. Set TARNIX_SHOTS to a folder to keep a picture of each size.

#include "common/UAbout.h"
#include "common/imaging/ThumbDelegate.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WindowManager.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "tests/support/OffscreenScreen.h"
#include "tests/support/TestFolder.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/core/MainSettings.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/USysSetup.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/reports/UModList.h"
#include "workstation/reports/UReportPanel.h"
#include "workstation/reports/VocabularyCommands.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

namespace {

// The width a text needs in a line edit: its advance plus the edit's frame and text margins.
int neededWidth(const QWidget *w, const QString &text)
{
    return w->fontMetrics().horizontalAdvance(text) + 10;
}

// The part of the control that shows text: the edit of an editable combo box or a date picker.
const QWidget *textPart(const QWidget *w)
{
    if (auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->lineEdit())
        return combo->lineEdit();
    if (qobject_cast<const QDateEdit *>(w))
        return w->findChild<QLineEdit *>();
    return w;
}

struct MainWindowAt
{
    testing::TestAppFolder folder;
    testing::ScopedServices services;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFrmMain> main;

    explicit MainWindowAt(QSize size)
    {
        folder.createBlankDatabase();
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
        // Not placed at the fixed size: the window takes the size each case gives it.
        WriteSysParam(QStringLiteral("FixedScreenSize"), QStringLiteral("0"), QString());
        main = std::make_unique<TFrmMain>();
        main->setWindowState(Qt::WindowNoState);
        main->setMinimumSize(0, 0);
        main->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        main->setFixedSize(size);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QCoreApplication::processEvents();
        if (qEnvironmentVariableIsSet("TARNIX_SHOTS"))
            main->grab().save(QDir(qEnvironmentVariable("TARNIX_SHOTS"))
                                  .filePath(QStringLiteral("mainwindow_%1.png").arg(size.width())));
    }
    QWidget *field(const char *name) const
    {
        return main->entryPanel->findChild<QWidget *>(QString::fromLatin1(name));
    }
};

// Whether r (in w's coordinates) shows whole: inside w and inside every widget that holds it, up
// to the window, so that nothing cuts it off.
bool wholeOnWindow(const QWidget *w, QRect r)
{
    for (;;) {
        if (!w->rect().contains(r))
            return false;
        if (w->isWindow())
            return true;
        r.translate(w->pos());
        w = w->parentWidget();
    }
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The main window as a login shows it, placed by its settings on the test's screen.
struct PlacedMainWindow
{
    testing::MainWindowFixture f;

    // Settings (key, value) written before the window is made.
    explicit PlacedMainWindow(const QList<QPair<QString, QString>> &settings = {}) 
    {
        if (!settings.isEmpty()) {
            for (const auto &[key, value] : settings)
                WriteSysParam(key, value);
            f.restart();
        }
        TFrmMain &m = *f.main;
        m.show();
        if (!QTest::qWaitForWindowExposed(&m))
            qWarning("main window not exposed");
        QCoreApplication::processEvents();
    }
    TFrmMain *operator->() const { return f.main.get(); }
    QRect workArea() const { return f.main->screen()->availableGeometry(); }
};

// The window as it is placed at its fixed width on a 1280 × 1024 screen (less its title bar).
const QSize FixedSize(MainDesignWidth,
                      PlaceMainWindow(QSize(1280, 1024), 1024, QString(), QString()).frameHeight - 30);
const QSize WideSize(1600, 1000);

} // namespace

class TestMainWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void entryFieldsHoldTheirContent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("content");
        QTest::newRow("visit kind") << "cmbZB" << QStringLiteral("住院");
        QTest::newRow("number of 15") << "edtZYH" << QStringLiteral("123456789012345");
        QTest::newRow("name of 10") << "EdtXM" << QStringLiteral("欧阳慕容司马上官诸葛");
        QTest::newRow("sex") << "cmbXB" << QStringLiteral("其他");
        QTest::newRow("age") << "EdtNl" << QStringLiteral("100");
        QTest::newRow("age unit") << "cmbNLDW" << QStringLiteral("岁");
        QTest::newRow("fee category") << "cmbFB" << QStringLiteral("新农合");
        QTest::newRow("date") << "dtpJCRQ" << QStringLiteral("2024-12-28");
        QTest::newRow("examination number") << "EdtJCBH" << QStringLiteral("20241228-000001");
        QTest::newRow("department") << "cmbSQKS" << QStringLiteral("心血管内科");
        QTest::newRow("requesting doctor") << "cmbSQYS" << QStringLiteral("欧阳明华");
        QTest::newRow("bed") << "EdtCWH" << QStringLiteral("12-305");
        QTest::newRow("examining doctor") << "EdtJCYS" << QStringLiteral("欧阳明华");
        QTest::newRow("examination items") << "EdtJCXM" << QStringLiteral("甲状腺，乳腺，颈部");
        QTest::newRow("clinical diagnosis") << "EdtLCZD" << QStringLiteral("乳腺增生，甲状腺结节");
    }
    void entryFieldsHoldTheirContent()
    {
        QFETCH(QString, field);
        QFETCH(QString, content);
        MainWindowAt at(FixedSize);
        const QWidget *w = at.field(field.toLatin1().constData());
        QVERIFY2(w, qPrintable(field));
        const QWidget *text = textPart(w);
        QVERIFY(text);
        QVERIFY2(text->width() >= neededWidth(text, content),
                 qPrintable(QStringLiteral("%1 is %2 px, needs %3").arg(field).arg(text->width()).arg(neededWidth(text, content))));
    }

    // The entry fields stand on three rows, left to right, none over another: the patient (with
    // the exit button at the end), the visit and the request, then the bed, the examining doctor
    // and the clinical diagnosis that Enter reaches from him, the examination items and the
    // detail button.
    void entryFieldsStandOnThreeRows()
    {
        const QList<QStringList> rows = {
            {"cmbZB", "edtZYH", "EdtXM", "cmbXB", "EdtNl", "cmbNLDW"},
            {"cmbFB", "dtpJCRQ", "EdtJCBH", "cmbSQKS", "cmbSQYS"},
            {"EdtCWH", "EdtJCYS", "EdtLCZD", "EdtJCXM", "sbDetailInfo"}};
        for (const QSize &size : {FixedSize, WideSize}) {
            MainWindowAt at(size);
            QWidget *panel = at.main->entryPanel;
            const auto box = [&](QWidget *w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
            at.main->entryPanel->sbDetailInfo->show();
            int above = -1;
            for (const QStringList &row : rows) {
                QList<QWidget *> widgets;
                for (const QString &name : row)
                    widgets << at.field(name.toLatin1().constData());
                if (&row == &rows.first())
                    widgets << at.main->sbExit;
                const QRect first = box(widgets.first());
                QVERIFY2(first.top() > above, qPrintable(row.first()));
                for (int i = 0; i < widgets.size(); ++i) {
                    QVERIFY2(widgets[i], qPrintable(row.value(i)));
                    const QRect r = box(widgets[i]);
                    const QString name = widgets[i]->objectName();
                    QVERIFY2(std::abs(r.center().y() - first.center().y()) <= 4, qPrintable(name));
                    QVERIFY2(panel->rect().contains(r), qPrintable(name + QLatin1Char(' ') + rectText(r)));
                    if (i > 0)
                        QVERIFY2(r.left() >= box(widgets[i - 1]).right(), qPrintable(name));
                }
                above = first.bottom();
            }
        }
    }

    // Labels keep their whole text, and a wider window gives the text fields more room.
    void labelsWholeAndFieldsGrow()
    {
        QMap<QString, int> fixedWidths;
        const QStringList growing = {QStringLiteral("EdtXM"), QStringLiteral("EdtJCYS"),
                                     QStringLiteral("EdtLCZD"), QStringLiteral("EdtJCXM")};
        for (const QSize &size : {FixedSize, WideSize}) {
            MainWindowAt at(size);
            for (const QLabel *label : at.main->entryPanel->findChildren<QLabel *>())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            for (const QString &name : growing) {
                const int width = at.field(name.toLatin1().constData())->width();
                if (size == FixedSize)
                    fixedWidths[name] = width;
                else
                    QVERIFY2(width > fixedWidths.value(name) + 40, qPrintable(name));
            }
            // The exit button stays on the panel.
            QVERIFY(at.main->sbExit->isVisible());
            QVERIFY(at.main->xppnlInfo->rect().contains(at.main->sbExit->geometry().translated(
                at.main->sbExit->parentWidget()->mapTo(at.main->xppnlInfo, QPoint(0, 0)))));
        }
    }

    // The blank and the eighteen symbols all show beside the editors without scrolling.
    void symbolColumnShowsEverySymbol()
    {
        MainWindowAt at(FixedSize);
        const QStringList symbols = {QStringLiteral("空格"), QStringLiteral("、"), QStringLiteral("，"),
                                     QStringLiteral("；"),   QStringLiteral("。"), QStringLiteral("×"),
                                     QStringLiteral("cm"),   QStringLiteral("mm"), QStringLiteral("—"),
                                     QStringLiteral("▲"),    QStringLiteral("≈"),  QStringLiteral("Ⅰ"),
                                     QStringLiteral("Ⅱ"),    QStringLiteral("Ⅲ"),  QStringLiteral("Ⅳ"),
                                     QStringLiteral("°"),    QStringLiteral("◆"),  QStringLiteral("↑"),
                                     QStringLiteral("↓")};
        QWidget *column = at.main->reportPanel->findChild<QWidget *>(QStringLiteral("xpPnlFHL"));
        QVERIFY(column);
        QStringList seen;
        for (QToolButton *b : column->findChildren<QToolButton *>()) {
            // Wholly inside the visible part of the report area.
            const QRect inWindow(b->mapTo(at.main.get(), QPoint(0, 0)), b->size());
            const QRect area(at.main->Panel2->mapTo(at.main.get(), QPoint(0, 0)), at.main->Panel2->size());
            if (b->isVisible() && area.contains(inWindow)
                && b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 4)
                seen << b->text();
        }
        for (const QString &s : symbols)
            QVERIFY2(seen.contains(s), qPrintable(s));
    }

    // Placed at its fixed width, the whole window (title bar included) ends at the bottom of the
    // work area, wherever the settings put it, and the user cannot resize or maximise it.
    void fixedWindowEndsAtTheWorkAreaBottom_data()
    {
        QTest::addColumn<QString>("position");
        QTest::newRow("centre") << "0";
        QTest::newRow("top left") << "1";
        QTest::newRow("left") << "2";
        QTest::newRow("top") << "3";
    }
    void fixedWindowEndsAtTheWorkAreaBottom()
    {
        QFETCH(QString, position);
        PlacedMainWindow w({{QStringLiteral("FixedScreenPosition"), position}});
        const QRect area = w.workArea();
        const WindowPlacement expected = PlaceMainWindow(w->screen()->geometry().size(), area.height(),
                                                         QString(), position);
        QVERIFY(expected.fixed);
        const QRect frame = w->frameGeometry();
        QCOMPARE(frame.topLeft(), expected.topLeft);
        QVERIFY2(area.contains(frame), qPrintable(rectText(frame)));
        QCOMPARE(frame.bottom(), area.bottom());
        QCOMPARE(w->width(), MainDesignWidth);
        QCOMPARE(w->minimumSize(), w->maximumSize());
    }

    // With FixedScreenSize absent the window is placed at its fixed size, yet F10 maximises it
    // (it then fills the work area) and minimises it on the next press; without a window manager
    // (nothing could bring it back) it stays maximised.
    void f10MaximisesTheFixedWindow()
    {
        PlacedMainWindow w({{QStringLiteral("FixedScreenSize"), QString()}});
        QVERIFY(w->minimumSize() == w->maximumSize());
        w->pnlTitleDblClick(); // what F10 does
        QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
        QTRY_COMPARE(w->frameGeometry(), w.workArea());
        w->pnlTitleDblClick();
        if (ui::WindowManagerRunning()) {
            QTRY_VERIFY(w->windowState() & Qt::WindowMinimized);
        } else {
            QTest::qWait(200);
            QCOMPARE(w->windowState(), Qt::WindowMaximized);
            QCOMPARE(w->frameGeometry(), w.workArea());
        }
    }

    // A maximised window minimised by F10 comes back maximised, also when the window system
    // reports it restored to its normal size; a window minimised from its fixed size comes back
    // at that size.
    void f10AfterF10KeepsTheWindowMaximised()
    {
        if (!ui::WindowManagerRunning())
            QSKIP("nothing is minimised without a window manager");
        PlacedMainWindow w({{QStringLiteral("FixedScreenSize"), QString()}});
        const QSize fixed = w->size();
        w->pnlTitleDblClick();
        QTRY_COMPARE(w->frameGeometry(), w.workArea());
        w->pnlTitleDblClick();
        QTRY_VERIFY(w->windowState() & Qt::WindowMinimized);
        w->setWindowState(Qt::WindowNoState); // brought back, said to be of normal size
        QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
        QTRY_COMPARE(w->frameGeometry(), w.workArea());

        PlacedMainWindow minimisedOnly({{QStringLiteral("FixedScreenSize"), QStringLiteral("1")}});
        minimisedOnly->pnlTitleDblClick();
        QTRY_VERIFY(minimisedOnly->windowState() & Qt::WindowMinimized);
        minimisedOnly->pnlTitleDblClick();
        QTRY_VERIFY(!(minimisedOnly->windowState() & Qt::WindowMinimized));
        QVERIFY(!(minimisedOnly->windowState() & Qt::WindowMaximized));
        QCOMPARE(minimisedOnly->size(), fixed);
        QCOMPARE(minimisedOnly->minimumSize(), minimisedOnly->maximumSize());
    }

    // "全屏/退出全屏" puts the video picture on the whole screen, not on the window's fixed
    // 1016 pixels, and leaving full screen gives the window its fixed size and place back.
    void fullScreenCoversTheScreen()
    {
        PlacedMainWindow w;
        TFrmMain &main = *w.f.main;
        const QRect placed = main.geometry();
        QCOMPARE(placed.width(), MainDesignWidth);
        main.videoArea->ToggleCaptureFullScreen();
        const QRect screen = main.screen()->geometry();
        QTRY_COMPARE(main.geometry(), screen);
        // A window manager keeps a window within the largest size it states, full screen too.
        QVERIFY(main.maximumWidth() >= screen.width() && main.maximumHeight() >= screen.height());
        QCoreApplication::processEvents();
        const QRect video(main.pnlVideoMain->mapTo(&main, QPoint(0, 0)), main.pnlVideoMain->size());
        QVERIFY2(video.width() * video.height() >= screen.width() * screen.height() * 9 / 10,
                 qPrintable(rectText(video)));
        // Painted: the video panel's dark background reaches the screen's far corner.
        const QImage shot = main.grab().toImage();
        const QColor corner = shot.pixelColor(screen.width() - 3, screen.height() - 3);
        QVERIFY2(qGray(corner.rgb()) < 80, qPrintable(corner.name()));

        main.videoArea->ToggleCaptureFullScreen();
        QTRY_COMPARE(main.geometry(), placed);
        QCOMPARE(main.minimumSize(), main.maximumSize());
        QVERIFY(main.frameGeometry().top() >= 0);

        // A maximised window comes back maximised over the work area.
        PlacedMainWindow maximised({{QStringLiteral("FixedScreenSize"), QStringLiteral("0")}});
        QTRY_COMPARE(maximised->frameGeometry(), maximised.workArea());
        maximised->videoArea->ToggleRecordFullScreen();
        QTRY_COMPARE(maximised->geometry(), screen);
        maximised->videoArea->ToggleRecordFullScreen();
        QTRY_COMPARE(maximised->frameGeometry(), maximised.workArea());
        QCOMPARE(maximised->windowState(), Qt::WindowMaximized);
    }

    // "背景颜色(B)" colours the strip itself where no thumbnail is, not only its frame, and
    // the strip keeps the colour after a restart.
    void stripBackgroundIsPainted()
    {
        PlacedMainWindow w;
        const QColor chosen(0x20, 0x60, 0xa0);
        const auto paintedBelowThumbnails = [&w] {
            TFrmMain &main = *w.f.main;
            main.xpPC2->setCurrentWidget(main.tsImages);
            QCoreApplication::processEvents();
            ThumbStrip *strip = main.imgEMV1;
            const QWidget *viewport = strip->viewport();
            const QImage shot = main.grab().toImage();
            const QPoint at = viewport->mapTo(&main, QPoint(viewport->width() / 2, viewport->height() - 10));
            return shot.pixelColor(at);
        };
        QCOMPARE(paintedBelowThumbnails(), QColor(Qt::white));
        w->imgEMV1->setColorChooser([&](const QColor &) { return chosen; });
        w->imgEMV1->mtBgColor->trigger();
        QCOMPARE(paintedBelowThumbnails(), chosen);

        w.f.restart();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.f.main.get()));
        QCoreApplication::processEvents();
        QCOMPARE(paintedBelowThumbnails(), chosen);
    }

    // At the fixed width, every thumbnail of a short and of a long strip (with a scroll bar) shows
    // whole with its red selection frame and its caption; so do the tabs' captions and a
    // recording's time-stamped name.
    void sideTabsShowThumbnailsAndNamesWhole_data()
    {
        QTest::addColumn<int>("images");
        QTest::newRow("two images") << 2;
        QTest::newRow("a long strip") << 12;
    }
    void sideTabsShowThumbnailsAndNamesWhole()
    {
        QFETCH(int, images);
        PlacedMainWindow w;
        TFrmMain &main = *w.f.main;
        QCOMPARE(main.width(), MainDesignWidth);
        main.recordCommands->registerExam();
        const QString exam = main.FCurrentExamNo;
        for (int i = 0; i < images; ++i)
            QVERIFY(testing::writeJpeg(main.CurrentPicDir()
                                           + QStringLiteral("/2024010112000%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                       QSize(320, 240)));
        const QString clip = QStringLiteral("20240101120500123.avi");
        QDir().mkpath(main.CurrentVideoDir());
        QFile(main.CurrentVideoDir() + QLatin1Char('/') + clip).open(QIODevice::WriteOnly);
        QVERIFY(main.recordCommands->OpenPatient(exam, false));
        ThumbStrip *strip = main.imgEMV1;
        QCOMPARE(strip->strip()->count(), images);
        strip->mtSelALLClick();
        QCoreApplication::processEvents();

        const QTabBar *tabs = main.xpPC2->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            QVERIFY2(wholeOnWindow(tabs, r), qPrintable(tabs->tabText(i) + rectText(r)));
            QVERIFY2(r.width() >= tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)),
                     qPrintable(tabs->tabText(i)));
        }

        const QFontMetrics caption(ThumbDelegate::captionFont());
        const auto *delegate = dynamic_cast<const ThumbDelegate *>(strip->itemDelegate());
        QVERIFY(delegate);
        for (int row = 0; row < images; ++row) {
            const QModelIndex index = strip->model()->index(row, 0);
            strip->scrollTo(index);
            QCoreApplication::processEvents();
            const QRect cell = strip->visualRect(index);
            const int sw = ThumbDelegate::SelectionWidth;
            const QRect frame = delegate->thumbBox(cell).adjusted(-sw, -sw, sw, sw);
            QVERIFY2(wholeOnWindow(strip->viewport(), frame),
                     qPrintable(QStringLiteral("frame %1 of row %2").arg(rectText(frame)).arg(row)));
            const QString name = index.data(Qt::DisplayRole).toString();
            const QRect text(cell.left(), frame.bottom() + 1, cell.width(), caption.height());
            QVERIFY2(wholeOnWindow(strip->viewport(), text) && caption.horizontalAdvance(name) <= cell.width(),
                     qPrintable(name));
            // Painted: the frame's right bar is red where the window shows it.
            const QImage shot = main.grab().toImage();
            const QPoint right = strip->viewport()->mapTo(&main, QPoint(frame.right() - 1, frame.center().y()));
            QCOMPARE(shot.pixelColor(right), QColor(Qt::red));
        }

        main.xpPC2->setCurrentWidget(main.tsVideos);
        QCoreApplication::processEvents();
        auto *videos = main.findChild<QTreeWidget *>(QStringLiteral("lvVideo"));
        QVERIFY(videos);
        QCOMPARE(videos->topLevelItemCount(), 1);
        QCOMPARE(videos->topLevelItem(0)->text(0), clip);
        const QRect item = videos->visualItemRect(videos->topLevelItem(0));
        const int column = videos->header()->sectionSize(0);
        QVERIFY2(wholeOnWindow(videos->viewport(), QRect(item.topLeft(), QSize(column, item.height()))),
                 qPrintable(rectText(item) + QStringLiteral(" column %1").arg(column)));
        QVERIFY(videos->fontMetrics().horizontalAdvance(clip) <= column);
    }

    // Every command's caption fits its button, also in a group that scrolls, at the window's
    // place on the screen and at its design height; a group that scrolls brings its last button
    // into sight.
    void commandCaptionsWhole_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("placed") << 0;
        QTest::newRow("design height") << MainDesignHeight;
    }
    void commandCaptionsWhole()
    {
        QFETCH(int, height);
        PlacedMainWindow w;
        if (height > 0) {
            w->setFixedSize(MainDesignWidth, height);
            QCoreApplication::processEvents();
        }
        ui::CommandBar *bar = w->mobMenu;
        for (int g = 0; g < bar->groupCount(); ++g) {
            bar->openGroup(g);
            QCoreApplication::processEvents();
            for (QToolButton *b : bar->buttons(g)) {
                if (b->isHidden())
                    continue;
                const QWidget *viewport = b->parentWidget()->parentWidget();
                const QRect r(b->mapTo(viewport, QPoint(0, 0)), b->size());
                QVERIFY2(b->width() >= b->sizeHint().width() && r.left() >= 0
                             && r.right() < viewport->width(),
                         qPrintable(QStringLiteral("%1: %2 px of %3, in %4 px").arg(b->text())
                                        .arg(b->width()).arg(b->sizeHint().width()).arg(viewport->width())));
            }
            QToolButton *last = bar->buttons(g).last();
            for (QToolButton *arrow : bar->findChildren<QToolButton *>()) {
                if (arrow->isVisible() && arrow->arrowType() == Qt::DownArrow)
                    for (int i = 0; i < 20 && arrow->isEnabled(); ++i)
                        arrow->click();
            }
            QCoreApplication::processEvents();
            if (!last->isHidden())
                QVERIFY2(wholeOnWindow(last, last->rect()), qPrintable(last->text()));
        }
    }

    // Where the dialogs of the commands appear, and whether the user can resize them: over the
    // main window, or (the password) in the middle of the desktop, as fixed dialogs; the booking
    // screen fills the work area without a title bar.
    void commandDialogsPlaced_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("place"); // main, desktop or fill
        QTest::addColumn<bool>("fixed");
        QTest::newRow("settings") << "mxbSysSetup" << "main" << true;
        QTest::newRow("users") << "mxUserMgr" << "main" << true;
        QTest::newRow("backup") << "mxbDBBackReStore" << "main" << true;
        QTest::newRow("password") << "mxbChgPWD" << "desktop" << true;
        QTest::newRow("about") << "mxbAbout" << "main" << true;
        QTest::newRow("statistics") << "mxbGZLTJ" << "main" << true;
        QTest::newRow("vocabulary") << "mxbZDCK" << "main" << true;
        QTest::newRow("exit") << "" << "main" << true;
        QTest::newRow("booking") << "mxbBookingCheck" << "fill" << false;
    }
    void commandDialogsPlaced()
    {
        QFETCH(QString, command);
        QFETCH(QString, place);
        QFETCH(bool, fixed);
        PlacedMainWindow w;
        // The screens that live as long as the program, as the program makes them.
        TFrmSysSetup settings;
        TFrmUserMgr users(w.f.dm->ADOConMain);
        const QRect area = w.workArea();
        // Off the screen's centre, so that the two places differ.
        QVERIFY(w->frameGeometry().center() != area.center());
        bool seen = false;
        testing::OnNextModal([&](QDialog *d) {
            seen = true;
            const QRect frame = d->frameGeometry();
            if (place == QLatin1String("fill")) {
                QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
                QCOMPARE(frame, area);
                return;
            }
            const QPoint centre = place == QLatin1String("main") ? w->frameGeometry().center() : area.center();
            const QPoint off = frame.center() - centre;
            QVERIFY2(off.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1 is %2,%3 off").arg(d->windowTitle()).arg(off.x()).arg(off.y())));
            QVERIFY(area.contains(frame));
            QCOMPARE(d->minimumSize() == d->maximumSize(), fixed);
        });
        if (command.isEmpty())
            w->close(); // the exit dialog; closing it keeps the program running
        else
            w->findChild<QToolButton *>(command)->click();
        QTRY_VERIFY(seen);
    }

    // The program's message boxes show whole over the window that asks and belong to it, here a
    // main window at the screen's left. With a window open that keeps itself on top (the floating
    // vocabulary), a box over the dialog that asks belongs to that window and stays on top, as a
    // window manager keeps a dialog above the window it belongs to only.
    void messageBoxesOverTheAskingWindow()
    {
        PlacedMainWindow w({{QStringLiteral("FixedScreenPosition"), QStringLiteral("2")},
                            {QStringLiteral("ZDCKStyle"), QStringLiteral("1")}});
        QApplication::setActiveWindow(w.f.main.get());
        QTRY_COMPARE(QApplication::activeWindow(), w.f.main.get());
        ui::QtMessageService messages;
        const auto expectOver = [&](QWidget *asker, QWidget *owner, const std::function<void()> &ask) {
            bool seen = false;
            testing::OnNextModal([&](QDialog *d) {
                seen = true;
                QCOMPARE(d->parentWidget(), owner);
                const QPoint off = d->frameGeometry().center() - asker->frameGeometry().center();
                QVERIFY2(off.manhattanLength() <= 2,
                         qPrintable(QStringLiteral("%1,%2 off").arg(off.x()).arg(off.y())));
                QVERIFY2(w.workArea().contains(d->frameGeometry()), qPrintable(rectText(d->frameGeometry())));
                QCOMPARE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint), owner != asker);
            });
            ask();
            QVERIFY(seen);
        };
        QVERIFY(std::abs(w->frameGeometry().center().x() - w.workArea().center().x()) > 100);
        expectOver(w.f.main.get(), w.f.main.get(), [&] {
            messages.showError(QStringLiteral("错误提示"), QStringLiteral("打印报告失败！"));
        });

        QTest::keyClick(w.f.main.get(), Qt::Key_F7);
        QWidget *floating = w->vocabulary->floatList();
        QVERIFY(floating->isVisible());
        QDialog editor(w.f.main.get());
        editor.resize(420, 360);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QApplication::setActiveWindow(&editor);
        QTRY_COMPARE(QApplication::activeWindow(), &editor);
        // The floating window stands over the middle of the dialog.
        floating->move(editor.frameGeometry().center() - QPoint(100, 300));
        expectOver(&editor, floating, [&] {
            messages.askYesNoCancel(QStringLiteral("请您确认"), QStringLiteral("您真的要删除当前病例图片吗？"));
        });
    }

    // The About box shows every line whole and readable as text (not greyed out as if disabled),
    // the maker's web and mail contacts included.
    void aboutLinesWholeAndReadable()
    {
        PlacedMainWindow w;
        bool seen = false;
        testing::OnNextModal([&](QDialog *d) {
            seen = true;
            auto *about = qobject_cast<TFrmAbout *>(d);
            QVERIFY(about);
            for (QLabel *l : {about->Label1, about->Label2, about->Label3, about->Label4, about->Label5,
                              about->Label6}) {
                QVERIFY2(l->isVisible() && !l->text().isEmpty(), qPrintable(l->objectName()));
                QVERIFY2(l->isEnabled(), qPrintable(l->text()));
                const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().width();
                QVERIFY2((l->wordWrap() ? l->height() : l->width()) >= needed, qPrintable(l->text()));
                QVERIFY2(wholeOnWindow(l, l->rect()), qPrintable(l->text()));
                // Contrast with the box's background as for body text (at least 4.5 : 1).
                const auto luminance = [](const QColor &c) {
                    const auto lin = [](double v) {
                        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                    };
                    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
                };
                const double text = luminance(l->palette().color(QPalette::Active, QPalette::WindowText));
                const double back = luminance(about->palette().color(QPalette::Active, QPalette::Window));
                QVERIFY2((std::max(text, back) + 0.05) / (std::min(text, back) + 0.05) >= 4.5,
                         qPrintable(l->text()));
            }
        });
        w->mxbAbout->click();
        QTRY_VERIFY(seen);
    }
};

TARNIX_TEST_MAIN_ON_SCREEN(TestMainWindowLayout, 1280, 1024)
#include "tst_mainwindow_layout.moc"
