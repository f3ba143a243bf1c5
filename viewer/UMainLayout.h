#pragma once

// The main window's parts and their sizes at design: shared by the units that build the window
// and fit it to the screen. Internal to the viewer's main window.

#include <QSize>

namespace viewermain {

// The video area at its design size: a picture of four to three.
inline constexpr int VideoAreaHeight = 480;
inline constexpr QSize VideoPanelSize(640, 480);
// As wide as the workstation's command bar, whichever group is open.
inline constexpr int CommandBarWidth = 120;
// The lines of findings that stay in sight under the video area, on the smallest screen as well.
inline constexpr int FindingsLinesShown = 6;

} // namespace viewermain
