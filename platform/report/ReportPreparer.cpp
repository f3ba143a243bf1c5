#include "platform/report/ReportPreparer.h"

#include "platform/report/Expressions.h"
#include "platform/report/ReportError.h"
#include "platform/report/TextDocuments.h"
#include "platform/sql/ResultSet.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QtConcurrent/QtConcurrentMap>
#include <QImageReader>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <algorithm>

namespace report {

QList<const PreparedItem *> PreparedPage::itemsOf(const QString &objectName) const
{
    QList<const PreparedItem *> found;
    for (const PreparedItem &item : items)
        if (item.objectName == objectName)
            found.append(&item);
    return found;
}

QList<int> PreparedReport::findText(const QString &needle) const
{
    QList<int> found;
    for (int p = 0; p < pages.size(); ++p)
        for (const PreparedItem &item : pages.at(p).items)
            if (item.text.contains(needle, Qt::CaseInsensitive)) {
                found.append(p);
                break;
            }
    return found;
}

namespace {

constexpr double kEpsilon = 1e-6;
// A report longer than this is a template that went wrong (an object far below the page, a
// band that never fits); preparing on would only fill the memory.
constexpr int kMaxPages = 1000;
// Pictures are decoded at no more than this resolution for their box: enough for print, and
// a 1920×1080 photo in a small slot decodes at a fraction of its size.
constexpr double kPictureDpi = 240;

ItemKind itemKind(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return ItemKind::Text;
    case ObjectKind::RichText: return ItemKind::RichText;
    case ObjectKind::Picture: return ItemKind::Picture;
    case ObjectKind::Line: return ItemKind::Line;
    case ObjectKind::Rectangle: return ItemKind::Rectangle;
    case ObjectKind::Chart: return ItemKind::Chart;
    }
    return ItemKind::Text;
}

// Decodes picture bytes for a box, scaled down in the decoder when the picture is larger than
// the box needs. Bytes that are no picture give a null image.
QImage decodePicture(const QByteArray &bytes, const QSizeF &boxMm, PictureFit fit)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    if (fit != PictureFit::Center && natural.isValid() && !boxMm.isEmpty()) {
        const QSize box(qCeil(boxMm.width() * kPictureDpi / 25.4), qCeil(boxMm.height() * kPictureDpi / 25.4));
        QSize wanted = fit == PictureFit::Stretch
                           ? box
                           : natural.scaled(box, Qt::KeepAspectRatio);
        wanted = wanted.boundedTo(natural);
        if (wanted != natural && !wanted.isEmpty())
            reader.setScaledSize(wanted);
    }
    QImage image = reader.read();
    if (!image.isNull() && natural.isValid()) {
        // Keep the natural size's resolution so that a centred picture keeps its size.
        image.setDotsPerMeterX(qRound(image.dotsPerMeterX() * double(image.width()) / natural.width()));
        image.setDotsPerMeterY(qRound(image.dotsPerMeterY() * double(image.height()) / natural.height()));
    }
    return image;
}

QRectF pictureRect(const QImage &image, const QRectF &box, PictureFit fit)
{
    switch (fit) {
    case PictureFit::Stretch: return box;
    case PictureFit::KeepAspect: {
        const QSizeF s = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
    }
    case PictureFit::Center: {
        const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780;
        const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 3780;
        const QSizeF s(image.width() * 1000.0 / dpmX, image.height() * 1000.0 / dpmY);
        return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
    }
    }
    return box;
}

// Where a picture item's picture is drawn; false for an empty picture, which draws nothing,
// not even its frame.
bool placePicture(PreparedItem &item)
{
    if (item.image.isNull())
        return false;
    item.imageRect = pictureRect(item.image, item.rect, item.fit);
    return true;
}

} // namespace

size_t qHash(const DecodedPictures::Key &key, size_t seed)
{
    // Photos are large: a hash of their length and of bytes spread over them tells them apart
    // as well as one of every byte, and equal keys are still compared whole.
    constexpr qsizetype samples = 64;
    const QByteArray &bytes = key.bytes;
    size_t h = qHashMulti(seed, bytes.size(), key.box.width(), key.box.height(), int(key.fit));
    if (bytes.size() <= samples * 8)
        return qHashMulti(h, bytes);
    const qsizetype step = (bytes.size() - 8) / (samples - 1);
    for (qsizetype i = 0; i < samples; ++i)
        h = qHashMulti(h, QByteArrayView(bytes.constData() + i * step, 8));
    return h;
}

