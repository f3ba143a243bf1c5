/*
 * Checks the printing helpers that turn an examination into a report. It covers choosing a plain
 * template file by paper, names and photo count, and the print-right rule. Most cases fill the
 * single row of the scratch table PrintTempTable, which holds the patient's columns, up to sixteen
 * photo blobs and their Tip captions. Further cases check that preparing or showing a report
 * empties that row and leaves no patient bytes in the scratch file, and that a row written on the
 * worker reports its failure back to the caller. The rest cover how RunOffUiThread runs its two
 * parts together and how the selected images are saved. Each test works in a fresh TestAppFolder.
 */
#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/report/ReportError.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "common/OffUiThread.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"
#include "common/printing/ReportPrinting.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

namespace {

// Writes a 32x24 image of one solid colour as a JPEG into dir and returns its path whether or not
// the save succeeded.
QString makeJpeg(const QString &dir, const QString &name, Qt::GlobalColor colour)
{
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir + QLatin1Char('/') + name;
    img.save(path, "JPG");
    return path;
}

// Reads a whole file. The result is an empty array when the file cannot be opened, for example
// when it is missing or is a directory.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPrintingFill : public QObject
{
    Q_OBJECT

private slots:
    // Crosses both papers, with and without names, over the counts 0, 1, 16 and 17. The expected
    // file is an optional N for names, then A4- or 16K-, then the count capped at 16, so 17 images
    // on named 16K expect N16K-16.frf.
    void templateNames_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("names");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("file");
        for (int paper : {0, 1}) {
            for (bool names : {false, true}) {
                const QString prefix = QString(names ? "N" : "") + (paper == 0 ? "A4-" : "16K-");
                for (int n : {0, 1, 16, 17}) {
                    QTest::addRow("%s%d", qPrintable(prefix), n)
                        << paper << names << n << prefix + QString::number(qMin(n, 16)) + ".frf";
                }
            }
        }
    }
    void templateNames()
    {
        QFETCH(int, paper);
        QFETCH(bool, names);
        QFETCH(int, count);
        QFETCH(QString, file);
        testing::TestAppFolder folder;
        // Paper 0 maps to A4 and paper 1 to B5, whose files carry the 16K- prefix.
        const ReportPaper p = paper == 0 ? ReportPaper::A4 : ReportPaper::B5;

        // Missing: the message names the count (16 for more than 16 images).
        TemplateChoice missing = ChoosePlainReportTemplate(folder.path(), p, names, count);
        // The fresh folder has no RepMod directory yet, so no path comes back, only an error text.
        QVERIFY(missing.path.isEmpty());
        if (count > 16)
            QCOMPARE(missing.error, QStringLiteral("错误，找不到16幅照片的报告模板\r\r请酌情减少图片数量！"));
        else
            QCOMPARE(missing.error, QStringLiteral("错误，找不到%1幅图片的报告模板\r\r请酌情增减图片数量并确认报告模板存在！").arg(count));

        // An empty file with the expected name is enough for it to be chosen, because only its
        // existence matters at this step.
        QDir(folder.path()).mkpath(QStringLiteral("RepMod"));
        QFile f(folder.file(QStringLiteral("RepMod/") + file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TemplateChoice found = ChoosePlainReportTemplate(folder.path(), p, names, count);
        QCOMPARE(found.error, QString());
        // Only the file name is compared, so how the returned path is joined does not matter.
        QCOMPARE(QFileInfo(found.path).fileName(), file);
    }

    // Printing is allowed when the approval setting is 0, or when it is 1 and the user holds the
    // approval right.
    void rightToPrint_data()
    {
        QTest::addColumn<int>("useRepShenHe");
        QTest::addColumn<bool>("shenHe");
        QTest::addColumn<bool>("may");
        QTest::newRow("no approval rule") << 0 << false << true;
        QTest::newRow("rule, right") << 1 << true << true;
        QTest::newRow("rule, no right") << 1 << false << false;
    }
    void rightToPrint()
    {
        QFETCH(int, useRepShenHe);
        QFETCH(bool, shenHe);
        QFETCH(bool, may);
        QCOMPARE(CanPrintReport(useRepShenHe, shenHe), may);
    }

    void photoAndNameSlots()
    {
        testing::TestAppFolder folder;
        sql::Database temp;
        // The scratch file is created first and then opened with a plain connection.
        CreatePrintTempDatabase(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
        temp.open(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));

        const QString dir = folder.path();
        PrintRowInput in;
        in.jcbh = QStringLiteral("20261212-000001");
        in.savedRow.columns = {QStringLiteral("jcbh"), QStringLiteral("xm"), QStringLiteral("nl"),
                               QStringLiteral("BirthDay")};
        // BirthDay holds an empty string, which the fill stores as NULL (checked below).
        in.savedRow.rows = {{in.jcbh, QStringLiteral("张三"), 45, QString()}};
        in.examDate = QDate(2026, 12, 12);
        in.cssj = QStringLiteral("<b>所见</b>");
        in.unitName = QStringLiteral("第一医院");
        const QString a = makeJpeg(dir, QStringLiteral("a.jpg"), Qt::red);
        const QString b = makeJpeg(dir, QStringLiteral("b.jpg"), Qt::green);
        const QString c = makeJpeg(dir, QStringLiteral("c.jpg"), Qt::blue);
        in.strip = {
            {a, true, QStringLiteral("a.jpg")},                      // selected, unnamed
            {b, false, QStringLiteral("右乳")},                       // named but not selected
            {dir + QStringLiteral("/gone.jpg"), true, QStringLiteral("腋下")}, // selected, missing, named
            {c, true, QStringLiteral("C.JPG")},                      // other case counts as named
        };
        // A 21st named selected image must not abort the print.
        for (int i = 0; i < 21; ++i)
            in.strip.append({dir + QStringLiteral("/none%1.jpg").arg(i), true, QStringLiteral("名%1").arg(i)});

        // Slots fill in strip order and skip unselected and missing files. a goes to photo1, b is
        // skipped as unselected, gone.jpg is skipped as missing and c lands in photo2, which
        // leaves photo3 onward NULL.
        FillPrintTemp(temp, in);
        const sql::ResultSet row = temp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.value(0, QStringLiteral("photo1")).toByteArray(), bytesOf(a));
        QCOMPARE(row.value(0, QStringLiteral("photo2")).toByteArray(), bytesOf(c));
        QVERIFY(row.value(0, QStringLiteral("photo3")).isNull());
        // A name goes with its photo: the missing named images print neither.
        QCOMPARE(row.value(0, QStringLiteral("Tip1")).toString(), QString());
        // Tip2 carries c's caption because a caption that differs from the file name only in case
        // counts as a name.
        QCOMPARE(row.value(0, QStringLiteral("Tip2")).toString(), QStringLiteral("C.JPG"));
        // None of the 21 missing named images reach a Tip slot, so Tip3 to Tip20 stay empty.
        for (int k = 3; k <= 20; ++k)
            QVERIFY(row.value(0, QStringLiteral("Tip%1").arg(k)).toString().isEmpty());
        QCOMPARE(row.value(0, QStringLiteral("xm")).toString(), QStringLiteral("张三"));
        QCOMPARE(row.value(0, QStringLiteral("nl")).toInt(), 45);
        QVERIFY(row.value(0, QStringLiteral("BirthDay")).isNull());
        // examDate is written as ISO date text into jcsj, and cssj keeps its HTML markup as given.
        QCOMPARE(row.value(0, QStringLiteral("jcsj")).toString(), QStringLiteral("2026-12-12"));
        QCOMPARE(row.value(0, QStringLiteral("cssj")).toString(), QStringLiteral("<b>所见</b>"));
        QCOMPARE(row.value(0, QStringLiteral("hospital")).toString(), QStringLiteral("第一医院"));

        // A second print replaces the row.
        in.strip.clear();
        FillPrintTemp(temp, in);
        // There is still exactly one row, and the emptied strip leaves photo1 NULL, so photos of
        // the earlier print are not carried over.
        QCOMPARE(temp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 1);
        QVERIFY(temp.scalar(QStringLiteral("SELECT photo1 FROM PrintTempTable")).isNull());
    }

    // Tip k is printed under photo k: it must be photo k's own name, or nothing.
    void captionBelongsToItsPhoto_data()
    {
        QTest::addColumn<QStringList>("captions"); // "" = unnamed (caption is the file name)
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("named, unnamed, named")
            << QStringList{"A", "", "B"} << QStringList{"A", "", "B"};
        QTest::newRow("unnamed first") << QStringList{"", "", "C"} << QStringList{"", "", "C"};
        // Eighteen named images get only sixteen photo slots, so Tip17 and Tip18 stay empty with
        // their photos. Tip19 and Tip20 are empty because no image exists for them.
        QTest::newRow("eighteen named: Tip17 on stay empty")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                           "15", "16", "17", "18"}
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                           "15", "16", "", "", "", ""};
    }
    void captionBelongsToItsPhoto()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, tips);
        testing::TestAppFolder folder;
        CreatePrintTempDatabase(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
        sql::Database temp;
        OpenPrintTemp(temp, folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
        PrintRowInput in;
        in.jcbh = QStringLiteral("x");
        in.savedRow.columns = {QStringLiteral("jcbh")};
        in.savedRow.rows = {{in.jcbh}};
        for (int i = 0; i < captions.size(); ++i) {
            const QString name = QStringLiteral("%1.jpg").arg(i);
            // Each image is a grey JPEG named by its index. An empty caption is replaced by the
            // file name, which marks the image as unnamed.
            in.strip.append({makeJpeg(folder.path(), name, Qt::gray), true,
                             captions[i].isEmpty() ? name : captions[i]});
        }
        FillPrintTemp(temp, in);
        const sql::ResultSet row = temp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
        // Tips are checked up to the expected list's length, 20 in the longest row. Photos are
        // checked only where an image exists and k is at most 16.
        for (int k = 1; k <= tips.size(); ++k) {
            QCOMPARE(row.value(0, QStringLiteral("Tip%1").arg(k)).toString(), tips[k - 1]);
            if (k <= captions.size() && k <= 16)
                QCOMPARE(row.value(0, QStringLiteral("photo%1").arg(k)).toByteArray(),
                         bytesOf(in.strip[k - 1].path));
        }
    }

    // The scratch database is not encrypted: once the report is prepared, or shown (its row is
    // emptied while it is laid out and shown), nothing of the patient may be left in the file,
    // not even in freed pages.
    void printLeavesNoPatientDataInTheFile_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("prepared") << false;
        QTest::newRow("shown") << true;
    }
    void printLeavesNoPatientDataInTheFile()
    {
        QFETCH(bool, shown);
        testing::TestAppFolder folder;
        // ScopedServices installs fake message and preview services whose shown lists the test
        // reads afterwards.
        testing::ScopedServices services;
        const QString path = folder.file(QStringLiteral("DATA/PrintTempDB.qvd"));
        CreatePrintTempDatabase(path);
        QDir(folder.path()).mkpath(QStringLiteral("RepMod"));
        const QString tpl = folder.file(QStringLiteral("RepMod/A4-1.frf"));
        // A one-photo exam template saved as A4-1.frf gives Picture1 a photo column to bind to.
        report::TemplateFile::save(testing::ExamReportTemplate(1), tpl);
        sql::Database temp;
        OpenPrintTemp(temp, path);
        PrintRowInput in;
        in.jcbh = QStringLiteral("20261212-000001");
        in.savedRow.columns = {QStringLiteral("jcbh"), QStringLiteral("xm")};
        in.savedRow.rows = {{in.jcbh, QStringLiteral("隐私患者姓名")}};
        in.cssj = QStringLiteral("<p>SECRET-FINDINGS</p>");
        const QString photo = makeJpeg(folder.path(), QStringLiteral("p.jpg"), Qt::darkCyan);
        in.strip.append({photo, true, QStringLiteral("p.jpg")});
        // The row now holds the patient name, the findings text and the photo bytes that the file
        // must no longer contain afterwards.
        FillPrintTemp(temp, in);

        report::PreparedReport prepared;
        if (shown) {
            // The show must succeed with no message and hand exactly one report to the preview;
            // that report is then checked like the prepared one.
            ShowPrintedReport(temp, tpl, QStringLiteral("报告单"), QStringLiteral("错误，生成报告失败！"));
            QVERIFY(services.messages.shown.isEmpty());
            QCOMPARE(services.reportPreview.shown.size(), 1);
            prepared = services.reportPreview.shown[0].report;
        } else {
            prepared = PreparePrintedReport(temp, tpl);
        }
        // These checks prove the report really used the row's data, one picture and the patient
        // name, so the later emptiness checks cannot pass on a row that was never read.
        QCOMPARE(prepared.pages.first().itemsOf(QStringLiteral("Picture1")).size(), 1);
        QVERIFY(!prepared.findText(QStringLiteral("隐私患者姓名")).isEmpty());
        // On either path the row is deleted by the time the call returns.
        QCOMPARE(temp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
        // The connection is closed first so the bytes read are the file as left on disk.
        temp.close();
        const QByteArray file = bytesOf(path);
        QVERIFY(!file.isEmpty());
        QVERIFY(!file.contains(QStringLiteral("隐私患者姓名").toUtf8()));
        QVERIFY(!file.contains("SECRET-FINDINGS"));
        // A 64-byte run taken 200 bytes into the photo's JPEG must not appear anywhere in the
        // file, freed pages included.
        QVERIFY(!file.contains(bytesOf(photo).mid(200, 64)));
        // No rollback journal may remain beside the file either.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));

        // A template that cannot be read empties the row as well.
        OpenPrintTemp(temp, path);
        // The file is reopened and the row refilled so the failure case starts from a written row.
        FillPrintTemp(temp, in);
        const QString none = folder.file(QStringLiteral("RepMod/none.frf"));
        if (shown) {
            ShowPrintedReport(temp, none, QStringLiteral("报告单"), QStringLiteral("错误，生成报告失败！"));
            // The shown path reports the unreadable template as one message instead of throwing,
            // while the prepared path throws ReportError.
            QCOMPARE(services.messages.shown.size(), 1);
        } else {
            QVERIFY_THROWS_EXCEPTION(report::ReportError, PreparePrintedReport(temp, none));
        }
        // Even after the failure, the row is gone.
        QCOMPARE(temp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
    }

    // F4 writes the print row on the worker that decodes its photos. The chosen images are
    // recorded only once the row is written; a row that cannot be written is the caller's to
    // report (as when it was written beforehand): nothing is shown or recorded, and the row is
    // not left behind.
    void rowWrittenWithTheReport_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("written") << QString();
        QTest::newRow("photo unreadable") << QStringLiteral("photo");
        QTest::newRow("write refused") << QStringLiteral("write");
    }
    void rowWrittenWithTheReport()
    {
        QFETCH(QString, failure);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString path = folder.file(QStringLiteral("DATA/PrintTempDB.qvd"));
        CreatePrintTempDatabase(path);
        // The two-photo template lives directly in the folder and is passed by its full path.
        const QString tpl = folder.file(QStringLiteral("A4-2.frf"));
        report::TemplateFile::save(testing::ExamReportTemplate(2), tpl);
        sql::Database temp;
        OpenPrintTemp(temp, path);
        PrintRowInput in;
        in.jcbh = QStringLiteral("20261213-000001");
        in.savedRow.columns = {QStringLiteral("jcbh"), QStringLiteral("xm")};
        in.savedRow.rows = {{in.jcbh, QStringLiteral("患者甲")}};
        in.strip.append({makeJpeg(folder.path(), QStringLiteral("a.jpg"), Qt::red), true, QStringLiteral("a.jpg")});
        // A directory exists but cannot be read as a file.
        const QString second = failure == QStringLiteral("photo") ? folder.file(QStringLiteral("b.jpg"))
                                                                 : makeJpeg(folder.path(), QStringLiteral("b.jpg"), Qt::blue);
        if (failure == QStringLiteral("photo"))
            QVERIFY(QDir().mkpath(second));
        in.strip.append({second, true, QStringLiteral("b.jpg")});
        // A TEMP trigger on this connection aborts every insert into PrintTempTable, so writing
        // the row throws.
        if (failure == QStringLiteral("write"))
            temp.execScript(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON PrintTempTable "
                                           "BEGIN SELECT RAISE(ABORT, 'disk refused'); END;"));

        // The value -1 marks that the recording callback never ran.
        int recordedRows = -1;
        bool ended = false;
        // The first callback sets ended when the show finishes. The third runs once the row is
        // written. The row input is passed last, so the show writes the row itself instead of
        // expecting it to be filled beforehand.
        const auto show = [&] {
            ShowPrintedReport(temp, tpl, QStringLiteral("报告单"), QStringLiteral("错误，生成报告失败！"),
                              [&] { ended = true; }, nullptr,
                              [&] {
                                  // The worker owns `temp` now: look through a connection of its own.
                                  sql::Database other;
                                  other.open(path);
                                  // A second connection sees the written row, so the count is 1
                                  // only if the row is written before this callback runs.
                                  recordedRows =
                                      other.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt();
                              },
                              &in);
        };
        if (failure.isEmpty()) {
            show();
            QVERIFY(services.messages.shown.isEmpty());
            QCOMPARE(recordedRows, 1);
            QCOMPARE(services.reportPreview.shown.size(), 1);
            const report::PreparedPage &page = services.reportPreview.shown[0].report.pages.first();
            for (const QString &name : {QStringLiteral("Picture1"), QStringLiteral("Picture2")}) {
                const QList<const report::PreparedItem *> pictures = page.itemsOf(name);
                QCOMPARE(pictures.size(), 1);
                QVERIFY(!pictures.first()->image.isNull());
            }
            // Picture1 comes from the red a.jpg, so its red channel stays high after JPEG
            // decoding.
            QVERIFY(page.itemsOf(QStringLiteral("Picture1")).first()->image.pixelColor(2, 2).red() > 200);
        } else if (failure == QStringLiteral("photo")) {
            // The unreadable photo surfaces as a std::runtime_error whose text names the
            // directory's path.
            try {
                show();
                QFAIL("an unreadable photo was not reported");
            } catch (const std::runtime_error &e) {
                QVERIFY2(QString::fromStdString(e.what()).contains(second), e.what());
            }
        } else {
            // The trigger's abort surfaces from the show as sql::SqlError.
            QVERIFY_THROWS_EXCEPTION(sql::SqlError, show());
        }
        // The end callback runs on success and on both failures.
        QVERIFY(ended);
        if (!failure.isEmpty()) {
            // On failure the recording callback never ran and neither a message nor a preview was
            // shown.
            QCOMPARE(recordedRows, -1);
            QVERIFY(services.messages.shown.isEmpty());
            QVERIFY(services.reportPreview.shown.isEmpty());
        }
        // In every case the scratch table is empty once the show returns.
        QCOMPARE(temp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
    }

    // A worker's wait lets the calling thread do its own slow part meanwhile: the work and the
    // part run at the same time, and a failing part still waits for the work before it is
    // reported (the work holds references into the caller's frame).
    void workAndAlongsideOverlap()
    {
        std::atomic<bool> alongsideRan{false}, workEnded{false};
        QThread *alongsideThread = nullptr;
        // The work polls for up to ten seconds for the alongside part. RunOffUiThread returns the
        // work's result, which is true only if the alongside part ran while the work was still
        // waiting.
        const bool workSawAlongside = RunOffUiThread(
            [&] {
                QDeadlineTimer deadline(10000);
                while (!alongsideRan && !deadline.hasExpired())
                    QThread::msleep(1);
                return bool(alongsideRan);
            },
            [&] {
                alongsideThread = QThread::currentThread();
                alongsideRan = true;
            });
        QVERIFY(workSawAlongside);
        // The alongside part runs on the calling thread itself.
        QCOMPARE(alongsideThread, QThread::currentThread());

        // The alongside part throws at once, but the exception leaves RunOffUiThread only after
        // the 50 ms work has finished, which workEnded proves.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunOffUiThread(
                                                         [&] {
                                                             QThread::msleep(50);
                                                             workEnded = true;
                                                         },
                                                         [] { throw std::runtime_error("disk full"); }));
        QVERIFY(workEnded);
    }

    // The calling thread's part waits for a point of the work as the work itself is waited for:
    // its timers run meanwhile (the window goes on painting while sixteen photos are read).
    void alongsideWaitsForTheWorkWithTheWindowPainting()
    {
        std::atomic<bool> timerRan{false}, timerRanFirst{false};
        // The zero-delay timer is queued on the calling thread's event loop, which can only run
        // while that thread waits.
        QTimer::singleShot(0, [&] { timerRan = true; });
        // The alongside part blocks in reached.wait() until the work calls reach().
        PaintingWait reached;
        RunOffUiThread(
            [&] {
                // The point is held back until the calling thread has run its timer (or for good).
                QDeadlineTimer deadline(5000);
                while (!timerRan && !deadline.hasExpired())
                    QThread::msleep(1);
                // timerRanFirst is true only if the timer fired before the point was reached, that
                // is, while the calling thread was inside wait().
                timerRanFirst = bool(timerRan);
                reached.reach();
            },
            [&] { reached.wait(); });
        QVERIFY(timerRanFirst);
    }

    void onlyFirstSixteenExistingPhotos()
    {
        testing::TestAppFolder folder;
        CreatePrintTempDatabase(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
        sql::Database temp;
        temp.open(folder.file(QStringLiteral("DATA/PrintTempDB.qvd")));
        PrintRowInput in;
        in.jcbh = QStringLiteral("x");
        in.savedRow.columns = {QStringLiteral("jcbh")};
        in.savedRow.rows = {{in.jcbh}};
        // Eighteen selected, existing images named 00.jpg to 17.jpg, alternating black and white.
        for (int i = 0; i < 18; ++i) {
            const QString name = QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            in.strip.append({makeJpeg(folder.path(), name, i % 2 ? Qt::white : Qt::black), true, name});
        }
        // All 18 selected images are counted; only the fill caps the photos at sixteen.
        QCOMPARE(SelectedImageCount(in.strip), 18);
        FillPrintTemp(temp, in);
        const sql::ResultSet row = temp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
        // photo16 receives the sixteenth strip entry (index 15), and photo17 stays NULL.
        QCOMPARE(row.value(0, QStringLiteral("photo16")).toByteArray(), bytesOf(in.strip[15].path));
        QVERIFY(row.value(0, QStringLiteral("photo17")).isNull());
    }

    void selectedImagesRewritten()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        sql::Database db;
        // The blank main database is opened with its password bytes.
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        const QString jcbh = QStringLiteral("20261212-000002");
        // The stale old.jpg row for this jcbh must be replaced by the save.
        db.execute(QStringLiteral("INSERT INTO PatientSelectedImg (jcbh, picname) VALUES (?, 'old.jpg')"), {jcbh});
        QList<StripImage> strip;
        for (int i = 0; i < 20; ++i) {
            // The first name contains an apostrophe, so it is read back below exactly as written.
            const QString name = i == 0 ? QStringLiteral("it's.jpg") : QStringLiteral("p%1.jpg").arg(i);
            strip.append({makeJpeg(folder.path(), name, Qt::gray), i != 5, name});
        }
        // This entry is selected but its file is missing, so it must not be saved.
        strip.append({folder.file(QStringLiteral("missing.jpg")), true, QStringLiteral("missing.jpg")});
        SaveSelectedImages(db, jcbh, strip);
        const sql::ResultSet rows =
            db.select(QStringLiteral("SELECT picname FROM PatientSelectedImg WHERE jcbh = ? ORDER BY rowid"), {jcbh});
        // The 20 existing images minus the unselected index 5 give 19 rows, with missing.jpg left
        // out.
        QCOMPARE(rows.size(), 19); // every selected existing image, no limit of 16
        // The first row by rowid is it's.jpg, so the earlier old.jpg row was deleted.
        QCOMPARE(rows.rows.first().first().toString(), QStringLiteral("it's.jpg"));
        // Saving under an empty jcbh writes nothing, and the table still holds the same 19 rows.
        SaveSelectedImages(db, QString(), strip);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM PatientSelectedImg")).toInt(), 19);
    }
};

QTEST_MAIN(TestPrintingFill)
#include "tst_printing_fill.moc"
