/*
 * Exercises the thumbnail strip's commands against a real picture folder and database. It covers
 * listing image files, loading captions and report selections, clearing leftovers of cut-off
 * writes, cancelling decodes, deleting images, settings, the hover preview and importing picture
 * files. init() builds a fresh test folder, database and examination picture folder for each
 * function. cleanup() closes the database before removing the folder, so no function sees
 * another's files or rows. The import tests drive ImageImport through its callbacks (clock, file
 * chooser, thumbnail adder) and then through the strip.
 */
#include "common/AppPaths.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/system/Files.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestFolder.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/core/UDMMain.h"
#include "workstation/imaging/ExamImages.h"
#include "workstation/imaging/ImageCommands.h"
#include "common/imaging/ImageNaming.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {

// Examination number; init() names the picture folder after it under 图片.
const QString Exam = QStringLiteral("20240101000001");

// Reduces paths to bare file names, so the comparisons do not depend on where the temporary folder
// lies.
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &p : paths)
        names << QFileInfo(p).fileName();
    return names;
}

} // namespace

class TestStripCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testing::TestAppFolder> folder;
    sql::Database db;
    // The picture folder of Exam inside the test folder, made again by init() for each function.
    QString picDir;

    // Writes one JPEG of the given size per name into picDir. A failing QVERIFY here returns only
    // from this helper, so the calling function carries on after a failed write.
    void addJpegs(const QStringList &names, QSize size = {320, 240})
    {
        for (const QString &name : names)
            QVERIFY(testing::writeJpeg(QDir(picDir).filePath(name), size));
    }

