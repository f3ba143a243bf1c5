#include "platform/ui/RadioGroup.h"
#include "platform/video/CompressionQueue.h"
#include "platform/video/Player.h"
#include "platform/video/Recorder.h"
#include "tests/support/ModalHelper.h"
#include "tests/support/VideoFrames.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/acquisition/VideoRules.h"
#include "workstation/core/Shutdown.h"
#include "workstation/records/PatientSearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QtEndian>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using testing::VideoWindowFixture;

namespace {

QStringList listed(const RecordingArea &r)
{
    QStringList names;
    for (int i = 0; i < r.lvVideo->topLevelItemCount(); ++i)
        names << r.lvVideo->topLevelItem(i)->text(0);
    return names;
}

void select(RecordingArea &r, const QString &name)
{
    const auto items = r.lvVideo->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    r.lvVideo->setCurrentItem(items.first());
}

// A raw recording of `frames` pictures as the recorder makes one before its compression.
bool makeRawRecording(const QString &path, int frames)
{
    video::Recorder raw;
    if (!raw.start(path, {320, 240}, 30, video::Compression::None))
        return false;
    QImage frame(320, 240, QImage::Format_RGB32);
    for (int i = 0; i < frames; ++i) {
        frame.fill(QColor::fromHsv(i * 5 % 360, 200, 200));
        raw.pushFrame(frame, qint64(i) * 1000000000 / 30);
    }
    return raw.stop();
}

// Makes a recording cut off by a crash as long as a long one: its whole pictures written again
// and again after the last one, as the writer would have gone on writing them, to `bytes`.
bool growCutRecording(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = file.read(1024 * 1024 * 64);
    qsizetype at = head.indexOf("movi");
    if (at < 0)
        return false;
    at += 4;
    QByteArray pictures;
    while (at + 8 <= head.size()) {
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        const qsizetype end = at + 8 + qsizetype(size) + (size & 1);
        if (end > head.size())
            break;
        if (head.mid(at + 2, 2) == "dc" || head.mid(at + 2, 2) == "db")
            pictures += head.mid(at, end - at);
        at = end;
    }
    if (pictures.isEmpty() || !file.resize(at) || !file.seek(at))
        return false;
    for (qint64 written = at; written < bytes; written += pictures.size())
        if (file.write(pictures) != pictures.size())
            return false;
    return true;
}

QString lastText(const VideoWindowFixture &f)
{
    return f.services.messages.shown.isEmpty() ? QString() : f.services.messages.shown.last().text;
}

// A window with the recording view live; the file names' clock steps one second per use.
struct Recording
{
    VideoWindowFixture f;
    std::unique_ptr<TFrmMain> main = f.window();
    MainVideoArea &v = *main->videoArea;
    RecordingArea &r = v.recording();
    QDateTime clock{QDate(2024, 5, 6), QTime(10, 0, 0, 7)};
    int namesAsked = 0;

    // `failAfterFrames`: the device stops after so many frames (0 never).
    explicit Recording(int failAfterFrames = 0)
    {
        f.backend.setFailAfterFrames(failAfterFrames);
        r.now = [this] { return clock = clock.addSecs(1); };
        r.askName = [this] {
            ++namesAsked;
            return std::optional<QString>();
        };
        v.rgVideoSwitch->setItemIndex(VideoRecord);
    }
    QString videoDir() const { return main->CurrentVideoDir(); }
    bool live() { return testing::waitForPicture(v.vg1); }
    // "cut.avi" in the examination's folder: the bytes of a recording while it was written (what
    // a crash leaves), grown to `bytes` as a long one; empty when it could not be made.
    QString cutOffRecording(qint64 bytes)
    {
        const QString cut = QDir(videoDir()).filePath(QStringLiteral("cut.avi"));
        if (!live())
            return {};
        v.sbStartRecord->click();
        record(60);
        const bool copied = QTest::qWaitFor([&] { return QFileInfo(r.FLastRecordingFile).size() > 50000; }, 10000)
                            && QFile::copy(r.FLastRecordingFile, cut);
        v.sbStartRecord->click();
        return copied && growCutRecording(cut, bytes) ? cut : QString();
    }
    // Lets the recorder take frames for a while.
    void record(int frames)
    {
        const quint64 target = r.recorder().framesPushed() + frames;
        // Whether enough was recorded is for the checks that follow to say.
        (void)QTest::qWaitFor([&] { return r.recorder().framesPushed() >= target; }, 10000);
    }
};

} // namespace

