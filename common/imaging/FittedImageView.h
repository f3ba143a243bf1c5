#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// Shows one picture scaled to fit the widget (proportions kept, centred, never enlarged beyond
// the widget) on a plain background. Clicks are reported, so the owner decides what they do.
class FittedImageView final : public QWidget
{
    Q_OBJECT
public:
    explicit FittedImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    void setBackground(const QColor &color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    QColor m_background = Qt::black;
};
