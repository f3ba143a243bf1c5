/*
 * Converts a ReportTemplate to and from an XML document, and loads or saves it as a file. toXml
 * writes a versioned report-template root holding one page element and one band element per band;
 * each band holds one element per object, named after the object's kind, and defaults the reader
 * restores are left out. fromXml walks the same structure. It throws ReportError, mostly through
 * refuse, on an unknown word, a malformed number or colour, an out-of-range length or font size,
 * damaged XML or a missing page set-up. load and save add the file handling and put the path into
 * their errors.
 */
#include "platform/report/TemplateFile.h"

#include "platform/report/ReportError.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <cmath>
#include <utility>

namespace report::TemplateFile {

namespace {

const QString kRoot = QStringLiteral("report-template");

// Each table pairs an enum value with its word in the file. nameOf and valueOf search them
// linearly in opposite directions, so a value with no entry would be written as an empty name.
template<typename E, std::size_t N>
using Names = std::array<std::pair<E, const char *>, N>;

constexpr Names<PaperSize, 6> kPapers{{{PaperSize::A4, "A4"},
                                       {PaperSize::B5, "B5"},
                                       {PaperSize::B5Jis, "B5-JIS"},
                                       {PaperSize::K16, "16K"},
                                       {PaperSize::K16Large, "16K-195"},
                                       {PaperSize::Custom, "custom"}}};
constexpr Names<BandKind, 5> kBands{{{BandKind::ReportTitle, "report-title"},
                                     {BandKind::PageHeader, "page-header"},
                                     {BandKind::MasterData, "master-data"},
                                     {BandKind::PageFooter, "page-footer"},
                                     {BandKind::Summary, "summary"}}};
constexpr Names<ObjectKind, 6> kObjects{{{ObjectKind::Text, "text"},
                                         {ObjectKind::RichText, "rich-text"},
                                         {ObjectKind::Picture, "picture"},
                                         {ObjectKind::Line, "line"},
                                         {ObjectKind::Rectangle, "rectangle"},
                                         {ObjectKind::Chart, "chart"}}};
constexpr Names<PictureFit, 3> kFits{{{PictureFit::KeepAspect, "keep-aspect"},
                                      {PictureFit::Stretch, "stretch"},
                                      {PictureFit::Center, "center"}}};
constexpr Names<ChartKind, 2> kCharts{{{ChartKind::Bar, "bar"}, {ChartKind::Pie, "pie"}}};

template<typename E, std::size_t N>
QString nameOf(const Names<E, N> &names, E value)
{
    for (const auto &[v, n] : names)
        if (v == value)
            return QString::fromLatin1(n);
    return {};
}

// Marked noreturn so that valueOf and the readers can end on it without returning a value.
[[noreturn]] void refuse(const QString &why)
{
    throw ReportError(QStringLiteral("Not a report template: %1").arg(why));
}

template<typename E, std::size_t N>
E valueOf(const Names<E, N> &names, QStringView text, const char *what)
{
    // Matching is exact and case-sensitive. An absent attribute gives empty text, which matches no
    // word, so every attribute read through valueOf is required.
    for (const auto &[v, n] : names)
        if (text == QLatin1StringView(n))
            return v;
    refuse(QStringLiteral("unknown %1 \"%2\".").arg(QLatin1StringView(what), text));
}

QString num(double v)
{
    // Gives up to ten significant digits in the shortest form: 210 stays "210" and 0.2 stays
    // "0.2", while a value with more digits is read back rounded to ten.
    return QString::number(v, 'g', 10);
}

// Horizontal and vertical alignment as two words, "left top".
QString alignmentText(Qt::Alignment a)
{
    // When a value carries several flags, right wins over center and justify, and bottom wins over
    // center. With no horizontal flag the word is "left", and with no vertical flag it is "top".
    const char *h = a & Qt::AlignRight     ? "right"
                    : a & Qt::AlignHCenter ? "center"
                    : a & Qt::AlignJustify ? "justify"
                                           : "left";
    const char *v = a & Qt::AlignBottom ? "bottom" : a & Qt::AlignVCenter ? "center" : "top";
    return QStringLiteral("%1 %2").arg(QLatin1StringView(h), QLatin1StringView(v));
}

Qt::Alignment parseAlignment(const QString &text)
{
    // Missing or unknown words fall back to left and top, so an absent align attribute reads as
    // AlignLeft | AlignTop, the object default. Words after the second are ignored.
    const QStringList w = text.split(u' ', Qt::SkipEmptyParts);
    Qt::Alignment a;
    const QString h = w.value(0), v = w.value(1);
    a |= h == u"right" ? Qt::AlignRight : h == u"center" ? Qt::AlignHCenter
                                      : h == u"justify"  ? Qt::AlignJustify
                                                         : Qt::AlignLeft;
    a |= v == u"bottom" ? Qt::AlignBottom : v == u"center" ? Qt::AlignVCenter : Qt::AlignTop;
    return a;
}

void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    // The default-constructed object supplies the values that the frame and colour attributes are
    // compared against.
    const ReportObject d; // defaults are left out
    w.writeStartElement(nameOf(kObjects, o.kind));
    if (!o.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), o.name);
    // Position and size are always written, even when zero.
    w.writeAttribute(QStringLiteral("x"), num(o.rect.x()));
    w.writeAttribute(QStringLiteral("y"), num(o.rect.y()));
    w.writeAttribute(QStringLiteral("width"), num(o.rect.width()));
    w.writeAttribute(QStringLiteral("height"), num(o.rect.height()));
    // Only the visible state is stored, as frame="all"; without it the frame reads back as hidden.
    if (o.frame.visible)
        w.writeAttribute(QStringLiteral("frame"), QStringLiteral("all"));
    if (o.frame.width != d.frame.width)
        w.writeAttribute(QStringLiteral("frame-width"), num(o.frame.width));
    if (o.frame.color != d.frame.color)
        w.writeAttribute(QStringLiteral("frame-color"), o.frame.color.name(QColor::HexArgb));
    if (o.fill.isValid())
        w.writeAttribute(QStringLiteral("fill"), o.fill.name(QColor::HexArgb));

