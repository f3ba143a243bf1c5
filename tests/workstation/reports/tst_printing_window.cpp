/*
 * Drives the main window's report printing through fakes and checks what the user would see. Each
 * test builds a Fixture: a blank database, the data module and a main window logged in as admin.
 * It then registers an examination, stages photos, templates or position marks, and presses a
 * print button or function key. The fake message service and report preview record the messages
 * and previews. The tests check those alongside the scratch PrintTempTable row, the
 * PatientSelectedImg rows, the printing panel's visibility and the print buttons' enabled state.
 */
#include "common/AppPaths.h"
#include "common/imaging/PositionMarks.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"
#include "workstation/records/ExamRecordController.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>

// Report printing from the main window: the print row, the chosen images, the template and the
// preview, with the notice and the buttons given back on every way out.
class TestPrintingWindow : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse declaration order, so the main window goes first, then the
    // data module, then the services and the folder they rely on.
    struct Fixture
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        std::unique_ptr<TDMMain> dm;
        std::unique_ptr<TFrmMain> main;

        // Order matters: the blank database exists before DataModuleCreate opens connections, and
        // the main window is built only after the data module. The tests depend on the blank
        // database holding an "admin" user, whose record is dereferenced directly.
        Fixture()
        {
            folder.createBlankDatabase();
            dm = std::make_unique<TDMMain>();
            dm->DataModuleCreate();
            main = std::make_unique<TFrmMain>();
            UserDirectory users(dm->ADOConMain);
            main->SetCurrentUser(*users.findByName(QStringLiteral("admin")));
            main->ApplyUserRights(QStringLiteral("admin"));
        }
        // QVERIFY inside this void helper returns only from the helper, but the failure is still
        // recorded against the running test.
        void registerExam()
        {
            main->recordCommands->registerExam();
            QVERIFY(!main->FCurrentExamNo.isEmpty());
        }
        // One photo, a.jpg, in the examination's folder and chosen.
        void selectOnePhoto()
        {
            // The folder belongs to the current examination and may not exist yet, hence mkpath
            // before saving.
            const QString picDir = main->imgEMV1->picDir();
            QDir().mkpath(picDir);
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::white);
            QVERIFY(image.save(QDir(picDir).filePath(QStringLiteral("a.jpg")), "JPG"));
            // Appending adds the photo as row 0 of the strip, so select(0) chooses exactly this
            // one photo.
            main->imgEMV1->appendImage(QDir(picDir).filePath(QStringLiteral("a.jpg")));
            main->imgEMV1->strip()->select(0);
        }
        // Writes a generated report template with slots for the given number of photos under
        // RepMod. For example, writeTemplate("A4-1.frf", 1) gives the one-photo A4 template that
        // the plain print looks for.
        void writeTemplate(const QString &name, int photos)
        {
            QDir(folder.path()).mkpath(QStringLiteral("RepMod"));
            report::TemplateFile::save(testing::ExamReportTemplate(photos),
                                       folder.file(QStringLiteral("RepMod/") + name));
        }
    };