void DecodedPictures::add(const QList<Key> &keys)
{
    QList<Key> missing;
    for (const Key &key : keys)
        if (!key.bytes.isEmpty() && !m_images.contains(key) && !missing.contains(key))
            missing << key;
    // A report of sixteen photos waits for sixteen decodes: they share the cores.
    const QList<QImage> images = QtConcurrent::blockingMapped(
        missing, [](const Key &key) { return decodePicture(key.bytes, key.box, key.fit); });
    for (qsizetype i = 0; i < missing.size(); ++i)
        m_images.insert(missing.at(i), images.at(i));
}

void DecodedPictures::start(const QList<Key> &keys)
{
    Q_ASSERT(m_started.isEmpty());
    QList<Key> missing;
    for (const Key &key : keys)
        if (!key.bytes.isEmpty() && !m_images.contains(key) && !m_started.contains(key)) {
            m_started.insert(key, int(missing.size()));
            missing << key;
        }
    // In the order they are asked for: a report draws its pictures in the order of its objects.
    m_decoding = QtConcurrent::mapped(
        missing, [](const Key &key) { return decodePicture(key.bytes, key.box, key.fit); });
}

QImage DecodedPictures::picture(const QByteArray &bytes, const QSizeF &boxMm, PictureFit fit) const
{
    const Key key{bytes, boxMm, fit};
    const auto found = m_images.constFind(key);
    if (found != m_images.cend())
        return *found;
    const auto started = m_started.constFind(key);
    return started != m_started.cend() ? m_decoding.resultAt(*started) : decodePicture(bytes, boxMm, fit);
}

namespace {

QList<DecodedPictures::Key> pictureKeys(const ReportTemplate &tpl, const sql::ResultSet &data)
{
    QList<DecodedPictures::Key> keys;
    for (const Band &band : tpl.bands) {
        QList<int> rows;
        if (band.kind == BandKind::MasterData) {
            for (int r = 0; r < data.size(); ++r)
                rows << r;
        } else if (!data.isEmpty()) {
            rows << 0;
            if (data.size() > 1)
                rows << data.size() - 1;
        }
        for (const ReportObject &o : band.objects) {
            if (o.kind != ObjectKind::Picture)
                continue;
            if (o.column.isEmpty())
                keys.append({o.picture, o.rect.size(), o.fit});
            else
                for (int r : rows)
                    keys.append({data.value(r, o.column).toByteArray(), o.rect.size(), o.fit});
        }
    }
    return keys;
}

} // namespace

DecodedPictures decodePictures(const ReportTemplate &tpl, const sql::ResultSet &data)
{
    DecodedPictures decoded;
    decoded.add(pictureKeys(tpl, data));
    return decoded;
}

DecodedPictures startDecodingPictures(const ReportTemplate &tpl, const sql::ResultSet &data)
{
    DecodedPictures decoded;
    decoded.start(pictureKeys(tpl, data));
    return decoded;
}

