#pragma once

#include "platform/report/PreparedReport.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace report {

// Draws page `page` of a prepared report, its sheet mapped onto target (painter coordinates).
void renderPage(QPainter &painter, const PreparedReport &report, int page, const QRectF &target);

// Page `page` as a picture on white paper at dpi dots per inch (thumbnails, checks).
QImage renderPageImage(const PreparedReport &report, int page, double dpi);

// Gives the printer the report's sheet size and orientation, without margins (the pages carry
// their own).
void configurePrinter(QPrinter &printer, const PreparedReport &report);

// Draws every page on a paged device, each sheet fitted to the device's paper (kept in
// proportion, centred), one sheet per device page. False when the device cannot be painted.
bool renderAll(QPagedPaintDevice &device, const PreparedReport &report);

// Prints on the printer as it is set up; the document name is the report's title.
bool printReport(QPrinter &printer, const PreparedReport &report, const QString &title);

// Writes the report as PDF, page size and orientation from the report.
bool writePdf(QIODevice &out, const PreparedReport &report, const QString &title);
// The same into a file, through a temporary file and a rename.
bool savePdf(const QString &path, const PreparedReport &report, const QString &title);

} // namespace report
