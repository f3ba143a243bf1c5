/*
 * Drives a capture card through its library and shows its live picture in a widget of the video
 * area. openView opens the board and attaches sequence callbacks, which run on the card's thread:
 * they describe and fill a shared display buffer under m_bufferMutex and post at most one paint at
 * a time to the user-interface thread. PaintCardPicture copies the buffer into a QImage for
 * CardPicture, which sits in the video panel or in a full-screen frame chosen from the context
 * menu. Stills and recordings stop the buffered capture and call restartLive afterwards.
 */
#include "workstation/acquisition/CardArea.h"

#include "common/Helpers.h"
#include "common/Services.h"
#include "platform/system/Folders.h"
#include "platform/ui/RadioGroup.h"
#include "platform/video/VideoWidget.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/VideoRules.h"
#include "common/PendingCommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <new>

namespace {

// The display buffer: the header's room first, the picture after it.
constexpr qsizetype HeaderRoom = 5120;
// Tried in order, the larger first; 10 MiB leaves 10485760 - 5120 = 10480640 bytes for the
// picture.
constexpr qsizetype BufferSizes[] = {10 * 1024 * 1024, 4 * 1024 * 1024};
// Only used when the video panel has no grid layout to place the picture in.
const QSize CardViewSize(640, 480);

const QString NoCaptureMemoryMessage = QStringLiteral("分配视频缓存失败！");
const QString AllocFailedMessage = QStringLiteral("Allocate memory failed !");
// The card records MJPEG; the number is the card's own.
const QString RecordingFormat = QStringLiteral(",mjpg,60");

} // namespace

CardPicture::CardPicture(QWidget *parent) : QWidget(parent)
{
    // Opaque: paintEvent fills the whole widget black before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("双击可采集图像"));
}

void CardPicture::showPicture(const QImage &picture, const QRect &target)
{
    m_picture = picture;
    // m_painted counts the pictures handed over.
    m_target = target;
    ++m_painted;
    update();
}

void CardPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_picture.isNull())
        p.drawImage(m_target, m_picture);
}

void CardPicture::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

CardArea::CardArea(MainVideoArea &area) : QObject(&area), m_area(area)
{
    // The picture frame starts hidden inside the video panel; the full-screen frame is a child of
    // the window so it can cover all of it.
    FOKCardMatchSize = ReadSettingIni(QStringLiteral("OKCardMatchSize")) == QLatin1String("1");
    setObjectName(QStringLiteral("cardArea"));
    pnlOKCard = new QFrame(area.pnlVideo);
    pnlOKCard->setObjectName(QStringLiteral("pnlOKCard"));
    pnlOKCard->setStyleSheet(QStringLiteral("QFrame#pnlOKCard { background: black; }"));
    pnlOKCard->hide();
    auto *fill = new QVBoxLayout(pnlOKCard);
    fill->setContentsMargins(0, 0, 0, 0);
    imgOKCard = new CardPicture(pnlOKCard);
    imgOKCard->setObjectName(QStringLiteral("imgOKCard"));
    fill->addWidget(imgOKCard);

    pnlFullScreen = new QFrame(window());
    pnlFullScreen->setObjectName(QStringLiteral("pnlFullScreen"));
    pnlFullScreen->setStyleSheet(QStringLiteral("QFrame#pnlFullScreen { background: black; }"));
    auto *full = new QVBoxLayout(pnlFullScreen);
    full->setContentsMargins(0, 0, 0, 0);
    pnlFullScreen->hide();

    ppmOKCard = new QMenu(window());
    ppmOKCard->setObjectName(QStringLiteral("ppmOKCard"));
    // Each menu entry is checkable, and the three check marks are kept in step by the click
    // handlers.
    auto item = [this](const char *name, const QString &caption, void (CardArea::*handler)()) {
        QAction *a = ppmOKCard->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    mtOldSize = item("mtOldSize", QStringLiteral("还原"), &CardArea::mtOldSizeClick);
    mtFullScreen = item("mtFullScreen", QStringLiteral("全屏"), &CardArea::mtFullScreenClick);
    mtMatchSize = item("mtMatchSize", QStringLiteral("匹配屏幕大小"), &CardArea::mtMatchSizeClick);
    mtOldSize->setChecked(true);
    // Opening the menu stops painting until a choice or its closing sets m_paintAttached again.
    connect(ppmOKCard, &QMenu::aboutToShow, this, &CardArea::ppmOKCardPopup);
    // A menu closed without a choice must not leave the picture frozen.
    connect(ppmOKCard, &QMenu::aboutToHide, this, [this] { m_paintAttached = true; });
    imgOKCard->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(imgOKCard, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ppmOKCard->popup(imgOKCard->mapToGlobal(at)); });
    connect(imgOKCard, &CardPicture::doubleClicked, this, &CardArea::imgOKCardDblClick);
}

