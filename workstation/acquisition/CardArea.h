#pragma once

#include "platform/okcard/CardLibrary.h"
#include "workstation/acquisition/CardBitmap.h"
#include "workstation/acquisition/StillCapture.h"

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class MainVideoArea;
class QAction;
class QMenu;

// The capture card's picture: the last frame painted from the display buffer, drawn into its
// target rectangle on black.
class CardPicture final : public QWidget
{
    Q_OBJECT
public:
    explicit CardPicture(QWidget *parent = nullptr);
    void showPicture(const QImage &picture, const QRect &target);
    QImage picture() const { return m_picture; }
    QRect target() const { return m_target; }
    // Frames painted so far.
    quint64 paintedFrames() const { return m_painted; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    QRect m_target;
    quint64 m_painted = 0;
};

// The main window's capture card (VideoCard 1): the live display painted from the card's frames,
// the card's still, recording through the card, the picture's menu of display sizes, and closing.
// The card library calls the sequence callbacks on a thread of its own; they touch only the
// display buffer (under its lock) and hand the repaint to the user-interface thread.
class CardArea final : public QObject
{
    Q_OBJECT
public:
    explicit CardArea(MainVideoArea &area);
    ~CardArea() override;

    QFrame *pnlOKCard = nullptr;
    CardPicture *imgOKCard = nullptr;
    QFrame *pnlFullScreen = nullptr;
    QMenu *ppmOKCard = nullptr;
    QAction *mtOldSize = nullptr, *mtFullScreen = nullptr, *mtMatchSize = nullptr;

    // The card's state for the run.
    qint32 CardBoardNumber = 0;
    // The picture keeps the card's aspect within the view ("OKCardMatchSize" of Setting.ini).
    bool FOKCardMatchSize = false;
    okcard::Board CardBoard = 0;
    // 0 until the card is first opened; then 3 with a live tint set, else 2.
    int displayMode() const { return m_displayMode; }

    // The live tint's stored offsets (red, green, blue); their sum chooses the display mode.
    std::function<std::array<int, 3>()> liveOffsets;

    bool hasBuffer() const;
    // Copies of the display header and of the live conversion target, taken under the lock.
    CardBitmapHeader header() const;
    okcard::BlockInfo blockInfo() const;
    // Whether the window's paint handler draws the card's frames (not while its menu is open).
    bool paintAttached() const { return m_paintAttached; }
    bool isRecording() const { return m_recording; }
    // The board is open (from a successful opening to the next close).
    bool isOpen() const { return m_open; }

    void OpenCardCaptureView();
    void OpenCardRecordView();
    // The card's own parameter dialog over the main window, then the board closed and the
    // view opened again.
    void OpenCardSettings(bool record);
    // Stops the card's capture and closes the board; both are always attempted and failures
    // are passed over.
    void CloseCard();
    // The card's picture goes away (disconnect, playback).
    void HideCardPicture();
    // The still of the card into `folder`. Nothing happens without a folder; a board that did
    // not open, a capture or a file that failed is told, and nothing is returned for the strip.
    StillResult CaptureCardStill(const QString &folder, const QDateTime &moment);
    // Recording into `path` through the card; the live display goes on meanwhile. False when the
    // card refuses (the live display is then restarted).
    bool StartCardRecording(const QString &path);
    void StopCardRecording();

    bool CardSequenceBegin(okcard::Board board);
    bool CardSequenceFrame(okcard::Board board, int frame);
    bool CardSequenceEnd(okcard::Board board);
    // Paints the buffer's picture onto the card's view, when the window's paint handler is
    // attached and the card's view is up.
    void PaintCardPicture();

public slots:
    void ppmOKCardPopup();
    void mtOldSizeClick();
    void mtFullScreenClick();
    void mtMatchSizeClick();
    void imgOKCardDblClick();

private:
    okcard::CardLibrary &card() const;
    void openView(bool record);
    okcard::SequenceCallbacks callbacks();
    void restartLive();
    bool AllocCardBuffer();
    QSize GetCardTargetSize(okcard::Board board);
    void PrepareCardStillHeader();
    bool ConvertCardFrame();
    void frameArrived();
    void putIntoVideoPanel();
    QImage bufferPicture() const;

    QWidget *window() const;

    MainVideoArea &m_area;
    std::atomic<int> m_displayMode{0};
    bool m_paintAttached = true;
    bool m_recording = false;
    bool m_open = false;
    std::atomic<bool> m_framePending{false};

    mutable std::mutex m_bufferMutex;
    std::unique_ptr<uchar[]> m_buffer;
    qsizetype m_capacity = 0; // bytes of the pixel area
    CardBitmapHeader m_header;
    okcard::BlockInfo m_block;
    std::array<quint32, 256> m_convertTable{};
};

inline const char *const CardOpenFailedMessage =
    "错误，打开OK卡失败，请确认您已经正确安装了OK系列采集卡的硬件及驱动。";
