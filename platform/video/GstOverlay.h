#pragma once

// A line of text over the picture that counts seconds, for the implementation files of this
// folder only.

#include <gst/gst.h>

#include <QString>

namespace video::gst {

// The pipeline text of an overlay element named `name` that draws its text 20 pixels from the
// left and 5 from the top of the picture in `font` ("Family A,Family B 11", points), white with
// an outline, at the same size whatever the picture's size.
QString topLeftTextOverlay(const char *name, const QString &font);

// Keeps the text of `overlay` (an element of topLeftTextOverlay) at `textTemplate` with "%1"
// the whole seconds of each picture's time. The text is set on the streaming thread just before
// the overlay draws that picture, so every picture carries its own second.
void showSecondsOf(GstElement *overlay, const QString &textTemplate);

} // namespace video::gst