CardArea::~CardArea()
{
    // The card's thread may be inside a callback: stop it before this object goes, and leave the
    // library no callback into it. The window's widgets may be gone already.
    if (CardBoard != 0) {
        okcard::CardLibrary &c = card();
        c.okStopCapture(CardBoard);
        c.okSetSeqCallback(CardBoard, {});
        c.okCloseBoard(CardBoard);
    }
}

okcard::CardLibrary &CardArea::card() const
{
    return CaptureCard();
}

bool CardArea::hasBuffer() const
{
    std::lock_guard lock(m_bufferMutex);
    return m_buffer != nullptr;
}

CardBitmapHeader CardArea::header() const
{
    std::lock_guard lock(m_bufferMutex);
    return m_header;
}

okcard::BlockInfo CardArea::blockInfo() const
{
    std::lock_guard lock(m_bufferMutex);
    return m_block;
}

// nothrow new with () gives a zeroed block or null; the first size that succeeds wins and
// m_capacity leaves the header's room out. Both failing leaves m_buffer null and returns false.
bool CardArea::AllocCardBuffer()
{
    std::lock_guard lock(m_bufferMutex);
    for (const qsizetype size : BufferSizes) {
        m_buffer.reset(new (std::nothrow) uchar[size_t(size)]());
        if (m_buffer) {
            m_capacity = size - HeaderRoom;
            return true;
        }
    }
    return false;
}

// The lambdas capture this and are called on the card's thread; the destructor removes them before
// the object goes.
okcard::SequenceCallbacks CardArea::callbacks()
{
    return {[this](okcard::Board b) { return CardSequenceBegin(b); },
            [this](okcard::Board b, int frame) { return CardSequenceFrame(b, frame); },
            [this](okcard::Board b) { return CardSequenceEnd(b); }};
}

void CardArea::OpenCardCaptureView()
{
    openView(false);
}

void CardArea::OpenCardRecordView()
{
    openView(true);
}

void CardArea::openView(bool record)
{
    m_area.imgEV1->hide();
    m_area.vg1->hide();
    CloseCard();
    okcard::CardLibrary &c = card();
    const qint64 memory = c.okGetAvailBuffer();
    // A failed allocation is only reported: the view still opens, and every callback and paint
    // then skips its work while m_buffer is null.
    if (!hasBuffer() && !AllocCardBuffer())
        ShowError(AllocFailedMessage);
    if (memory == 0)
        ShowInfo(NoCaptureMemoryMessage);
    // The board number is written through the pointer; board 0 means the board did not open.
    CardBoard = c.okOpenBoard(&CardBoardNumber);
    m_open = CardBoard != 0;
    if (CardBoard == 0) {
        HideCardPicture();
        ShowInfo(QString::fromUtf8(CardOpenFailedMessage));
        return;
    }
    // The capture view always shows the picture in the video panel; the recording view keeps a
    // full-screen picture full screen.
    if (!record || pnlFullScreen->isHidden()) {
        pnlFullScreen->hide();
        putIntoVideoPanel();
        mtOldSize->setChecked(true);
        mtFullScreen->setChecked(false);
    }
    mtMatchSize->setChecked(FOKCardMatchSize);
    m_area.pnlVideo->setText(QString());
    pnlOKCard->show();
    pnlOKCard->raise();
    c.okSetConvertParam(CardBoard, okcard::ConvertTableParam, 0);
    // Without liveOffsets the offsets count as zero. Any positive sum gives mode 3, e.g. {0, 0,
    // 1}; otherwise mode 2. Mode 3 makes a still load its own convert table.
    const std::array<int, 3> tint = liveOffsets ? liveOffsets() : std::array<int, 3>{};
    m_displayMode = tint[0] + tint[1] + tint[2] >= 1 ? 3 : 2;
    c.okSetSeqCallback(CardBoard, callbacks());
    c.okCaptureByBuffer(CardBoard, okcard::FrameBuffer);
    if (record)
        ShowCommand(m_area.sbStartRecord, true);
}

