// The viewer's reports from a CD folder: the plain and annotated reports through the staged
// starter templates, their messages, the print row they fill, and the Word report.

#include "common/BlankDatabase.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/sql/Database.h"
#include "platform/report/TemplateFile.h"
#include "platform/zip/ZipArchive.h"
#include "tests/support/FakeShellService.h"
#include "tests/viewer/ViewerPrintFixture.h"
#include "viewer/ViewerStrip.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace testing;

namespace {

// Counts the non-null pictures on the report's first page. The item named PictureMarker is not
// counted; it sets *marker instead, when marker is given. Null pictures are skipped, so empty
// photo slots do not count.
int picturesShown(const report::PreparedReport &report, bool *marker = nullptr)
{
    int shown = 0;
    for (const report::PreparedItem &item : report.pages.value(0).items) {
        if (item.kind != report::ItemKind::Picture || item.image.isNull())
            continue;
        if (item.objectName == QLatin1String("PictureMarker")) {
            if (marker)
                *marker = true;
        } else {
            ++shown;
        }
    }
    return shown;
}

} // namespace

class TestViewerPrint : public QObject
{
    Q_OBJECT

private slots:
    // One image with none selected is enough: every print button must be visible and enabled
    // regardless.
    void commandsShown()
    {
        PrintFixture p(1, 0);
        for (QToolButton *b : {p.w->mxbPrintA4, p.w->mxbPrint16K, p.w->mxbPrintA4F, p.w->mxbPrint16KF, p.w->mxbWordPrint})
            QVERIFY2(!b->isHidden() && b->isEnabled(), qPrintable(b->objectName()));
    }

    // Each row picks a command, the images on the CD, how many are selected, and whether marks
    // exist. For example, "F5, eleven take the nine" selects 11 of 12 and expects 9 photos on the
    // B5 report. Annotated rows without marks print the plain report.
    void previews_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<int>("pictures"); // photos shown on the first page
        QTest::addColumn<bool>("marker");  // the annotated diagram
        QTest::addColumn<QString>("title");

