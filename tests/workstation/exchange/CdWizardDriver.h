#pragma once

#include "common/Services.h"
#include "platform/system/ShellService.h"
#include "workstation/exchange/UPatientInfoCDWiz1.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace testing {

// Records what the desktop was asked to open, for as long as it lives.
class FakeShell final : public sys::ShellService
{
public:
    FakeShell() : m_saved(Services().shell) { Services().shell = this; }
    ~FakeShell() override { Services().shell = m_saved; }
    bool open(const QString &fileName) override
    {
        opened << fileName;
        return true;
    }
    QStringList opened;

private:
    sys::ShellService *m_saved;
};

// What a walk through the wizard saw.
struct CdWizardWalk
{
    QString sizeText;      // lbSize after the count
    QString prefilled;     // the description box on step 2
    QString stepCaption;   // the visible tab after "下一步 >>"
    int visibleTabs = 0;   // tabs shown on step 2
};

// Walks the wizard as a user does: count, next, choose the target, set the options, export.
// edit changes the options on step 2 (may be empty); stopAt ends the walk early by cancelling
// on that step (1 or 2; 0 walks to the end).
inline void WalkCdWizard(TFrmPatientInfoCDWiz1 &w, const QString &target, CdWizardWalk &seen,
                         std::function<void(TFrmPatientInfoCDWiz1 &)> edit = {}, int stopAt = 0)
{
    w.askFolder = [target](const QString &, const QString &) { return target; };
    QTimer::singleShot(0, &w, [&w, &seen, edit, stopAt] {
        if (stopAt == 1) {
            w.sbExit->click();
            return;
        }
        w.sbCalc->click();
        if (!w.isVisible())
            return; // no rows: the count ended the wizard
        seen.sizeText = w.lbSize->isVisible() ? w.lbSize->text() : QString();
        w.sbNext->click();
        seen.prefilled = w.mmDesc->toPlainText();
        seen.stepCaption = w.pgcSteps->tabText(w.pgcSteps->currentIndex());
        for (int i = 0; i < w.pgcSteps->count(); ++i)
            seen.visibleTabs += w.pgcSteps->isTabVisible(i) ? 1 : 0;
        w.sbBrowse->click();
        if (edit)
            edit(w);
        if (stopAt == 2) {
            w.sbExit2->click();
            return;
        }
        w.sbExport->click();
        // A question answered Cancel leaves the wizard on step 2.
        if (w.isVisible())
            w.sbExit2->click();
    });
}

} // namespace testing
