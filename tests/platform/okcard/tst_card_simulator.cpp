/*
 * Exercises SimulatedCard through its ok* calls, which return non-zero on success and zero on
 * failure. The tests cover converting a captured frame into a caller's BlockInfo buffer and
 * sequence capture, whose begin, frame and end callbacks run off the test thread. They also cover
 * how calls fail after a failed open, recording controlled by the text after the file path, JPEG
 * stills, and the parameter dialog whose choices persist in an ini file. Each test opens its board
 * with openCard, and behaviour is set through CardBehaviour before opening.
 */
#include "platform/okcard/CardParamDialog.h"
#include "platform/okcard/SimulatedCard.h"
#include "platform/video/Recorder.h"
#include "tests/support/ModalHelper.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

using namespace okcard;

namespace {

// Frames and sequence events as the callbacks saw them.
struct Seen
{
    // Guards both lists, because callbacks add to them on the card's thread while the test thread
    // polls count.
    std::mutex mutex;
    QStringList events;
    // threads[i] is the thread that added events[i], so the test can check that no callback ran on
    // its own thread.
    QList<Qt::HANDLE> threads;
    void add(const QString &e)
    {
        std::lock_guard lock(mutex);
        events.append(e);
        threads.append(QThread::currentThreadId());
    }
    // Counts under the same lock as add, so polling from qWaitFor sees whole entries only.
    int count(const QString &e)
    {
        std::lock_guard lock(mutex);
        return int(events.count(e));
    }
};

// The number written through the pointer is ignored; the returned board is Board(0) when opening
// fails.
Board openCard(SimulatedCard &card)
{
    qint32 number = 0;
    return card.okOpenBoard(&number);
}

} // namespace

