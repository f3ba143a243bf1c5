/*
 * Tests the report layer around FillDocx: choosing a Word-n.docx template by image count, turning
 * a result row and chosen images into a DocxFill with WordReportFill, naming the output, and the
 * full run of RunWordReport. Fakes take the place of the shell that opens documents and of the
 * message service, whose queued answers drive the keep question and whose shown list records every
 * box. RunWordReport fills the template into the output folder and opens it there. It then asks
 * whether to keep the file, writes it to the path chooseSavePath returns, and leaves the temporary
 * file only when that file is the user's only copy.
 */
#include "common/Services.h"
#include "common/word/WordReport.h"
#include "platform/zip/ZipArchive.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/FakeShellService.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"
#include "common/templates/WordTemplates.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Kept as a QString because QXmlStreamAttributes::value looks attributes up by namespace and name
// strings.
const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// Returns "<absent>" when the key is missing, so a placeholder left out of the fill can be told
// apart from one set to an empty string.
QString valueOf(const word::DocxFill &fill, const QString &placeholder)
{
    for (const auto &[key, value] : fill.texts)
        if (key == placeholder)
            return value;
    return QStringLiteral("<absent>");
}

// Gives the text's size in GB18030, the unit the findings pieces are measured in: ASCII letters
// take one byte each.
int gbBytes(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return int(QByteArray(encoder.encode(text)).size());
}

// A one-row result set addressed by column name; nl is an integer that the fill must format as
// "42", and jcsj is what {jcrq} shows.
sql::ResultSet printRow(const QString &cssj, const QString &csyj)
{
    sql::ResultSet row;
    row.columns = {QStringLiteral("jcbh"), QStringLiteral("xm"), QStringLiteral("jcsj"), QStringLiteral("nl"),
                   QStringLiteral("cssj"), QStringLiteral("csyj"), QStringLiteral("usgCJ")};
    row.rows.append({QStringLiteral("20240315-000001"), QStringLiteral("张三"), QStringLiteral("2024-03-15"), 42,
                     cssj, csyj, QStringLiteral("某厂")});
    return row;
}

// Missing parent folders are created first; returns true only when the file opened and every byte
// was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An application folder with a Word template, a temporary folder and a desktop that opens what it
// is given; request() is a report on its examination with the given findings.
struct WordReportRun
{
    // Members are built in declaration order: the app folder, then the scoped services, then the
    // shell fake that the constructor installs into Services().
    testing::TestAppFolder folder;
    testing::ScopedServices services;
    testing::FakeShellService shell;

    // A failed template write is recorded in templateWritten, which each test checks before going
    // on.
    explicit WordReportRun(const QString &templateName, const QByteArray &docx)
    {
        Services().shell = &shell;
        templateWritten = writeFile(folder.file(QStringLiteral("RepMod/") + templateName), docx);
        QDir().mkpath(folder.file(QStringLiteral("tmp")));
    }
    // Builds a request with the fixed number and the given findings; chooseSavePath, now and
    // images are left for the caller to set.
    WordReportRequest request(const QString &findings) const
    {
        WordReportRequest r;
        r.appDir = folder.path();
        r.outputDir = folder.file(QStringLiteral("tmp"));
        r.jcbh = QStringLiteral("20240315-000001");
        r.printRow = printRow(findings, QStringLiteral("意见"));
        return r;
    }
    bool templateWritten = false;
};

} // namespace

// The Word report: which template, what goes into its placeholders, and the document's way
// from the temporary folder to where the user keeps it.
class TestWordReport : public QObject
{
    Q_OBJECT

private slots:
    // count is the number of chosen images and present is the single template written, if any.
    // Counts above nine fall back to Word-9; a missing template yields an empty path and a message
    // whose wording differs once the count has been capped.
    void templateChoice_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("present"); // the one Word-n.docx in RepMod, -1 for none
        QTest::addColumn<QString>("expected"); // file name, or the message

