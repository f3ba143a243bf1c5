#pragma once

#include <QImage>
#include <QRect>

// The picture being edited, its rectangle selection and the one level of undo the editor keeps.
// Every image operation works on the selected rectangle when there is one, otherwise on the
// whole picture, and is recorded so that undo can take it back. Loading and cropping start a new
// history: undoing across them would bring back a picture of another size or another file.
class ImageEditDocument
{
public:
    void load(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // The selection, clipped to the picture; an empty rectangle means none.
    void setSelection(const QRect &rect);
    QRect selection() const { return m_selection; }
    bool hasSelection() const { return !m_selection.isEmpty(); }

    void negative();
    // Sharpening by the difference of each pixel from its four direct neighbours, scaled by
    // intensity / 10: intensity 10 adds the whole difference once.
    void sharpen(int intensity = 10);
    void addOffsets(int red, int green, int blue);

    // Keeps only the selected rectangle. False (nothing changed) without a selection.
    bool crop();

    bool canUndo() const { return !m_undo.isNull(); }
    bool canRedo() const { return !m_redo.isNull(); }
    void undo();
    void redo();

private:
    void record();
    template<typename Op> void applyToTarget(Op op);

    QImage m_picture, m_undo, m_redo;
    QRect m_selection;
};
