#pragma once

#include "common/imaging/UImgProc.h"

#include <QGraphicsView>
#include <QTest>

namespace testing {

// Mouse work on the editor's canvas in picture coordinates.
struct EditorCanvas
{
    TFrmImgProc &editor;

    QWidget *viewport() const { return editor.imgEV1->viewport(); }
    QPoint at(QPointF picture) const { return editor.imgEV1->mapFromScene(picture); }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(viewport(), b, {}, at(p)); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(viewport(), b, {}, at(p)); }
    void move(QPointF p) { QTest::mouseMove(viewport(), at(p)); }
    void click(QPointF p) { press(p), release(p); }
    void drag(QPointF from, QPointF to)
    {
        press(from);
        move((from + to) / 2);
        move(to);
        release(to);
    }
    // Clicks every point, the last one twice (the double click ends the shape).
    void clickPoints(const QList<QPointF> &points)
    {
        for (const QPointF &p : points)
            click(p);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at(points.last()));
    }
};

// A picture whose every pixel differs from its neighbours.
inline QImage patternPicture(int w, int h, int seed = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + seed) & 0xFF, (y * 53 + seed) & 0xFF, (x ^ y) & 0xFF));
    return image;
}

// Shows the editor at the workstation's window size, the picture at 100 %.
inline void showEditor(TFrmImgProc &editor)
{
    editor.resize(1016, 740);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
}

} // namespace testing
