#include "common/imaging/EditorStrip.h"
#include "common/imaging/ImageEditDocument.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "platform/imaging/Jpeg.h"
#include "platform/system/Files.h"
#include "platform/ui/MessageService.h"
#include "tests/support/FakeMessageService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPaintEngine>
#include <QScopeGuard>
#include <QListWidget>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QImage pattern(int w, int h, int seed = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + seed) & 0xFF, (y * 53 + seed) & 0xFF, (x ^ y) & 0xFF));
    return image;
}

// Every quantisation value of every table in a JPEG file (8-bit tables).
QList<int> quantValues(const QByteArray &jpeg)
{
    QList<int> values;
    for (int i = 0; i + 4 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) != 0xFF || uchar(jpeg[i + 1]) != 0xDB)
            continue;
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        for (int p = i + 4; p + 65 <= i + 2 + length; p += 65)
            for (int k = 1; k <= 64; ++k)
                values << uchar(jpeg[p + k]);
    }
    return values;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A paint device that keeps the texts painted on it, in the order they came: what a view really
// draws as captions, after any eliding.
class TextRecorder final : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : m_size(size) {}
    QString texts() const { return m_engine.texts; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 96; // the resolutions
        }
    }

private:
    struct Engine final : QPaintEngine
    {
        QString texts;
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts += item.text(); }
        Type type() const override { return User; }
    };
    QSize m_size;
    mutable Engine m_engine;
};

const QString kSaveQuestion = QStringLiteral(
    "您要保存对图片的修改吗？\r\r是 - 保存；否 - 不保存；取消 - 返回编辑界面。");
const QString kExitQuestion = QStringLiteral(
    "您要保存对图片的修改吗？\r\r是 - 保存；否 - 不保存；取消 - 返回编辑界面（取消退出）。");

} // namespace

class TestImgEdit : public QObject
{
    Q_OBJECT

private slots:
    void negativeTwiceRestoresAndSelectionBoundsIt()
    {
        const QImage original = pattern(40, 30);
        ImageEditDocument doc;
        doc.load(original);
        doc.setSelection(QRect(10, 5, 8, 6));
        doc.negative();
        // Inside the selection inverted, outside untouched.
        QCOMPARE(doc.picture().pixel(12, 7), original.pixel(12, 7) ^ 0x00FFFFFFu);
        QCOMPARE(doc.picture().pixel(2, 2), original.pixel(2, 2));
        doc.negative();
        QCOMPARE(doc.picture(), original);
    }

    void sharpenRaisesEdgesAndLeavesFlatAreas()
    {
        QImage step(20, 10, QImage::Format_RGB32);
        step.fill(qRgb(100, 100, 100));
        for (int y = 0; y < 10; ++y)
            for (int x = 10; x < 20; ++x)
                step.setPixel(x, y, qRgb(150, 150, 150));
        ImageEditDocument doc;
        doc.load(step);
        doc.sharpen(10);
        const QImage &out = doc.picture();
        QCOMPARE(qRed(out.pixel(3, 5)), 100);   // flat stays flat
        QCOMPARE(qRed(out.pixel(9, 5)), 50);    // dark side of the edge darker: 100 - 50
        QCOMPARE(qRed(out.pixel(10, 5)), 200);  // bright side brighter: 150 + 50
    }

    void cropAndHistory()
    {
        const QImage original = pattern(40, 30);
        ImageEditDocument doc;
        doc.load(original);
        QVERIFY(!doc.crop()); // nothing selected: nothing changes
        QCOMPARE(doc.picture(), original);

        doc.negative();
        QVERIFY(doc.canUndo());
        doc.setSelection(QRect(30, 20, 50, 50)); // reaches past the picture: clipped
        QVERIFY(doc.crop());
        QCOMPARE(doc.picture().size(), QSize(10, 10));
        QCOMPARE(doc.picture().pixel(0, 0), original.pixel(30, 20) ^ 0x00FFFFFFu);
        QVERIFY(!doc.canUndo()); // crop starts a new history
        QVERIFY(!doc.hasSelection());

        // One level: undo, redo, and a second undo is not available.
        doc.sharpen();
        doc.negative();
        const QImage afterBoth = doc.picture();
        doc.undo();
        QVERIFY(!doc.canUndo());
        QVERIFY(doc.canRedo());
        doc.redo();
        QCOMPARE(doc.picture(), afterBoth);
        QVERIFY(!doc.canRedo());

        doc.load(original);
        QVERIFY(!doc.canUndo() && !doc.canRedo());
    }

