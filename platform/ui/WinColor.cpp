/*
 * Converts between QColor and the 0x00BBGGRR integer, with red in the low byte, and between that
 * integer and its decimal text.
 */
#include "platform/ui/WinColor.h"

#include <QLocale>

namespace ui {

QColor colorFromWinColor(qint64 value)
{
    // Negative values and values above 24 bits give an invalid colour; 255 gives pure red.
    if (value < 0 || value > 0xFFFFFF)
        return {};
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qint64 winColorFromColor(const QColor &color)
{
    const QColor c = color.toRgb();
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

QColor colorFromWinColorText(const QString &text)
{
    bool ok = false;
    const qint64 value = QLocale::c().toLongLong(text.trimmed(), &ok);
    return ok ? colorFromWinColor(value) : QColor();
}

QString winColorText(const QColor &color)
{
    return QString::number(winColorFromColor(color));
}

} // namespace ui
