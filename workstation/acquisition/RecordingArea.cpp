/*
 * Runs the recording view's recordings, the open examination's video list and the playing of video
 * files for the main video area. A recording is saved into the examination's video folder, either
 * by the capture card or by a Recorder fed with the recording view's frames. tmRecord then
 * finishes each part and starts the next one until restarts are turned off. Finished files are
 * listed in lvVideo, and raw parts wait in a CompressionQueue whose progress shows in a row under
 * the list. Playing a file stops every live view, offers to repair an unfinished file, and sends
 * the Player's frames to vg1 with a position bar and a speed menu.
 */
#include "workstation/acquisition/RecordingArea.h"

#include "common/Helpers.h"
#include "common/OffUiThread.h"
#include "common/PendingCommands.h"
#include "platform/system/Folders.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RadioGroup.h"
#include "platform/video/AviFiles.h"
#include "platform/video/CompressionQueue.h"
#include "platform/video/Encoders.h"
#include "platform/video/Player.h"
#include "platform/video/Preview.h"
#include "platform/video/Recorder.h"
#include "platform/video/VideoBackend.h"
#include "platform/video/VideoWidget.h"
#include "workstation/acquisition/CardArea.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/RecordingFiles.h"
#include "workstation/acquisition/VideoRules.h"
#include "workstation/imaging/UImgFlag.h"

#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// Messages of this category are on from warning level up; the only one written here reports a
// recording made without sound.
Q_LOGGING_CATEGORY(lcRecording, "tarnix.recording", QtWarningMsg)

namespace {

// The start button's caption colour while idle; setStartButton switches to StopColour while a
// recording runs.
const QColor StartColour(255, 0, 0);
// The time recorded, over the recording view and in the recording; %1 the seconds.
const QString ElapsedTextTemplate = QStringLiteral("已录像时间：%1秒");
const QColor StopColour(0, 128, 0); // 32768
// Every recording made through the Recorder is started at this frame rate.
constexpr int RecordingFps = 30;
// Used when the recording view has no picture to grab yet, so the file still gets a size.
const QSize DefaultRecordingSize(640, 480);

// The caption is the list item's text, a bare file name, not a path.
QString missingFileMessage(const QString &caption)
{
    return QStringLiteral("错误，视频文件： ") + caption + QStringLiteral(" 不存在！");
}

QString unplayableMessage(const QString &caption)
{
    return QStringLiteral("错误，视频文件： ") + caption + QStringLiteral(" 无法播放，文件可能已经损坏或不是视频文件！");
}

// A bar that moves when the work cannot say how far it is.
void showPercent(QProgressDialog &dialog, int percent)
{
    if (percent < 0) {
        dialog.setRange(0, 0);
    } else {
        // A known percentage first restores the 0–100 range, so a dialog that was busy turns into
        // a real bar; for example, 40 after -1 shows 40%.
        dialog.setRange(0, 100);
        dialog.setValue(percent);
    }
}

void setButton(QToolButton *b, int tag, const QString &caption)
{
    // The Tag property holds the button's state for later reads: sbPauseRecordClick treats 1 on
    // the pause button as paused.
    b->setProperty("Tag", tag);
    b->setText(caption);
}

void setStartButton(QToolButton *b, bool recording)
{
    // The start button gets Tag 1, the stop caption and StopColour while recording, and Tag 0, the
    // start caption and StartColour while idle.
    setButton(b, recording ? 1 : 0, recording ? QStringLiteral("停止录像(&R)") : QStringLiteral("开始录像(&R)"));
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, recording ? StopColour : StartColour);
    b->setPalette(p);
}

} // namespace

