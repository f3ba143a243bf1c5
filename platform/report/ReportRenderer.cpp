/*
 * Draws prepared reports, whose items are placed in millimetres on a sheet, onto any QPainter.
 * renderPage maps the sheet into a target rectangle and draws the page's items in list order, so
 * later items cover earlier ones; the preview, renderPageImage and renderAll all go through it.
 * renderAll serves both the printer and the PDF writer, one device page per report page. writePdf
 * renders into memory first, so the finished file can be rewritten before it is written out.
 * savePdf writes through QSaveFile, so a failed save leaves any existing file untouched.
 */
#include "platform/report/ReportRenderer.h"

#include "platform/report/PdfTextMap.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/TextDocuments.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <cmath>

namespace report {

namespace {

// Draws a laid-out document with its top-left corner at topLeft (mm), showing the part of the
// document that falls inside clip (mm).
void drawDocument(QPainter &painter, QTextDocument &doc, QPointF topLeft, const QRectF &clip,
                  const QColor &color)
{
    // restore undoes the clip and the transform, so the caller's painter state is unchanged.
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.translate(topLeft);
    // From here on, coordinates are document units, kUnitsPerMm of them to a millimetre.
    painter.scale(1 / kUnitsPerMm, 1 / kUnitsPerMm);
    // area is the clip in document units, measured from the document's top-left corner; a top at
    // or above zero means the part begins at the document's start.
    const QRectF area((clip.left() - topLeft.x()) * kUnitsPerMm, (clip.top() - topLeft.y()) * kUnitsPerMm,
                      clip.width() * kUnitsPerMm, clip.height() * kUnitsPerMm);
    // A text shown in parts over several pages is cut exactly between two lines; the line
    // beyond the cut only touches the part and must not be drawn: hidden by the clip, a PDF
    // would still keep it, and it would be copied and found twice.
    constexpr double slack = 1; // 0.1 mm
    if (area.top() <= 0) {
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, color);
        // Trimming the slack off the bottom keeps the layout from drawing a line that only touches
        // the part's lower edge.
        ctx.clip = area.adjusted(0, 0, 0, -slack);
        doc.documentLayout()->draw(&painter, ctx);
    } else {
        // A part that continues a text from an earlier page: the document layout would also
        // draw the line above the part, so only the lines inside the part are drawn.
        painter.setPen(color);
        QAbstractTextDocumentLayout *layout = doc.documentLayout();
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBoundingRect(block);
            if (box.bottom() < area.top() || box.top() > area.bottom())
                continue;
            const QTextLayout *lines = block.layout();
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const double top = box.top() + line.y();
                // A line is drawn only when it lies wholly inside the part, give or take the
                // slack, so each line lands on exactly one page.
                if (top >= area.top() - slack && top + line.height() <= area.bottom() + slack)
                    line.draw(&painter, box.topLeft());
            }
        }
    }
    painter.restore();
}

// Plain text in a box with its alignment, vertical alignment included.
void drawText(QPainter &painter, const QString &text, const QRectF &box, const FontSpec &font,
              Qt::Alignment alignment, bool wordWrap, const QColor &color)
{
    // An empty text draws nothing, and no document is built for it.
    if (text.isEmpty())
        return;
    auto doc = makePlainDocument(text, font, alignment, wordWrap, box.width());
    const QRectF inner = box.adjusted(kTextPadding, kTextPadding, -kTextPadding, -kTextPadding);
    // free is the room left under the text; e.g. 10 mm inside the padding and 4 mm of text give an
    // offset of 6 mm for bottom and 3 mm for centred alignment.
    const double free = inner.height() - documentHeightMm(*doc);
    double dy = 0;
    if (alignment & Qt::AlignBottom)
        dy = free;
    else if (alignment & Qt::AlignVCenter)
        dy = free / 2;
    // A text taller than its box starts at the top, since dy is kept at 0 or above, and the clip
    // to the box cuts off its bottom.
    drawDocument(painter, *doc, QPointF(inner.left(), inner.top() + qMax(0.0, dy)), box, color);
}