void CardArea::OpenCardSettings(bool record)
{
    // After the dialog the board is closed, and openView closes and reopens it from the start.
    card().okOpenSetParamDlg(CardBoard, window());
    card().okCloseBoard(CardBoard);
    openView(record);
}

void CardArea::CloseCard()
{
    okcard::CardLibrary &c = card();
    // Called before each open, so the flags are cleared even when no board was open.
    c.okStopCapture(CardBoard);
    c.okCloseBoard(CardBoard);
    m_recording = false;
    m_open = false;
}

void CardArea::HideCardPicture()
{
    pnlOKCard->hide();
    pnlFullScreen->hide();
}

QSize CardArea::GetCardTargetSize(okcard::Board board)
{
    // okcard::Query in the right field asks the card to write the target rectangle back; the size
    // is cut to 16 bits.
    okcard::CardRect r{0, 0, okcard::Query, 0};
    card().okSetTargetRect(board, okcard::FrameBuffer, &r);
    return QSize(qint16(r.right - r.left), qint16(r.bottom - r.top));
}

bool CardArea::CardSequenceBegin(okcard::Board board)
{
    // On the card's thread, at the start of a sequence.
    okcard::CardLibrary &c = card();
    // The card is asked first, the buffer locked only to write what it said.
    QSize size;
    qint32 format = 0;
    bool swapped = false;
    const bool display = m_displayMode > 0;
    if (display) {
        size = GetCardTargetSize(board);
        format = c.okSetCaptureParam(board, okcard::CaptureFormat, okcard::Query);
        swapped = qint16(c.okSetConvertParam(board, okcard::ConvertSwapped, okcard::Query) & 0xffff) > 0;
    }
    // Doubled only in field mode 0 with the card's field-doubling low word at 1.
    const bool doubled = c.okSetCaptureParam(board, okcard::CaptureFieldMode, okcard::Query) == 0
                         && (c.okSetVideoParam(board, okcard::VideoFieldDoubled, okcard::Query) & 0xffff) == 1;
    std::lock_guard lock(m_bufferMutex);
    if (!m_buffer)
        return true;
    if (display) {
        if (swapped)
            size.transpose();
        FillCardBitmapHeader(m_header, size.width(), size.height(), format & 0xffff, (format >> 16) & 0xffff);
    }
    // The block describes the buffer after the header's room with the header's size; its height is
    // the header's height negated.
    m_block = {};
    m_block.pixels = m_buffer.get() + HeaderRoom;
    m_block.bits = m_header.bitCount;
    m_block.width = qint16(m_header.width);
    if (doubled)
        m_header.height *= 2; // the image size stays that of one field
    m_block.height = qint16(-m_header.height);
    return true;
}

bool CardArea::CardSequenceFrame(okcard::Board board, int frame)
{
    // With display mode 0 frames are not converted or shown.
    if (m_displayMode <= 0)
        return true;
    {
        std::lock_guard lock(m_bufferMutex);
        if (!m_buffer)
            return true;
        // A frame that does not fit the buffer is skipped by the card.
        card().okConvertRect(board, &m_block, okcard::FrameBuffer, frame, m_capacity);
    }
    // The picture is drawn on the user-interface thread; frames that come faster than it paints
    // are not queued up.
    if (!m_framePending.exchange(true))
        QMetaObject::invokeMethod(this, [this] { frameArrived(); }, Qt::QueuedConnection);
    return true;
}

bool CardArea::CardSequenceEnd(okcard::Board board)
{
    // The card's thread detaches the callbacks itself when the sequence ends.
    card().okSetSeqCallback(board, {});
    return true;
}

void CardArea::frameArrived()
{
    m_framePending = false;
    PaintCardPicture();
}

