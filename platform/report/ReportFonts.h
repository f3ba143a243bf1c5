#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace report {

// The report faces: the installed CJK fonts under names of their own, made so that a PDF's text
// layer maps every glyph they draw back to the character typed: their character maps leave out
// the radicals and compatibility ideographs that share the ideographs' glyphs, characters that
// shared a glyph have one each, and they apply no substitution unasked (which put the glyphs of
// no character in place of the digits of a Latin run). The same outlines. Each family has a
// regular and a bold face, so that bold is drawn with the bold outlines on the screen, in the PDF
// and on paper alike.
inline const QString kReportSerifFamily = QStringLiteral("Tarnix Report Serif");
inline const QString kReportSansFamily = QStringLiteral("Tarnix Report Sans");

// Loads the report faces (the bold ones when they are there) once, from `folder` when one is given, else (or when it lacks them) from
// fonts/ beside the executable, else from the build tree's copy; returns whether both are
// available. A program whose fonts lie apart from its code (the viewer run from a temporary copy
// of a disc's program) names their folder at its first call. Call it before anything draws with
// the names substituted by them: a face added later does not reach the font caches of other
// threads. Safe to call from any thread; a second caller waits for the first load, and only the
// first call's folder counts.
bool loadReportFonts(const QString &folder = {});

// The folder both faces were loaded from; empty when they were not.
QString reportFontsFolder();

// The characters beyond U+FFFF of each loaded report face, keyed by the private-use code point
// that the face also maps to the same glyph (what a PDF writer that looks only at the first 65,536
// code points puts in a PDF's text for them); per face, by its PostScript name. Read from the
// faces' character maps once; empty when the faces were not loaded.
using PrivateUseAliases = QHash<QByteArray, QHash<char16_t, char32_t>>;
const PrivateUseAliases &reportFontAliases();

} // namespace report