QPen penOf(const Frame &frame)
{
    // Frame widths are in millimetres because the painter is scaled to the sheet; flat caps and
    // miter joins end the lines exactly at their points and keep the corners square.
    QPen pen(frame.color, frame.width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

const QList<QColor> &chartColours()
{
    // Eight colours, built once and cycled by index in the pie chart.
    static const QList<QColor> colours{QColor(0x40, 0x80, 0xff), QColor(0xff, 0x80, 0x40), QColor(0x40, 0xb0, 0x60),
                                       QColor(0xe0, 0x40, 0x60), QColor(0x90, 0x60, 0xd0), QColor(0xe0, 0xc0, 0x30),
                                       QColor(0x30, 0xb0, 0xc0), QColor(0xa0, 0x70, 0x40)};
    return colours;
}

QString valueText(double v)
{
    // The shortest form that reads back as the same value, e.g. 2.5 as "2.5" and 3 as "3".
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

void drawChart(QPainter &painter, const PreparedItem &item)
{
    FontSpec titleFont{QStringLiteral("黑体"), 11, true};
    FontSpec labelFont{QStringLiteral("宋体"), 7};
    // A 2 mm inset all round; a title then takes a 7 mm band plus a 1 mm gap off the top.
    QRectF area = item.rect.adjusted(2, 2, -2, -2);
    if (!item.chartTitle.isEmpty()) {
        drawText(painter, item.chartTitle, QRectF(area.left(), area.top(), area.width(), 7), titleFont,
                 Qt::AlignHCenter | Qt::AlignVCenter, false, Qt::black);
        area.setTop(area.top() + 8);
    }
    const int n = int(item.chartValues.size());
    // With no values, or no height left under the title, only the title is drawn.
    if (n == 0 || area.height() <= 0)
        return;
    const QList<QColor> &colours = chartColours();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (item.chartKind == ChartKind::Bar) {
        // The plot leaves 5 mm above for the value labels and 6 mm below for the category labels.
        const QRectF plot = area.adjusted(2, 5, -2, -6);
        double max = 0;
        for (double v : item.chartValues)
            max = qMax(max, v);
        // With no positive value the scale falls back to 1, so the division below stays defined
        // and every bar is flat.
        if (max <= 0)
            max = 1;
        painter.setPen(QPen(Qt::black, 0.2));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        // Each value gets an equal slot with a centred bar 60% of its width; e.g. 100 mm for 4
        // values gives 25 mm slots, with each bar running from 5 to 20 mm into its slot.
        const double slot = plot.width() / n;
        for (int i = 0; i < n; ++i) {
            // A negative value draws as a zero-height bar, but its label still shows the real
            // value.
            const double v = qMax(0.0, item.chartValues.at(i));
            const double h = plot.height() * v / max;
            const QRectF bar(plot.left() + slot * (i + 0.2), plot.bottom() - h, slot * 0.6, h);
            painter.fillRect(bar, QColor(0x80, 0x80, 0xff));
            drawText(painter, valueText(item.chartValues.at(i)), QRectF(plot.left() + slot * i, bar.top() - 5, slot, 5),
                     labelFont, Qt::AlignHCenter | Qt::AlignBottom, false, Qt::black);
            // A missing label gives an empty string, which drawText skips.
            drawText(painter, item.chartLabels.value(i), QRectF(plot.left() + slot * i, plot.bottom(), slot, 6),
                     labelFont, Qt::AlignHCenter | Qt::AlignTop, true, Qt::black);
        }
    } else {
        double total = 0;
        for (double v : item.chartValues)
            total += qMax(0.0, v);
        // The pie's diameter is the height or 60% of the width, whichever is smaller, less 2 mm;
        // the legend takes the rest of the width to the right.
        const double d = qMin(area.height(), area.width() * 0.6) - 2;
        const QRectF pie(area.left() + 1, area.top() + (area.height() - d) / 2, d, d);
        const QRectF legend(pie.right() + 4, area.top(), area.right() - pie.right() - 4, area.height());
        // drawPie counts in sixteenths of a degree, anticlockwise from three o'clock; starting at
        // 90 degrees puts the first slice at the top, and negative spans run clockwise.
        double angle = 90 * 16;
        painter.setPen(QPen(Qt::white, 0.2));
        for (int i = 0; i < n; ++i) {
            const double v = qMax(0.0, item.chartValues.at(i));
            // E.g. values 1 and 3 give spans of -90 and -270 degrees; with a zero total, every
            // slice is empty.
            const double span = total > 0 ? -360.0 * 16 * v / total : 0;
            painter.setBrush(colours.at(i % colours.size()));
            // The angle adds up unrounded, so rounding each slice as it is drawn does not pile up
            // drift.
            painter.drawPie(pie, int(std::lround(angle)), int(std::lround(span)));
            angle += span;
            // Legend rows are at most 5 mm high, and less when n rows would not fit in the legend.
            const double rowH = qMin(5.0, legend.height() / n);
            const QRectF row(legend.left(), legend.top() + i * rowH, legend.width(), rowH);
            painter.fillRect(QRectF(row.left(), row.top() + 1, 3, qMax(0.5, rowH - 2)), colours.at(i % colours.size()));
            drawText(painter, item.chartLabels.value(i) + QStringLiteral("  ") + valueText(item.chartValues.at(i)),
                     row.adjusted(4, 0, 0, 0), labelFont, Qt::AlignLeft | Qt::AlignVCenter, false, Qt::black);
        }
    }
    painter.restore();
}

void drawItem(QPainter &painter, const PreparedItem &item)
{
    // Lines take no fill; every other kind gets its background before its content.
    if (item.fill.isValid() && item.kind != ItemKind::Line)
        painter.fillRect(item.rect, item.fill);
    switch (item.kind) {
    case ItemKind::Text:
        // A plain text without a laid-out document is laid out here each time it is drawn.
        if (!item.document) {
            drawText(painter, item.text, item.rect, item.font, item.alignment, item.wordWrap, item.textColor);
            break;
        }
        [[fallthrough]]; // a piece of a grown text that runs over several pages
    case ItemKind::RichText:
        // docOffset shifts the document up so the part continued on this page starts at the item's
        // top; rich text is always drawn in black.
        if (item.document)
            drawDocument(painter, *item.document,
                         QPointF(item.rect.left() + kTextPadding, item.rect.top() + kTextPadding - item.docOffset),
                         item.rect, item.kind == ItemKind::Text ? item.textColor : QColor(Qt::black));
        break;
    case ItemKind::Picture:
        painter.save();
        // imageRect may reach beyond the item's box, depending on the fit; the clip keeps the
        // picture inside the box.
        painter.setClipRect(item.rect, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(item.imageRect, item.image);
        painter.restore();
        break;
    case ItemKind::Line:
        painter.setPen(penOf(item.frame));
        // A line runs from the top-left to the bottom-right corner of its rect and returns before
        // the frame step.
        painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
        return;
    case ItemKind::Rectangle:
        painter.setPen(penOf(item.frame));
        painter.setBrush(Qt::NoBrush);
        // The rectangle is its own frame, so it returns rather than draw the frame a second time
        // below.
        painter.drawRect(item.rect);
        return;
    case ItemKind::Chart:
        drawChart(painter, item);
        break;
    }
    // The frame is drawn last, over the content.
    if (item.frame.visible) {
        painter.setPen(penOf(item.frame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(item.rect);
    }
}

QRectF fitted(const QSizeF &sheet, const QRectF &paper)
{
    // Keeps the sheet's proportions and centres it on the paper; e.g. a 210 x 297 sheet on 2000 x
    // 2000 pixels becomes about 1414 x 2000, placed 293 pixels from the left.
    const QSizeF s = sheet.scaled(paper.size(), Qt::KeepAspectRatio);
    return QRectF(paper.left() + (paper.width() - s.width()) / 2, paper.top() + (paper.height() - s.height()) / 2,
                  s.width(), s.height());
}

QPageLayout pageLayoutOf(const PreparedReport &report)
{
    const bool landscape = report.orientation == Orientation::Landscape;
    // QPageSize takes portrait dimensions, so a landscape sheet is transposed here and the
    // orientation turns it back.
    const QSizeF portrait = landscape ? report.sheetSize.transposed() : report.sheetSize;
    // No margins, so the whole page is available to the sheet.
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

} // namespace

void renderPage(QPainter &painter, const PreparedReport &report, int page, const QRectF &target)
{
    // A page out of range, or an empty sheet that would divide by zero in the scale, draws
    // nothing.
    if (page < 0 || page >= report.pageCount() || report.sheetSize.isEmpty())
        return;
    Q_ASSERT_X(!report.layoutThread || report.layoutThread == QThread::currentThread(), "renderPage",
               "a report is drawn only on the thread that prepared it");
    painter.save();
    painter.translate(target.topLeft());
    // Separate x and y scales map millimetres to the target's units, so a target of another shape
    // stretches the page.
    painter.scale(target.width() / report.sheetSize.width(), target.height() / report.sheetSize.height());
    // Nothing drawn outside the sheet reaches the device.
    painter.setClipRect(QRectF(QPointF(0, 0), report.sheetSize));
    for (const PreparedItem &item : report.pages.at(page).items) {
        // In a report set to place its pictures when drawn, a picture not yet placed is placed on
        // a copy here, waiting for its decoding; the stored report stays unchanged, and a false
        // result skips the item, frame included.
        if (report.picturesWhenDrawn && item.kind == ItemKind::Picture && item.image.isNull()) {
            PreparedItem placed = item;
            if (placePicture(placed, *report.picturesWhenDrawn))
                drawItem(painter, placed);
            continue;
        }
        drawItem(painter, item);
    }
    painter.restore();
}

QImage renderPageImage(const PreparedReport &report, int page, double dpi)
{
    // The pixel size is millimetres times dpi / 25.4; e.g. 210 x 297 mm at 96 dpi gives 794 x 1123
    // pixels after rounding.
    const QSizeF size = report.sheetSize * (dpi / 25.4);
    QImage image(size.toSize(), QImage::Format_RGB32);
    // Storing the resolution lets the image report its physical size.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The paper is filled white first, since renderPage draws only the items.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderPage(painter, report, page, QRectF(QPointF(0, 0), size));
    return image;
}

void configurePrinter(QPrinter &printer, const PreparedReport &report)
{
    // Full page puts the painter's origin at the paper's edge rather than inside the printable
    // margins.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(report));
}

bool renderAll(QPagedPaintDevice &device, const PreparedReport &report)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The paper in device pixels at the device's dpi; each page is fitted into it.
    const QRectF paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
    for (int p = 0; p < report.pageCount(); ++p) {
        // A new device page is started only between report pages, so n report pages give n sheets.
        if (p > 0)
            device.newPage();
        renderPage(painter, report, p, fitted(report.sheetSize, paper));
    }
    // The result of end tells whether the device finished the job.
    return painter.end();
}

bool printReport(QPrinter &printer, const PreparedReport &report, const QString &title)
{
    printer.setDocName(title);
    return renderAll(printer, report);
}

bool writePdf(QIODevice &out, const PreparedReport &report, const QString &title)
{
    QByteArray pdf;
    {
        // The writer and the buffer live only in this block, so both are gone before pdf is
        // rewritten below.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tarnix"));
        // 600 dpi sets how finely coordinates are placed in the PDF.
        writer.setResolution(600);
        writer.setPageLayout(pageLayoutOf(report));
        if (!renderAll(writer, report))
            return false;
    }
    // The rarer ideographs of a name (beyond U+FFFF) read back from the PDF's text as well.
    pdf = restoreCharactersBeyondBmp(pdf, reportFontAliases());
    // A short write counts as a failure.
    return out.write(pdf) == pdf.size();
}

bool savePdf(const QString &path, const PreparedReport &report, const QString &title)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file; returning before commit discards it and leaves the
    // target as it was.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!writePdf(file, report, title))
        return false;
    return file.commit();
}

} // namespace report
