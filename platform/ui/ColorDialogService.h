#pragma once

#include <QColor>

#include <optional>

class QWidget;

namespace ui {

// The colour dialog behind an interface, so that a test can answer it from a script.
class ColorDialogService
{
public:
    virtual ~ColorDialogService() = default;
    // The colour the user chose, starting from initial; nothing when the dialog was cancelled.
    virtual std::optional<QColor> pickColor(QWidget *parent, const QColor &initial) = 0;
};

class QtColorDialogService final : public ColorDialogService
{
public:
    std::optional<QColor> pickColor(QWidget *parent, const QColor &initial) override;
};

} // namespace ui