QImage CardArea::bufferPicture() const
{
    std::lock_guard lock(m_bufferMutex);
    if (!m_buffer)
        return {};
    // The picture is made under the lock so the card's thread cannot write to the buffer
    // meanwhile.
    return CardPictureImage(m_header, m_buffer.get() + HeaderRoom, m_capacity);
}

void CardArea::PaintCardPicture()
{
    const int item = m_area.rgVideoSwitch->itemIndex();
    // Painting needs the menu closed, the capture card chosen in the settings, the capture or
    // recording view selected, and the picture frame shown.
    if (!m_paintAttached || m_area.context().settings().VideoCard != 1 || (item != VideoCapture && item != VideoRecord)
        || pnlOKCard->isHidden())
        return;
    const QImage picture = bufferPicture();
    if (picture.isNull())
        return;
    // The target rectangle also takes the window's position on the screen.
    const QPoint origin = CardPaintOrigin(window()->mapToGlobal(QPoint(0, 0)));
    imgOKCard->showPicture(picture, CardPictureTarget(imgOKCard->size(), picture.size(), FOKCardMatchSize, origin));
}

void CardArea::PrepareCardStillHeader()
{
    okcard::CardLibrary &c = card();
    QSize size = GetCardTargetSize(CardBoard);
    // In field mode 0 a still of one or four fields is twice as tall: 720x288 becomes 720x576,
    // then swaps width and height if the card reports them swapped.
    if (c.okSetCaptureParam(CardBoard, okcard::CaptureFieldMode, okcard::Query) == 0) {
        const qint32 fields = c.okSetConvertParam(CardBoard, okcard::ConvertStillFields, okcard::Query);
        if (fields == 1 || fields == 4)
            size.setHeight(size.height() * 2);
    }
    const qint32 format = c.okSetCaptureParam(CardBoard, okcard::CaptureFormat, okcard::Query);
    if (qint16(c.okSetConvertParam(CardBoard, okcard::ConvertSwapped, okcard::Query) & 0xffff) > 0)
        size.transpose();
    std::lock_guard lock(m_bufferMutex);
    FillCardBitmapHeader(m_header, size.width(), size.height(), format & 0xffff, (format >> 16) & 0xffff);
}

bool CardArea::ConvertCardFrame()
{
    std::lock_guard lock(m_bufferMutex);
    if (!m_buffer)
        return false;
    okcard::BlockInfo still;
    still.width = qint16(m_header.width);
    still.height = qint16(-m_header.height);
    still.bits = m_header.bitCount;
    // Form 3 only for bitfields whose green mask is 0x03E0, else 0; the header must have been
    // filled first.
    still.form = m_header.compression == BitFields && m_header.greenMask() == 0x03E0 ? 3 : 0;
    still.pixels = m_buffer.get() + HeaderRoom;
    return card().okConvertRect(CardBoard, &still, okcard::FrameBuffer, 0, m_capacity) != 0;
}

void CardArea::restartLive()
{
    card().okSetSeqCallback(CardBoard, callbacks());
    card().okCaptureByBuffer(CardBoard, okcard::FrameBuffer);
}

StillResult CardArea::CaptureCardStill(const QString &folder, const QDateTime &moment)
{
    StillResult result;
    QToolButton *button = m_area.sbCapImg;
    // The capture button is hidden during the capture, and the guard gives it back its previous
    // visibility on every return below.
    const bool shown = !button->isHidden();
    button->hide();
    const auto showAgain = qScopeGuard([&] { ShowCommand(button, shown); });
    if (folder.isEmpty())
        return result;
    if (!sys::MakePrivateFolder(folder))
        return result;
    if (CardBoard == 0) {
        ShowInfo(QString::fromUtf8(CardOpenFailedMessage));
        return result;
    }
    if (m_recording) {
        // A single capture would end the recording: the still is the picture on show.
        return SaveStillReported(bufferPicture(), folder, moment);
    }
    const QString path = FreeCaptureFileName(folder, moment);
    okcard::CardLibrary &c = card();
    // No free file name means no capture at all.
    bool saved = !path.isEmpty() && c.okCaptureTo(CardBoard, okcard::FrameBuffer, 0, 1) != 0;
    if (saved) {
        if (m_displayMode == 3) {
            for (quint32 i = 0; i < 256; ++i)
                m_convertTable[i] = i | (i << 8); // blue i, green i, red 0
            c.okSetConvertParam(CardBoard, okcard::ConvertTableParam, reinterpret_cast<qintptr>(m_convertTable.data()));
        }
        PrepareCardStillHeader();
        ConvertCardFrame();
        saved = c.okSaveImageFile(CardBoard, path, 0, okcard::FrameBuffer, 0, 1) != 0;
    }
    // Only a file that is there and holds a picture goes on the strip.
    saved = saved && QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
    // The live picture is restarted whether or not the still was saved.
    restartLive();
    if (!saved) {
        // Without a file name the message names the folder.
        ShowError(StillSaveFailedMessage(path.isEmpty() ? folder : path));
        return result;
    }
    result.path = path;
    return result;
}

