#include "platform/video/CompressionQueue.h"
#include "platform/video/Recorder.h"
#include "workstation/acquisition/RecordingFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

namespace {

QImage pattern(int i, QSize size = {320, 240})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 7) % 360, 200, 200));
    return image;
}

// Records `frames` frames at 30 per second of picture time; the recorder is left running.
void feed(video::Recorder &r, int frames, int from = 0)
{
    for (int i = from; i < from + frames; ++i)
        r.pushFrame(pattern(i), qint64(i) * 1000000000 / 30);
}

// A raw recording cut off a few pictures before its end: no index, sizes that promise more.
bool cutOffRawRecording(const QString &path, int frames)
{
    video::Recorder r;
    if (!r.start(path, {320, 240}, 30, video::Compression::None))
        return false;
    feed(r, frames);
    if (!r.stop())
        return false;
    QFile file(path);
    return file.resize(file.size() - 3 * 320 * 240 * 3 / 2) && video::AviIsUnfinished(path);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Repairs the file through a queue, off the caller's thread; it is finished afterwards.
void repairInQueue(const QString &path)
{
    video::CompressionQueue queue;
    QSignalSpy repaired(&queue, &video::CompressionQueue::repaired);
    QList<int> percents;
    QList<QThread *> threads;
    queue.enqueueRepair(path);
    QVERIFY(queue.repairs(path));
    queue.waitUntilIdle([&](int percent, int) {
        percents << percent;
        threads << QThread::currentThread();
    });
    QTRY_COMPARE(repaired.size(), 1);
    QCOMPARE(repaired.first(), (QVariantList{QFileInfo(path).absoluteFilePath(), QString()}));
    QVERIFY(!threads.isEmpty() && !threads.contains(QThread::currentThread()));
    // How far it is comes from the bytes read: the file's length was never written.
    QVERIFY2(percents.contains(100), qPrintable(QString::number(percents.size())));
    QVERIFY(!video::AviIsUnfinished(path));
}

} // namespace

