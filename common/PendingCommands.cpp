/*
 * Decides from a fixed set of names which commands are still pending, and hides and disables their
 * controls and menu entries.
 */
#include "common/PendingCommands.h"

#include <QAction>
#include <QSet>
#include <QWidget>

namespace {

// Remove a name when its screen or command is built.
const QSet<QString> &pendingNames()
{
    // The set is empty as it stands, so every name counts as built and nothing is hidden.
    static const QSet<QString> names = {
    };
    return names;
}

} // namespace

bool IsCommandBuilt(const QString &name)
{
    return !pendingNames().contains(name);
}

void ShowCommand(QWidget *control, bool wanted)
{
    if (!control)
        return;
    // A built but unwanted control is only hidden and keeps its enabled state; a pending one is
    // also disabled.
    const bool built = IsCommandBuilt(control->objectName());
    control->setVisible(wanted && built);
    if (!built)
        control->setEnabled(false);
}

void ShowCommand(QAction *entry, bool wanted)
{
    if (!entry)
        return;
    const bool shown = wanted && IsCommandBuilt(entry->objectName());
    entry->setVisible(shown);
    entry->setEnabled(shown);
}

void HidePendingCommands(QWidget *root)
{
    if (!root)
        return;
    // findChildren searches the whole tree below root, and only pending controls are touched, so
    // the others keep their visibility.
    for (QWidget *w : root->findChildren<QWidget *>())
        if (!IsCommandBuilt(w->objectName()))
            ShowCommand(w, false);
    for (QAction *a : root->findChildren<QAction *>())
        if (!IsCommandBuilt(a->objectName()))
            ShowCommand(a, false);
}
