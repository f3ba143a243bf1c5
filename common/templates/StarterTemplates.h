#pragma once

#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// The report templates an installation starts with. The program never writes a template of its
// own accord; the installer copies these into RepMod/ where a clinic has none of that name, and
// the clinic changes them in the designer as it likes. The files in resources/install/RepMod/
// are written by the templategen tool from the layouts below, and a test keeps the two equal.
// The designer offers the same layout when a template it is asked to open is missing.
namespace starter {

// One family of templates: the files prefix + count + ".frf" for every count from minCount to
// maxCount, each built by `build(count)`. A new kind of report (annotated, workload) is one
// more entry in layouts().
struct Layout
{
    QString prefix;
    int minCount = 0;
    int maxCount = 0;
    std::function<report::ReportTemplate(int count)> build;

    QString fileName(int count) const;
};

// The examination report: hospital and title, patient lines, the photos in a grid of
// 4:3 cells (with the image names under them when imageNames), findings, diagnosis, advice,
// the doctor's and date lines, and "第n页 共m页" with a short note in the footer.
struct ExamReportStyle
{
    report::PaperSize paper = report::PaperSize::A4;
    bool imageNames = false;
    // The annotated report: the marker picture (photo10) at the left of the photos.
    bool annotated = false;
};
report::ReportTemplate examReport(const ExamReportStyle &style, int photos);

// Where photo k (1-based) of n lies in the master band (band coordinates, mm), and the width
// of the band's body; the grid keeps every cell 4:3 and centres the grid.
QRectF examPhotoRect(const ExamReportStyle &style, int photos, int k);

const QList<Layout> &layouts();

// The workload statistics reports (bar or pie chart with the table of the result rows), A4 and
// B5 ("16K" in the names): file name → template.
report::ReportTemplate workloadReport(report::PaperSize paper, report::ChartKind chart);
QMap<QString, report::ReportTemplate> workloadTemplates();

// Every starter template: file name (relative to RepMod/) → the file's bytes.
QMap<QString, QByteArray> templateFiles();

} // namespace starter
