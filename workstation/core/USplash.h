#pragma once

#include <QImage>
#include <QWidget>

// The borderless start-up picture shown while the program-lifetime objects are created.
class TFrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    // Starts decoding the picture on a worker thread, before the application object exists; the
    // next splash window takes it from there instead of decoding it itself.
    static void preparePicture();
    static QImage picture();

    // Whether the picture has been drawn into the window at least once.
    bool painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    bool m_painted = false;
};
