/*
 * Tests the report engine end to end. Templates built in code or by the sample helpers are filled
 * from small in-memory result sets, or from one row written into a temporary print database, and
 * prepared into pages at a fixed print time. The pages are then checked item by item, rendered to
 * images, written to PDF, or saved and reloaded as template files. The anonymous-namespace helpers
 * build data and templates and collect the texts of named items across pages. prepare() can decode
 * pictures during preparation or lay out first and place them afterwards, so the picture tests run
 * both ways. initTestCase must succeed first, because printRow and the file tests write into
 * m_dir.
 */
#include "common/BlankDatabase.h"
#include "common/Helpers.h"
#include "platform/report/Expressions.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "tests/support/ReportSamples.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace report;
using namespace testing;

namespace {

// Fixed print time, so [DATE] and [TIME] expand to known text: the expressions table expects
// "2024-06-01 09:15:00" from it.
const QDateTime kPrintTime(QDate(2024, 6, 1), QTime(9, 15, 0));

// Rows are matched to columns by position. An empty row list gives a source that has columns but
// no records, as emptySourcePrintsNoDataBand needs.
sql::ResultSet table(const QStringList &columns, const QList<QVariantList> &rows)
{
    sql::ResultSet rs;
    rs.columns = columns;
    rs.rows = rows;
    return rs;
}

// Prepared at once, or laid out first with its pictures placed once they are decoded (as a
// print does while a worker decodes).
PreparedReport prepare(const ReportTemplate &tpl, const sql::ResultSet &data, bool picturesLater = false)
{
    PrepareOptions options;
    options.printTime = kPrintTime;
    options.picturesLater = picturesLater;
    // With picturesLater set, preparation leaves the pictures for placePictures to fill in from a
    // separate decode. The picture tests expect the same rects from both paths.
    PreparedReport report = prepareReport(tpl, data, options);
    if (picturesLater)
        placePictures(report, decodePictures(tpl, data));
    return report;
}

// A findings text of n numbered paragraphs, as the report editor stores it.
QString findingsHtml(int paragraphs)
{
    // Each paragraph carries its own number, so longFindingsContinueOnNextPage can find every
    // paragraph and check its order after page breaks.
    QString html = QStringLiteral("<html><body style=\"font-family:'宋体'; font-size:10.5pt;\">");
    for (int i = 1; i <= paragraphs; ++i)
        html += QStringLiteral("<p>第%1段：双乳皮温对称，血管走行清晰，未见异常热区。</p>").arg(i);
    return html + QStringLiteral("</body></html>");
}

// A template of one master band holding one text object.
ReportTemplate oneText(const QString &content, const DisplayFormat &format = {})
{
    ReportTemplate tpl;
    ReportObject o;
    o.name = QStringLiteral("mmText");
    o.rect = QRectF(0, 0, 100, 6);
    o.text = content;
    o.format = format;
    // A master-data band repeats once per row, so one-row data gives exactly one mmText item for
    // the expressions test to compare.
    tpl.addBand(BandKind::MasterData, 6).objects << o;
    return tpl;
}

// Results come in page order, then in each page's item order. The tests rely on this order to
// check that rows appear once each and in sequence.
QStringList textsOf(const PreparedReport &r, const QString &objectName)
{
    QStringList texts;
    for (const PreparedPage &page : r.pages)
        for (const PreparedItem *item : page.itemsOf(objectName))
            texts << item->text;
    return texts;
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot. A failed m_dir check stops the run before any test tries
    // to write into the directory.
    void initTestCase()
    {
        InstallFontSubstitutions();
        QVERIFY(m_dir.isValid());
    }

    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");

        // Each row gives a text object's content, a display format string (empty means none) and
        // the single text expected after preparation against the one-row table in expressions().
        QTest::newRow("column") << "姓名：[xm]" << "" << "姓名：张三";
        // Column names match regardless of case and surrounding blanks, and adjacent bracket pairs
        // expand separately: [NL][nldw] gives 35 then 岁.
        QTest::newRow("name without case, blanks") << "[ XM ]/[NL][nldw]" << "" << "张三/35岁";
        // bingqu is not a column of the test table, so the expression yields nothing and only the
        // literal text remains.
        QTest::newRow("missing column prints empty") << "病区：[bingqu]。" << "" << "病区：。";
        // zyh holds a null value, which prints as nothing even under a number format.
        QTest::newRow("null prints empty") << "[zyh]" << "number:2" << "";
        // photo1 holds bytes, and a binary value prints no text at all.
        QTest::newRow("blob prints nothing") << "[photo1]" << "" << "";
        QTest::newRow("date format") << "[jcsj]" << "date:yyyy年MM月dd日 HH:mm" << "2024年03月05日 14:30";
        QTest::newRow("date-only text") << "[BirthDay]" << "date:dd.MM.yyyy" << "07.08.1980";
        // The name column is not a date, so the date format leaves its text unchanged.
        QTest::newRow("date format over no date") << "[xm]" << "date:yyyy" << "张三";
        QTest::newRow("number") << "[ysk]" << "number:1" << "1234.6";
        // nl is the integer 35; a two-decimal number format gives 35.00.
        QTest::newRow("number from text") << "[nl]" << "number:2" << "35.00";
        QTest::newRow("money") << "[ysk]" << "money:2:¥" << "¥1,234.56";
        // The sign comes before the currency symbol, and thousands are grouped: -12000.0 becomes
        // -¥12,000.00.
        QTest::newRow("negative money") << "[sjk]" << "money:2:¥" << "-¥12,000.00";
        QTest::newRow("real without format") << "[sjk]" << "" << "-12000";
        // Only the date and the time come from kPrintTime; the blank between the two expressions
        // stays as literal text.
        QTest::newRow("print date and time") << "[DATE] [TIME]" << "" << "2024-06-01 09:15:00";
        // An unclosed bracket is kept as literal text instead of being treated as an expression.
        QTest::newRow("bracket left open") << "a[b" << "" << "a[b";
        QTest::newRow("page number") << "[PAGE#]" << "" << "1";
        // A doubled bracket is a literal bracket, so [[注]] prints as [注].
        QTest::newRow("literal brackets") << "[[注]]请复查" << "" << "[注]请复查";
        QTest::newRow("literal opening bracket") << "[[注]" << "" << "[注]";
        // The outer doubled brackets become literal, and the inner [xm] is still expanded.
        QTest::newRow("value in literal brackets") << "[[[xm]]]" << "" << "[张三]";
        // Values are inserted as they are: brackets inside a column value are not unescaped again.
        QTest::newRow("brackets in a value stay") << "[lczd]" << "" << "[[x]]";
    }

    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // One row with mixed kinds: date values are stored as text, photo1 is a byte array, zyh is
        // null and lczd contains doubled brackets.
        const sql::ResultSet data = table({"xm", "nl", "nldw", "jcsj", "BirthDay", "ysk", "sjk", "zyh", "photo1", "lczd"},
                                          {{QStringLiteral("张三"), 35, QStringLiteral("岁"), "2024-03-05 14:30:00",
                                            "1980-08-07", 1234.56, -12000.0, QVariant(), QByteArray("\xff\xd8"),
                                            QStringLiteral("[[x]]")}});
        const PreparedReport r = prepare(oneText(text, DisplayFormat::fromString(format)), data);
        QCOMPARE(textsOf(r, "mmText"), QStringList{expected});
    }

    void masterBandRepeatsOverRowsAcrossPages()
    {
        ReportTemplate tpl = WorkloadReportTemplate(ChartKind::Bar);
        tpl.setObjectText("mmClass", QStringLiteral("申请科室"));
        QList<QVariantList> rows;
        // Sixty rows are more than one page holds; the test requires at least two pages.
        for (int i = 0; i < 60; ++i)
            rows << QVariantList{QStringLiteral("科室%1").arg(i), i + 1, 10.0 * i, 5.0 * i};
        const PreparedReport r = prepare(tpl, table({"FLMC", "RenCi", "aYSK", "aSJK"}, rows));

        QVERIFY(r.pageCount() >= 2);
        // The report title opens page 1, above that page's header.
        QVERIFY(r.pages.first().itemsOf("mmDuration").first()->rect.bottom()
                <= r.pages.first().itemsOf("mmClass").first()->rect.top());
        QStringList expected;
        for (int i = 0; i < 60; ++i)
            expected << QStringLiteral("科室%1").arg(i);
        QCOMPARE(textsOf(r, "mmCell0"), expected); // every row once, in order
        // Row 3 has aYSK = 10.0 × 3 = 30, which mmCell2 shows formatted as 30.00.
        QCOMPARE(textsOf(r, "mmCell2").at(3), QStringLiteral("30.00"));
        const QRectF content = tpl.page.contentRect();
        for (const PreparedPage &page : r.pages) {
            // The column header tops every page; rows follow each other without overlap
            // and stay inside the page.
            QCOMPARE(page.itemsOf("mmClass").size(), 1);
            QCOMPARE(page.itemsOf("mmClass").first()->text, QStringLiteral("申请科室"));
            double lastBottom = 0;
            for (const PreparedItem *cell : page.itemsOf("mmCell0")) {
                // The 1e-6 tolerance absorbs floating-point rounding in positions measured in
                // millimetres.
                QVERIFY(cell->rect.top() >= lastBottom - 1e-6);
                QVERIFY(cell->rect.bottom() <= content.bottom() + 1e-6);
                lastBottom = cell->rect.bottom();
            }
        }
        // The chart of the summary sees every row.
        const QList<const PreparedItem *> charts = r.pages.last().itemsOf("Chart1");
        QCOMPARE(charts.size(), 1);
        QCOMPARE(charts.first()->chartLabels, expected);
        // Row 59 has RenCi = 59 + 1 = 60, so the chart values are taken from RenCi.
        QCOMPARE(charts.first()->chartValues.at(59), 60.0);
    }

    void emptySourcePrintsNoDataBand()
    {
        // Columns exist but there are no records: the report still prints one page, with no master
        // cells and a chart with no values.
        const PreparedReport r = prepare(WorkloadReportTemplate(ChartKind::Pie), table({"FLMC", "RenCi"}, {}));
        QCOMPARE(r.pageCount(), 1);
        QVERIFY(textsOf(r, "mmCell0").isEmpty());
        QVERIFY(r.pages.first().itemsOf("Chart1").first()->chartValues.isEmpty());
    }

    void pageNumberAndCount()
    {
        // 120 numbered paragraphs of findings force at least three pages.
        const sql::ResultSet row = printRow({{"cssj", findingsHtml(120)}});
        const PreparedReport r = prepare(ExamReportTemplate(0), row);
        QVERIFY(r.pageCount() >= 3);
        for (int p = 0; p < r.pageCount(); ++p) {
            const QList<const PreparedItem *> footer = r.pages.at(p).itemsOf("mmPage");
            QCOMPARE(footer.size(), 1);
            // The footer needs the total page count, so every page, including page 1, shows e.g.
            // 第1页 共3页 only once the whole layout is done.
            QCOMPARE(footer.first()->text, QStringLiteral("第%1页 共%2页").arg(p + 1).arg(r.pageCount()));
        }
    }

    void longFindingsContinueOnNextPage()
    {
        const int paragraphs = 70;
        // The findings are long enough to span pages, and the diagnosis, doctor and two photos
        // come from the same print row.
        const sql::ResultSet row = printRow({{"cssj", findingsHtml(paragraphs)},
                                             {"csyj", QStringLiteral("<p>诊断：未见明显异常。</p>")},
                                             {"jcys", QStringLiteral("李医生")},
                                             {"photo1", MakeJpeg(64, 48)},
                                             {"photo2", MakeJpeg(64, 48)}});
        const ReportTemplate tpl = ExamReportTemplate(2);
        const PreparedReport r = prepare(tpl, row);
        QVERIFY(r.pageCount() >= 2);

        // Every line of the findings is shown exactly once, in order, across the pages.
        const QStringList parts = textsOf(r, "mmCSSJ");
        // Exactly one mmCSSJ piece per page, so the findings run across every page.
        QCOMPARE(parts.size(), r.pageCount());
        const QString all = parts.join(u'\n');
        int from = 0;
        for (int i = 1; i <= paragraphs; ++i) {
            // Each search starts just past the previous hit, so a missing paragraph or one out of
            // order fails here.
            const int at = all.indexOf(QStringLiteral("第%1段").arg(i), from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("paragraph %1 lost or out of order").arg(i)));
            from = at + 1;
        }
        // The count of 段： equals the paragraph count, so no paragraph is repeated at a page break.
        QCOMPARE(all.count(QStringLiteral("段：")), paragraphs);

        // Each page continues where the previous one stopped, at the top of the page, and
        // stays above the footer.
        const QRectF content = tpl.page.contentRect();
        double shown = 0;
        for (int p = 0; p < r.pageCount(); ++p) {
            const PreparedItem *part = r.pages.at(p).itemsOf("mmCSSJ").first();
            QVERIFY(!part->text.isEmpty());
            // Each piece starts in the document where the earlier pages stopped. If page 1 shows
            // 180 mm of findings, page 2's piece has docOffset 180.
            QCOMPARE(part->docOffset, shown);
            if (p > 0)
                QCOMPARE(part->rect.top(), content.top());
            // Each piece must end at least 8 mm above the bottom of the content area.
            QVERIFY(part->rect.bottom() <= content.bottom() - 8 + 1e-6);
            shown += part->rect.height();
        }
        const PreparedItem *second = r.pages.last().itemsOf("mmCSSJ").first();
        // What follows the findings moves down with them onto page 2, below the findings.
        QCOMPARE(r.pages.at(0).itemsOf("mmCSYJ").size(), 0);
        const PreparedItem *diagnosis = r.pages.last().itemsOf("mmCSYJ").first();
        QVERIFY(diagnosis->rect.top() > second->rect.bottom());
        QCOMPARE(diagnosis->text, QStringLiteral("诊断：未见明显异常。"));
        QCOMPARE(r.pages.last().itemsOf("mmDoctor").first()->text, QStringLiteral("检查医师：李医生"));
        // The photos above the findings stay on page 1, once.
        QCOMPARE(r.pages.at(0).itemsOf("Picture2").size(), 1);
        // findText gives the indices of the pages that contain the text; the patient's name is
        // expected on page 0 only.
        QCOMPARE(r.findText(QStringLiteral("张三")), QList<int>{0});
    }

    void growingTextPushesObjectsBelow()
    {
        ReportTemplate tpl;
        ReportObject grow;
        grow.name = "mmGrow";
        grow.rect = QRectF(0, 0, 40, 6);
        grow.growToFit = true;
        // Forty wide characters cannot fit on one line of a 40 mm box, so the box must grow.
        grow.text = QString(40, QChar(u'字'));
        ReportObject below;
        below.name = "mmBelow";
        below.rect = QRectF(0, 8, 40, 6);
        below.text = "x";
        ReportObject beside;
        beside.name = "mmBeside";
        beside.rect = QRectF(50, 0, 40, 6);
        beside.text = "y";
        // mmBelow starts 2 mm under mmGrow's original bottom (8 - 6); mmBeside shares mmGrow's
        // top.
        tpl.addBand(BandKind::MasterData, 15).objects << grow << below << beside;
        // Two rows make the band repeat, so the second copy shows where the grown band ended.
        const PreparedReport r = prepare(tpl, table({"a"}, {{1}, {2}}));
        const PreparedPage &page = r.pages.first();
        const QRectF g = page.itemsOf("mmGrow").first()->rect;
        QVERIFY(g.height() > 12); // forty characters take several lines in 40 mm
        // Objects below keep their gap to the grown object: the 2 mm stays, measured from the new
        // bottom.
        QCOMPARE(page.itemsOf("mmBelow").first()->rect.top(), g.bottom() + 2);
        // An object beside the growing one, not below it, keeps its position.
        QCOMPARE(page.itemsOf("mmBeside").first()->rect.top(), g.top());
        // The second row starts below the grown band.
        QVERIFY(page.itemsOf("mmGrow").at(1)->rect.top() >= page.itemsOf("mmBelow").first()->rect.bottom() + 1);
    }

    void sixteenPhotosFillTheirSlots()
    {
        QVariantMap values{{"jcbh", "E1"}};
        for (int k = 1; k <= 16; ++k)
            values.insert(QStringLiteral("photo%1").arg(k), MakeJpeg(1920, 1080, QColor::fromHsv(k * 20, 200, 200)));
        // photo17 has no slot in a 16-photo template, so the count of 16 picture items below shows
        // it is ignored.
        values.insert("photo17", MakeJpeg(64, 64)); // beyond the template's slots
        const ReportTemplate tpl = ExamReportTemplate(16);
        const PreparedReport r = prepare(tpl, printRow(values));
        QCOMPARE(r.pageCount(), 1);

        const QRectF content = tpl.page.contentRect();
        // The photo slots are placed relative to the band that starts under the report title band.
        const double bandTop = content.top() + tpl.band(BandKind::ReportTitle)->height;
        int pictures = 0;
        for (const PreparedItem &item : r.pages.first().items)
            if (item.kind == ItemKind::Picture)
                ++pictures;
        QCOMPARE(pictures, 16);
        for (int k = 1; k <= 16; ++k) {
            const PreparedItem *pic = r.pages.first().itemsOf(QStringLiteral("Picture%1").arg(k)).first();
            const QRectF slot = ExamPhotoSlot(16, k).translated(content.left(), bandTop);
            QCOMPARE(pic->rect, slot);
            QVERIFY(!pic->image.isNull());
            // Shrinking the image rect by 0.001 mm lets image edges that touch the slot edges
            // still count as inside.
            QVERIFY(slot.contains(pic->imageRect.adjusted(0.001, 0.001, -0.001, -0.001)));
            // Kept in proportion, 16:9, touching the slot's sides.
            QCOMPARE(qRound(pic->imageRect.width() / pic->imageRect.height() * 90), 160);
            // Decoded no larger than printing needs.
            QVERIFY(pic->image.width() < 1920);
        }
    }

    void pictureFitModes_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<bool>("later");
        // A 200 × 100 pixel picture at 96 dpi (52.9 × 26.5 mm) in a 40 × 40 mm box at (10, 10).
        const double w = 200 * 25.4 / 96, h = 100 * 25.4 / 96;
        for (bool later : {false, true}) {
            const char *when = later ? ", placed later" : "";
            // Keep aspect scales the 2:1 picture to the box width, 40 × 20, centred vertically:
            // top = 10 + (40 - 20) / 2 = 20.
            QTest::addRow("keep aspect%s", when) << int(PictureFit::KeepAspect) << QRectF(10, 20, 40, 20) << later;
            QTest::addRow("stretch%s", when) << int(PictureFit::Stretch) << QRectF(10, 10, 40, 40) << later;
            // Centre keeps the natural size around the box centre (30, 30). Being 52.9 mm wide,
            // the image overhangs the 40 mm box: left = 30 - 26.46 ≈ 3.54.
            QTest::addRow("centre%s", when) << int(PictureFit::Center) << QRectF(30 - w / 2, 30 - h / 2, w, h) << later;
        }
    }

    void pictureFitModes()
    {
        QFETCH(int, fit);
        QFETCH(QRectF, expected);
        QFETCH(bool, later);
        QImage logo(200, 100, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        // 3780 dots per metre is about 96 dpi, the resolution the expected millimetre sizes
        // assume.
        logo.setDotsPerMeterX(3780);
        logo.setDotsPerMeterY(3780);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");

        ReportTemplate tpl;
        // 10 mm margins put the title band's 40 × 40 box at (10, 10), as checked below.
        tpl.page.margins = {10, 10, 10, 10};
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.name = "Logo";
        pic.rect = QRectF(0, 0, 40, 40);
        pic.picture = png;
        pic.fit = PictureFit(fit);
        tpl.addBand(BandKind::ReportTitle, 40).objects << pic;
        // No data rows are needed: the report title band prints anyway.
        const PreparedReport r = prepare(tpl, {}, later);
        const PreparedItem *item = r.pages.first().itemsOf("Logo").first();
        QCOMPARE(item->rect, QRectF(10, 10, 40, 40));
        QVERIFY2(qAbs(item->imageRect.left() - expected.left()) < 0.01 && qAbs(item->imageRect.top() - expected.top()) < 0.01 &&
                     qAbs(item->imageRect.width() - expected.width()) < 0.01 &&
                     qAbs(item->imageRect.height() - expected.height()) < 0.01,
                 qPrintable(QStringLiteral("got %1,%2 %3×%4")
                                .arg(item->imageRect.left())
                                .arg(item->imageRect.top())
                                .arg(item->imageRect.width())
                                .arg(item->imageRect.height())));
    }

    void emptyOrBrokenBlobDrawsNothing_data()
    {
        QTest::addColumn<bool>("later");
        QTest::newRow("at once") << false;
        QTest::newRow("placed later") << true;
    }
    void emptyOrBrokenBlobDrawsNothing()
    {
        QFETCH(bool, later);
        // Slot 1 gets a valid red image, slot 2 no value at all, and slot 3 bytes that cannot be
        // decoded.
        const sql::ResultSet row = printRow({{"photo1", MakeJpeg(320, 240, Qt::red)},
                                             {"photo3", QByteArray("not a picture")}});
        const ReportTemplate tpl = ExamReportTemplate(3);
        const PreparedReport r = prepare(tpl, row, later);
        const PreparedPage &page = r.pages.first();
        QCOMPARE(page.itemsOf("Picture1").size(), 1);
        QCOMPARE(page.itemsOf("Picture2").size(), 0);
        // An undecodable value produces no item, just like a missing one.
        QCOMPARE(page.itemsOf("Picture3").size(), 0);

        // Rendered: the filled slot shows red, the empty slot stays white (no frame either).
        const double scale = 4; // px per mm
        // A resolution of 4 × 25.4 dpi is 4 pixels per millimetre, so millimetre coordinates times
        // scale give pixel positions.
        const QImage sheet = renderPageImage(r, 0, scale * 25.4);
        const QRectF slot1 = page.itemsOf("Picture1").first()->imageRect;
        const QColor centre1 = sheet.pixelColor((slot1.center() * scale).toPoint());
        QVERIFY2(centre1.red() > 200 && centre1.green() < 60, qPrintable(centre1.name()));
        const QRectF slot2 = ExamPhotoSlot(3, 2).translated(tpl.page.contentRect().left(),
                                                           tpl.page.contentRect().top() + tpl.band(BandKind::ReportTitle)->height);
        // Samples the centre and two points just inside the left and top edges, where a frame
        // would show.
        for (const QPointF &p : {slot2.center(), slot2.topLeft() + QPointF(0.1, 5), slot2.center() - QPointF(0, slot2.height() / 2 - 0.1)})
            QCOMPARE(sheet.pixelColor((p * scale).toPoint()), QColor(Qt::white));
    }

    // A report drawn while its pictures are still being decoded waits for each where it is
    // drawn, and draws exactly what the report prepared at once draws: the photo in its place,
    // nothing at all (no frame) for an empty or broken one.
    void picturesPlacedWhenDrawn()
    {
        const sql::ResultSet row = printRow({{"photo1", MakeJpeg(1600, 1200, Qt::red)},
                                             {"photo3", QByteArray("not a picture")},
                                             {"photo4", MakeJpeg(1200, 1600, Qt::blue)}});
        const ReportTemplate tpl = ExamReportTemplate(4);
        const PreparedReport atOnce = prepare(tpl, row);
        PrepareOptions options;
        options.printTime = kPrintTime;
        options.picturesLater = true;
        PreparedReport whenDrawn = prepareReport(tpl, row, options);
        // Decoding starts separately from preparation, and the rendering then draws from its
        // results.
        placePicturesWhenDrawn(whenDrawn, startDecodingPictures(tpl, row));
        const double dpi = 4 * 25.4;
        const QImage drawn = renderPageImage(whenDrawn, 0, dpi);
        // The two images must match pixel for pixel, including the empty slots.
        QCOMPARE(drawn, renderPageImage(atOnce, 0, dpi));
        // Drawn again (a preview repaints), from the pictures decoded the first time.
        QCOMPARE(renderPageImage(whenDrawn, 0, dpi), drawn);
        const QRectF slot1 = atOnce.pages.first().itemsOf("Picture1").first()->imageRect;
        QVERIFY(drawn.pixelColor((slot1.center() * 4).toPoint()).red() > 200);
    }

    void textIsDrawnAtItsSizeInsideItsBox()
    {
        // Drawn on a 300 dpi image, a 20 pt text must be about 20 pt high, inside its box:
        // text laid out on one device and drawn on another keeps its size.
        ReportTemplate tpl = oneText(QStringLiteral("WWWW"));
        tpl.bands[0].objects[0].font = FontSpec{QStringLiteral("宋体"), 20};
        tpl.bands[0].objects[0].rect = QRectF(0, 0, 100, 12);
        const PreparedReport r = prepare(tpl, table({"a"}, {{1}}));
        // Pixels per millimetre at 300 dpi, for turning the ink bounds back into millimetres.
        const double scale = 300 / 25.4;
        const QImage sheet = renderPageImage(r, 0, 300);
        const QRectF box = r.pages.first().itemsOf("mmText").first()->rect;
        int top = sheet.height(), bottom = -1, left = sheet.width(), right = -1;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x)
                if (qGray(sheet.pixel(x, y)) < 128) {
                    top = qMin(top, y), bottom = qMax(bottom, y);
                    left = qMin(left, x), right = qMax(right, x);
                }
        QVERIFY(bottom > top);
        const QRectF ink(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale);
        QVERIFY2(box.contains(ink), "ink outside the text's box");
        const double capHeightMm = ink.height();
        const double pointMm = 20 * 25.4 / 72; // 7.06 mm
        // 20 pt is 7.06 mm. The height of capital W should fall between half of that and the full
        // point size, so a change of device that rescaled the text fails.
        QVERIFY2(capHeightMm > 0.5 * pointMm && capHeightMm < pointMm, qPrintable(QString::number(capHeightMm)));
    }

    void namedObjects()
    {
        ReportTemplate tpl = WorkloadReportTemplate(ChartKind::Bar);
        // Both objects get the same text. The check below expects mmClass to be printed once,
        // showing the named text.
        tpl.setObjectText("mmClass", QStringLiteral("检查医师"));
        tpl.setObjectText("mmT1", QStringLiteral("检查医师"));
        tpl.setObjectText("mmDuration", QStringLiteral("时间范围：2024-01-01 ～ 2024-01-31"));
        const PreparedReport r = prepare(tpl, table({"FLMC", "RenCi"}, {{"王", 2}}));
        QCOMPARE(textsOf(r, "mmDuration"), QStringList{QStringLiteral("时间范围：2024-01-01 ～ 2024-01-31")});
        QCOMPARE(textsOf(r, "mmClass"), QStringList{QStringLiteral("检查医师")});

        ReportTemplate exam = ExamReportTemplate(1);
        // The exam template has no object named mmClass, so setting its text throws.
        QVERIFY_THROWS_EXCEPTION(ReportError, exam.setObjectText("mmClass", "x"));
        try {
            exam.setObjectText("mmDuration", "x");
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains("mmDuration"));
        }
        // An empty name matches no object, even though the template has unnamed ones.
        QVERIFY_THROWS_EXCEPTION(ReportError, exam.setObjectText(QString(), "x")); // unnamed objects are no match
    }

    void fileRoundTrip()
    {
        ReportTemplate tpl = ExamReportTemplate(4, PaperSize::K16, true);
        tpl.page.orientation = Orientation::Landscape;
        // Fractional margins check that decimal values survive saving and loading.
        tpl.page.margins = {12.5, 8, 7, 9.25};
        ReportObject logo;
        logo.kind = ObjectKind::Picture;
        logo.name = "Logo";
        logo.rect = QRectF(1, 2, 30, 10.5);
        logo.picture = MakeJpeg(40, 20, Qt::green);
        logo.fit = PictureFit::Center;
        logo.fill = QColor(10, 20, 30, 40);
        ReportObject rectangle;
        rectangle.kind = ObjectKind::Rectangle;
        rectangle.rect = QRectF(0, 0, 10, 10);
        rectangle.frame = Frame{true, 0.5, Qt::red};
        ReportObject styled;
        styled.name = "Styled";
        // Markup characters, a bracket expression and a line break in the text check that the file
        // keeps them unchanged.
        styled.text = QStringLiteral("<金额> & [ysk]\n第二行");
        styled.font = FontSpec{QStringLiteral("黑体"), 12, true, true, true};
        styled.textColor = Qt::blue;
        styled.alignment = Qt::AlignRight | Qt::AlignBottom;
        styled.wordWrap = false;
        styled.growToFit = true;
        styled.format = DisplayFormat::fromString(QStringLiteral("money:3:$"));
        tpl.addBand(BandKind::Summary, 30).objects << logo << rectangle << styled;
        // Appending the workload template's bands puts chart objects and other band kinds through
        // the file as well.
        tpl.bands << WorkloadReportTemplate(ChartKind::Pie).bands;
        PageSetup custom;
        custom.paper = PaperSize::Custom;
        custom.customSize = QSizeF(100, 150);

        const QString path = m_dir.filePath("A4-4.frf");
        TemplateFile::save(tpl, path);
        // The comparison relies on ReportTemplate equality covering every saved field.
        QCOMPARE(TemplateFile::load(path), tpl);

        ReportTemplate small;
        small.page = custom;
        // The same path is overwritten; a custom paper size with its own dimensions must come back
        // intact.
        TemplateFile::save(small, path);
        QCOMPARE(TemplateFile::load(path), small);
    }

    void nonTemplateFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        // A binary file that is not XML at all.
        QTest::newRow("binary report file") << QByteArray("\x16\x00\x00\x00", 4) + "BINREPORT" + QByteArray("\x01\x02", 2);
        QTest::newRow("a JPEG") << MakeJpeg(8, 8);
        QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>");
        QTest::newRow("no version") << QByteArray("<report-template><page paper=\"A4\"/></report-template>");
        QTest::newRow("newer version") << QByteArray("<report-template version=\"99\"><page paper=\"A4\"/></report-template>");
        // The first 600 bytes of a real template's XML, so the document is cut off mid-way.
        QTest::newRow("cut short") << TemplateFile::toXml(ExamReportTemplate(1)).left(600);
        QTest::newRow("unknown band") << QByteArray("<report-template version=\"1\"><page paper=\"A4\"/><band kind=\"x\"/></report-template>");
        QTest::newRow("unknown paper") << QByteArray("<report-template version=\"1\"><page paper=\"A9\"/></report-template>");
        QTest::newRow("no page") << QByteArray("<report-template version=\"1\"></report-template>");
        QTest::newRow("bad picture") << QByteArray("<report-template version=\"1\"><page paper=\"A4\"/><band kind=\"summary\">"
                                                   "<picture fit=\"stretch\">*not base64*</picture></band></report-template>");
    }

    void nonTemplateFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath("A4-0.frf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        try {
            TemplateFile::load(path);
            QFAIL("the file was accepted");
        } catch (const ReportError &e) {
            // Every refusal is a ReportError whose message includes the file path.
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }

    void missingTemplateFileIsAnError()
    {
        // A file that does not exist fails with the same error type, not with an empty template.
        QVERIFY_THROWS_EXCEPTION(ReportError, TemplateFile::load(m_dir.filePath("none.frf")));
    }

    void pdfHasOnePagePerPreparedPage_data()
    {
        QTest::addColumn<bool>("throughPrinter");
        QTest::newRow("PDF writer") << false;
        QTest::newRow("printer") << true; // the preview's print path, with a PDF printer
    }

    void pdfHasOnePagePerPreparedPage()
    {
        QFETCH(bool, throughPrinter);
        QVariantMap values{{"cssj", findingsHtml(120)}};
        for (int k = 1; k <= 4; ++k)
            values.insert(QStringLiteral("photo%1").arg(k), MakeJpeg(640, 480));
        const PreparedReport r = prepare(ExamReportTemplate(4), printRow(values));
        QVERIFY(r.pageCount() >= 3);
        QByteArray pdf;
        if (throughPrinter) {
            const QString path = m_dir.filePath("printed.pdf");
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            // Called before printReport; the test then reads back the PDF that the printer wrote
            // to disk.
            configurePrinter(printer, r);
            QVERIFY(printReport(printer, r, QStringLiteral("报告单")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            pdf = f.readAll();
        } else {
            QBuffer out(&pdf);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(writePdf(out, r, QStringLiteral("报告单")));
        }
        QVERIFY(pdf.startsWith("%PDF"));
        // Page objects are counted with each possible delimiter after "/Type /Page", so "/Type
        // /Pages" entries are not counted.
        const qsizetype pages = pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ")
                                + pdf.count("/Type /Page/") + pdf.count("/Type /Page>");
        QCOMPARE(pages, qsizetype(r.pageCount()));
        const QRegularExpression mediaBox(QStringLiteral("/MediaBox \\[0 0 (\\d+(?:\\.\\d+)?) (\\d+(?:\\.\\d+)?)\\]"));
        const QRegularExpressionMatch m = mediaBox.match(QString::fromLatin1(pdf));
        QVERIFY(m.hasMatch());
        // A4 is 210 × 297 mm, which is 595.3 × 841.9 pt; only the first MediaBox found is checked.
        QCOMPARE(qRound(m.captured(1).toDouble()), 595); // A4 in points
        QCOMPARE(qRound(m.captured(2).toDouble()), 842);
    }

    void b5PageSizes_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("A4") << int(PaperSize::A4) << QSizeF(210, 297);
        QTest::newRow("B5") << int(PaperSize::B5) << QSizeF(176, 250);
        QTest::newRow("B5 JIS") << int(PaperSize::B5Jis) << QSizeF(182, 257);
        QTest::newRow("16K") << int(PaperSize::K16) << QSizeF(184, 260);
        QTest::newRow("16K large") << int(PaperSize::K16Large) << QSizeF(195, 270);
    }

    void b5PageSizes()
    {
        QFETCH(int, paper);
        QFETCH(QSizeF, size);
        ReportTemplate tpl = ExamReportTemplate(1, PaperSize(paper));
        // The sheet size comes from the paper setting even with no data; landscape swaps width and
        // height.
        QCOMPARE(prepare(tpl, {}).sheetSize, size);
        tpl.page.orientation = Orientation::Landscape;
        QCOMPARE(prepare(tpl, {}).sheetSize, size.transposed());
    }

private:
    // The print row as the printing code leaves it: one row of the real print scratch table.
    sql::ResultSet printRow(const QVariantMap &values)
    {
        // A counter gives each call its own database file, so rows from earlier tests never mix
        // in.
        const QString path = m_dir.filePath(QStringLiteral("print%1.qvd").arg(++m_dbCount));
        CreatePrintTempDatabase(path);
        sql::Database db;
        db.open(path);
        // Defaults for the key, name and hospital; insert replaces any of these that the test
        // passes in values.
        QVariantMap all{{"jcbh", "E0001"}, {"xm", QStringLiteral("张三")}, {"hospital", QStringLiteral("第一医院")}};
        all.insert(values);
        WritePrintRow(db, all);
        // Reading the row back through SQL gives the result set the column names and value types
        // that the database returns.
        return db.select(QStringLiteral("SELECT * FROM PrintTempTable"));
    }

    // Lives for the whole run; QTemporaryDir removes the directory and its files when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    int m_dbCount = 0;
};

// The class is declared in this .cpp, so its moc output is included here for Q_OBJECT to link.
QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
