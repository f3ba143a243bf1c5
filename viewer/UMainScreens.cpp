// The viewer's detail and search commands: the shared registration dialog in its read-only form
// and the shared search screen on the database copy.

#include "viewer/UMain.h"

#include "common/UPatientInfo.h"
#include "common/UQryPatientInfo.h"
#include "viewer/UDMMain.h"
#include "viewer/ViewerScreens.h"

void TFrmMain::sbDetailInfoClick()
{
    if (!DMMain || !DMMain->ADOQryPatientInfo.hasRow())
        return;
    TFrmPatientInfo dialog(this, true);
    if (DMMain->ADOConMain.isOpen())
        dialog.loadPickLists(DMMain->ADOConMain);
    dialog.fillFrom(DetailRowOf(DMMain->ADOQryPatientInfo));
    // Whatever the dialog returns, nothing is written back: the copy on the CD stays as exported.
    if (m_runDetail)
        m_runDetail(dialog);
    else
        dialog.exec();
}

TFrmQryPatientInfo *TFrmMain::searchScreen()
{
    if (!m_search && DMMain) {
        m_search = new TFrmQryPatientInfo(DMMain->ADOConMain, ViewerSearchOptions(), this);
        // The period buttons count from the window's today.
        m_search->today = [this] { return m_today(); };
    }
    return m_search;
}

void TFrmMain::mobMenuSearchClick()
{
    if (!DMMain || !DMMain->ADOConMain.isOpen())
        return;
    TFrmQryPatientInfo *screen = searchScreen();
    // The viewer's screen always fills the screen, whatever its size.
    screen->setWindowState(screen->windowState() | Qt::WindowMaximized);
    const int result = m_runSearch ? m_runSearch(*screen) : screen->exec();
    if (result == QDialog::Accepted)
        OpenPatient(screen->currentExamNumber());
}
