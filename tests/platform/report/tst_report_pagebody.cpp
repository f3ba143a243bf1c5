/*
 * Tests that a prepared report keeps every item inside the page body, above the footer. Small
 * helpers build one-row result sets, templates with a chosen amount of room left on page 1, and
 * XML templates with one number changed. The tests prepare reports and check each item's rectangle
 * against the page's content rectangle. They also check that split text joins back into its source
 * and that unsplittable objects appear once. Objects taller than a page and runs past 1000 pages
 * must raise ReportError, out-of-range numbers in template XML are refused, and values at the
 * bounds are accepted.
 */
#include "common/Helpers.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/ResultSet.h"
#include "tests/support/ReportSamples.h"

#include <QTest>

using namespace report;

namespace {

// Tolerance in mm for comparing laid-out positions, which are floating point.
constexpr double kEps = 1e-6;
// Footer height in mm, shared by pageWithRoom and checkInsideBody.
constexpr double kFooter = 8;

// Builds a result set of one row: columns come in the map's key order, and each value is appended
// in the same order.
sql::ResultSet oneRow(const QVariantMap &values)
{
    sql::ResultSet rs;
    for (auto it = values.begin(); it != values.end(); ++it) {
        rs.columns << it.key();
        // The row is created on the first key, so an empty map yields no columns and no rows.
        if (rs.rows.isEmpty())
            rs.rows << QVariantList();
        rs.rows[0] << it.value();
    }
    return rs;
}

// Each paragraph starts with a numbered marker "第i段：", so a test can count every paragraph after
// the text is split across pages.
QString paragraphs(int n)
{
    QString html;
    for (int i = 1; i <= n; ++i)
        html += QStringLiteral("<p>第%1段：左乳外上象限见片状稍高温区，边界欠清，与对侧相比温差约一度。</p>").arg(i);
    return html;
}

ReportObject object(ObjectKind kind, const QString &name, const QRectF &rect)
{
    ReportObject o;
    o.kind = kind;
    o.name = name;
    o.rect = rect;
    return o;
}

// A page whose footer is kFooter high and whose report title takes all but `room` mm of the
// first page, so that the master band starts low on page 1.
ReportTemplate pageWithRoom(double room)
{
    ReportTemplate tpl;
    const QRectF body = tpl.page.contentRect();
    // The title is as tall as the body less the footer and `room`. With room 30, for example, only
    // 30 mm are left between the title and the footer on page 1.
    tpl.addBand(BandKind::ReportTitle, body.height() - kFooter - room);
    Band &footer = tpl.addBand(BandKind::PageFooter, kFooter);
    // It is named mmPage so that checkInsideBody lets it reach the body's bottom.
    ReportObject page = object(ObjectKind::Text, QStringLiteral("mmPage"), QRectF(0, 1, 60, 6));
    page.text = QStringLiteral("第[PAGE#]页");
    footer.objects << page;
    return tpl;
}

// No item of any page below the body's bottom, and none but the footer's in the footer.
void checkInsideBody(const ReportTemplate &tpl, const PreparedReport &r)
{
    const QRectF body = tpl.page.contentRect();
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PreparedItem &item : r.pages[p].items) {
            // Footer text may reach the body's bottom edge, while every other item must end
            // kFooter mm above it.
            const double limit = item.objectName == u"mmPage" ? body.bottom() : body.bottom() - kFooter;
            QVERIFY2(item.rect.bottom() <= limit + kEps && item.rect.top() >= body.top() - kEps,
                     qPrintable(QStringLiteral("%1 on page %2 reaches %3 mm, the body ends at %4 mm")
                                    .arg(item.objectName)
                                    .arg(p + 1)
                                    .arg(item.rect.bottom())
                                    .arg(limit)));
        }
}

// Collects the texts of all items with this name, page by page in order, so the split pieces
// joined give back the whole.
QStringList piecesOf(const PreparedReport &r, const QString &name)
{
    QStringList texts;
    for (const PreparedPage &page : r.pages)
        for (const PreparedItem *item : page.itemsOf(name))
            texts << item->text;
    return texts;
}

// A template of one text, with one number of the page or of the text set to value.
QByteArray templateWith(const QString &attribute, const QString &value, bool onPage)
{
    // Defaults are A4 paper and a 10 pt text of 50 by 6 mm at the origin, which the chosen
    // attribute then overrides.
    QMap<QString, QString> page{{"paper", "A4"}}, text{{"x", "0"}, {"y", "0"}, {"width", "50"}, {"height", "6"},
                                                      {"font", "宋体"}, {"size", "10"}};
    (onPage ? page : text)[attribute] = value;
    // A page width or height is written together with paper set to custom instead of A4.
    if (onPage && (attribute == u"width" || attribute == u"height"))
        page[QStringLiteral("paper")] = QStringLiteral("custom");
    // Writes each map entry as ` key="value"` in key order.
    const auto attributes = [](const QMap<QString, QString> &map) {
        QString out;
        for (auto it = map.begin(); it != map.end(); ++it)
            out += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value());
        return out;
    };
    return QStringLiteral("<report-template version=\"1\"><page%1/><band kind=\"master-data\" height=\"20\">"
                          "<text%2>x</text></band></report-template>")
        .arg(attributes(page), attributes(text))
        .toUtf8();
}

} // namespace

