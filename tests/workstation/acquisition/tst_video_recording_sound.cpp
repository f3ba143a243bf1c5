/*
 * Records a short clip on the recording screen for each combination of the audio flag in VideoSet2
 * and the number of sound devices, then reads the written file back with GStreamer's discoverer.
 * The backend's devices and the stored parameter are both set before the window is built, so its
 * settings load sees them. The audio stream count, the program's own AviHasAudio answer and the
 * absence of any shown message must all agree.
 */
#include "platform/ui/RadioGroup.h"
#include "platform/video/Recorder.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/acquisition/VideoRules.h"

#include <gst/pbutils/pbutils.h>

#include <QFileInfo>
#include <QToolButton>
#include <QUrl>

using testing::VideoWindowFixture;

namespace {

// -1 means the file could not be analysed, so an unreadable file fails a comparison against either
// 0 or 1.
struct Streams
{
    int video = -1;
    int audio = -1;
};

// The streams a player finds in the file (-1 each when it cannot be read).
Streams streamsOf(const QString &path)
{
    Streams s;
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer)
        return s;
    // The discoverer takes a URI, not a path, so the path is made absolute and encoded first.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    if (error)
        g_error_free(error);
    // Counts are taken only on full success; any other result leaves both at -1, and the error is
    // freed without being reported.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        GList *video = gst_discoverer_info_get_video_streams(info);
        GList *audio = gst_discoverer_info_get_audio_streams(info);
        s.video = int(g_list_length(video));
        s.audio = int(g_list_length(audio));
        gst_discoverer_stream_info_list_free(video);
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info)
        g_object_unref(info);
    g_object_unref(discoverer);
    return s;
}

} // namespace

class TestVideoRecordingSound : public QObject
{
    Q_OBJECT

private slots:
    // The audio flag of VideoSet2 decides whether the file has sound; without a sound device the
    // recording is still made, silently and without a message.
    void soundFollowsTheFlag_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("soundDevices");
        QTest::addColumn<int>("pause"); // pause and resume once while recording
        QTest::addColumn<int>("audioStreams");
        // Columns: the value put in the sixth field of VideoSet2, the number of sound devices,
        // whether to pause once, and the expected audio stream count.
        QTest::newRow("on") << "1" << 1 << 0 << 1;
        QTest::newRow("on, paused once") << "1" << 1 << 1 << 1;
        QTest::newRow("off") << "0" << 1 << 0 << 0;
        QTest::newRow("on, no sound device") << "1" << 0 << 0 << 0;
    }
    void soundFollowsTheFlag()
    {
        QFETCH(QString, flag);
        QFETCH(int, soundDevices);
        QFETCH(int, pause);
        QFETCH(int, audioStreams);
        VideoWindowFixture f;
        f.backend.setAudioDevices(soundDevices);
        f.backend.rescan();
        WriteSysParam(QStringLiteral("VideoSet2"), QStringLiteral("0;0;2;0;0;%1;0;0").arg(flag));
        auto main = f.window();
        MainVideoArea &v = *main->videoArea;
        v.LoadRecordVideoSettings();
        RecordingArea &r = v.recording();
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(testing::waitForPicture(v.vg1));

        v.sbStartRecord->click();
        QVERIFY(r.isRecording());
        // Counts from the current total, so the same lambda can wait for ten fresh frames again
        // after the resume; it gives up after ten seconds.
        const auto frames = [&r](quint64 n) {
            const quint64 target = r.recorder().framesPushed() + n;
            return QTest::qWaitFor([&] { return r.recorder().framesPushed() >= target; }, 10000);
        };
        QVERIFY(frames(10));
        if (pause) {
            // Pause and resume with the same button; the 100 ms gap leaves the recording paused
            // for a real interval before it goes on.
            v.sbPauseRecord->click();
            QTest::qWait(100);
            v.sbPauseRecord->click();
            QVERIFY(frames(10));
        }
        v.sbStartRecord->click();
        QVERIFY(!r.isRecording());

        const QString file = r.FLastRecordingFile;
        const Streams s = streamsOf(file);
        QCOMPARE(s.video, 1);
        QCOMPARE(s.audio, audioStreams);
        // The program's own check must say true exactly when the file carries one audio stream.
        QCOMPARE(video::AviHasAudio(file), audioStreams == 1);
        QVERIFY(f.services.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestVideoRecordingSound)
#include "tst_video_recording_sound.moc"
