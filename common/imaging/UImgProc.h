#pragma once

#include "common/imaging/EditObjects.h"
#include "common/imaging/ImageEditDocument.h"
#include "common/imaging/Measurement.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGraphicsPathItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class EditorStrip;
class QSpinBox;
class QToolButton;
class MagnifierLens;

namespace sql {
class Database;
}

struct ImgProcOptions
{
    // Without "保存": edits can only be written to a new file (pictures read from a disc). The
    // pseudo-colour dialog then has no cancel button and leaving asks nothing.
    bool saveAsOnly = false;
    // Where the pseudo-colour presets are read (none: the list stays empty).
    sql::Database *presets = nullptr;
};

// The image editor: the pictures chosen in a strip, one loaded on the canvas, with pixel
// selections, measurements, annotation objects, zoom and the magnifier, negative, sharpen,
// colour offsets, brightness and contrast, crop, one level of undo and saving back over the file
// or as a copy. Objects are never stored: saving paints them onto a copy of the picture.
class TFrmImgProc final : public QDialog
{
    Q_OBJECT
public:
    using Options = ImgProcOptions;
    enum Tool {
        NoTool, SelObj, SelRect, SelPolygon, SelEllipse, MagicWand, Lasso, ZoomClick, ZoomRect,
        ZoomDrag, MeasureArea, MeasureLen, MeasureDragLen, InsertLine, InsertRect, InsertCircle,
        InsertImg, InsertText, InsertAngle
    };

    explicit TFrmImgProc(const QStringList &files, Options options = {}, QWidget *parent = nullptr);
    ~TFrmImgProc() override;

    // Where "另存为" writes; an empty answer cancels. Defaults to the file dialog.
    void setSaveAsChooser(std::function<QString(const QString &currentFile)> chooser);
    // The font dialog (nothing: cancelled) and the picture-open dialog (empty: cancelled).
    void setFontChooser(std::function<std::optional<QFont>(const QFont &current)> chooser);
    void setPictureChooser(std::function<QString()> chooser);

    QString currentFile() const { return FCurrentFile; }
    bool hasUnsavedChanges() const;
    ImageEditDocument &document() { return m_doc; }
    void selectThumbnail(int row);
    int selectedThumbnail() const;
    Tool currentTool() const { return m_tool; }
    QList<EditObject *> objects() const;
    QList<EditObject *> selectedObjects() const;
    // The style the next inserted object gets.
    const ObjectStyle &nextObjectStyle() const { return m_nextStyle; }
    const measure::Scale &scale() const { return m_scale; }
    // The picture with the objects painted on, as saving writes it.
    QImage composedPicture() const;
    // The magnifier while the right button is held (null otherwise).
    QWidget *magnifier() const;

    QToolButton *sbSelObj = nullptr, *sbSelRect = nullptr, *sbSelDBX = nullptr,
                *sbSelCircle = nullptr, *sbDeSel = nullptr, *sbSelectMagicWand = nullptr,
                *sbSelectLasso = nullptr, *sbMeasureArea = nullptr, *sbMeasureLen = nullptr,
                *sbMeasureDragLen = nullptr, *sbInsertLine = nullptr, *sbInsertRect = nullptr,
                *sbInsertCircle = nullptr, *sbInsertImg = nullptr, *sbInsertText = nullptr,
                *sbInserAngle = nullptr, *sbZoomClick = nullptr, *sbZoomRect = nullptr,
                *sbZoomDrag = nullptr, *sbRestoreSize = nullptr, *sbDelObj = nullptr,
                *sbDelAllObj = nullptr, *sbSelAllObj = nullptr, *sbUnSelAllObj = nullptr,
                *sbSave = nullptr, *sbSaveAs = nullptr, *sbSharpen = nullptr, *sbUndo = nullptr,
                *sbRedo = nullptr, *sbImgCut = nullptr, *sbExit = nullptr,
                *sbFontSetup = nullptr, *sbWCSetup = nullptr, *sbBCSetup = nullptr;
    QLabel *pnlPenColor = nullptr, *pnlBrushColor = nullptr, *imgE1 = nullptr;
    QComboBox *cmbPenStyle = nullptr, *cmbBrushStyle = nullptr, *cmbMUnit = nullptr;
    QSpinBox *spePenWidth = nullptr;
    QCheckBox *cbFSNormal = nullptr, *cbFSBold = nullptr, *cbFSItalic = nullptr,
              *cbFSUnderLine = nullptr;
    QLineEdit *EdtFactor = nullptr;
    QCheckBox *cbFX = nullptr;
    QGraphicsView *imgEV1 = nullptr;
    EditorStrip *imgEMV1 = nullptr;

signals:
    // A picture was written to this file (saved in place or as a copy).
    void fileSaved(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    QWidget *buildToolColumn();
    QWidget *buildPropertyColumn();
    void loadFile(const QString &path);
    void showPicture();
    void showSelection();
    void setChanged(bool changed);
    void updateUndoButtons();
    bool saveCurrent();
    bool writePicture(const QImage &picture, const QString &path, QString *error);
    void setTool(Tool tool);

    void sbSaveClick();
    void sbSaveAsClick();
    void sbImgCutClick();
    void sbExitClick();
    void sbDelObjClick();
    void sbDelAllObjClick();
    void sbWCSetupClick();
    void sbBCSetupClick();
    void sbFontSetupClick();
    void pnlColorMouseDown(QLabel *panel);
    void imgE1MouseDown();
    void cmbMUnitChange();
    void EdtFactorChange();
    void fontStyleClick(QCheckBox *box);
    void imgEMV1ImageSelect(int row);
    // The exit question; true when the editor may close.
    bool askToLeave();

    // Applies a change to every selected object and to the next object's style.
    void applyStyle(const std::function<void(ObjectStyle &)> &change);
    void imageOperation(const std::function<void()> &op);

    // The canvas (UImgProcCanvas.cpp).
    bool canvasMouse(QMouseEvent *event);
    bool canvasKey(QKeyEvent *event);
    EditObject *startObject(EditObject::Kind kind, QPointF at);
    void finishObject();
    void finishPolygon();
    void openMagnifier(QPoint viewportPos);
    void closeMagnifier();
    void removeAllObjects();
    void refreshMeasurements();

    QString FCurrentFile;
    Options m_options;
    ImageEditDocument m_doc;
    bool m_changed = false;
    int m_shownRow = -1;
    bool m_leaving = false;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsPixmapItem *m_pixmap = nullptr;
    QGraphicsPathItem *m_selItem = nullptr;
    QHash<QToolButton *, Tool> m_toolOf;
    Tool m_tool = NoTool;
    QPointF m_dragStart;
    bool m_dragging = false;
    QPolygonF m_trace; // polygon and lasso selections while drawn
    EditObject *m_creating = nullptr;
    QPointer<MagnifierLens> m_lens;
    ObjectStyle m_nextStyle;
    measure::Scale m_scale;
    std::function<QString(const QString &)> m_saveAsChooser;
    std::function<std::optional<QFont>(const QFont &)> m_fontChooser;
    std::function<QString()> m_pictureChooser;
};

// Where the save dialog starts: the picture's own folder when it can be written there,
// otherwise the user's pictures folder (a read-only disc), otherwise the home folder.
QString SaveAsStartFolder(const QString &currentFile);
