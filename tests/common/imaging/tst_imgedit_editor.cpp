#include "common/imaging/ImageEditDocument.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "platform/imaging/Jpeg.h"
#include "platform/ui/MessageService.h"
#include "tests/support/FakeMessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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

        // Leaving after edits asks nothing and writes nothing.
        editor.show();
        const int before = shown.size();
        QVERIFY(editor.close());
        QCOMPARE(shown.size(), before);
        QCOMPARE(imaging::loadJpeg(a).size(), QSize(64, 48));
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
