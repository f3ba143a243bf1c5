#pragma once

#include <QColor>
#include <QString>

namespace ui {

// Colours are stored in the settings as Windows colour numbers: 0x00BBGGRR written as a decimal
// text. These convert at the edge; everything inside works with QColor.
QColor colorFromWinColor(qint64 value);
qint64 winColorFromColor(const QColor &color);

// A stored decimal colour number; an invalid colour when the text is no number or no plain RGB
// value (the system-colour indices of the high byte are not stored by this program).
QColor colorFromWinColorText(const QString &text);
QString winColorText(const QColor &color);

} // namespace ui
