#pragma once

#include <QString>

// The user manuals, as PDF files in the application folder (the viewer's also on every CD).
// The names keep those the programs always had, with the extension of the real format.
inline const QString WorkstationManualName = QStringLiteral("Tessaly说明书.pdf");
inline const QString ViewerManualName = QStringLiteral("Veltrim使用说明.pdf");

// Shows the manual at `path` with the desktop's handler. When the file is missing or the desktop
// cannot show it, tells the user where the manual was expected; false then.
bool OpenManual(const QString &path);
