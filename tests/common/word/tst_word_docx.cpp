/*
 * Tests FillDocx, which takes the bytes of a .docx and a DocxFill of text and picture replacements
 * and returns new bytes. Each test builds a small archive with the local helpers, fills it, and
 * reads the result back with zip::ReadZip. It then inspects the XML either as flattened paragraph
 * text through paragraphs() or as raw bytes where exact run markup matters. Data rows pin down the
 * text matching rules, while separate slots cover line splitting, formatting, headers, pictures,
 * an outside zip check and inputs that must throw word::DocxError.
 */
#include "common/word/DocxFiller.h"
#include "platform/zip/ZipArchive.h"
#include "tests/support/ReportSamples.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using word::DocxFill;
using word::FillDocx;

namespace {

// The namespace that the built documents declare for the w: prefix and that paragraphs() matches
// against; elements in other namespaces never count as paragraphs, text or breaks.
const char WordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Returns the data of the first member whose name matches exactly, or an empty array when none
// does, so a missing part turns into an empty paragraph list rather than a crash.
QByteArray part(const QList<zip::ZipEntry> &entries, const QString &name)
{
    for (const zip::ZipEntry &e : entries)
        if (e.name == name)
            return e.data;
    return {};
}

// A document as a word processor leaves it, its body given as raw XML.
QByteArray docxWithBody(const QString &body, const QString &header = {})
{
    // The content types have only a default for xml and there is no relationships part, so
    // everything a picture needs must be added by FillDocx. The section gives a page 11906 twips
    // wide with margins of 1000 and 906, a text width of 10000 twips that the picture test relies
    // on.
    QList<zip::ZipEntry> entries{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/></Types>"},
        {QStringLiteral("word/document.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"%1\">"
                        "<w:body>%2<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:left=\"1000\" "
                        "w:right=\"906\"/></w:sectPr></w:body></w:document>")
             .arg(QLatin1String(WordNs), body)
             .toUtf8()},
    };
    // The header part is written only when header text is given, wrapped in a single paragraph.
    if (!header.isEmpty())
        entries.append({QStringLiteral("word/header1.xml"),
                        QStringLiteral("<w:hdr xmlns:w=\"%1\"><w:p>%2</w:p></w:hdr>")
                            .arg(QLatin1String(WordNs), header)
                            .toUtf8()});
    return zip::WriteZip(entries);
}

// One paragraph per line of `paragraphs`, each given as runs of raw XML.
QByteArray docx(const QStringList &paragraphs, const QString &header = {})
{
    // Each entry is wrapped in <w:p> verbatim, so an entry may close and reopen the paragraph
    // itself to put a table between paragraphs, as the picture test does.
    QString body;
    for (const QString &p : paragraphs)
        body += QStringLiteral("<w:p>%1</w:p>").arg(p);
    return docxWithBody(body, header);
}

// The run's w:t carries no xml:space, so the runs FillDocx rewrites (marked preserve) can be told
// apart from the ones it leaves alone.
QString r(const QString &text, const QString &props = {})
{
    return QStringLiteral("<w:r>%1<w:t>%2</w:t></w:r>").arg(props, text);
}

// The paragraphs of a part as a reader sees them: text, "\n" for a line break, "[pic:cx]" for a
// picture with its width in EMU.
QStringList paragraphs(const QByteArray &xml)
{
    // A new entry starts at each w:p and everything else is appended to the last entry, so breaks,
    // text and extents must lie inside a paragraph.
    QStringList out;
    QXmlStreamReader reader(xml);
    // Character data counts only between a w:t start and its end; text in properties or elsewhere
    // is ignored.
    bool inText = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const bool w = reader.namespaceUri() == QLatin1String(WordNs);
        if (reader.isStartElement()) {
            // Extents are matched by local name in any namespace, because they sit in the drawing
            // namespace rather than w:; their cx width in EMU is what the picture test compares.
            if (w && reader.name() == u"p")
                out << QString();
            else if (w && reader.name() == u"t")
                inText = true;
            else if (w && reader.name() == u"br")
                out.last() += QLatin1Char('\n');
            else if (reader.name() == u"extent")
                out.last() += QStringLiteral("[pic:%1]").arg(reader.attributes().value(QStringLiteral("cx")));
        } else if (reader.isEndElement() && w && reader.name() == u"t") {
            inText = false;
        } else if (reader.isCharacters() && inText) {
            out.last() += reader.text();
        }
    }
    // A parse error becomes a last entry, so any comparison fails and shows the reader's message.
    if (reader.hasError())
        out << QStringLiteral("XML error: ") + reader.errorString();
    return out;
}

} // namespace

