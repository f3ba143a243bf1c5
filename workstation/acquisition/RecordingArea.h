#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MainVideoArea;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
struct AcquisitionContext;

namespace video {
class CompressionQueue;
class Player;
class Recorder;
} // namespace video

// Recording from the recording view into the open examination's video folder, the examination's
// video list on the tab " 患者视频 ", and playback in the recording view. Every way a recording
// ends (the operator's stop, the restart timer, another view, playback, leaving) finishes the
// file with end-of-stream so that it plays.
class RecordingArea final : public QObject
{
    Q_OBJECT
public:
    explicit RecordingArea(MainVideoArea &area);
    ~RecordingArea() override;

    QTreeWidget *lvVideo = nullptr;
    QMenu *popMVideo = nullptr;
    QAction *mtPlayVideo = nullptr, *mtDelVideo = nullptr, *mtStopPlayer = nullptr, *mtEditVideo = nullptr;
    QAction *mtFastForward2X = nullptr, *mtFastForward4X = nullptr, *mtFastForward8X = nullptr;
    QAction *mtRewind2X = nullptr, *mtRewind4X = nullptr, *mtRewind8X = nullptr;
    QAction *mtNormalPlay = nullptr, *mtPausePlayer = nullptr;
    QSlider *TBVideoPosition = nullptr;
    // Under the list while recordings are being repaired or compressed: which one, and how far.
    QLabel *lbCompress = nullptr;
    QProgressBar *pbCompress = nullptr;

    // Ends the running part and starts the next one at each interval (the stored recording
    // limit in minutes, set by the window).
    QTimer *tmRecord = nullptr;
    // The running part was started by tmRecord, not by the operator: no naming dialog.
    bool FRecordRestart = false;

    QString FLastRecordingFile;
    bool isRecording() const { return m_recording; }
    video::Recorder &recorder() { return *m_recorder; }
    video::Player &player() { return *m_player; }
    // Recordings compressed after they were made, one after another off the window's thread.
    video::CompressionQueue &compressions() { return *m_compressions; }

    // Seams for tests: the naming dialog, the clock of the file names, the open dialog and the
    // start of the video-editing program (program, arguments; false when it does not start).
    std::function<std::optional<QString>()> askName;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<QString()> askOpenFile;
    std::function<bool(const QString &, const QStringList &)> startProgram;

    // The list shows the folder's recordings at once; unfinished ones are repaired off the
    // window's thread, shown under the list. A recording of another examination is finished
    // first, in its own folder.
    void ListVideos(const QString &videoDir);
    // Ends a running recording with a finished file; `list` puts it on the video list as the
    // operator's stop does. Nothing when not recording.
    void FinishRecording(bool list);
    // A recording ended by disconnecting does not start its next part.
    void stopRestarts();
    void StopPlayback();
    // The list is emptied when no examination is open; a running recording is finished first.
    void ClearVideoList();
    // The open examination is about to be deleted: its recording is finished first, before its
    // folder goes.
    void ExamDeleting();

public slots:
    void sbStartRecordClick();
    void sbPauseRecordClick();
    void tmRecordTimer();
    void sbOpenAVIClick();
    void mtPlayVideoClick();
    void mtStopPlayerClick();
    void mtDelVideoClick();
    void mtEditVideoClick();
    void mtNormalPlayClick();
    void mtPausePlayerClick();
    // Fast forward (rate > 0) or back (rate < 0) at 2, 4 or 8 times.
    void fastSeek(int rate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildList();
    void buildCompressionRow();
    void compressionProgress(const QString &path, int percent, int left, bool repairing);
    void compressionFinished(const QString &path, const QString &error);
    void showCompressionRow();
    void buildPlaybackMenu();
    void alignPositionBar();
    bool startRecording();
    // Finishes a running recording that does not belong in `videoDir` (the folder of the
    // examination now shown; empty: none).
    void finishRecordingOutside(const QString &videoDir);
    void showIdleButtons();
    void showRecordingButtons(bool pausable);
    void addToList(const QString &path);
    QTreeWidgetItem *selectedVideo() const;
    // The selected recording's path; empty when none is selected or its file is missing (which
    // is told).
    QString selectedExistingFile() const;
    // Plays the file in the recording view; an unfinished one is offered the repair first, and
    // one that cannot be played is told.
    bool playFile(const QString &path);
    bool repairWithProgress(const QString &path, QString *error);
    void updateOverlay();
    void updatePosition();
    void setPauseItem(bool paused);

    const AcquisitionContext &context() const;

    MainVideoArea &m_area;
    // Before the recorder: a recording that the recorder's end hands over finds it still there.
    std::unique_ptr<video::CompressionQueue> m_compressions;
    std::unique_ptr<video::Recorder> m_recorder;
    std::unique_ptr<video::Player> m_player;
    QTimer *m_overlayTimer = nullptr;
    QTimer *m_positionTimer = nullptr;
    bool m_recording = false;
    bool m_cardRecording = false; // the recording runs through the capture card
    // The video folder of the examination the recording was started in: every part of it goes
    // there, whatever the window shows by the time the next part starts.
    QString m_recordingDir;
};
