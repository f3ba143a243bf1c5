// Grabs the workstation's screens for the user manual (not a test): workstation_shots <folder>.
// Runs on a new application folder with a blank database, logged in as the administrator; each
// screen is opened through its command on the main window, as a user opens it, and saved as
// <folder>/<command>.png. Prints every screen it could not open and fails then.

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/USysSetup.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/records/UDictSetupNew.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/reports/UReportPanel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cstdio>

namespace {

void settle(int ms = 300)
{
    QTest::qWait(ms);
}

bool save(QWidget *w, const QString &folder, const QString &name)
{
    return w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: workstation_shots <folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    InstallFontSubstitutions();
    QStringList missing;

    {
        TFrmLogin login;
        login.show();
        settle();
        if (!save(&login, folder, QStringLiteral("login")))
            missing << QStringLiteral("login");
    }

    testing::MainWindowFixture f;
    TFrmSysSetup sysSetup;
    TFrmUserMgr userMgr(f.dm->ADOConMain);
    TFrmDictSetupNew dictSetup(f.dm->ADOConMain);
    TFrmMain &main = *f.main;
    main.resize(1016, 711);
    main.show();
    settle(800);

    // One examination on the window, as after a registration.
    main.recordCommands->setUserName(QStringLiteral("admin"));
    main.recordCommands->registerExam();
    main.entryPanel->EdtXM->setText(QStringLiteral("王秀兰"));
    main.entryPanel->EdtNl->setText(QStringLiteral("45"));
    main.reportPanel->reCSSJ()->setPlainText(
        QStringLiteral("双侧乳腺红外图像对称，血管走行规则，未见明显异常热区。"));
    main.recordCommands->markChanged();
    main.recordCommands->saveExam();
    settle(500);
    if (!save(&main, folder, QStringLiteral("main")))
        missing << QStringLiteral("main");

    // The screens the command bar opens, each grabbed once shown.
    const char *commands[] = {"mxbQryPatientInfo", "mxbGZLTJ",     "mxbZDCK",
                              "mxbSysSetup",       "mxDictSetup",  "mxUserMgr",
                              "mxbDBBackReStore",  "mxbChgPWD",    "mxbAbout"};
    for (const char *name : commands) {
        auto *button = main.findChild<QToolButton *>(QString::fromLatin1(name));
        if (!button || !button->isEnabled()) {
            missing << QString::fromLatin1(name);
            continue;
        }
        bool grabbed = false;
        testing::OnNextModal([&](QDialog *d) {
            settle();
            grabbed = save(d, folder, QString::fromLatin1(name));
        });
        button->click();
        // A command that opened no window leaves the helper looking: give it time to give up.
        if (!grabbed) {
            settle(5500);
            missing << QString::fromLatin1(name);
        }
    }

    for (const QString &m : std::as_const(missing))
        std::fprintf(stderr, "workstation_shots: no picture of %s\n", qPrintable(m));
    f.services.messages.answers.enqueue(ui::Yes);
    return missing.isEmpty() ? 0 : 1;
}
