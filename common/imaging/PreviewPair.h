#pragma once

#include <QImage>
#include <QSize>

class QHBoxLayout;
class QLabel;
class QWidget;

// The "原图" / "效果图" pictures the colour dialogs show side by side: two labels of `size`
// (named imgSRC and imgEDest) in their group boxes, laid out in the returned row.
QHBoxLayout *BuildPreviewPair(QWidget *parent, QSize size, QLabel *&source, QLabel *&effect);

// What a dialog previews on: the picture at most 320×240, so that a picture of any size
// previews at the cost of a thumbnail.
QImage PreviewSource(const QImage &picture);

// Shows `image` in `label`, fitted into it with its proportions kept; nothing for no image.
void ShowFitted(QLabel *label, const QImage &image);