// The area is the QObject parent, so this object is destroyed with it; the queue, recorder and
// player are owned here. The three hooks get dialog and process defaults that tests can replace.
// The list, the compression row and the playback menu are built last, and they rely on the
// window's widgets in the context already existing.
RecordingArea::RecordingArea(MainVideoArea &area)
    : QObject(&area),
      m_area(area),
      m_compressions(std::make_unique<video::CompressionQueue>()),
      m_recorder(std::make_unique<video::Recorder>()),
      m_player(std::make_unique<video::Player>())
{
    setObjectName(QStringLiteral("recordingArea"));
    // Consulted by startRecording only when VideoNameDialog is set and the recording is not an
    // automatic restart.
    askName = [this] { return PickDiseaseName(QString::fromUtf8(RecordingNameCaption), context().db); };
    askOpenFile = [this] {
        return QFileDialog::getOpenFileName(context().window, QStringLiteral("打开录像文件"), context().videoDir(),
                                            QStringLiteral("视频文件(*.AVI *.avi)"));
    };
    // Returns whether the program could be started; the editor is started detached, so this
    // program does not wait for it.
    startProgram = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };

    // The button keeps its size from the window; only the family and weight change.
    QFont bold = area.sbStartRecord->font();
    bold.setFamily(QStringLiteral("宋体"));
    bold.setBold(true);
    area.sbStartRecord->setFont(bold);
    setStartButton(area.sbStartRecord, false);
    // Tag 0 means not paused; showRecordingButtons and showIdleButtons reset it to 0 too.
    area.sbPauseRecord->setProperty("Tag", 0);
    connect(area.sbStartRecord, &QToolButton::clicked, this, &RecordingArea::sbStartRecordClick);
    connect(area.sbPauseRecord, &QToolButton::clicked, this, &RecordingArea::sbPauseRecordClick);
    connect(area.sbOpenAVI, &QToolButton::clicked, this, &RecordingArea::sbOpenAVIClick);
    // Its interval is set each time a recording starts (showRecordingButtons); each timeout
    // finishes the running part and starts the next.
    tmRecord = new QTimer(this);
    tmRecord->setObjectName(QStringLiteral("tmRecord"));
    connect(tmRecord, &QTimer::timeout, this, &RecordingArea::tmRecordTimer);

    // Twice a second the elapsed text on vg1 is refreshed, so the whole seconds it shows trail the
    // recording by at most half a second.
    m_overlayTimer = new QTimer(this);
    m_overlayTimer->setInterval(500);
    connect(m_overlayTimer, &QTimer::timeout, this, &RecordingArea::updateOverlay);
    // Moves the position bar during playback; updatePosition leaves it alone while the operator
    // drags it.
    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(200);
    connect(m_positionTimer, &QTimer::timeout, this, &RecordingArea::updatePosition);
    connect(m_player.get(), &video::Player::frameReady, area.vg1, &video::VideoWidget::setFrame);
    // A file damaged further on than its start stops there; the view keeps its last picture.
    connect(m_player.get(), &video::Player::failed, this, [this] {
        m_positionTimer->stop();
        ShowInfo(unplayableMessage(QFileInfo(m_player->fileName()).fileName()));
    });

    buildList();
    buildCompressionRow();
    buildPlaybackMenu();
}

RecordingArea::~RecordingArea()
{
    // The window's widgets may be gone already: only the file is finished here.
    if (m_recording && !m_cardRecording)
        m_area.views().recordingView().setFrameTap({});
    // The frame tap is cleared before the recorder stops, so no frame is pushed into a file that
    // is being closed.
    m_recorder->stop();
    m_player->stop();
}

const AcquisitionContext &RecordingArea::context() const
{
    return m_area.context();
}

// An empty folder skips the same-folder test in finishRecordingOutside, so any running recording
// is finished (unlisted) before the list empties.
void RecordingArea::ClearVideoList()
{
    finishRecordingOutside(QString());
    lvVideo->clear();
}

void RecordingArea::ExamDeleting()
{
    // Restarts are turned off first so the finish is not followed by a new part, and nothing is
    // listed for the examination being deleted.
    FRecordRestart = false;
    FinishRecording(false);
}

// Keeps a recording running only while the list stays on its own folder: with a recording in
// folder exam1, ListVideos(exam1) leaves it running and ListVideos(exam2) finishes it. The
// absolute paths are compared, so two spellings of the same folder match.
void RecordingArea::finishRecordingOutside(const QString &videoDir)
{
    if (!m_recording)
        return;
    if (!videoDir.isEmpty() && QFileInfo(videoDir).absoluteFilePath() == QFileInfo(m_recordingDir).absoluteFilePath())
        return;
    // The part ends in its own examination's folder and is listed there when that examination
    // is opened again; the list about to show another examination does not take it.
    FRecordRestart = false;
    FinishRecording(false);
}

