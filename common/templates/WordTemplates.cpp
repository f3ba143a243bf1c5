/*
 * Builds the starter Word templates as in-memory OOXML packages: fixed XML members for the content
 * types, the package and document relationships and the styles, plus a document.xml generated for
 * each picture count. The small helpers each return a WordprocessingML fragment as a QString, and
 * documentXml nests them into the body, closing it with the section properties.
 * wordTemplateMembers lists the five members for one count, and wordTemplateFiles zips them for
 * every count from 0 to WordTemplateMaxPictures. The helpers do not escape their text, so what
 * they are given must already be valid XML content.
 */
#include "common/templates/WordTemplates.h"

#include "platform/zip/ZipArchive.h"

#include <QList>

namespace starter {

namespace {

// A4 in twips, with 2 cm margins left and right, 1.8 cm at the top and bottom.
constexpr int PageWidth = 11906;
constexpr int PageHeight = 16838;
constexpr int MarginSide = 1134;
constexpr int MarginTopBottom = 1021;
// 11906 − 2 × 1134 = 9638 twips, about 17 cm. Every table is this wide, and the picture grid's
// cells are fractions of it.
constexpr int TextWidth = PageWidth - 2 * MarginSide;

// jpeg is declared by extension so that JPEG pictures added later by the filler need no further
// entry. The filler's PictureStore only adds a Default when none exists for the extension.
const char ContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

// The package's single relationship names word/document.xml as the main part; readDocx rejects a
// package without that member.
const char PackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// Only styles.xml is related from the document. A filled template gains its picture relationships
// in this same part.
const char DocumentRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// 宋体 10.5 pt for everything; the report's Chinese text needs the East Asian font set too.
const char Styles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"宋体\" w:eastAsia=\"宋体\" w:hAnsi=\"宋体\" w:cs=\"宋体\"/>"
    "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"
    "</w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"60\" w:line=\"300\" w:lineRule=\"auto\"/></w:pPr>"
    "</w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>";

// Formatting for one run; the defaults leave the run with no w:rPr at all.
struct RunStyle
{
    bool bold = false;
    // In half points, as w:sz counts them: 36 is 18 pt and 21 is the styles' 10.5 pt.
    int halfPoints = 0; // 0: the document's size
};

// The text goes into w:t unescaped. xml:space="preserve" keeps leading, trailing and repeated
// spaces, which the signature line needs for its gap.
QString run(const QString &text, RunStyle style = {})
{
    QString props;
    if (style.bold)
        props += QStringLiteral("<w:b/>");
    if (style.halfPoints > 0)
        props += QStringLiteral("<w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(style.halfPoints);
    return QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(props.isEmpty() ? QString() : QStringLiteral("<w:rPr>%1</w:rPr>").arg(props), text);
}

// extra goes into w:pPr before w:jc, so borders and indents come ahead of the justification, as
// the schema's element order wants. Without any properties, no w:pPr is written.
QString paragraph(const QString &runs, const QString &align = {}, const QString &extra = {})
{
    QString props = extra;
    if (!align.isEmpty())
        props += QStringLiteral("<w:jc w:val=\"%1\"/>").arg(align);
    return QStringLiteral("<w:p>%1%2</w:p>")
        .arg(props.isEmpty() ? QString() : QStringLiteral("<w:pPr>%1</w:pPr>").arg(props), runs);
}

// A line under the paragraph, as the printed report rules off its sections.
QString ruled()
{
    // sz is in eighths of a point, so 8 gives a 1 pt line, drawn 1 pt below the text.
    return QStringLiteral("<w:pBdr><w:bottom w:val=\"single\" w:sz=\"8\" w:space=\"1\" w:color=\"000000\"/></w:pBdr>");
}

QString cell(int width, const QString &content)
{
    // The width is in twips (dxa), and content is placed in the cell as given.
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr>%2</w:tc>").arg(width).arg(content);
}

// The table is TextWidth wide and centred, whatever its columns add up to. The fixed layout keeps
// the given column widths instead of fitting them to the content.
QString table(const QList<int> &columns, const QList<QStringList> &rows, bool borders)
{
    QString grid;
    for (int w : columns)
        grid += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(w);
    // nil switches every outer and inner border off; single draws them at sz 4, half a point.
    const QString border = borders ? QStringLiteral("single") : QStringLiteral("nil");
    QString out = QStringLiteral(
                      "<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:jc w:val=\"center\"/>"
                      "<w:tblBorders><w:top w:val=\"%2\" w:sz=\"4\"/><w:left w:val=\"%2\" w:sz=\"4\"/>"
                      "<w:bottom w:val=\"%2\" w:sz=\"4\"/><w:right w:val=\"%2\" w:sz=\"4\"/>"
                      "<w:insideH w:val=\"%2\" w:sz=\"4\"/><w:insideV w:val=\"%2\" w:sz=\"4\"/></w:tblBorders>"
                      "<w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>%3</w:tblGrid>")
                      .arg(TextWidth)
                      .arg(border, grid);
    for (const QStringList &row : rows) {
        out += QStringLiteral("<w:tr>");
        // A row shorter than the column list gets an empty paragraph in each missing cell. For
        // example, 5 pictures in 3 columns leave the second row two cells and one empty cell.
        for (int c = 0; c < columns.size(); ++c)
            out += cell(columns.at(c), row.value(c, paragraph(QString())));
        out += QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

QString labelled(const QString &label, const QString &placeholder)
{
    // A bold label and a plain placeholder share one paragraph, so a value that is short stays on
    // the label's line.
    return paragraph(run(label, {true, 0}) + run(placeholder));
}

// For "cssj" this gives "{cssj}{cssj2}{cssj3}{cssj4}{cssj5}{cssj6}" in one run. The filler still
// matches each of them on its own, because braces are not word characters.
QString numbered(const QString &name)
{
    QString text = QStringLiteral("{%1}").arg(name);
    for (int k = 2; k <= 6; ++k)
        text += QStringLiteral("{%1%2}").arg(name).arg(k);
    return text;
}

// The pictures in a grid of equal cells: one column for one picture, two for up to four, three
// beyond; each placeholder centred in its cell, which the report's picture fills in its width.
QString pictureGrid(int pictures)
{
    // 1 picture → 1 column; 2 to 4 → 2 columns; 5 to 9 → 3 columns. For example, 7 pictures make
    // rows of 3, 3 and 1.
    const int columns = pictures <= 1 ? 1 : (pictures <= 4 ? 2 : 3);
    // A single picture does not take the whole width: it would push the texts off the page.
    const int width = columns == 1 ? TextWidth * 2 / 3 : TextWidth / columns;
    QList<QStringList> rows;
    for (int k = 1; k <= pictures; ++k) {
        // A new row starts at pictures 1, 1 + columns, 1 + 2 × columns, and so on.
        if ((k - 1) % columns == 0)
            rows.append(QStringList());
        // Picture k becomes the placeholder {pic<k>:img}, which is the name the Word report fills.
        rows.last() << paragraph(run(QStringLiteral("{pic%1:img}").arg(k)), QStringLiteral("center"));
    }
    return table(QList<int>(columns, width), rows, false);
}

QString documentXml(int pictures)
{
    // 9638 / 4 = 2409. The last column gets 9638 − 3 × 2409 = 2411, so the four columns add up
    // exactly to the table width.
    const int quarter = TextWidth / 4;
    QString body;
    body += paragraph(run(QStringLiteral("{hospital}"), {true, 36}), QStringLiteral("center"));
    body += paragraph(run(QStringLiteral("{rep-title}"), {true, 30}), QStringLiteral("center"), ruled());
    body += table({quarter, quarter, quarter, TextWidth - 3 * quarter},
                  {{labelled(QStringLiteral("姓名："), QStringLiteral("{xm}")),
                    labelled(QStringLiteral("性别："), QStringLiteral("{xb}")),
                    labelled(QStringLiteral("年龄："), QStringLiteral("{nl}{nldw}")),
                    labelled(QStringLiteral("检查编号："), QStringLiteral("{jcbh}"))},
                   {labelled(QStringLiteral("科别："), QStringLiteral("{sqks}")),
                    labelled(QStringLiteral("住院号："), QStringLiteral("{zyh}")),
                    labelled(QStringLiteral("床位号："), QStringLiteral("{cwh}")),
                    labelled(QStringLiteral("费别："), QStringLiteral("{fb}"))},
                   {labelled(QStringLiteral("检查项目："), QStringLiteral("{jcxm}")), QString(), QString(),
                    labelled(QStringLiteral("检查日期："), QStringLiteral("{jcrq}"))}},
                  false);
    body += paragraph(run(QStringLiteral("临床诊断："), {true, 0}) + run(QStringLiteral("{lczd}")), {}, ruled());
    // With no pictures, the clinical line is followed directly by the findings.
    if (pictures > 0)
        body += pictureGrid(pictures);
    body += paragraph(run(QStringLiteral("检查所见："), {true, 24}));
    // 420 twips is two characters of 10.5 pt (210 twips each), which indents the first line of the
    // findings.
    body += paragraph(run(numbered(QStringLiteral("cssj"))), {}, QStringLiteral("<w:ind w:firstLine=\"420\"/>"));
    body += paragraph(run(QStringLiteral("检查意见："), {true, 24}));
    body += paragraph(run(numbered(QStringLiteral("csyj"))), {}, QStringLiteral("<w:ind w:firstLine=\"420\"/>") + ruled());
    body += paragraph(run(QStringLiteral("设备型号：{usgxh}　　设备厂家：{usgCJ}")));
    // The full-width spaces leave room for a signature before the date, and the paragraph is
    // right-aligned.
    body += paragraph(run(QStringLiteral("检查医师：　　　　　　　　报告日期：{jcrq}")), QStringLiteral("right"));
    // 18 half points is 9 pt, smaller than the body's 10.5 pt.
    body += paragraph(run(QStringLiteral("注：本报告仅供临床参考。"), {false, 18}));
    // The section properties must be the body's last child. The header and footer lie 567 twips (1
    // cm) from the page's edges.
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"/>"
                           "<w:pgMar w:top=\"%3\" w:right=\"%4\" w:bottom=\"%3\" w:left=\"%4\" "
                           "w:header=\"567\" w:footer=\"567\" w:gutter=\"0\"/></w:sectPr>")
                .arg(PageWidth)
                .arg(PageHeight)
                .arg(MarginTopBottom)
                .arg(MarginSide);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<w:body>%1</w:body></w:document>")
        .arg(body);
}

} // namespace

QList<std::pair<QString, QByteArray>> wordTemplateMembers(int pictures)
{
    // The order is the order in which the members go into the zip. Only document.xml varies with
    // the picture count.
    return {
        {QStringLiteral("[Content_Types].xml"), QByteArray(ContentTypes)},
        {QStringLiteral("_rels/.rels"), QByteArray(PackageRels)},
        {QStringLiteral("word/document.xml"), documentXml(pictures).toUtf8()},
        {QStringLiteral("word/styles.xml"), QByteArray(Styles)},
        {QStringLiteral("word/_rels/document.xml.rels"), QByteArray(DocumentRels)},
    };
}

QMap<QString, QByteArray> wordTemplateFiles()
{
    QMap<QString, QByteArray> files;
    // This loop runs 0 to WordTemplateMaxPictures inclusive, giving Word-0.docx to Word-9.docx;
    // Word-0 has no picture grid.
    for (int n = 0; n <= WordTemplateMaxPictures; ++n) {
        QList<zip::ZipEntry> entries;
        // Each pair becomes a zip entry of the same name and bytes.
        for (const auto &[name, data] : wordTemplateMembers(n))
            entries.append({name, data});
        files.insert(QStringLiteral("Word-%1.docx").arg(n), zip::WriteZip(entries));
    }
    return files;
}

} // namespace starter