    switch (o.kind) {
    case ObjectKind::Text:
        // Font family, size, alignment and wrap are written every time. Only flags that are set,
        // and a text colour other than the default, are added.
        w.writeAttribute(QStringLiteral("font"), o.font.family);
        w.writeAttribute(QStringLiteral("size"), num(o.font.pointSize));
        if (o.font.bold)
            w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (o.font.italic)
            w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (o.font.underline)
            w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
        if (o.textColor != d.textColor)
            w.writeAttribute(QStringLiteral("color"), o.textColor.name(QColor::HexArgb));
        w.writeAttribute(QStringLiteral("align"), alignmentText(o.alignment));
        w.writeAttribute(QStringLiteral("wrap"), o.wordWrap ? QStringLiteral("1") : QStringLiteral("0"));
        if (o.growToFit)
            w.writeAttribute(QStringLiteral("grow"), QStringLiteral("1"));
        if (o.format.kind != DisplayFormat::Kind::None)
            w.writeAttribute(QStringLiteral("format"), o.format.toString());
        // The text becomes the element's character data, escaped by the writer, and readObject
        // takes it back with readElementText.
        w.writeCharacters(o.text);
        break;
    case ObjectKind::RichText:
        // The column is written even when it is empty.
        w.writeAttribute(QStringLiteral("column"), o.column);
        break;
    case ObjectKind::Picture:
        if (!o.column.isEmpty())
            w.writeAttribute(QStringLiteral("column"), o.column);
        w.writeAttribute(QStringLiteral("fit"), nameOf(kFits, o.fit));
        // Embedded picture bytes are stored as base64 character data. A picture without bytes
        // gives an empty element.
        if (!o.picture.isEmpty())
            w.writeCharacters(QString::fromLatin1(o.picture.toBase64()));
        break;
    case ObjectKind::Line:
    case ObjectKind::Rectangle:
        break;
    case ObjectKind::Chart:
        w.writeAttribute(QStringLiteral("chart"), nameOf(kCharts, o.chartKind));
        w.writeAttribute(QStringLiteral("label-column"), o.column);
        w.writeAttribute(QStringLiteral("value-column"), o.valueColumn);
        if (!o.chartTitle.isEmpty())
            w.writeAttribute(QStringLiteral("title"), o.chartTitle);
        break;
    }
    w.writeEndElement();
}

