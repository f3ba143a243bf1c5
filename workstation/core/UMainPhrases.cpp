// The main window's per-item phrases (the two bars and their maintenance screen) and the case
// comparison.

#include "workstation/core/UMain.h"
#include "common/Guarded.h"

#include "common/AppPaths.h"
#include "workstation/core/UDMMain.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/reports/PartPhraseBars.h"
#include "workstation/reports/UBLDZ.h"
#include "workstation/reports/UPartParamSetup.h"
#include "workstation/reports/UReportPanel.h"

#include <QDir>
#include <QToolButton>

void TFrmMain::assemblePhraseTools()
{
    if (!DMMain || partPhrases)
        return;
    sql::Database &db = DMMain->ADOConMain;
    partPhrases = new PartPhraseBars(*reportPanel, db, this);
    // Items added on the maintenance screen reach the bars at the next start.
    guarded([this] { partPhrases->setUp(settings.UsePartParam && DMMain->ADOConMain.isOpen()); });

    connect(mxbPartParmSetup, &QToolButton::clicked, this, [this] {
        guarded([this] {
            TFrmPartParamSetup screen(DMMain->ADOConMain, this);
            screen.favorIME = &StoredFavorIME;
            screen.exec();
        });
    });
    connect(mxbBLDZ, &QToolButton::clicked, this, [this] {
        guarded([this] {
            RunCaseComparison(DMMain->ADOConMain, QDir(AppDir()).absoluteFilePath(settings.ModPicBaseDir),
                              *imgEMV1->strip(), reportPanel->reCSSJ(), [] { return FavorIMEName; }, this);
        });
    });
}
