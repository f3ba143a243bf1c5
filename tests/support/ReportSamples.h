#pragma once

#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QVariantMap>

namespace sql {
class Database;
}

namespace testing {

// Report templates built in code, laid out like the clinic's own: the examination report for
// a number of photos (hospital and title, patient lines, a grid of photo slots bound to
// photo1..photoN, the findings, diagnosis and advice as rich texts, the doctor's line, page
// numbers in the footer) and the workload report (grouping caption objects "mmClass",
// "mmT1", "mmDuration", one row per group, a bar or pie chart).
report::ReportTemplate ExamReportTemplate(int photos, report::PaperSize paper = report::PaperSize::A4,
                                          bool imageNames = false);
report::ReportTemplate WorkloadReportTemplate(report::ChartKind chart,
                                              report::PaperSize paper = report::PaperSize::A4);

// The slot of photo k (1-based) in the master band of ExamReportTemplate(photos), band
// coordinates, for a band of that width (A4 with its default margins: 190 mm).
QRectF ExamPhotoSlot(int photos, int k, double width = 190);

// A JPEG of one colour.
QByteArray MakeJpeg(int width, int height, const QColor &colour = Qt::red);

// Replaces the single row of PrintTempTable with these columns (names are the table's own).
void WritePrintRow(sql::Database &printTemp, const QVariantMap &values);

} // namespace testing