double readNumber(const QXmlStreamAttributes &a, const QString &name, double fallback)
{
    // An absent attribute gives the fallback. One that is present but is not a double refuses the
    // file.
    if (!a.hasAttribute(name))
        return fallback;
    bool ok = false;
    const double v = a.value(name).toDouble(&ok);
    if (!ok)
        refuse(QStringLiteral("attribute %1 is not a number.").arg(name));
    return v;
}

// A number that lays something out. Anything outside these ranges is a damaged or hostile file:
// a NaN margin, a page a million metres long or a text of 1e9 points would make the preparation
// allocate without bound or never end.
double readBounded(const QXmlStreamAttributes &a, const QString &name, double fallback, double min,
                   double max, const char *unit)
{
    const double v = readNumber(a, name, fallback);
    // The fallback goes through the same check. isfinite rejects NaN and infinities, which the min
    // and max comparisons alone would let through, since any comparison with NaN is false. The
    // message gets the attribute name, its raw text, both bounds and the unit.
    if (!std::isfinite(v) || v < min || v > max)
        throw ReportError(QStringLiteral("报告模板中的数值超出允许范围：%1=\"%2\"（应在%3至%4%5之间）。")
                              .arg(name, a.value(name).toString())
                              .arg(min)
                              .arg(max)
                              .arg(QString::fromUtf8(unit)));
    return v;
}

double readLength(const QXmlStreamAttributes &a, const QString &name, double fallback)
{
    // Positions, sizes, frame widths and margins may be zero but never negative, and they are
    // capped at kMaxLengthMm.
    return readBounded(a, name, fallback, 0, kMaxLengthMm, "毫米");
}

QColor readColor(const QXmlStreamAttributes &a, const QString &name, const QColor &fallback)
{
    if (!a.hasAttribute(name))
        return fallback;
    // Reads the #AARRGGBB form that the writer produces. Text that QColor cannot parse refuses the
    // file instead of falling back.
    const QColor c = QColor::fromString(a.value(name));
    if (!c.isValid())
        refuse(QStringLiteral("attribute %1 is not a colour.").arg(name));
    return c;
}

