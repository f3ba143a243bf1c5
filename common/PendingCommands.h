#pragma once

#include <QString>

class QAction;
class QWidget;

// Commands whose screens are not built yet. A button or menu entry of one of them stays hidden
// and disabled, and so do the keys that press it, instead of looking live and doing nothing.
// The names are the controls' object names, plus a few named ways of working (see the list in
// PendingCommands.cpp). Building a screen takes its names off that list, the one place to change.
bool IsCommandBuilt(const QString &name);

// Shows the control when its owner wants it shown and its command is built; a pending command's
// control is also disabled. Owners call this wherever they would call setVisible.
void ShowCommand(QWidget *control, bool wanted);
// The same for a menu entry: a hidden entry is disabled too, so its shortcut does nothing.
void ShowCommand(QAction *entry, bool wanted);

// Every control and menu entry under `root` whose command is pending: hidden and disabled.
void HidePendingCommands(QWidget *root);
