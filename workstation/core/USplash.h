#pragma once

#include <QPixmap>
#include <QWidget>

// The borderless start-up picture shown while the program-lifetime objects are created.
class TFrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    static QPixmap picture();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
