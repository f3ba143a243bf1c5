// The viewer's image editor: opened from the strip on the chosen pictures, it never writes over
// a picture of the disc; save-as writes quality 100 and says so when the target cannot be
// written.
#include "common/imaging/EditorStrip.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "common/imaging/UImgWCSetup.h"
#include "platform/imaging/Jpeg.h"
#include "tests/support/ModalHelper.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ViewerStrip.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

using testing::ViewerFixture;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                       : QByteArray();
}

// Every quantisation value of every table in a JPEG file (8-bit tables).
QList<int> quantValues(const QString &path)
{
    QFile f(path);
    const QByteArray jpeg = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

} // namespace

class TestViewerImageEditor : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheChosenPicturesAndSavesOnlyAsACopy()
    {
        ViewerFixture f;
        f.addStandardExams();
        TFrmMain &w = f.start();
        QVERIFY(!w.mxbImgProc->isHidden());
        QVERIFY(w.imgEMV1->mtImgProc->isVisible());

        w.imgEMV1->mtImgProc->trigger();
        QCOMPARE(f.messages().shown.size(), 1);
        QCOMPARE(f.messages().shown.first().text, QStringLiteral("请先选择需要处理的图像！"));

        ThumbStripModel *strip = w.imgEMV1->strip();
        strip->click(2, Qt::ControlModifier);
        strip->click(0, Qt::ControlModifier);
        const QString first = strip->filePath(2), second = strip->filePath(0);
        const QByteArray before = digest(first);
        QTemporaryDir out;
        const QString copy = out.filePath("copy.jpg");
        bool opened = false;
        testing::OnNextModal([&](QDialog *d) {
            auto *editor = qobject_cast<TFrmImgProc *>(d);
            QVERIFY(editor);
            opened = true;
            QCOMPARE(editor->imgEMV1->count(), 2);
            QCOMPARE(editor->currentFile(), first);
            QCOMPARE(editor->imgEMV1->caption(1), QFileInfo(second).fileName());
            QCOMPARE(editor->sbExit->text(), QStringLiteral("退出处理(&X)"));
            editor->cbFX->click();
            QVERIFY(!editor->sbSave->isEnabled());
            const int asked = f.messages().shown.size();
            editor->selectThumbnail(1); // no question
            editor->selectThumbnail(0);
            QCOMPARE(f.messages().shown.size(), asked);
            editor->cbFX->click();

            // A target that cannot be written fails with the message; a good one gets quality 100.
            editor->setSaveAsChooser([&](const QString &) { return out.filePath("none/x.jpg"); });
            editor->sbSaveAs->click();
            QCOMPARE(f.messages().shown.last().kind, ui::MessageKind::Error);
            QCOMPARE(f.messages().shown.last().text, QStringLiteral("将图片另存失败！"));
            editor->setSaveAsChooser([&](const QString &) { return copy; });
            editor->sbSaveAs->click();

            // Its pseudo-colour dialog has no cancel button.
            testing::OnNextModal([](QDialog *wc) {
                QVERIFY(qobject_cast<TFrmImgWCSetup *>(wc));
                QVERIFY(!static_cast<TFrmImgWCSetup *>(wc)->sbCancel);
            });
            editor->sbWCSetup->click();
            editor->sbExit->click(); // closes at once
        });
        w.imgEMV1->mtImgProc->trigger();
        QVERIFY(opened);
        QCOMPARE(digest(first), before);
        const QList<int> q = quantValues(copy);
        QVERIFY(!q.isEmpty());
        QVERIFY(std::all_of(q.cbegin(), q.cend(), [](int v) { return v == 1; }));
        const QImage written = imaging::loadJpeg(copy), original = imaging::loadJpeg(first);
        QCOMPARE(written.size(), original.size());
        const QPoint c(original.width() / 2, original.height() / 2);
        // The negative was written (brightness compared: the colour planes are subsampled).
        QVERIFY(qAbs(qGray(written.pixel(c)) - (255 - qGray(original.pixel(c)))) <= 10);
        QVERIFY(qAbs(qGray(written.pixel(c)) - qGray(original.pixel(c))) > 30);
    }

    // The save dialog starts beside the picture when that folder can be written, else in the
    // user's own folders.
    void saveAsStartFolder()
    {
        QTemporaryDir writable;
        const QString picture = writable.filePath("a.jpg");
        QCOMPARE(SaveAsStartFolder(picture), QFileInfo(picture).absolutePath());
        const QString onDisc = writable.filePath("gone/a.jpg");
        const QString start = SaveAsStartFolder(onDisc);
        QVERIFY(start != QFileInfo(onDisc).absolutePath());
        QVERIFY(start == QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                || start == QDir::homePath());
    }
};

QTEST_MAIN(TestViewerImageEditor)
#include "tst_viewer_image_editor.moc"
