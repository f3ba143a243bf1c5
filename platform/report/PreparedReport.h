#pragma once

#include "platform/report/ReportTemplate.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QTextDocument;
class QThread;

namespace report {

class DecodedPictures;

// A prepared report: the pages with every object placed and resolved, ready to be drawn.
// Positions are in millimetres from the top-left corner of the sheet.

enum class ItemKind { Text, RichText, Picture, Line, Rectangle, Chart };

struct PreparedItem
{
    ItemKind kind = ItemKind::Text;
    QString objectName; // the template object it came from
    QRectF rect;        // the object's box on the page
    Frame frame;
    QColor fill;

    // Text: the resolved text. RichText: the plain text of the lines shown on this page
    // (for tests and the preview's search).
    QString text;
    FontSpec font;
    QColor textColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;

    // RichText, and a grown Text shown in parts on several pages: the whole laid-out document
    // and the part of it this page shows, from docOffset (mm from the document's top) for
    // rect.height() mm.
    std::shared_ptr<QTextDocument> document;
    double docOffset = 0;

    // Picture: the decoded picture and where it is drawn (clipped by rect).
    QImage image;
    QRectF imageRect;
    // Picture of a report laid out before its pictures were decoded: the bytes and the fit it
    // is placed from (see placePictures and placePicturesWhenDrawn).
    QByteArray pictureBytes;
    PictureFit fit = PictureFit::KeepAspect;

    // Chart: one label and value per data row.
    ChartKind chartKind = ChartKind::Bar;
    QString chartTitle;
    QStringList chartLabels;
    QList<double> chartValues;
};

struct PreparedPage
{
    QList<PreparedItem> items;

    // The items of one template object on this page.
    QList<const PreparedItem *> itemsOf(const QString &objectName) const;
};

struct PreparedReport
{
    QSizeF sheetSize; // mm, orientation applied
    Orientation orientation = Orientation::Portrait;
    QList<PreparedPage> pages;

    // The thread that laid the texts out: the only thread that may draw them (see
    // prepareReport).
    QThread *layoutThread = nullptr;

    // A report laid out before its pictures were decoded may have them placed where each is
    // drawn (see placePicturesWhenDrawn): the pictures, decoded or still being decoded.
    std::shared_ptr<const DecodedPictures> picturesWhenDrawn;

    int pageCount() const { return int(pages.size()); }
    // The pages (0-based) on which some item's text contains needle, ignoring case.
    QList<int> findText(const QString &needle) const;
};

} // namespace report