class TestVideoRecording : public QObject
{
    Q_OBJECT

private slots:
    // F3 starts and stops; the button, the pause button and the timer follow; the stopped file
    // is finished, listed and shown on the video tab.
    void startAndStop()
    {
        Recording t;
        QVERIFY(t.live());
        QToolButton *start = t.v.sbStartRecord, *pause = t.v.sbPauseRecord;
        QVERIFY(!start->isHidden() && start->isEnabled());
        QCOMPARE(start->text(), QStringLiteral("开始录像(&R)"));
        QCOMPARE(start->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        QVERIFY(start->font().bold());

        QTest::keyClick(t.main.get(), Qt::Key_F3);
        QVERIFY(t.r.isRecording());
        QCOMPARE(start->text(), QStringLiteral("停止录像(&R)"));
        QCOMPARE(start->property("Tag").toInt(), 1);
        QCOMPARE(start->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
        QVERIFY(!pause->isHidden());
        QCOMPARE(pause->text(), QStringLiteral("暂停录像(&P)"));
        QVERIFY(t.v.sbOpenAVI->isHidden());
        QVERIFY(t.r.tmRecord->isActive());
        QCOMPARE(t.namesAsked, 0); // the naming dialog is off
        t.record(45);
        QVERIFY(t.v.vg1->overlayText().startsWith(QStringLiteral("已录像时间：")));

        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("继续录像(&P)"));
        QVERIFY(t.r.recorder().isPaused());
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("暂停录像(&P)"));
        QVERIFY(!t.r.recorder().isPaused());

        QTest::keyClick(t.main.get(), Qt::Key_F3);
        QVERIFY(!t.r.isRecording());
        QCOMPARE(start->text(), QStringLiteral("开始录像(&R)"));
        QCOMPARE(start->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        QVERIFY(pause->isHidden());
        QVERIFY(!t.r.tmRecord->isActive());
        QVERIFY(!t.v.sbOpenAVI->isHidden());
        QVERIFY(t.v.vg1->overlayText().isEmpty()); // AddTimeFlag is off
        QCOMPARE(listed(t.r), QStringList{QStringLiteral("20240506100001007.avi")});
        QCOMPARE(t.main->xpPC2->currentWidget(), t.main->tsVideos);
        const QString file = QDir(t.videoDir()).filePath(QStringLiteral("20240506100001007.avi"));
        QVERIFY(!video::AviIsUnfinished(file));
        QVERIFY(video::MediaDurationMs(file) > 0);
    }

    // The naming dialog's answer becomes the name; a name leaving the folder is refused; an
    // existing name is recorded over only when the operator says so.
    void namingDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("file");    // empty: nothing recorded
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << QStringLiteral(" 胃窦炎 ") << false << 0 << QStringLiteral("胃窦炎.avi") << QString();
        QTest::newRow("empty name") << QString() << false << 0 << QStringLiteral("20240506100001007.avi") << QString();
        QTest::newRow("separator") << QStringLiteral("../x") << false << 0 << QString()
                                   << QStringLiteral("录像名称不能包含“\\”、“/”或“..”，请您重新输入。");
        QTest::newRow("existing, yes") << QStringLiteral("a") << true << int(ui::Yes) << QStringLiteral("a.avi")
                                       << QStringLiteral("视频文件： a.avi 已经存在，要覆盖它吗？");
        QTest::newRow("existing, no") << QStringLiteral("a") << true << int(ui::No) << QString()
                                      << QStringLiteral("视频文件： a.avi 已经存在，要覆盖它吗？");
    }
    void namingDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(QString, file);
        QFETCH(QString, message);
        Recording t;
        t.main->settings.VideoNameDialog = true;
        t.r.askName = [&] { return std::optional<QString>(typed); };
        QVERIFY(t.live());
        QDir().mkpath(t.videoDir());
        const QString existing = QDir(t.videoDir()).filePath(QStringLiteral("a.avi"));
        if (exists) {
            QFile old(existing);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        t.f.services.messages.answers.enqueue(answer);
        t.v.sbStartRecord->click();
        QCOMPARE(t.r.isRecording(), !file.isEmpty());
        QCOMPARE(lastText(t.f), message);
        if (file.isEmpty()) {
            QCOMPARE(t.v.sbStartRecord->text(), QStringLiteral("开始录像(&R)"));
            if (exists)
                QCOMPARE(QFileInfo(existing).size(), 3);
            return;
        }
        t.record(15);
        t.v.sbStartRecord->click();
        QCOMPARE(listed(t.r), QStringList{file});
        QVERIFY(video::MediaDurationMs(QDir(t.videoDir()).filePath(file)) > 0);
    }

    // Every restart finishes its part and starts a time-stamped one without asking for a name;
    // only the part the operator stops is listed, and every part plays.
    void restartTimerLeavesOneFilePerPart()
    {
        Recording t;
        t.main->settings.VideoNameDialog = true;
        t.r.askName = [&] {
            ++t.namesAsked;
            return std::optional<QString>(QStringLiteral("第一段"));
        };
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        for (int part = 0; part < 2; ++part) {
            t.record(15);
            QMetaObject::invokeMethod(t.r.tmRecord, "timeout");
        }
        QVERIFY(t.r.FRecordRestart);
        t.record(15);
        t.v.sbStartRecord->click();
        QVERIFY(!t.r.FRecordRestart);
        QCOMPARE(t.namesAsked, 1);
        const QStringList parts{QStringLiteral("第一段.avi"), QStringLiteral("20240506100002007.avi"),
                                QStringLiteral("20240506100003007.avi")};
        QCOMPARE(listed(t.r), QStringList{parts.last()});
        for (const QString &part : parts) {
            const QString path = QDir(t.videoDir()).filePath(part);
            QVERIFY2(!video::AviIsUnfinished(path) && video::MediaDurationMs(path) > 0, qPrintable(part));
        }
    }