private slots:
    void init()
    {
        folder = std::make_unique<testing::TestAppFolder>();
        folder->createBlankDatabase();
        db.open(folder->file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        picDir = folder->file(QStringLiteral("图片/") + Exam);
        QDir().mkpath(picDir);
    }
    void cleanup()
    {
        // Closed first because the database file lies inside the folder that reset() removes.
        db.close();
        folder.reset();
    }

    // Only names ending in .jpg count, matched regardless of case. So .jpeg files, text files and
    // a directory named like a JPEG are left out. Hidden files are kept, the order ignores case
    // (A.jpg before b.JPG), and an empty or missing folder gives an empty list.
    void listingSortsWithoutCaseAndKeepsHiddenFiles()
    {
        addJpegs({QStringLiteral("b.JPG"), QStringLiteral(".hidden.jpg"), QStringLiteral("A.jpg"),
                  QStringLiteral("c.jpeg")});
        // The temporary QFile is opened only to create an empty file.
        QFile(QDir(picDir).filePath(QStringLiteral("note.txt"))).open(QIODevice::WriteOnly);
        QDir(picDir).mkpath(QStringLiteral("folder.jpg"));
        QCOMPARE(fileNames(ListExamImages(picDir)),
                 QStringList({QStringLiteral(".hidden.jpg"), QStringLiteral("A.jpg"), QStringLiteral("b.JPG")}));
        QVERIFY(ListExamImages(QString()).isEmpty());
        QVERIFY(ListExamImages(picDir + QStringLiteral("/missing")).isEmpty());
    }

    // Opening an examination fills the strip, names the thumbnails and selects the report images
    // (and nothing else); thumbnails arrive reduced, with the picture's own size kept.
    void loadingAppliesNamesAndReportImages()
    {
        testing::ScopedServices services;
        addJpegs({QStringLiteral("a.jpg"), QStringLiteral("B.jpg"), QStringLiteral("c.jpg")}, {800, 600});
        // The stored name differs from B.jpg in case and blanks and still names it; the caption
        // comes back trimmed.
        db.execute(QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"),
                   {Exam, QStringLiteral(" b.JPG "), QStringLiteral(" 乳腺增生 ")});
        // A row of another examination, which must not name this examination's a.jpg.
        db.execute(QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"),
                   {QStringLiteral("other"), QStringLiteral("a.jpg"), QStringLiteral("别的检查")});
        // Report images are stored C.JPG first, then a.jpg. The selection comes back in that
        // order, matched regardless of case.
        db.execute(QStringLiteral("INSERT INTO PatientSelectedImg (jcbh, picname) VALUES (?, ?)"),
                   {Exam, QStringLiteral("C.JPG")});
        db.execute(QStringLiteral("INSERT INTO PatientSelectedImg (jcbh, picname) VALUES (?, ?)"),
                   {Exam, QStringLiteral("a.jpg")});

        ThumbStrip strip;
        strip.setDatabase(&db);
        QSignalSpy finished(strip.strip(), &ThumbStripModel::thumbnailsFinished);
        strip.loadExamination(Exam, picDir);
        ThumbStripModel &m = *strip.strip();
        QCOMPARE(m.count(), 3);
        QCOMPARE(m.caption(0), QStringLiteral("a.jpg"));
        QCOMPARE(m.caption(1), QStringLiteral("乳腺增生"));
        QCOMPARE(fileNames(strip.selectedFilesInOrder()), QStringList({QStringLiteral("c.jpg"), QStringLiteral("a.jpg")}));
        // After report images are selected the model is additive, so further clicks add to the
        // selection.
        QVERIFY(m.additive());

        // Passes whether the finished signal arrives within five seconds or the decodes had
        // already ended before the spy could see it.
        QVERIFY(finished.wait(5000) || m.pendingDecodes() == 0);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(m.originalSize(row), QSize(800, 600));
            const QImage thumb = m.thumbnail(row);
            QVERIFY(!thumb.isNull());
            // Each thumbnail fits within 142 by 107, while originalSize keeps the picture's 800 by
            // 600.
            QVERIFY(thumb.width() <= 142 && thumb.height() <= 107);
        }
        QVERIFY(services.messages.shown.isEmpty());

        // Without report images nothing is selected and the next click selects one.
        db.execute(QStringLiteral("DELETE FROM PatientSelectedImg"));
        // Without report rows nothing is selected and additive mode is off, so the next click
        // replaces the selection.
        strip.loadExamination(Exam, picDir);
        QCOMPARE(m.selectedCount(), 0);
        QVERIFY(!m.additive());
    }

    // Opening another examination drops the decodes still waiting for the first one.
    // A picture write killed before its rename leaves its temporary file beside the pictures.
    // Opening the examination in a later run removes it; one of this run (a write that may still
    // be going on) stays, and so do the clinic's own hidden files, whatever their names look like.
    void aCutOffPictureWriteIsClearedWhenTheExaminationOpens()
    {
        addJpegs({QStringLiteral("img1.jpg")});
        const QString target = QDir(picDir).filePath(QStringLiteral("img6.jpg"));
        // The hook calls _exit(0) once the temporary file is written, so the write stops before
        // its rename and leaves the temporary file behind.
        QVERIFY(testing::DiesOnItsWay([&] {
            sys::SetAtomicWriteHook([](const QString &, sys::AtomicWriteStep step) {
                if (step == sys::AtomicWriteStep::TemporaryWritten)
                    _exit(0);
            });
            sys::WriteFileAtomically(target, QByteArray(5000, 'j'));
        }));
        // Lists every file in picDir except img1.jpg, hidden ones included, sorted so the lists
        // compare directly.
        const auto temps = [&] {
            QStringList found;
            for (const QString &name : QDir(picDir).entryList(QDir::Files | QDir::Hidden))
                if (name != QLatin1String("img1.jpg"))
                    found << name;
            found.sort();
            return found;
        };
        const QStringList leftBehind = temps();
        QCOMPARE(leftBehind.size(), 1);
        // The leftover is named after its target with a leading dot and a suffix after the name.
        QVERIFY(leftBehind.first().startsWith(QStringLiteral(".img6.jpg.")));
        // Left by an earlier run of the program; beside them the clinic's own files of a name
        // a temporary file could have without its mark.
        const QStringList clinics{QStringLiteral(".IMG_0001.jpg.backup"), QStringLiteral(".img6.jpg.Zq81Wx")};
        // Hidden files of the clinic whose names resemble the leftover's pattern; opening the
        // examination must keep them.
        for (const QString &name : clinics)
            QVERIFY(testing::WriteBytes(QDir(picDir).filePath(name), "the clinic's"));
        // The clinic files and the leftover are dated an hour back, so they look like files of an
        // earlier run.
        for (const QString &name : clinics + leftBehind) {
            QFile stale(QDir(picDir).filePath(name));
            QVERIFY(stale.open(QIODevice::ReadWrite));
            QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        // A name of the same shape for img7.jpg, with a current time, counts as a write still
        // going on in this run and must survive.
        QString current = leftBehind.first();
        current.replace(QStringLiteral(".img6.jpg."), QStringLiteral(".img7.jpg."));
        QVERIFY(testing::WriteBytes(QDir(picDir).filePath(current), "being written now"));

        ThumbStrip strip;
        strip.setDatabase(&db);
        // Opening the examination removes only the aged leftover of the killed write.
        strip.loadExamination(Exam, picDir);

        QStringList kept = clinics + QStringList{current};
        kept.sort();
        // What remains is the clinic files and the current temporary file. None of them ends in
        // .jpg, so the listing holds only img1.jpg.
        QCOMPARE(temps(), kept);
        QCOMPARE(fileNames(ListExamImages(picDir)), QStringList{QStringLiteral("img1.jpg")});
    }

    void openingAnotherExaminationCancelsDecoding()
    {
        QStringList first;
        for (int i = 0; i < 20; ++i)
            first << QStringLiteral("first%1.jpg").arg(i);
        addJpegs(first);
        const QString other = folder->file(QStringLiteral("图片/other"));
        QVERIFY(testing::writeJpeg(other + QStringLiteral("/x.jpg"), {64, 48}));

        QSemaphore gate;
        std::atomic_int firstDecodes{0};
        ThumbStrip strip;
        // With one decode thread, the gate holds at most one decode of the first folder at a time.
        strip.strip()->setMaxDecodeThreads(1);
        // Every decode from the first folder is counted and then waits on the gate.
        strip.setDecoder([&](const QString &path, QSize target, QSize *original) {
            if (path.contains(QLatin1String("first"))) {
                ++firstDecodes;
                gate.acquire();
            }
            return DecodeScaledImage(path, target, original);
        });
        strip.loadExamination(QStringLiteral("first"), picDir);
        // The second load comes while the first decode is blocked, so the first folder's queued
        // decodes are expected to be dropped.
        strip.loadExamination(QStringLiteral("other"), other);
        // 100 permits are more than the 20 first-folder files, so any decode that does run never
        // blocks.
        gate.release(100);
        QTRY_COMPARE(strip.strip()->pendingDecodes(), 0);
        QCOMPARE(strip.strip()->count(), 1);
        QVERIFY(!strip.strip()->thumbnail(0).isNull());
        // At most the single decode already started before the switch ran for the first folder.
        QVERIFY2(firstDecodes.load() <= 1, qPrintable(QString::number(firstDecodes.load())));
    }

    // Deleting asks once with the count, deletes the files and thumbnails and rewrites the
    // names; a file that cannot be deleted keeps its thumbnail and its name, and is reported.
    void deleteImages()
    {
        testing::ScopedServices services;
        addJpegs({QStringLiteral("a.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg")});
        // A folder in place of an image file cannot be removed as a file.
        QDir(picDir).mkpath(QStringLiteral("b.jpg"));
        ThumbStrip strip;
        strip.applyUserRights(ImageRights::all());
        strip.setDatabase(&db);
        strip.loadExamination(Exam, picDir);
        ThumbStripModel &m = *strip.strip();
        // The listing skips the directory, so b.jpg is put into the model by hand at row 1, giving
        // a, b, c, d.
        m.insertItem(1, QDir(picDir).filePath(QStringLiteral("b.jpg")), QStringLiteral("b.jpg"));
        // Rows get captions 名0 to 名3 and are stored, so the rewrite after the deletion can be
        // checked.
        for (int row = 0; row < 4; ++row)
            m.setCaption(row, QStringLiteral("名") + QString::number(row));
        SaveImageNames(db, Exam, m);
        m.deselectAll();
        m.setAdditive(false);
        m.click(0);
        m.click(1);
        m.click(2); // a, b, c

        // The queued No keeps all four images. The Yes deletes them, and three messages result:
        // the two questions and an error naming b.jpg.
        services.messages.answers.enqueue(ui::No);
        strip.mtDelImg->trigger();
        QCOMPARE(m.count(), 4);
        services.messages.answers.enqueue(ui::Yes);
        strip.mtDelImg->trigger();

        QCOMPARE(services.messages.shown.size(), 3);
        QCOMPARE(services.messages.shown.at(1).caption, QStringLiteral("请您确认"));
        QCOMPARE(services.messages.shown.at(1).text,
                 QStringLiteral("您真的要删除当前所选中的 3 张图片吗？\r\r请您考虑清楚，此操作不可逆！"));
        QCOMPARE(services.messages.shown.at(2).kind, ui::MessageKind::Error);
        QVERIFY(services.messages.shown.at(2).text.contains(QLatin1String("b.jpg")));

        QVERIFY(!QFile::exists(QDir(picDir).filePath(QStringLiteral("a.jpg"))));
        QVERIFY(!QFile::exists(QDir(picDir).filePath(QStringLiteral("c.jpg"))));
        // a.jpg and c.jpg are gone. b.jpg stays because its removal failed, and d.jpg was never
        // selected.
        QCOMPARE(m.count(), 2);
        QCOMPARE(m.fileName(0), QStringLiteral("b.jpg"));
        QCOMPARE(m.fileName(1), QStringLiteral("d.jpg"));
        const sql::ResultSet rows = LoadImageNames(db, Exam);
        // Names are rewritten for the remaining rows: b.jpg keeps 名1 and d.jpg keeps 名3.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.value(0, QStringLiteral("PicFlag")).toString(), QStringLiteral("名1"));
        QCOMPARE(rows.value(1, QStringLiteral("PicFlag")).toString(), QStringLiteral("名3"));
        QCOMPARE(m.selectedCount(), 0);

        // Nothing selected: no question at all.
        strip.mtDelImg->trigger();
        QCOMPARE(services.messages.shown.size(), 3);
    }

    // Absent settings: a white strip, the hover preview on, new captures appended; the menu
    // entries store what they change.
    void settings()
    {
        testing::ScopedServices services;
        TDMMain dm;
        // DataModuleCreate runs before the context takes its connection and settings from dm.
        dm.DataModuleCreate();
        addJpegs({QStringLiteral("a.jpg")});
        const StripContext context{&dm.ADOConMain, &dm.settings};
        ThumbStrip strip(nullptr, context);
        // With no stored values the strip is white, the hover preview is on and new captures are
        // appended.
        strip.readSettings();
        QCOMPARE(strip.backgroundColor(), QColor(Qt::white));
        QVERIFY(strip.mtShowPreView->isChecked());
        QVERIFY(!strip.mtInsertImgFirst->isChecked());
        strip.loadExamination(Exam, picDir);
        // new.jpg goes after a.jpg, at row 1.
        strip.addCapturedImage(QDir(picDir).filePath(QStringLiteral("new.jpg")));
        QCOMPARE(strip.strip()->fileName(1), QStringLiteral("new.jpg"));

        // The chooser returns red 0x10, green 0x20, blue 0x30, which is stored as the decimal of
        // 0x302010, with blue in the highest byte.
        strip.setColorChooser([](const QColor &) { return QColor(0x10, 0x20, 0x30); });
        strip.mtBgColor->trigger();
        // Each entry writes its value as soon as it is triggered. After this, captures go to the
        // front, as newer.jpg at row 0 shows.
        strip.mtInsertImgFirst->trigger();
        strip.mtShowPreView->trigger();
        QCOMPARE(ReadSysParam(QStringLiteral("图片预览窗口背景色")), QString::number(0x302010));
        QCOMPARE(ReadSysParam(QStringLiteral("最近采集的图片显示在前面")), QStringLiteral("0"));
        QCOMPARE(ReadSysParam(QStringLiteral("鼠标移过时预览图片")), QStringLiteral("0"));
        strip.addCapturedImage(QDir(picDir).filePath(QStringLiteral("newer.jpg")));
        QCOMPARE(strip.strip()->fileName(0), QStringLiteral("newer.jpg"));

        // A colour name instead of a number is read back as white. A second strip reads the other
        // two stored values.
        WriteSysParam(QStringLiteral("图片预览窗口背景色"), QStringLiteral("clWindow"));
        ThumbStrip again(nullptr, context);
        again.readSettings();
        QCOMPARE(again.backgroundColor(), QColor(Qt::white));
        QVERIFY(!again.mtShowPreView->isChecked());
        QVERIFY(again.mtInsertImgFirst->isChecked());
    }

    // The hover preview takes the picture's own size up to 640 wide; pointing again at the same
    // thumbnail shows nothing until another one was pointed at; a fixed preview stays over the
    // video area until clicked.
    void hoverPreview()
    {
        addJpegs({QStringLiteral("a.jpg")}, {2000, 1500});
        addJpegs({QStringLiteral("b.jpg")}, {600, 800});
        QWidget window;
        window.resize(1200, 1000);
        ThumbStrip strip(&window);
        strip.setGeometry(1000, 0, 200, 1000);
        strip.loadExamination(Exam, picDir);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto at = [&](int row) { return strip.visualRect(strip.strip()->index(row)).center(); };

        QTest::mouseMove(strip.viewport(), at(0));
        QTRY_VERIFY(strip.previewVisible());
        // a.jpg, at 2000 by 1500, is scaled to 640 wide with its shape kept, giving 640 by 480.
        // b.jpg, at 600 by 800, is narrower than 640 and keeps its size.
        QCOMPARE(strip.previewPanelSize(), QSize(640, 480));
        QTest::mouseMove(strip.viewport(), at(1));
        QTRY_COMPARE(strip.previewPanelSize(), QSize(600, 800));

        strip.hidePreview();
        QVERIFY(!strip.previewVisible());
        // Moving within the same thumbnail after hidePreview shows nothing; only pointing at
        // another thumbnail brings the panel back.
        QTest::mouseMove(strip.viewport(), at(1) + QPoint(0, 5));
        QVERIFY(!strip.previewVisible());
        QTest::mouseMove(strip.viewport(), at(0));
        QTRY_VERIFY(strip.previewVisible());

        // In fixed mode hidePreview leaves the panel up. A click on imgPreView hides it and emits
        // videoControlShowRequested once.
        strip.mtFixedPreView->trigger();
        strip.hidePreview();
        QVERIFY(strip.previewVisible());
        auto *view = window.findChild<QWidget *>(QStringLiteral("imgPreView"));
        QVERIFY(view);
        QSignalSpy videoControl(&strip, &ThumbStrip::videoControlShowRequested);
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(!strip.previewVisible());
        QCOMPARE(videoControl.count(), 1);
    }

    void importNames()
    {
        const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
        // The name is the date and time to the second, then three digits of milliseconds, then the
        // counter without padding: 20240305070809, 045, 1 for counter 1, and 045, 12 for counter
        // 12.
        QCOMPARE(ImportTargetName(t, 1), QStringLiteral("202403050708090451.jpg"));
        QCOMPARE(ImportTargetName(t, 12), QStringLiteral("2024030507080904512.jpg"));
    }

    // a.JPG and b.jpeg are copied under time-stamped names with the counters 1 and 2, c.png is
    // skipped silently; an existing file of the target name is never replaced.
    void importCopiesJpegFilesOnly()
    {
        testing::ScopedServices services;
        const QString source = folder->file(QStringLiteral("source"));
        QVERIFY(testing::writeJpeg(source + QStringLiteral("/a.JPG"), {64, 48}));
        QVERIFY(testing::writeJpeg(source + QStringLiteral("/b.jpeg"), {64, 48}));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(source + QStringLiteral("/c.png")));
        const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
        // The name counter 1 would produce is already taken. The file must stay untouched, so the
        // two imports use counters 2 and 3.
        const QString taken = QDir(picDir).filePath(ImportTargetName(t, 1));
        {
            QFile f(taken);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier image");
        }

        ThumbStrip strip;
        strip.loadExamination(Exam, picDir);
        QSignalSpy sound(&strip, &ThumbStrip::shutterSoundRequested);
        QString startDir = QStringLiteral("unset");
        strip.setImageRoot(folder->file(QStringLiteral("图片")));
        strip.setFileChooser([&](const QString &dir) {
            startDir = dir;
            return QStringList({source + QStringLiteral("/a.JPG"), source + QStringLiteral("/c.png"),
                                source + QStringLiteral("/b.jpeg")});
        });
        // The clock is fixed, so the counter alone keeps the names apart.
        ImageImport import;
        import.jcbh = Exam;
        import.picDir = picDir;
        import.now = [t] { return t; };
        // Only .JPG and .jpeg files are copied and c.png is passed over without a message. The
        // clock is fixed, so only the counter keeps the names apart.
        QStringList added;
        import.chooseFiles = [&] { return QStringList({source + QStringLiteral("/a.JPG"),
                                                       source + QStringLiteral("/c.png"),
                                                       source + QStringLiteral("/b.jpeg")}); };
        import.addThumbnail = [&](const QString &target) {
            added << QFileInfo(target).fileName();
            return true;
        };
        // run() returns the number of images imported and shows the total in a message.
        QCOMPARE(import.run(), 2);
        QCOMPARE(added, QStringList({ImportTargetName(t, 2), ImportTargetName(t, 3)}));
        QFile earlier(taken);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier image"));
        QCOMPARE(services.messages.shown.last().text, QStringLiteral("共成功导入 2 张图片！"));

        // Through the strip: thumbnails appended, the last the only selected one, the sound.
        services.messages.shown.clear();
        // The file chooser starts in the image root. The earlier file plus two imports give three
        // thumbnails, the last one alone is selected, and the shutter sound is requested once.
        strip.importImageFiles();
        QCOMPARE(startDir, folder->file(QStringLiteral("图片")));
        QCOMPARE(strip.strip()->count(), 3); // the earlier image and two imported
        QCOMPARE(strip.strip()->selectedRowsInOrder(), QList<int>({2}));
        QCOMPARE(strip.strip()->caption(2), strip.strip()->fileName(2));
        QVERIFY(strip.strip()->fileName(2).endsWith(QLatin1String(".jpg")));
        QCOMPARE(sound.count(), 1);
        QCOMPARE(services.messages.shown.last().text, QStringLiteral("共成功导入 2 张图片！"));
    }

    // The number after the time stamp counts the images imported: a chosen file that cannot be
    // copied (gone since it was chosen) or whose thumbnail cannot be added uses up no number.
    void importCountsOnlyImportedFiles()
    {
        testing::ScopedServices services;
        const QString source = folder->file(QStringLiteral("counted"));
        QVERIFY(testing::writeJpeg(source + QStringLiteral("/a.jpg"), {32, 24}));
        QVERIFY(testing::writeJpeg(source + QStringLiteral("/b.jpg"), {32, 24}));
        const QDateTime t(QDate(2024, 3, 5), QTime(9, 10, 11, 120));
        ImageImport import;
        import.jcbh = Exam;
        import.picDir = picDir;
        import.now = [t] { return t; };
        import.chooseFiles = [&] {
            // gone.jpg does not exist, so its copy fails and takes no name. a.jpg is copied under
            // counter 1, but its thumbnail fails. b.jpg is added under counter 2, so one import
            // counts.
            return QStringList({source + QStringLiteral("/gone.jpg"), source + QStringLiteral("/a.jpg"),
                                source + QStringLiteral("/b.jpg")});
        };
        QStringList added;
        import.addThumbnail = [&](const QString &target) {
            added << QFileInfo(target).fileName();
            return added.size() > 1; // the first thumbnail fails
        };
        QCOMPARE(import.run(), 1);
        QCOMPARE(added, QStringList({QStringLiteral("202403050910111201.jpg"),
                                     QStringLiteral("202403050910111202.jpg")}));
        QCOMPARE(services.messages.shown.last().text, QStringLiteral("共成功导入 1 张图片！"));
    }

    // Each row gives the examination number, whether the picture folder is set, the chosen files
    // under source, whether adding the thumbnail fails, the expected messages in order, and
    // whether the chooser is called. A missing examination or folder stops before the chooser with
    // the same message. A cancelled chooser shows nothing. A png alone gives only the failure
    // message. A failed thumbnail adds a message with the source path first.
    void importMessages_data()
    {
        QTest::addColumn<QString>("jcbh");
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("addFails");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("dialogShown");
        const QString noExam = QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。");
        QTest::newRow("no examination") << QString() << true << QStringList{QStringLiteral("a.jpg")}
                                        << false << QStringList{noExam} << false;
        QTest::newRow("no image folder") << Exam << false << QStringList{QStringLiteral("a.jpg")}
                                         << false << QStringList{noExam} << false;
        QTest::newRow("cancelled") << Exam << true << QStringList{} << false << QStringList{} << true;
        QTest::newRow("nothing usable") << Exam << true << QStringList{QStringLiteral("c.png")} << false
                                        << QStringList{QStringLiteral("导入图片失败！")} << true;
        QTest::newRow("thumbnail fails")
            << Exam << true << QStringList{QStringLiteral("a.jpg")} << true
            << QStringList{QStringLiteral("导入图片文件：\r\r%SRC%/a.jpg\r\r失败！"), QStringLiteral("导入图片失败！")}
            << true;
    }
    void importMessages()
    {
        QFETCH(QString, jcbh);
        QFETCH(bool, withFolder);
        QFETCH(QStringList, files);
        QFETCH(bool, addFails);
        QFETCH(QStringList, messages);
        QFETCH(bool, dialogShown);
        testing::ScopedServices services;
        const QString source = folder->file(QStringLiteral("source"));
        QVERIFY(testing::writeJpeg(source + QStringLiteral("/a.jpg"), {32, 24}));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(source + QStringLiteral("/c.png")));
        // Files in the application directory before the run; compared afterwards to show no copy
        // landed there when the folder is missing.
        const QStringList before = QDir(AppDir()).entryList(QDir::Files);
        bool asked = false;
        ImageImport import;
        import.jcbh = jcbh;
        import.picDir = withFolder ? picDir : QString();
        import.chooseFiles = [&] {
            asked = true;
            QStringList paths;
            for (const QString &f : files)
                paths << source + QLatin1Char('/') + f;
            return paths;
        };
        import.addThumbnail = [&](const QString &) { return !addFails; };
        import.run();
        QCOMPARE(asked, dialogShown);
        QStringList shown;
        for (const auto &s : services.messages.shown)
            shown << s.text;
        // %SRC% in the expected texts stands for the source folder and is replaced before
        // comparing.
        for (QString &m : messages)
            m.replace(QLatin1String("%SRC%"), source);
        QCOMPARE(shown, messages);
        QCOMPARE(QDir(AppDir()).entryList(QDir::Files), before); // nothing landed in the root
    }

    // A missing image folder is made again only inside the image root: a stored path pointing
    // elsewhere makes nothing, asks for no files and tells the user.
    void importMakesMissingFolderOnlyInsideTheRoot_data()
    {
        QTest::addColumn<QString>("stored"); // relative to the test folder
        QTest::addColumn<bool>("made");
        QTest::newRow("inside the root") << QStringLiteral("图片/20240101000002") << true;
        QTest::newRow("outside the root") << QStringLiteral("elsewhere/20240101000002") << false;
        // A path that starts under the root but leaves it through .. counts as outside.
        QTest::newRow("climbing out") << QStringLiteral("图片/../elsewhere/20240101000002") << false;
    }
    void importMakesMissingFolderOnlyInsideTheRoot()
    {
        QFETCH(QString, stored);
        QFETCH(bool, made);
        testing::ScopedServices services;
        bool asked = false;
        // root is set, so a missing folder may be created inside it. The chooser returns nothing,
        // so no file is imported.
        ImageImport import;
        import.jcbh = Exam;
        import.picDir = folder->file(stored);
        import.root = folder->file(QStringLiteral("图片"));
        import.chooseFiles = [&] {
            asked = true;
            return QStringList();
        };
        import.run();
        // The chooser is called only when the folder was made. Otherwise exactly one message
        // naming the folder is shown, and nothing is created outside the root.
        QCOMPARE(asked, made);
        QCOMPARE(QFileInfo(folder->file(stored)).isDir(), made);
        QVERIFY(!QFileInfo::exists(folder->file(QStringLiteral("elsewhere"))));
        if (!made) {
            QCOMPARE(services.messages.shown.size(), 1);
            QVERIFY(services.messages.shown.first().text.contains(import.picDir));
        }
    }
};

QTEST_MAIN(TestStripCommands)
#include "tst_strip_commands.moc"
