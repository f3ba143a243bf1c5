/*
 * Tests the two ways photos reach the open examination's image folder. BatchPhotoImport copies
 * every JPEG from a camera folder, and TFrmImportPhotoFromDC fetches one chosen photo through a
 * camera::CameraProvider. Each test builds a Fixture and hands its folders, fixed clock and
 * thumbnail list to the import. It then checks the files written, the thumbnails reported and the
 * messages caught by the fake message service. FakeCameras scripts the provider and throws at the
 * camera list, photo list or download step when asked. One test instead drives the real libgphoto2
 * provider against a plain folder.
 */
#include "common/imaging/ThumbStripModel.h"
#include "platform/camera/CameraProvider.h"
#include "platform/imaging/Jpeg.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/acquisition/CameraImport.h"
#include "workstation/acquisition/UImgBatchImport.h"
#include "workstation/acquisition/UImportPhotoFromDC.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QProgressBar>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Encodes a solid-colour picture at JPEG quality 90. Tests compare copied files against a fresh
// call, so they rely on the same colour and size encoding to the same bytes every time.
QByteArray photoBytes(QColor colour, int w = 64, int h = 48)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return imaging::encodeJpeg(image, 90);
}

// If the open fails, QVERIFY records the failure and returns from this helper only, not from the
// calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A camera with scripted photos.
class FakeCameras final : public camera::CameraProvider
{
public:
    // The cameras reported by cameras(); when it is empty, no camera is connected.
    QList<camera::CameraInfo> list;
    // photos() lists each key under "/DCIM" in the hash's own order. download() returns the value,
    // or empty bytes for a name that is not here.
    QHash<QString, QByteArray> files; // name -> bytes
    bool failListing = false;
    bool failCameras = false;
    bool failDownload = false;
    // Downloading a name in this set throws PhotoTooLarge, carrying the limit the caller passed,
    // instead of returning bytes.
    QSet<QString> tooLarge; // names of photos over the caller's limit
    QList<camera::CameraInfo> cameras() override
    {
        if (failCameras)
            throw camera::CameraError(QStringLiteral("no port list"));
        return list;
    }
    QList<camera::CameraPhoto> photos(const camera::CameraInfo &) override
    {
        if (failListing)
            throw camera::CameraError(QStringLiteral("camera gone"));
        QList<camera::CameraPhoto> out;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            out.append({QStringLiteral("/DCIM"), it.key()});
        return out;
    }
    QByteArray download(const camera::CameraInfo &, const camera::CameraPhoto &p, qint64 maxBytes) override
    {
        if (failDownload)
            throw camera::CameraError(QStringLiteral("I/O in progress"));
        if (tooLarge.contains(p.name))
            throw camera::PhotoTooLarge(maxBytes);
        return files.value(p.name);
    }
};

} // namespace

// Photos from a camera into the open examination: the batch copy of a camera folder and the
// single photo chosen on a camera.
class TestCaptureCameraImport : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        // Stands in for the camera's folder in batch copies.
        QString camera = folder.file(QStringLiteral("DCIM"));
        // The examination's image folder, named by the examination number the batch uses. The
        // constructor makes both folders empty.
        QString picDir = folder.file(QStringLiteral("病人图片资料/20240315-000001"));
        // Every path handed to addThumbnail, in call order.
        QStringList thumbnails;

        Fixture()
        {
            QDir().mkpath(camera);
            QDir().mkpath(picDir);
        }
        BatchPhotoImport batch(bool deleteOld)
        {
            BatchPhotoImport b;
            b.jcbh = QStringLiteral("20240315-000001");
            b.picDir = picDir;
            b.sourceDir = camera;
            b.deleteOld = deleteOld;
            // A fixed clock keeps names predictable: 2024-03-15 09:30:05.007 gives the stem
            // 20240315093005007.
            b.now = [] { return QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 7)); };
            // Captures this, so the returned BatchPhotoImport must not outlive the Fixture.
            b.addThumbnail = [this](const QString &p) { thumbnails << p; };
            return b;
        }
        QStringList imported() const
        {
            // File names only, sorted, so comparisons do not depend on directory order.
            return QDir(picDir).entryList(QDir::Files, QDir::Name);
        }
    };

