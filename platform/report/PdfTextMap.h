#pragma once

#include "platform/report/ReportFonts.h"

#include <QByteArray>

namespace report {

// A PDF as Qt's writer makes it, with the characters beyond U+FFFF of the report faces back in its
// text: the writer maps each glyph back only to the first 65,536 code points, which for those
// characters' glyphs is the private-use code point the face also maps to them (`aliases`, per
// font by PostScript name). Only the character maps of those fonts change; the PDF comes back
// unchanged when it has nothing to turn back or is not laid out as expected (the text then
// reads as the writer left it).
QByteArray restoreCharactersBeyondBmp(const QByteArray &pdf, const PrivateUseAliases &aliases);

} // namespace report