class TestCardSimulator : public QObject
{
    Q_OBJECT

private slots:
    void convertsIntoTheBlocksFormats_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("form");
        // Each row pairs a BlockInfo bit depth with the form passed to ConvertIntoBlock.
        QTest::addColumn<QByteArray>("pixel"); // the first pixel's bytes for colour (200, 100, 50)
        QTest::newRow("15-bit colour") << 16 << 3 << QByteArray::fromHex("8665");
        QTest::newRow("16-bit colour") << 16 << 2 << QByteArray::fromHex("26cb");
        QTest::newRow("24 bits") << 24 << 4 << QByteArray::fromHex("3264c8");
        QTest::newRow("32 bits") << 32 << 4 << QByteArray::fromHex("3264c800");
        QTest::newRow("grey") << 8 << 1 << QByteArray::fromHex("7e");
    }
    void convertsIntoTheBlocksFormats()
    {
        QFETCH(int, bits);
        QFETCH(int, form);
        QFETCH(QByteArray, pixel);
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(QColor(200, 100, 50));
        // Filling with 0x55 marks every byte the conversion did not write.
        QByteArray buffer(64, '\x55');
        BlockInfo block;
        block.width = 4;
        block.height = 2;
        block.bits = qint16(bits);
        block.pixels = reinterpret_cast<uchar *>(buffer.data());
        QVERIFY(ConvertIntoBlock(picture, block, form, nullptr, buffer.size()));
        QCOMPARE(buffer.left(pixel.size()), pixel);
        // Rows are padded to 4 bytes; the padding is the card's, the rest of the buffer is not.
        const int stride = (4 * bits + 31) / 32 * 4;
        // The stride rounds a row up to 4 bytes: at 24 bits, (96 + 31) / 32 × 4 = 12, so byte 24
        // is the first past both rows and must stay 0x55.
        QCOMPARE(buffer.at(2 * stride), '\x55');
    }

    void negativeHeightStoresTheBottomRowFirst()
    {
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        picture.setPixel(1, 0, qRgb(255, 0, 0));
        picture.setPixel(0, 1, qRgb(0, 0, 255));
        picture.setPixel(1, 1, qRgb(0, 0, 255));
        QByteArray buffer(16, 0);
        // This is a 2×2 block at 32 bits with height −2, so each row is 8 bytes and the second
        // stored row begins at byte 8.
        BlockInfo block{0, 2, -2, 32, 4, reinterpret_cast<uchar *>(buffer.data())};
        QVERIFY(ConvertIntoBlock(picture, block, 4, nullptr, buffer.size()));
        QCOMPARE(buffer.left(4), QByteArray::fromHex("ff000000")); // blue first
        QCOMPARE(buffer.mid(8, 4), QByteArray::fromHex("0000ff00"));
    }

    void aFrameLargerThanTheBufferIsSkipped()
    {
        SimulatedCard card;
        const Board board = openCard(card);
        // One frame is captured first so that okConvertRect has something to convert.
        QVERIFY(card.okCaptureTo(board, FrameBuffer, 0, 1));
        // 640 × 480 at 16 bits needs 614,400 bytes.
        QByteArray buffer(614400, '\x55');
        BlockInfo block{0, 640, -480, 16, 0, reinterpret_cast<uchar *>(buffer.data())};
        // 640 × 480 × 2 = 614,400. One byte short, the call returns 0 and writes nothing; with the
        // exact size it returns 1 and overwrites the marker bytes.
        QCOMPARE(card.okConvertRect(board, &block, FrameBuffer, 0, buffer.size() - 1), 0);
        QCOMPARE(buffer.count('\x55'), buffer.size());
        QCOMPARE(card.okConvertRect(board, &block, FrameBuffer, 0, buffer.size()), 1);
        QVERIFY(buffer.count('\x55') < buffer.size());
    }

    void aSequenceCallsBackOnTheCardsThreadUntilStopped()
    {
        SimulatedCard card;
        CardBehaviour b;
        // With 10 ms between frames, three frames arrive well inside the 5-second wait.
        b.frameIntervalMs = 10;
        card.setBehaviour(b);
        const Board board = openCard(card);
        // Shared so that all three callback copies add to the same Seen.
        auto seen = std::make_shared<Seen>();
        SequenceCallbacks callbacks{[seen](Board) { seen->add(QStringLiteral("begin")); return true; },
                                    [seen](Board, int) { seen->add(QStringLiteral("frame")); return true; },
                                    [seen](Board) { seen->add(QStringLiteral("end")); return true; }};
        QCOMPARE(card.okSetSeqCallback(board, callbacks), 1);
        QCOMPARE(card.okCaptureByBuffer(board, FrameBuffer), 1);
        QVERIFY(QTest::qWaitFor([&] { return seen->count(QStringLiteral("frame")) >= 3; }, 5000));
        // The checks below rely on the end callback having run by the time the first stop returns.
        // The second stop returns 0 because nothing is capturing.
        QCOMPARE(card.okStopCapture(board), 1);
        QCOMPARE(card.okStopCapture(board), 0); // nothing runs any more
        // The lock is held for the rest of the test while events and threads are read directly.
        std::lock_guard lock(seen->mutex);
        QCOMPARE(seen->events.first(), QStringLiteral("begin"));
        QCOMPARE(seen->events.last(), QStringLiteral("end"));
        QCOMPARE(seen->events.count(QStringLiteral("begin")), 1);
        for (Qt::HANDLE t : seen->threads)
            QVERIFY(t != QThread::currentThreadId());
    }

    void aFailedOpenGivesBoardZeroAndEveryCallFails()
    {
        SimulatedCard card;
        CardBehaviour b;
        b.failOpen = true;
        card.setBehaviour(b);
        const Board board = openCard(card);
        QCOMPARE(board, Board(0));
        // Even a query fails on board 0.
        CardRect r{0, 0, Query, 0};
        QCOMPARE(card.okSetTargetRect(board, FrameBuffer, &r), 0);
        QCOMPARE(card.okCaptureByBuffer(board, FrameBuffer), 0);
        QCOMPARE(card.okCaptureTo(board, FrameBuffer, 0, 1), 0);
        QCOMPARE(card.okStopCapture(board), 0);
        QCOMPARE(card.okCloseBoard(board), 0);
        // None of the calls above started a capture.
        QVERIFY(!card.isCapturing());
    }

    void recordsOnlyWhatTheRecordingTextAllows_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("accepted");
        // The recording text is the path followed by ",codec,number". The codec must be mjpg in
        // either case, and the number must be present and within range, with 0 rejected.
        QTest::newRow("mjpg,60") << QStringLiteral(",mjpg,60") << true;
        QTest::newRow("MJPG") << QStringLiteral(",MJPG,60") << true;
        QTest::newRow("other codec") << QStringLiteral(",h264,60") << false;
        QTest::newRow("no number") << QStringLiteral(",mjpg,") << false;
        QTest::newRow("number out of range") << QStringLiteral(",mjpg,0") << false;
        QTest::newRow("path only") << QString() << false;
    }
    void recordsOnlyWhatTheRecordingTextAllows()
    {
        QFETCH(QString, tail);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        // A comma in the folder's name stays part of the path.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a,b")));
        const QString path = dir.filePath(QStringLiteral("a,b/clip.avi"));
        SimulatedCard card;
        CardBehaviour b;
        b.frameIntervalMs = 20;
        card.setBehaviour(b);
        const Board board = openCard(card);
        // A non-zero return means the text was accepted, and only then is the card recording.
        QCOMPARE(card.okCaptureToFile(board, path + tail) != 0, accepted);
        QCOMPARE(card.isRecording(), accepted);
        if (!accepted) {
            // A rejected text must create no file.
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        // Waiting for 15 frames at 20 ms gives the clip a length before stopping.
        QVERIFY(QTest::qWaitFor([&] { return card.framesProduced() >= 15; }, 5000));
        QCOMPARE(card.okStopCapture(board), 1);
        QVERIFY(!card.isRecording());
        QVERIFY2(video::MediaDurationMs(path) > 0, qPrintable(path));
        // Stopping must finish the AVI, not just leave a playable prefix.
        QVERIFY(!video::AviIsUnfinished(path));
    }

    void stillsAreJpegFilesOfTheCapturedFrame()
    {
        QTemporaryDir dir;
        SimulatedCard card;
        CardBehaviour b;
        b.solid = QColor(200, 100, 50);
        card.setBehaviour(b);
        const Board board = openCard(card);
        const QString path = dir.filePath(QStringLiteral("still.jpg"));
        // Saving before any capture returns 0.
        QCOMPARE(card.okSaveImageFile(board, path, 0, FrameBuffer, 0, 1), 0); // nothing captured yet
        QVERIFY(card.okCaptureTo(board, FrameBuffer, 0, 1));
        QCOMPARE(card.okSaveImageFile(board, path, 0, FrameBuffer, 0, 1), 1);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A JPEG file starts with the FFD8 start-of-image marker.
        QCOMPARE(f.read(2), QByteArray::fromHex("ffd8"));
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(640, 480));
        const QColor c = saved.pixelColor(320, 240);
        // The tolerance of 8 per channel allows for JPEG loss.
        QVERIFY(qAbs(c.red() - 200) < 8 && qAbs(c.green() - 100) < 8 && qAbs(c.blue() - 50) < 8);
    }

    void theParameterDialogsValuesPersist()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("SimCard.ini"));
        {
            // This card reads its parameters from the ini file and writes accepted changes there.
            SimulatedCard card(ini);
            // OnNextModal runs this on the next modal dialog: it picks size and form by their
            // shown text, then accepts.
            testing::OnNextModal([](QDialog *d) {
                auto *size = d->findChild<QComboBox *>(QStringLiteral("cmbSize"));
                auto *form = d->findChild<QComboBox *>(QStringLiteral("cmbForm"));
                size->setCurrentIndex(size->findText(QStringLiteral("768 x 576")));
                form->setCurrentIndex(form->findText(QStringLiteral("RGB565（16位彩色）")));
                d->accept();
            });
            QCOMPARE(card.okOpenSetParamDlg(openCard(card), nullptr), 1);
            QCOMPARE(card.params().size, QSize(768, 576));
            const Board board = openCard(card);
            CardRect r{0, 0, Query, 0};
            card.okSetTargetRect(board, FrameBuffer, &r);
            QCOMPARE(QSize(r.right - r.left, r.bottom - r.top), QSize(768, 576));
            // The query returns the form in the low bits and the bit depth shifted by 16: 2 | (16
            // << 16) = 1,048,578.
            QCOMPARE(card.okSetCaptureParam(board, CaptureFormat, Query), 2 | (16 << 16));

            // Reopened, the dialog shows them; cancelling keeps them.
            QString shown;
            testing::OnNextModal([&shown](QDialog *d) {
                shown = d->findChild<QComboBox *>(QStringLiteral("cmbSize"))->currentText() + QLatin1Char('/')
                        + d->findChild<QComboBox *>(QStringLiteral("cmbForm"))->currentText();
                d->reject();
            });
            // A cancelled dialog returns 0 and changes nothing.
            QCOMPARE(card.okOpenSetParamDlg(board, nullptr), 0);
            QCOMPARE(shown, QStringLiteral("768 x 576/RGB565（16位彩色）"));
            QCOMPARE(card.params().size, QSize(768, 576));
        }
        // A fresh card on the same ini starts with the saved size and form 2, showing they were
        // written out.
        SimulatedCard again(ini);
        QCOMPARE(again.params().size, QSize(768, 576));
        QCOMPARE(again.params().form, 2);
    }
};

QTEST_MAIN(TestCardSimulator)
#include "tst_card_simulator.moc"