private slots:
    void batchCopiesEveryJpegUnderCountedNames_data()
    {
        // Each row runs the same test, once keeping and once deleting the camera's originals.
        QTest::addColumn<bool>("deleteOld");
        QTest::newRow("keep originals") << false;
        QTest::newRow("delete originals") << true;
    }
    void batchCopiesEveryJpegUnderCountedNames()
    {
        QFETCH(bool, deleteOld);
        Fixture f;
        // Three JPEGs in mixed-case extensions, one of them hidden, plus a text file that must be
        // skipped.
        writeFile(f.camera + QStringLiteral("/IMG_0003.JPG"), photoBytes(Qt::red));
        writeFile(f.camera + QStringLiteral("/img_0001.jpg"), photoBytes(Qt::green));
        writeFile(f.camera + QStringLiteral("/.hidden.jpg"), photoBytes(Qt::blue));
        writeFile(f.camera + QStringLiteral("/notes.txt"), "x");

        const auto result = f.batch(deleteOld).run();
        QCOMPARE(result.outcome, BatchPhotoImport::Outcome::Ran);
        QCOMPARE(result.imported, 3);
        // Each name is the 17-digit clock stem plus a counter digit: 20240315093005007 followed by
        // 0, 1 and 2 for the three photos.
        QCOMPARE(f.imported(), (QStringList{QStringLiteral("202403150930050070.jpg"),
                                            QStringLiteral("202403150930050071.jpg"),
                                            QStringLiteral("202403150930050072.jpg")}));
        QCOMPARE(f.thumbnails.size(), 3);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("已成功从数码相机导入3张照片！"));
        const QStringList left = QDir(f.camera).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), deleteOld ? 1 : 4); // only notes.txt stays when deleting
        // Copies are the originals byte for byte, in name order without case (.hidden, img_0001,
        // IMG_0003).
        QFile second(f.picDir + QStringLiteral("/202403150930050071.jpg"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        // 0071 is the second copy, and case-blind name order puts img_0001, the green one, second.
        QCOMPARE(second.readAll(), photoBytes(Qt::green));
    }

    void batchNeverOverwritesAnImage()
    {
        Fixture f;
        // Takes the first name the batch would give, 202403150930050070.jpg.
        writeFile(f.picDir + QStringLiteral("/202403150930050070.jpg"), "earlier image");
        writeFile(f.camera + QStringLiteral("/a.jpg"), photoBytes(Qt::red));
        QCOMPARE(f.batch(false).run().imported, 1);
        QFile kept(f.picDir + QStringLiteral("/202403150930050070.jpg"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier image"));
        // The earlier file plus the one copy, stored under another name.
        QCOMPARE(f.imported().size(), 2);
    }

    void batchRefusalsAndFailures()
    {
        Fixture f;
        writeFile(f.camera + QStringLiteral("/a.jpg"), photoBytes(Qt::red));

        BatchPhotoImport none = f.batch(true);
        // Clearing both the examination number and the folder stands for no open examination.
        none.jcbh.clear();
        none.picDir.clear();
        QCOMPARE(none.run().outcome, BatchPhotoImport::Outcome::Refused);
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。"));

        BatchPhotoImport missing = f.batch(true);
        // A source folder that does not exist is refused before any copying.
        missing.sourceDir = f.folder.file(QStringLiteral("nowhere"));
        QCOMPARE(missing.run().outcome, BatchPhotoImport::Outcome::Refused);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("错误，数码相机所在图片文件夹不存在！"));

        BatchPhotoImport empty = f.batch(true);
        // The empty image folder serves as a camera folder that holds no photos.
        empty.sourceDir = f.picDir;
        QCOMPARE(empty.run().outcome, BatchPhotoImport::Outcome::NoPhotos);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("您指定的数码相机文件夹中无照片！"));

        // The image folder is gone: every copy fails, no thumbnail, the originals stay.
        QVERIFY(QDir(f.picDir).removeRecursively());
        // deleteOld is true here, yet a copy that fails leaves its original in place.
        const auto r = f.batch(true).run();
        QCOMPARE(r.imported, 0);
        QVERIFY(f.thumbnails.isEmpty());
        QVERIFY(QFile::exists(f.camera + QStringLiteral("/a.jpg")));
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("已成功从数码相机导入0张照片！"));
        // The import does not make the image folder again.
        QVERIFY(!QFileInfo::exists(f.picDir));
    }

    void batchScreenEnablesStartByTheFolder()
    {
        Fixture f;
        // Built with a missing folder and delete-originals on. The checkbox follows that flag, the
        // progress bar is hidden, and start stays disabled until a folder is chosen.
        TFrmImgBatchImport screen(f.folder.file(QStringLiteral("nowhere")), true, f.batch(false));
        QVERIFY(screen.cbDelOld->isChecked());
        QVERIFY(screen.suiPG1->isHidden());
        QVERIFY(!screen.sbOK->isEnabled());
        // Replaces the folder dialog, so browsing returns the fixture's camera folder.
        screen.setFolderChooser([&f] { return f.camera; });
        screen.sbBrowseClick();
        QVERIFY(screen.sbOK->isEnabled());
        writeFile(f.camera + QStringLiteral("/a.jpg"), photoBytes(Qt::red));
        // Unchecked before start, so a.jpg must still be there afterwards.
        screen.cbDelOld->setChecked(false);
        screen.sbOKClick();
        QCOMPARE(screen.result(), int(QDialog::Accepted));
        QCOMPARE(f.thumbnails.size(), 1);
        QVERIFY(QFile::exists(f.camera + QStringLiteral("/a.jpg")));
    }

    void singlePhotoFromACamera()
    {
        Fixture f;
        FakeCameras cams;
        // The Target gives the screen callbacks for the examination number, image folder,
        // thumbnails and clock. exam starts empty to stand for no open examination.
        TFrmImportPhotoFromDC::Target target;
        QString exam;
        target.examNo = [&exam] { return exam; };
        target.picDir = [&f] { return f.picDir; };
        target.addThumbnail = [&f](const QString &p) { f.thumbnails << p; };
        target.now = [] { return QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 7)); };

        {   // No camera: nothing to import from.
            // Scoped, so this screen is gone before the second one is built from the filled camera
            // list.
            TFrmImportPhotoFromDC screen(cams, target);
            QCOMPARE(screen.lbDCList->count(), 0);
            QVERIFY(!screen.sbImport->isEnabled());
            QVERIFY(!screen.sbSave->isEnabled());
        }
        cams.list = {{QStringLiteral("Test Camera"), QStringLiteral("usb:001,004")}};
        cams.files.insert(QStringLiteral("IMG_1.JPG"), photoBytes(Qt::red, 320, 240));
        TFrmImportPhotoFromDC screen(cams, target);
        // Replaces the interactive choice with the first listed photo.
        screen.setPhotoPicker([](const QList<camera::CameraPhoto> &photos) { return photos.value(0); });
        QCOMPARE(screen.lbDCList->count(), 1);
        // No camera row is selected yet, so import only asks for one.
        screen.sbImportClick();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("请您先选择数码相机！"));
        QVERIFY(!screen.photoAcquired());

        screen.lbDCList->setCurrentRow(0);
        // photos() now throws, and the screen must catch it.
        cams.failListing = true;
        screen.sbImportClick(); // a camera that does not answer changes nothing
        QVERIFY(!screen.photoAcquired());
        cams.failListing = false;
        screen.sbImportClick();
        QVERIFY(screen.photoAcquired());
        QVERIFY(screen.sbSave->isEnabled());

        f.services.messages.shown.clear();
        screen.sbSaveClick(); // no examination open: nothing written, the screen stays
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。"));
        QVERIFY(f.imported().isEmpty());
        QCOMPARE(screen.result(), int(QDialog::Rejected));

        // The lambda reads exam by reference, so the next save sees this change.
        exam = QStringLiteral("20240315-000001");
        screen.sbSaveClick();
        QCOMPARE(screen.result(), int(QDialog::Accepted));
        // A single photo takes the plain 17-digit stem with no counter digit, unlike a batch copy.
        QCOMPARE(f.imported(), QStringList{QStringLiteral("20240315093005007.jpg")});
        QCOMPARE(f.thumbnails, QStringList{f.picDir + QStringLiteral("/20240315093005007.jpg")});
        // The saved file decodes at the camera photo's 320 by 240 size.
        QCOMPARE(imaging::loadJpeg(f.thumbnails[0]).size(), QSize(320, 240));
    }

    // Shown, the screen says what failed on the way from the camera, and the photo shown and
    // the save button stay as they were.
    void singlePhotoFailuresAreShown_data()
    {
        // fault picks which FakeCameras step fails, and says is text the shown message must
        // contain.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("camera does not open") << QStringLiteral("photos") << QStringLiteral("无法打开数码相机：Test Camera (usb:001,004)");
        QTest::newRow("no photos") << QStringLiteral("empty") << QStringLiteral("数码相机中没有JPEG照片：Test Camera (usb:001,004)");
        QTest::newRow("transfer breaks") << QStringLiteral("download") << QStringLiteral("无法从数码相机读取照片：IMG_1.JPG");
        QTest::newRow("over the size limit") << QStringLiteral("large") << QStringLiteral("照片超过200MB，无法导入：IMG_1.JPG");
        QTest::newRow("not a JPEG") << QStringLiteral("broken") << QStringLiteral("照片无法识别（不是完好的JPEG图片）：IMG_1.JPG");
    }
    void singlePhotoFailuresAreShown()
    {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        Fixture f;
        FakeCameras cams;
        cams.list = {{QStringLiteral("Test Camera"), QStringLiteral("usb:001,004")}};
        cams.files.insert(QStringLiteral("IMG_1.JPG"), photoBytes(Qt::red, 320, 240));
        // An empty Target: failures must be reported before any callback is needed.
        TFrmImportPhotoFromDC screen(cams, {});
        screen.setPhotoPicker([](const QList<camera::CameraPhoto> &photos) { return photos.value(0); });
        // Shown and exposed, so the test can also check that the screen stays open after the
        // failure.
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.lbDCList->setCurrentRow(0);

        cams.failListing = fault == QLatin1String("photos");
        cams.failDownload = fault == QLatin1String("download");
        if (fault == QLatin1String("empty"))
            cams.files.clear();
        if (fault == QLatin1String("large"))
            cams.tooLarge.insert(QStringLiteral("IMG_1.JPG"));
        // Bytes that do not decode as a JPEG picture.
        if (fault == QLatin1String("broken"))
            cams.files[QStringLiteral("IMG_1.JPG")] = QByteArray("\xff\xd8 not a picture");
        // A real click goes through the button's signal rather than calling the slot directly.
        QTest::mouseClick(screen.sbImport, Qt::LeftButton);
        QCOMPARE(f.services.messages.shown.size(), 1);
        const QString text = f.services.messages.shown.last().text;
        QVERIFY2(text.contains(says), qPrintable(text));
        // Failures after the camera answered carry the common failure heading. Failing to list
        // photos, or finding none, does not.
        if (fault != QLatin1String("photos") && fault != QLatin1String("empty"))
            QVERIFY2(text.startsWith(QStringLiteral("从数码相机导入图片失败！")), qPrintable(text));
        QVERIFY(!screen.photoAcquired());
        QVERIFY(!screen.sbSave->isEnabled());
        QVERIFY(screen.isVisible());
    }

    // Cameras that cannot even be listed: the shown screen says so once, with nothing to
    // import from.
    void camerasThatCannotBeListedAreReported()
    {
        Fixture f;
        FakeCameras cams;
        // cameras() now throws.
        cams.failCameras = true;
        TFrmImportPhotoFromDC screen(cams, {});
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The message may arrive only after the show has been processed, so QTRY_ keeps handling
        // events until it does.
        QTRY_COMPARE(f.services.messages.shown.size(), 1);
        QVERIFY(f.services.messages.shown.last().text.contains(QStringLiteral("无法查找")));
        QCOMPARE(screen.lbDCList->count(), 0);
        QVERIFY(!screen.sbImport->isEnabled());
        // Hiding and showing again must not report a second time.
        screen.hide();
        screen.show();
        QTest::qWait(20);
        QCOMPARE(f.services.messages.shown.size(), 1);
    }

    // A camera's long name with its port is shown whole in the narrow list: the painted text
    // covers as many lines as the name needs, none of it beyond the list's right edge.
    void longCameraNameShownWhole()
    {
        Fixture f;
        FakeCameras cams;
        const camera::CameraInfo info{QStringLiteral("Nikon DSC D7500 (PTP mode)"), QStringLiteral("usb:001,004")};
        cams.list = {info};
        TFrmImportPhotoFromDC screen(cams, {});
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QListWidget *list = screen.lbDCList;
        // The item's rectangle in viewport coordinates.
        const QRect item = list->visualItemRect(list->item(0));
        const QFontMetrics fm(list->font());
        // Precondition: on one line the name would be wider than the viewport, so the checks below
        // really test wrapping.
        QVERIFY(fm.horizontalAdvance(info.displayName()) > list->viewport()->width()); // needs wrapping
        QVERIFY2(item.right() < list->viewport()->width(), qPrintable(QString::number(item.right())));
        // The height the name needs when word-wrapped at the item's width less 6 pixels of margin.
        const QRect needed = fm.boundingRect(QRect(0, 0, item.width() - 6, 1000), Qt::TextWordWrap,
                                             info.displayName());
        QVERIFY2(item.height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(item.height()).arg(needed.height())));
        // The text is painted on every line the item has, not clipped to its first line.
        const QImage shot = list->viewport()->grab().toImage();
        // True when any pixel on row y within the item is darker than mid-grey, which counts as
        // painted text.
        const auto inkOnRow = [&](int y) {
            for (int x = item.left(); x <= item.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 128)
                    return true;
            return false;
        };
        int inkRows = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            inkRows += inkOnRow(y);
        // More ink rows than one line's height means text is painted below the first line.
        QVERIFY2(inkRows > fm.height(), qPrintable(QString::number(inkRows)));
    }

    void libgphotoReadsAFolderBrowsedAsACamera()
    {
        // libgphoto2's directory driver stands in for a camera on a cable.
        Fixture f;
        // Photos sit in a subfolder, as a camera stores them; the .mov file must not be listed.
        QDir().mkpath(f.camera + QStringLiteral("/100TEST"));
        writeFile(f.camera + QStringLiteral("/100TEST/DSC_0002.JPG"), photoBytes(Qt::green));
        writeFile(f.camera + QStringLiteral("/100TEST/DSC_0001.jpg"), photoBytes(Qt::red));
        writeFile(f.camera + QStringLiteral("/100TEST/movie.mov"), "x");
#if defined(__SANITIZE_ADDRESS__)
        // libgphoto2's drivers are modules it loads and unloads again; what they keep is theirs
        // and cannot even be named once they are gone.
        __lsan::ScopedDisabler libraryAllocations;
#endif
        // The real provider. The "disk:" port in info makes libgphoto2's directory driver read the
        // camera folder.
        const auto provider = camera::createGPhotoProvider();
        const camera::CameraInfo info{QStringLiteral("Directory Browse"), QStringLiteral("disk:") + f.camera};
        QList<camera::CameraPhoto> photos;
        try {
            photos = provider->photos(info);
        } catch (const camera::CameraError &e) {
            // Skipped rather than failed where the installed library lacks that driver.
            QSKIP(qPrintable(QStringLiteral("libgphoto2 has no directory driver here: ") + e.message()));
        }
        // Only the two JPEGs are listed, with DSC_0001.jpg sorted first, so photos[1] is the green
        // DSC_0002.JPG.
        QCOMPARE(photos.size(), 2);
        QCOMPARE(photos[0].name, QStringLiteral("DSC_0001.jpg"));
        QVERIFY(photos[0].folder.endsWith(QStringLiteral("100TEST")));
        QCOMPARE(provider->download(info, photos[1]), photoBytes(Qt::green));

        // A file above the limit is refused before it is read (into memory, by the library).
        QFile huge(f.camera + QStringLiteral("/100TEST/DSC_0003.jpg"));
        // resize() makes a 300 MiB file without writing its data.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(300 * 1024 * 1024)); // sparse
        huge.close();
        const auto bytesRead = [] { // by this process, from any file
            // Linux's per-process I/O counters; rchar counts the bytes this process read through
            // read calls.
            QFile io(QStringLiteral("/proc/self/io"));
            io.open(QIODevice::ReadOnly);
            for (const QByteArray &line : io.readAll().split('\n'))
                if (line.startsWith("rchar:"))
                    return line.mid(6).trimmed().toLongLong();
            // Returns -1 when the counter is missing, which then fails the check on before.
            return -1LL;
        };
        const qint64 before = bytesRead();
        QVERIFY(before >= 0);
        // The limit is 100 MiB, a third of the file's size.
        QVERIFY_THROWS_EXCEPTION(camera::PhotoTooLarge,
                                 provider->download(info, {photos[0].folder, QStringLiteral("DSC_0003.jpg")},
                                                    100 * 1024 * 1024));
        const qint64 read = bytesRead() - before;
        // Reading less than 64 MiB shows the refusal came before the file's contents were read.
        QVERIFY2(read < 64 * 1024 * 1024, qPrintable(QString::number(read)));
    }
};

QTEST_MAIN(TestCaptureCameraImport)
#include "tst_capture_camera_import.moc"
