#pragma once

#include "common/imaging/ThumbListView.h"

#include <QStringList>

// The image editor's strip: its pictures in one row that scrolls sideways, 133 x 100 each, the one
// on the canvas framed in red, each under its whole file name. Filling it shows the row at once;
// the thumbnails are decoded in the background, those in sight first. A click asks for a picture
// (thumbnailClicked); which one is framed is the editor's to say.
class EditorStrip final : public ThumbListView
{
    Q_OBJECT
public:
    static constexpr QSize ThumbSize{133, 100};
    static constexpr int HorizBorder = 2;
    static constexpr int VertBorder = 5;

    explicit EditorStrip(QWidget *parent = nullptr);

    void setFiles(const QStringList &paths);
    int count() const;
    QString filePath(int row) const;
    QString caption(int row) const;
    // The framed picture; -1 when none.
    int currentRow() const;
    void setCurrentRow(int row);

signals:
    void thumbnailClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
