#pragma once

#include <QColor>
#include <QFrame>

namespace ui {

// A panel filled with one colour or with a vertical gradient between two colours.
class GradientPanel : public QFrame
{
    Q_OBJECT
public:
    explicit GradientPanel(QWidget *parent = nullptr);

    void setSingleColor(const QColor &color);
    void setGradient(const QColor &start, const QColor &end);

    bool gradient() const { return m_gradient; }
    QColor singleColor() const { return m_single; }
    QColor startColor() const { return m_start; }
    QColor endColor() const { return m_end; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_gradient = false;
    QColor m_single;
    QColor m_start;
    QColor m_end;
};

} // namespace ui
