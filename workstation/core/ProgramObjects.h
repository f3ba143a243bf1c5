#pragma once

#include <memory>

class MainDatabaseStart;
class TDMMain;
class TFrmDictSetupNew;
class TFrmImgFlag;
class TFrmLogin;
class TFrmMain;
class TFrmPatientDetailInfo;
class TFrmSysSetup;
class TFrmUserMgr;

// The objects that live as long as the program, created in this order: the data module first,
// so every form may use the connections and the settings store while it is created; the login
// window next, as the main form. The main window and the screens after it are needed only once
// somebody has logged in, so they are built then, still in their order, and the login window
// appears without waiting for them. Destroyed in the reverse order.
struct ProgramObjects
{
    std::unique_ptr<TDMMain> dmMain;
    std::unique_ptr<TFrmLogin> frmLogin;
    std::unique_ptr<TFrmMain> frmMain;
    std::unique_ptr<TFrmPatientDetailInfo> frmPatientDetailInfo;
    std::unique_ptr<TFrmImgFlag> frmImgFlag;
    std::unique_ptr<TFrmSysSetup> frmSysSetup;
    std::unique_ptr<TFrmUserMgr> frmUserMgr;
    std::unique_ptr<TFrmDictSetupNew> frmDictSetupNew;

    ProgramObjects();
    ~ProgramObjects();
    ProgramObjects(const ProgramObjects &) = delete;
    ProgramObjects &operator=(const ProgramObjects &) = delete;

    // The data module and the login window; the main connection arrives from `database` when it
    // is open, and the login waits for it (and for the file's check) only when it needs the users.
    void createBeforeLogin(MainDatabaseStart &database);
    // The main window and the screens after it, at the first successful login.
    void createAfterLogin();
};
