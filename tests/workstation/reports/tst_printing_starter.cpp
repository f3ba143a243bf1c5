/*
 * Checks the starter templates that starter::templateFiles generates. It compares them with the
 * files under resources/install/RepMod and checks that staging makes every plain and annotated
 * template name findable and loadable. It also checks that staging copies only files absent from
 * the application folder. Each layout is then parsed and prepared with a full sixteen-photo row to
 * check its geometry and that it fits one page. The four workload reports are prepared with sixty
 * result rows.
 */
#include "platform/report/ReportPreparer.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/ResultSet.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"
#include "common/printing/ReportPrinting.h"
#include "common/templates/StarterTemplates.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace report;

namespace {

// Reads a whole file, or gives an empty array when it cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent directories first, and returns true only if every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Tolerance for comparing rectangle edges computed in floating point.
const double kEps = 1e-6;

} // namespace

// The starter templates an installation begins with: the files in the tree are the generator's,
// every name the printing looks for is there after staging, and the layouts hold together.
class TestPrintingStarter : public QObject
{
    Q_OBJECT

private slots:
    void treeHoldsWhatTheToolWrites()
    {
        const QDir tree(SourceDir() + QStringLiteral("/resources/install/RepMod"));
        const QMap<QString, QByteArray> generated = starter::templateFiles();
        QStringList inTree = tree.entryList({QStringLiteral("*.frf")}, QDir::Files);
        inTree.sort();
        // QMap keys come out sorted, so the sorted tree listing must match them name for name.
        QCOMPARE(inTree, generated.keys());
        for (auto it = generated.begin(); it != generated.end(); ++it)
            QVERIFY2(readFile(tree.filePath(it.key())) == it.value(),
                     qPrintable(it.key() + QStringLiteral(" differs: run templategen resources/install/RepMod")));
    }

    void stagingInstallsEveryNameThePrintingLooksFor()
    {
        testing::TestAppFolder folder;
        QVERIFY(folder.stageInstallFiles());
        // Plain templates must exist for 0 to 17 photos on both papers, with and without names.
        for (ReportPaper paper : {ReportPaper::A4, ReportPaper::B5})
            for (bool names : {false, true})
                for (int n = 0; n <= 17; ++n) {
                    const TemplateChoice choice = ChoosePlainReportTemplate(folder.path(), paper, names, n);
                    QVERIFY2(choice.error.isEmpty(), qPrintable(choice.error));
                    TemplateFile::load(choice.path); // readable, within every bound
                }
        // Annotated templates must exist for 0 to 6 photos.
        for (ReportPaper paper : {ReportPaper::A4, ReportPaper::B5})
            for (bool names : {false, true})
                for (int n = 0; n <= 6; ++n) {
                    const TemplateChoice choice = ChooseAnnotatedReportTemplate(folder.path(), paper, names, n);
                    QVERIFY2(choice.error.isEmpty(), qPrintable(choice.error));
                    TemplateFile::load(choice.path);
                }
    }

    // Generic over what lies under the install folder, and never over a file changed in the
    // application folder.
    void stagingCopiesOnlyWhatIsMissing()
    {
        // The install tree holds two templates, a marker image in a subfolder and a dot file.
        QTemporaryDir install;
        QVERIFY(writeFile(install.filePath(QStringLiteral("RepMod/A4-1.frf")), "shipped A4-1"));
        QVERIFY(writeFile(install.filePath(QStringLiteral("RepMod/A4-2.frf")), "shipped A4-2"));
        QVERIFY(writeFile(install.filePath(QStringLiteral("标注图片/正面 1.bmp")), "marker"));
        QVERIFY(writeFile(install.filePath(QStringLiteral(".hidden")), "hidden"));
        testing::TestAppFolder folder;
        // The application folder already holds its own A4-1.frf before staging.
        QVERIFY(writeFile(folder.file(QStringLiteral("RepMod/A4-1.frf")), "the clinic's own"));

        QVERIFY(folder.stageInstallFiles(install.path()));
        // The existing file is kept while the missing A4-2.frf is copied.
        QCOMPARE(readFile(folder.file(QStringLiteral("RepMod/A4-1.frf"))), QByteArray("the clinic's own"));
        QCOMPARE(readFile(folder.file(QStringLiteral("RepMod/A4-2.frf"))), QByteArray("shipped A4-2"));
        // Files outside RepMod, including a hidden dot file, are copied as well.
        QCOMPARE(readFile(folder.file(QStringLiteral("标注图片/正面 1.bmp"))), QByteArray("marker"));
        QCOMPARE(readFile(folder.file(QStringLiteral(".hidden"))), QByteArray("hidden"));
    }

