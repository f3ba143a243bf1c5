#pragma once

#include <QString>

namespace report {

// The report faces: the installed CJK fonts under names of their own, whose character maps
// leave out the radicals and compatibility ideographs that share the ideographs' glyphs, so a
// PDF's text layer maps every glyph back to the ideograph. Same glyphs, same look.
inline const QString kReportSerifFamily = QStringLiteral("Tarnix Report Serif");
inline const QString kReportSansFamily = QStringLiteral("Tarnix Report Sans");

// Loads the report faces once, from fonts/ beside the executable or the build tree's copy;
// returns whether both are available. Call it before anything draws with the names substituted
// by them: a face added later does not reach the font caches of other threads. Safe to call from
// any thread; a second caller waits for the first load.
bool loadReportFonts();

} // namespace report
