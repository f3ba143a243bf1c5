#pragma once

#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"

#include <memory>

namespace testing {

// A new application folder with a blank database, the data module, and the main window with
// the administrator's rights, as after a login; message boxes and the preview are fakes.
struct MainWindowFixture
{
    TestAppFolder folder;
    ScopedServices services;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFrmMain> main;

    MainWindowFixture()
    {
        folder.createBlankDatabase();
        restart();
    }

    // The program started again over the same folder: a new data module and main window.
    void restart()
    {
        main.reset();
        dm.reset();
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
        main = std::make_unique<TFrmMain>();
        UserDirectory users(dm->ADOConMain);
        main->SetCurrentUser(*users.findByName(QStringLiteral("admin")));
        main->ApplyUserRights(QStringLiteral("admin"));
    }
};

} // namespace testing
