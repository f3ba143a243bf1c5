/*
 * Builds and tears down the program-lifetime objects around a MainDatabaseStart. createBeforeLogin
 * makes the data module and the login window, and hands the login its database waits and signals.
 * The login's buildMainWindow hook calls createAfterLogin for the main window and later screens.
 * The destructor frees everything in reverse order.
 */
#include "workstation/core/ProgramObjects.h"

#include "platform/report/ReportFonts.h"
#include "platform/ui/MessageService.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/StartupDatabase.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/USysSetup.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/imaging/UImgFlag.h"
#include "workstation/records/UDictSetupNew.h"
#include "workstation/records/UPatientDetailInfo.h"

ProgramObjects::ProgramObjects() = default;

void ProgramObjects::createBeforeLogin(MainDatabaseStart &database)
{
    // A start after a damaged database may have left both set; each new set of program objects
    // begins as not failed and with messages shown.
    SetProgramFailed(false);
    ui::SetMessagesSilenced(false);
    dmMain = std::make_unique<TDMMain>();
    dmMain->DataModuleCreate(TDMMain::MainConnection::OpenMainLater);
    frmLogin = std::make_unique<TFrmLogin>();
    // These lambdas hold database by reference, so it must outlive the login window that calls
    // them.
    frmLogin->waitForDatabase = [&database] { return database.waitUntilReady(); };
    frmLogin->buildMainWindow = [this, &database] {
        createAfterLogin();
        frmMain->waitForDatabaseVerdict = [&database] { return database.waitForVerdict(); };
    };
    frmLogin->whenDatabaseSound = [&database](std::function<void()> work) {
        database.whenSound(std::move(work));
    };
    TFrmLogin *login = frmLogin.get();
    QObject::connect(&database, &MainDatabaseStart::connected, login, &TFrmLogin::loadUsers);
    // Exit code 1 and closing the login window, which ends the message loop.
    QObject::connect(&database, &MainDatabaseStart::programMustEnd, login, [login] {
        SetProgramFailed(true);
        login->close();
    });
    // Last, after the connections: with no database file, attach emits connected at once, and
    // loadUsers must already hear it.
    database.attach(dmMain.get());
}

void ProgramObjects::createAfterLogin()
{
    // The start registers the report faces on a worker thread; the main window's screens draw
    // with them.
    report::loadReportFonts();
    frmMain = std::make_unique<TFrmMain>();
    frmPatientDetailInfo = std::make_unique<TFrmPatientDetailInfo>(dmMain->ADOConMain);
    // Reads the main window's current examination number at each call, not once here.
    frmPatientDetailInfo->setExamNumberSource([main = frmMain.get()] { return main->FCurrentExamNo; });
    frmPatientDetailInfo->favorIME = &StoredFavorIME;
    frmImgFlag = std::make_unique<TFrmImgFlag>(&dmMain->ADOConMain);
    frmSysSetup = std::make_unique<TFrmSysSetup>();
    frmUserMgr = std::make_unique<TFrmUserMgr>(dmMain->ADOConMain);
    frmDictSetupNew = std::make_unique<TFrmDictSetupNew>(dmMain->ADOConMain);
    frmDictSetupNew->favorIME = &StoredFavorIME;
}

ProgramObjects::~ProgramObjects()
{
    // Screens go before the main window and the data module whose connection they were given.
    frmDictSetupNew.reset();
    frmUserMgr.reset();
    frmSysSetup.reset();
    frmImgFlag.reset();
    frmPatientDetailInfo.reset();
    frmMain.reset();
    frmLogin.reset();
    dmMain.reset();
}
