#include "workstation/core/Program.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/USplash.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/imaging/UImgFlag.h"
#include "workstation/records/UDictSetupNew.h"
#include "workstation/records/UPatientDetailInfo.h"

#include <QApplication>
#include <memory>

namespace {

// The objects that live as long as the program, created in this order: the data module first,
// so every form may use the connections and the settings store while it is created; the login
// window next, as the main form; the main window before the login window is shown. Destroyed in
// the reverse order.
struct ProgramObjects
{
    std::unique_ptr<TDMMain> dmMain;
    std::unique_ptr<TFrmLogin> frmLogin;
    std::unique_ptr<TFrmMain> frmMain;
    std::unique_ptr<TFrmPatientDetailInfo> frmPatientDetailInfo;
    std::unique_ptr<TFrmImgFlag> frmImgFlag;
    std::unique_ptr<TFrmUserMgr> frmUserMgr;
    std::unique_ptr<TFrmDictSetupNew> frmDictSetupNew;

    void create()
    {
        dmMain = std::make_unique<TDMMain>();
        dmMain->DataModuleCreate();
        frmLogin = std::make_unique<TFrmLogin>();
        frmMain = std::make_unique<TFrmMain>();
        frmPatientDetailInfo = std::make_unique<TFrmPatientDetailInfo>(dmMain->ADOConMain);
        frmPatientDetailInfo->setExamNumberSource(
            [main = frmMain.get()] { return main->FCurrentExamNo; });
        frmImgFlag = std::make_unique<TFrmImgFlag>();
        frmUserMgr = std::make_unique<TFrmUserMgr>(dmMain->ADOConMain);
        frmDictSetupNew = std::make_unique<TFrmDictSetupNew>(dmMain->ADOConMain);
    }

    ~ProgramObjects()
    {
        frmDictSetupNew.reset();
        frmUserMgr.reset();
        frmImgFlag.reset();
        frmPatientDetailInfo.reset();
        frmMain.reset();
        frmLogin.reset();
        dmMain.reset();
    }
};

} // namespace

int RunTarnix(QApplication &app)
{
    SetAppDir(QCoreApplication::applicationDirPath());
    if (!CheckDatabaseFile(AppPath(QStringLiteral("DATA/DATA.qvd")),
                           AppPath(QStringLiteral("DATA/DBAutoBak.Bak"))))
        return 1;

    QApplication::setApplicationName(QStringLiteral("Tarnix"));
    InstallFontSubstitutions();
    InstallQtTranslations();
    app.setQuitOnLastWindowClosed(false);

    auto splash = std::make_unique<TFrmSplash>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    ProgramObjects objects;
    objects.create();

    splash.reset();
    objects.frmLogin->show();
    return app.exec();
}
