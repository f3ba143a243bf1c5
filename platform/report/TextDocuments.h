#pragma once

#include "platform/report/ReportTemplate.h"

#include <QFont>
#include <QString>

#include <memory>

class QPaintDevice;
class QTextDocument;

namespace report {

// Texts are laid out once, on a device of 254 dots per inch (one unit = 0.1 mm), whatever the
// device they are drawn on later: the preview, the printer and the PDF show the same lines.
constexpr double kUnitsPerMm = 10.0;
// Space between a text's box and its text, mm.
constexpr double kTextPadding = 0.5;

QPaintDevice *layoutDevice();
QFont toQFont(const FontSpec &spec);

// Documents laid out on layoutDevice() for a box of widthMm (padding included).
std::shared_ptr<QTextDocument> makePlainDocument(const QString &text, const FontSpec &font,
                                                 Qt::Alignment alignment, bool wordWrap, double widthMm);
std::shared_ptr<QTextDocument> makeRichDocument(const QString &html, double widthMm);

// Height of the document's content in mm.
double documentHeightMm(QTextDocument &doc);

} // namespace report
