#include "common/imaging/FittedImageView.h"
#include "common/imaging/ImageNaming.h"
#include "common/imaging/ThumbStripModel.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/imaging/UImgViewer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QMutex>
#include <QScreen>
#include <QWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

QStringList fakePaths(int n, const QString &stem = QStringLiteral("img"))
{
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/nonexistent/%1%2.jpg").arg(stem).arg(i, 3, 10, QLatin1Char('0'));
    return paths;
}

QImage smallPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

sql::ResultSet nameRows(const QList<std::pair<QString, QString>> &names)
{
    sql::ResultSet rows;
    rows.columns = {QStringLiteral("jcbh"), QStringLiteral("PicName"), QStringLiteral("PicFlag")};
    for (const auto &[file, name] : names)
        rows.rows.append({QStringLiteral("x"), file, name});
    return rows;
}

} // namespace

class TestStripBackground : public QObject
{
    Q_OBJECT

private slots:
    // Changes to many thumbnails at once reach the view as one change, with the same result as
    // one by one.
    void bulkChangesAreOneChange()
    {
        ThumbStripModel model;
        model.setDecoder([](const QString &, QSize, QSize *) { return QImage(); });
        QStringList paths = fakePaths(50);
        paths << QStringLiteral("/nonexistent/a.jpg") << QStringLiteral("/nonexistent/A.JPG");
        model.appendFiles(paths);
        QTRY_COMPARE(model.pendingDecodes(), 0);
        model.deselectAll();

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QList<std::pair<QString, QString>> names;
        for (int i = 0; i < 50; i += 2)
            names.append({QStringLiteral("IMG%1.JPG ").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("名")});
        names.append({QStringLiteral("a.jpg"), QStringLiteral("增生")}); // both files of that name
        ApplyImageNames(nameRows(names), model);
        QCOMPARE(changed.count(), 1);
        for (int row = 0; row < 50; ++row)
            QCOMPARE(model.caption(row), row % 2 ? model.fileName(row) : QStringLiteral("名"));
        QCOMPARE(model.caption(50), QStringLiteral("增生"));
        QCOMPARE(model.caption(51), QStringLiteral("增生"));

        QSignalSpy selection(&model, &ThumbStripModel::selectionChanged);
        model.selectRows({7, 3, 7, 40});
        QCOMPARE(selection.count(), 1);
        QCOMPARE(model.selectedRowsInOrder(), QList<int>({7, 3, 40}));

        // Rows spread over the strip: one reset; the rest keep their order and their selection.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.removeRowList({0, 3, 10, 11, 12, 49, 3});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model.count(), 46);
        QCOMPARE(model.fileName(0), QStringLiteral("img001.jpg"));
        QCOMPARE(model.fileName(8), QStringLiteral("img013.jpg"));
        QCOMPARE(model.fileName(43), QStringLiteral("img048.jpg"));
        QCOMPARE(model.selectedRowsInOrder(), QList<int>({5, 35})); // img007, img040

        // One run of rows: one removal, so the view keeps its place.
        model.removeRowList({4, 2, 3});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.fileName(2), QStringLiteral("img007.jpg"));
        QCOMPARE(model.selectedRowsInOrder(), QList<int>({2, 32}));
    }

    // Thumbnails decoded while the UI thread is busy arrive in one batch, not one event each;
    // the decodes never take every core.
    void thumbnailsArriveInBatches()
    {
        std::atomic_int decoded{0}, running{0}, mostAtOnce{0};
        ThumbStripModel model;
        model.setDecoder([&](const QString &, QSize, QSize *original) {
            const int now = ++running;
            for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);)
                ;
            QThread::usleep(500);
            --running;
            *original = QSize(40, 30);
            ++decoded;
            return smallPicture();
        });
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy finished(&model, &ThumbStripModel::thumbnailsFinished);
        model.appendFiles(fakePaths(200));
        const int before = int(changed.count()); // the selection of the last item
        while (decoded < 200)
            QThread::msleep(1);
        QThread::msleep(50); // the last result reaches the queue
        QVERIFY(finished.wait(5000));
        QVERIFY2(changed.count() - before <= 2, qPrintable(QString::number(changed.count() - before)));
        for (int row = 0; row < 200; ++row)
            QCOMPARE(model.originalSize(row), QSize(40, 30));
        QVERIFY(mostAtOnce >= 1);
        QVERIFY2(mostAtOnce <= std::max(1, QThread::idealThreadCount() - 1),
                 qPrintable(QString::number(mostAtOnce)));
    }

    // The last thumbnail of a filling reaches its item as soon as it is decoded, not one frame
    // after the batch before it. Only posted events are handled here, never timers: a delivery
    // put off to the next frame would not come at all.
    void lastThumbnailIsNotHeldForTheNextFrame()
    {
        QSemaphore lastMayDecode;
        ThumbStripModel model;
        model.setMaxDecodeThreads(1);
        model.setDecoder([&](const QString &path, QSize, QSize *original) {
            if (path.endsWith(QStringLiteral("img001.jpg")))
                lastMayDecode.acquire();
            *original = QSize(40, 30);
            return smallPicture();
        });
        bool released = false;
        connect(&model, &QAbstractItemModel::dataChanged, &model, [&] {
            if (!released && model.isDecoded(0)) {
                released = true;
                lastMayDecode.release();
            }
        });
        QSignalSpy finished(&model, &ThumbStripModel::thumbnailsFinished);
        model.appendFiles(fakePaths(2));
        QElapsedTimer clock;
        clock.start();
        while (finished.isEmpty() && clock.elapsed() < 5000) {
            QCoreApplication::sendPostedEvents();
            QThread::msleep(1);
        }
        if (!released)
            lastMayDecode.release(); // the worker must not outlive the test waiting
        QVERIFY(released);
        QCOMPARE(finished.count(), 1);
        QVERIFY(model.isDecoded(1));
    }

    // After a scroll the thumbnails in sight are decoded before those above them.
    void visibleRowsFirstAfterAScroll()
    {
        QMutex mutex;
        QStringList order;
        QSemaphore gate;
        std::atomic_bool first{true};
        ThumbStrip strip;
        strip.strip()->setMaxDecodeThreads(1);
        strip.setDecoder([&](const QString &path, QSize, QSize *original) {
            {
                QMutexLocker lock(&mutex);
                order << QFileInfo(path).fileName();
            }
            if (first.exchange(false))
                gate.tryAcquire(1, 10000);
            *original = QSize(40, 30);
            return smallPicture();
        });
        strip.resize(200, 450);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        strip.strip()->appendFiles(fakePaths(60));
        strip.scrollToBottom();
        QTest::qWait(20); // the reordering runs once the scroll's events are through
        const int top = strip.indexAt(QPoint(1, 1)).row();
        const int bottom = strip.indexAt(QPoint(1, strip.viewport()->height() - 1)).row();
        QVERIFY(top > 10 && bottom >= top);
        gate.release();
        QTRY_COMPARE(strip.strip()->pendingDecodes(), 0);
        QMutexLocker lock(&mutex);
        QCOMPARE(order.size(), 60);
        for (int row = top; row <= bottom; ++row)
            QCOMPARE(order.at(1 + row - top), strip.strip()->fileName(row));
    }

    // The hover preview decodes off the UI thread: the pointer moves on at once, the panel shows
    // when the picture is there, and a picture that arrives after the pointer left (or that
    // cannot be decoded) shows nothing.
    void previewDecodesInTheBackground()
    {
        QTemporaryDir dir;
        QVERIFY(testing::writeJpeg(dir.filePath(QStringLiteral("a.jpg")), {2000, 1500}));
        QVERIFY(testing::writeJpeg(dir.filePath(QStringLiteral("b.jpg")), {600, 800}));
        QFile broken(dir.filePath(QStringLiteral("c.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture");
        broken.close();

        QSemaphore gate;
        std::atomic_bool hold{true};
        QWidget window;
        window.resize(1200, 1000);
        ThumbStrip strip(&window);
        strip.setGeometry(1000, 0, 200, 1000);
        strip.setDecoder([&](const QString &path, QSize target, QSize *original) {
            if (target != ThumbStripModel::ThumbSize && hold)
                gate.tryAcquire(1, 10000);
            return DecodeScaledImage(path, target, original);
        });
        strip.loadExamination(QStringLiteral("x"), dir.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto at = [&](int row) { return strip.visualRect(strip.strip()->index(row)).center(); };

        QTest::mouseMove(strip.viewport(), at(0));
        QVERIFY(strip.previewLoading());
        QVERIFY(!strip.previewVisible());
        gate.release();
        QTRY_VERIFY(strip.previewVisible());
        QCOMPARE(strip.previewPanelSize(), QSize(640, 480));

        // Left before the picture came: it is dropped.
        QTest::mouseMove(strip.viewport(), at(1));
        QVERIFY(strip.previewLoading() || !strip.previewVisible());
        strip.hidePreview();
        gate.release();
        QTest::qWait(100);
        QVERIFY(!strip.previewVisible());

        hold = false;
        QTest::mouseMove(strip.viewport(), at(0));
        QTRY_VERIFY(strip.previewVisible());
        QTest::mouseMove(strip.viewport(), at(2));
        QTRY_VERIFY(!strip.previewLoading());
        QCoreApplication::processEvents();
        QVERIFY(!strip.previewVisible());
    }

    // The full-screen viewer shows its window at once and the picture, reduced to the screen,
    // when it has been decoded.
    void viewerDecodesInTheBackground()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        QVERIFY(testing::writeJpeg(path, {4000, 3000}));
        TFrmImgViewer viewer;
        viewer.loadFile(path);
        QVERIFY(viewer.imgEn1->image().isNull());
        QTRY_VERIFY(!viewer.imgEn1->image().isNull());
        const QSize screen = viewer.screen()->size() * viewer.screen()->devicePixelRatio();
        const QSize fitted = QSize(4000, 3000).scaled(screen, Qt::KeepAspectRatio);
        QVERIFY(viewer.imgEn1->image().width() >= fitted.width());
        QVERIFY(viewer.imgEn1->image().width() <= 2 * fitted.width());
    }

    // "预览图片" from the strip's menu puts the picture on a window that covers the screen and
    // holds the input; a key or any mouse button on the picture closes it, and nothing of it is
    // left afterwards.
    void viewerCommandCoversTheScreenAndCloses_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("key") << true;
        QTest::newRow("right button") << false;
    }
    void viewerCommandCoversTheScreenAndCloses()
    {
        QFETCH(bool, byKey);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(testing::writeJpeg(path, {800, 600}));
        QWidget host;
        auto *strip = new ThumbStrip(&host);
        (new QHBoxLayout(&host))->addWidget(strip);
        host.resize(300, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        strip->strip()->appendFiles({path});

        struct
        {
            bool shown = false;
            bool modal = false;
            QRect geometry;
        } seen;
        QElapsedTimer waited;
        waited.start();
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            TFrmImgViewer *viewer = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *v = qobject_cast<TFrmImgViewer *>(w); v && v->isVisible())
                    viewer = v;
            if (!viewer)
                return;
            if (waited.elapsed() > 5000) {
                viewer->done(QDialog::Rejected); // never shown: end its loop, the checks fail
                return;
            }
            const QWindow *window = viewer->windowHandle();
            if (!window || !window->isExposed() || viewer->imgEn1->image().isNull())
                return;
            seen.shown = true;
            seen.modal = QApplication::activeModalWidget() == viewer;
            seen.geometry = viewer->geometry();
            if (byKey)
                QTest::keyClick(viewer, Qt::Key_A);
            else
                QTest::mouseClick(viewer->imgEn1, Qt::RightButton);
        });
        probe.start();
        strip->mtViewPic->trigger();
        probe.stop();

        QVERIFY(seen.shown);
        QVERIFY(seen.modal);
        QCOMPARE(seen.geometry, host.screen()->geometry());
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TFrmImgViewer *>(w));
    }
};

QTEST_MAIN(TestStripBackground)
#include "tst_strip_background.moc"
