#pragma once

#include <QImage>
#include <QWidget>

// A picture shown at its own size (the widget takes the picture's size) that reports where it
// was pressed, in the picture's pixels.
class MarkerPictureView final : public QWidget
{
    Q_OBJECT
public:
    explicit MarkerPictureView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    QSize sizeHint() const override;

signals:
    void pressed(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};
