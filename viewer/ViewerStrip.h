#pragma once

#include "common/imaging/ThumbStripView.h"

// The thumbnail strip of the examination shown: the pictures of its folder on the CD, large
// (220 x 165), captioned with their file or image names, with the selection the reports and the
// image commands act on. It changes no file: the commands that would are hidden.
class ViewerStrip final : public ThumbStripView
{
    Q_OBJECT
public:
    static constexpr QSize ThumbSize{220, 165};
    static constexpr int HorizSpacing = 7;
    static constexpr int VertSpacing = 15;
    static constexpr int SelectionWidth = 3;

    explicit ViewerStrip(QWidget *parent = nullptr);

    // Empties the strip, shows these files (a folder's JPEG files, listed) and deselects them all.
    void loadFiles(const QStringList &paths);
    // Names of the selected images in strip order.
    QStringList selectedFileNames() const;

    // The three settings of the strip (when the main window is first shown).
    void readSettings();
    QColor backgroundColor() const;
    bool hoverPreview() const;

signals:
    // A thumbnail was clicked (row >= 0), or the pointer moved onto one while the hover preview
    // is on.
    void imageSelected(int row);
    void imageHovered(int row);

public slots:
    void mtBgColorClick();

protected:
    QString readSetting(const QString &name) const override;
    bool writeSetting(const QString &name, const QString &value, const QString &desc) override;
    void thumbnailPressed(int row) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QRect pictureRect(const QModelIndex &index) const override;

private:
    void createMenu();
    void setBackground(const QColor &color);

    QColor m_background = Qt::white;
};

// The files of a folder on the CD with the given extensions (any case, hidden files included, no
// folders), from one reading of the folder: per extension, in the order given, full paths sorted
// by name without regard to case. A missing or empty folder name lists nothing.
QList<QStringList> ListCdFiles(const QString &folder, const QStringList &extensions);