void RecordingArea::buildList()
{
    // The videos tab must exist; its layout is reused, or a vertical one is made that
    // buildCompressionRow then adds to.
    QWidget *tab = context().videosTab;
    auto *layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    lvVideo = new QTreeWidget(tab);
    lvVideo->setObjectName(QStringLiteral("lvVideo"));
    lvVideo->setColumnCount(1);
    lvVideo->setHeaderLabels({QStringLiteral("视频文件")});
    lvVideo->setColumnWidth(0, 150);
    // The tab is narrow: a time-stamped name is wider than it, so the column grows to the
    // longest name and the list scrolls rather than cutting names short.
    lvVideo->header()->setMinimumSectionSize(150);
    // The list is at least as wide as a recording's time-stamped name, beside a scroll bar.
    lvVideo->setMinimumWidth(
        qMax(150, lvVideo->fontMetrics().horizontalAdvance(QStringLiteral("00000000000000000.avi")) + 8)
        + 2 * lvVideo->frameWidth()
        + lvVideo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvVideo->verticalScrollBar()));
    lvVideo->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lvVideo->header()->setStretchLastSection(false);
    lvVideo->setRootIsDecorated(false);
    lvVideo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvVideo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvVideo->setSelectionMode(QAbstractItemView::SingleSelection);
    lvVideo->setCursor(Qt::PointingHandCursor);
    lvVideo->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lvVideo);
    // Through eventFilter, Return or Enter plays the selected file and Delete deletes it.
    lvVideo->installEventFilter(this);

    popMVideo = new QMenu(lvVideo);
    popMVideo->setObjectName(QStringLiteral("popMVideo"));
    // The heading is a bold action with no slot; choosing it does nothing.
    QAction *heading = popMVideo->addAction(QStringLiteral("     视频操作菜单"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    popMVideo->addSeparator();
    mtPlayVideo = popMVideo->addAction(QStringLiteral("回放视频文件(&P)"), this, &RecordingArea::mtPlayVideoClick);
    mtDelVideo = popMVideo->addAction(QStringLiteral("删除视频文件(&D)"), this, &RecordingArea::mtDelVideoClick);
    mtStopPlayer = popMVideo->addAction(QStringLiteral("停止播放(&S)"), this, &RecordingArea::mtStopPlayerClick);
    mtEditVideo = popMVideo->addAction(QStringLiteral("编辑视频文件(&E)"), this, &RecordingArea::mtEditVideoClick);
    mtPlayVideo->setObjectName(QStringLiteral("mtPlayVideo"));
    mtDelVideo->setObjectName(QStringLiteral("mtDelVideo"));
    mtStopPlayer->setObjectName(QStringLiteral("mtStopPlayer"));
    mtEditVideo->setObjectName(QStringLiteral("mtEditVideo"));
    // For a scroll area the requested position is in viewport coordinates, hence the viewport's
    // mapToGlobal.
    connect(lvVideo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popMVideo->popup(lvVideo->viewport()->mapToGlobal(at)); });
    // The double-clicked item is already the selected one, so the slot's own lookup of the
    // selection finds it.
    connect(lvVideo, &QTreeWidget::itemDoubleClicked, this, &RecordingArea::mtPlayVideoClick);
}

void RecordingArea::buildCompressionRow()
{
    // Must run after buildList: the row is added to the tab layout that buildList makes when the
    // tab has none.
    QWidget *tab = context().videosTab;
    lbCompress = new QLabel(tab);
    lbCompress->setObjectName(QStringLiteral("lbCompress"));
    lbCompress->setWordWrap(true);
    pbCompress = new QProgressBar(tab);
    pbCompress->setObjectName(QStringLiteral("pbCompress"));
    // Busy until the first progress report gives a percentage.
    pbCompress->setRange(0, 0);
    lbCompress->hide();
    pbCompress->hide();
    tab->layout()->addWidget(lbCompress);
    tab->layout()->addWidget(pbCompress);
    connect(m_compressions.get(), &video::CompressionQueue::progress, this, &RecordingArea::compressionProgress);
    connect(m_compressions.get(), &video::CompressionQueue::finished, this, &RecordingArea::compressionFinished);
    // A repair that fails leaves the file listed as it was: playing it offers the repair again.
    connect(m_compressions.get(), &video::CompressionQueue::repaired, this, &RecordingArea::showCompressionRow);
}

// `left` counts the file being worked on: with left = 3 the label adds that 2 more are waiting.
// `repairing` picks the repair or compression wording; a negative percent shows a busy bar.
void RecordingArea::compressionProgress(const QString &path, int percent, int left, bool repairing)
{
    // A report still on its way from a compression stopped since (its file deleted) is stale.
    if (!m_compressions->contains(path))
        return;
    QString text = (repairing ? QStringLiteral("正在修复录像：") : QStringLiteral("正在压缩录像："))
                   + QFileInfo(path).fileName();
    if (left > 1)
        text += QStringLiteral("（还有 %1 个等待%2）").arg(left - 1).arg(repairing ? QStringLiteral("处理") : QStringLiteral("压缩"));
    lbCompress->setText(text);
    lbCompress->setToolTip(text);
    if (percent < 0) {
        pbCompress->setRange(0, 0);
    } else {
        pbCompress->setRange(0, 100);
        pbCompress->setValue(percent);
    }
    lbCompress->show();
    pbCompress->show();
}

// The row follows the queue: hidden when it is empty, else naming the one compressed now until
// its own progress comes.
void RecordingArea::showCompressionRow()
{
    const QStringList files = m_compressions->files();
    if (files.isEmpty()) {
        lbCompress->hide();
        pbCompress->hide();
        return;
    }
    // The first queued file is shown with a busy bar and the queue's size as `left`; for example,
    // two queued files read as one more waiting.
    compressionProgress(files.first(), -1, int(files.size()), m_compressions->repairs(files.first()));
}