        const QString a4 = QStringLiteral("HarvelCorvalen工作站光盘浏览 - 单机版报告单");
        const QString b5 = QStringLiteral("HarvelCorvalen工作站光盘浏览 - 单机版B5报告单");
        QTest::newRow("A4, two") << "A4" << 3 << 2 << true << 2 << false << a4;
        QTest::newRow("F4, none chosen") << "F4" << 3 << 0 << true << 0 << false << a4;
        QTest::newRow("F5, eleven take the nine") << "F5" << 12 << 11 << true << 9 << false << b5;
        QTest::newRow("A4 annotated, two") << "A4F" << 3 << 2 << true << 2 << true << a4;
        QTest::newRow("B5 annotated, seven take five") << "B5F" << 8 << 7 << true << 5 << true << b5;
        QTest::newRow("annotated without marks: plain") << "A4F" << 3 << 2 << false << 2 << false << a4;
    }
    void previews()
    {
        QFETCH(QString, command);
        QFETCH(int, images);
        QFETCH(int, selected);
        QFETCH(bool, marked);
        QFETCH(int, pictures);
        QFETCH(bool, marker);
        QFETCH(QString, title);
        PrintFixture p(images, selected, marked);
        p.w->show();
        p.w->activateWindow();
        // QTest::keyClick sends the keys to the window, and the F4/F5 commands act only while it
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(p.w)); // the function keys are the window's
        if (command == u"A4")
            p.w->mxbPrintA4->click();
        else if (command == u"A4F")
            p.w->mxbPrintA4F->click();
        else if (command == u"B5F")
            p.w->mxbPrint16KF->click();
        else
            QTest::keyClick(p.w, command == u"F4" ? Qt::Key_F4 : Qt::Key_F5);
        QCOMPARE(p.f.messages().shown.size(), 0);
        // Exactly one preview must open, with no message.
        QCOMPARE(p.f.services.reportPreview.shown.size(), 1);
        const auto &shown = p.f.services.reportPreview.shown[0];
        QCOMPARE(shown.title, title);
        bool hasMarker = false;
        QCOMPARE(picturesShown(shown.report, &hasMarker), pictures);
        QCOMPARE(hasMarker, marker);
        QVERIFY(!shown.report.findText(QStringLiteral("王五")).isEmpty());
        QVERIFY(!shown.report.findText(QStringLiteral("双乳皮温对称")).isEmpty());
        // The row does not stay behind in the unencrypted scratch file.
        QCOMPARE(p.f.dm->ADOConTemp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
    }

    // Each row removes the template the selection would need. Thirteen plain photos need nine, and
    // seven annotated ones need five; the message names that capped count, not the selection.
    void missingTemplates_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("thirteen, no nine") << "A4" << 13 << "A4-9.frf"
                                           << QStringLiteral("错误，找不到9幅照片的报告模板\r\r请酌情减少图片数量！");
        QTest::newRow("three missing") << "B5" << 3 << "16K-3.frf"
                                       << QStringLiteral("错误，找不到3幅图片的报告模板\r\r请酌情增减图片数量！");
        QTest::newRow("annotated, seven, no five")
            << "A4F" << 7 << "FA4-5.frf" << QStringLiteral("错误，找不到5幅照片的标注报告模板\r\r请酌情减少图片数量！");
        QTest::newRow("annotated, two missing")
            << "B5F" << 2 << "F16K-2.frf" << QStringLiteral("错误，找不到2幅图片的标注报告模板\r\r请酌情增减图片数量！");
    }
    // The message names the count; the print row stays written for the session, with the
    // photos (thirteen chosen: the first twelve), the advice and the patient's fields.
    void missingTemplates()
    {
        QFETCH(QString, command);
        QFETCH(int, selected);
        QFETCH(QString, removed);
        QFETCH(QString, message);
        // Thirteen images are on the CD; the row decides how many are selected.
        PrintFixture p(13, selected);
        QVERIFY(QFile::remove(p.file(QStringLiteral("RepMod/") + removed)));
        p.w->reJianYi->setPlainText(QStringLiteral("半年后复查"));
        // Menu buttons 0, 1, 3 and 4 run the A4, B5, annotated A4 and annotated B5 reports.
        if (command == u"A4")
            p.w->mobMenuHeaders3Buttons0Click();
        else if (command == u"B5")
            p.w->mobMenuHeaders3Buttons1Click();
        else if (command == u"A4F")
            p.w->mobMenuHeaders3Buttons3Click();
        else
            p.w->mobMenuHeaders3Buttons4Click();
        QCOMPARE(p.f.messages().shown.size(), 1);
        QCOMPARE(p.f.messages().shown[0].kind, ui::MessageKind::Error);
        QCOMPARE(p.f.messages().shown[0].text, message);
        QVERIFY(p.f.services.reportPreview.shown.isEmpty());

        const sql::ResultSet row = p.f.dm->ADOConTemp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.value(0, QStringLiteral("xm")).toString(), QStringLiteral("王五"));
        QCOMPARE(row.value(0, QStringLiteral("xb")).toString(), QStringLiteral("女"));
        QVERIFY(row.value(0, QStringLiteral("JianYi")).toString().contains(QStringLiteral("半年后复查")));
        for (const char *empty : {"blzd", "lxdz", "BloodType"})
            QVERIFY2(row.value(0, QLatin1String(empty)).toString().isEmpty(), empty);
        // The screen's pixel size would print tiny at the printer's resolution.
        const QString findings = row.value(0, QStringLiteral("cssj")).toString();
        QVERIFY2(findings.contains(QStringLiteral("双乳皮温对称")) && findings.contains(QStringLiteral("font-size:12pt")),
                 qPrintable(findings));
        // Photos written: up to 12 plain or 5 annotated. For annotated reports, photo10 is filled
        // regardless. For A4F with 7 selected: photo1 to photo5 are filled, 6 to 9 empty, 10
        // filled, 11 and 12 empty.
        const int photos = std::min(selected, command.endsWith(u'F') ? 5 : 12);
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(row.value(0, QStringLiteral("photo%1").arg(k)).toByteArray().isEmpty(),
                     k > photos && !(command.endsWith(u'F') && k == 10));
        if (!command.endsWith(u'F')) {
            // For plain reports, photo12 holds img12.jpg's bytes only when at least twelve are
            // selected. With thirteen, the thirteenth is dropped.
            QFile twelfth(p.f.cd.examFolder(QStringLiteral("20240315-000001")) + QStringLiteral("/img12.jpg"));
            QVERIFY(twelfth.open(QIODevice::ReadOnly));
            QCOMPARE(row.value(0, QStringLiteral("photo12")).toByteArray() == twelfth.readAll(), selected >= 12);
        }
    }

    // An exported CD prints without a designer: every template the viewer picks reads only
    // columns its twelve-photo print row has.
    void stagedTemplatesServeTheViewersRow()
    {
        PrintFixture p(1, 0);
        const QStringList columns = p.f.dm->ADOConTemp.columnNames(QStringLiteral("PrintTempTable"));
        // The row's layout: 93 columns, photo1 to photo12 at positions 69 to 80, and Tip12 last.
        QCOMPARE(columns.size(), 93);
        QCOMPARE(columns.at(68), QStringLiteral("Reserve05"));
        QCOMPARE(columns.at(69), QStringLiteral("photo1"));
        QCOMPARE(columns.at(80), QStringLiteral("photo12"));
        QCOMPARE(columns.at(92), QStringLiteral("Tip12"));
        // A field reference in template text is a bracketed identifier. PAGE, TOTALPAGES, DATE and
        // TIME are allowed without a column.
        const QRegularExpression field(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\]"));
        const QStringList special = {QStringLiteral("PAGE"), QStringLiteral("TOTALPAGES"), QStringLiteral("DATE"),
                                     QStringLiteral("TIME")};
        QStringList files;
        // This covers the 30 starter templates: plain A4 and 16K for 0 to 9 photos, and annotated
        // for 1 to 5.
        for (int n = 0; n <= 9; ++n)
            files << QStringLiteral("A4-%1.frf").arg(n) << QStringLiteral("16K-%1.frf").arg(n);
        for (int n = 1; n <= 5; ++n)
            files << QStringLiteral("FA4-%1.frf").arg(n) << QStringLiteral("F16K-%1.frf").arg(n);
        for (const QString &name : files) {
            const report::ReportTemplate tpl = report::TemplateFile::load(p.file(QStringLiteral("RepMod/") + name));
            for (const report::Band &band : tpl.bands)
                for (const report::ReportObject &o : band.objects) {
                    QStringList used;
                    if (!o.column.isEmpty())
                        used << o.column;
                    for (auto it = field.globalMatch(o.text); it.hasNext();)
                        used << it.next().captured(1);
                    // Both bound columns and bracketed fields must name a row column, ignoring
                    // case. A failure names the file and the column.
                    for (const QString &c : used)
                        QVERIFY2(special.contains(c, Qt::CaseInsensitive) || columns.contains(c, Qt::CaseInsensitive),
                                 qPrintable(name + QStringLiteral(": ") + c));
                }
        }
    }

    void wordReport_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("kept") << int(ui::Yes);
        QTest::newRow("not kept") << int(ui::No);
    }
    void wordReport()
    {
        QFETCH(int, answer);
        PrintFixture p(3, 2);
        // The fake shell records the paths the report asks to open. The save-path chooser returns
        // a fixed target. The queued answer replies to the confirmation.
        testing::FakeShellService shell;
        Services().shell = &shell;
        p.w->reCSYJ->setPlainText(QStringLiteral("未见 异常"));
        const QString target = p.file(QStringLiteral("报告.docx"));
        p.w->setWordSavePathChooser([&](const QString &) { return target; });
        p.f.messages().answers.enqueue(answer);
        p.w->mxbWordPrint->click();

        // The document is opened once, from the data module's temp folder, under a name beginning
        // with the examination number and "(".
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(QFileInfo(shell.opened[0]).absolutePath(), QFileInfo(p.f.dm->tempDir()).absoluteFilePath());
        QVERIFY(QFileInfo(shell.opened[0]).fileName().startsWith(QStringLiteral("20240315-000001(")));
        QCOMPARE(p.f.messages().shown.size(), 1);
        QCOMPARE(p.f.messages().shown[0].caption, QStringLiteral("请您确认"));
        // The target and the opened file remain only when the answer is Yes. The print row is
        // emptied either way.
        QCOMPARE(QFile::exists(target), answer == ui::Yes);
        QCOMPARE(QFile::exists(shell.opened[0]), answer == ui::Yes);
        QCOMPARE(p.f.dm->ADOConTemp.scalar(QStringLiteral("SELECT count(*) FROM PrintTempTable")).toInt(), 0);
        if (answer != ui::Yes)
            return;
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray xml;
        // The docx is a zip archive, and word/document.xml holds the text. The two drawings are
        // the two selected images.
        for (const zip::ZipEntry &e : zip::ReadZip(f.readAll()))
            if (e.name == QLatin1String("word/document.xml"))
                xml = e.data;
        for (const char *text : {"王五", "双乳皮温对称", "未见 异常", "20240315-000001", "2024-03-15"})
            QVERIFY2(xml.contains(text), text);
        QCOMPARE(xml.count("<w:drawing>"), 2);
    }

    void wordReportWithoutExamination()
    {
        ViewerFixture f;
        TFrmMain &w = f.start();
        // Clears the start's notice, so only the commands' messages are counted.
        f.messages().shown.clear(); // the start's "no examination" notice
        w.mobMenuHeaders3Buttons2Click();
        w.mobMenuHeaders3Buttons0Click();
        // With no current examination, each of the two commands shows the same message once.
        QCOMPARE(f.messages().shown.size(), 2);
        for (const auto &m : f.messages().shown)
            QCOMPARE(m.text, QStringLiteral("无当前患者，此时无法执行打印操作！"));
    }
};

QTEST_MAIN(TestViewerPrint)
#include "tst_viewer_print.moc"
