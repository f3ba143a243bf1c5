// What a deletion cut short by a crash leaves behind, met by the next login: the folders of
// examinations whose deletion committed are removed, and those of an examination whose deletion
// never committed go back, after the main window shows and beside it, never while it is built or
// shown. The examination shown at start lists its folder once it is back.
#include "tests/support/MainWindowFixture.h"
#include "common/imaging/ThumbStripModel.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/LeftoverDeletions.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using testing::MainWindowFixture;

class TestMainWindowCutDeletion : public QObject
{
    Q_OBJECT

private slots:
    void leftoversAreDealtWithBesideTheShownWindow()
    {
        MainWindowFixture f;
        ExamRecords &records = *f.main->records;
        QString earlier, later;
        QCOMPARE(records.RegisterNewExam(&earlier), ExamRecords::RegisterResult::Registered);
        QCOMPARE(records.RegisterNewExam(&later), ExamRecords::RegisterResult::Registered);
        const qint64 laterRow = records.currentRecord().sID;
        const QString pic = records.currentPicDir();
        const QString picRoot = QFileInfo(pic).path();
        QVERIFY(QImage(32, 24, QImage::Format_RGB32).save(pic + QStringLiteral("/1.jpg")));

        // Cut short before its commit: the open examination's folder waits aside, its row stays.
        const QString undone = picRoot + QStringLiteral("/.deleted-%1-%2").arg(laterRow).arg(later);
        QVERIFY(QDir().rename(pic, undone));
        // Committed: an examination without a row left its folder of files aside.
        const QString gone = picRoot + QStringLiteral("/.deleted-999-20240101-000001");
        QVERIFY(QDir().mkpath(gone + QStringLiteral("/sub")));
        for (int i = 0; i < 200; ++i) {
            QFile file(gone + (i % 2 ? QStringLiteral("/sub/%1.jpg") : QStringLiteral("/%1.jpg")).arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // The next login: the window is made and shown, the start-up examination opened.
        f.restart();
        TFrmMain &m = *f.main;
        m.settings.ConnectVideoAfterNewPatient = QStringLiteral("0");
        m.show();
        // Nothing of it was done on the window's way up.
        QVERIFY(QFileInfo::exists(gone + QStringLiteral("/sub/1.jpg")));
        QVERIFY(QFileInfo::exists(undone));
        QCOMPARE(m.FCurrentExamNo, later);

        auto *leftovers = m.records->findChild<LeftoverDeletions *>();
        QVERIFY(leftovers);
        QSignalSpy finished(leftovers, &LeftoverDeletions::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), 0);
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(!QFileInfo::exists(undone));
        QVERIFY(QFileInfo::exists(pic + QStringLiteral("/1.jpg")));
        // The examination on screen shows its picture again.
        QCOMPARE(m.FCurrentExamNo, later);
        QTRY_COMPARE(m.imgEMV1->strip()->count(), 1);
    }
};

QTEST_MAIN(TestMainWindowCutDeletion)
#include "tst_mainwindow_cut_deletion.moc"