void RecordingArea::compressionFinished(const QString &path, const QString &error)
{
    // The row is refreshed first, so the finished file drops out of it whether or not the work
    // failed.
    showCompressionRow();
    // A file gone meanwhile (its examination deleted or restored over) has nothing to keep.
    if (!error.isEmpty() && QFileInfo::exists(path))
        ShowError(QStringLiteral("录像文件 ") + QFileInfo(path).fileName()
                  + QStringLiteral(" 压缩失败，已保留未压缩的录像文件，它仍然可以播放。\r\r") + error);
}

void RecordingArea::buildPlaybackMenu()
{
    // The speed items join the video window's popup menu that MainVideoArea owns; negative rates
    // are the rewind items.
    QMenu *menu = m_area.popVideoWin;
    menu->addSeparator();
    auto speed = [this, menu](const char *name, const QString &caption, int rate) {
        // Each item calls fastSeek, which does nothing unless the switch is on playback.
        QAction *a = menu->addAction(caption, this, [this, rate] { fastSeek(rate); });
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mtFastForward2X = speed("mtFastForward2X", QStringLiteral("2倍快进"), 2);
    mtFastForward4X = speed("mtFastForward4X", QStringLiteral("4倍快进"), 4);
    mtFastForward8X = speed("mtFastForward8X", QStringLiteral("8倍快进"), 8);
    menu->addSeparator();
    mtRewind2X = speed("mtRewind2X", QStringLiteral("2倍快退"), -2);
    mtRewind4X = speed("mtRewind4X", QStringLiteral("4倍快退"), -4);
    mtRewind8X = speed("mtRewind8X", QStringLiteral("8倍快退"), -8);
    menu->addSeparator();
    mtNormalPlay = menu->addAction(QStringLiteral("恢复正常播放"), this, &RecordingArea::mtNormalPlayClick);
    mtNormalPlay->setObjectName(QStringLiteral("mtNormalPlay"));
    mtPausePlayer = menu->addAction(QString(), this, &RecordingArea::mtPausePlayerClick);
    mtPausePlayer->setObjectName(QStringLiteral("mtPausePlayer"));
    // The pause item was added with no text; this gives it the "not paused" caption and Tag 0.
    setPauseItem(false);

    // The position bar sits under the picture, as wide as it, left of the arrow that hides the
    // video area; it follows the picture as the window changes size.
    TBVideoPosition = new QSlider(Qt::Horizontal);
    TBVideoPosition->setObjectName(QStringLiteral("TBVideoPosition"));
    TBVideoPosition->setRange(0, 0);
    TBVideoPosition->setEnabled(false);
    TBVideoPosition->hide();
    if (QWidget *bar = m_area.sbHidePatientInfo->parentWidget()) {
        if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout())) {
            // The bar takes the row's room up to the picture's width, the space before the
            // arrow the rest.
            row->insertWidget(0, TBVideoPosition, 1);
            row->setStretch(1, 0);
        }
    }
    // A resize or move of the picture, and the bar being shown, re-align the bar in eventFilter.
    m_area.pnlVideo->installEventFilter(this);
    TBVideoPosition->installEventFilter(this);
    // Only drags seek: sliderMoved fires for the operator's moves, not for setValue in
    // updatePosition.
    connect(TBVideoPosition, &QSlider::sliderMoved, this, [this](int ms) { m_player->seek(ms); });
}

void RecordingArea::alignPositionBar()
{
    QWidget *bar = TBVideoPosition->parentWidget();
    QWidget *picture = m_area.pnlVideo;
    // Without a layout or a shown picture there is nothing to line up with, and the bar keeps its
    // last alignment.
    if (!bar || !bar->layout() || !picture->isVisible())
        return;
    // The left margin is the picture's left edge in row coordinates; for example, a picture at
    // global x 300 and a row at x 100 give a margin of 200, and a negative offset becomes 0.
    const int left = picture->mapToGlobal(QPoint(0, 0)).x() - bar->mapToGlobal(QPoint(0, 0)).x();
    QMargins margins = bar->layout()->contentsMargins();
    if (margins.left() != left) {
        margins.setLeft(std::max(0, left));
        bar->layout()->setContentsMargins(margins);
    }
    TBVideoPosition->setMaximumWidth(picture->width());
}

void RecordingArea::setPauseItem(bool paused)
{
    // Tag 1 means paused; mtPausePlayerClick reads it to choose between play and pause.
    mtPausePlayer->setProperty("Tag", paused ? 1 : 0);
    mtPausePlayer->setText(paused ? QStringLiteral("继续播放")
                                  : QStringLiteral("暂停播放（暂停并拖曳进度条后再继续播放可以改变播放的进度）"));
}

// ---- recording ----

