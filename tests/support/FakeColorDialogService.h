#pragma once

#include "platform/ui/ColorDialogService.h"

#include <QList>
#include <QQueue>

namespace testing {

// Answers the colour dialog from a script (cancelled when the script has run out) and records
// the colour each dialog started from.
class FakeColorDialogService final : public ui::ColorDialogService
{
public:
    std::optional<QColor> pickColor(QWidget *, const QColor &initial) override
    {
        asked.append(initial);
        if (answers.isEmpty())
            return std::nullopt;
        return answers.dequeue();
    }

    QQueue<QColor> answers;
    QList<QColor> asked;
};

} // namespace testing