namespace {

// The lines of a document: bottoms (mm from the document's top) and their texts.
struct DocumentLines
{
    QList<double> tops, bottoms;
    QStringList texts;
};

DocumentLines documentLines(QTextDocument &doc)
{
    DocumentLines lines;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *tl = block.layout();
        if (!tl)
            continue;
        const double blockTop = layout->blockBoundingRect(block).top();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            lines.tops.append((blockTop + line.y()) / kUnitsPerMm);
            lines.bottoms.append((blockTop + line.y() + line.height()) / kUnitsPerMm);
            lines.texts.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

// One object of a band instance, laid out in the band's own coordinates (mm from its top).
struct Placed
{
    const ReportObject *object = nullptr;
    PreparedItem item;   // rect.x/width in sheet coordinates; y and height set per page
    double y = 0, height = 0;
    bool splittable = false;
    DocumentLines lines; // RichText: where it may be cut
};

class Preparer
{
public:
    Preparer(const ReportTemplate &tpl, const sql::ResultSet &data, const PrepareOptions &options)
        : m_tpl(tpl), m_data(data), m_options(options), m_content(tpl.page.contentRect())
    {
        m_result.sheetSize = tpl.page.sheetSize();
        m_result.orientation = tpl.page.orientation;
        m_result.layoutThread = QThread::currentThread();
    }

    PreparedReport run()
    {
        const Band *title = m_tpl.band(BandKind::ReportTitle);
        const Band *master = m_tpl.band(BandKind::MasterData);
        const Band *summary = m_tpl.band(BandKind::Summary);
        const Band *footer = m_tpl.band(BandKind::PageFooter);
        m_footerHeight = footer ? footer->height : 0;

        // The report title opens the first page, above that page's header.
        m_row = m_data.isEmpty() ? -1 : 0;
        newPage(title == nullptr);
        if (title) {
            placeBand(*title);
            placePageHeader();
        }
        if (master)
            for (m_row = 0; m_row < m_data.size(); ++m_row)
                placeBand(*master);
        m_row = m_data.size() - 1;
        if (summary)
            placeBand(*summary);
        if (footer)
            for (int p = 0; p < m_result.pages.size(); ++p) {
                const QList<Placed> placed = layoutBand(*footer, p + 1);
                emitPiece(placed, 0, footer->height, m_content.bottom() - footer->height, p, true);
            }

        const QString token = totalPagesToken();
        const QString count = QString::number(m_result.pageCount());
        for (PreparedPage &page : m_result.pages)
            for (PreparedItem &item : page.items)
                if (item.kind == ItemKind::Text && item.text.contains(token))
                    item.text.replace(token, count);
        return m_result;
    }

private:
    int pageIndex() const { return int(m_result.pages.size()) - 1; }
    double bottomLimit() const { return m_content.bottom() - m_footerHeight; }
    double remaining() const { return bottomLimit() - m_cursor; }
    bool pageIsFresh() const { return m_cursor <= m_freshCursor + kEpsilon; }

    void newPage(bool withHeader = true)
    {
        if (m_result.pages.size() >= kMaxPages)
            throw ReportError(QStringLiteral("报告超过%1页，已停止生成，请检查报告模板。").arg(kMaxPages));
        m_result.pages.append(PreparedPage());
        m_cursor = m_content.top();
        if (withHeader)
            placePageHeader();
        m_freshCursor = m_cursor;
    }

    void placePageHeader()
    {
        if (const Band *header = m_tpl.band(BandKind::PageHeader)) {
            const QList<Placed> placed = layoutBand(*header, pageIndex() + 1);
            const double h = bandHeight(*header, placed);
            emitPiece(placed, 0, h, m_cursor, pageIndex(), true);
            m_cursor += h;
        }
    }

    ExpressionContext context(int page) const
    {
        return ExpressionContext{&m_data, m_row, page, m_options.printTime};
    }

    Placed prepareObject(const ReportObject &o, int page) const
    {
        Placed p;
        p.object = &o;
        p.y = o.rect.y();
        p.height = o.rect.height();
        PreparedItem &item = p.item;
        item.kind = itemKind(o.kind);
        item.objectName = o.name;
        item.rect = QRectF(m_content.left() + o.rect.x(), 0, o.rect.width(), o.rect.height());
        item.frame = o.frame;
        item.fill = o.fill;

        switch (o.kind) {
        case ObjectKind::Text: {
            item.text = expandExpressions(o.text, o.format, context(page));
            item.font = o.font;
            item.textColor = o.textColor;
            item.alignment = o.alignment;
            item.wordWrap = o.wordWrap;
            if (o.growToFit) {
                // A grown text continues on the next page like a rich text; the document is
                // kept for the pieces that show only part of it.
                item.document = makePlainDocument(item.text, o.font, o.alignment, o.wordWrap, o.rect.width());
                p.lines = documentLines(*item.document);
                p.height = qMax(p.height, documentHeightMm(*item.document) + 2 * kTextPadding);
                p.splittable = true;
            }
            break;
        }
        case ObjectKind::RichText: {
            const QString html = m_data.value(m_row, o.column).toString();
            item.document = makeRichDocument(html, o.rect.width());
            p.lines = documentLines(*item.document);
            p.height = qMax(p.height, documentHeightMm(*item.document) + 2 * kTextPadding);
            p.splittable = true;
            break;
        }
        case ObjectKind::Picture: {
            const QByteArray bytes =
                o.column.isEmpty() ? o.picture : m_data.value(m_row, o.column).toByteArray();
            item.fit = o.fit;
            if (m_options.picturesLater)
                item.pictureBytes = bytes;
            else
                item.image = m_options.pictures ? m_options.pictures->picture(bytes, o.rect.size(), o.fit)
                                                : decodePicture(bytes, o.rect.size(), o.fit);
            break;
        }
        case ObjectKind::Line:
        case ObjectKind::Rectangle:
            break;
        case ObjectKind::Chart:
            item.chartKind = o.chartKind;
            item.chartTitle = o.chartTitle;
            for (int r = 0; r < m_data.size(); ++r) {
                item.chartLabels.append(formatValue(m_data.value(r, o.column), {}));
                item.chartValues.append(m_data.value(r, o.valueColumn).toDouble());
            }
            break;
        }
        return p;
    }

    // Every object of the band for the current row, with the objects below a grown object
    // pushed down by its growth.
    QList<Placed> layoutBand(const Band &band, int page) const
    {
        QList<Placed> placed;
        for (const ReportObject &o : band.objects)
            placed.append(prepareObject(o, page));
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed &a, const Placed &b) { return a.object->rect.top() < b.object->rect.top(); });
        for (int i = 0; i < placed.size(); ++i) {
            double shift = 0;
            const QRectF &design = placed[i].object->rect;
            for (int j = 0; j < i; ++j) {
                const QRectF &above = placed[j].object->rect;
                if (above.bottom() <= design.top() + kEpsilon)
                    shift = qMax(shift, placed[j].y + placed[j].height - above.bottom());
            }
            placed[i].y += shift;
        }
        return placed;
    }