void RecordingArea::sbStartRecordClick()
{
    // While a recording runs, the button stops it: restarts are turned off and the finished file
    // is listed.
    const QString dir = context().videoDir();
    if (m_recording) {
        FRecordRestart = false;
        FinishRecording(true);
        return;
    }
    if (dir.trimmed().isEmpty()) {
        // Without an examination there is no folder to record into.
        ShowInfo(QStringLiteral("请先登记或打开一个检查，再开始录像。"));
        return;
    }
    sys::MakePrivateFolder(dir);
    // Restarts reuse this folder, and finishRecordingOutside compares against it, even after the
    // context's folder has changed.
    m_recordingDir = dir;
    startRecording();
}

// Returns false, with nothing recorded, on a refused name, a refused overwrite or a failed start;
// tmRecordTimer relies on this to end the restarts.
bool RecordingArea::startRecording()
{
    const QString dir = m_recordingDir;
    QString name;
    // Automatic restarts skip the name dialog, so a long recording keeps going part after part
    // without asking.
    if (!FRecordRestart && context().settings().VideoNameDialog && askName) {
        if (const std::optional<QString> chosen = askName())
            name = chosen->trimmed();
        if (!RecordingNameAllowed(name)) {
            ShowInfo(QStringLiteral("录像名称不能包含“\\”、“/”或“..”，请您重新输入。"));
            return false;
        }
    }
    const QString path = RecordingFileName(dir, name, now());
    // The overwrite question is asked only when a name was typed, and any answer other than yes
    // abandons the start.
    if (!name.isEmpty() && QFileInfo::exists(path)
        && AskYesNoCancel(QStringLiteral("视频文件： ") + QFileInfo(path).fileName()
                              + QStringLiteral(" 已经存在，要覆盖它吗？"),
                          QStringLiteral("请您确认"))
               != ui::Yes)
        return false;
    // A file recorded over is no longer the one waiting to be compressed.
    m_compressions->cancel(path);
    // Set before either branch: FinishRecording lists this file and checks the compression queue
    // for it.
    FLastRecordingFile = path;

    if (m_area.cardChosen()) {
        // The card records by itself; it has no pause, so the pause button stays hidden.
        if (!m_area.card().StartCardRecording(path)) {
            ShowError(QStringLiteral("无法开始录像：") + QStringLiteral("采集卡不能录像到文件 ") + path);
            return false;
        }
        m_recording = true;
        m_cardRecording = true;
        showRecordingButtons(false);
        return true;
    }

    video::Preview &view = m_area.views().recordingView();
    // The file takes the size of the view's current picture; a view with no picture yet gives the
    // 640×480 default.
    const QImage current = view.grabFrame();
    const QSize size = current.isNull() ? DefaultRecordingSize : current.size();
    const RecordVideoSettings &r = m_area.record;
    video::RecordingOptions options;
    // compressType 0 records raw, 2 compresses after recording, and any other value, such as 1 or
    // 5, compresses on the fly.
    options.compression = r.compressType == 0   ? video::Compression::None
                          : r.compressType == 2 ? video::Compression::AfterRecording
                                                : video::Compression::OnTheFly;
    options.encoder = r.compressorName;
    options.compressLater = m_compressions.get();
    // The recording carries the time recorded as the view shows it. It is drawn by the
    // recording pipeline's own overlay element on its streaming thread (no text layout of the
    // window's thread crosses over), in the CJK serif face that stands for 宋体.
    options.elapsedText = ElapsedTextTemplate;
    options.elapsedFont = QStringLiteral("Noto Serif CJK SC,Noto Sans CJK SC 11");
    // Sound is recorded only when the setting's text, trimmed, is exactly "1".
    if (r.audioRecord.trimmed() == QLatin1String("1")) {
        options.audioSource = m_area.views().backend().audioSourceDescription(r.audioSource, r.audioInput);
        // There is no message for this: the recording goes on without sound.
        if (options.audioSource.isEmpty())
            qCWarning(lcRecording) << "recording without sound: no sound device at position" << r.audioSource;
    }
    if (!m_recorder->start(path, size, RecordingFps, options)) {
        ShowError(QStringLiteral("无法开始录像：") + m_recorder->lastError());
        return false;
    }
    // The recorded time takes the place of the view's running time: one line over the picture,
    // on the screen and in the file.
    view.setTimeOverlay(false);
    video::Recorder *recorder = m_recorder.get();
    // The tap holds a plain pointer to the recorder, which lives as long as this object;
    // FinishRecording and the destructor clear the tap before stopping it.
    view.setFrameTap([recorder](const QImage &frame) { recorder->pushFrame(frame); });
    m_recording = true;
    showRecordingButtons(true);
    // Called at once so the text shows 0 seconds before the first 500 ms tick.
    updateOverlay();
    m_overlayTimer->start();
    return true;
}

