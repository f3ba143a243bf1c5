#pragma once

#include "platform/okcard/CardLibrary.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace video {
class Recorder;
}

namespace okcard {

// The picture settings of the card that its parameter dialog changes. Forms: 1 grey (8 bits),
// 2 16-bit colour (5-6-5), 3 15-bit colour (5-5-5), 4 true colour (24 or 32 bits).
struct CardParams
{
    QSize size{640, 480};
    int form = 3;
    int bits = 15;
    int brightness = 0; // -100..100
    int contrast = 0;   // -100..100

    bool operator==(const CardParams &) const = default;
    // Within what the card offers: sizes 16..2048, a known form with its bit depths.
    CardParams bounded() const;
};

// What the simulated card reports and how it behaves, for tests that need a particular card.
struct CardBehaviour
{
    bool failOpen = false;           // okOpenBoard returns 0
    qint64 availableMemory = 16 << 20; // okGetAvailBuffer; 0 = no capture memory
    bool swapped = false;            // okSetConvertParam(6, query) reports width and height swapped
    qint32 fieldMode = 1;            // okSetCaptureParam(10, query); 0 allows height doubling
    qint32 liveDoubled = 0;          // okSetVideoParam(8, query); 1 doubles the live height
    qint32 stillFields = 0;          // okSetConvertParam(1, query); 1 or 4 double the still's height
    int frameIntervalMs = 40;        // one frame every so many milliseconds
    QColor solid;                    // valid: every frame is this colour instead of the moving picture
};

// A capture card made in software: a moving picture produced on a thread of its own at the
// configured size and form, delivered through the sequence callbacks like a real card's, with
// stills as JPEG files and recordings as MJPEG AVI files. It keeps a log of the calls made to it.
class SimulatedCard : public CardLibrary
{
public:
    // With a settings file, the parameter dialog's values are read from it and kept there.
    explicit SimulatedCard(const QString &settingsFile = {});
    ~SimulatedCard() override;

    Board okOpenBoard(qint32 *boardNumber) override;
    qint32 okCloseBoard(Board board) override;
    qint32 okStopCapture(Board board) override;
    qint64 okGetAvailBuffer() override;
    qint32 okSetSeqCallback(Board board, const SequenceCallbacks &callbacks) override;
    qint32 okCaptureByBuffer(Board board, int target) override;
    qint32 okCaptureToFile(Board board, const QString &recording) override;
    qint32 okCaptureTo(Board board, int target, int start, int count) override;
    qint32 okSetCaptureParam(Board board, int code, qint32 value) override;
    qint32 okSetConvertParam(Board board, int code, qintptr value) override;
    qint32 okSetVideoParam(Board board, int code, qint32 value) override;
    qint32 okSetTargetRect(Board board, int target, CardRect *rect) override;
    qint32 okConvertRect(Board board, BlockInfo *block, int source, int frame, qsizetype capacity) override;
    qint32 okSaveImageFile(Board board, const QString &path, int first, int target, int frame, int count) override;
    qint32 okOpenSetParamDlg(Board board, QWidget *owner) override;

    CardParams params() const;
    void setParams(const CardParams &params); // kept in the settings file when there is one
    CardBehaviour behaviour() const;
    void setBehaviour(const CardBehaviour &behaviour);

    // The calls made since the last clear, one line each ("okCaptureByBuffer(1)"); frames are
    // logged as okConvertRect too. Logging is off until turned on.
    void setLogging(bool on);
    QStringList callLog() const;
    void clearCallLog();
    bool isCapturing() const;
    bool isRecording() const;
    // Frames produced since the board was opened.
    quint64 framesProduced() const;

    // The picture of frame n at the given parameters (what the card "sees").
    static QImage renderFrame(const CardParams &params, const CardBehaviour &behaviour, quint64 n);

private:
    bool validBoard(Board board) const; // with m_mutex held
    void log(const QString &line);      // with m_mutex held
    qint32 startSequence(Board board, std::unique_ptr<video::Recorder> recorder);
    void stopSequence(); // from any thread but the card's own
    void run(Board board, SequenceCallbacks callbacks);
    void loadParams();
    void saveParams() const;

    const QString m_settingsFile;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    CardParams m_params;
    CardBehaviour m_behaviour;
    Board m_open = 0;
    SequenceCallbacks m_callbacks;
    const quint32 *m_table = nullptr;
    QImage m_frame; // the card's frame buffer (RGB32)
    quint64 m_frames = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    std::unique_ptr<video::Recorder> m_recorder;
    bool m_logging = false;
    QStringList m_log;
};

// Converts a picture into a block the way the card does: at the block's size, bits and form
// (form 0: `cardForm`), with the conversion table applied to grey levels when one is given.
// False, writing nothing, when the block's format is unknown or its pixels need more than
// `capacity` bytes.
bool ConvertIntoBlock(const QImage &picture, const BlockInfo &block, int cardForm, const quint32 *table,
                      qsizetype capacity);

} // namespace okcard