    // The recording carries the time recorded as the view shows it, at the top left of its
    // pictures and counting whole seconds, with or without the time stamp of the live view
    // (which gives way to it while recording); the rest of the picture is the device's.
    void elapsedTimeIsInTheRecording()
    {
        QList<QImage> overlays; // the text's corner at 0.5 s, one per setting of the time stamp
        for (bool addTime : {false, true}) {
            Recording t;
            t.main->settings.AddTimeFlag = addTime;
            t.v.StartRecordingPreview(); // again, with the setting in force
            QVERIFY(t.live());
            QCOMPARE(t.v.views().recordingView().settings().timeOverlay, addTime);
            t.v.sbStartRecord->click();
            t.record(80);
            t.v.sbStartRecord->click();
            const QString file = t.r.FLastRecordingFile;
            QVERIFY(video::MediaDurationMs(file) >= 2000);
            const QRect corner(0, 0, 240, 40);
            const QImage early = testing::VideoFrameAt(file, 300);
            const QImage sameSecond = testing::VideoFrameAt(file, 800);
            const QImage nextSecond = testing::VideoFrameAt(file, 1500);
            QVERIFY(!early.isNull() && !sameSecond.isNull() && !nextSecond.isNull());
            int light = 0;
            for (int y = corner.top(); y <= corner.bottom(); ++y)
                for (int x = corner.left(); x <= corner.right(); ++x)
                    light += qGray(early.pixel(x, y)) > 200;
            QVERIFY2(light > 40, qPrintable(QString::number(light)));
            for (int x = 0; x < 20; ++x) // nothing left of it
                QVERIFY(testing::near(early.pixelColor(x, 20), testing::deviceColour(0), 24));
            QVERIFY(testing::near(early.pixelColor(early.width() - 10, early.height() - 10), testing::deviceColour(0), 24));
            QCOMPARE(early.copy(corner), sameSecond.copy(corner));
            QVERIFY(early.copy(corner) != nextSecond.copy(corner));
            overlays << early.copy(corner);
        }
        QCOMPARE(overlays[0], overlays[1]);
    }

    // The stored limit is minutes, also below the settings screen's 5: a stored 1 gives parts of
    // one minute.
    void storedLimitGivesThePartLength()
    {
        VideoWindowFixture f;
        WriteSysParam(QStringLiteral("RecordTimeOut"), QStringLiteral("1"));
        auto main = f.window();
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(testing::waitForPicture(v.vg1));
        v.sbStartRecord->click();
        QVERIFY(v.recording().tmRecord->isActive());
        QCOMPARE(v.recording().tmRecord->interval(), 60000);
        v.sbStartRecord->click();
    }

