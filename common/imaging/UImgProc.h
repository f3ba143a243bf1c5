#pragma once

#include "common/imaging/ImageEditDocument.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QListWidget;
class QToolButton;

struct ImgProcOptions
{
    // Without "保存": edits can only be written to a new file (pictures read from a disc).
    bool saveAsOnly = false;
};

// The image editor: the pictures chosen in a strip, one loaded on the canvas, with selection,
// zoom, negative, sharpen, crop, one level of undo and saving back over the file or as a copy.
class TFrmImgProc final : public QDialog
{
    Q_OBJECT
public:
    using Options = ImgProcOptions;

    explicit TFrmImgProc(const QStringList &files, Options options = {}, QWidget *parent = nullptr);

    // Where "另存为" writes; an empty answer cancels. Defaults to the file dialog.
    void setSaveAsChooser(std::function<QString(const QString &currentFile)> chooser);

    QString currentFile() const { return FCurrentFile; }
    bool hasUnsavedChanges() const;
    ImageEditDocument &document() { return m_doc; }
    void selectThumbnail(int row);
    int selectedThumbnail() const;

    QToolButton *sbSelRect = nullptr, *sbDeSel = nullptr, *sbZoomClick = nullptr,
                *sbRestoreSize = nullptr, *sbSave = nullptr, *sbSaveAs = nullptr,
                *sbSharpen = nullptr, *sbUndo = nullptr, *sbRedo = nullptr, *sbImgCut = nullptr,
                *sbExit = nullptr;
    QCheckBox *cbFX = nullptr;
    QGraphicsView *imgEV1 = nullptr;
    QListWidget *imgEMV1 = nullptr;

signals:
    // A picture was written to this file (saved in place or as a copy).
    void fileSaved(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void loadFile(const QString &path);
    void showPicture();
    void setChanged(bool changed);
    void updateUndoButtons();
    bool saveCurrent();
    bool writePicture(const QString &path, QString *error);

    void sbSaveClick();
    void sbSaveAsClick();
    void sbImgCutClick();
    void sbExitClick();
    void imgEMV1ImageSelect(int row);
    // The exit question; true when the editor may close.
    bool askToLeave();

    QString FCurrentFile;
    Options m_options;
    ImageEditDocument m_doc;
    bool m_changed = false;
    int m_shownRow = -1;
    bool m_leaving = false;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsPixmapItem *m_pixmap = nullptr;
    QGraphicsRectItem *m_selItem = nullptr;
    QPointF m_dragStart;
    bool m_dragging = false;
    std::function<QString(const QString &)> m_saveAsChooser;
};
