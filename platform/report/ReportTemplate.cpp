/*
 * Implements the page geometry, the text form of display formats and the lookups of bands and
 * objects in a template. Lookups walk the bands in list order and return the first match.
 */
#include "platform/report/ReportTemplate.h"

#include "platform/report/ReportError.h"

namespace report {

// Standard papers give their portrait width × height in mm. Custom falls through to customSize,
// which is an empty size when the default argument is used.
QSizeF PageSetup::paperSize(PaperSize paper, QSizeF customSize)
{
    switch (paper) {
    case PaperSize::A4: return {210, 297};
    case PaperSize::B5: return {176, 250};
    case PaperSize::B5Jis: return {182, 257};
    case PaperSize::K16: return {184, 260};
    case PaperSize::K16Large: return {195, 270};
    case PaperSize::Custom: break;
    }
    return customSize;
}

QSizeF PageSetup::sheetSize() const
{
    const QSizeF s = paperSize(paper, customSize);
    // Landscape swaps the sides, so A4 landscape gives 297 × 210.
    return orientation == Orientation::Landscape ? s.transposed() : s;
}

QRectF PageSetup::contentRect() const
{
    const QSizeF s = sheetSize();
    // Margins come off the oriented sheet: A4 portrait with 10 mm margins gives x 10, y 10, 190 ×
    // 277. Margins wider than the sheet give a negative size here; readPage in the template file
    // refuses such a page.
    return QRectF(margins.left, margins.top, s.width() - margins.left - margins.right,
                  s.height() - margins.top - margins.bottom);
}

QString DisplayFormat::toString() const
{
    switch (kind) {
    case Kind::None: return {};
    case Kind::Date: return QStringLiteral("date:") + pattern;
    case Kind::Number: return QStringLiteral("number:%1").arg(decimals);
    case Kind::Money: return QStringLiteral("money:%1:%2").arg(decimals).arg(pattern);
    }
    return {};
}

DisplayFormat DisplayFormat::fromString(const QString &text)
{
    DisplayFormat f;
    const int colon = text.indexOf(u':');
    // Without a colon, left(-1) takes the whole text as the kind and rest stays empty, so "date"
    // alone gets the default pattern.
    const QString kind = text.left(colon);
    const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    if (kind == u"date") {
        f.kind = Kind::Date;
        f.pattern = rest.isEmpty() ? QStringLiteral("yyyy-MM-dd") : rest;
    } else if (kind == u"number" || kind == u"money") {
        f.kind = kind == u"number" ? Kind::Number : Kind::Money;
        const int sep = rest.indexOf(u':');
        bool ok = false;
        // With no second colon sep is -1 and left takes all of rest. So "number:3" gives 3
        // decimals, a missing or non-numeric count gives 2, and counts are clamped to 0..10.
        const int d = rest.left(sep).toInt(&ok);
        f.decimals = ok ? qBound(0, d, 10) : 2;
        // Only money keeps the text after the second colon: "money:2:$" gives 2 decimals and the
        // sign "$". Any other kind word leaves Kind::None.
        if (f.kind == Kind::Money && sep >= 0)
            f.pattern = rest.mid(sep + 1);
    }
    return f;
}

const Band *ReportTemplate::band(BandKind kind) const
{
    for (const Band &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

Band &ReportTemplate::addBand(BandKind kind, double height)
{
    Band b;
    b.kind = kind;
    b.height = height;
    bands.append(b);
    // The reference points into bands and holds only until the list is next changed.
    return bands.last();
}

ReportObject *ReportTemplate::findObject(const QString &name)
{
    // The const_cast only takes back the const that std::as_const added for the call.
    return const_cast<ReportObject *>(std::as_const(*this).findObject(name));
}

const ReportObject *ReportTemplate::findObject(const QString &name) const
{
    // Unnamed objects can never be found by name.
    if (name.isEmpty())
        return nullptr;
    for (const Band &b : bands)
        for (const ReportObject &o : b.objects)
            if (o.name == name)
                return &o;
    return nullptr;
}

ReportObject &ReportTemplate::object(const QString &name)
{
    ReportObject *o = findObject(name);
    if (!o)
        throw ReportError(QStringLiteral("The report template has no object named \"%1\".").arg(name));
    return *o;
}

void ReportTemplate::setObjectText(const QString &name, const QString &text)
{
    object(name).text = text;
}

} // namespace report
