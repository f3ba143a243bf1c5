#pragma once

#include <QImage>
#include <QWidget>

namespace video {

// Paints the newest frame it was given, scaled into the widget with its aspect ratio kept, on
// black. It never waits for anything: a frame that arrives replaces the one not yet painted.
class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget *parent = nullptr);

    QImage frame() const { return m_frame; }
    // Where the frame is painted, in widget coordinates.
    QRect pictureRect() const;
    // Maps a widget point to picture pixels (clamped to the picture).
    QPoint toPicture(const QPoint &widgetPoint) const;

    // A line of text over the picture, 20 pixels from the left and 5 from the top; empty: none.
    void setOverlayText(const QString &text);
    QString overlayText() const { return m_overlay; }

public slots:
    void setFrame(const QImage &frame);
    void clear();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    QString m_overlay;
};

// The frame with the overlay line drawn into it as the widget shows it over the picture: 20 pixels
// from the left and 5 from the top, in picture pixels. The frame itself when the text is empty.
// On the window's thread (it lays out text).
QImage WithOverlayText(const QImage &frame, const QString &text);

} // namespace video
