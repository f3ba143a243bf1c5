// "患者信息检索" on the main window: the search screen opens, the delete buttons follow the
// user's delete right, and the examination chosen there becomes the open one.
#include "common/ReportTextIndex.h"
#include "common/SearchResultModel.h"
#include "common/UQryPatientInfo.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/PatientSearch.h"
#include "workstation/reports/UReportPanel.h"

#include <QApplication>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using testing::VideoWindowFixture;

class TestSearchMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void chosenExaminationOpens_data()
    {
        QTest::addColumn<bool>("mayDelete");
        QTest::newRow("with the delete right") << true;
        QTest::newRow("without it") << false;
    }

    void chosenExaminationOpens()
    {
        QFETCH(bool, mayDelete);
        // The fixture's window starts on the first examination; a second one is added so that the
        // search lists two rows.
        VideoWindowFixture f(0);
        auto w = f.window(QStringLiteral("20240101-000001"));
        QVERIFY(w->records->InsertNewExam(QStringLiteral("20240101-000002")));
        // Reopening the first examination makes it the open one before the search, so the first
        // round's result can only come from the screen's choice.
        QVERIFY(w->recordCommands->OpenPatient(QStringLiteral("20240101-000001")));
        // All 35 rights are cleared; only index 2, which this test treats as the delete right,
        // follows the data row.
        w->FCurrentUserRights = QList<bool>(35, false);
        w->FCurrentUserRights[2] = mayDelete;

        // Starts at the opposite of the expected value, so the comparison fails if the timer never
        // finds the screen.
        bool deleteShown = !mayDelete;
        // A zero-delay timer fires inside the modal loop that the click below starts, when the
        // search screen is the active modal widget. The null check covers a timer that fires with
        // some other widget active.
        QTimer::singleShot(0, [&] {
            auto *screen = qobject_cast<TFrmQryPatientInfo *>(QApplication::activeModalWidget());
            if (!screen)
                return;
            deleteShown = screen->findChild<QPushButton *>(QStringLiteral("sbDel"))->isVisibleTo(screen);
            // Clearing the conditions lists both examinations, so that row 1 exists.
            screen->sbClearCondClick();
            // Newest first: the second examination is row 0; choose the first one.
            screen->DBG1->setCurrentIndex(screen->result()->index(1, 0));
            screen->sbOpenPatient->click();
        });
        // The click returns only after the screen closes, so the checks below see the state after
        // the choice.
        w->mxbQryPatientInfo->click();
        QCOMPARE(deleteShown, mayDelete);
        QCOMPARE(w->FCurrentExamNo, QStringLiteral("20240101-000001"));

        QTimer::singleShot(0, [&] {
            auto *screen = qobject_cast<TFrmQryPatientInfo *>(QApplication::activeModalWidget());
            if (!screen)
                return;
            // Row 0 is the newer examination, so the open one must change to the second number.
            screen->DBG1->setCurrentIndex(screen->result()->index(0, 0));
            screen->sbOpenPatient->click();
        });
        w->mxbQryPatientInfo->click();
        QCOMPARE(w->FCurrentExamNo, QStringLiteral("20240101-000002"));
    }

    // The findings saved on the main window are found by the very next search on them, from the
    // texts the screen started holding when it was first shown.
    void savedFindingsAreFoundAtOnce()
    {
        testing::MainWindowFixture f;
        f.main->recordCommands->registerExam();
        f.main->entryPanel->EdtNl->setText(QStringLiteral("45"));
        TFrmQryPatientInfo *screen = f.main->patientSearch->screen();
        screen->show();
        // Waits up to 10 s for the report text index to complete a refresh, so the search below
        // runs against the texts held in memory.
        QVERIFY(QTest::qWaitFor([&f] { return f.main->reportTexts->refresh(); }, 10000));

        f.main->reportPanel->reCSSJ()->setHtml(QStringLiteral("<p>右侧<b>低回声</b>结节</p>"));
        // Without markChanged the save has nothing to write, and the search would not see the new
        // findings.
        f.main->recordCommands->markChanged();
        QVERIFY(f.main->recordCommands->saveExam());
        // The fragment crosses the bold tags of the saved HTML. It can only match if the stored
        // findings are plain text without markup.
        screen->cmbCSSJ->setEditText(QStringLiteral("侧低回声结"));
        screen->sbSearchClick();
        QCOMPARE(screen->result()->size(), 1);
        QCOMPARE(screen->currentExamNumber(), f.main->FCurrentExamNo);
        // Confirms that the hit came from the in-memory texts, which the save must have updated at
        // once.
        QVERIFY(screen->result()->textsFromMemory());
        screen->hide();
    }
};

QTEST_MAIN(TestSearchMainWindow)
#include "tst_search_main_window.moc"