void RecordingArea::FinishRecording(bool list)
{
    if (!m_recording)
        return;
    // Cleared first, so a second call while finishing (playFile calls this too) returns at the
    // top.
    m_recording = false;
    if (m_cardRecording) {
        m_cardRecording = false;
        m_area.card().StopCardRecording();
    } else {
        m_area.views().recordingView().setFrameTap({});
        if (!m_recorder->stop())
            ShowError(QStringLiteral("录像文件没有正常结束：") + m_recorder->lastError());
        // A raw part handed over for compression shows at once that it is waiting.
        if (m_compressions->contains(FLastRecordingFile))
            compressionProgress(FLastRecordingFile, -1, int(m_compressions->files().size()), false);
    }
    tmRecord->stop();
    m_overlayTimer->stop();
    if (!context().settings().AddTimeFlag)
        m_area.vg1->setOverlayText(QString());
    showIdleButtons();
    // With `list` set, the file is listed and the videos tab brought forward, but only when the
    // file exists on disk.
    if (list && QFileInfo::exists(FLastRecordingFile)) {
        addToList(FLastRecordingFile);
        context().tabs->setCurrentWidget(context().videosTab);
    }
}

void RecordingArea::showIdleButtons()
{
    QToolButton *pause = m_area.sbPauseRecord;
    pause->hide();
    setButton(pause, 0, QStringLiteral("暂停录像(&P)"));
    setStartButton(m_area.sbStartRecord, false);
    // The open-file button shows again only when the switch is on the recording view.
    if (m_area.rgVideoSwitch->itemIndex() == VideoRecord)
        ShowCommand(m_area.sbOpenAVI, true);
}

// The buttons of a running recording, and the timer that starts its next part.
void RecordingArea::showRecordingButtons(bool pausable)
{
    setStartButton(m_area.sbStartRecord, true);
    QToolButton *pause = m_area.sbPauseRecord;
    setButton(pause, 0, QStringLiteral("暂停录像(&P)"));
    if (pausable)
        ShowCommand(pause, true);
    else
        pause->hide();
    m_area.sbOpenAVI->hide();
    tmRecord->setInterval(RecordRestartIntervalMs(tmRecord->interval() / 60000));
    tmRecord->start();
}

void RecordingArea::sbPauseRecordClick()
{
    QToolButton *pause = m_area.sbPauseRecord;
    // The card has no pause, so the button does nothing for it or when nothing is recording.
    if (!m_recording || m_cardRecording)
        return;
    // Flips the state: Tag 0 pauses the recorder and sets Tag 1 with the "continue" caption; Tag 1
    // resumes it.
    const bool paused = pause->property("Tag").toInt() == 1;
    m_recorder->setPaused(!paused);
    setButton(pause, paused ? 0 : 1, paused ? QStringLiteral("暂停录像(&P)") : QStringLiteral("继续录像(&P)"));
}

void RecordingArea::tmRecordTimer()
{
    if (!m_recording)
        return;
    // Marks the next start as a restart: startRecording skips the name dialog and reuses
    // m_recordingDir.
    FRecordRestart = true;
    // The finished part is not listed, nor does the tab change under the operator's hands every
    // few minutes: the parts show when the examination is loaded again.
    FinishRecording(false);
    // A part that cannot start ends the cycle, so the next manual start asks for a name again.
    if (!startRecording())
        FRecordRestart = false;
}

// Ends the cycle of parts but leaves the running part recording until it is finished some other
// way.
void RecordingArea::stopRestarts()
{
    FRecordRestart = false;
    tmRecord->stop();
}

void RecordingArea::updateOverlay()
{
    // Whole seconds, truncated: 12 999 ms shows 12.
    if (m_recording)
        m_area.vg1->setOverlayText(ElapsedTextTemplate.arg(m_recorder->recordedMs() / 1000));
}

// ---- the list ----

void RecordingArea::addToList(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // An exact name already listed is not added twice, such as a named file recorded over.
    if (lvVideo->findItems(name, Qt::MatchExactly).isEmpty())
        lvVideo->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}

void RecordingArea::ListVideos(const QString &videoDir)
{
    finishRecordingOutside(videoDir);
    lvVideo->clear();
    // Files still being compressed, and the running recording, are handed to ListVideoFolder as
    // busy.
    QStringList busy = m_compressions->files();
    if (m_recording)
        busy << FLastRecordingFile;
    const VideoFolderListing listing = ListVideoFolder(videoDir, busy);
    for (const QString &name : listing.names)
        lvVideo->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
    // Compressions the program's end cut short are taken up again, each with the encoder its
    // recording was meant for; a recording cut off by a crash is repaired first, however long
    // that takes, with the window free meanwhile.
    const auto encoderOf = [&listing](const QString &path) {
        return listing.compress.contains(path)
                   ? video::RecordingEncoderText(video::CompressionMarkEncoder(path))
                   : QString();
    };
    // Repairs are queued first; a file that needs both a repair and a compression is queued once,
    // as a repair with its encoder.
    for (const QString &path : listing.repair)
        m_compressions->enqueueRepair(path, encoderOf(path));
    for (const QString &path : listing.compress)
        if (!listing.repair.contains(path))
            m_compressions->enqueue(path, encoderOf(path));
    if (!listing.compress.isEmpty() || !listing.repair.isEmpty())
        showCompressionRow();
}

