#pragma once

#include <QListView>

class QAction;
class QMenu;
class ThumbStripModel;

// The thumbnail strip of the examination shown: the pictures of its folder on the CD, large
// (220 x 165), captioned with their file or image names, with the selection the reports and the
// image commands act on. It changes no file: the commands that would are hidden.
class ViewerStrip final : public QListView
{
    Q_OBJECT
public:
    static constexpr QSize ThumbSize{220, 165};
    static constexpr int HorizSpacing = 7;
    static constexpr int VertSpacing = 15;
    static constexpr int SelectionWidth = 3;

    explicit ViewerStrip(QWidget *parent = nullptr);

    ThumbStripModel *strip() const { return m_model; }

    // Empties the strip, lists the folder's JPEG files and deselects them all.
    void loadFolder(const QString &folder);
    // Full paths of the selected images in the order they were selected / in strip order.
    QStringList selectedFilesInOrder() const;
    QStringList selectedFileNames() const;

    // The three settings of the strip (when the main window is first shown).
    void readSettings();
    QColor backgroundColor() const;
    bool hoverPreview() const;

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

signals:
    // A thumbnail was clicked (row >= 0), or the pointer moved onto one while the hover preview
    // is on.
    void imageSelected(int row);
    void imageHovered(int row);

public slots:
    void mtSelALLClick();
    void U1Click();
    void mtShowPreViewClick();
    void mtBgColorClick();
    void mtInsertImgFirstClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void createMenu();
    void setBackground(const QColor &color);

    ThumbStripModel *m_model = nullptr;
    QColor m_background = Qt::white;
    int m_lastPressRow = -1;
};

// The files of a folder on the CD with the given extension (any case, hidden files included, no
// folders), full paths sorted by name without regard to case. A missing or empty folder name
// lists nothing.
QStringList ListCdFiles(const QString &folder, const QString &extension);
