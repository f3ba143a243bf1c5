// The main window's members that belong to its video area.
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/UMain.h"

void TFrmMain::StopVideoViews()
{
    if (videoArea)
        videoArea->StopVideoViews();
}