ReportObject readObject(QXmlStreamReader &r)
{
    ReportObject o;
    // The reader stands on the object's start element. Its tag picks the kind, and an unknown tag
    // refuses the file.
    o.kind = valueOf(kObjects, r.name(), "object kind");
    const QXmlStreamAttributes a = r.attributes();
    o.name = a.value(QStringLiteral("name")).toString();
    o.rect = QRectF(readLength(a, QStringLiteral("x"), 0), readLength(a, QStringLiteral("y"), 0),
                    readLength(a, QStringLiteral("width"), 0),
                    readLength(a, QStringLiteral("height"), 0));
    // Any frame value other than "all" reads as hidden.
    o.frame.visible = a.value(QStringLiteral("frame")) == u"all";
    o.frame.width = readLength(a, QStringLiteral("frame-width"), o.frame.width);
    o.frame.color = readColor(a, QStringLiteral("frame-color"), o.frame.color);
    // Without a fill attribute the colour stays invalid, which the model treats as transparent.
    o.fill = readColor(a, QStringLiteral("fill"), QColor());

    switch (o.kind) {
    case ObjectKind::Text:
        o.font.family = a.value(QStringLiteral("font")).toString();
        // Font size is the one bounded value not in millimetres; it must lie between kMinFontPt
        // and kMaxFontPt.
        o.font.pointSize = readBounded(a, QStringLiteral("size"), o.font.pointSize, kMinFontPt,
                                       kMaxFontPt, "磅");
        o.font.bold = a.value(QStringLiteral("bold")) == u"1";
        o.font.italic = a.value(QStringLiteral("italic")) == u"1";
        o.font.underline = a.value(QStringLiteral("underline")) == u"1";
        o.textColor = readColor(a, QStringLiteral("color"), o.textColor);
        o.alignment = parseAlignment(a.value(QStringLiteral("align")).toString());
        // Wrapping stays on unless the file says "0", as in the default.
        o.wordWrap = a.value(QStringLiteral("wrap")) != u"0";
        o.growToFit = a.value(QStringLiteral("grow")) == u"1";
        o.format = DisplayFormat::fromString(a.value(QStringLiteral("format")).toString());
        // readElementText consumes the end element, so this branch returns at once and does not
        // reach skipCurrentElement. A child element inside the text sets a reader error, which
        // fromXml reports after its loop.
        o.text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return o;
    case ObjectKind::RichText:
        o.column = a.value(QStringLiteral("column")).toString();
        break;
    case ObjectKind::Picture: {
        o.column = a.value(QStringLiteral("column")).toString();
        // The writer always writes fit, so a picture without one refuses the file.
        o.fit = valueOf(kFits, a.value(QStringLiteral("fit")), "picture fit");
        const QString data = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // Whitespace around the data is trimmed first. Empty data decodes to an empty array, which
        // leaves the picture fed only from its column. With the abort option, any invalid
        // character fails the decode.
        const auto decoded = QByteArray::fromBase64Encoding(data.trimmed().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            refuse(QStringLiteral("the picture of object \"%1\" is not base64.").arg(o.name));
        o.picture = *decoded;
        return o;
    }
    case ObjectKind::Line:
    case ObjectKind::Rectangle:
        break;
    case ObjectKind::Chart:
        o.chartKind = valueOf(kCharts, a.value(QStringLiteral("chart")), "chart kind");
        o.column = a.value(QStringLiteral("label-column")).toString();
        o.valueColumn = a.value(QStringLiteral("value-column")).toString();
        o.chartTitle = a.value(QStringLiteral("title")).toString();
        break;
    }
    // Kinds without character data skip any content and the end element. This leaves the reader
    // past the object for the next readNextStartElement in fromXml.
    r.skipCurrentElement();
    return o;
}

void readPage(QXmlStreamReader &r, PageSetup &p)
{
    const QXmlStreamAttributes a = r.attributes();
    // paper is required. Width and height are read for every paper but only matter for Custom;
    // when absent they keep the current customSize.
    p.paper = valueOf(kPapers, a.value(QStringLiteral("paper")), "paper");
    p.customSize = QSizeF(readLength(a, QStringLiteral("width"), p.customSize.width()),
                          readLength(a, QStringLiteral("height"), p.customSize.height()));
    // Any orientation word except "landscape" gives portrait.
    p.orientation = a.value(QStringLiteral("orientation")) == u"landscape" ? Orientation::Landscape
                                                                          : Orientation::Portrait;
    p.margins.left = readLength(a, QStringLiteral("left"), p.margins.left);
    p.margins.top = readLength(a, QStringLiteral("top"), p.margins.top);
    p.margins.right = readLength(a, QStringLiteral("right"), p.margins.right);
    p.margins.bottom = readLength(a, QStringLiteral("bottom"), p.margins.bottom);
    // The content area must be at least 1 mm each way. For example, A4 portrait with left and
    // right margins of 105 mm leaves width 0 and is refused, as is any margin pair wider than the
    // sheet.
    const QRectF body = p.contentRect();
    if (body.width() < 1 || body.height() < 1)
        throw ReportError(QStringLiteral("报告模板的页边距超出了纸张，页面上没有可打印的地方。"));
    // Child elements of page are skipped without being read.
    r.skipCurrentElement();
}

} // namespace

