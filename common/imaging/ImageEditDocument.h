#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRect>

// The picture being edited, its pixel selection and the one level of undo the editor keeps.
// Every image operation works on the selected pixels when there is a selection, otherwise on the
// whole picture, and is recorded so that undo can take it back. Loading and cropping start a new
// history: undoing across them would bring back a picture of another size or another file.
//
// A selection is any shape in picture coordinates (rectangle, ellipse, polygon, lasso, or the
// pixels a magic wand found); a pixel belongs to it when the pixel's centre lies inside.
class ImageEditDocument
{
public:
    // Two pixels are alike for the magic wand when none of their red, green and blue values
    // differ by more than this.
    static constexpr int WandTolerance = 15;

    void load(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // The selection, clipped to the picture; an empty rectangle or shape means none.
    void setSelection(const QRect &rect);
    void setSelection(const QPainterPath &shape);
    // The magic wand: the pixels joined to `seed` through their four direct neighbours whose
    // every channel lies within `tolerance` of the seed pixel's. A seed outside the picture
    // clears the selection.
    void selectSimilar(QPoint seed, int tolerance = WandTolerance);
    void clearSelection();
    // The selection's bounding rectangle.
    QRect selection() const { return m_selection; }
    QPainterPath selectionShape() const { return m_shape; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    // One byte per pixel of the bounding rectangle: 255 inside the selection, 0 outside.
    QImage selectionMask() const;

    void negative();
    // Sharpening by the difference of each pixel from its four direct neighbours, scaled by
    // intensity / 10: intensity 10 adds the whole difference once.
    void sharpen(int intensity = 10);
    void addOffsets(int red, int green, int blue);
    // Contrast c (-100..100) stretches every channel away from mid-grey 128 by (100 + c) / 100:
    // -100 gives flat grey, 0 nothing, 100 twice the distance; results clamp to 0..255.
    void applyContrast(int contrast);
    static int contrastValue(int value, int contrast);

    // Keeps only the selection's bounding rectangle; its pixels outside the selected shape take
    // `outside`. False (nothing changed) without a selection.
    bool crop(const QColor &outside = Qt::black);

    bool canUndo() const { return !m_undo.isNull(); }
    bool canRedo() const { return !m_redo.isNull(); }
    void undo();
    void redo();

private:
    void record();
    void setSelectionRegion(const QPainterPath &shape, const QRect &bounds, bool rectangular);
    template<typename Op> void applyToTarget(Op op);

    QImage m_picture, m_undo, m_redo;
    QRect m_selection;
    QPainterPath m_shape;
    bool m_rectangular = true;
    QImage m_mask; // set only for a magic-wand selection, whose shape is exact pixels
};
