#include "workstation/core/UMain.h"

// The examination records set the image folder of the open examination; until they do, no
// examination is open and stills have nowhere to go.
QString TFrmMain::CurrentPicDir() const
{
    return {};
}