        QTest::newRow("none chosen") << 0 << 0 << QStringLiteral("Word-0.docx");
        QTest::newRow("nine") << 9 << 9 << QStringLiteral("Word-9.docx");
        QTest::newRow("eleven take nine") << 11 << 9 << QStringLiteral("Word-9.docx");
        QTest::newRow("three missing") << 3 << -1
                                       << QStringLiteral("错误，找不到3幅图片的报告模板\r\r请酌情增减图片数量！");
        QTest::newRow("eleven, nine missing") << 11 << 8
                                              << QStringLiteral("错误，找不到9幅照片的报告模板\r\r请酌情减少图片数量！");
    }
    void templateChoice()
    {
        QFETCH(int, count);
        QFETCH(int, present);
        QFETCH(QString, expected);
        QTemporaryDir app;
        // With -1, RepMod is never created. The templates hold only "x", because the choice looks
        // only at whether the file exists.
        if (present >= 0)
            QVERIFY(writeFile(app.filePath(QStringLiteral("RepMod/Word-%1.docx").arg(present)), "x"));
        const TemplateChoice choice = ChooseReportTemplate(app.path(), WordTemplateFamily(), count);
        // A row's expected value is a file name when it ends in .docx, and the exact error text
        // otherwise.
        if (expected.endsWith(QStringLiteral(".docx"))) {
            QCOMPARE(choice.error, QString());
            QCOMPARE(QFileInfo(choice.path).fileName(), expected);
        } else {
            QCOMPARE(choice.error, expected);
            QVERIFY(choice.path.isEmpty());
        }
    }

    // 500 letters with a space after every 50th make 510 characters. Removing the spaces leaves
    // 500 GB18030 bytes, cut into pieces of 240 + 240 + 20. The later places are present but
    // empty, and {cssj7} is missing from the fill.
    void findingsAndDiagnosisPieces()
    {
        // 500 letters with spaces the findings lose; the diagnosis keeps its spaces.
        QString findings;
        for (int i = 0; i < 500; ++i)
            findings += i % 50 == 49 ? QStringLiteral("a ") : QStringLiteral("a");
        const word::DocxFill fill = WordReportFill(printRow(findings, QStringLiteral(" 乳腺 增生\n复查 ")), {});
        QCOMPARE(gbBytes(valueOf(fill, QStringLiteral("{cssj}"))), 240);
        QCOMPARE(gbBytes(valueOf(fill, QStringLiteral("{cssj2}"))), 240);
        QCOMPARE(gbBytes(valueOf(fill, QStringLiteral("{cssj3}"))), 20);
        for (const char *emptied : {"{cssj4}", "{cssj5}", "{cssj6}", "{csyj2}", "{csyj6}"})
            QCOMPARE(valueOf(fill, QString::fromLatin1(emptied)), QString());
        QCOMPARE(valueOf(fill, QStringLiteral("{cssj7}")), QStringLiteral("<absent>"));
        // The diagnosis is trimmed at both ends, keeps its inner space, and its newline becomes
        // the "^p" marker.
        QCOMPARE(valueOf(fill, QStringLiteral("{csyj}")), QStringLiteral("乳腺 增生^p复查"));
        QCOMPARE(valueOf(fill, QStringLiteral("{jcrq}")), QStringLiteral("2024-03-15"));
        QCOMPARE(valueOf(fill, QStringLiteral("{nl}")), QStringLiteral("42"));
        QCOMPARE(valueOf(fill, QStringLiteral("{usgCJ}")), QStringLiteral("某厂"));

        // Seven pieces reach "{cssj7}", which only a template that has it shows.
        const word::DocxFill longer = WordReportFill(printRow(QString(1500, QLatin1Char('b')), QString()), {});
        QCOMPARE(gbBytes(valueOf(longer, QStringLiteral("{cssj7}"))), 60);
    }

    // A findings text of far more pieces than the template has places for comes out whole, in
    // order, whether the template is a starter one or has only some of the numbered places.
    void longFindingsComeOutWhole_data()
    {
        // A non-empty value replaces the starter template's run of six findings places; an empty
        // one keeps the template as shipped.
        QTest::addColumn<QString>("places"); // what stands in the template for the findings; "" as shipped
        QTest::newRow("starter template") << QString();
        QTest::newRow("only the first place") << QStringLiteral("{cssj}");
        QTest::newRow("from the second place on, with a gap") << QStringLiteral("{CSSJ2}{cssj5}");
    }
    void longFindingsComeOutWhole()
    {
        QFETCH(QString, places);
        QString findings, expected;
        // 160 lines each end in "\r". The expected text drops their spaces and joins them with
        // "\n", and chop removes the final newline because the last line makes no further
        // paragraph.
        for (int line = 1; line <= 160; ++line) {
            const QString text = QStringLiteral("第%1行：右乳外上象限见低回声结节 约%2cm×%3cm，边界清。")
                                     .arg(line)
                                     .arg(line % 7 + 1)
                                     .arg(line % 5 + 1);
            findings += text + QLatin1Char('\r');
            expected += QString(text).remove(QLatin1Char(' ')) + QLatin1Char('\n');
        }
        expected.chop(1);

        // The starter Word-0.docx from the built-in template set, edited below when places is
        // given.
        QByteArray docx = starter::wordTemplateFiles().value(QStringLiteral("Word-0.docx"));
        if (!places.isEmpty()) {
            QList<zip::ZipEntry> entries = zip::ReadZip(docx);
            for (zip::ZipEntry &e : entries)
                if (e.name == QLatin1String("word/document.xml"))
                    e.data.replace("{cssj}{cssj2}{cssj3}{cssj4}{cssj5}{cssj6}", places.toUtf8());
            docx = zip::WriteZip(entries);
        }
        WordReportRun run(QStringLiteral("Word-0.docx"), docx);
        QVERIFY(run.templateWritten);
        // The Yes answers the keep question, and chooseSavePath returns target, so RunWordReport
        // must return target as well.
        run.services.messages.answers.enqueue(ui::Yes);
        WordReportRequest request = run.request(findings);
        const QString target = run.folder.file(QStringLiteral("报告.docx"));
        request.chooseSavePath = [&](const QString &) { return target; };
        QCOMPARE(RunWordReport(request), target);

        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString xml;
        for (const zip::ZipEntry &e : zip::ReadZip(f.readAll()))
            if (e.name == QLatin1String("word/document.xml"))
                xml = QString::fromUtf8(e.data);
        // The findings as the word processor shows them: a paragraph per line, each indented
        // as the template's findings paragraph.
        QStringList shown;
        QStringList indents;
        QXmlStreamReader reader(xml);
        // Elements are compared by local name only here, and any other start or end element clears
        // inText, so only characters directly inside w:t are collected.
        bool inText = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == u"p") {
                shown << QString();
                indents << QString();
            } else if (reader.isStartElement() && reader.name() == u"ind") {
                indents.last() = reader.attributes().value(WordNs, QStringLiteral("firstLine")).toString();
            } else if (reader.isStartElement() && reader.name() == u"br") {
                shown.last() += QLatin1Char('\n');
            } else if (reader.isStartElement() || reader.isEndElement()) {
                inText = reader.isStartElement() && reader.name() == u"t";
            } else if (reader.isCharacters() && inText) {
                shown.last() += reader.text();
            }
        }
        QVERIFY(!reader.hasError());
        // The findings must not open the document, and all 160 lines must follow one another in
        // order, each in its own paragraph with the template's first-line indent of 420.
        const qsizetype first = shown.indexOf(QRegularExpression(QStringLiteral("第1行：.*")));
        QVERIFY(first > 0);
        QCOMPARE(shown.mid(first, 160).join(QLatin1Char('\n')), expected);
        QCOMPARE(indents.mid(first, 160), QStringList(160, QStringLiteral("420")));
        // No findings place may remain in any letter case, including numbered places the text did
        // not need.
        QVERIFY(!xml.contains(QStringLiteral("{cssj"), Qt::CaseInsensitive));
    }

    // The first nine chosen images, in the order given; one that cannot be read gives nothing.
    void pictures()
    {
        testing::TestAppFolder folder;
        QStringList chosen;
        // Eleven paths are chosen but the second file is never written; image k measures 8k×6k
        // pixels, so each entry is distinct.
        for (int k = 1; k <= 11; ++k) {
            chosen << folder.file(QStringLiteral("%1.jpg").arg(k));
            if (k != 2)
                QVERIFY(writeFile(chosen.last(), testing::MakeJpeg(8 * k, 6 * k)));
        }
        // Only the first nine are kept, keyed {pic1:img} to {pic9:img} in order. The unreadable
        // file gives empty data rather than being skipped, so the pictures after it keep their
        // numbers.
        const word::DocxFill fill = WordReportFill(printRow({}, {}), chosen);
        QCOMPARE(fill.pictures.size(), 9);
        for (int k = 1; k <= 9; ++k) {
            QCOMPARE(fill.pictures[k - 1].first, QStringLiteral("{pic%1:img}").arg(k));
            QCOMPARE(fill.pictures[k - 1].second, k == 2 ? QByteArray() : testing::MakeJpeg(8 * k, 6 * k));
        }
    }

    // A row fixes the shell's success, the answer to the keep question and whether the save dialog
    // returns a path, then states the resulting last message and which files exist.
    void keepDiscardOrFail_data()
    {
        QTest::addColumn<bool>("shellAccepts");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chooses");
        QTest::addColumn<QString>("message"); // the last box shown
        QTest::addColumn<bool>("kept");       // a copy where the user chose
        QTest::addColumn<bool>("tempLeft");   // the document in the temporary folder

        // The question every row that opens the document ends on; the shell failure row ends on
        // its own error instead.
        const QString question = QStringLiteral("Word报告生成成功，您是否要保存？\r\r请您不要直接关闭Word窗口，"
                                                "推荐使用本系统进行控制！\r\r是-保存；否、取消-不保存");
        // Once kept elsewhere or declined, the document leaves the temporary folder.
        QTest::newRow("kept") << true << int(ui::Yes) << true << question << true << false;
        QTest::newRow("kept, dialog cancelled") << true << int(ui::Yes) << false << question << false << false;
        QTest::newRow("not kept") << true << int(ui::No) << true << question << false << false;
        QTest::newRow("cancelled") << true << int(ui::Cancel) << true << question << false << false;
        QTest::newRow("no word processor") << false << int(ui::Yes) << true
                                           << QStringLiteral("启动Word失败，请确认您的电脑中安装有Word2000！") << false
                                           << false;
    }
    void keepDiscardOrFail()
    {
        QFETCH(bool, shellAccepts);
        QFETCH(int, answer);
        QFETCH(bool, chooses);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        QFETCH(bool, tempLeft);

        testing::TestAppFolder folder;
        testing::ScopedServices services;
        testing::FakeShellService shell;
        // With accept false the fake shell reports a failure to open the document.
        shell.accept = shellAccepts;
        Services().shell = &shell;
        QVERIFY(writeFile(folder.file(QStringLiteral("RepMod/Word-2.docx")),
                          starter::wordTemplateFiles().value(QStringLiteral("Word-2.docx"))));
        QVERIFY(writeFile(folder.file(QStringLiteral("a.jpg")), testing::MakeJpeg(64, 48)));
        QVERIFY(QDir().mkpath(folder.file(QStringLiteral("tmp"))));
        services.messages.answers.enqueue(answer);

        WordReportRequest request;
        request.appDir = folder.path();
        request.outputDir = folder.file(QStringLiteral("tmp"));
        request.jcbh = QStringLiteral("20240315-000001");
        // A count of 2 picks Word-2.docx, and both chosen images are the same file, so a kept
        // document holds two drawings.
        request.selectedCount = 2;
        request.printRow = printRow(QStringLiteral("所见"), QStringLiteral("意见"));
        request.chosenImages = {folder.file(QStringLiteral("a.jpg")), folder.file(QStringLiteral("a.jpg"))};
        // A fixed clock makes the temporary name predictable: the number followed by the time,
        // down to milliseconds, in brackets.
        request.now = [] { return QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 7)); };
        const QString target = folder.file(QStringLiteral("kept/报告.docx"));
        QDir().mkpath(folder.file(QStringLiteral("kept")));
        QString suggested;
        // Records the suggested name; returning an empty string stands for a cancelled dialog.
        request.chooseSavePath = [&](const QString &name) {
            suggested = name;
            return chooses ? target : QString();
        };
        const QString result = RunWordReport(request);

        const QString temp = folder.file(QStringLiteral("tmp/20240315-000001(20240315093005007).docx"));
        // The temporary file is opened exactly once, even in the row where the shell refuses.
        QCOMPARE(shell.opened, QStringList{temp});
        QCOMPARE(services.messages.shown.last().text, message);
        QCOMPARE(QFile::exists(temp), tempLeft);
        QCOMPARE(QFile::exists(target), kept);
        QCOMPARE(result, kept ? target : QString());
        // The suggested name is checked only in rows where the save dialog is reached.
        if (answer == ui::Yes && shellAccepts)
            QCOMPARE(suggested, QFileInfo(temp).fileName());
        // A kept copy must be the filled document: row values present, two drawings, and no
        // picture placeholder left.
        if (kept) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<zip::ZipEntry> entries = zip::ReadZip(f.readAll());
            QByteArray xml;
            for (const zip::ZipEntry &e : entries)
                if (e.name == QLatin1String("word/document.xml"))
                    xml = e.data;
            QVERIFY(xml.contains(QStringLiteral("张三").toUtf8()));
            QVERIFY(xml.contains(QStringLiteral("所见").toUtf8()));
            QCOMPARE(xml.count("<w:drawing>"), 2);
            QVERIFY(!xml.contains("{pic"));
        }
    }

    // Kept, but not elsewhere: the document in the temporary folder is then the user's only copy
    // and stays (a target that cannot be written, or that very file chosen as the target).
    void keptInPlaceOrUnsaved_data()
    {
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("target cannot be written") << false;
        QTest::newRow("the temporary file itself") << true;
    }
    // The temporary file must stay in both rows; the result is the temporary path when it was
    // chosen as the target, and empty when the write failed.
    void keptInPlaceOrUnsaved()
    {
        QFETCH(bool, sameFile);
        WordReportRun run(QStringLiteral("Word-0.docx"), starter::wordTemplateFiles().value(QStringLiteral("Word-0.docx")));
        QVERIFY(run.templateWritten);
        run.services.messages.answers.enqueue(ui::Yes);
        WordReportRequest request = run.request(QStringLiteral("所见"));
        request.now = [] { return QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 7)); };
        const QString temp = run.folder.file(QStringLiteral("tmp/20240315-000001(20240315093005007).docx"));
        // The "missing" folder is never created, so writing the target fails.
        const QString target = sameFile ? temp : run.folder.file(QStringLiteral("missing/报告.docx"));
        request.chooseSavePath = [&](const QString &) { return target; };
        const QString result = RunWordReport(request);
        QVERIFY(QFile::exists(temp));
        QCOMPARE(result, sameFile ? temp : QString());
        // The error names the target with native separators.
        if (!sameFile)
            QCOMPARE(run.services.messages.shown.last().text,
                     QStringLiteral("错误，无法保存Word报告：\r\r") + QDir::toNativeSeparators(target));
    }

    // Bytes that are no archive in place of Word-0.docx must produce exactly one message naming
    // the template, and nothing may be opened.
    void damagedTemplate()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        testing::FakeShellService shell;
        Services().shell = &shell;
        QVERIFY(writeFile(folder.file(QStringLiteral("RepMod/Word-0.docx")), "not a document"));
        WordReportRequest request;
        request.appDir = folder.path();
        request.outputDir = folder.path();
        request.jcbh = QStringLiteral("20240315-000001");
        RunWordReport(request);
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown[0].text,
                 QStringLiteral("错误，Word不能打开文件：\r\r") +
                     QDir::toNativeSeparators(folder.file(QStringLiteral("RepMod/Word-0.docx"))) +
                     QStringLiteral("\r\r请确认您电脑中安装有Word2000"));
        QVERIFY(shell.opened.isEmpty());
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("jcbh");
        QTest::addColumn<QString>("name");
        QTest::newRow("number") << QStringLiteral("20240315-000001")
                                << QStringLiteral("20240315-000001(20240315093005007).docx");
        // A number that holds path parts is not used; a fixed prefix takes its place, so no path
        // reaches the file name.
        QTest::newRow("path in the number") << QStringLiteral("../x") << QStringLiteral("Word报告(20240315093005007).docx");
    }
    void fileNames()
    {
        QFETCH(QString, jcbh);
        QFETCH(QString, name);
        // Both rows share one time, so only the number part of the name differs.
        QCOMPARE(WordReportFileName(jcbh, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5, 7))), name);
    }
};

QTEST_MAIN(TestWordReport)
#include "tst_word_report.moc"
