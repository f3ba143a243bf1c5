/*
 * Builds the side-by-side source and effect previews of the image dialogs and scales pictures for
 * them. BuildPreviewPair creates two fixed-size labels and hands them back through its reference
 * arguments. PreviewSource shrinks a picture to at most 320 x 240, and ShowFitted scales an image
 * into a label.
 */
#include "common/imaging/PreviewPair.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QLabel *picture(const char *name, QSize size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(size);
    return label;
}

} // namespace

QHBoxLayout *BuildPreviewPair(QWidget *parent, QSize size, QLabel *&source, QLabel *&effect)
{
    // The returned layout has no parent, so the caller must install it. The group boxes belong to
    // parent.
    auto *pictures = new QHBoxLayout;
    auto *src = new QGroupBox(QStringLiteral("原图"), parent);
    (new QVBoxLayout(src))->addWidget(source = picture("imgSRC", size, src));
    auto *dst = new QGroupBox(QStringLiteral("效果图"), parent);
    (new QVBoxLayout(dst))->addWidget(effect = picture("imgEDest", size, dst));
    pictures->addWidget(src);
    pictures->addWidget(dst);
    return pictures;
}

QImage PreviewSource(const QImage &picture)
{
    // boundedTo keeps small pictures from being enlarged: 1024 x 768 becomes 320 x 240, 640 x 240
    // becomes 320 x 120, and 200 x 100 stays as it is.
    return picture.isNull() ? QImage()
                            : picture.scaled(QSize(320, 240).boundedTo(picture.size()),
                                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ShowFitted(QLabel *label, const QImage &image)
{
    // Unlike PreviewSource, this may enlarge the image to fill the label. A null image clears the
    // label.
    label->setPixmap(image.isNull() ? QPixmap()
                                    : QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation)));
}
