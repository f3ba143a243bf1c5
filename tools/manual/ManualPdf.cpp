/*
 * Renders a Markdown manual to an A4 PDF in two passes. First the body is laid out so the page of
 * each first- and second-level heading is known. Then a contents page is built from HTML with
 * those numbers, shifted by its own length, and both documents are painted onto one QPdfWriter
 * with a page-number footer. ManualDocument serves images from a list of folders, the Markdown's
 * own folder first, and every picture is checked before any output is opened. The PDF is written
 * to a ".part" file and renamed over the target only after painting ends. Errors come back as
 * text, and an empty string means success.
 */
#include "tools/manual/ManualPdf.h"

#include "platform/report/ReportFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// Pictures come from the folders given, so the text can name a screenshot made in the build
// tree beside the pictures checked in next to the text.
class ManualDocument : public QTextDocument
{
public:
    // Folders are searched in list order, and the first folder holding the name wins.
    explicit ManualDocument(const QStringList &dirs) : m_dirs(dirs) {}

    // Yields a null image when no folder has the file or when the file cannot be decoded. Callers
    // treat null as "not found".
    QImage picture(const QString &name) const
    {
        for (const QString &dir : m_dirs) {
            const QString path = QDir(dir).filePath(name);
            if (QFileInfo::exists(path))
                return QImage(path);
        }
        return {};
    }

protected:
    // The layout calls this for each resource it needs. Only images are served from the folders;
    // anything else, and images found in none of them, go to the base class.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type == QTextDocument::ImageResource) {
            const QImage image = picture(name.toString());
            if (!image.isNull())
                return image;
        }
        return QTextDocument::loadResource(type, name);
    }

private:
    QStringList m_dirs;
};

struct Heading
{
    int level;
    QString text;
    // Computed as the heading block's top divided by the body page height, plus one.
    int page; // 1-based within the body
};

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Latin letters and digits from a Latin face, the rest from the report face. Drawn in the CJK
// face, a digit inside a run of text is shaped to a glyph the PDF's text layer cannot map back,
// and "F2" would be found as "F".
QFont manualFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Serif"), report::kReportSerifFamily});
    return f;
}

// Draws `doc` page by page, each page's footer carrying its number.
void drawPages(QPainter &painter, QPdfWriter &writer, QTextDocument &doc, int firstPage,
               int totalPages, qreal bodyHeight, qreal width, qreal footerTop, bool &first)
{
    // The document is one tall layout cut into bands of bodyHeight. Page i is drawn by shifting
    // the painter up by i * bodyHeight and clipping to that band. For example, with bodyHeight
    // 3028, page i = 1 shows layout y from 3028 to 6056.
    const int pages = doc.pageCount();
    QFont footerFont = manualFont();
    footerFont.setPointSizeF(9);
    for (int i = 0; i < pages; ++i) {
        // first is shared across both calls, so newPage is skipped only for the PDF's very first
        // page, which the writer already has open.
        if (!first)
            writer.newPage();
        first = false;
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, i * bodyHeight, width, bodyHeight);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        painter.save();
        painter.translate(0, -i * bodyHeight);
        painter.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
        painter.save();
        painter.setFont(footerFont);
        painter.setPen(Qt::darkGray);
        // The footer sits at footerTop, in the strip reserved below the body band. Its height is
        // 5% of the body height, and each footer reads firstPage + i of totalPages.
        painter.drawText(QRectF(0, footerTop, width, bodyHeight * 0.05),
                         Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("第 %1 页 / 共 %2 页").arg(firstPage + i).arg(totalPages));
        painter.restore();
    }
}

// Both documents lay out against the writer, so font metrics match the 300-dpi output. Zero margin
// and a page size of width by bodyHeight make pageCount and the heading pages follow the same
// bands that drawPages paints.
void prepare(QTextDocument &doc, QPdfWriter &writer, qreal width, qreal bodyHeight)
{
    doc.documentLayout()->setPaintDevice(&writer);
    QFont body = manualFont();
    body.setPointSizeF(10.5);
    doc.setDefaultFont(body);
    doc.setDocumentMargin(0);
    doc.setPageSize(QSizeF(width, bodyHeight));
}

} // namespace

