#pragma once

#include "common/imaging/ThumbListView.h"

class QAction;
class QMenu;

// What the workstation's and the viewer's thumbnail strips share: the model with its own
// selection (the view's selection, dragging and rubber band are off), the context menu
// popmImgProc and the entries both carry, clicks and double clicks on thumbnails, selecting all
// or none, and the stored settings of the hover preview and of where new images go. Each strip
// lays out its thumbnails, fills its menu in its own order and reads and writes its own
// program's settings.
class ThumbStripView : public ThumbListView
{
    Q_OBJECT
public:
    explicit ThumbStripView(QWidget *parent = nullptr);

    // Full paths of the selected images in the order they were selected.
    QStringList selectedFilesInOrder() const;

    QMenu *popmImgProc = nullptr;
    QAction *mtDelImg = nullptr;
    QAction *mtImgProc = nullptr;
    QAction *mtImgFlag = nullptr;
    QAction *mtDelImgFlag = nullptr;
    QAction *mtImgPosFlag = nullptr;
    QAction *mtDelImgPosFlag = nullptr;
    QAction *mtSelALL = nullptr;
    QAction *U1 = nullptr;
    QAction *mtShowPreView = nullptr;
    QAction *mtBgColor = nullptr;
    QAction *mtInsertImgFirst = nullptr;

public slots:
    void mtSelALLClick();
    void U1Click();
    void mtShowPreViewClick();
    void mtInsertImgFirstClick();

protected:
    // The program's settings store.
    virtual QString readSetting(const QString &name) const = 0;
    virtual bool writeSetting(const QString &name, const QString &value, const QString &desc) = 0;
    // A left press landed on a thumbnail (after the selection took the click).
    virtual void thumbnailPressed(int row) {}

    // A menu entry whose shortcut works while the strip has the focus.
    QAction *addMenuAction(const char *name, const QString &text, const QKeySequence &key,
                           bool checkable = false);
    // Reads the hover-preview and the new-images-first settings into their entries.
    void readOrderSettings();
    // The stored "newest image first" value: "0" puts a new image in front.
    QString FNewestImageFirst;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    int m_lastPressRow = -1;
};
