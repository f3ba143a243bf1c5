/*
 * Checks the starter Word templates in three ways. First, the Word-* files kept under
 * resources/install/RepMod must hold, member by member, what starter::wordTemplateFiles generates.
 * Second, a staged install folder must let ChooseReportTemplate find a Word template for each
 * picture count from 0 to 12. Third, each generated template must carry every report placeholder,
 * and once filled through WordReportFill and FillDocx it must leave no braces and keep every
 * picture within the page's text width. The helpers in the anonymous namespace read a .docx as its
 * zip members and pull out word/document.xml, which is the only part the content checks look at.
 */
#include "common/word/DocxFiller.h"
#include "common/word/WordReport.h"
#include "platform/zip/ZipArchive.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"
#include "common/templates/WordTemplates.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// Returns the archive's entries in their stored order; the tree comparison indexes both lists by
// position, so it relies on that order matching.
QList<zip::ZipEntry> members(const QByteArray &file)
{
    return zip::ReadZip(file);
}

QByteArray documentOf(const QByteArray &file)
{
    // Returns the first member with exactly this name, or an empty array when there is none, so
    // later contains() checks fail instead of crashing.
    for (const zip::ZipEntry &e : members(file))
        if (e.name == QLatin1String("word/document.xml"))
            return e.data;
    return {};
}

} // namespace

// The starter Word templates an installation begins with: the files in the tree are the tool's,
// staging installs every name the Word report looks for, and each fills completely.
class TestWordStarter : public QObject
{
    Q_OBJECT

private slots:
    void treeHoldsWhatTheToolWrites()
    {
        const QDir tree(SourceDir() + QStringLiteral("/resources/install/RepMod"));
        const QMap<QString, QByteArray> generated = starter::wordTemplateFiles();
        // Only regular files matching Word-* count. Sorting both lists makes the comparison
        // independent of directory order and map order.
        QStringList inTree = tree.entryList({QStringLiteral("Word-*")}, QDir::Files);
        inTree.sort();
        QStringList expected = generated.keys();
        expected.sort();
        // Equal name lists guarantee that tree.filePath below finds a file for every generated
        // key.
        QCOMPARE(inTree, expected);
        // Member by member: the compressor's bytes may differ between library versions.
        for (auto it = generated.begin(); it != generated.end(); ++it) {
            QFile f(tree.filePath(it.key()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<zip::ZipEntry> inFile = members(f.readAll());
            const QList<zip::ZipEntry> fromTool = members(it.value());
            // The counts are compared first so that fromTool[i] in the loop stays in range.
            QCOMPARE(inFile.size(), fromTool.size());
            for (int i = 0; i < inFile.size(); ++i) {
                QCOMPARE(inFile[i].name, fromTool[i].name);
                QVERIFY2(inFile[i].data == fromTool[i].data,
                         qPrintable(it.key() + QStringLiteral(" differs: run wordtemplategen resources/install/RepMod")));
            }
        }
    }

    void stagingInstallsEveryNameTheReportLooksFor()
    {
        testing::TestAppFolder folder;
        QVERIFY(folder.stageInstallFiles());
        // ChooseReportTemplate reports failure through a non-empty error text, so an empty one for
        // all thirteen counts means the staged files cover the whole range.
        for (int n = 0; n <= 12; ++n) {
            const TemplateChoice choice = ChooseReportTemplate(folder.path(), WordTemplateFamily(), n);
            QVERIFY2(choice.error.isEmpty(), qPrintable(choice.error));
        }
    }

    void fillsCompletely_data()
    {
        QTest::addColumn<int>("pictures");
        // There is one data row per generated template, named after its file, from zero pictures
        // up to WordTemplateMaxPictures.
        for (int n = 0; n <= starter::WordTemplateMaxPictures; ++n)
            QTest::newRow(qPrintable(QStringLiteral("Word-%1").arg(n))) << n;
    }
    // Every placeholder of the report is there and nothing in braces is left after filling; the
    // pictures keep to their cells.
    void fillsCompletely()
    {
        QFETCH(int, pictures);
        // value() gives an empty array for a name that is not generated, which then fails the
        // placeholder checks.
        const QByteArray file = starter::wordTemplateFiles().value(QStringLiteral("Word-%1.docx").arg(pictures));
        const QString xml = QString::fromUtf8(documentOf(file));
        for (const char *p : {"{hospital}", "{rep-title}", "{jcbh}", "{xm}", "{xb}", "{nl}", "{nldw}", "{sqks}",
                              "{jcxm}", "{jcrq}", "{zyh}", "{cwh}", "{fb}", "{lczd}", "{cssj}", "{cssj6}",
                              "{csyj}", "{csyj6}", "{usgxh}", "{usgCJ}"})
            QVERIFY2(xml.contains(QString::fromLatin1(p)), p);
        // Word-N must carry exactly the slots pic1 to picN and none above. For example, Word-3 has
        // {pic1:img} to {pic3:img} but no {pic4:img} to {pic9:img}.
        for (int k = 1; k <= 9; ++k)
            QCOMPARE(xml.contains(QStringLiteral("{pic%1:img}").arg(k)), k <= pictures);

        sql::ResultSet row;
        row.columns = {QStringLiteral("xm"), QStringLiteral("cssj")};
        // The cssj value is long, so filling must still leave no placeholder behind when a text is
        // too big for one.
        row.rows.append({QStringLiteral("张三"), QString(700, QLatin1Char('a'))});
        word::DocxFill fill = WordReportFill(row, {});
        // Every picture slot that WordReportFill asks for gets a 640×480 JPEG, so each picture
        // placeholder can be replaced by a drawing.
        for (auto &picture : fill.pictures)
            picture.second = testing::MakeJpeg(640, 480);
        const QString filled = QString::fromUtf8(documentOf(word::FillDocx(file, fill)));
        QVERIFY2(!filled.contains(QRegularExpression(QStringLiteral("\\{[^}]*\\}"))), qPrintable(filled));
        QVERIFY(filled.contains(QStringLiteral("张三")));
        // There is one drawing per picture slot, so Word-0 must have none.
        QCOMPARE(filled.count(QStringLiteral("<w:drawing>")), pictures);
        // No picture wider than the text width of the page (A4 less 2 × 2 cm).
        const QRegularExpression extent(QStringLiteral("<wp:extent cx=\"(\\d+)\""));
        // Twips times 635 gives EMUs, so the bound is (11906 − 2268) × 635 = 6,120,130 EMUs for
        // every extent cx.
        for (auto it = extent.globalMatch(filled); it.hasNext();)
            QVERIFY(it.next().captured(1).toLongLong() <= (11906 - 2 * 1134) * 635);
    }
};

QTEST_MAIN(TestWordStarter)
#include "tst_word_starter.moc"
