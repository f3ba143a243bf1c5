#include "platform/report/TextDocuments.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>
#include <QTextOption>

namespace report {

QPaintDevice *layoutDevice()
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = qRound(kUnitsPerMm * 1000);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return &device;
}

QFont toQFont(const FontSpec &spec)
{
    // A bold the face lacks is made by thickening the outlines. Printing does so at every size;
    // the screen's font engine stops at 64 pixels, which an 18 pt title reaches at the layout's
    // resolution, so the preview showed regular what prints bold. The engine reads the switch
    // when it loads a face: set before the first report text is laid out.
    static const bool boldAtAllSizes = [] {
        qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
        return true;
    }();
    Q_UNUSED(boldAtAllSizes);
    QFont f(spec.family);
    f.setPointSizeF(spec.pointSize > 0 ? spec.pointSize : 10.5);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    return f;
}

namespace {

std::shared_ptr<QTextDocument> newDocument(double widthMm)
{
    auto doc = std::make_shared<QTextDocument>();
    doc->documentLayout()->setPaintDevice(layoutDevice());
    doc->setDocumentMargin(0);
    doc->setTextWidth(qMax(0.0, widthMm - 2 * kTextPadding) * kUnitsPerMm);
    return doc;
}

} // namespace

std::shared_ptr<QTextDocument> makePlainDocument(const QString &text, const FontSpec &font,
                                                 Qt::Alignment alignment, bool wordWrap, double widthMm)
{
    auto doc = newDocument(widthMm);
    doc->setDefaultFont(toQFont(font));
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc->setDefaultTextOption(option);
    doc->setPlainText(text);
    return doc;
}

std::shared_ptr<QTextDocument> makeRichDocument(const QString &html, double widthMm)
{
    auto doc = newDocument(widthMm);
    doc->setDefaultFont(toQFont(FontSpec{}));
    // A memo written by another program may hold plain text; its line breaks must survive.
    if (Qt::mightBeRichText(html))
        doc->setHtml(html);
    else
        doc->setPlainText(html);
    return doc;
}

double documentHeightMm(QTextDocument &doc)
{
    return doc.documentLayout()->documentSize().height() / kUnitsPerMm;
}

} // namespace report