    // A recording belongs to the examination it was started in. Opening the next examination
    // with the arrow, registering a new one or deleting this one finishes it there, with a whole
    // file; no part reaches the folder of the examination shown next, also not when the part's
    // time runs out afterwards. Where the file stays, the title bar's status line says so.
    void recordingStaysWithItsExamination_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("told");
        QTest::newRow("next examination") << QStringLiteral("next") << true;
        QTest::newRow("registration") << QStringLiteral("register") << true;
        QTest::newRow("deletion") << QStringLiteral("delete") << false;
        QTest::newRow("bulk deletion") << QStringLiteral("bulk") << false;
    }
    void recordingStaysWithItsExamination()
    {
        QFETCH(QString, command);
        QFETCH(bool, told);
        Recording t;
        QVERIFY(t.main->records->InsertNewExam(QStringLiteral("E2024002")));
        QVERIFY(t.main->recordCommands->OpenPatient(QStringLiteral("E2024001")));
        QVERIFY(t.live());
        const QString own = t.videoDir();
        t.v.sbStartRecord->click();
        QVERIFY(t.r.isRecording());
        t.record(30);
        const QString part = t.r.FLastRecordingFile;
        QCOMPARE(QFileInfo(part).absolutePath(), QFileInfo(own).absoluteFilePath());

        if (command == QLatin1String("next")) {
            auto *next = t.main->findChild<QAbstractButton *>(QStringLiteral("sbNextPatient"));
            QVERIFY(next);
            next->click();
            QCOMPARE(t.main->records->currentExamNo(), QStringLiteral("E2024002"));
        } else if (command == QLatin1String("register")) {
            t.main->mxbOpenPatient->click();
        } else if (command == QLatin1String("delete")) {
            t.f.services.messages.answers.enqueue(ui::Yes);
            t.main->mxbDelPatient->click();
        } else {
            // The search screen's deletion of a list holding the open examination.
            testing::OnNextModal([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("sbDel"))->click(); });
            const qint64 row = t.main->records->currentRecord().sID;
            QCOMPARE(t.main->patientSearch->deletePatients(QStringLiteral("%1").arg(row), 1), 1);
        }
        const QString shown = t.videoDir();
        QVERIFY(!shown.isEmpty());
        QVERIFY(QFileInfo(shown).absoluteFilePath() != QFileInfo(own).absoluteFilePath());
        QVERIFY(!t.r.isRecording());
        QVERIFY(t.main->lbStatus->isVisibleTo(t.main.get()));
        QCOMPARE(t.main->lbStatus->text(),
                 told ? QStringLiteral("录像已停止并保存：") + QFileInfo(part).fileName() : QString());
        QCOMPARE(t.main->lbStatus->toolTip().contains(QStringLiteral("E2024001")), told);
        QVERIFY(!t.r.tmRecord->isActive());
        QCOMPARE(t.v.sbStartRecord->text(), QStringLiteral("开始录像(&R)"));
        QVERIFY(t.v.sbPauseRecord->isHidden());
        // A split due now has nothing to continue.
        QMetaObject::invokeMethod(t.r.tmRecord, "timeout");
        t.record(15);
        QVERIFY(!t.r.isRecording());
        QCOMPARE(QDir(shown).entryList({QStringLiteral("*.avi")}, QDir::Files), QStringList());
        QVERIFY(listed(t.r).isEmpty());

        if (command == QLatin1String("delete") || command == QLatin1String("bulk")) {
            // The whole folder went with the examination, the recording inside it.
            QVERIFY(!QFileInfo::exists(own));
            QCOMPARE(QDir(QFileInfo(own).absolutePath())
                         .entryList({QStringLiteral(".deleted*")}, QDir::Dirs | QDir::Hidden),
                     QStringList());
            return;
        }
        QVERIFY(!video::AviIsUnfinished(part));
        QVERIFY(video::MediaDurationMs(part) >= 500);
        QVERIFY(t.main->recordCommands->OpenPatient(QStringLiteral("E2024001")));
        QCOMPARE(listed(t.r), QStringList{QFileInfo(part).fileName()});
    }

    // A bulk deletion of a list that holds the open examination, cancelled at its question,
    // leaves the recording running in the examination's folder.
    void cancelledBulkDeletionLeavesTheRecordingRunning()
    {
        Recording t;
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        QVERIFY(t.r.isRecording());
        t.record(10);
        bool recordingWhileAsked = false;
        testing::OnNextModal([&](QDialog *d) {
            recordingWhileAsked = t.r.isRecording();
            d->findChild<QPushButton *>(QStringLiteral("sbExit"))->click();
        });
        const qint64 row = t.main->records->currentRecord().sID;
        QCOMPARE(t.main->patientSearch->deletePatients(QString::number(row), 1), 2);
        QVERIFY(recordingWhileAsked);
        QVERIFY(t.r.isRecording());
        QCOMPARE(t.v.sbStartRecord->text(), QStringLiteral("停止录像(&R)"));
        const quint64 before = t.r.recorder().framesPushed();
        t.record(10);
        QVERIFY(t.r.recorder().framesPushed() >= before + 10);
        t.v.sbStartRecord->click();
        QCOMPARE(listed(t.r), QStringList{QFileInfo(t.r.FLastRecordingFile).fileName()});
    }

    // Leaving the recording view any way finishes the file; disconnecting does not list it.
    void otherWaysOutFinishTheFile_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("listedAfter");
        QTest::newRow("disconnect") << int(VideoDisconnect) << false;
        QTest::newRow("capture view") << int(VideoCapture) << true;
    }
    void otherWaysOutFinishTheFile()
    {
        QFETCH(int, item);
        QFETCH(bool, listedAfter);
        Recording t;
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        t.record(15);
        t.v.sbPauseRecord->click();
        t.v.rgVideoSwitch->setItemIndex(item);
        QVERIFY(!t.r.isRecording());
        QVERIFY(!t.r.tmRecord->isActive());
        QVERIFY(!t.r.FRecordRestart);
        QCOMPARE(t.v.sbStartRecord->text(), QStringLiteral("开始录像(&R)"));
        QCOMPARE(t.v.sbPauseRecord->text(), QStringLiteral("暂停录像(&P)"));
        const QString file = t.r.FLastRecordingFile;
        QVERIFY(!video::AviIsUnfinished(file));
        QVERIFY(video::MediaDurationMs(file) > 0);
        QCOMPARE(listed(t.r).size(), listedAfter ? 1 : 0);
    }

    // A device that stops mid-recording ends the recording with a finished file, listed at once
    // beside the message that the video stopped.
    void deviceFailingMidRecordingListsTheFile()
    {
        Recording t(90);
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        QVERIFY(t.r.isRecording());
        QVERIFY(QTest::qWaitFor([&] { return !t.r.isRecording(); }, 10000));
        QCOMPARE(t.f.services.messages.shown.size(), 1);
        QCOMPARE(t.f.services.messages.shown.last().kind, ui::MessageKind::Error);
        QVERIFY(lastText(t.f).startsWith(QStringLiteral("视频设备无法连接或已停止工作，视频已断开。")));
        QCOMPARE(t.v.rgVideoSwitch->itemIndex(), int(VideoDisconnect));
        QCOMPARE(t.v.sbStartRecord->text(), QStringLiteral("开始录像(&R)"));
        QVERIFY(!t.r.tmRecord->isActive());
        QVERIFY(!t.r.FRecordRestart);
        const QString name = QFileInfo(t.r.FLastRecordingFile).fileName();
        QCOMPARE(listed(t.r), QStringList{name});
        QCOMPARE(t.main->xpPC2->currentWidget(), t.main->tsVideos);
        QVERIFY(!video::AviIsUnfinished(t.r.FLastRecordingFile));
        QVERIFY(video::MediaDurationMs(t.r.FLastRecordingFile) > 0);
    }

    // Compression after recording runs beside the window and the next part: the raw file is
    // listed at once, the video tab shows the compression, and each part ends compressed under
    // its own name with nothing left beside it.
    void compressionAfterRecording()
    {
        Recording t;
        t.v.record.compressType = 2;
        QVERIFY(t.live());
        QSignalSpy progress(&t.r.compressions(), &video::CompressionQueue::progress);
        QSignalSpy finished(&t.r.compressions(), &video::CompressionQueue::finished);
        t.v.sbStartRecord->click();
        t.record(60);
        const QString first = t.r.FLastRecordingFile;
        QMetaObject::invokeMethod(t.r.tmRecord, "timeout");
        QVERIFY(t.r.isRecording()); // the next part runs while the first one is compressed
        t.record(60);
        t.v.sbStartRecord->click();
        const QString second = t.r.FLastRecordingFile;
        QVERIFY(t.r.compressions().contains(second));
        QVERIFY(!t.r.pbCompress->isHidden());
        QCOMPARE(listed(t.r), QStringList{QFileInfo(second).fileName()});

        // The spies hear the compressing thread; the row follows on the window's thread.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        QVERIFY(t.r.compressions().isIdle());
        QVERIFY(progress.count() > 0);
        QTRY_VERIFY(t.r.pbCompress->isHidden() && t.r.lbCompress->isHidden());
        QVERIFY(t.f.services.messages.shown.isEmpty());
        for (const QString &part : {first, second}) {
            const qint64 ms = video::MediaDurationMs(part);
            const qint64 rawBytes = ms * 30 / 1000 * 640 * 480 * 3 / 2;
            QVERIFY2(ms > 1000 && !video::AviIsUnfinished(part), qPrintable(part));
            QVERIFY2(QFileInfo(part).size() * 4 < rawBytes, qPrintable(part));
        }
        QCOMPARE(QDir(t.videoDir()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }

    // A recording waiting for its compression is finished when the program is left, and stays
    // deleted when the operator deletes it: nothing half stays beside it either way.
    void compressionWhenLeavingOrDeleting_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("leaving") << true;
        QTest::newRow("deleting") << false;
    }
    void compressionWhenLeavingOrDeleting()
    {
        QFETCH(bool, leave);
        Recording t;
        t.v.record.compressType = 2;
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        t.record(90);
        t.v.sbStartRecord->click();
        const QString file = t.r.FLastRecordingFile;
        QVERIFY(t.r.compressions().contains(file));
        if (leave) {
            t.main->chooseExitMethod = [] { return int(ExitLeave); };
            QVERIFY(t.main->close());
            QVERIFY(t.r.compressions().isIdle());
            const qint64 ms = video::MediaDurationMs(file);
            QVERIFY(ms > 2000 && !video::AviIsUnfinished(file));
            QVERIFY(QFileInfo(file).size() * 4 < ms * 30 / 1000 * 640 * 480 * 3 / 2);
        } else {
            select(t.r, QFileInfo(file).fileName());
            t.f.services.messages.answers.enqueue(ui::Yes);
            t.r.mtDelVideo->trigger();
            QVERIFY(t.r.compressions().isIdle());
            QTest::qWait(300);
            QVERIFY(!QFile::exists(file));
            QVERIFY(listed(t.r).isEmpty());
        }
        QCOMPARE(QDir(t.videoDir()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }

    // A raw recording meant for compression carries its mark from its first byte until its
    // compression has ended; when the program ends before that (the compression waiting, running,
    // or the recording itself cut off), the recording goes back into the queue as its examination
    // is opened, and ends compressed. Other files are left as they are.
    void compressionCutShortIsTakenUpAgain_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("queued");
        QTest::newRow("waiting") << QStringLiteral("waiting") << true;
        QTest::newRow("running") << QStringLiteral("running") << true;
        QTest::newRow("recording cut off") << QStringLiteral("cut") << true;
        QTest::newRow("compressed, mark left") << QStringLiteral("compressed") << false;
        QTest::newRow("raw without mark") << QStringLiteral("unmarked") << false;
    }
    void compressionCutShortIsTakenUpAgain()
    {
        QFETCH(QString, state);
        QFETCH(bool, queued);
        Recording t;
        t.v.record.compressType = 2;
        QVERIFY(t.live());
        // The program's own recording: marked while it runs and until it is compressed.
        t.v.sbStartRecord->click();
        const QString own = t.r.FLastRecordingFile;
        QVERIFY(QFile::exists(video::CompressionMarkFile(own)));
        t.record(60);
        const QString file = QDir(t.videoDir()).filePath(QStringLiteral("left.avi"));
        if (state == QLatin1String("cut")) {
            // The bytes on disk mid-recording, with the mark, are what a crash leaves.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(own).size() > 20000000; }, 10000));
            QVERIFY(QFile::copy(own, file));
            QVERIFY(QFile::copy(video::CompressionMarkFile(own), video::CompressionMarkFile(file)));
        }
        t.v.sbStartRecord->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.r.compressions().isIdle(), 60000);
        QVERIFY(!QFile::exists(video::CompressionMarkFile(own)));
        QVERIFY(!video::AviVideoIsRaw(own));

        if (state != QLatin1String("cut")) {
            // A raw recording made as the recorder makes it, and what the program left beside it.
            QVERIFY(makeRawRecording(file, 60));
            if (state == QLatin1String("compressed"))
                QVERIFY(video::CompressAvi(file, QStringLiteral("jpegenc")));
            if (state != QLatin1String("unmarked"))
                QVERIFY(video::MarkForCompression(file, QStringLiteral("jpegenc")));
            if (state == QLatin1String("running")) {
                QFile scratch(video::RewriteScratchFile(file));
                QVERIFY(scratch.open(QIODevice::WriteOnly));
                scratch.write(QByteArray(100000, 'x'));
            }
        }
        QVERIFY(QFile::exists(file));
        const bool rawBefore = video::AviVideoIsRaw(file);
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        QSignalSpy finished(&t.r.compressions(), &video::CompressionQueue::finished);
        QVERIFY(t.main->recordCommands->OpenPatient(QStringLiteral("E2024001")));
        QVERIFY(listed(t.r).contains(QStringLiteral("left.avi")));
        if (queued) {
            QVERIFY(!t.r.lbCompress->isHidden());
            // A recording cut off is repaired before it is compressed.
            QVERIFY(t.r.lbCompress->text().startsWith(state == QLatin1String("cut") ? QStringLiteral("正在修复录像：")
                                                                                  : QStringLiteral("正在压缩录像：")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(t.r.compressions().isIdle(), 60000);
        QTRY_VERIFY(t.r.lbCompress->isHidden() && t.r.pbCompress->isHidden());
        QCOMPARE(finished.size(), queued ? 1 : 0);
        if (queued)
            QCOMPARE(finished.first(), (QVariantList{QFileInfo(file).absoluteFilePath(), QString()}));
        QVERIFY(t.f.services.messages.shown.isEmpty());
        QVERIFY(!QFile::exists(video::CompressionMarkFile(file)));
        QVERIFY(!QFile::exists(video::RewriteScratchFile(file)));
        QVERIFY(!video::AviIsUnfinished(file));
        QVERIFY(video::MediaDurationMs(file) >= 900);
        if (queued) {
            QVERIFY(!video::AviVideoIsRaw(file));
        } else {
            QCOMPARE(video::AviVideoIsRaw(file), rawBefore);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    // Deleting recordings while they are compressed takes them off the compression row: it names
    // only a recording still waiting or running, and goes once none is left. A report from a
    // compression stopped by the deletion does not bring it back.
    void deletingDuringCompressionClearsTheRow()
    {
        Recording t;
        QDir().mkpath(t.videoDir());
        QStringList parts;
        for (const char *name : {"a.avi", "b.avi"}) {
            parts << QDir(t.videoDir()).filePath(QString::fromLatin1(name));
            QVERIFY(makeRawRecording(parts.last(), 30));
        }
        QVERIFY(t.main->recordCommands->OpenPatient(QStringLiteral("E2024001")));
        // Slowed down, so that both are still being compressed when they are deleted.
        for (const QString &part : std::as_const(parts))
            t.r.compressions().enqueue(part, QStringLiteral("identity sleep-time=100000 ! jpegenc"));
        QTRY_VERIFY(!t.r.lbCompress->isHidden() && !t.r.pbCompress->isHidden());
        QVERIFY(t.r.lbCompress->text().startsWith(QStringLiteral("正在压缩录像：a.avi")));
        for (const QString &part : std::as_const(parts)) {
            QVERIFY(t.r.compressions().contains(part));
            select(t.r, QFileInfo(part).fileName());
            t.f.services.messages.answers.enqueue(ui::Yes);
            t.r.mtDelVideo->trigger();
            QVERIFY(!QFile::exists(part));
            for (int look = 0; look < 2; ++look) {
                if (look == 1)
                    QTest::qWait(400); // reports on their way arrive
                if (part == parts.first()) {
                    QVERIFY(!t.r.lbCompress->isHidden());
                    QVERIFY2(t.r.lbCompress->text().startsWith(QStringLiteral("正在压缩录像：b.avi")),
                             qPrintable(t.r.lbCompress->text()));
                } else {
                    QVERIFY(t.r.lbCompress->isHidden() && t.r.pbCompress->isHidden());
                }
            }
        }
        QVERIFY(t.r.compressions().isIdle());
        QVERIFY(listed(t.r).isEmpty());
        QVERIFY(t.f.services.messages.shown.size() == 2); // the two questions, nothing else
    }

    // A still taken from the recording view shows what the view shows: while a recording runs,
    // the time recorded over the picture is in the still's pixels, where the view draws it.
    void stillWhileRecordingCarriesTheOverlay()
    {
        Recording t;
        QVERIFY(t.live());
        QSignalSpy captured(&t.v, &MainVideoArea::stillCaptured);
        const auto still = [&] {
            const int before = captured.count();
            t.v.sbCapImgClick();
            return captured.count() == before + 1 ? QImage(captured.last().first().toString()) : QImage();
        };
        const QRect corner(0, 0, 240, 40);
        const auto lightIn = [&](const QImage &image) {
            int light = 0;
            for (int y = corner.top(); y <= corner.bottom(); ++y)
                for (int x = corner.left(); x <= corner.right(); ++x)
                    light += qGray(image.pixel(x, y)) > 200;
            return light;
        };
        const QImage plain = still();
        QVERIFY(!plain.isNull());
        t.v.sbStartRecord->click();
        t.record(45);
        QVERIFY(t.v.vg1->overlayText().startsWith(QStringLiteral("已录像时间：")));
        const QImage recording = still();
        t.v.sbStartRecord->click();
        QVERIFY(!recording.isNull());
        QCOMPARE(recording.size(), plain.size());
        QVERIFY2(lightIn(plain) < 5, qPrintable(QString::number(lightIn(plain))));
        QVERIFY2(lightIn(recording) > 40, qPrintable(QString::number(lightIn(recording))));
        // Nothing left of the text, and the picture beyond it is the device's.
        for (int x = 0; x < 18; ++x)
            QVERIFY(testing::near(recording.pixelColor(x, 20), testing::deviceColour(0), 24));
        QVERIFY(testing::near(recording.pixelColor(recording.width() - 10, recording.height() - 10),
                              testing::deviceColour(0), 24));
    }

    void noExaminationRefusesToRecord()
    {
        VideoWindowFixture f;
        auto main = f.window(QString(), QStringLiteral("0"));
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(testing::waitForPicture(v.vg1));
        v.sbStartRecord->click();
        QVERIFY(!v.recording().isRecording());
        QCOMPARE(lastText(f), QStringLiteral("请先登记或打开一个检查，再开始录像。"));
    }

    // A listed recording plays in the recording view; the speeds act only there.
    void playback()
    {
        Recording t;
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        t.record(60);
        t.v.sbStartRecord->click();
        t.r.fastSeek(2); // not on the playback item: refused
        QCOMPARE(t.r.player().rate(), 1.0);

        select(t.r, listed(t.r).first());
        QTest::keyClick(t.r.lvVideo, Qt::Key_Return);
        QCOMPARE(t.v.rgVideoSwitch->itemIndex(), int(VideoPlayback));
        QVERIFY(t.r.player().isOpen());
        QVERIFY(!t.v.views().recordingView().isRunning());
        QVERIFY(QTest::qWaitFor([&] { return t.r.player().framesShown() > 3; }, 10000));
        for (int rate : {2, 4, 8, -2, -4, -8}) {
            t.r.fastSeek(rate);
            QCOMPARE(t.r.player().rate(), double(rate));
        }
        t.r.mtNormalPlay->trigger();
        QCOMPARE(t.r.player().rate(), 1.0);
        t.r.mtPausePlayer->trigger();
        QCOMPARE(t.r.mtPausePlayer->text(), QStringLiteral("继续播放"));
        QVERIFY(t.r.player().isPaused());
        t.r.mtPausePlayer->trigger();
        QCOMPARE(t.r.mtPausePlayer->text(),
                 QStringLiteral("暂停播放（暂停并拖曳进度条后再继续播放可以改变播放的进度）"));
        QVERIFY(QTest::qWaitFor([&] { return t.r.TBVideoPosition->maximum() > 1000; }, 5000));
        // The position bar lies under the picture, from its left edge to its right.
        t.main->resize(1016, 711);
        t.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.main.get()));
        QCoreApplication::processEvents();
        const auto span = [&](const QWidget *w) {
            const QPoint left = w->mapTo(t.main.get(), QPoint(0, 0));
            return std::pair(left.x(), left.x() + w->width());
        };
        QVERIFY(t.r.TBVideoPosition->isVisible());
        QCOMPARE(span(t.r.TBVideoPosition), span(t.v.pnlVideo));
        t.main->resize(t.main->width() - 60, t.main->height());
        QTRY_COMPARE(span(t.r.TBVideoPosition), span(t.v.pnlVideo));

        // Back to the live view: the player stops.
        t.v.rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(!t.r.player().isOpen());
    }

    // A file that cannot be played says so instead of showing a blank view. An unfinished
    // recording (cut off by a crash, or too long for the repair when its examination opened) is
    // offered the repair before it plays.
    void unplayableFileIsTold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("told"); // the beginnings of the messages, in order
        QTest::addColumn<bool>("plays");
        const QString unfinished = QStringLiteral("视频文件： bad.avi 没有正常结束");
        const QString unplayable = QStringLiteral("错误，视频文件： bad.avi 无法播放，文件可能已经损坏或不是视频文件！");
        const QString notRepaired = QStringLiteral("错误，视频文件： bad.avi 修复失败");
        QTest::newRow("no video") << QStringLiteral("junk") << 0 << QStringList{unplayable} << false;
        QTest::newRow("unfinished, repaired") << QStringLiteral("unfinished") << int(ui::Yes)
                                              << QStringList{unfinished} << true;
        QTest::newRow("unfinished, left as it is") << QStringLiteral("unfinished") << int(ui::No)
                                                   << QStringList{unfinished} << true;
        QTest::newRow("only a header") << QStringLiteral("header") << int(ui::Yes)
                                       << QStringList{unfinished, notRepaired, unplayable} << false;
    }
    void unplayableFileIsTold()
    {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(QStringList, told);
        QFETCH(bool, plays);
        Recording t;
        QVERIFY(t.live());
        QDir().mkpath(t.videoDir());
        const QString file = QDir(t.videoDir()).filePath(QStringLiteral("bad.avi"));
        if (kind == QLatin1String("junk")) {
            QFile junk(file);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
        } else {
            // The bytes of a recording still being written are what a crash leaves.
            t.v.sbStartRecord->click();
            t.record(60);
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(t.r.FLastRecordingFile).size() > 50000; }, 10000));
            QFile live(t.r.FLastRecordingFile);
            QVERIFY(live.open(QIODevice::ReadOnly));
            QFile copy(file);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(live.read(kind == QLatin1String("header") ? 1024 : live.size()));
            copy.close();
            t.v.sbStartRecord->click();
            QVERIFY(video::AviIsUnfinished(file));
        }
        auto &messages = t.f.services.messages;
        messages.shown.clear();
        messages.answers.enqueue(answer);
        t.r.askOpenFile = [&] { return file; };
        t.r.sbOpenAVIClick();

        QCOMPARE(t.r.player().isOpen(), plays);
        QCOMPARE(t.v.rgVideoSwitch->itemIndex(), int(VideoPlayback));
        QCOMPARE(messages.shown.size(), told.size());
        for (int i = 0; i < told.size(); ++i)
            QVERIFY2(messages.shown[i].text.startsWith(told[i]), qPrintable(messages.shown[i].text));
        if (kind == QLatin1String("unfinished")) {
            QCOMPARE(messages.shown[0].caption, QStringLiteral("请您确认"));
            QCOMPARE(video::AviIsUnfinished(file), answer != ui::Yes);
        }
        if (plays)
            QVERIFY(QTest::qWaitFor([&] { return t.r.player().framesShown() > 3; }, 10000));
    }

    // The list's commands with their messages.
    void listCommands()
    {
        Recording t;
        QVERIFY(t.live());
        t.v.sbStartRecord->click();
        t.record(15);
        t.v.sbStartRecord->click();
        const QString name = listed(t.r).first();
        const QString path = QDir(t.videoDir()).filePath(name);
        auto &messages = t.f.services.messages;

        // Nothing selected: Delete does nothing.
        t.r.lvVideo->clearSelection();
        QTest::keyClick(t.r.lvVideo, Qt::Key_Delete);
        QVERIFY(messages.shown.isEmpty());

        select(t.r, name);
        t.r.mtEditVideo->trigger();
        QCOMPARE(lastText(t.f), QStringLiteral("您没有设置视频处理软件，请先在系统参数里进行设置。"));
        QStringList started;
        bool starts = false;
        t.r.startProgram = [&](const QString &program, const QStringList &args) {
            started = QStringList{program} + args;
            return starts;
        };
        t.main->settings.VideoProcApp = QStringLiteral("/opt/editor/edit");
        t.r.mtEditVideo->trigger();
        QCOMPARE(started, (QStringList{QStringLiteral("/opt/editor/edit"), path}));
        QCOMPARE(lastText(t.f), QStringLiteral("调用视频处理软件失败，请您确认视频处理软件设置正确。"));
        starts = true;
        messages.shown.clear();
        t.r.mtEditVideo->trigger();
        QVERIFY(messages.shown.isEmpty());

        messages.answers.enqueue(ui::No);
        QTest::keyClick(t.r.lvVideo, Qt::Key_Delete);
        QCOMPARE(messages.shown.last().caption, QStringLiteral("请您确认"));
        QCOMPARE(lastText(t.f), QStringLiteral("您真的决定删除视频文件： \r\r") + name + QStringLiteral("\r\r吗？请您考虑清楚！"));
        QVERIFY(QFile::exists(path));
        QCOMPARE(listed(t.r).size(), 1);

        // A file gone behind the list's back: play and edit say so.
        QVERIFY(QFile::remove(path));
        messages.shown.clear();
        QTest::keyClick(t.r.lvVideo, Qt::Key_Return);
        t.r.mtEditVideo->trigger();
        const QString missing = QStringLiteral("错误，视频文件： ") + name + QStringLiteral(" 不存在！");
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[0].text, missing);
        QCOMPARE(messages.shown[1].text, missing);

        messages.answers.enqueue(ui::Yes);
        t.r.mtDelVideo->trigger();
        QVERIFY(listed(t.r).isEmpty());
    }

    // Opening the examination lists its folder at once and repairs a recording cut off by a
    // crash beside the window, however long it is: the row under the list names it with its
    // progress, the window keeps painting meanwhile, and playing it waits for that repair.
    void examinationLoadListsTheFolder()
    {
        Recording t;
        const qint64 megabytes = qEnvironmentVariableIntValue("TARNIX_CUT_RECORDING_MB");
        const QString cut = t.cutOffRecording((megabytes > 0 ? megabytes : 200) * 1000 * 1000);
        QVERIFY(video::AviIsUnfinished(cut));

        // The longest the window's thread goes without turning its event loop.
        QElapsedTimer sinceTick, repairing;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        connect(&ticks, &QTimer::timeout, [&] {
            if (sinceTick.isValid())
                longest = qMax(longest, sinceTick.elapsed());
            sinceTick.start();
        });
        ticks.start();
        QList<int> shown;
        connect(t.r.pbCompress, &QProgressBar::valueChanged, [&](int value) {
            if (t.r.pbCompress->maximum() == 100)
                shown << value;
        });
        repairing.start();
        QVERIFY(t.main->recordCommands->OpenPatient(QStringLiteral("E2024001")));
        QCOMPARE(listed(t.r), (QStringList{QStringLiteral("20240506100001007.avi"), QStringLiteral("cut.avi")}));
        QVERIFY(!t.r.lbCompress->isHidden() && !t.r.pbCompress->isHidden());
        QCOMPARE(t.r.lbCompress->text(), QStringLiteral("正在修复录像：cut.avi"));
        QVERIFY(t.r.compressions().repairs(cut));
        QTRY_VERIFY_WITH_TIMEOUT(t.r.compressions().isIdle(), 600000);
        const qint64 repairMs = repairing.elapsed();
        longest = qMax(longest, sinceTick.elapsed());
        ticks.stop();
        qInfo("a cut-off recording of %lld MB repaired in %lld ms; the window's thread stood at most %lld ms",
              QFileInfo(cut).size() / 1000000, repairMs, longest);
        QTRY_VERIFY(t.r.lbCompress->isHidden() && t.r.pbCompress->isHidden());
        // The bar told how far the repair was, not only that it ran.
        QVERIFY(!shown.isEmpty());
        QVERIFY(!video::AviIsUnfinished(cut));
        QVERIFY(video::MediaDurationMs(cut) > 0);
        QVERIFY(t.f.services.messages.shown.isEmpty());
    }

    // Playing a recording whose repair has not ended yet waits for it with a notice, without
    // asking, and plays the whole of it.
    void playingWaitsForTheRepair()
    {
        Recording t;
        const QString cut = t.cutOffRecording(100 * 1000 * 1000);
        QVERIFY(video::AviIsUnfinished(cut));
        QVERIFY(t.main->recordCommands->OpenPatient(QStringLiteral("E2024001")));
        QVERIFY(t.r.compressions().repairs(cut));
        bool noticed = false;
        QTimer::singleShot(0, [&] { noticed = QApplication::activeModalWidget()
                                             && QApplication::activeModalWidget()->objectName() == QLatin1String("RepairProgress"); });
        select(t.r, QStringLiteral("cut.avi"));
        QTest::keyClick(t.r.lvVideo, Qt::Key_Return);
        QVERIFY(noticed);
        QVERIFY(!t.r.compressions().repairs(cut));
        QVERIFY(!video::AviIsUnfinished(cut));
        QVERIFY(t.f.services.messages.shown.isEmpty());
        QVERIFY(t.r.player().isOpen());
        QVERIFY(t.r.player().durationMs() > 3000);
    }
};

QTEST_MAIN(TestVideoRecording)
#include "tst_video_recording.moc"
