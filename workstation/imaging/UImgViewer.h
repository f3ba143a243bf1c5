#pragma once

#include <QDialog>

class FittedImageView;

// The full-screen picture viewer: one picture on white, fitted to the screen; any key or any
// mouse button closes it.
class TFrmImgViewer final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImgViewer(QWidget *parent = nullptr);

    // Loads the picture for the current screen size; false when it cannot be read.
    bool loadFile(const QString &path);

    FittedImageView *imgEn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