// Captures the target of each image link up to ")" with no whitespace inside. For example,
// "![图](shot.png)" gives "shot.png".
QStringList ManualPictures(const QString &markdown)
{
    static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
    QStringList names;
    for (auto it = picture.globalMatch(markdown); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

QString WriteManualPdf(const ManualPdfOptions &o)
{
    QFile in(o.markdownFile);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(o.markdownFile);
    const QString markdown = QString::fromUtf8(in.readAll());
    in.close();

    // The Markdown's folder goes first, so pictures beside the text win over those in the given
    // folders.
    QStringList dirs = o.pictureDirs;
    dirs.prepend(QFileInfo(o.markdownFile).absolutePath());
    ManualDocument probe(dirs);
    // Every picture is checked before the writer is created, so a missing one leaves no partial
    // output.
    for (const QString &name : ManualPictures(markdown)) {
        if (probe.picture(name).isNull())
            return QStringLiteral("picture %1 not found in %2").arg(name, dirs.join(QLatin1String(", ")));
    }

    report::loadReportFonts();
    const QString partial = o.pdfFile + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 18, 20, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(o.title);
        writer.setCreator(o.title);
        // At 300 dpi, A4 less 20 + 20 mm margins is 170 mm, about 2008 px wide. Less 18 + 15 mm it
        // is 264 mm, about 3118 px high.
        const QRect paint = writer.pageLayout().paintRectPixels(writer.resolution());
        const qreal width = paint.width();
        // 0.3 inch at 300 dpi is 90 px, leaving a bodyHeight of about 3028.
        const qreal footer = writer.resolution() * 0.3; // about 7.5 mm for the page number
        const qreal bodyHeight = paint.height() - footer;

        ManualDocument body(dirs);
        prepare(body, writer, width, bodyHeight);
        body.setMarkdown(markdown);

        // Pictures at their size on a 96-dpi screen, never wider than the text. An image's size
        // is given in 96-dpi pixels; the layout scales it to the writer's resolution.
        const qreal textWidth96 = width * 96.0 / writer.resolution();
        // The new formats are collected first and applied after the walk, so that changing formats
        // does not alter the fragments being iterated.
        QList<std::pair<QTextCursor, QTextImageFormat>> images;
        for (QTextBlock b = body.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.charFormat().isImageFormat())
                    continue;
                QTextImageFormat image = f.charFormat().toImageFormat();
                const QImage pixels = body.picture(image.name());
                qreal w = pixels.width();
                qreal h = pixels.height();
                if (w > textWidth96) {
                    h = h * textWidth96 / w;
                    w = textWidth96;
                }
                image.setWidth(w);
                image.setHeight(h);
                QTextCursor c(&body);
                c.setPosition(f.position());
                c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
                images.append({c, image});
            }
        }
        for (auto &[cursor, format] : images)
            cursor.setCharFormat(format);

        // Each chapter starts on a page of its own.
        bool firstChapter = true;
        // Puts a page break before every level-1 heading except the first, so the first chapter
        // starts on body page 1.
        for (QTextBlock b = body.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() != 1)
                continue;
            if (firstChapter) {
                firstChapter = false;
                continue;
            }
            QTextCursor c(b);
            QTextBlockFormat f = b.blockFormat();
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.setBlockFormat(f);
        }

        // Forces the layout now, so blockBoundingRect below returns real positions.
        body.documentLayout()->documentSize(); // lays the text out
        QList<Heading> headings;
        for (QTextBlock b = body.begin(); b.isValid(); b = b.next()) {
            const int level = b.blockFormat().headingLevel();
            if (level < 1 || level > 2)
                continue;
            const QRectF r = body.documentLayout()->blockBoundingRect(b);
            // The page is floor(top / bodyHeight) + 1. For example, a top of 7000 with a
            // bodyHeight of 3028 gives page 3.
            headings.append({level, b.text(), int(r.top() / bodyHeight) + 1});
        }

        // offset is added because the contents pages come before body page 1.
        auto contentsHtml = [&](int offset) {
            QString html = QStringLiteral("<h1 align=\"center\">%1</h1><p>&nbsp;</p>"
                                          "<h2>目录</h2><table width=\"100%\" cellpadding=\"2\">")
                               .arg(escaped(o.title));
            for (const Heading &h : headings) {
                const QString indent = h.level == 2 ? QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") : QString();
                html += QStringLiteral("<tr><td>%1%2</td><td align=\"right\">%3</td></tr>")
                            .arg(indent, escaped(h.text))
                            .arg(h.page + offset);
            }
            return html + QStringLiteral("</table>");
        };
        QTextDocument contents;
        prepare(contents, writer, width, bodyHeight);
        // The first layout assumes a single contents page, giving an offset of 1.
        contents.setHtml(contentsHtml(1));
        // The page numbers may widen the contents by a page; lay it out again with the real offset.
        const int contentsPages = contents.pageCount();
        contents.setHtml(contentsHtml(contentsPages));

        // The total is taken after the final contents layout, so every footer shows the same
        // count.
        const int total = contents.pageCount() + body.pageCount();
        QPainter painter(&writer);
        if (!painter.isActive())
            return QStringLiteral("cannot write %1").arg(partial);
        bool first = true;
        // footerTop is bodyHeight, just below the body band, inside the strip reserved at 526.
        drawPages(painter, writer, contents, 1, total, bodyHeight, width, bodyHeight, first);
        drawPages(painter, writer, body, contents.pageCount() + 1, total, bodyHeight, width,
                  bodyHeight, first);
        painter.end();
    }
    // The old file is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(o.pdfFile);
    if (!QFile::rename(partial, o.pdfFile))
        return QStringLiteral("cannot write %1").arg(o.pdfFile);
    return {};
}
