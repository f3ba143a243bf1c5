#include "workstation/imaging/UImgViewer.h"

#include "common/imaging/AsyncImageLoader.h"
#include "common/imaging/FittedImageView.h"

#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

TFrmImgViewer::TFrmImgViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImgViewer"));
    setWindowTitle(QStringLiteral("图片预览"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgEn1 = new FittedImageView(this);
    imgEn1->setObjectName(QStringLiteral("imgEn1"));
    imgEn1->setBackground(Qt::white);
    imgEn1->setToolTip(QStringLiteral("按任意键或点击鼠标可关闭全屏预览"));
    layout->addWidget(imgEn1);
    connect(imgEn1, &FittedImageView::clicked, this, &QDialog::accept);
    m_loader = new AsyncImageLoader(this);
    connect(m_loader, &AsyncImageLoader::loaded, this,
            [this](const AsyncImageLoader::Result &result) { imgEn1->setImage(result.image); });
}

void TFrmImgViewer::loadFile(const QString &path)
{
    const QScreen *screen = this->screen();
    const QSize target = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
    imgEn1->setImage({});
    m_loader->load(path, target);
}

bool TFrmImgViewer::isLoading() const
{
    return m_loader->isLoading();
}

void TFrmImgViewer::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // The view has no size of its own, so the window must be given the screen's size before it
        // is shown: a window of no size is never mapped, its modal loop then runs with nothing on
        // screen and the window behind keeps taking clicks. A window manager is only asked to
        // make it full screen; without one the geometry alone covers the screen.
        const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
        if (QScreen *screen = over ? over->screen() : this->screen())
            setGeometry(screen->geometry());
        setWindowState(Qt::WindowFullScreen);
    }
    QDialog::setVisible(visible);
}

void TFrmImgViewer::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    accept();
}
