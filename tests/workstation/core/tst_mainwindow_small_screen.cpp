// Every screen fits a 1024 × 768 screen: the main window, as after a login, with and without the
// per-item phrase bars and in each video view, and the screens its commands open. The offscreen
// screen is narrower than 1024 px, so a window shown there comes out at its own minimum width.

#include "common/UPatientInfo.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RecordNavigator.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/USysSetup.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/UDictSetupNew.h"
#include "workstation/records/UShowRegedPatient.h"
#include "workstation/reports/UPartParamSetup.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int ScreenWidth = 1024;

QString widthText(const QWidget *w)
{
    return QStringLiteral("%1: shown %2 px, minimum %3 px")
        .arg(QString::fromLatin1(w->metaObject()->className()))
        .arg(w->width())
        .arg(w->minimumSizeHint().width());
}

// The screen at its narrowest keeps every record button whole and on the screen.
void verifyNavigatorWhole(QDialog *screen)
{
    screen->resize(screen->minimumSizeHint());
    QCoreApplication::processEvents();
    auto *navigator = screen->findChild<ui::RecordNavigator *>();
    QVERIFY(navigator);
    for (int i = 0; i < ui::RecordNavigator::ButtonCount; ++i) {
        QPushButton *b = navigator->button(ui::RecordNavigator::Button(i));
        QVERIFY2(b->isVisible(), qPrintable(b->text()));
        QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 4, qPrintable(b->text()));
        QVERIFY2(screen->rect().contains(QRect(b->mapTo(screen, QPoint(0, 0)), b->size())),
                 qPrintable(b->text()));
    }
}

} // namespace

class TestMainWindowSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowFits_data()
    {
        QTest::addColumn<QString>("usePartParam");
        QTest::newRow("without phrase bars") << "0";
        QTest::newRow("with phrase bars") << "1";
    }
    void mainWindowFits()
    {
        QFETCH(QString, usePartParam);
        testing::MainWindowFixture f;
        WriteSysParam(QStringLiteral("UsePartParam"), usePartParam);
        f.restart();
        TFrmMain &main = *f.main;
        // Maximised, the offscreen platform would force the screen's size on it; as a window
        // without a window manager to maximise it, it keeps the width its layout asks for.
        main.setWindowState(Qt::WindowNoState);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCoreApplication::processEvents();
        QVERIFY2(main.width() <= ScreenWidth, qPrintable(widthText(&main)));

        // Each video view (capture, recording, none, playback) keeps the window as narrow.
        ui::RadioGroup *views = main.videoArea->rgVideoSwitch;
        for (int i = 0; i < views->count(); ++i) {
            views->button(i)->click();
            QCoreApplication::processEvents();
            QVERIFY2(main.minimumSizeHint().width() <= ScreenWidth,
                     qPrintable(views->button(i)->text() + QLatin1Char(' ') + widthText(&main)));
        }
        main.resize(ScreenWidth, 738);
        QCoreApplication::processEvents();
        QCOMPARE(main.width(), ScreenWidth);
    }

    // The screens the command bar opens, as a user opens them.
    void commandScreensFit_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("search") << "mxbQryPatientInfo";
        QTest::newRow("statistics") << "mxbGZLTJ";
        QTest::newRow("vocabulary") << "mxbZDCK";
        QTest::newRow("backup") << "mxbDBBackReStore";
        QTest::newRow("per-item phrases") << "mxbPartParmSetup";
        QTest::newRow("booking") << "mxbBookingCheck";
        QTest::newRow("A4 template designer") << "mxbA4ModEdit";
        QTest::newRow("B5 template designer") << "mxb16KtModEdit";
        QTest::newRow("Word templates") << "mxbWordModEdit";
        QTest::newRow("examination CD") << "mxbCreateExamCD";
    }
    void commandScreensFit()
    {
        QFETCH(QString, command);
        testing::MainWindowFixture f;
        f.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
        auto *button = f.main->findChild<QToolButton *>(command);
        QVERIFY(button && button->isEnabled());
        bool opened = false;
        testing::OnNextModal([&](QDialog *d) {
            opened = true;
            QVERIFY2(d->width() <= ScreenWidth, qPrintable(widthText(d)));
            QVERIFY2(d->minimumSizeHint().width() <= ScreenWidth, qPrintable(widthText(d)));
            if (qobject_cast<TFrmPartParamSetup *>(d))
                verifyNavigatorWhole(d);
        });
        button->click();
        QTRY_VERIFY(opened);
    }

    void otherScreensFit()
    {
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        TFrmSysSetup settings;
        TFrmUserMgr users(db);
        TFrmDictSetupNew dictionaries(db);
        TFrmPatientInfo registration;
        TFrmShowRegedPatient registered(db, *f.main->records, {});
        for (QDialog *d : std::initializer_list<QDialog *>{&settings, &users, &dictionaries,
                                                            &registration, &registered}) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QVERIFY2(d->width() <= ScreenWidth, qPrintable(widthText(d)));
            QVERIFY2(d->minimumSizeHint().width() <= ScreenWidth, qPrintable(widthText(d)));
            d->hide();
        }
        dictionaries.show();
        verifyNavigatorWhole(&dictionaries);
    }
};

QTEST_MAIN(TestMainWindowSmallScreen)
#include "tst_mainwindow_small_screen.moc"
