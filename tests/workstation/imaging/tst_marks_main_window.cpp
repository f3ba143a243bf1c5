/*
 * Drives the main window end to end for image position marks. The PatientImagePos table is dropped
 * before the window is shown, and the test then checks that showing the window creates it again. A
 * mark is then set on a registered examination's picture through Ctrl+P and the modal marker
 * screen, and read back from the database. After a restart of the fixture the mark is drawn again
 * when the toolbar button reopens the screen, and Ctrl+M removes it. Each modal screen is handled
 * by a callback armed with OnNextModal before the key or click that opens it.
 */
#include "common/imaging/MarkerPictureView.h"
#include "common/imaging/PositionMarks.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgPosFlag.h"
#include "platform/sql/Database.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecordController.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Position marks from the main window: the table added to an old database when the window is
// first shown, and a mark set from the strip's key, shown again after a restart, and cleared.
class TestMarksMainWindow : public QObject
{
    Q_OBJECT

private:
    // Key clicks only reach the strip when the main window is active and the strip holds focus.
    // Returns false if the window does not become active within QTest's wait, or if the strip does
    // not take focus, so the caller fails instead of sending keys to nowhere.
    static bool focusStrip(TFrmMain &main)
    {
        main.activateWindow();
        if (!QTest::qWaitForWindowActive(&main))
            return false;
        main.imgEMV1->setFocus();
        return main.imgEMV1->hasFocus();
    }

private slots:
    void markStoredShownAgainAndCleared()
    {
        testing::MainWindowFixture f;
        // Dropped before show(), so the check after it shows that showing the window creates the
        // table on a database that lacks it.
        f.dm->ADOConMain.execute(QStringLiteral("DROP TABLE PatientImagePos"));
        // The marker picture listed by the screen; the list item is looked up by this file name
        // inside the modal callback.
        QVERIFY(testing::writeJpeg(WorkstationMarkerFolder() + QStringLiteral("/胸部.jpg"),
                                   QSize(100, 80), Qt::white));
        f.main->show();
        QVERIFY(f.dm->ADOConMain.tableExists(QStringLiteral("PatientImagePos")));

        // Registering gives the window a current examination number and picture folder. Both are
        // read right away and reused for the database lookup and after the restart.
        f.main->recordCommands->registerExam();
        const QString exam = f.main->FCurrentExamNo;
        const QString picDir = f.main->CurrentPicDir();
        QVERIFY(testing::writeJpeg(picDir + QStringLiteral("/p1.jpg"), QSize(160, 120)));
        ThumbStrip *strip = f.main->imgEMV1;
        strip->loadExamination(exam, picDir);
        // Selects the first thumbnail so the mark command has an image to work on; after the save
        // the selection count is expected back at zero.
        strip->strip()->click(0);
        QVERIFY(focusStrip(*f.main));
        bool seen = false;
        // Armed before the key press, because the screen runs modally and this callback is the
        // only code that acts on it. Dialogs of other types are ignored. It picks the marker
        // picture, clicks at (40, 50) on the picture view and saves.
        testing::OnNextModal([&](QDialog *dialog) {
            auto *screen = qobject_cast<TFrmImgPosFlag *>(dialog);
            if (!screen)
                return;
            seen = true;
            auto *list = screen->findChild<QListWidget *>(QStringLiteral("lbFlagImgList"));
            list->setCurrentItem(
                list->findItems(QStringLiteral("胸部.jpg"), Qt::MatchExactly).value(0));
            QTest::mouseClick(screen->findChild<MarkerPictureView *>(QStringLiteral("imgFlag")),
                              Qt::LeftButton, {}, QPoint(40, 50));
            screen->findChild<QPushButton *>(QStringLiteral("sbSaveFlag"))->click();
        });
        QTest::keyClick(strip, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(seen);
        // The mark is found by examination number and picture file name. The stored point must
        // equal the click position unchanged.
        std::optional<PositionMark> m =
            FindPositionMark(f.dm->ADOConMain, exam, QStringLiteral("p1.jpg"));
        QVERIFY(m);
        QCOMPARE(QPoint(m->x, m->y), QPoint(40, 50));
        QCOMPARE(m->image, QStringLiteral("胸部.jpg"));
        QCOMPARE(strip->strip()->selectedCount(), 0);

        // restart() rebuilds the window, so imgEMV1 is fetched again and the earlier strip pointer
        // is not used after this.
        f.restart();
        f.main->show();
        strip = f.main->imgEMV1;
        strip->loadExamination(exam, picDir);
        strip->strip()->click(0);
        seen = false;
        // Pixel (45, 55) lies five pixels right of and below the stored point (40, 50). The marker
        // picture was written white, so black there shows that the mark was drawn when the screen
        // reopened.
        QRgb atMark = 0;
        testing::OnNextModal([&](QDialog *dialog) {
            if (auto *screen = qobject_cast<TFrmImgPosFlag *>(dialog)) {
                seen = true;
                atMark = screen->markerPicture().pixel(45, 55);
            }
        });
        f.main->mxbImgPosFlag->click();
        QVERIFY(seen);
        QCOMPARE(atMark, qRgb(0, 0, 0));

        QVERIFY(focusStrip(*f.main));
        // Ctrl+M removes the stored mark; the thumbnail stays selected and no message box is
        // shown.
        QTest::keyClick(strip, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!FindPositionMark(f.dm->ADOConMain, exam, QStringLiteral("p1.jpg")));
        QCOMPARE(strip->strip()->selectedCount(), 1);
        QVERIFY(f.services.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestMarksMainWindow)
#include "tst_marks_main_window.moc"
