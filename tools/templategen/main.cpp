// templategen <RepMod folder> [--samples <folder>]
// Writes the starter report templates into the folder (resources/install/RepMod in the source
// tree). With --samples also a PDF and a PNG of the first page of each, over a sample print
// row with named and unnamed photos, for looking at the layouts.

#include "common/Helpers.h"
#include "common/templates/PrintFields.h"
#include "common/templates/StarterTemplates.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/ResultSet.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

namespace {

// One print row with sixteen text columns followed by sixteen photoN/TipN pairs, each photo a 640
// x 480 sample picture.
sql::ResultSet sampleRow()
{
    sql::ResultSet rs;
    rs.columns = QStringList{"jcbh", "hospital", "report_title", "xm", "xb", "nl", "nldw", "sqks", "zb", "cwh",
                             "jcsj", "lczd", "cssj", "csyj", "JianYi", "jcys"};
    QVariantList row{"20261212-000001", QStringLiteral("示例市第一人民医院"), QStringLiteral("红外热成像检查报告单"),
                     QStringLiteral("张三"), QStringLiteral("女"), 42, QStringLiteral("岁"), QStringLiteral("乳腺科"),
                     QStringLiteral("门诊"), QStringLiteral("12"), "2026-12-12 09:30:00", QStringLiteral("乳腺增生？"),
                     QStringLiteral("<p>双乳皮温基本对称，血管走行自然，未见明显异常高热区。</p>"),
                     QStringLiteral("<p>双乳未见明显异常。</p>"), QStringLiteral("<p>定期复查。</p>"),
                     QStringLiteral("李医生")};
    for (int k = 1; k <= 16; ++k) {
        rs.columns << QStringLiteral("photo%1").arg(k) << QStringLiteral("Tip%1").arg(k);
        // The caption is left empty whenever k % 3 == 2, that is for k = 2, 5, 8, 11 and 14, so
        // the samples show named and unnamed photos side by side.
        row << SamplePicture(k, {640, 480}) << (k % 3 == 2 ? QString() : QStringLiteral("左乳外上%1").arg(k));
    }
    rs.rows << row;
    return rs;
}

} // namespace

int main(int argc, char **argv)
{
    // Draws no window: works on a machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // A first argument that starts with '-' is refused, so an option is never taken as the output
    // folder.
    if (args.size() < 2 || args.at(1).startsWith(u'-')) {
        err << "usage: templategen <RepMod folder> [--samples <folder>]\n";
        return 2;
    }
    const QDir dir(args.at(1));
    const int samplesAt = args.indexOf(QStringLiteral("--samples"));
    // The index must be above 0, as index 0 is the program itself; when "--samples" is the last
    // argument, value() gives an empty string and no samples are made.
    const QString samples = samplesAt > 0 ? args.value(samplesAt + 1) : QString();
    if (!QDir().mkpath(dir.path()) || (!samples.isEmpty() && !QDir().mkpath(samples))) {
        err << "cannot create the output folders\n";
        return 1;
    }
    const QMap<QString, QByteArray> files = starter::templateFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an earlier template in place; the first failure ends the run with 1.
        QSaveFile f(dir.filePath(it.key()));
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) < 0 || !f.commit()) {
            err << "cannot write " << f.fileName() << "\n";
            return 1;
        }
    }
    // Without a samples folder the run ends once the templates are written.
    if (samples.isEmpty())
        return 0;
    const sql::ResultSet row = sampleRow();
    try {
        for (auto it = files.begin(); it != files.end(); ++it) {
            // The map key is the file name; dropping ".frf" gives the stem used for the PDF, the
            // PNG and the title passed to savePdf.
            const QString stem = QString(it.key()).remove(QStringLiteral(".frf"));
            // Each template is parsed back from the same bytes just written, so the samples show
            // what was saved rather than an in-memory layout.
            const report::PreparedReport prepared =
                report::prepareReport(report::TemplateFile::fromXml(it.value()), row);
            report::savePdf(QDir(samples).filePath(stem + QStringLiteral(".pdf")), prepared, stem);
            report::renderPageImage(prepared, 0, 100).save(QDir(samples).filePath(stem + QStringLiteral(".png")));
        }
    } catch (const report::ReportError &e) {
        // A ReportError stops the samples with 1; the templates written before it stay in the
        // RepMod folder.
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