    static double bandHeight(const Band &band, const QList<Placed> &placed)
    {
        double designBottom = 0, bottom = 0;
        for (const Placed &p : placed) {
            designBottom = qMax(designBottom, p.object->rect.bottom());
            bottom = qMax(bottom, p.y + p.height);
        }
        return qMax(band.height, bottom + qMax(0.0, band.height - designBottom));
    }

    // The highest cut at or above `cut` (band coordinates) that splits no object that cannot
    // be split and that cuts texts between lines. Returns `start` when nothing fits, also when
    // an object that cannot be split starts the part and reaches past the cut: it moves on
    // with the rest of the part rather than run over the footer.
    static double chooseCut(const QList<Placed> &placed, double start, double cut)
    {
        for (int round = 0; round < 64; ++round) {
            double next = cut;
            for (const Placed &p : placed) {
                const double top = p.y, bottom = p.y + p.height;
                if (!(top < next - kEpsilon && bottom > next + kEpsilon))
                    continue;
                if (!p.splittable) {
                    if (top <= start + kEpsilon)
                        return start;
                    next = top;
                    continue;
                }
                double best = qMax(start, top);
                const double textTop = top + kTextPadding;
                for (double b : p.lines.bottoms)
                    if (textTop + b <= next + kEpsilon && textTop + b > start + kEpsilon)
                        best = qMax(best, textTop + b);
                next = best;
            }
            if (qAbs(next - cut) < kEpsilon)
                return cut;
            cut = next;
        }
        return cut;
    }

    // Places the part [start, end) of a laid-out band at pageY on a page.
    void emitPiece(const QList<Placed> &placed, double start, double end, double pageY, int page, bool last)
    {
        QList<PreparedItem> &items = m_result.pages[page].items;
        for (const Placed &p : placed) {
            const double top = p.y, bottom = p.y + p.height;
            if (p.splittable) {
                const double from = qMax(top, start), to = qMin(bottom, end);
                if (to - from <= kEpsilon)
                    continue;
                PreparedItem item = p.item;
                item.rect.moveTop(pageY + from - start);
                item.rect.setHeight(to - from);
                item.docOffset = from - top;
                const bool whole = from <= top + kEpsilon && to >= bottom - kEpsilon;
                if (item.kind == ItemKind::RichText || !whole)
                    item.text = visibleText(p, item.docOffset, to - from);
                if (item.kind == ItemKind::Text && whole)
                    item.document.reset(); // drawn in its box with its vertical alignment
                items.append(item);
                continue;
            }
            const bool inside = top >= start - kEpsilon && (last ? top <= end + kEpsilon : top < end - kEpsilon);
            if (!inside)
                continue;
            PreparedItem item = p.item;
            item.rect.moveTop(pageY + top - start);
            item.rect.setHeight(p.height);
            if (item.kind == ItemKind::Picture && !m_options.picturesLater && !placePicture(item))
                continue;
            items.append(item);
        }
    }

