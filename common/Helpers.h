#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The shared helpers every screen uses.

// Message boxes: an information box captioned "提示信息", an error box captioned "错误提示" and a
// Yes/No/Cancel question with the caller's caption, returning ui::Yes, ui::No or ui::Cancel.
void ShowInfo(const QString &text);
void ShowError(const QString &text);
int AskYesNoCancel(const QString &text, const QString &caption);

// Switches the keyboard to the named input method; an empty name does nothing, a name that is
// not installed switches to the default method.
void ActivateFavorIME(const QString &name);

// Hands a file to the desktop; true when it was accepted.
bool OpenWithShell(const QString &fileName);

// Whether the trimmed text converts to a 32-bit integer / a finite number (C locale: "." is the
// decimal point, "1,5" is no number).
bool IsIntegerText(const QString &text);
bool IsFloatText(const QString &text);

// The symmetric byte scrambler for the few values kept in Setting.ini: the same call scrambles
// and unscrambles.
QByteArray ScrambleText(const QByteArray &text);

// Setting.ini beside the executable, section [settings]. A missing file reads every key as "";
// a file made by a write is readable by its owner only.
QString ReadSettingIni(const QString &key);
void WriteSettingIni(const QString &key, const QString &value);
// A scrambled value is stored hex-encoded, so that it reads back byte for byte whatever bytes the
// scrambler produced.
QString ReadScrambledSettingIni(const QString &key);
void WriteScrambledSettingIni(const QString &key, const QString &value);

// Writes the embedded resource <type>/<name> to fileName as a new file (a connection still open
// on the old one keeps reading the old one); a failed write removes what it wrote, so it never
// leaves half a file. The result is readable and writable by its owner only. It does not wait
// for the disk: what it writes is a scratch file written afresh at every start. True when
// written.
bool SaveResourceToFile(const QString &type, const QString &name, const QString &fileName);

// Copies a file through a temporary file beside the target and a rename. Never copies a file
// onto itself. The copy is readable and writable by its owner only. True when the target now
// holds the copy. `progress` hears the bytes copied so far and the total after every block.
bool CopyFileSafely(const QString &source, const QString &target,
                    const std::function<void(qint64 done, qint64 total)> &progress = {});

// Maps the font names the screens use ("宋体", "黑体") to the report faces, loading them, and the
// installed CJK fonts.
void InstallFontSubstitutions();
// The same mapping without loading the report faces: for a start that loads them on a worker
// thread (report::loadReportFonts) before anything draws with those names.
void InstallFontSubstitutionNames();
// Reads the font configuration (fontconfig's files and its caches of every installed face) on a
// worker thread. Called before the application object is made, it is read while Qt starts; the
// first window's polish waits for the font database, which waited for this reading.
void BeginFontConfiguration();
// Fills the font database (every installed face, read through fontconfig) on a worker thread, so
// that the first window is made and laid out while it fills; the window's first text waits for it
// at most. No font engine or layout is made there. After InstallFontSubstitutionNames, and after
// BeginFontConfiguration when the program calls it.
void FillFontDatabaseInBackground();
// Qt's own dialogs (file, colour, print) in Chinese, like the rest of the screens.
void InstallQtTranslations();
