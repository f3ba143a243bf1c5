#include "common/Services.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/WinColor.h"
#include "tests/support/FakeColorDialogService.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QTest>

using namespace testing;

// The colour menus of the information panel and the title bar, through the workstation's window:
// what each entry stores, what the panels show, and what comes back at the next start.
class TestMainWindowColours : public QObject
{
    Q_OBJECT

private:
    static QColor win(qint64 value) { return ui::colorFromWinColor(value); }

    static void showMain(MainWindowFixture &f)
    {
        f.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
    }

private slots:
    void menusStoreAndShowTheColours()
    {
        MainWindowFixture f;
        FakeColorDialogService colors;
        Services().colorDialog = &colors;
        showMain(f);
        TFrmMain &w = *f.main;

        // A blank database holds no gradient: the plain fill is ticked, the title bar as drawn.
        QVERIFY(w.mtGradientFill->isChecked());
        QVERIFY(!w.xppnlInfo->gradient());
        QCOMPARE(w.pnlTitle->singleColor(), win(16244694));

        // Unticking brings the stored gradient; the title bar keeps its colour.
        w.mtGradientFill->trigger();
        QCOMPARE(ReadSysParam(QStringLiteral("患者信息栏背景渐变")), QStringLiteral("1"));
        QVERIFY(w.xppnlInfo->gradient());
        QCOMPARE(w.xppnlInfo->startColor(), win(16511469));
        QCOMPARE(w.xppnlInfo->endColor(), win(15777194));
        QCOMPARE(w.pnlTitle->singleColor(), win(16244694));

        // A new start colour is stored as a colour number, and every stored colour applies.
        colors.answers.enqueue(QColor(1, 2, 3));
        w.mtBgColor1->trigger();
        QCOMPARE(colors.asked.last(), win(16511469));
        QCOMPARE(ReadSysParam(QStringLiteral("患者信息栏背景渐变色1")), QStringLiteral("197121"));
        QCOMPARE(w.xppnlInfo->startColor(), QColor(1, 2, 3));
        QCOMPARE(w.pnlTitle->singleColor(), win(255));

        // A cancelled dialog stores nothing.
        w.mtBgColor2->trigger();
        QCOMPARE(ReadSysParam(QStringLiteral("患者信息栏背景渐变色2")), QStringLiteral("15777194"));
        QCOMPARE(w.xppnlInfo->endColor(), win(15777194));

        // The title bar's own colour, then its default again.
        colors.answers.enqueue(QColor(0, 0, 40));
        w.miSetColor->trigger();
        QCOMPARE(w.pnlTitle->singleColor(), QColor(0, 0, 40));
        QCOMPARE(ReadSysParam(QStringLiteral("顶部标题栏背景色")), QStringLiteral("2621440"));
        w.miRestoreColor->trigger();
        QCOMPARE(w.pnlTitle->singleColor(), win(255));
        QCOMPARE(ReadSysParam(QStringLiteral("顶部标题栏背景色")), QStringLiteral("255"));

        // Back to the plain fill, with a colour of its own.
        w.mtGradientFill->trigger();
        QCOMPARE(ReadSysParam(QStringLiteral("患者信息栏背景渐变")), QStringLiteral("0"));
        QVERIFY(!w.xppnlInfo->gradient());
        colors.answers.enqueue(QColor(9, 8, 7));
        w.mtSingleBgColor->trigger();
        QCOMPARE(ReadSysParam(QStringLiteral("患者信息栏单一背景色")), QStringLiteral("460809"));
        QCOMPARE(w.xppnlInfo->singleColor(), QColor(9, 8, 7));
        QVERIFY(w.mtGradientFill->isChecked());

        // The next start shows the plain colour chosen.
        f.restart();
        showMain(f);
        QVERIFY(f.main->mtGradientFill->isChecked());
        QVERIFY(!f.main->xppnlInfo->gradient());
        QCOMPARE(f.main->xppnlInfo->singleColor(), QColor(9, 8, 7));
    }
};

QTEST_MAIN(TestMainWindowColours)
#include "tst_mainwindow_colours.moc"