    // The lines of a rich text that lie wholly inside the part shown.
    static QString visibleText(const Placed &p, double offset, double height)
    {
        QStringList shown;
        const double from = offset - kTextPadding, to = from + height;
        for (int i = 0; i < p.lines.texts.size(); ++i)
            if (p.lines.tops.at(i) >= from - kEpsilon && p.lines.bottoms.at(i) <= to + kEpsilon)
                shown.append(p.lines.texts.at(i));
        return shown.join(u'\n');
    }

    void placeBand(const Band &band)
    {
        const QList<Placed> placed = layoutBand(band, pageIndex() + 1);
        const double height = bandHeight(band, placed);
        const bool splittable = std::any_of(placed.begin(), placed.end(), [](const Placed &p) { return p.splittable; });
        double start = 0;
        // Objects were laid out for the page the band started on; a band that moves on to
        // another page before any of it is placed is laid out again for that page.
        while (true) {
            const double available = remaining();
            if (height - start <= available + kEpsilon) {
                emitPiece(placed, start, height, m_cursor, pageIndex(), true);
                m_cursor += height - start;
                return;
            }
            // A band without text that continues is kept together on the next page; only one
            // taller than a whole page is cut, between its objects.
            double cut = splittable || pageIsFresh() ? chooseCut(placed, start, start + available) : start;
            if (cut <= start + kEpsilon) {
                if (!pageIsFresh()) {
                    newPage();
                    if (start <= kEpsilon)
                        return placeBand(band);
                    continue;
                }
                refuseTooTall(placed, start, available);
                cut = start + available; // not even one line fits a page: cut through it
            }
            emitPiece(placed, start, cut, m_cursor, pageIndex(), false);
            start = cut;
            newPage();
        }
    }

    // On a page of its own, an object that cannot be split and is taller than the page's body
    // can only be clipped or drawn over the footer; the template is reported instead.
    [[noreturn]] static void tooTall(const QString &what)
    {
        throw ReportError(QStringLiteral("报告模板中的%1高于一页可打印的高度，无法生成报告。").arg(what));
    }
    static void refuseTooTall(const QList<Placed> &placed, double start, double available)
    {
        if (available <= kEpsilon)
            tooTall(QStringLiteral("页眉和页脚"));
        for (const Placed &p : placed)
            if (!p.splittable && p.y <= start + kEpsilon && p.y + p.height > start + available + kEpsilon)
                tooTall(p.object->name.isEmpty() ? QStringLiteral("对象")
                                                 : QStringLiteral("对象“%1”").arg(p.object->name));
    }

    const ReportTemplate &m_tpl;
    const sql::ResultSet &m_data;
    const PrepareOptions &m_options;
    const QRectF m_content;
    PreparedReport m_result;
    double m_footerHeight = 0;
    double m_cursor = 0;
    double m_freshCursor = 0;
    int m_row = -1;
};

} // namespace

PreparedReport prepareReport(const ReportTemplate &tpl, const sql::ResultSet &data, const PrepareOptions &options)
{
    return Preparer(tpl, data, options).run();
}

bool placePicture(PreparedItem &item, const DecodedPictures &pictures)
{
    // The box as the template drew it: a picture's height never grows.
    item.image = pictures.picture(item.pictureBytes, item.rect.size(), item.fit);
    item.pictureBytes = QByteArray();
    return placePicture(item);
}

void placePictures(PreparedReport &report, const DecodedPictures &pictures)
{
    for (PreparedPage &page : report.pages) {
        QList<PreparedItem> kept;
        kept.reserve(page.items.size());
        for (PreparedItem &item : page.items) {
            if (item.kind == ItemKind::Picture && item.image.isNull() && !placePicture(item, pictures))
                continue;
            kept.append(std::move(item));
        }
        page.items = std::move(kept);
    }
}

void placePicturesWhenDrawn(PreparedReport &report, DecodedPictures pictures)
{
    report.picturesWhenDrawn = std::make_shared<const DecodedPictures>(std::move(pictures));
}

} // namespace report
