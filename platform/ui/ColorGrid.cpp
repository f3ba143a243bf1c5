/*
 * Paints the 16 standard colours as a grid of cells and lets a left click choose the foreground
 * colour. cellRect is the only map from colour index to pixels, and both painting and hit-testing
 * use it, so they agree. The column count is kept in 1..16, and the row count follows from it.
 */
#include "platform/ui/ColorGrid.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

ColorGrid::ColorGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cgColor"));
}

const QList<QColor> &ColorGrid::standardColors()
{
    static const QList<QColor> colors = {
        QColor(0x00, 0x00, 0x00), QColor(0x80, 0x00, 0x00), QColor(0x00, 0x80, 0x00),
        QColor(0x80, 0x80, 0x00), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x80),
        QColor(0x00, 0x80, 0x80), QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0),
        QColor(0xFF, 0x00, 0x00), QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0xFF, 0x00),
        QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF),
        QColor(0xFF, 0xFF, 0xFF),
    };
    return colors;
}

void ColorGrid::setColumns(int columns)
{
    // The clamp keeps rows() from dividing by zero: 0 becomes 1 and 20 becomes 16.
    m_columns = qBound(1, columns, 16);
    updateGeometry();
    update();
}

int ColorGrid::rows() const
{
    // Ceiling division: 16 colours in 5 columns gives (16 + 4) / 5 = 4 rows, and the last row
    // holds one cell.
    return (int(standardColors().size()) + m_columns - 1) / m_columns;
}

bool ColorGrid::setForegroundColor(const QColor &color)
{
    // toRgb() lets a colour given in another spec match the RGB entries.
    const int index = int(standardColors().indexOf(color.toRgb()));
    if (index < 0)
        return false;
    m_foreground = index;
    update();
    return true;
}

QRect ColorGrid::cellRect(int index) const
{
    // Cells share the widget evenly; the last column and row take what rounding leaves.
    const int col = index % m_columns;
    const int row = index / m_columns;
    // Each edge comes from the running product, so cell widths differ by at most one pixel. A
    // width of 100 in 3 columns gives edges 0, 33, 66 and 100.
    const int x0 = col * width() / m_columns, x1 = (col + 1) * width() / m_columns;
    const int y0 = row * height() / rows(), y1 = (row + 1) * height() / rows();
    // QRect's two-corner form is inclusive, hence the minus one, so neighbouring cells share no
    // pixel.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

QSize ColorGrid::sizeHint() const
{
    return QSize(m_columns * 24, rows() * 20);
}

void ColorGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QList<QColor> &colors = standardColors();
    for (int i = 0; i < colors.size(); ++i) {
        const QRect cell = cellRect(i);
        painter.fillRect(cell, colors.at(i));
        painter.setPen(palette().color(QPalette::Mid));
        // Shrunk by one so the outline stays inside the cell instead of running one pixel past its
        // right and bottom edges.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        if (i != m_foreground)
            continue;
        // The mark must be readable on light and dark cells alike.
        const QColor ink = qGray(colors.at(i).rgb()) < 128 ? Qt::white : Qt::black;
        painter.setPen(QPen(ink, 2));
        painter.drawRect(cell.adjusted(2, 2, -2, -2));
        QFont font = painter.font();
        // Half the cell's height, but never below 8 pixels.
        font.setPixelSize(qMax(8, cell.height() / 2));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(cell, Qt::AlignCenter, QStringLiteral("FG"));
    }
}

void ColorGrid::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // A press on the empty part of a short last row matches no cell and changes nothing.
    for (int i = 0; i < standardColors().size(); ++i) {
        if (cellRect(i).contains(pos)) {
            m_foreground = i;
            update();
            // Emitted after m_foreground changes, so a slot that reads foregroundColor() sees the
            // new choice.
            emit clicked();
            return;
        }
    }
}

} // namespace ui
