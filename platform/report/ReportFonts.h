#pragma once

#include <QString>

namespace report {

// The report faces: the installed CJK fonts under names of their own, made so that a PDF's text
// layer maps every glyph they draw back to the character typed: their character maps leave out
// the radicals and compatibility ideographs that share the ideographs' glyphs, characters that
// shared a glyph have one each, and they apply no substitution unasked (which put the glyphs of
// no character in place of the digits of a Latin run). The same outlines.
inline const QString kReportSerifFamily = QStringLiteral("Tarnix Report Serif");
inline const QString kReportSansFamily = QStringLiteral("Tarnix Report Sans");

// Loads the report faces once, from `folder` when one is given, else (or when it lacks them) from
// fonts/ beside the executable, else from the build tree's copy; returns whether both are
// available. A program whose fonts lie apart from its code (the viewer run from a temporary copy
// of a disc's program) names their folder at its first call. Call it before anything draws with
// the names substituted by them: a face added later does not reach the font caches of other
// threads. Safe to call from any thread; a second caller waits for the first load, and only the
// first call's folder counts.
bool loadReportFonts(const QString &folder = {});

// The folder both faces were loaded from; empty when they were not.
QString reportFontsFolder();

} // namespace report
