#include "common/imaging/UImgPosFlag.h"
#include "ui_UImgPosFlag.h"

#include "common/imaging/MarkerPictureView.h"
#include "common/imaging/ThumbDecoder.h"

#include <QDir>
#include <QKeyEvent>

namespace {

// Large enough for the box the image is shown in; a big photo decodes at a fraction of its size.
constexpr QSize CurrentPictureDecodeSize{640, 480};

} // namespace

TFrmImgPosFlag::TFrmImgPosFlag(const ImgPosFlagOptions &options, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFrmImgPosFlag>()), m_options(options)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmImgPosFlag"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    imgFlag = new MarkerPictureView;
    imgFlag->setObjectName(QStringLiteral("imgFlag"));
    m_ui->sb1->setWidget(imgFlag);
    m_ui->sb1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui->imgSrc->setBackground(palette().color(QPalette::Window));
    m_ui->cgColor->setColumns(8);
    m_ui->lbFlagImgList->setUniformItemSizes(true);
    m_ui->lbFlagImgList->setStyleSheet(QStringLiteral("QListWidget::item { height: 20px; }"));

    connect(m_ui->lbFlagImgList, &QListWidget::currentRowChanged, this,
            &TFrmImgPosFlag::lbFlagImgListClick);
    connect(imgFlag, &MarkerPictureView::pressed, this, &TFrmImgPosFlag::imgFlagMouseDown);
    connect(m_ui->cgColor, &ui::ColorGrid::clicked, this, &TFrmImgPosFlag::cgColorClick);
    connect(m_ui->sbSaveFlag, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->sbDelFlag, &QPushButton::clicked, this, [this] { done(MarkAll); });
    connect(m_ui->sbExit, &QPushButton::clicked, this, &QDialog::reject);

    if (m_options.showOnly) {
        m_ui->sbSaveFlag->hide();
        m_ui->sbDelFlag->hide();
        m_ui->sbExit->setText(QStringLiteral("关闭退出(&X)"));
        // The mark keeps its stored colour: the grid only shows the colours.
        m_ui->cgColor->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    updateMarkButtons();
}

TFrmImgPosFlag::~TFrmImgPosFlag() = default;

void TFrmImgPosFlag::setMarkerPictures(const QStringList &names)
{
    const QSignalBlocker block(m_ui->lbFlagImgList);
    m_ui->lbFlagImgList->clear();
    m_ui->lbFlagImgList->addItems(names);
    m_ui->lbFlagImgList->setCurrentRow(-1);
}

bool TFrmImgPosFlag::showStoredMark(const PositionMark &mark)
{
    FMarkSize = mark.size;
    FMarkColor = mark.color;
    m_ui->cgColor->setForegroundColor(MarkColor(mark.color));
    const QString name = mark.image.trimmed();
    const QList<QListWidgetItem *> found =
        name.isEmpty()
            ? QList<QListWidgetItem *>()
            : m_ui->lbFlagImgList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    const int row = m_ui->lbFlagImgList->row(found.first());
    if (m_ui->lbFlagImgList->currentRow() == row)
        lbFlagImgListClick();
    else
        m_ui->lbFlagImgList->setCurrentRow(row); // runs the list click
    if (FMarkImage.isEmpty() || !mark.hasPosition())
        return false;
    imgFlagMouseDown(Qt::LeftButton, QPoint(mark.x, mark.y));
    return true;
}

void TFrmImgPosFlag::lockMark()
{
    m_locked = true;
    m_lockedRow = m_ui->lbFlagImgList->currentRow();
    imgFlag->setCursor(Qt::ArrowCursor);
    // The list keeps its highlight on the stored mark's picture: a click on another entry would
    // move the highlight before any handler could put it back.
    m_ui->lbFlagImgList->viewport()->installEventFilter(this);
    m_ui->lbFlagImgList->installEventFilter(this);
}

bool TFrmImgPosFlag::eventFilter(QObject *watched, QEvent *event)
{
    if (m_locked
        && (watched == m_ui->lbFlagImgList || watched == m_ui->lbFlagImgList->viewport())) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        case QEvent::KeyPress: {
            // Keys that move the current entry (arrows, pages, letters) are taken; leaving the
            // list or the screen still works.
            const int key = static_cast<QKeyEvent *>(event)->key();
            return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape
                   && key != Qt::Key_Return && key != Qt::Key_Enter;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

PositionMark TFrmImgPosFlag::chosenMark() const
{
    PositionMark m;
    m.x = FMarkX;
    m.y = FMarkY;
    m.size = FMarkSize;
    m.color = FMarkColor;
    m.image = FMarkImage;
    return m;
}

QImage TFrmImgPosFlag::markerPicture() const
{
    return imgFlag->image();
}

QImage TFrmImgPosFlag::currentPicture() const
{
    return m_ui->imgSrc->image();
}

void TFrmImgPosFlag::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrmImgPosFlag::FormShow()
{
    imgE1 = QImage();
    m_currentSize = QSize();
    if (!FCurrentImage.isEmpty())
        imgE1 = DecodeScaledImage(FCurrentImage, CurrentPictureDecodeSize, &m_currentSize);
    showCurrentPicture();
}

void TFrmImgPosFlag::showCurrentPicture()
{
    // The key of a mark placed before the screen was shown (a stored one) appears at once.
    QImage shown = imgE1;
    if (FMarkX >= 0 && FMarkY >= 0 && !FMarkImage.isEmpty())
        DrawColourKey(shown, FMarkColor, m_currentSize);
    m_ui->imgSrc->setImage(shown);
}

void TFrmImgPosFlag::lbFlagImgListClick()
{
    if (m_locked) {
        // The list keeps showing the stored mark's picture.
        const QSignalBlocker block(m_ui->lbFlagImgList);
        m_ui->lbFlagImgList->setCurrentRow(m_lockedRow);
        return;
    }
    // A point chosen on the previous picture means nothing on this one.
    FMarkX = -1;
    FMarkY = -1;
    FMarkImage.clear();
    imgE2 = QImage();
    const QListWidgetItem *item = m_ui->lbFlagImgList->currentItem();
    const QString entry = item ? item->text() : QString();
    if (!entry.isEmpty()) {
        imgE2 = LoadMarkerPicture(QDir(m_options.markerFolder).filePath(entry));
        if (!imgE2.isNull())
            FMarkImage = entry;
    }
    imgFlag->setImage(imgE2);
    showCurrentPicture();
    updateMarkButtons();
}

void TFrmImgPosFlag::imgFlagMouseDown(Qt::MouseButton, QPoint pos)
{
    if (m_locked || imgE2.isNull())
        return;
    if (FColorChosen)
        FMarkColor = MarkColorNumber(m_ui->cgColor->foregroundColor());
    FMarkX = pos.x();
    FMarkY = pos.y();
    QImage marked = imgE2;
    DrawMarkSquare(marked, pos, FMarkColor, FMarkSize);
    imgFlag->setImage(marked);
    showCurrentPicture();
    updateMarkButtons();
}

void TFrmImgPosFlag::cgColorClick()
{
    if (!m_options.showOnly)
        FColorChosen = true;
}

void TFrmImgPosFlag::updateMarkButtons()
{
    if (m_options.showOnly)
        return;
    // Neither button may store a mark without a point on a chosen picture.
    const bool ready = FMarkX >= 0 && FMarkY >= 0 && !FMarkImage.isEmpty();
    m_ui->sbSaveFlag->setEnabled(ready);
    m_ui->sbDelFlag->setEnabled(ready);
}