QByteArray toXml(const ReportTemplate &tpl)
{
    QByteArray out;
    // Writes into memory with indentation; load, save or another caller decides where the bytes
    // go.
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    // fromXml uses this number to turn away files of a newer format.
    w.writeAttribute(QStringLiteral("version"), QString::number(kVersion));

    const PageSetup &p = tpl.page;
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("paper"), nameOf(kPapers, p.paper));
    // customSize is only written for Custom paper; for other papers the reader keeps the model's
    // default size.
    if (p.paper == PaperSize::Custom) {
        w.writeAttribute(QStringLiteral("width"), num(p.customSize.width()));
        w.writeAttribute(QStringLiteral("height"), num(p.customSize.height()));
    }
    w.writeAttribute(QStringLiteral("orientation"), p.orientation == Orientation::Landscape
                                                        ? QStringLiteral("landscape")
                                                        : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(p.margins.left));
    w.writeAttribute(QStringLiteral("top"), num(p.margins.top));
    w.writeAttribute(QStringLiteral("right"), num(p.margins.right));
    w.writeAttribute(QStringLiteral("bottom"), num(p.margins.bottom));
    w.writeEndElement();

    // Bands are written in list order, and fromXml appends them back in the same order.
    for (const Band &b : tpl.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("kind"), nameOf(kBands, b.kind));
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        for (const ReportObject &o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

ReportTemplate fromXml(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    // The first element must be the root. An empty document, or one that is not XML, also fails
    // here.
    if (!r.readNextStartElement() || r.name() != kRoot)
        refuse(QStringLiteral("the file does not start with <%1>.").arg(kRoot));
    bool ok = false;
    const int version = r.attributes().value(QStringLiteral("version")).toInt(&ok);
    // A missing, non-integer or non-positive version refuses the file. A version above kVersion
    // gets a message of its own.
    if (!ok || version < 1)
        refuse(QStringLiteral("the file carries no template version."));
    if (version > kVersion)
        throw ReportError(QStringLiteral("The report template has version %1; this program reads "
                                         "versions up to %2.")
                              .arg(version)
                              .arg(kVersion));

    ReportTemplate tpl;
    bool sawPage = false;
    // Direct children of the root are read until its end element or a reader error. A later page
    // element overwrites the earlier one.
    while (r.readNextStartElement()) {
        if (r.name() == u"page") {
            readPage(r, tpl.page);
            sawPage = true;
        } else if (r.name() == u"band") {
            Band b;
            b.kind = valueOf(kBands, r.attributes().value(QStringLiteral("kind")), "band kind");
            b.height = readLength(r.attributes(), QStringLiteral("height"), b.height);
            // readNextStartElement returns false at the band's end element, so each readObject
            // call must leave the reader past its own object.
            while (r.readNextStartElement())
                b.objects.append(readObject(r));
            tpl.bands.append(b);
        } else {
            // Unknown children of the root refuse the file; they are not skipped.
            refuse(QStringLiteral("unexpected element <%1>.").arg(r.name()));
        }
    }
    // The loops above stop quietly on malformed or truncated XML, so the reader's error is only
    // checked here, with its line number.
    if (r.hasError())
        refuse(QStringLiteral("damaged XML at line %1: %2").arg(r.lineNumber()).arg(r.errorString()));
    if (!sawPage)
        refuse(QStringLiteral("the file has no page set-up."));
    return tpl;
}

ReportTemplate load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Cannot read the report template %1: %2").arg(path, f.errorString()));
    try {
        return fromXml(f.readAll());
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("%1 (%2)").arg(e.message(), path));
    }
}

void save(const ReportTemplate &tpl, const QString &path)
{
    // QSaveFile writes to a temporary file and renames it over path only on commit, so a failed
    // save leaves an existing template untouched. A QSaveFile that is never committed discards its
    // temporary file when destroyed.
    QSaveFile f(path);
    // A template holds no patient data and is read by every account of the machine and from a
    // copy on a disc: readable by all, whatever the umask the program keeps for its data.
    constexpr QFileDevice::Permissions ReadableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Permissions are set before anything is written. The chain stops at the first failing step,
    // and that step's errorString goes into the message.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(ReadableByAll) || f.write(toXml(tpl)) < 0
        || !f.commit())
        throw ReportError(QStringLiteral("Cannot write the report template %1: %2").arg(path, f.errorString()));
}

} // namespace report::TemplateFile