    void editorSavesAtQuality100AndAsksOnSwitchAndExit()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.jpg");
        QVERIFY(imaging::saveJpeg(pattern(64, 48, 0), a, 60));
        QVERIFY(imaging::saveJpeg(pattern(64, 48, 90), b, 60));
        testing::ScopedServices services;
        auto &shown = services.messages.shown;

        const QImage onDisc = imaging::loadJpeg(a);
        TFrmImgProc editor({a, b});
        QSignalSpy saved(&editor, &TFrmImgProc::fileSaved);
        QCOMPARE(editor.imgEMV1->count(), 2);
        QCOMPARE(editor.currentFile(), a);
        QVERIFY(!editor.sbSave->isEnabled());

        editor.cbFX->click();
        QVERIFY(editor.sbSave->isEnabled());

        // Cancel on a switch keeps the picture and puts the strip back on it.
        services.messages.answers.enqueue(ui::Cancel);
        editor.selectThumbnail(1);
        QCOMPARE(shown.last().text, kSaveQuestion);
        QCOMPARE(editor.selectedThumbnail(), 0);
        QCOMPARE(editor.currentFile(), a);

        // Yes saves over the file at quality 100, then switches.
        services.messages.answers.enqueue(ui::Yes);
        editor.selectThumbnail(1);
        QCOMPARE(editor.currentFile(), b);
        QVERIFY(!editor.sbSave->isEnabled());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toString(), a);
        const QList<int> q = quantValues(readAll(a));
        QVERIFY(!q.isEmpty());
        QVERIFY(std::all_of(q.cbegin(), q.cend(), [](int v) { return v == 1; }));
        // What was written is the negative (brightness compared: colour is subsampled).
        const QImage written = imaging::loadJpeg(a);
        for (const QPoint p : {QPoint(5, 5), QPoint(40, 30)})
            QVERIFY(qAbs(qGray(written.pixel(p)) - (255 - qGray(onDisc.pixel(p)))) <= 4);

        // The close box asks the exit question when there are edits; Cancel keeps it open.
        editor.show();
        editor.sbSharpen->click();
        const int before = shown.size();
        services.messages.answers.enqueue(ui::Cancel);
        QVERIFY(!editor.close());
        QCOMPARE(shown.size(), before + 1);
        QCOMPARE(shown.last().text, kExitQuestion);
        services.messages.answers.enqueue(ui::No);
        QVERIFY(editor.close());
        QCOMPARE(saved.count(), 1);
    }

    void cropWithoutSelectionIsRefusedAndSaveAsAsksBeforeOverwriting()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.jpg"), copy = dir.filePath("copy.jpg");
        QVERIFY(imaging::saveJpeg(pattern(64, 48), a, 60));
        QVERIFY(imaging::saveJpeg(pattern(8, 8), copy, 60));
        testing::ScopedServices services;
        auto &shown = services.messages.shown;

        TFrmImgProc editor({a}, TFrmImgProc::Options{true});
        editor.sbImgCut->click();
        QCOMPARE(shown.last().kind, ui::MessageKind::Info);
        QCOMPARE(shown.last().text,
                 QStringLiteral("您未选择所需保留的图片内容，此时无法进行裁剪。"));

        editor.document().setSelection(QRect(8, 8, 20, 10));
        services.messages.answers.enqueue(ui::Yes);
        editor.sbImgCut->click();
        QCOMPARE(editor.document().picture().size(), QSize(20, 10));
        QVERIFY(!editor.sbSave->isEnabled()); // the save-as-only editor never saves in place

        editor.setSaveAsChooser([&](const QString &) { return copy; });
        services.messages.answers.enqueue(ui::No);
        editor.sbSaveAs->click();
        QCOMPARE(shown.last().text, QStringLiteral("图片\r\r") + copy
                                        + QStringLiteral("\r\r已经存在，您要覆盖它吗？"));
        QCOMPARE(imaging::loadJpeg(copy).size(), QSize(8, 8));
        services.messages.answers.enqueue(ui::Yes);
        editor.sbSaveAs->click();
        QCOMPARE(imaging::loadJpeg(copy).size(), QSize(20, 10));
        QCOMPARE(imaging::loadJpeg(a).size(), QSize(64, 48)); // the original is untouched
        QCOMPARE(editor.currentFile(), a);

        // Over a picture of another format the old picture stays whole until the new one is
        // renamed over it.
        const QString png = dir.filePath("copy.png");
        QVERIFY(pattern(8, 8).save(png));
        QList<QSize> seen;
        sys::SetAtomicWriteHook([&](const QString &, sys::AtomicWriteStep) { seen << QImage(png).size(); });
        const auto unhook = qScopeGuard([] { sys::SetAtomicWriteHook({}); });
        editor.setSaveAsChooser([&](const QString &) { return png; });
        services.messages.answers.enqueue(ui::Yes);
        editor.sbSaveAs->click();
        QCOMPARE(seen, (QList<QSize>{{8, 8}, {20, 10}, {20, 10}}));

        // Leaving after edits asks nothing and writes nothing.
        editor.show();
        const int before = shown.size();
        QVERIFY(editor.close());
        QCOMPARE(shown.size(), before);
        QCOMPARE(imaging::loadJpeg(a).size(), QSize(64, 48));
    }

    // The editor shows as soon as it is made, whatever the number of pictures: its strip lists
    // them at once and reads their thumbnails afterwards. The pictures after the first are pipes
    // that give their bytes only when told; they are told once the editor is on screen (or, on an
    // editor that waits for them, after five seconds, so the test ends).
    void editorShowsBeforeItsThumbnailsAreRead()
    {
        QTemporaryDir dir;
        const QByteArray jpeg = imaging::encodeJpeg(pattern(320, 240), 80);
        QStringList files{dir.filePath("a.jpg")};
        QVERIFY(imaging::saveJpeg(pattern(320, 240), files.first(), 80));
        for (int i = 1; i < 20; ++i) {
            files << dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(::mkfifo(QFile::encodeName(files.last()).constData(), 0600) == 0);
        }
        std::atomic_bool released{false};
        QSemaphore release;
        // Ends the feeding however the test ends.
        struct Joined
        {
            QSemaphore &release;
            std::thread thread;
            ~Joined()
            {
                release.release();
                thread.join();
            }
        } feeder{release, std::thread([&] {
            release.tryAcquire(1, 5000);
            released = true;
            // Each pipe opens for writing once its reader is there; readers come in any order.
            QStringList waiting = files.mid(1);
            while (!waiting.isEmpty()) {
                for (auto it = waiting.begin(); it != waiting.end();) {
                    const int fd = ::open(QFile::encodeName(*it).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd < 0) {
                        ++it;
                        continue;
                    }
                    ::fcntl(fd, F_SETFL, 0);
                    const ssize_t written = ::write(fd, jpeg.constData(), size_t(jpeg.size()));
                    Q_UNUSED(written);
                    ::close(fd);
                    it = waiting.erase(it);
                }
                QThread::msleep(5);
            }
        })};
        testing::ScopedServices services;
        {
            TFrmImgProc editor(files);
            const bool madeFirst = !released;
            editor.resize(1016, 740);
            editor.show();
            const bool exposed = QTest::qWaitForWindowExposed(&editor);
            const bool shownFirst = !released;
            release.release();
            auto *strip = editor.findChild<QAbstractItemView *>(QStringLiteral("imgEMV1"));
            QVERIFY(madeFirst);
            QVERIFY(exposed);
            QVERIFY(shownFirst);
            QCOMPARE(strip->model()->rowCount(), 20);
            QCOMPARE(editor.currentFile(), files.first());
            // The thumbnails arrive once their files can be read.
            QTRY_VERIFY_WITH_TIMEOUT(strip->model()->index(19, 0).data(Qt::DecorationRole)
                                         .value<QImage>().size() == QSize(133, 100),
                                     10000);
        }
    }

    // The strip frames the picture on the canvas in red and shows it in its own colours, and every
    // caption whole, however long the file name.
    void editorStripFramesTheShownPictureWithWholeCaptions()
    {
        QTemporaryDir dir;
        QImage grey(400, 300, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        const QStringList names{"20240101080000123.jpg", "IMG_20240101_080000_0001_导入的照片.jpg",
                                "b.jpg"};
        QStringList files;
        for (const QString &name : names) {
            files << dir.filePath(name);
            QVERIFY(imaging::saveJpeg(grey, files.last(), 95));
        }
        testing::ScopedServices services;
        TFrmImgProc editor(files);
        editor.resize(1016, 740);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *strip = editor.findChild<QAbstractItemView *>(QStringLiteral("imgEMV1"));
        QTRY_VERIFY(!strip->model()->index(2, 0).data(Qt::DecorationRole).value<QImage>().isNull()
                    || !strip->model()->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        editor.selectThumbnail(1);
        QCOMPARE(editor.currentFile(), files.at(1));
        const QImage shot = strip->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        TextRecorder painted(strip->viewport()->size());
        strip->viewport()->render(&painted);
        for (int row = 0; row < names.size(); ++row) {
            QVERIFY2(painted.texts().contains(names.at(row)), qPrintable(painted.texts()));
            const QRect cell = strip->visualRect(strip->model()->index(row, 0));
            int red = 0, ownGrey = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    if (!shot.rect().contains(x, y))
                        continue;
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 200 && c.green() < 50 && c.blue() < 50;
                    ownGrey += qAbs(c.red() - 128) <= 6 && qAbs(c.green() - 128) <= 6
                               && qAbs(c.blue() - 128) <= 6;
                }
            // A 400 x 300 picture fills 133 x 100 at most: three quarters of that at least.
            QVERIFY2(ownGrey >= 133 * 99 * 3 / 4, qPrintable(QString::number(row)));
            if (row == 1)
                QVERIFY2(red >= 2 * 3 * (133 + 100), qPrintable(QString::number(red)));
            else
                QCOMPARE(red, 0);
        }
    }

    // After the editor writes a file the strip decodes that picture again, and only that one.
    void stripShowsTheRewrittenPicture()
    {
        std::atomic_int version{1};
        ThumbStripModel model;
        model.setDecoder([&](const QString &path, QSize, QSize *original) {
            *original = QSize(40, 30);
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(path.endsWith("a.jpg") ? qRgb(version * 50, 0, 0) : qRgb(0, 0, 200));
            return img;
        });
        QSignalSpy finished(&model, &ThumbStripModel::thumbnailsFinished);
        model.appendFiles({"/x/a.jpg", "/x/b.jpg"});
        QVERIFY(finished.wait(5000));
        const QImage before = model.thumbnail(0), other = model.thumbnail(1);
        version = 2;
        model.refreshFile("/x/a.jpg");
        QVERIFY(finished.wait(5000));
        QVERIFY(model.isDecoded(0));
        QVERIFY(model.thumbnail(0) != before);
        QCOMPARE(model.thumbnail(1), other);
    }
};

QTEST_MAIN(TestImgEdit)
#include "tst_imgedit_editor.moc"
