#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

// The capture card's library as the workstation uses it. The operations keep the names,
// arguments and results of the card's own library, so that code written against it reads the
// same; a continuous capture into the frame buffer and one that records into a file are separate
// calls, and a conversion is told the size of its target. "Query" means the value -1 is passed to
// read a parameter without changing it. A board handle of 0 stands for a board that could not be
// opened; every call on it fails with 0.
namespace okcard {

using Board = quint32;

// Parameter codes the workstation relies on.
enum CaptureParam { CaptureFormat = 3, CaptureFieldMode = 10 };    // okSetCaptureParam
enum ConvertParam { ConvertStillFields = 1, ConvertTableParam = 2, ConvertSwapped = 6 }; // okSetConvertParam
enum VideoParam { VideoFieldDoubled = 8 };                          // okSetVideoParam
inline constexpr qint32 Query = -1;
// Targets: the card's own frame buffer.
inline constexpr int FrameBuffer = 1;

// A rectangle of the card's frame buffer; right == -1 asks for the buffer's rectangle.
struct CardRect
{
    qint32 left = 0, top = 0, right = 0, bottom = 0;
};

// The target of okConvertRect: a picture of width × |height| pixels of `bits` bits at `pixels`,
// rows padded to 4 bytes. A negative height stores the bottom row first, as a display header
// with a positive height describes it. Form 0 converts into the card's own capture form; form 3
// asks for 15-bit colour.
struct BlockInfo
{
    qint16 kind = 0;
    qint16 width = 0;
    qint16 height = 0;
    qint16 bits = 0;
    qint16 form = 0;
    uchar *pixels = nullptr;
};

// Bytes of one row of a block (and of a bitmap laid out as one): width × bits rounded up to whole
// 32-bit words.
inline qint64 BlockRowBytes(int width, int bits)
{
    return (qint64(width) * bits + 31) / 32 * 4;
}

// Conversion table: 256 entries of blue, green, red, 0 (one 32-bit value each, blue lowest),
// indexed by the grey level of a pixel.
using ConvertTable = quint32[256];

// The three callbacks of a capture sequence. The library calls them on a thread of its own: begin
// once before the first frame, frame for every frame, end once after the last. Empty functions
// remove them.
struct SequenceCallbacks
{
    std::function<bool(Board)> begin;
    std::function<bool(Board, int frame)> frame;
    std::function<bool(Board)> end;
};

class CardLibrary
{
public:
    virtual ~CardLibrary() = default;

    // The board handle; 0 when the card cannot be opened.
    virtual Board okOpenBoard(qint32 *boardNumber) = 0;
    virtual qint32 okCloseBoard(Board board) = 0;
    // Stops a running sequence (live or recording; a recording's file is finished). 0 when
    // nothing ran.
    virtual qint32 okStopCapture(Board board) = 0;
    // The size of the card's capture memory; 0 when there is none.
    virtual qint64 okGetAvailBuffer() = 0;
    virtual qint32 okSetSeqCallback(Board board, const SequenceCallbacks &callbacks) = 0;
    // Starts a continuous sequence into the card's frame buffer (target 1): the live display.
    virtual qint32 okCaptureByBuffer(Board board, int target) = 0;
    // Starts a continuous sequence that also records into a file: "path,codec,number"
    // ("…\x.avi,mjpg,60"). 0 when the text or the file is refused.
    virtual qint32 okCaptureToFile(Board board, const QString &recording) = 0;
    // Captures `count` frames into the target and returns when they are there; a running
    // sequence ends first.
    virtual qint32 okCaptureTo(Board board, int target, int start, int count) = 0;
    virtual qint32 okSetCaptureParam(Board board, int code, qint32 value) = 0;
    // Code 2 takes the address of a ConvertTable (0: none); the table must stay valid while set.
    virtual qint32 okSetConvertParam(Board board, int code, qintptr value) = 0;
    virtual qint32 okSetVideoParam(Board board, int code, qint32 value) = 0;
    virtual qint32 okSetTargetRect(Board board, int target, CardRect *rect) = 0;
    // Converts one frame of the source into the block. `capacity` is the size of the block's
    // pixel area in bytes: a frame that does not fit is skipped (0 is returned, nothing written).
    virtual qint32 okConvertRect(Board board, BlockInfo *block, int source, int frame, qsizetype capacity) = 0;
    // Writes frame `frame` of the target as an image file; ".jpg" makes a JPEG.
    virtual qint32 okSaveImageFile(Board board, const QString &path, int first, int target, int frame,
                                   int count) = 0;
    // The card's own parameter dialog, modal over `owner`.
    virtual qint32 okOpenSetParamDlg(Board board, QWidget *owner) = 0;
};

} // namespace okcard