bool CardArea::StartCardRecording(const QString &path)
{
    okcard::CardLibrary &c = card();
    c.okStopCapture(CardBoard);
    c.okSetSeqCallback(CardBoard, callbacks());
    // The recording format is appended to the path given; a failed start goes back to the live
    // picture.
    m_recording = c.okCaptureToFile(CardBoard, path + RecordingFormat) != 0;
    if (!m_recording)
        restartLive();
    return m_recording;
}

void CardArea::StopCardRecording()
{
    okcard::CardLibrary &c = card();
    c.okStopCapture(CardBoard);
    m_recording = false;
    restartLive();
}

void CardArea::putIntoVideoPanel()
{
    QLabel *panel = m_area.pnlVideo;
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        // In a grid the picture takes cell 0,0, over the panel's own contents; without one it gets
        // a fixed 640x480 at the panel's corner.
        grid->addWidget(pnlOKCard, 0, 0);
    } else {
        pnlOKCard->setParent(panel);
        pnlOKCard->setGeometry(QRect(QPoint(0, 0), CardViewSize));
    }
    pnlOKCard->raise();
}

void CardArea::ppmOKCardPopup()
{
    m_paintAttached = false;
}

void CardArea::mtOldSizeClick()
{
    pnlFullScreen->hide();
    // Moving the frame to another parent hides it, so its visibility is kept across the move.
    const bool visible = !pnlOKCard->isHidden();
    putIntoVideoPanel();
    pnlOKCard->setVisible(visible);
    mtOldSize->setChecked(true);
    mtFullScreen->setChecked(false);
    m_paintAttached = true;
    PaintCardPicture();
}

void CardArea::mtFullScreenClick()
{
    // The frame covers the whole window, and the picture's widget moves into its layout.
    pnlFullScreen->setGeometry(QRect(QPoint(0, 0), window()->size()));
    pnlFullScreen->show();
    pnlFullScreen->raise();
    pnlFullScreen->layout()->addWidget(pnlOKCard);
    mtMatchSize->setChecked(false);
    FOKCardMatchSize = false; // for this run only
    mtOldSize->setChecked(false);
    mtFullScreen->setChecked(true);
    pnlOKCard->show();
    m_paintAttached = true;
    PaintCardPicture();
}

void CardArea::mtMatchSizeClick()
{
    // The check mark has been toggled by the click already; full screen always shows the
    // picture at its own size.
    if (mtFullScreen->isChecked())
        mtMatchSize->setChecked(false);
    // Reapplied through the current size's handler so the picture is painted anew.
    FOKCardMatchSize = mtMatchSize->isChecked();
    if (mtOldSize->isChecked())
        mtOldSizeClick();
    else
        mtFullScreenClick();
    // Stored for the next run; full screen's own clearing is not stored.
    WriteSettingIni(QStringLiteral("OKCardMatchSize"), FOKCardMatchSize ? QStringLiteral("1") : QStringLiteral("0"));
}

void CardArea::imgOKCardDblClick()
{
    // A double click captures only while the capture button is shown.
    if (!m_area.sbCapImg->isHidden())
        m_area.sbCapImgClick();
}

QWidget *CardArea::window() const
{
    return m_area.context().window;
}