class TestVideoRecordingFiles : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("typed name, trimmed") << QStringLiteral("  胃窦炎 ") << QStringLiteral("胃窦炎.avi");
        QTest::newRow("empty name: start moment") << QString() << QStringLiteral("20240305070809045.avi");
        QTest::newRow("blanks only: start moment") << QStringLiteral("   ") << QStringLiteral("20240305070809045.avi");
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
        QCOMPARE(RecordingFileName(QStringLiteral("/exam/videos"), name, moment), QStringLiteral("/exam/videos/") + file);
    }

    void typedNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << QStringLiteral("正常 1") << true;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("parent") << QStringLiteral("..") << false;
        QTest::newRow("parent inside") << QStringLiteral("x..y") << false;
    }
    void typedNamesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QCOMPARE(RecordingNameAllowed(name), allowed);
    }

    void restartInterval()
    {
        QCOMPARE(RecordRestartIntervalMs(1), 60000);
        QCOMPARE(RecordRestartIntervalMs(20), 1200000);
        QCOMPARE(RecordRestartIntervalMs(0), 1200000);
        QCOMPARE(RecordRestartIntervalMs(-5), 1200000);
        QCOMPARE(RecordRestartIntervalMs(600), 36000000);
        QCOMPARE(RecordRestartIntervalMs(601), 1200000);
    }

    // Each mode leaves a finished file that plays for the time recorded, readable by its owner
    // only whatever the umask; compressing after the recording makes the raw file small.
    void compressionModes()
    {
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        QTemporaryDir dir;
        qint64 rawSize = 0;
        for (auto mode : {video::Compression::None, video::Compression::OnTheFly, video::Compression::AfterRecording}) {
            const QString path = dir.filePath(QStringLiteral("m%1.avi").arg(int(mode)));
            video::Recorder r;
            QVERIFY2(r.start(path, {320, 240}, 30, mode), qPrintable(r.lastError()));
            feed(r, 60);
            QVERIFY2(r.stop(), qPrintable(r.lastError()));
            QCOMPARE(r.framesPushed(), quint64(60));
            QVERIFY(!video::AviIsUnfinished(path));
            const qint64 ms = video::MediaDurationMs(path);
            QVERIFY2(ms >= 1900 && ms <= 2100, qPrintable(QString::number(ms)));
            QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
            if (mode == video::Compression::None)
                rawSize = QFileInfo(path).size();
            else
                QVERIFY(QFileInfo(path).size() * 4 < rawSize);
        }
    }

    // A compressed file takes the raw file's place only when it is whole: a compression that
    // fails or is stopped leaves the raw file as it was, and nothing beside it.
    void compressionKeepsTheRawFileUntilDone_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("compressed") << QStringLiteral("jpegenc") << false << true;
        QTest::newRow("encoder fails midway") << QStringLiteral("jpegenc ! identity error-after=20") << false << false;
        QTest::newRow("stopped") << QStringLiteral("jpegenc") << true << false;
    }
    void compressionKeepsTheRawFileUntilDone()
    {
        QFETCH(QString, encoder);
        QFETCH(bool, stop);
        QFETCH(bool, compressed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("raw.avi"));
        {
            video::Recorder r;
            QVERIFY(r.start(path, {320, 240}, 30, video::Compression::None));
            feed(r, 60);
            QVERIFY(r.stop());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        file.close();

        std::atomic<bool> cancel{false};
        QList<int> percents;
        video::RewriteControl control;
        control.cancel = &cancel;
        control.progress = [&](int percent) {
            percents << percent;
            if (stop)
                cancel = true;
        };
        QString error;
        QCOMPARE(video::CompressAvi(path, encoder, &error, control), compressed);
        QCOMPARE(error.isEmpty(), compressed);
        QVERIFY(!QFile::exists(video::RewriteScratchFile(path)));
        QVERIFY(!percents.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (!compressed) {
            QVERIFY(file.readAll() == raw);
            return;
        }
        QVERIFY(file.size() * 4 < raw.size());
        QVERIFY(!video::AviIsUnfinished(path));
        QVERIFY(qAbs(video::MediaDurationMs(path) - 2000) <= 100);
    }

    // Compressions run one after another off the caller's thread; a waiting one can be taken
    // out, and waiting for the queue returns when the rest are done.
    void compressionQueue()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            paths << dir.filePath(QStringLiteral("%1.avi").arg(i));
            video::Recorder r;
            QVERIFY(r.start(paths.last(), {320, 240}, 30, video::Compression::None));
            feed(r, 30);
            QVERIFY(r.stop());
        }
        const qint64 rawSize = QFileInfo(paths[2]).size();
        video::CompressionQueue queue;
        QSignalSpy finished(&queue, &video::CompressionQueue::finished);
        for (const QString &path : paths)
            queue.enqueue(path, QStringLiteral("jpegenc"));
        queue.enqueue(paths[0], QStringLiteral("jpegenc")); // already there: not twice
        QVERIFY(queue.cancel(paths[2]));
        QVERIFY(!queue.contains(paths[2]));
        QList<QThread *> threads;
        queue.waitUntilIdle([&](int, int) { threads << QThread::currentThread(); });
        QVERIFY(queue.isIdle());
        QVERIFY(!threads.isEmpty() && !threads.contains(QThread::currentThread()));
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished[0][0].toString(), QFileInfo(paths[0]).absoluteFilePath());
        QCOMPARE(finished[1][0].toString(), QFileInfo(paths[1]).absoluteFilePath());
        QVERIFY(finished[0][1].toString().isEmpty() && finished[1][1].toString().isEmpty());
        QVERIFY(QFileInfo(paths[0]).size() * 4 < rawSize);
        QCOMPARE(QFileInfo(paths[2]).size(), rawSize);
    }

    // Repairs share the compressions' thread: a repair with an encoder is compressed once it is
    // whole; one that the window needs now (its file is played) is run at once by the caller
    // instead of waiting its turn; leaving drops the repairs and leaves their files, marks
    // included, as they were for the next listing.
    void repairsInTheQueue()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.avi")), b = dir.filePath(QStringLiteral("b.avi")),
                      c = dir.filePath(QStringLiteral("c.avi"));
        for (const QString &path : {a, b, c})
            QVERIFY(cutOffRawRecording(path, 60));
        QVERIFY(video::MarkForCompression(a, QStringLiteral("jpeg")));
        const qint64 rawSize = QFileInfo(a).size();
        video::CompressionQueue queue;
        QSignalSpy repaired(&queue, &video::CompressionQueue::repaired);
        QSignalSpy finished(&queue, &video::CompressionQueue::finished);
        queue.enqueueRepair(a, QStringLiteral("jpegenc"));
        queue.enqueueRepair(b);
        queue.enqueueRepair(b); // already there: not twice
        QVERIFY(queue.repairs(b) && queue.contains(b));
        bool now = false;
        QString error;
        QList<int> percents;
        std::unique_ptr<QThread> caller(QThread::create([&] { now = queue.repairNow(b, &error, [&](int p) { percents << p; }); }));
        caller->start();
        QVERIFY(caller->wait(60000));
        QVERIFY2(now, qPrintable(error));
        QVERIFY(!percents.isEmpty());
        QVERIFY(!video::AviIsUnfinished(b));
        queue.waitUntilIdle();
        QVERIFY(!queue.repairs(a) && !queue.repairs(b));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList{QFileInfo(a).absoluteFilePath(), QString()}));
        QVERIFY(!video::AviIsUnfinished(a) && !video::AviVideoIsRaw(a));
        QVERIFY(QFileInfo(a).size() * 4 < rawSize);
        QVERIFY(!QFile::exists(video::CompressionMarkFile(a)));
        QVERIFY(video::MediaDurationMs(a) >= 1500 && video::MediaDurationMs(b) >= 1500);

        // Leaving: c waits behind b's compression, which is finished all the same.
        QVERIFY(video::MarkForCompression(c, QStringLiteral("jpeg")));
        const QByteArray before = contents(c);
        queue.enqueue(b, QStringLiteral("jpegenc"));
        queue.enqueueRepair(c, QStringLiteral("jpegenc"));
        queue.dropRepairs();
        QVERIFY(!queue.repairs(c) && queue.contains(b));
        queue.waitUntilIdle();
        QCOMPARE(contents(c), before);
        QVERIFY(QFile::exists(video::CompressionMarkFile(c)));
        QVERIFY(!QFile::exists(video::RewriteScratchFile(c)));
        QTRY_COMPARE(finished.size(), 2);
        QVERIFY(!video::AviVideoIsRaw(b));
        QCOMPARE(repaired.size(), 1); // a's; b's was its caller's
    }

    // Paused time is not recorded: frames handed in while paused are left out.
    void pauseLeavesFramesOut()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.avi"));
        video::Recorder r;
        QVERIFY(r.start(path, {320, 240}, 30, video::Compression::OnTheFly));
        feed(r, 30);
        r.setPaused(true);
        feed(r, 30, 30);
        r.setPaused(false);
        QVERIFY(r.stop());
        QCOMPARE(r.framesPushed(), quint64(30));
        QVERIFY(video::MediaDurationMs(path) <= 1100);
    }

    // A recording cut off before its end (the writer killed, the power gone) is found unfinished
    // when the folder is listed, which leaves it as it is, and rewritten by the queue; it then
    // plays up to the last second written.
    void unfinishedRecordingIsRepairedWhenListed()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("live.avi"));
        video::Recorder r;
        QVERIFY(r.start(live, {320, 240}, 30, video::Compression::OnTheFly));
        feed(r, 120);
        // The bytes on disk at this moment are what a crash would leave.
        QVERIFY(QTest::qWaitFor([&] { return r.framesWritten() >= 115 && QFileInfo(live).size() > 50000; }, 10000));
        QTest::qWait(300);
        QVERIFY(QFile::copy(live, dir.filePath(QStringLiteral("cut.avi"))));
        QVERIFY(r.stop());
        QFile::remove(live);

        const QString cut = dir.filePath(QStringLiteral("cut.avi"));
        QVERIFY(video::AviIsUnfinished(cut));
        const VideoFolderListing listing = ListVideoFolder(dir.path());
        QCOMPARE(listing.names, QStringList{QStringLiteral("cut.avi")});
        QCOMPARE(listing.repair, QStringList{QFileInfo(cut).absoluteFilePath()});
        QVERIFY(video::AviIsUnfinished(cut));
        repairInQueue(cut);
        QVERIFY(video::MediaDurationMs(cut) >= 1000);
    }

    // The same with a writer process killed outright.
    void killedWriterIsRepairedWhenListed()
    {
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        if (launcher.isEmpty())
            QSKIP("gst-launch-1.0 is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("killed.avi"));
        QProcess writer;
        writer.start(launcher, {QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
                                QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"), QStringLiteral("!"),
                                QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("avimux"),
                                QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + path});
        QVERIFY(writer.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 400000; }, 20000));
        writer.kill(); // SIGKILL: no end-of-stream
        writer.waitForFinished();
        QVERIFY(video::AviIsUnfinished(path));
        const VideoFolderListing listing = ListVideoFolder(dir.path());
        QCOMPARE(listing.repair, QStringList{QFileInfo(path).absoluteFilePath()});
        repairInQueue(path);
        QVERIFY(video::MediaDurationMs(path) >= 1000);
    }

    // Past 1 GiB a recording is a chain of RIFF chunks, and a crash leaves the sizes of the
    // chunks it was writing as placeholders. A file is finished only where each chunk's stated
    // end is the start of the next "RIFF … AVIX" and the last one ends with the file. The
    // fixtures are sparse files holding only the chunk headers, laid out as the writer lays
    // them out (its first chunk of a big file states 1,073,739,384 bytes, the headers alone 784
    // while it runs; a new chunk states 12 until it is closed).
    void bigRecordingsAreFinishedOnlyWhenTheChainIsWhole_data()
    {
        QTest::addColumn<QList<qint64>>("chunks"); // offset, stated size, kind (0 AVI, 1 AVIX, 2 frame)...
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<bool>("unfinished");
        const qint64 first = 1073739384, second = first + 8;
        const qint64 gib = 1024LL * 1024 * 1024;
        QTest::newRow("finished, two chunks")
            << QList<qint64>{0, first, 0, second, 124420368, 1} << second + 8 + 124420368 << false;
        QTest::newRow("finished, three chunks")
            << QList<qint64>{0, first, 0, second, gib - 8, 1, second + gib, 4096, 1}
            << second + gib + 8 + 4096 << false;
        QTest::newRow("finished, small") << QList<qint64>{0, 500000 - 8, 0} << qint64(500000) << false;
        QTest::newRow("cut in the second chunk")
            << QList<qint64>{0, 784, 0, second, 12, 1} << second + 300 * 1000 * 1000 << true;
        QTest::newRow("cut in the second chunk, first one stated")
            << QList<qint64>{0, first, 0, second, 12, 1} << second + 300 * 1000 * 1000 << true;
        QTest::newRow("cut in the third chunk")
            << QList<qint64>{0, first, 0, second, gib - 8, 1, second + gib, 12, 1} << second + gib + 5000000
            << true;
        // The next chunk's headers and its first picture.
        const qint64 firstPicture = second + 24 + 8 + 460800;
        QTest::newRow("cut right after the first chunk")
            << QList<qint64>{0, 784, 0, second, 12, 1} << firstPicture << true;
        QTest::newRow("cut right after the first chunk, which is stated")
            << QList<qint64>{0, first, 0, second, 12, 1} << firstPicture << true;
        QTest::newRow("frames where the next chunk should start")
            << QList<qint64>{0, first, 0, second, 460800, 2} << second + 2 * gib / 8 << true;
        QTest::newRow("cut in the first chunk") << QList<qint64>{0, 784, 0} << qint64(200 * 1000 * 1000) << true;
        QTest::newRow("cut inside the headers") << QList<qint64>{0, 784, 0} << qint64(400) << true;
    }
    void bigRecordingsAreFinishedOnlyWhenTheChainIsWhole()
    {
        QFETCH(QList<qint64>, chunks);
        QFETCH(qint64, fileSize);
        QFETCH(bool, unfinished);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.avi"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(fileSize)); // a hole: no disk is written
            for (qsizetype i = 0; i + 2 < chunks.size(); i += 3) {
                static const char *const kinds[] = {"RIFF", "RIFF", "00db"};
                static const char *const forms[] = {"AVI ", "AVIX", "\0\0\0\0"};
                QByteArray header(kinds[chunks[i + 2]], 4);
                const quint32 stated = quint32(chunks[i + 1]);
                header.append(reinterpret_cast<const char *>(&stated), 4); // little-endian machine
                header.append(forms[chunks[i + 2]], 4);
                if (chunks[i] + header.size() > fileSize)
                    header.truncate(fileSize - chunks[i]);
                QVERIFY(file.seek(chunks[i]));
                QCOMPARE(file.write(header), header.size());
            }
        }
        QCOMPARE(QFileInfo(path).size(), fileSize);
        QCOMPARE(video::AviIsUnfinished(path), unfinished);
    }

    // A file being recorded is not touched by the listing; a file that is no AVI is left alone.
    void listingLeavesOtherFilesAlone()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("b.avi"));
        video::Recorder r;
        QVERIFY(r.start(live, {320, 240}, 30, video::Compression::OnTheFly));
        feed(r, 30);
        QFile junk(dir.filePath(QStringLiteral("a.AVI")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a video");
        junk.close();
        const VideoFolderListing listing = ListVideoFolder(dir.path(), live);
        QCOMPARE(listing.names, (QStringList{QStringLiteral("a.AVI"), QStringLiteral("b.avi")}));
        QVERIFY(listing.repair.isEmpty());
        QVERIFY(listing.removed.isEmpty());
        QVERIFY(r.stop());
        QVERIFY(video::MediaDurationMs(live) >= 900);
    }

    // A rewrite cut short (the program ended mid-compression) leaves its scratch file beside a
    // whole recording: the listing removes it, but not one of a file being compressed now, nor
    // one with no recording beside it (it may be all there is).
    void leftoverScratchFilesAreRemoved()
    {
        QTemporaryDir dir;
        auto touch = [&](const QString &name) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        for (const char *name : {"left.avi", "left.avi.part", "busy.avi", "busy.avi.part", "alone.avi.part"})
            touch(QString::fromLatin1(name));
        const VideoFolderListing listing = ListVideoFolder(dir.path(), QStringList{dir.filePath(QStringLiteral("busy.avi"))});
        QCOMPARE(listing.removed, QStringList{QStringLiteral("left.avi.part")});
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files),
                 (QStringList{QStringLiteral("alone.avi.part"), QStringLiteral("busy.avi.part")}));
        QCOMPARE(listing.names, (QStringList{QStringLiteral("busy.avi"), QStringLiteral("left.avi")}));
    }

    // The atomic writer's temporary files that a crash left in the video folder go with the
    // scratch files when it is listed, but only those of an earlier run of the program.
    void cutOffWritesOfAnEarlierRunAreRemoved()
    {
        QTemporaryDir dir;
        const QString stale = QStringLiteral(".cover.jpg.Ab12Cd~atomic-write");
        const QString current = QStringLiteral(".cover.jpg.Zq81Wx~atomic-write");
        for (const QString &name : {stale, current, QStringLiteral("a.avi"), QStringLiteral(".hidden.avi")}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush();
            if (name == stale)
                QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const VideoFolderListing listing = ListVideoFolder(dir.path());
        QCOMPARE(listing.removed, QStringList{stale});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{current, QStringLiteral(".hidden.avi"), QStringLiteral("a.avi")}));
    }
};

QTEST_MAIN(TestVideoRecordingFiles)
#include "tst_video_recording_files.moc"
