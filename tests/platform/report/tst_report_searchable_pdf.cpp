#include "common/Helpers.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"
#include "platform/sql/ResultSet.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

// Every hanzi of GB2312: rows 0xB0..0xF7, cells 0xA1..0xFE, row 0xD7 ending at 0xF9.
QString gb2312Hanzi()
{
    QByteArray bytes;
    for (int row = 0xB0; row <= 0xF7; ++row)
        for (int cell = 0xA1; cell <= (row == 0xD7 ? 0xF9 : 0xFE); ++cell)
            bytes.append(char(row)).append(char(cell));
    QStringDecoder gb("GB18030");
    return gb.decode(bytes);
}

// The ideographs whose glyph a font shares with a Kangxi radical, a radical-supplement form or
// a compatibility ideograph: what a PDF writer that maps glyphs back to the first code point
// turns into the wrong character. Kangxi radicals and compatibility ideographs say their twin
// in Unicode's decompositions; the supplement's simplified forms do not, so they are listed.
QString radicalTwins()
{
    QString twins = QStringLiteral("见长贝车门马鸟鱼齿龙页风飞食麦黄齐韦讠钅饣纟");
    for (char32_t cp = 0x2F00; cp <= 0x2FD5; ++cp)
        twins += QChar::decomposition(cp);
    for (char32_t cp = 0xF900; cp <= 0xFAFF; ++cp)
        twins += QChar::decomposition(cp);
    return twins;
}

QString withoutSpace(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

// Text copied or searched in a report's PDF is the text that was printed, also for the
// ideographs that share their glyph with a radical.
class TestReportSearchablePdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InstallFontSubstitutions();
        QVERIFY2(loadReportFonts(), "the report fonts were not built (python3-fonttools)");
        QVERIFY(QFontDatabase::families().contains(kReportSerifFamily));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is missing");
    }

    void tableCoversTheTwins()
    {
        const QString table = gb2312Hanzi();
        QCOMPARE(table.size(), 6763);
        int inGb2312 = 0;
        for (QChar c : radicalTwins())
            if (c.isLetter() && table.contains(c))
                ++inGb2312;
        QVERIFY2(inGb2312 > 150, qPrintable(QString::number(inGb2312)));
        for (QChar c : QStringLiteral("高见日八长贝"))
            QVERIFY(table.contains(c));
    }

    void extractedTextEqualsSource_data() { addFaceRows(); }
    void extractedTextEqualsSource()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, rich);
        const QString chars = gb2312Hanzi();
        QStringList lines;
        for (qsizetype i = 0; i < chars.size(); i += 40)
            lines << chars.mid(i, 40);
        QString extracted;
        QVERIFY(extractText(lines, family, bold, rich, &extracted));
        const QString expected = withoutSpace(chars);
        if (extracted != expected) {
            QString wrong;
            for (qsizetype i = 0; i < qMin(extracted.size(), expected.size()) && wrong.size() < 60; ++i)
                if (extracted[i] != expected[i])
                    wrong += QStringLiteral("%1→%2 ").arg(expected[i]).arg(extracted[i]);
            QFAIL(qPrintable(QStringLiteral("%1 of %2 characters extracted; first differences: %3")
                                 .arg(extracted.size())
                                 .arg(expected.size())
                                 .arg(wrong)));
        }
    }

    // The rarer ideographs of a name, beyond U+FFFF (extension B), which the regular report faces
    // draw (in bold text too, where the bold faces lack them), read back as well, between
    // ordinary ones, and the rewritten PDF reads without a complaint.
    void charactersBeyondBmpComeBack_data() { addFaceRows(); }
    void charactersBeyondBmpComeBack()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, rich);
        const QStringList lines{QStringLiteral("患者：张𠀋明，𠖎𠳓𠾶𡑭𡡡𡺉𢢭𣆤𣘼𣸭高"),
                                QStringLiteral("𤉖𤤾𤪔𥐥𥰡𦒈𦱆𧃍𧪽𨑕𨩚𨵱𩥅 见长 Line 1")};
        const QFontMetrics drawn(QFont(family == u"黑体" ? kReportSansFamily : kReportSerifFamily));
        for (char32_t c : lines.join(QString()).toUcs4())
            QVERIFY2(c == ' ' || drawn.inFontUcs4(c), qPrintable(QString::number(c, 16)));
        QString extracted;
        QVERIFY(extractText(lines, family, bold, rich, &extracted));
        QCOMPARE(extracted, withoutSpace(lines.join(QString())));
    }

private:
    void addFaceRows()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("rich");
        QTest::newRow("宋体") << "宋体" << false << false;
        QTest::newRow("宋体 bold") << "宋体" << true << false;
        QTest::newRow("黑体") << "黑体" << false << false;
        QTest::newRow("黑体 bold") << "黑体" << true << false;
        QTest::newRow("findings (rich text)") << "宋体" << false << true;
    }

    // The text of a report showing `lines` in one text object (or the findings' rich text) as
    // pdftotext reads it from the written PDF, without white space; false when the PDF could not
    // be written or read, or its reader complained.
    bool extractText(const QStringList &lines, const QString &family, bool bold, bool rich, QString *text)
    {
        ReportTemplate tpl;
        ReportObject o;
        o.name = QStringLiteral("mmText");
        o.rect = QRectF(0, 0, 190, 6);
        o.kind = rich ? ObjectKind::RichText : ObjectKind::Text;
        o.column = QStringLiteral("cssj");
        o.text = lines.join(u'\n');
        o.growToFit = true;
        o.font.family = family;
        o.font.bold = bold;
        tpl.addBand(BandKind::MasterData, 6).objects << o;
        sql::ResultSet row;
        row.columns = {QStringLiteral("cssj")};
        row.rows << QVariantList{QStringLiteral("<p style=\"font-family:'%1'\">%2</p>")
                                     .arg(family, lines.join(QStringLiteral("<br/>")))};
        const PreparedReport prepared = prepareReport(tpl, row);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        if (!savePdf(pdf, prepared, QStringLiteral("报告单")))
            return false;
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return false;
        const QByteArray complaints = p.readAllStandardError();
        if (!complaints.isEmpty())
            qWarning() << complaints;
        *text = withoutSpace(QString::fromUtf8(p.readAllStandardOutput()));
        return complaints.isEmpty();
    }
};

QTEST_MAIN(TestReportSearchablePdf)
#include "tst_report_searchable_pdf.moc"