// The engine never draws outside the page's body: what cannot be split moves to the next page,
// what grows is split between lines, and a template that cannot be laid out is refused.
class TestReportPageBody : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void photoBesideLongFindings_data()
    {
        QTest::addColumn<double>("room"); // mm left on page 1 when the band starts
        QTest::newRow("band starts at the top") << 300.0;
        QTest::newRow("photo does not fit page 1") << 30.0;
        QTest::newRow("nothing but a line fits") << 5.0;
    }
    void photoBesideLongFindings()
    {
        QFETCH(double, room);
        // A room above 250 stands for a band starting at the top of page 1: a template with no
        // title, only a footer.
        ReportTemplate tpl = room > 250 ? ReportTemplate() : pageWithRoom(room);
        if (room > 250) {
            // This footer text has no page number, but its mmPage name still lets checkInsideBody
            // treat it as footer.
            tpl.addBand(BandKind::PageFooter, kFooter).objects
                << object(ObjectKind::Text, QStringLiteral("mmPage"), QRectF(0, 1, 60, 6));
        }
        Band &band = tpl.addBand(BandKind::MasterData, 50);
        // The findings are rich text 120 mm wide, with the photo, rule and fixed text stacked in a
        // column starting at x 125.
        ReportObject findings = object(ObjectKind::RichText, QStringLiteral("mmCSSJ"), QRectF(0, 0, 120, 20));
        findings.column = QStringLiteral("cssj");
        ReportObject photo = object(ObjectKind::Picture, QStringLiteral("Picture1"), QRectF(125, 0, 60, 45));
        photo.column = QStringLiteral("photo1");
        ReportObject rule = object(ObjectKind::Line, QStringLiteral("mmRule"), QRectF(125, 46, 60, 0));
        ReportObject fixed = object(ObjectKind::Text, QStringLiteral("mmFixed"), QRectF(125, 47, 60, 6));
        fixed.text = QStringLiteral("固定高度的文字");
        band.objects << findings << photo << rule << fixed;

        const int count = 110; // about four pages at 120 mm
        const PreparedReport r = prepareReport(tpl, oneRow({{"cssj", paragraphs(count)},
                                                              {"photo1", testing::MakeJpeg(400, 300)}}));
        // With 110 paragraphs in a 120 mm column, the report must run to at least four pages.
        QVERIFY2(r.pageCount() >= 4, qPrintable(QString::number(r.pageCount())));
        checkInsideBody(tpl, r);
        // Counting each paragraph marker exactly once in the joined pieces shows that no paragraph
        // was lost or repeated at a page break.
        const QString all = piecesOf(r, QStringLiteral("mmCSSJ")).join(u'\n');
        for (int i = 1; i <= count; ++i)
            QVERIFY2(all.count(QStringLiteral("第%1段：").arg(i)) == 1, qPrintable(QString::number(i)));
        // The picture, rule and fixed text are not split or repeated, so each yields exactly one
        // item.
        for (const char *name : {"Picture1", "mmRule", "mmFixed"})
            QCOMPARE(piecesOf(r, QString::fromLatin1(name)).size(), 1);
    }

    void grownTextSplitsAcrossPages()
    {
        // Only 40 mm are left on page 1, so the growing text must break there.
        ReportTemplate tpl = pageWithRoom(40);
        ReportObject text = object(ObjectKind::Text, QStringLiteral("mmLong"), QRectF(0, 0, 100, 6));
        text.growToFit = true;
        QString content;
        // The 1200 distinct ideographs start at U+4E00, so any lost or repeated piece changes the
        // joined text.
        for (int i = 0; i < 1200; ++i)
            content += QChar(0x4e00 + i);
        // The comparison below expects this to come out as "[注]" in the printed pieces.
        text.text = content + QStringLiteral("[[注]]");
        // mmAfter sits 8 mm below mmLong in the template and must land after the last piece of the
        // grown text.
        ReportObject after = object(ObjectKind::Text, QStringLiteral("mmAfter"), QRectF(0, 8, 100, 6));
        after.text = QStringLiteral("之后");
        tpl.addBand(BandKind::MasterData, 14).objects << text << after;
        const PreparedReport r = prepareReport(tpl, oneRow({{"x", 1}}));
        QVERIFY(r.pageCount() >= 2);
        checkInsideBody(tpl, r);
        const QStringList pieces = piecesOf(r, QStringLiteral("mmLong"));
        QVERIFY(pieces.size() >= 2);
        // Line breaks added where the text was split are removed before comparing it with the
        // source.
        QCOMPARE(pieces.join(QString()).remove(u'\n'), content + QStringLiteral("[注]"));
        const PreparedItem *last = r.pages.last().itemsOf(QStringLiteral("mmLong")).first();
        QCOMPARE(r.pages.last().itemsOf(QStringLiteral("mmAfter")).size(), 1);
        QVERIFY(r.pages.last().itemsOf(QStringLiteral("mmAfter")).first()->rect.top() >= last->rect.bottom());
    }

    void objectTallerThanAPageIsReported_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("picture") << int(ObjectKind::Picture);
        QTest::newRow("rectangle") << int(ObjectKind::Rectangle);
        QTest::newRow("fixed text") << int(ObjectKind::Text);
    }
    void objectTallerThanAPageIsReported()
    {
        QFETCH(int, kind);
        ReportTemplate tpl;
        // The object is 400 mm tall, beyond the 277 mm page the failure message names, and no kind
        // of object can split it.
        ReportObject big = object(ObjectKind(kind), QStringLiteral("mmBig"), QRectF(0, 0, 50, 400));
        big.text = QStringLiteral("x");
        // Both text and picture are set, so each kind in the rows has content to draw.
        big.picture = testing::MakeJpeg(10, 80);
        tpl.addBand(BandKind::MasterData, 400).objects << big;
        try {
            prepareReport(tpl, oneRow({{"x", 1}}));
            QFAIL("a 400 mm object was laid out on a 277 mm page");
        } catch (const ReportError &e) {
            // The error must name the object that does not fit.
            QVERIFY2(e.message().contains(QStringLiteral("mmBig")), qPrintable(e.message()));
        }
    }

    void runawayReportStopsAtAThousandPages()
    {
        ReportTemplate tpl;
        // Each 200 mm band fills a page of its own, so 1001 rows would need one page more than the
        // limit.
        tpl.addBand(BandKind::MasterData, 200).objects
            << object(ObjectKind::Rectangle, QStringLiteral("mmBox"), QRectF(0, 0, 10, 200));
        sql::ResultSet rows;
        rows.columns = {QStringLiteral("x")};
        for (int i = 0; i < 1001; ++i)
            rows.rows << QVariantList{i};
        QVERIFY_THROWS_EXCEPTION(ReportError, prepareReport(tpl, rows));
        // Keeps the first 1000 rows, which must give exactly 1000 pages without an error.
        rows.rows.resize(1000);
        QCOMPARE(prepareReport(tpl, rows).pageCount(), 1000);
    }

    void outOfBoundNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("onPage");
        QTest::newRow("nan margin") << "left" << "nan" << true;
        QTest::newRow("inf margin") << "top" << "inf" << true;
        QTest::newRow("negative margin") << "right" << "-1" << true;
        QTest::newRow("huge page") << "width" << "1.58e9" << true;
        // 10000.5 is just past the 10000 mm accepted in numbersAtTheBoundsAreAccepted.
        QTest::newRow("page just too long") << "height" << "10000.5" << true;
        // A 205 mm left margin on A4 leaves no width. The error may then speak of the margins
        // (页边距) rather than quote the attribute.
        QTest::newRow("margins wider than the paper") << "left" << "205" << true;
        QTest::newRow("y far below") << "y" << "1e9" << false;
        QTest::newRow("negative x") << "x" << "-5" << false;
        QTest::newRow("nan height") << "height" << "NaN" << false;
        QTest::newRow("-inf width") << "width" << "-inf" << false;
        QTest::newRow("line width huge") << "frame-width" << "1e300" << false;
        QTest::newRow("font size 0") << "size" << "0" << false;
        QTest::newRow("font size 1e9") << "size" << "1e9" << false;
        QTest::newRow("font size nan") << "size" << "nan" << false;
    }
    void outOfBoundNumbersAreRefused()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(bool, onPage);
        try {
            // Parsing alone must throw, before any report is prepared.
            TemplateFile::fromXml(templateWith(attribute, value, onPage));
            QFAIL("the template was accepted");
        } catch (const ReportError &e) {
            // Names the number at fault (or, for the margins, that no page is left).
            QVERIFY2(e.message().contains(attribute + QStringLiteral("=\"") + value) ||
                         e.message().contains(QStringLiteral("页边距")),
                     qPrintable(e.message()));
        }
    }

    void numbersAtTheBoundsAreAccepted()
    {
        // The bounds accepted are a 10000 mm page width, a zero margin, font sizes 1 and 500, y 0
        // and a 10000 mm text height. Each must parse into a template with its one band.
        for (const auto &[attribute, value, onPage] :
             {std::tuple{"width", "10000", true}, {"left", "0", true}, {"size", "500", false},
              {"size", "1", false}, {"y", "0", false}, {"height", "10000", false}}) {
            const ReportTemplate tpl = TemplateFile::fromXml(
                templateWith(QString::fromLatin1(attribute), QString::fromLatin1(value), onPage));
            QCOMPARE(tpl.bands.size(), 1);
        }
    }
};

QTEST_MAIN(TestReportPageBody)
#include "tst_report_pagebody.moc"
