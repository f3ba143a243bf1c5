#pragma once

#include <QString>

// The application folder: the folder of the running executable. Every fixed path of the programs
// is relative to it, so a test points it at a temporary folder.
QString AppDir();
void SetAppDir(const QString &dir);
// AppDir() + "/" + relative, with forward slashes.
QString AppPath(const QString &relative);