    void layouts_data()
    {
        QTest::addColumn<QString>("file");
        // The workload reports are left out here because workloadTemplates covers them.
        for (const QString &name : starter::templateFiles().keys())
            if (!name.startsWith(QStringLiteral("工作量统计报表")))
                QTest::newRow(qPrintable(name)) << name;
    }

    // The four workload reports: the memos the statistics screen fills, a chart of the kind the
    // name says over the result rows, and a table row per result row.
    void workloadTemplates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("pie");
        QTest::newRow("bar A4") << QStringLiteral("工作量统计报表A4.frf") << false;
        QTest::newRow("bar B5") << QStringLiteral("工作量统计报表16K.frf") << false;
        QTest::newRow("pie A4") << QStringLiteral("工作量统计报表饼状图A4.frf") << true;
        QTest::newRow("pie B5") << QStringLiteral("工作量统计报表饼状图16K.frf") << true;
    }
    void workloadTemplates()
    {
        QFETCH(QString, file);
        QFETCH(bool, pie);
        const QByteArray bytes = starter::templateFiles().value(file);
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));
        ReportTemplate tpl = TemplateFile::fromXml(bytes);
        // Sets the three memos to test values before preparing the report.
        tpl.setObjectText(QStringLiteral("mmClass"), QStringLiteral("申请科室"));
        tpl.setObjectText(QStringLiteral("mmT1"), QStringLiteral("申请科室"));
        tpl.setObjectText(QStringLiteral("mmDuration"), QStringLiteral("时间范围：2024-03-01 ～ 2024-03-31"));
        sql::ResultSet rows;
        // Sixty result rows of four columns, enough to run past one page.
        rows.columns = QStringList{QStringLiteral("FLMC"), QStringLiteral("RenCi"), QStringLiteral("aYSK"),
                                   QStringLiteral("aSJK")};
        for (int i = 0; i < 60; ++i)
            rows.rows.append({QStringLiteral("科室%1").arg(i), i + 1, 120.5 * (i + 1), 100.25 * (i + 1)});
        const PreparedReport report = prepareReport(tpl, rows);
        int cells = 0;
        QString chartKinds;
        for (const PreparedPage &page : report.pages)
            for (const PreparedItem &item : page.items) {
                // Counts mmCell1 items across all pages, one per result row.
                if (item.objectName == QLatin1String("mmCell1"))
                    ++cells;
                // Each chart must carry all 60 labels. Its kind is recorded as p or b, so exactly
                // one chart of the expected kind gives a one-letter string.
                if (item.kind == ItemKind::Chart) {
                    QCOMPARE(item.chartLabels.size(), 60);
                    chartKinds += item.chartKind == ChartKind::Pie ? u'p' : u'b';
                }
                // No item may extend below the sheet.
                QVERIFY(item.rect.bottom() <= report.sheetSize.height());
            }
        QCOMPARE(cells, 60);
        QCOMPARE(chartKinds, QString(pie ? QStringLiteral("p") : QStringLiteral("b")));
        QVERIFY(report.pageCount() >= 2);
        QVERIFY(!report.findText(QStringLiteral("科室59")).isEmpty());
    }
    // Photo k in a 4:3 cell bound to photo k, its name (when printed) right under it bound to
    // Tip k, nothing overlapping or outside the page, and a full print row fits one page. An
    // annotated report has the marker picture (photo10) beside the photos.
    void layouts()
    {
        QFETCH(QString, file);
        // The optional N means names and the optional F means annotated, followed by the paper and
        // the photo count. NF16K-4.frf, for example, gives names, annotated, B5 and 4 photos.
        const auto m = QRegularExpression(QStringLiteral("^(N?)(F?)(A4|16K)-(\\d+)\\.frf$")).match(file);
        QVERIFY(m.hasMatch());
        const bool names = !m.captured(1).isEmpty();
        const bool annotated = !m.captured(2).isEmpty();
        const int photos = m.captured(4).toInt();
        const ReportTemplate tpl = TemplateFile::fromXml(starter::templateFiles().value(file));
        // A4 is 210x297 and 16K is 176x250.
        QCOMPARE(tpl.page.sheetSize(), m.captured(3) == u"A4" ? QSizeF(210, 297) : QSizeF(176, 250));
        const double width = tpl.page.contentRect().width();

        QList<QRectF> cells;
        for (const Band &band : tpl.bands)
            for (const ReportObject &o : band.objects) {
                // Every object lies horizontally within the content width.
                QVERIFY2(o.rect.left() >= -kEps && o.rect.right() <= width + kEps, qPrintable(o.name));
                if (o.kind == ObjectKind::Picture)
                    cells.append(o.rect);
            }
        // There is one picture object per photo, plus the marker when the template is annotated.
        QCOMPARE(cells.size(), photos + (annotated ? 1 : 0));
        const ReportObject *marker = tpl.findObject(QStringLiteral("PictureMarker"));
        QCOMPARE(marker != nullptr, annotated);
        if (marker)
            QCOMPARE(marker->column, QStringLiteral("photo10"));
        for (int k = 1; k <= photos; ++k) {
            const ReportObject *pic = tpl.findObject(QStringLiteral("Picture%1").arg(k));
            QVERIFY(pic);
            QCOMPARE(pic->column, QStringLiteral("photo%1").arg(k));
            // width*3 equal to height*4 means 4:3; a 40x30 cell gives 120 on both sides.
            QVERIFY2(qAbs(pic->rect.width() * 3 - pic->rect.height() * 4) < 1e-3, qPrintable(pic->name));
            QVERIFY(pic->rect.width() >= 22); // no postage stamps, even 16 named on B5
            // Each photo cell is tested against every earlier one, so no two cells overlap.
            for (int j = 1; j < k; ++j)
                QVERIFY(!tpl.findObject(QStringLiteral("Picture%1").arg(j))->rect.intersects(pic->rect));
            if (marker)
                QVERIFY(!marker->rect.intersects(pic->rect));
            const ReportObject *tip = tpl.findObject(QStringLiteral("mmTip%1").arg(k));
            QCOMPARE(tip != nullptr, names);
            if (tip) {
                QCOMPARE(tip->text, QStringLiteral("[Tip%1]").arg(k));
                // The Tip starts exactly at the picture's bottom and at the same left edge.
                QVERIFY(qAbs(tip->rect.top() - pic->rect.bottom()) < kEps);
                QCOMPARE(tip->rect.left(), pic->rect.left());
            }
        }

        sql::ResultSet row;
        row.columns = {QStringLiteral("xm"), QStringLiteral("hospital"), QStringLiteral("cssj")};
        QVariantList values{QStringLiteral("张三"), QStringLiteral("第一医院"), QStringLiteral("<p>所见</p>")};
        // The row always carries all sixteen photos and Tips, whatever the template's photo count,
        // and must still fit one page.
        for (int k = 1; k <= 16; ++k) {
            row.columns << QStringLiteral("photo%1").arg(k) << QStringLiteral("Tip%1").arg(k);
            values << testing::MakeJpeg(64, 48) << QStringLiteral("名%1").arg(k);
        }
        row.rows << values;
        const PreparedReport prepared = prepareReport(tpl, row);
        QCOMPARE(prepared.pageCount(), 1);
        const QRectF body = tpl.page.contentRect();
        // Every prepared item lies inside the page's content rectangle.
        for (const PreparedItem &item : prepared.pages[0].items)
            QVERIFY2(item.rect.left() >= body.left() - kEps && item.rect.right() <= body.right() + kEps &&
                         item.rect.top() >= body.top() - kEps && item.rect.bottom() <= body.bottom() + kEps,
                     qPrintable(item.objectName));
        // The page-number text, the note marker and the hospital name must be printed.
        QVERIFY(!prepared.findText(QStringLiteral("第1页 共1页")).isEmpty());
        QVERIFY(!prepared.findText(QStringLiteral("[注]")).isEmpty());
        QVERIFY(!prepared.findText(QStringLiteral("第一医院")).isEmpty());
    }
};

QTEST_MAIN(TestPrintingStarter)
#include "tst_printing_starter.moc"
