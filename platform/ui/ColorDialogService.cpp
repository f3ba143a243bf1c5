/*
 * Shows Qt's modal colour dialog; a cancel yields an invalid colour, which becomes an empty
 * optional.
 */
#include "platform/ui/ColorDialogService.h"

#include <QColorDialog>

namespace ui {

std::optional<QColor> QtColorDialogService::pickColor(QWidget *parent, const QColor &initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

} // namespace ui
