// Grabs the viewer's screens on a CD folder for looking at them (not a test):
// viewer_shots <cd folder> <output prefix>. The folder may be read-only; any message box the
// viewer would show is printed instead.

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgPosFlag.h"
#include "common/UPatientInfo.h"
#include "common/UQryPatientInfo.h"
#include "common/stats/UGZLTJ.h"
#include "platform/ui/CommandBar.h"
#include "tests/support/FakeMessageService.h"
#include "viewer/UDMMain.h"
#include "viewer/UExamCDDesc.h"
#include "viewer/UMain.h"
#include "viewer/ViewerStrip.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Waits while still processing events, so that layouts, paints and timers run before a grab.
void settle(int ms = 300)
{
    QTest::qWait(ms);
}

void save(QWidget *w, const QString &prefix, const char *name)
{
    // The file is named prefix-name.png; for example, prefix "out" and name "desc" give
    // out-desc.png.
    w->grab().save(prefix + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Both arguments are required; any other count prints the usage line and exits with 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer_shots <cd folder> <output prefix>\n");
        return 2;
    }
    // The CD folder becomes the application directory before the data module is created.
    SetAppDir(QString::fromLocal8Bit(argv[1]));
    InstallFontSubstitutions();
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    // The scoped services collect message boxes in a list, which is printed at the end instead of
    // being shown.
    testing::ScopedServices services;

    TDMMain dm;
    dm.DataModuleCreate();
    TFrmMain window;
    window.setGeometry(window.screen()->availableGeometry());
    // The description screen is grabbed and closed here instead of being shown by the window.
    window.setDescriptionShower([&window, &prefix] {
        TFrmExamCDDesc desc(&window);
        desc.show();
        settle();
        save(&desc, prefix, "desc");
        desc.close();
    });
    window.show();
    window.activateWindow();
    settle(800);
    save(&window, prefix, "1start");

    ViewerStrip *strip = window.imgEMV1;
    const auto clickThumb = [strip](int row) {
        const QRect r = strip->visualRect(strip->model()->index(row, 0));
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, r.center());
    };
    // Thumbnails are clicked only when the strip has more than one, leaving row 1 as the last one
    // clicked.
    if (strip->strip()->count() > 1) {
        clickThumb(0);
        clickThumb(1);
    }
    settle(600);
    save(&window, prefix, "2select");
    QTest::keyClick(&window, Qt::Key_F8);
    settle(800);
    save(&window, prefix, "3prev");
    // The mark screen is grabbed, and the runner returns 0.
    window.setMarkScreenRunner([&prefix](TFrmImgPosFlag &screen) {
        screen.show();
        settle(500);
        save(&screen, prefix, "3marks");
        return 0;
    });
    // Page 0 is shown for the mark grab, and page 1 for the clip list.
    window.xpPC2->setCurrentIndex(0);
    window.imgEMV1->strip()->deselectAll();
    window.imgEMV1->strip()->click(0);
    window.mtImgPosFlagClick();
    window.xpPC2->setCurrentIndex(1);
    if (window.lvVideo->topLevelItemCount() > 0) {
        window.lvVideo->setCurrentItem(window.lvVideo->topLevelItem(0));
        window.mtPlayVideoClick();
    }
    settle(700);
    save(&window, prefix, "4video");
    // Two F9 presses step two examinations forward before the "5last" grab.
    QTest::keyClick(&window, Qt::Key_F9);
    QTest::keyClick(&window, Qt::Key_F9);
    settle(500);
    save(&window, prefix, "5last");
    // A fixed, smaller size shows how the layout looks below full screen.
    window.resize(1016, 711);
    settle(500);
    save(&window, prefix, "6small");

    window.setStatisticsRunner([&prefix](TFrmGZLTJ &screen) {
        screen.dtpStartDate->setDate(QDate(2000, 1, 1));
        screen.sbSearchClick();
        screen.show();
        settle(500);
        save(&screen, prefix, "7stats");
    });
    window.mobMenuStatisticsClick();

    window.setDetailRunner([&prefix](TFrmPatientInfo &dialog) {
        dialog.show();
        settle(500);
        save(&dialog, prefix, "8detail");
        return 0;
    });
    window.sbDetailInfoClick();
    window.setSearchRunner([&prefix, &window](TFrmQryPatientInfo &screen) {
        // Without a window manager "maximised" does not resize: give it the screen by hand.
        screen.setGeometry(window.screen()->availableGeometry());
        screen.show();
        screen.sbClearCondClick();
        settle(700);
        save(&screen, prefix, "9search");
        screen.pgcInfo->setCurrentIndex(1);
        settle(300);
        save(&screen, prefix, "9search-texts");
        return 0;
    });
    window.mobMenuSearchClick();

    // The reports' preview windows, real ones, when the folder has templates: grabbed once they
    // are up, then closed.
    if (QFileInfo::exists(AppPath(QStringLiteral("RepMod/A4-3.frf")))) {
        // Clearing this hook lets the real report preview window open.
        Services().reportPreview = nullptr;
        // Two steps back, to an examination that has marks.
        window.sbPrevPatientClick(); // back to an examination with marks
        window.sbPrevPatientClick();
        window.mobMenu->openGroup(1);
        settle(300);
        save(&window, prefix, "10printgroup");
        window.imgEMV1->strip()->deselectAll();
        for (int row = 0; row < std::min(3, window.imgEMV1->strip()->count()); ++row)
            window.imgEMV1->strip()->click(row, Qt::ControlModifier);
        const auto grabPreview = [&prefix](const char *name) {
            // The preview is modal, so its grab and close are scheduled 1.5 s ahead. The timer
            // fires inside the modal loop started by the next click. name points to a string
            // literal, so it is still valid when the timer fires.
            QTimer::singleShot(1500, [&prefix, name] {
                if (QWidget *preview = QApplication::activeModalWidget()) {
                    save(preview, prefix, name);
                    preview->close();
                }
            });
        };
        grabPreview("11printA4");
        window.mobMenuHeaders3Buttons0Click();
        grabPreview("12printA4F");
        window.mobMenuHeaders3Buttons3Click();
    }

    for (const auto &m : services.messages.shown)
        std::printf("message [%s] %s\n", qPrintable(m.caption), qPrintable(QString(m.text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    std::printf("read-only: %s\n", dm.readOnly() ? "yes" : "no");
    // Delete-on-close is turned off because the window lives on the stack.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // Yes is queued so that the exit confirmation accepts and the close goes through.
    services.messages.answers.enqueue(ui::Yes);
    window.close();
    return 0;
}