private slots:
    // Two refusals. With the approval rule on and an examination open, a user without the approval
    // right is refused. With the rule off and no examination, the refusal is for having no current
    // patient. Texts must match exactly.
    void refusals_data()
    {
        QTest::addColumn<bool>("approvalRule");
        QTest::addColumn<bool>("openExam");
        QTest::addColumn<QString>("message");
        QTest::newRow("no approval right")
            << true << true
            << QStringLiteral("很抱歉，您没有报告审核权限，无法打印报告！如果您需要使用此功能，请与管理员联系！");
        QTest::newRow("no examination") << false << false << QStringLiteral("无当前患者，此时无法执行打印操作！");
    }
    void refusals()
    {
        QFETCH(bool, approvalRule);
        QFETCH(bool, openExam);
        QFETCH(QString, message);
        Fixture f;
        if (openExam)
            f.registerExam();
        // FCurrentUserShenHe is false in both rows, so only the rule flag and the open examination
        // decide which refusal appears.
        f.main->settings.UseRepShenHe = approvalRule ? 1 : 0;
        f.main->FCurrentUserShenHe = false;
        // Messages from setup are cleared so the count below covers only the click.
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text, message);
        QVERIFY(f.services.reportPreview.shown.isEmpty());
    }

    // The second header button with no template and no photos: the message names 0 images. The
    // panel is hidden again and mxbPrint16K re-enabled, while the row written before the template
    // lookup is still in PrintTempTable.
    void missingTemplateHidesTheNoticeAfterWritingTheRow()
    {
        Fixture f;
        f.registerExam();
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons1Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text,
                 QStringLiteral("错误，找不到0幅图片的报告模板\r\r请酌情增减图片数量并确认报告模板存在！"));
        QVERIFY(f.main->pnlPrinting->isHidden());
        QVERIFY(f.main->mxbPrint16K->isEnabled());
        // jcbh must equal the examination number, showing the row was written before the missing
        // template stopped the print.
        QCOMPARE(f.dm->ADOConTemp.scalar(QStringLiteral("SELECT jcbh FROM PrintTempTable")).toString(),
                 f.main->FCurrentExamNo);
    }

    // A print that stopped before its preparation leaves the row; leaving the program must
    // not leave it in the unencrypted file.
    void exitEmptiesThePrintRow()
    {
        Fixture f;
        f.registerExam();
        f.main->mobMenuHeaders3Buttons1Click(); // no template: the row stays for now
        // One row is left behind by the stopped print before the connections close.
        QCOMPARE(f.dm->ADOConTemp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 1);
        // closeConnections stands for leaving the program.
        f.dm->closeConnections();
        QFile file(f.dm->printTempPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw file bytes are searched, so the check covers the stored data and not just what a
        // query returns.
        QVERIFY(!file.readAll().contains(f.main->FCurrentExamNo.toUtf8()));
        // A fresh connection reopens the file to confirm the table itself is empty after closing.
        sql::Database temp;
        temp.open(f.dm->printTempPath());
        QCOMPARE(temp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
    }

    // The zero-photo A4 template matches because no photo is selected. The preview callback
    // presses F4 again while the first preview is open. The counts of 1 show the nested press
    // opened no second preview and raised no message. The panel and mxbPrintA4 are restored
    // afterwards.
    void previewShownOnceEvenWhenF4IsPressedAgain()
    {
        Fixture f;
        f.registerExam();
        f.writeTemplate(QStringLiteral("A4-0.frf"), 0);
        int pressedDuring = 0;
        f.services.reportPreview.onShow = [&] {
            ++pressedDuring;
            f.main->mobMenuHeaders3Buttons0Click(); // the second F4 while the first is open
        };
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(pressedDuring, 1);
        QCOMPARE(f.services.reportPreview.shown.size(), 1);
        QCOMPARE(f.services.reportPreview.shown[0].title, QStringLiteral("Tessaly - 单机版报告单"));
        QVERIFY(f.services.messages.shown.isEmpty());
        QVERIFY(f.main->pnlPrinting->isHidden());
        QVERIFY(f.main->mxbPrintA4->isEnabled());
    }

    // A new installation prints: the installer's starter templates, photos in the order of the
    // strip with their own names, through the function keys of the main window.
    void starterTemplatesPrintTheSelectedPhotos_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("names");
        // Eight rows cross F4 and F5 with 0, 1, 5 and 16 photos and names on or off; the row name
        // reads, for example, "F5, 16 photos, names".
        for (const auto &[key, count, names] :
             {std::tuple{Qt::Key_F4, 0, false}, {Qt::Key_F4, 1, true}, {Qt::Key_F4, 5, true},
              {Qt::Key_F4, 16, false}, {Qt::Key_F5, 0, true}, {Qt::Key_F5, 1, false},
              {Qt::Key_F5, 5, true}, {Qt::Key_F5, 16, true}})
            QTest::addRow("%s, %d photos%s", key == Qt::Key_F4 ? "F4" : "F5", count, names ? ", names" : "")
                << int(key) << count << names;
    }
    void starterTemplatesPrintTheSelectedPhotos()
    {
        QFETCH(int, key);
        QFETCH(int, count);
        QFETCH(bool, names);
        Fixture f;
        // stageInstallFiles copies the installer's starter templates, so no template is written by
        // hand here.
        QVERIFY(f.folder.stageInstallFiles());
        f.registerExam();
        // UseRepImageFlag 1 prints each photo's name under it; 0 prints none.
        f.main->settings.UseRepImageFlag = names ? 1 : 0;
        const QString picDir = f.main->imgEMV1->picDir();
        QVERIFY(!picDir.isEmpty());
        QDir().mkpath(picDir);
        ThumbStripModel *strip = f.main->imgEMV1->strip();
        QStringList captions;
        for (int k = 1; k <= count; ++k) {
            QImage image(320, 240, QImage::Format_RGB32);
            // Each photo gets its own hue, k*21 mod 360: photo 1 is 21 and photo 16 is 336. This
            // lets the check below tell which file fills which slot.
            image.fill(QColor::fromHsv(k * 21 % 360, 255, 230));
            // Names are zero-padded to two digits, so photo 5 is "05.jpg".
            const QString path = QDir(picDir).filePath(QStringLiteral("%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
            QVERIFY(image.save(path, "JPG", 95));
            f.main->imgEMV1->appendImage(path);
            // Every other photo named: its name must print under it and nowhere else.
            captions << (k % 2 ? QStringLiteral("部位%1").arg(k) : QString());
            if (k % 2)
                strip->setCaption(strip->count() - 1, captions.last());
        }
        // Every row is selected, so the selected count equals the photos made, including 0.
        for (int row = 0; row < strip->count(); ++row)
            strip->select(row);
        QCOMPARE(strip->selectedCount(), count);

        f.services.messages.shown.clear();
        QTest::keyClick(f.main.get(), Qt::Key(key));
        // value(0) gives an empty message when none was shown, so the failure text is safe to
        // build.
        QVERIFY2(f.services.messages.shown.isEmpty(), qPrintable(f.services.messages.shown.value(0).text));
        QCOMPARE(f.services.reportPreview.shown.size(), 1);
        const report::PreparedReport &r = f.services.reportPreview.shown[0].report;
        // F4 prints on A4, 210 x 297 mm; F5 on 176 x 250 mm.
        QCOMPARE(r.sheetSize, key == Qt::Key_F4 ? QSizeF(210, 297) : QSizeF(176, 250));
        QVERIFY(r.pageCount() >= 1);
        const report::PreparedPage &page = r.pages[0];
        for (int k = 1; k <= count; ++k) {
            const auto pictures = page.itemsOf(QStringLiteral("Picture%1").arg(k));
            QCOMPARE(pictures.size(), 1);
            const QImage &shown = pictures[0]->image;
            QVERIFY(!shown.isNull());
            const QColor expected = QColor::fromHsv(k * 21 % 360, 255, 230);
            // The centre pixel is sampled because JPEG compression shifts colours slightly.
            const QColor got = shown.pixelColor(shown.width() / 2, shown.height() / 2);
            // A hue gap of at least 354 counts as near, because hue wraps at 360: 358 against 2 is
            // 4 apart.
            QVERIFY2(qAbs(got.hue() - expected.hue()) <= 6 || qAbs(got.hue() - expected.hue()) >= 354,
                     qPrintable(QStringLiteral("photo %1 shows hue %2, not %3").arg(k).arg(got.hue()).arg(expected.hue())));
            const auto tips = page.itemsOf(QStringLiteral("mmTip%1").arg(k));
            // A tip item exists for every photo only when names are on, and its text is the
            // caption, empty for even k.
            QCOMPARE(tips.size(), names ? 1 : 0);
            if (names)
                QCOMPARE(tips[0]->text, captions[k - 1]);
        }
        // No slot beyond the last photo is filled; with 5 photos, Picture6 is absent.
        QVERIFY(page.itemsOf(QStringLiteral("Picture%1").arg(count + 1)).isEmpty());
        // Prepared on a worker thread, drawn on this one: the laid-out texts belong here.
        const auto findings = page.itemsOf(QStringLiteral("mmCSSJ"));
        QCOMPARE(findings.size(), 1);
        QVERIFY(findings[0]->document && findings[0]->document->thread() == QThread::currentThread());
        // The page text carries the total from pageCount, so page numbering was resolved on the
        // prepared report.
        QVERIFY(!r.findText(QStringLiteral("第1页 共%1页").arg(r.pageCount())).isEmpty());
        // The patient's row does not stay in the unencrypted scratch database.
        QCOMPARE(f.dm->ADOConTemp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
        QVERIFY(f.main->pnlPrinting->isHidden());
    }

    // "A4标注报告" and "B5标注报告" from a new installation: the marker picture with a square for
    // each marked photo, the photos with their keys and names; without marks the plain report.
    void annotatedReport_data()
    {
        QTest::addColumn<bool>("a4");
        QTest::addColumn<int>("marked");
        QTest::newRow("A4, three marked") << true << 3;
        QTest::newRow("B5, one of three marked") << false << 1;
        QTest::newRow("A4, none marked: plain report") << true << 0;
    }
    void annotatedReport()
    {
        QFETCH(bool, a4);
        QFETCH(int, marked);
        Fixture f;
        QVERIFY(f.folder.stageInstallFiles());
        f.registerExam();
        f.main->settings.UseRepImageFlag = 1;
        // Marker pictures live in their own folder under the application folder, looked up by file
        // name.
        const QString markers = f.folder.file(QStringLiteral("标注图片"));
        QDir().mkpath(markers);
        QImage body(200, 300, QImage::Format_RGB32);
        body.fill(Qt::white);
        QVERIFY(body.save(QDir(markers).filePath(QStringLiteral("体表.jpg")), "JPG", 100));
        // Each stored mark colour is listed in the same order as the QColor the printed key should
        // show.
        const QList<qint64> colours = {0x000000FF, 0x0000FF00, 0x00FF0000}; // red, green, blue
        const QList<QColor> seen = {Qt::red, Qt::green, Qt::blue};
        const QString picDir = f.main->imgEMV1->picDir();
        QDir().mkpath(picDir);
        ThumbStripModel *strip = f.main->imgEMV1->strip();
        // Three light grey photos, "0.jpg" to "2.jpg", so only a mark can colour a key.
        for (int k = 0; k < 3; ++k) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(Qt::lightGray);
            const QString name = QStringLiteral("%1.jpg").arg(k);
            QVERIFY(image.save(QDir(picDir).filePath(name), "JPG", 95));
            f.main->imgEMV1->appendImage(QDir(picDir).filePath(name));
        }
        QCOMPARE(strip->count(), 3);
        // The strip's row order may differ from creation order. Each caption is therefore taken
        // from the file's base name: the row holding "2.jpg" is captioned "部位2".
        for (int row = 0; row < 3; ++row) {
            const int k = QFileInfo(strip->filePath(row)).baseName().toInt();
            strip->setCaption(row, QStringLiteral("部位%1").arg(k));
            strip->select(row);
        }
        // The first `marked` photos get a mark at x = 20+60k, y = 100 on the body picture; photo 1
        // is marked at (80, 100).
        for (int k = 0; k < 3; ++k) {
            const QString name = QStringLiteral("%1.jpg").arg(k);
            if (k < marked) {
                PositionMark m;
                m.x = 20 + 60 * k;
                m.y = 100;
                m.color = colours[k];
                m.image = QStringLiteral("体表.jpg");
                SaveImagePositions(f.dm->ADOConMain, f.main->FCurrentExamNo, {name}, m, MarkMode::First);
            }
        }
        f.services.messages.shown.clear();
        (a4 ? f.main->mxbPrintA4F : f.main->mxbPrint16KF)->click();
        QVERIFY2(f.services.messages.shown.isEmpty(), qPrintable(f.services.messages.shown.value(0).text));
        QCOMPARE(f.services.reportPreview.shown.size(), 1);
        const report::PreparedReport &r = f.services.reportPreview.shown[0].report;
        QCOMPARE(r.sheetSize, a4 ? QSizeF(210, 297) : QSizeF(176, 250));
        const report::PreparedPage &page = r.pages[0];
        const auto diagram = page.itemsOf(QStringLiteral("PictureMarker"));
        // The marker diagram appears only when at least one photo is marked; with none, the plain
        // report prints.
        QCOMPARE(diagram.size(), marked ? 1 : 0);
        for (int k = 0; k < 3; ++k) {
            const auto pictures = page.itemsOf(QStringLiteral("Picture%1").arg(k + 1));
            QCOMPARE(pictures.size(), 1);
            const QImage &photo = pictures[0]->image;
            // The key is sampled 3 pixels in from the bottom-right corner. Marked photos should
            // show their mark colour there, unmarked ones the light grey.
            const QColor key = photo.pixelColor(photo.width() - 3, photo.height() - 3);
            const QColor want = k < marked ? seen[k] : QColor(Qt::lightGray);
            // The summed channel difference must stay under 60 to allow for JPEG and scaling.
            QVERIFY2(qAbs(key.red() - want.red()) + qAbs(key.green() - want.green()) + qAbs(key.blue() - want.blue()) < 60,
                     qPrintable(QStringLiteral("photo %1 key %2").arg(k + 1).arg(key.name())));
            QCOMPARE(page.itemsOf(QStringLiteral("mmTip%1").arg(k + 1)).value(0)->text, QStringLiteral("部位%1").arg(k));
            if (marked) {
                const QImage &d = diagram[0]->image;
                // The sample point is 5 pixels right of and below each mark, scaled from the 200 x
                // 300 body picture. For k = 2 it is x = width*145/200, y = height*105/300. A
                // saturated pixel means a square was drawn; a grey one means none.
                const QColor square = d.pixelColor(d.width() * (25 + 60 * k) / 200, d.height() * 105 / 300);
                QVERIFY2(k < marked ? square.saturation() > 150 : square.saturation() < 30,
                         qPrintable(QStringLiteral("square %1 %2").arg(k).arg(square.name())));
            }
        }
        QVERIFY(f.main->pnlPrinting->isHidden());
        // One PatientSelectedImg row per selected photo.
        QCOMPARE(f.dm->ADOConMain.scalar(QStringLiteral("SELECT count(*) FROM PatientSelectedImg")).toInt(), 3);
    }

    // The chosen images are recorded after a failed preparation, not when the template is missing.
    void annotatedReportRecordsImagesOnlyOnceTheTemplateIsFound_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing template") << false
            << QStringLiteral("错误，找不到1幅图片的标注报告模板\r\r请酌情增减图片数量并确认报告模板存在！");
        QTest::newRow("damaged template") << true << QStringLiteral("错误，生成标注报告失败！");
    }
    void annotatedReportRecordsImagesOnlyOnceTheTemplateIsFound()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, message);
        Fixture f;
        f.registerExam();
        QDir(f.folder.path()).mkpath(QStringLiteral("RepMod"));
        // A damaged template is plain text at the expected path; in the missing case, RepMod
        // exists but stays empty.
        if (damaged) {
            QFile bad(f.folder.file(QStringLiteral("RepMod/FA4-1.frf")));
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("not a template");
        }
        f.selectOnePhoto();
        // A mark on the photo sends the print down the annotated-report path rather than the plain
        // one.
        PositionMark m;
        m.x = m.y = 1;
        m.image = QStringLiteral("体表.jpg");
        SaveImagePositions(f.dm->ADOConMain, f.main->FCurrentExamNo, {QStringLiteral("a.jpg")}, m, MarkMode::First);

        f.services.messages.shown.clear();
        f.main->mxbPrintA4F->click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QVERIFY2(f.services.messages.shown[0].text.startsWith(message), qPrintable(f.services.messages.shown[0].text));
        QVERIFY(f.main->pnlPrinting->isHidden());
        QVERIFY(f.services.reportPreview.shown.isEmpty());
        // A damaged template still records the image before preparation fails; a missing one
        // records nothing.
        QCOMPARE(f.dm->ADOConMain.scalar(QStringLiteral("SELECT count(*) FROM PatientSelectedImg")).toInt(),
                 damaged ? 1 : 0);
    }

    // The chosen images are recorded while the photos are decoded; when the record fails, the
    // report is not shown and its row does not stay behind in the unencrypted scratch file.
    void failedImageRecordStopsThePlainReport()
    {
        Fixture f;
        f.registerExam();
        f.writeTemplate(QStringLiteral("A4-1.frf"), 1);
        f.selectOnePhoto();
        // The trigger aborts every insert into PatientSelectedImg, making the image record fail
        // during the plain print.
        f.dm->ADOConMain.execScript(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON PatientSelectedImg BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QVERIFY2(f.services.messages.shown[0].text.startsWith(QStringLiteral("错误，生成报告失败！")),
                 qPrintable(f.services.messages.shown[0].text));
        QVERIFY(f.services.reportPreview.shown.isEmpty());
        // The failed record must not leave the examination's row in the scratch table.
        QCOMPARE(f.dm->ADOConTemp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
        QVERIFY(f.main->pnlPrinting->isHidden());
    }

    void damagedTemplateReportsFailure()
    {
        Fixture f;
        f.registerExam();
        QDir(f.folder.path()).mkpath(QStringLiteral("RepMod"));
        QFile bad(f.folder.file(QStringLiteral("RepMod/A4-0.frf")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a template");
        // Closing flushes the bytes before the print reads the file.
        bad.close();
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        // The fixed text, then why, naming the file the clinic has to mend.
        const QString text = f.services.messages.shown[0].text;
        // The fixed text, two carriage returns, then the reason.
        QVERIFY2(text.startsWith(QStringLiteral("错误，生成报告失败！\r\r")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("A4-0.frf")), qPrintable(text));
        QVERIFY(f.main->pnlPrinting->isHidden());
    }
};

// The class is declared in this source, so its moc output is included here for Q_OBJECT.
QTEST_MAIN(TestPrintingWindow)
#include "tst_printing_window.moc"
