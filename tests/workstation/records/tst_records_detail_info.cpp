/*
 * Qt tests for the patient detail screen, checking what it loads from and saves to one examination
 * row. Each test builds a Fixture that seeds that row and installs services whose message fake
 * records each message shown and answers from a queue. The screen asks a lambda for the
 * examination number, so tests can point it elsewhere before calling FormShow. FormShow must run
 * first: it fills the edits from the row and returns false when it cannot. sbSaveClick,
 * sbLoadImgClick and sbDelImgClick then act on the loaded row.
 */
#include "common/imaging/FittedImageView.h"
#include "platform/ui/MessageService.h"
#include "tests/support/FakeMessageService.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/UPatientDetailInfo.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The patient detail screen: what it reads and writes of the examination's row.
class TestRecordsDetailInfo : public QObject
{
    Q_OBJECT

    static constexpr char Exam[] = "20240315-000001";

    // Members are built in declaration order, so the base's db and the services exist before the
    // screen is constructed.
    struct Fixture : testing::RecordsFixture
    {
        testing::ScopedServices services;
        TFrmPatientDetailInfo screen{db};
        QString number = QLatin1String(Exam);
        Fixture()
        {
            addRow(QLatin1String(Exam));
            // The lambda reads number on every call, so changing f.number later changes which row
            // the next FormShow looks up.
            screen.setExamNumberSource([this] { return number; });
        }
    };

private slots:
    void roundTripOfTheEightColumns()
    {
        Fixture f;
        // The columns are set with SQL rather than through the screen, so loading is tested apart
        // from saving.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET lxdz='北京路1号', lxdh='0571-1234', "
                                    "yzbm='310000', zzys='王医生', brzs='胸痛', blzd='良性', ysk=120, "
                                    "sjk=100 WHERE jcbh=?"),
                     {QLatin1String(Exam)});
        QVERIFY(f.screen.FormShow());
        QCOMPARE(f.screen.EdtLXDZ->text(), QStringLiteral("北京路1号"));
        QCOMPARE(f.screen.EdtYSK->text(), QStringLiteral("120"));
        QCOMPARE(f.screen.mmBLZD->toPlainText(), QStringLiteral("良性"));

        f.screen.EdtLXDH->setText(QStringLiteral("13800000000"));
        f.screen.mmZS->setPlainText(QStringLiteral("乳房胀痛\n两周"));
        // The spaces around " 120 " are still accepted and stored as 120.0, so the amount is
        // trimmed before it is checked.
        f.screen.EdtSJK->setText(QStringLiteral(" 120 "));
        f.screen.sbSaveClick();
        QCOMPARE(f.screen.result(), int(QDialog::Accepted));
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("lxdh")).toString(), QStringLiteral("13800000000"));
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("brzs")).toString(), QStringLiteral("乳房胀痛\n两周"));
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("sjk")).toDouble(), 120.0);
        // A field the user did not touch keeps its loaded value after saving.
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("lxdz")).toString(), QStringLiteral("北京路1号"));
    }

    // Only the "whole" row is accepted; decimals, Chinese numerals, a grouping comma and an empty
    // field are all refused.
    void amountsMustBeWholeNumbers_data()
    {
        QTest::addColumn<QString>("ysk");
        QTest::addColumn<QString>("sjk");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole") << "100" << "80" << true;
        QTest::newRow("decimals") << "100.5" << "80" << false;
        QTest::newRow("letters") << "100" << "八十" << false;
        QTest::newRow("digit grouping") << "1,000" << "80" << false;
        QTest::newRow("empty") << "" << "80" << false;
    }
    void amountsMustBeWholeNumbers()
    {
        QFETCH(QString, ysk);
        QFETCH(QString, sjk);
        QFETCH(bool, accepted);
        Fixture f;
        QVERIFY(f.screen.FormShow());
        f.screen.EdtYSK->setText(ysk);
        f.screen.EdtSJK->setText(sjk);
        f.screen.sbSaveClick();
        QCOMPARE(f.screen.result() == QDialog::Accepted, accepted);
        if (!accepted) {
            // A refused save shows exactly one message and leaves ysk at the row's starting 0.0.
            QCOMPARE(f.services.messages.shown.size(), 1);
            QCOMPARE(f.services.messages.shown[0].text, QStringLiteral("请输入正确的应收款、实交款！"));
            QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("ysk")).toDouble(), 0.0);
        }
    }

    void noNumberOrNoRowClosesTheScreen()
    {
        Fixture f;
        // An empty number and a number with no row both make FormShow return false.
        f.number.clear();
        QVERIFY(!f.screen.FormShow());
        f.number = QStringLiteral("20240315-000009");
        QVERIFY(!f.screen.FormShow());
    }

    void photoIsStoredAndRemovedButTheFileStays()
    {
        Fixture f;
        const QString photo = f.folder.file(QStringLiteral("photo.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(photo));
        QVERIFY(f.screen.FormShow());

        // Removing with no photo asks nothing.
        f.screen.sbDelImgClick();
        QVERIFY(f.services.messages.shown.isEmpty());

        // The chooser stands in for a file dialog; the column stores the chosen path, not the
        // image data.
        f.screen.setPhotoChooser([&photo] { return photo; });
        f.screen.sbLoadImgClick();
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("aphoto")).toString(), photo);

        // Shown again from the stored path.
        QVERIFY(f.screen.FormShow());
        QCOMPARE(f.screen.photoPath(), photo);

        // The queued No leaves the path in place; the later Yes clears the column but leaves the
        // file on disk.
        f.services.messages.answers.enqueue(ui::No);
        f.screen.sbDelImgClick();
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("aphoto")).toString(), photo);
        f.services.messages.answers.enqueue(ui::Yes);
        f.screen.sbDelImgClick();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("您真的删除患者的照片吗？"));
        QCOMPARE(f.services.messages.shown.last().caption, QStringLiteral("请您确认"));
        QVERIFY(f.column(QLatin1String(Exam), QStringLiteral("aphoto")).toString().isEmpty());
        QVERIFY(QFile::exists(photo));
    }

    void enterMovesToTheNextField()
    {
        Fixture f;
        // The window must be shown and exposed, because focus moves and key clicks need a visible
        // window.
        f.screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.screen));
        f.screen.activateWindow();
        f.screen.EdtLXDZ->setFocus();
        // Return moves focus to the next field, and Down does the same.
        QTest::keyClick(f.screen.EdtLXDZ, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.screen.EdtLXDH));
        QTest::keyClick(f.screen.EdtLXDH, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.screen.EdtYZBM));
    }
};

QTEST_MAIN(TestRecordsDetailInfo)
#include "tst_records_detail_info.moc"
