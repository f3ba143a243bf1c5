// The main window's members that belong to its video area.
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/UMain.h"

void TFrmMain::StopVideoViews()
{
    if (videoArea)
        videoArea->StopVideoViews();
}

// The examination records set the image folder of the open examination; until they do, no
// examination is open and stills have nowhere to go.
QString TFrmMain::CurrentPicDir() const
{
    return {};
}
