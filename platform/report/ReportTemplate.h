#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace report {

// The template model: one page layout and a list of bands holding objects. All lengths are in
// millimetres; an object's position is relative to the top-left corner of its band. The same
// model is read and written by the template file and edited by the designer.

enum class PaperSize {
    A4,         // 210 × 297
    B5,         // ISO, 176 × 250
    B5Jis,      // 182 × 257
    K16,        // 16K, 184 × 260
    K16Large,   // 16K, 195 × 270
    Custom,     // PageSetup::customSize
};

enum class Orientation { Portrait, Landscape };

struct Margins
{
    double left = 10, top = 10, right = 10, bottom = 10;
    bool operator==(const Margins &) const = default;
};

struct PageSetup
{
    PaperSize paper = PaperSize::A4;
    QSizeF customSize{210, 297}; // portrait width × height, used for PaperSize::Custom
    Orientation orientation = Orientation::Portrait;
    Margins margins;

    // The paper's portrait size of a standard paper (Custom gives customSize).
    static QSizeF paperSize(PaperSize paper, QSizeF customSize = {});
    // Width × height of the sheet as printed, orientation applied.
    QSizeF sheetSize() const;
    // The printable area inside the margins, in sheet coordinates.
    QRectF contentRect() const;
    bool operator==(const PageSetup &) const = default;
};

enum class BandKind {
    ReportTitle, // once, at the top of the first page
    PageHeader,  // at the top of every page
    MasterData,  // once for every row of the data source
    PageFooter,  // at the bottom of every page
    Summary,     // once, after the last data row
};

enum class ObjectKind { Text, RichText, Picture, Line, Rectangle, Chart };

enum class PictureFit {
    KeepAspect, // scaled to fit the frame, proportions kept, centred
    Stretch,    // scaled to fill the frame exactly
    Center,     // natural size (at the picture's resolution), centred, clipped by the frame
};

enum class ChartKind { Bar, Pie };

// How the values of a text's [column] expressions are shown.
struct DisplayFormat
{
    enum class Kind { None, Date, Number, Money };
    Kind kind = Kind::None;
    QString pattern; // Date: a Qt date/time pattern ("yyyy-MM-dd"); Money: the currency sign
    int decimals = 2; // Number and Money

    // The text form kept in the file: "", "date:<pattern>", "number:<decimals>",
    // "money:<decimals>:<sign>".
    QString toString() const;
    static DisplayFormat fromString(const QString &text);
    bool operator==(const DisplayFormat &) const = default;
};

struct FontSpec
{
    QString family = QStringLiteral("宋体");
    double pointSize = 10.5;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec &) const = default;
};

struct Frame
{
    bool visible = false;
    double width = 0.2; // mm
    QColor color = Qt::black;
    bool operator==(const Frame &) const = default;
};

// One object of a band. Which fields matter depends on the kind; the others keep their
// defaults and are not written to the file.
struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QString name;   // unique within the template when not empty; code sets objects by name
    QRectF rect;    // in the band, mm. A line runs from the top-left to the bottom-right corner.
    Frame frame;
    QColor fill;    // invalid: transparent

    // Text: literal text with [column] expressions; also the page and date expressions
    // [PAGE#], [TOTALPAGES], [DATE], [TIME].
    QString text;
    FontSpec font;
    QColor textColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    bool growToFit = false; // the object (and its band) grows to show all of its text
    DisplayFormat format;

    // RichText: the memo column holding Qt rich-text HTML. The object grows with its text and
    // continues on the next page when the page is full.
    // Picture: the blob column holding the picture's file bytes; empty for a static picture.
    // Chart: the column of the labels.
    QString column;
    QByteArray picture; // Picture: embedded static picture (file bytes), when column is empty
    PictureFit fit = PictureFit::KeepAspect;

    // Line and Rectangle draw with the frame's width and colour (a line ignores frame.visible).

    // Chart over all rows of the data source: labels from `column`, values from valueColumn.
    ChartKind chartKind = ChartKind::Bar;
    QString valueColumn;
    QString chartTitle;

    bool operator==(const ReportObject &) const = default;
};

struct Band
{
    BandKind kind = BandKind::MasterData;
    double height = 20; // mm, the designed height; stretching objects make it taller
    QList<ReportObject> objects;
    bool operator==(const Band &) const = default;
};

class ReportTemplate
{
public:
    PageSetup page;
    QList<Band> bands; // any order; preparation takes them by kind

    // The first band of a kind, or nullptr.
    const Band *band(BandKind kind) const;
    Band &addBand(BandKind kind, double height);

    // The object of that name, or nullptr.
    ReportObject *findObject(const QString &name);
    const ReportObject *findObject(const QString &name) const;
    // The named object, or ReportError when the template has none of that name.
    ReportObject &object(const QString &name);
    // Replaces the text of a named object (a memo that code fills in, such as a caption or a
    // date range); ReportError when the template has no object of that name.
    void setObjectText(const QString &name, const QString &text);

    bool operator==(const ReportTemplate &) const = default;
};

} // namespace report