QTreeWidgetItem *RecordingArea::selectedVideo() const
{
    // Single selection, so the first selected item is the only one; an empty list or no selection
    // gives null.
    const QList<QTreeWidgetItem *> selected = lvVideo->selectedItems();
    if (lvVideo->topLevelItemCount() == 0 || selected.isEmpty())
        return nullptr;
    return selected.first();
}

bool RecordingArea::eventFilter(QObject *watched, QEvent *event)
{
    // The alignment events are not consumed, so the picture and the bar still get them.
    if ((watched == m_area.pnlVideo && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        || (watched == TBVideoPosition && event->type() == QEvent::Show))
        alignPositionBar();
    if (watched == lvVideo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return, Enter and Delete are consumed so the tree does not handle them as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            mtPlayVideoClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            mtDelVideoClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString RecordingArea::selectedExistingFile() const
{
    QTreeWidgetItem *item = selectedVideo();
    if (!item)
        return {};
    const QString caption = item->text(0);
    // The path joins the item's text to the current context's video folder; a missing file gives a
    // message and an empty result.
    const QString path = QDir(context().videoDir()).filePath(caption);
    if (!QFileInfo::exists(path)) {
        ShowInfo(missingFileMessage(caption));
        return {};
    }
    return path;
}

void RecordingArea::mtPlayVideoClick()
{
    const QString path = selectedExistingFile();
    if (!path.isEmpty())
        playFile(path);
}

void RecordingArea::sbOpenAVIClick()
{
    // Ignored while recording, since playing would finish the recording.
    if (m_recording || !askOpenFile)
        return;
    const QString path = askOpenFile();
    if (path.isEmpty())
        return;
    playFile(path);
    // The capture button shows only when the switch is on playback and the player has the file
    // open.
    ShowCommand(m_area.sbCapImg, m_area.rgVideoSwitch->itemIndex() == VideoPlayback && m_player->isOpen());
}

bool RecordingArea::playFile(const QString &path)
{
    // The recording view stops for the player: a running recording is finished first.
    FinishRecording(true);
    m_area.StopCapturePreview();
    m_area.views().StopRecordingPreview();
    m_area.CloseCardView();
    m_area.pnlVideo->setText(QString());
    m_area.vg1->setOverlayText(QString());
    m_area.vg1->clear();
    m_area.vg1->show();
    setPauseItem(false);
    const QString name = QFileInfo(path).fileName();
    // A file the queue is repairing since the listing is repaired at once through the queue; any
    // other unfinished file is repaired only when the operator agrees. Either way, a failed repair
    // is reported and the file is still opened.
    if (m_compressions->repairs(path)) {
        // Being repaired since its examination opened: it plays once that is done.
        QString why;
        if (!repairWithProgress(path, &why))
            ShowError(QStringLiteral("错误，视频文件： ") + name + QStringLiteral(" 修复失败！\r\r") + why);
    } else if (video::AviIsUnfinished(path)
        && AskYesNoCancel(QStringLiteral("视频文件： ") + name
                              + QStringLiteral(" 没有正常结束（录像时程序或电脑意外中断），可能无法播放或无法拖动进度。"
                                               "\r\r要修复它吗？修复后可以播放已经录下的全部内容。"),
                          QStringLiteral("请您确认"))
               == ui::Yes) {
        QString why;
        if (!repairWithProgress(path, &why))
            ShowError(QStringLiteral("错误，视频文件： ") + name + QStringLiteral(" 修复失败！\r\r") + why);
    }
    const bool opened = m_player->open(path);
    m_area.setPlayerShowsClip(opened);
    if (opened) {
        m_positionTimer->start();
        TBVideoPosition->setEnabled(true);
        TBVideoPosition->show();
    }
    // The switch moves to playback even when the file did not open, and the message follows.
    m_area.rgVideoSwitch->setItemIndex(VideoPlayback);
    if (!opened)
        ShowInfo(unplayableMessage(name));
    return opened;
}

bool RecordingArea::repairWithProgress(const QString &path, QString *error)
{
    QProgressDialog dialog(QStringLiteral("正在修复视频文件 %1，请稍候 ...").arg(QFileInfo(path).fileName()), QString(),
                           0, 0, context().window);
    dialog.setObjectName(QStringLiteral("RepairProgress"));
    dialog.setWindowTitle(QStringLiteral("修复视频文件"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCancelButton(nullptr);
    dialog.setMinimumDuration(0);
    dialog.show();
    video::RewriteControl control;
    control.progress = [&dialog](int percent) {
        // Progress arrives off the window's thread, so each report is queued to the dialog as its
        // context; a report still queued when the dialog is destroyed is dropped.
        QMetaObject::invokeMethod(&dialog, [&dialog, percent] { showPercent(dialog, percent); }, Qt::QueuedConnection);
    };
    // A file the queue holds for repair goes through the queue's repairNow, any other through
    // RepairAvi; both run through RunOffUiThread.
    if (m_compressions->repairs(path))
        return RunOffUiThread([&] { return m_compressions->repairNow(path, error, control.progress); });
    return RunOffUiThread([&] { return video::RepairAvi(path, error, control); });
}

void RecordingArea::StopPlayback()
{
    // A full reset: the bar is emptied and hidden, the pause item reset and the clip flag cleared.
    // mtStopPlayerClick only stops the player and disables the bar.
    m_positionTimer->stop();
    m_player->stop();
    m_area.setPlayerShowsClip(false);
    TBVideoPosition->setRange(0, 0);
    TBVideoPosition->setEnabled(false);
    TBVideoPosition->hide();
    setPauseItem(false);
}

void RecordingArea::mtStopPlayerClick()
{
    m_player->stop();
    m_positionTimer->stop();
    TBVideoPosition->setEnabled(false);
}

void RecordingArea::updatePosition()
{
    // While the thumb is held down, the operator's drag is left alone.
    if (!m_player->isOpen() || TBVideoPosition->isSliderDown())
        return;
    // No valueChanged is sent for these programmatic moves; durations and positions are in ms,
    // cast to int.
    const QSignalBlocker quiet(TBVideoPosition);
    TBVideoPosition->setRange(0, int(m_player->durationMs()));
    TBVideoPosition->setValue(int(m_player->positionMs()));
}

void RecordingArea::mtDelVideoClick()
{
    QTreeWidgetItem *item = selectedVideo();
    if (!item)
        return;
    const QString caption = item->text(0);
    if (AskYesNoCancel(QStringLiteral("您真的决定删除视频文件： \r\r") + caption + QStringLiteral("\r\r吗？请您考虑清楚！"),
                       QStringLiteral("请您确认"))
        != ui::Yes)
        return;
    const QString path = QDir(context().videoDir()).filePath(caption);
    // A file being played is stopped first, compared by absolute path, so the player no longer
    // reads it.
    if (QFileInfo(m_player->fileName()).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        mtStopPlayerClick();
    // Its compression must not put a deleted recording back.
    if (m_compressions->cancel(path))
        showCompressionRow();
    // Success is judged by whether the file still exists afterwards, not by the return of remove.
    QFile::remove(path);
    if (QFileInfo::exists(path)) {
        // A file still on disk stays listed, so the list never hides a recording.
        ShowInfo(QStringLiteral("视频文件： ") + caption + QStringLiteral(" 无法删除！"));
        return;
    }
    delete item;
}

void RecordingArea::mtEditVideoClick()
{
    const QString path = selectedExistingFile();
    if (path.isEmpty())
        return;
    // Comes from the settings; the file is passed as one argument with native separators.
    const QString program = context().settings().VideoProcApp;
    if (program.isEmpty()) {
        ShowInfo(QStringLiteral("您没有设置视频处理软件，请先在系统参数里进行设置。"));
        return;
    }
    if (!startProgram(program, {QDir::toNativeSeparators(path)}))
        ShowInfo(QStringLiteral("调用视频处理软件失败，请您确认视频处理软件设置正确。"));
}

// ---- playback control ----

void RecordingArea::fastSeek(int rate)
{
    if (m_area.rgVideoSwitch->itemIndex() != VideoPlayback)
        return;
    // The Player gets the rate as it is: 2, 4 and 8 speed up, and -2, -4 and -8 run backwards.
    m_player->setRate(rate);
}

void RecordingArea::mtNormalPlayClick()
{
    if (m_area.rgVideoSwitch->itemIndex() != VideoPlayback)
        return;
    // Rate 1 and play together, so this also resumes a paused player, and the pause item is reset
    // to match.
    m_player->setRate(1);
    m_player->play();
    setPauseItem(false);
}

void RecordingArea::mtPausePlayerClick()
{
    if (m_area.rgVideoSwitch->itemIndex() != VideoPlayback)
        return;
    // Tag 1 resumes and Tag 0 pauses, with the item's caption and Tag switched before the player
    // call.
    if (mtPausePlayer->property("Tag").toInt() == 1) {
        setPauseItem(false);
        m_player->play();
    } else {
        setPauseItem(true);
        m_player->pause();
    }
}