// Filling a document's placeholders: what a reader of the filled file finds in its XML.
class TestWordDocx : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one paragraph's runs, filled with the pairs set in texts(); keys absent from a
    // row's document simply go unused.
    void texts_data()
    {
        QTest::addColumn<QString>("runs");     // one paragraph's runs
        QTest::addColumn<QString>("expected"); // its text afterwards, "¶" between paragraphs

        QTest::newRow("one run") << r(QStringLiteral("姓名：{xm}")) << QStringLiteral("姓名：张三");
        // Keys are stored in lower case, yet "{XM}" and "{Xb}" are both replaced.
        QTest::newRow("any letter case") << r(QStringLiteral("{XM}/{Xb}")) << QStringLiteral("张三/女");
        // The placeholder is cut into "{x", "m" and "}" over three runs, the first one bold; the
        // value must still be found and the text on either side kept.
        QTest::newRow("split over runs")
            << r(QStringLiteral("a {x"), QStringLiteral("<w:rPr><w:b/></w:rPr>")) + r(QStringLiteral("m")) +
                   r(QStringLiteral("} b"))
            << QStringLiteral("a 张三 b");
        QTest::newRow("every occurrence") << r(QStringLiteral("{xm}{xm}")) << QStringLiteral("张三张三");
        // A letter before the first placeholder and an underscore after the second leave both
        // unmatched, while the ideographs in the next row do not block a match.
        QTest::newRow("not a whole word") << r(QStringLiteral("a{xm} {xm}_")) << QStringLiteral("a{xm} {xm}_");
        QTest::newRow("beside ideographs") << r(QStringLiteral("姓名{xm}先生")) << QStringLiteral("姓名张三先生");
        // "{jcxm}" becomes the text "{xb}", which is not replaced again, while the real "{xb}"
        // after the bar is.
        QTest::newRow("value looks like a placeholder")
            << r(QStringLiteral("{jcxm}|{xb}")) << QStringLiteral("{xb}|女");
        // Both "^p" and "^P" split the value, and because it ends in a marker the closing bracket
        // ends up in a third paragraph of its own: "[第一行", "第二行", "]".
        QTest::newRow("line-break marker: a paragraph each")
            << r(QStringLiteral("[{cssj}]")) << QStringLiteral("[第一行¶第二行¶]");
        // Inside a hyperlink, and in the next row in a paragraph holding section properties, the
        // same markers become w:br line breaks within one paragraph instead.
        QTest::newRow("line-break marker inside a link: a line break")
            << QStringLiteral("<w:hyperlink w:anchor=\"a\">%1</w:hyperlink>").arg(r(QStringLiteral("[{cssj}]")))
            << QStringLiteral("[第一行\n第二行\n]");
        QTest::newRow("line-break marker where a section ends: a line break")
            << QStringLiteral("<w:pPr><w:sectPr/></w:pPr>") + r(QStringLiteral("[{cssj}]"))
            << QStringLiteral("[第一行\n第二行\n]");
        // The value's angle brackets and ampersand must be escaped on output so that they read
        // back as the same text.
        QTest::newRow("markup in a value") << r(QStringLiteral("{lczd}")) << QStringLiteral("a<b & c>d");
        QTest::newRow("unknown placeholder") << r(QStringLiteral("{jcys}")) << QStringLiteral("{jcys}");
        // An empty value removes the placeholder and keeps the spaces on both sides of it.
        QTest::newRow("empty value") << r(QStringLiteral("x {cssj2}.")) << QStringLiteral("x .");
        // Template entities are decoded before matching, so the neighbours of the placeholder read
        // back as plain angle brackets.
        QTest::newRow("entity in the template") << r(QStringLiteral("&lt;{xm}&gt;")) << QStringLiteral("<张三>");
    }
    void texts()
    {
        QFETCH(QString, runs);
        QFETCH(QString, expected);
        DocxFill fill;
        fill.texts = {{QStringLiteral("{xm}"), QStringLiteral("张三")},
                      {QStringLiteral("{xb}"), QStringLiteral("女")},
                      {QStringLiteral("{jcxm}"), QStringLiteral("{xb}")},
                      {QStringLiteral("{cssj}"), QStringLiteral("第一行^p第二行^P")},
                      {QStringLiteral("{cssj2}"), QString()},
                      {QStringLiteral("{lczd}"), QStringLiteral("a<b & c>d")}};
        // The result is rebuilt from the filled archive and its paragraphs are joined with "¶" to
        // compare against a single expected string.
        const QList<zip::ZipEntry> out = zip::ReadZip(FillDocx(docx({runs}), fill));
        QCOMPARE(paragraphs(part(out, QStringLiteral("word/document.xml"))).join(QStringLiteral("¶")), expected);
    }

    // Each line of a text with line breaks is a paragraph of its own with the formatting of the
    // placeholder's paragraph and run, in a table cell as well; the text after the placeholder
    // stays in the last one.
    void linesAreParagraphsAlike()
    {
        DocxFill fill;
        fill.texts = {{QStringLiteral("{cssj}"), QStringLiteral("一^p二^p三")}};
        // The first-line indent and the bold run properties must be copied to every new line's
        // paragraph and run.
        const QString props = QStringLiteral("<w:pPr><w:ind w:firstLine=\"420\"/></w:pPr>");
        const QString bold = QStringLiteral("<w:rPr><w:b/></w:rPr>");
        const QString cell = QStringLiteral("<w:tbl><w:tr><w:tc><w:p>%1</w:p></w:tc></w:tr></w:tbl>")
                                 .arg(props + r(QStringLiteral("{cssj}。"), bold) + r(QStringLiteral("尾")));
        const QByteArray in = docxWithBody(
            cell + QStringLiteral("<w:p>%1</w:p>").arg(props + r(QStringLiteral("前{cssj}"), bold) + r(QStringLiteral("尾"))));
        const QByteArray xml = part(zip::ReadZip(FillDocx(in, fill)), QStringLiteral("word/document.xml"));
        QCOMPARE(paragraphs(xml),
                 (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三。尾"),
                              QStringLiteral("前一"), QStringLiteral("二"), QStringLiteral("三尾")}));
        // Each new line repeats the paragraph's pPr and the run's rPr and writes its text with
        // xml:space="preserve"; the line "二" occurs once in the cell and once in the body, hence a
        // count of 2.
        const QString line = QStringLiteral("<w:p>%1<w:r>%2<w:t xml:space=\"preserve\">%3</w:t></w:r></w:p>");
        QCOMPARE(QString::fromUtf8(xml).count(line.arg(props, bold, QStringLiteral("二"))), 2);
        // The last line keeps the bold run, and the untouched "尾" run still follows it in the same
        // paragraph.
        QVERIFY2(xml.contains(QStringLiteral("<w:p>%1<w:r>%2<w:t xml:space=\"preserve\">三</w:t></w:r><w:r><w:t>尾</w:t>")
                                  .arg(props, bold)
                                  .toUtf8()),
                 xml.constData());
    }

    // The run's formatting stays with the replaced text and the text around it is kept.
    void formattingAndSurroundingsKept()
    {
        DocxFill fill;
        // The value's leading and trailing spaces survive only because the rewritten run is marked
        // xml:space="preserve".
        fill.texts = {{QStringLiteral("{xm}"), QStringLiteral(" 张 三 ")}};
        const QString bold = QStringLiteral("<w:rPr><w:b/></w:rPr>");
        const QByteArray in = docx({r(QStringLiteral("前{xm}后"), bold) + r(QStringLiteral("尾"))});
        const QByteArray xml = part(zip::ReadZip(FillDocx(in, fill)), QStringLiteral("word/document.xml"));
        // The following "尾" run is matched byte for byte, showing that runs without a placeholder
        // are not rewritten.
        QVERIFY2(xml.contains(QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">前 张 三 后</w:t></w:r>"
                                             "<w:r><w:t>尾</w:t></w:r>")
                                  .toUtf8()),
                 xml.constData());
    }

    // The header spells the placeholder "{Hospital}" while the key is lower case, so header parts
    // get the same case-insensitive matching as the body.
    void headersToo()
    {
        DocxFill fill;
        fill.texts = {{QStringLiteral("{hospital}"), QStringLiteral("第一医院")}};
        const QList<zip::ZipEntry> out =
            zip::ReadZip(FillDocx(docx({r(QStringLiteral("{hospital}"))}, r(QStringLiteral("{Hospital}"))), fill));
        QCOMPARE(paragraphs(part(out, QStringLiteral("word/document.xml"))), QStringList{QStringLiteral("第一医院")});
        QCOMPARE(paragraphs(part(out, QStringLiteral("word/header1.xml"))), QStringList{QStringLiteral("第一医院")});
    }

    // Pictures go where their placeholders are, as big as their cell (or the text width) allows,
    // with the media, relationship and content type a reader needs; a picture without a
    // placeholder goes nowhere, a placeholder without a picture is emptied.
    void pictures()
    {
        // The cell is 3216 twips wide, and its italic placeholder keeps the brackets around it.
        const QString cell = QStringLiteral("<w:tbl><w:tr><w:tc><w:tcPr><w:tcW w:w=\"3216\" w:type=\"dxa\"/></w:tcPr>"
                                            "<w:p>%1</w:p></w:tc></w:tr></w:tbl>")
                                 .arg(r(QStringLiteral("[{pic1:img}]"), QStringLiteral("<w:rPr><w:i/></w:rPr>")));
        // The table sits between paragraphs; the helper wraps each entry in <w:p>, so close it.
        const QByteArray in = docx({r(QStringLiteral("{pic2:IMG}")) + QStringLiteral("</w:p>") + cell +
                                        QStringLiteral("<w:p>") + r(QStringLiteral("{pic3:img}")),
                                    r(QStringLiteral("x"))});
        DocxFill fill;
        // Four cases: pic1 640×480 goes into the cell, pic2 2000×1000 matches "{pic2:IMG}" despite
        // the case, pic3 holds bytes that are no image, and pic4 has no placeholder at all.
        fill.pictures = {{QStringLiteral("{pic1:img}"), testing::MakeJpeg(640, 480)},
                         {QStringLiteral("{pic2:img}"), testing::MakeJpeg(2000, 1000)},
                         {QStringLiteral("{pic3:img}"), QByteArray("no picture")},
                         {QStringLiteral("{pic4:img}"), testing::MakeJpeg(64, 48)}};
        // Widths in EMU are 635 per twip: pic2 gets 10000 × 635 = 6350000, and pic1 gets (3216 −
        // 216) × 635 = 3000 × 635 = 1905000.
        const QList<zip::ZipEntry> out = zip::ReadZip(FillDocx(in, fill));
        // pic2 is limited by the text width (11906 - 1000 - 906 twips), pic1 by its cell (3216
        // less the cell padding), pic3 is no picture.
        QCOMPARE(paragraphs(part(out, QStringLiteral("word/document.xml"))),
                 (QStringList{QStringLiteral("[pic:%1]").arg(10000 * 635), QStringLiteral("[[pic:%1]]").arg(3000 * 635),
                              QString(), QStringLiteral("x")}));
        // Exactly two media files are expected, as pic3 and pic4 add none, and each must begin
        // with the JPEG start-of-image bytes.
        int media = 0;
        for (const zip::ZipEntry &e : out)
            if (e.name.startsWith(QStringLiteral("word/media/"))) {
                ++media;
                QVERIFY(e.data.startsWith("\xFF\xD8"));
            }
        QCOMPARE(media, 2);
        // There is one image relationship per placed picture, and the jpeg content type is new
        // because the template declared only xml.
        const QByteArray rels = part(out, QStringLiteral("word/_rels/document.xml.rels"));
        QCOMPARE(rels.count("relationships/image\""), 2);
        QVERIFY(part(out, QStringLiteral("[Content_Types].xml")).contains("Extension=\"jpeg\""));
        // The drawing replaces the text inside the placeholder's run, so it keeps that run's
        // italic properties.
        QVERIFY(part(out, QStringLiteral("word/document.xml")).contains("<w:r><w:rPr><w:i/></w:rPr><w:drawing>"));
    }

    // What another program's reader makes of the container: every member with a good checksum.
    void anotherReaderAcceptsTheFile()
    {
        DocxFill fill;
        fill.texts = {{QStringLiteral("{xm}"), QStringLiteral("张三")}};
        fill.pictures = {{QStringLiteral("{pic1:img}"), testing::MakeJpeg(64, 48)}};
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("out.docx")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(FillDocx(docx({r(QStringLiteral("{xm}{pic1:img}"))}), fill));
        f.close();
        // Python's zipfile.testzip returns None only when every member's checksum matches; the
        // script then prints the member count.
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                 QStringLiteral("import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                                                "assert z.testzip() is None; print(len(z.namelist()))"),
                                                 f.fileName()});
        // The test is skipped if python3 cannot start, runs past 30 seconds or crashes; a failed
        // assert exits with a nonzero code and still fails the test.
        if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit)
            QSKIP("python3 is not available");
        QCOMPARE(python.exitCode(), 0);
        // Four members: the two the helper wrote, plus one image and the relationships part.
        QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("4"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        // It begins with the zip signature letters but is no archive.
        QTest::newRow("no zip") << QByteArray("PK not really");
        QTest::newRow("no main text") << zip::WriteZip({{QStringLiteral("a.xml"), "<a/>"}});
        // Its elements are never closed, so the XML cannot be parsed.
        QTest::newRow("broken XML") << zip::WriteZip(
            {{QStringLiteral("word/document.xml"), "<w:document xmlns:w=\"x\"><w:body>"}});
        // Both names are 17 characters, so the in-place replace keeps every offset and size in the
        // archive valid, and only the name now points outside the archive.
        QTest::newRow("member outside") << zip::WriteZip({{QStringLiteral("word/document.xml"), "<a/>"}}).replace(
            "word/document.xml", "../d/document.xml");
    }
    void refusals()
    {
        QFETCH(QByteArray, file);
        // Every row must throw word::DocxError, even with a fill holding one text replacement.
        QVERIFY_THROWS_EXCEPTION(word::DocxError, FillDocx(file, DocxFill{{{QStringLiteral("{xm}"), QStringLiteral("x")}}, {}}));
    }
};

QTEST_MAIN(TestWordDocx)
#include "tst_word_docx.moc"
