#pragma once

#include "common/imaging/MarkDrawing.h"
#include "common/imaging/PositionMarks.h"

#include <QDialog>
#include <QImage>

#include <memory>

namespace Ui {
class TFrmImgPosFlag;
}
class MarkerPictureView;

// What differs between the programs' forms of the position-mark screen.
struct ImgPosFlagOptions
{
    // The folder the listed marker pictures are read from.
    QString markerFolder;
    // The viewer's form: it only shows a mark. The two mark buttons are hidden, the exit button
    // reads "关闭退出(&X)" and the colour grid takes no clicks.
    bool showOnly = false;
};

// The position-mark screen: the image being marked (with the colour key of the mark in its
// bottom-right corner, on screen only), a marker picture at its own size on which a click places
// the square, the colour grid and the list of marker pictures. The caller reads the chosen mark
// after the screen closes: Accepted marks the first selected image, MarkAll every selected one.
class TFrmImgPosFlag final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MarkAll = 2;

    explicit TFrmImgPosFlag(const ImgPosFlagOptions &options, QWidget *parent = nullptr);
    ~TFrmImgPosFlag() override;

    // Full path of the image being marked; loaded when the screen is shown.
    QString FCurrentImage;
    // The mark being chosen. FMarkX, FMarkY are pixels of the marker picture, -1 = none.
    int FMarkX = -1;
    int FMarkY = -1;
    int FMarkSize = MarkSquareSize;
    qint64 FMarkColor = 0;
    QString FMarkImage;
    bool FColorChosen = false;

    void setMarkerPictures(const QStringList &names);
    // Opens on a stored mark: its side and colour, its marker picture chosen and its square drawn.
    // When that picture is not listed or cannot be loaded no picture is chosen and nothing is
    // drawn. True when the square is drawn.
    bool showStoredMark(const PositionMark &mark);
    // From now on list and picture clicks change nothing (the viewer, over a stored mark).
    void lockMark();
    // The mark as chosen: position, side, colour and marker picture.
    PositionMark chosenMark() const;

    // What the screen shows, for the caller's checks.
    QImage markerPicture() const;
    QImage currentPicture() const;

public slots:
    void FormShow();
    void lbFlagImgListClick();
    void imgFlagMouseDown(Qt::MouseButton button, QPoint pos);
    void cgColorClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMarkButtons();
    void showCurrentPicture();

    std::unique_ptr<Ui::TFrmImgPosFlag> m_ui;
    MarkerPictureView *imgFlag = nullptr;
    ImgPosFlagOptions m_options;
    // The image being marked as decoded for the screen (perhaps scaled) and its own size.
    QImage imgE1;
    QSize m_currentSize;
    // The clean marker picture: every click draws on a fresh copy of it.
    QImage imgE2;
    bool m_locked = false;
    int m_lockedRow = -1;
};
