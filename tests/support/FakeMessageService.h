#pragma once

#include "common/Services.h"
#include "platform/ui/MessageService.h"
#include "tests/support/FakeReportPreview.h"

#include <QList>
#include <QQueue>

namespace testing {

// Records every message box the code under test would show and answers questions from a
// script (Cancel when the script has run out).
class FakeMessageService final : public ui::MessageService
{
public:
    struct Shown
    {
        ui::MessageKind kind;
        QString caption;
        QString text;
    };

    // Silenced, it records nothing, as the real boxes show nothing.
    void showInfo(const QString &caption, const QString &text) override
    {
        if (!ui::MessagesSilenced())
            shown.append({ui::MessageKind::Info, caption, text});
    }
    void showError(const QString &caption, const QString &text) override
    {
        if (!ui::MessagesSilenced())
            shown.append({ui::MessageKind::Error, caption, text});
    }
    int askYesNoCancel(const QString &caption, const QString &text) override
    {
        if (ui::MessagesSilenced())
            return ui::Cancel;
        shown.append({ui::MessageKind::Question, caption, text});
        return answers.isEmpty() ? ui::Cancel : answers.dequeue();
    }

    QList<Shown> shown;
    QQueue<int> answers;
};

// Installs fakes into the service set for the lifetime of the object and puts the previous
// services back afterwards.
class ScopedServices
{
public:
    ScopedServices() : m_saved(Services())
    {
        Services().messages = &messages;
        Services().reportPreview = &reportPreview;
    }
    ~ScopedServices() { Services() = m_saved; }
    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;

    FakeMessageService messages;
    FakeReportPreview reportPreview;

private:
    ServiceSet m_saved;
};

} // namespace testing
