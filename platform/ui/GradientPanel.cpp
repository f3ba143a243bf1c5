/*
 * Fills the frame's background with one colour or a top-to-bottom linear gradient; each setter
 * picks the mode and schedules a repaint, and paintEvent fills the whole rect before QFrame draws
 * its frame.
 */
#include "platform/ui/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

namespace ui {

GradientPanel::GradientPanel(QWidget *parent) : QFrame(parent)
{
    m_single = palette().color(QPalette::Button);
}

void GradientPanel::setSingleColor(const QColor &color)
{
    m_gradient = false;
    // An invalid colour falls back to the palette's button colour.
    m_single = color.isValid() ? color : palette().color(QPalette::Button);
    update();
}

void GradientPanel::setGradient(const QColor &start, const QColor &end)
{
    m_gradient = true;
    m_start = start;
    m_end = end;
    update();
}

void GradientPanel::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        if (m_gradient) {
            QLinearGradient g(rect().topLeft(), rect().bottomLeft());
            g.setColorAt(0, m_start);
            g.setColorAt(1, m_end);
            p.fillRect(rect(), g);
        } else {
            p.fillRect(rect(), m_single);
        }
    }
    // The painter's block has closed, so QFrame paints its frame over the fill.
    QFrame::paintEvent(event);
}

} // namespace ui
