#pragma once

#include <QDialog>

class AsyncImageLoader;
class FittedImageView;

// The full-screen picture viewer: one picture on white, fitted to the screen; any key or any
// mouse button closes it. The picture is decoded off the UI thread and appears when it is ready.
// Whenever it is shown it covers the whole screen its parent is on.
class TFrmImgViewer final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImgViewer(QWidget *parent = nullptr);

    // Starts decoding the picture for the current screen size; a file that cannot be read
    // leaves the view empty.
    void loadFile(const QString &path);
    bool isLoading() const;

    FittedImageView *imgEn1 = nullptr;

private:
    AsyncImageLoader *m_loader = nullptr;

public:
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
