// "患者信息检索" on the main window: the search screen opens, the delete buttons follow the
// user's delete right, and the examination chosen there becomes the open one.
#include "common/SearchResultModel.h"
#include "common/UQryPatientInfo.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/records/PatientSearch.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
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
        VideoWindowFixture f(0);
        auto w = f.window(QStringLiteral("20240101-000001"));
        QVERIFY(w->records->InsertNewExam(QStringLiteral("20240101-000002")));
        QVERIFY(w->recordCommands->OpenPatient(QStringLiteral("20240101-000001")));
        w->FCurrentUserRights = QList<bool>(35, false);
        w->FCurrentUserRights[2] = mayDelete;

        bool deleteShown = !mayDelete;
        QTimer::singleShot(0, [&] {
            auto *screen = qobject_cast<TFrmQryPatientInfo *>(QApplication::activeModalWidget());
            if (!screen)
                return;
            deleteShown = screen->findChild<QPushButton *>(QStringLiteral("sbDel"))->isVisibleTo(screen);
            screen->sbClearCondClick();
            // Newest first: the second examination is row 0; choose the first one.
            screen->DBG1->setCurrentIndex(screen->result()->index(1, 0));
            screen->sbOpenPatient->click();
        });
        w->mxbQryPatientInfo->click();
        QCOMPARE(deleteShown, mayDelete);
        QCOMPARE(w->FCurrentExamNo, QStringLiteral("20240101-000001"));

        QTimer::singleShot(0, [&] {
            auto *screen = qobject_cast<TFrmQryPatientInfo *>(QApplication::activeModalWidget());
            if (!screen)
                return;
            screen->DBG1->setCurrentIndex(screen->result()->index(0, 0));
            screen->sbOpenPatient->click();
        });
        w->mxbQryPatientInfo->click();
        QCOMPARE(w->FCurrentExamNo, QStringLiteral("20240101-000002"));
    }
};

QTEST_MAIN(TestSearchMainWindow)
#include "tst_search_main_window.moc"
