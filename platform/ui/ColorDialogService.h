#pragma once

#include <QColor>
#include <optional>

class QWidget;

namespace ui {

// The colour dialog: the chosen colour, or nothing when the user cancelled.
class ColorDialogService
{
public:
    virtual ~ColorDialogService() = default;
    virtual std::optional<QColor> pickColor(QWidget *parent, const QColor &initial) = 0;
};

class QtColorDialogService final : public ColorDialogService
{
public:
    std::optional<QColor> pickColor(QWidget *parent, const QColor &initial) override;
};

} // namespace ui
