/*
 * Closes the main window twice with unsaved changes and checks what each close leaves behind. A
 * blank database is opened through the data module and the admin user is signed in. An exam is
 * registered and marked changed so that the save button is enabled. The chosen exit method comes
 * from a queue of two choices. Cancel must keep the window, while Leave must close the connection
 * and leave an automatic copy that still holds the one patient row.
 */
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"
#include "workstation/records/ExamRecordController.h"

#include <QFile>
#include <QTest>
#include <QToolButton>

// Leaving from the main window: the save question, the exit dialog and the automatic copy.
class TestShutdownWindow : public QObject
{
    Q_OBJECT

private slots:
    void cancelKeepsTheWindowAndLeaveLeavesTheCopy()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        folder.createBlankDatabase();
        TDMMain dm;
        dm.DataModuleCreate();
        TFrmMain main;
        UserDirectory users(dm.ADOConMain);
        main.SetCurrentUser(*users.findByName(QStringLiteral("admin")));
        main.ApplyUserRights(QStringLiteral("admin"));
        main.show(); // the first showing starts with nothing to save
        main.recordCommands->registerExam();
        main.recordCommands->markChanged();
        QVERIFY(main.mxbSavePatient->isEnabled());

        // Each call to chooseExitMethod takes the next choice, so the first close gets ExitCancel
        // and the second gets ExitLeave.
        QList<int> choices = {ExitCancel, ExitLeave};
        main.chooseExitMethod = [&] { return choices.takeFirst(); };
        // Two No answers are queued so that the save question can be declined on either close.
        services.messages.answers << ui::No << ui::No;
        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        // A cancelled exit must reset FExitMethod to ExitNone, not leave ExitCancel behind.
        QCOMPARE(main.FExitMethod, int(ExitNone));
        QVERIFY(!services.messages.shown.isEmpty());
        QCOMPARE(services.messages.shown.last().text, SaveBeforeExitQuestion);

        QVERIFY(main.close());
        QCOMPARE(main.FExitMethod, int(ExitLeave));
        QVERIFY(!dm.ADOConMain.isOpen());
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        QVERIFY(QFile::exists(copy));
        // The copy is opened with the same key as the live database; a count of 1 shows the
        // registered exam reached it.
        sql::Database reopened;
        reopened.open(copy, DBPasswordBytes());
        QCOMPARE(reopened.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 1);
    }
};

QTEST_MAIN(TestShutdownWindow)
#include "tst_shutdown_window.moc"
