#include "common/DbConstants.h"
#include "common/imaging/MarkerPictureView.h"
#include "common/imaging/PositionMarks.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgPosFlag.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecordController.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

// Position marks from the main window: the table added to an old database when the window is
// first shown, and a mark set from the strip's key, shown again after a restart, and cleared.
class TestMarksMainWindow : public QObject
{
    Q_OBJECT

private:
    struct Session
    {
        std::unique_ptr<TDMMain> dm;
        std::unique_ptr<TFrmMain> main;

        Session()
        {
            dm = std::make_unique<TDMMain>();
            dm->DataModuleCreate();
            main = std::make_unique<TFrmMain>();
            UserDirectory users(dm->ADOConMain);
            main->SetCurrentUser(*users.findByName(QStringLiteral("admin")));
            main->ApplyUserRights(QStringLiteral("admin"));
            main->show();
        }
        ThumbStrip *strip() const { return main->imgEMV1; }
        bool focusStrip() const
        {
            main->activateWindow();
            if (!QTest::qWaitForWindowActive(main.get()))
                return false;
            strip()->setFocus();
            return strip()->hasFocus();
        }
    };

    // Runs `act` on the position-mark screen once it is shown modally, then closes it with the
    // named button; *seen tells whether the screen appeared.
    static void onScreen(bool *seen, const QString &button,
                         std::function<void(TFrmImgPosFlag &)> act)
    {
        QTimer::singleShot(0, [=] {
            auto *screen = qobject_cast<TFrmImgPosFlag *>(QApplication::activeModalWidget());
            if (!screen)
                return;
            *seen = true;
            act(*screen);
            screen->findChild<QPushButton *>(button)->click();
        });
    }

    static void clickMarker(TFrmImgPosFlag &screen, const QString &entry, QPoint at)
    {
        auto *list = screen.findChild<QListWidget *>(QStringLiteral("lbFlagImgList"));
        list->setCurrentItem(list->findItems(entry, Qt::MatchExactly).value(0));
        QTest::mouseClick(screen.findChild<MarkerPictureView *>(QStringLiteral("imgFlag")),
                          Qt::LeftButton, {}, at);
    }

private slots:
    void markStoredShownAgainAndCleared()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        {
            sql::Database old;
            old.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
            old.execute(QStringLiteral("DROP TABLE PatientImagePos"));
        }
        QVERIFY(testing::writeJpeg(WorkstationMarkerFolder() + QStringLiteral("/胸部.jpg"),
                                   QSize(100, 80), Qt::white));
        testing::ScopedServices services;
        QString exam, picDir;
        {
            Session s;
            QVERIFY(s.dm->ADOConMain.tableExists(QStringLiteral("PatientImagePos")));
            s.main->recordCommands->registerExam();
            exam = s.main->FCurrentExamNo;
            picDir = s.main->CurrentPicDir();
            QVERIFY(testing::writeJpeg(picDir + QStringLiteral("/p1.jpg"), QSize(160, 120)));
            s.strip()->loadExamination(exam, picDir);
            s.strip()->strip()->click(0);
            QVERIFY(s.focusStrip());
            bool seen = false;
            onScreen(&seen, QStringLiteral("sbSaveFlag"), [](TFrmImgPosFlag &screen) {
                clickMarker(screen, QStringLiteral("胸部.jpg"), QPoint(40, 50));
            });
            QTest::keyClick(s.strip(), Qt::Key_P, Qt::ControlModifier);
            QVERIFY(seen);
            const std::optional<PositionMark> m =
                FindPositionMark(s.dm->ADOConMain, exam, QStringLiteral("p1.jpg"));
            QVERIFY(m);
            QCOMPARE(QPoint(m->x, m->y), QPoint(40, 50));
            QCOMPARE(m->image, QStringLiteral("胸部.jpg"));
            QCOMPARE(s.strip()->strip()->selectedCount(), 0);
        }
        {
            Session s; // the program started again
            s.strip()->loadExamination(exam, picDir);
            s.strip()->strip()->click(0);
            bool seen = false;
            QRgb atMark = 0;
            onScreen(&seen, QStringLiteral("sbExit"), [&](TFrmImgPosFlag &screen) {
                atMark = screen.markerPicture().pixel(45, 55);
            });
            s.main->mxbImgPosFlag->click();
            QVERIFY(seen);
            QCOMPARE(atMark, qRgb(0, 0, 0));

            QVERIFY(s.focusStrip());
            QTest::keyClick(s.strip(), Qt::Key_M, Qt::ControlModifier);
            QVERIFY(!FindPositionMark(s.dm->ADOConMain, exam, QStringLiteral("p1.jpg")));
            QCOMPARE(s.strip()->strip()->selectedCount(), 1);
            QVERIFY(services.messages.shown.isEmpty());
        }
    }
};

QTEST_MAIN(TestMarksMainWindow)
#include "tst_marks_main_window.moc"
