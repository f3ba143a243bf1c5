#include "platform/sql/Database.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/reports/UModList.h"
#include "workstation/reports/UReportPanel.h"
#include "workstation/reports/Vocabulary.h"
#include "workstation/reports/VocabularyCommands.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// The vocabulary from the main window: the editors' class menus as read at start, F7 choosing
// the modal screen or the floating window, and the user's right.
class TestVocabMainWindow : public QObject
{
    Q_OBJECT

private:
    static QStringList menuCaptions(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out.append(a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    }
    // Presses F7 and returns the object name of the modal window it opened (closed again).
    static QString f7Modal(TFrmMain &main)
    {
        QString seen;
        testing::OnNextModal([&](QDialog *d) { seen = d->objectName(); });
        QTest::keyClick(&main, Qt::Key_F7);
        QTest::qWait(50);
        return seen;
    }

private slots:
    void classMenusAreReadAtStart()
    {
        testing::MainWindowFixture f;
        QMenu *menu = f.main->reportPanel->popMMod();
        QVERIFY(!menu->actions().first()->isEnabled()); // the hint of an empty vocabulary
        const int c = vocabulary::addClass(f.dm->ADOConMain, QStringLiteral("肺部"));
        vocabulary::addTerm(f.dm->ADOConMain, c, QStringLiteral("未见异常"));
        // Added while running: in the menu only after a restart.
        QVERIFY(!menuCaptions(menu).contains(QStringLiteral("肺部")));
        f.restart();
        menu = f.main->reportPanel->popMMod();
        QCOMPARE(menuCaptions(menu).mid(0, 3),
                 (QStringList{QStringLiteral("肺部"), QStringLiteral("|"), QStringLiteral("全选(&A)")}));
        QTextEdit *findings = f.main->reportPanel->reCSSJ();
        findings->setPlainText(QStringLiteral("所见"));
        menu->actions().first()->menu()->actions().first()->trigger();
        QCOMPARE(findings->toPlainText(), QStringLiteral("所见未见异常"));
    }

    void f7OpensTheModalScreenForUsersWithTheRight()
    {
        testing::MainWindowFixture f;
        f.main->show();
        QVERIFY(!f.main->mxbZDCK->isHidden());
        QCOMPARE(f7Modal(*f.main), QStringLiteral("FrmModList"));
        // Without the vocabulary right the button is hidden and neither F7 nor "存" open it.
        UserRecord user = *UserDirectory(f.dm->ADOConMain).findByName(QStringLiteral("admin"));
        user.rights[14] = false;
        f.main->SetCurrentUser(user);
        QCOMPARE(f7Modal(*f.main), QString());
        QString seen;
        testing::OnNextModal([&](QDialog *d) { seen = d->objectName(); });
        f.main->reportPanel->findChild<QToolButton *>(QStringLiteral("sbSaveAsMod"))->click();
        QTest::qWait(50);
        QCOMPARE(seen, QString());
    }

    void floatingWindowReopensWhereItWasHidden()
    {
        testing::MainWindowFixture f;
        WriteSysParam(QStringLiteral("ZDCKStyle"), QStringLiteral("1"));
        WriteSysParam(QStringLiteral("FixedScreenPosition"), QStringLiteral("2"));
        f.restart();
        f.main->show();
        QTest::keyClick(f.main.get(), Qt::Key_F7);
        TFrmFloatModList *floating = f.main->vocabulary->floatList();
        QVERIFY(floating->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        const QRect screen = f.main->screen()->availableGeometry();
        QVERIFY(screen.contains(floating->frameGeometry().topLeft()));

        floating->move(screen.left() + 40, screen.top() + 60);
        floating->body->btnClose->click();
        QVERIFY(!floating->isVisible());
        QCOMPARE(f.main->FFloatModListLeft, floating->pos().x());
        QTest::keyClick(f.main.get(), Qt::Key_F7);
        QVERIFY(floating->isVisible());
        QCOMPARE(floating->pos(), QPoint(screen.left() + 40, screen.top() + 60));
    }
};

QTEST_MAIN(TestVocabMainWindow)
#include "tst_vocab_main_window.moc"
