/*
 * Fills the placeholders of a .docx. readDocx unzips the package and requires word/document.xml.
 * scanPart walks a text part with QXmlStreamReader, recording each w:t with its character offsets,
 * the run's properties, the enclosing cell's width and its paragraph. fillPart joins each
 * paragraph's text, matches the keys case-insensitively at word boundaries, rebuilds only the w:t
 * elements a match touches, and splices them back from the end. Pictures go through PictureStore,
 * which adds media members, relationships and content types to the entry list when a picture is
 * first used. DocxPlaceholders reuses the scan to list {…} tokens.
 */
#include "common/word/DocxFiller.h"

#include "platform/zip/ZipArchive.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace word {

namespace {

const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString ImageRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

// 914400 EMU per inch divided by 1440 twips per inch gives 635.
constexpr qint64 EmuPerTwip = 635;
// 914400 EMU per inch divided by 96 pixels per inch gives 9525.
constexpr qint64 EmuPerPixel = 9525; // a picture's pixels at 96 dpi, as word processors insert them
// The text width of an A4 page with 2.5 cm margins: for a document that does not say.
constexpr qint64 DefaultTextWidthTwips = 9072;
// A table cell's default left and right padding together.
constexpr qint64 CellPaddingTwips = 216;
// A picture wider or taller than this is rejected from its header alone, before any decoding.
constexpr int MaxPictureSide = 20000;

// The text parts whose placeholders are filled.
bool isTextPart(const QString &name)
{
    // This matches word/document.xml, word/header1.xml and word/footer.xml, for example; other
    // parts such as comments are left alone.
    static const QRegularExpression parts(QStringLiteral("^word/(document|header\\d*|footer\\d*)\\.xml$"));
    return parts.match(name).hasMatch();
}

// For example, "word/document.xml" gives "word/_rels/document.xml.rels". Without a slash,
// lastIndexOf returns −1 and the result is "_rels/<part>.rels".
QString relsPathOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Picture
{
    QByteArray bytes;
    QString extension; // "jpeg" or "png"
    // Size in pixels, as read from the picture.
    QSize size;
};

// The picture as it goes into the document, or nothing for bytes that are no picture. JPEG and
// PNG go in as they are; anything else as PNG.
std::optional<Picture> preparePicture(const QByteArray &bytes)
{
    // Empty bytes are treated as no picture.
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // QImageReader::size reads only the header, so oversized or unreadable pictures are turned
    // away before read() decodes them.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return std::nullopt;
    const QByteArray format = reader.format();
    // JPEG and PNG bytes are kept unchanged, so no quality is lost and no time is spent
    // re-encoding.
    if (format == "jpeg" || format == "jpg")
        return Picture{bytes, QStringLiteral("jpeg"), size};
    if (format == "png")
        return Picture{bytes, QStringLiteral("png"), size};
    // Any other readable format is decoded and re-encoded to PNG, taking its size from the decoded
    // image.
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    return Picture{png, QStringLiteral("png"), image.size()};
}

// Quotes are left as they are, because the result goes only into element content, never into an
// attribute.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '&')
            out += QStringLiteral("&amp;");
        else if (u == '<')
            out += QStringLiteral("&lt;");
        else if (u == '>')
            out += QStringLiteral("&gt;");
        else if (u < 0x20 && u != '\t')
            continue; // not allowed in XML; a line break is the "^p" marker's business
        else
            out += c;
    }
    return out;
}

// An underscore, letter or digit counts as a word character, except ideographs and kana, hangul
// and bopomofo. So "ab{xm}" is not matched, because 'b' touches the brace, while "姓名{xm}" is
// matched.
bool isWordChar(QChar c)
{
    if (c == QLatin1Char('_'))
        return true;
    if (!c.isLetterOrNumber())
        return false;
    // Each ideograph is a word of its own: "姓名{xm}" holds the placeholder as a whole word.
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return false;
    default:
        return true;
    }
}

// A <w:t> element of a text part.
struct TextNode
{
    // begin is the offset of the w:t start tag's '<', and end is one past its end tag's '>', in
    // the part's QString.
    qsizetype begin = 0, end = 0; // the whole element in the part's text
    QString text;                 // its characters, entities resolved
    QString prefix;               // of the main namespace on the element ("w")
    QString runProps;             // the enclosing run's <w:rPr> as written
    qint64 cellWidthTwips = 0;    // of the enclosing table cell; 0 outside a table
    // An index into ScannedPart::paragraphs and paragraphNodes.
    int paragraph = -1;           // the innermost paragraph holding it
    // When false, the run sits inside another element, such as a link, and the paragraph cannot be
    // split around it.
    bool runInParagraph = false;  // its run a direct child of that paragraph
};

// A <w:p> element of a text part.
struct ParagraphNode
{
    QString name;     // the element's qualified name ("w:p")
    QString runName;  // of its runs ("w:r")
    QString props;    // its <w:pPr> as written
    // This is cleared when the paragraph's pPr holds a sectPr, because splitting such a paragraph
    // would move the section break.
    bool splittable = true; // no section ends with it
};

struct ScannedPart
{
    QList<TextNode> nodes;
    QList<QList<int>> paragraphs; // node indices per paragraph, in order
    QList<ParagraphNode> paragraphNodes;
    // 0 when the part gives no usable page width and margins.
    qint64 textWidthTwips = 0;
};

// Missing, non-numeric, zero, negative or absurdly large values all give 0, which callers read as
// unknown.
qint64 twipsAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    bool ok = false;
    const qint64 value = attributes.value(WordNs, name).toLongLong(&ok);
    return ok && value > 0 && value < 1000000 ? value : 0;
}

// The offsets rely on characterOffset(): each token spans from the previous token's end offset
// ("before") to its own ("after"). A start tag therefore begins at before, and an end tag finishes
// at after.
ScannedPart scanPart(const QString &xml, const QString &partName)
{
    ScannedPart part;
    QXmlStreamReader reader(xml);
    // Elements of other namespaces are pushed as "", so a parent test such as parent == "r" fails
    // for them.
    QStringList open; // local names of the open elements; "" for other namespaces
    QList<int> paragraphStack;
    QStringList runProps; // per open run
    QList<qint64> cells;
    qsizetype before = 0;
    qsizetype rPrBegin = -1;
    qsizetype pPrBegin = -1;
    int current = -1;
    qint64 pageWidth = 0, marginLeft = 0, marginRight = 0;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qsizetype after = qsizetype(reader.characterOffset());
        if (token == QXmlStreamReader::StartElement) {
            const QString local = reader.namespaceUri() == WordNs ? reader.name().toString() : QString();
            const QString parent = open.isEmpty() ? QString() : open.last();
            // Paragraphs nest (for example, in text boxes), so a stack keeps the innermost
            // paragraph as the owner of its text.
            if (local == u"p") {
                part.paragraphs.append(QList<int>());
                part.paragraphNodes.append({reader.qualifiedName().toString(), {}, {}, true});
                paragraphStack.append(int(part.paragraphs.size() - 1));
            } else if (local == u"pPr" && parent == u"p") {
                pPrBegin = before;
            } else if (local == u"sectPr" && parent == u"pPr" && !paragraphStack.isEmpty()) {
                part.paragraphNodes[paragraphStack.last()].splittable = false;
            } else if (local == u"r") {
                runProps.append(QString());
                // runName is recorded only for runs that are direct children of the paragraph; a
                // split needs it to reopen the run.
                if (parent == u"p" && !paragraphStack.isEmpty())
                    part.paragraphNodes[paragraphStack.last()].runName = reader.qualifiedName().toString();
            } else if (local == u"rPr" && parent == u"r") {
                rPrBegin = before;
            } else if (local == u"tc") {
                // Each cell starts at 0 until its tcW is read; a stack handles nested tables.
                cells.append(0);
            } else if (local == u"tcW" && parent == u"tcPr" && !cells.isEmpty()) {
                const QStringView type = reader.attributes().value(WordNs, QStringLiteral("type"));
                // Only widths in twips (dxa, or untyped) are taken; percentage and auto widths
                // leave 0.
                if (type.isEmpty() || type == u"dxa")
                    cells.last() = twipsAttribute(reader.attributes(), QStringLiteral("w"));
            } else if (local == u"pgSz" && parent == u"sectPr") {
                // Each sectPr overwrites these values, so the last one read decides the text
                // width.
                pageWidth = twipsAttribute(reader.attributes(), QStringLiteral("w"));
            } else if (local == u"pgMar" && parent == u"sectPr") {
                marginLeft = twipsAttribute(reader.attributes(), QStringLiteral("left"));
                marginRight = twipsAttribute(reader.attributes(), QStringLiteral("right"));
            } else if (local == u"t" && parent == u"r" && !paragraphStack.isEmpty()) {
                TextNode node;
                node.begin = before;
                node.prefix = reader.prefix().toString();
                node.runProps = runProps.isEmpty() ? QString() : runProps.last();
                node.cellWidthTwips = cells.isEmpty() ? 0 : cells.last();
                node.paragraph = paragraphStack.last();
                // Here open.last() is the run, so the element before it is the run's parent.
                node.runInParagraph = open.size() >= 2 && open.at(open.size() - 2) == u"p";
                current = int(part.nodes.size());
                part.nodes.append(node);
                part.paragraphs[paragraphStack.last()].append(current);
            }
            open.append(local);
        } else if (token == QXmlStreamReader::Characters) {
            // The reader has already resolved entities, so the text here is the characters as
            // displayed.
            if (current >= 0)
                part.nodes[current].text += reader.text();
        } else if (token == QXmlStreamReader::EndElement && !open.isEmpty()) {
            const QString local = open.takeLast();
            const QString parent = open.isEmpty() ? QString() : open.last();
            if (local == u"t" && current >= 0) {
                TextNode &node = part.nodes[current];
                node.end = after;
                // The splice below relies on these offsets; a reader that counted otherwise
                // must not cut the document apart.
                if (node.begin >= node.end || xml.at(node.begin) != QLatin1Char('<')
                    || xml.at(node.end - 1) != QLatin1Char('>'))
                    throw DocxError(QStringLiteral("%1: unexpected text element layout").arg(partName));
                current = -1;
            } else if (local == u"p" && !paragraphStack.isEmpty()) {
                paragraphStack.removeLast();
            } else if (local == u"r" && !runProps.isEmpty()) {
                runProps.removeLast();
            } else if (local == u"pPr" && parent == u"p" && pPrBegin >= 0 && !paragraphStack.isEmpty()) {
                // The whole pPr element, from its start tag to its end tag, is copied so that a
                // split paragraph can repeat it.
                part.paragraphNodes[paragraphStack.last()].props = xml.mid(pPrBegin, after - pPrBegin);
                pPrBegin = -1;
            } else if (local == u"rPr" && parent == u"r" && rPrBegin >= 0 && !runProps.isEmpty()) {
                runProps.last() = xml.mid(rPrBegin, after - rPrBegin);
                rPrBegin = -1;
            } else if (local == u"tc" && !cells.isEmpty()) {
                cells.removeLast();
            }
        }
        // The next token starts where this one ended.
        before = after;
    }
    if (reader.hasError())
        throw DocxError(QStringLiteral("%1: %2").arg(partName, reader.errorString()));
    // A width is only derived when the page is wider than its margins together; otherwise it stays
    // 0.
    if (pageWidth > marginLeft + marginRight)
        part.textWidthTwips = pageWidth - marginLeft - marginRight;
    return part;
}

enum class PieceKind { Text, Break, Picture };
struct Piece
{
    PieceKind kind = PieceKind::Text;
    QString text;
    int picture = -1;
};

// One placeholder: its text in lower case and what replaces it.
struct Key
{
    QString lower;
    QList<Piece> pieces;
};

// "a^pb" gives Text a, Break, Text b, and "^p^p" gives two Breaks. An empty value gives no pieces,
// so its placeholder is simply removed.
QList<Piece> textPieces(const QString &value)
{
    static const QRegularExpression marker(QStringLiteral("\\^[pP]"));
    QList<Piece> pieces;
    const QStringList lines = value.split(marker);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            pieces.append({PieceKind::Break, {}, -1});
        if (!lines.at(i).isEmpty())
            pieces.append({PieceKind::Text, lines.at(i), -1});
    }
    return pieces;
}

// What the document gains for its pictures: media members, relationships, content types.
class PictureStore
{
public:
    // The largest docPr id found in any text part, plus one, seeds the ids of inserted drawings,
    // so they do not clash; with no ids found, it starts at 1.
    PictureStore(QList<zip::ZipEntry> &entries, const QList<std::optional<Picture>> &pictures)
        : m_entries(entries), m_pictures(pictures)
    {
        static const QRegularExpression ids(QStringLiteral("<[A-Za-z0-9_]*:?docPr\\b[^>]*\\sid=\"(\\d+)\""));
        for (const zip::ZipEntry &e : m_entries) {
            m_names.insert(e.name);
            if (isTextPart(e.name)) {
                auto it = ids.globalMatch(QString::fromUtf8(e.data));
                while (it.hasNext())
                    m_nextDocPr = std::max(m_nextDocPr, it.next().captured(1).toLongLong() + 1);
            }
        }
    }

    // Only valid for an index whose picture was read; FillDocx creates Picture pieces only for
    // those.
    const Picture &picture(int index) const { return *m_pictures.at(index); }
    qint64 nextDocPrId() { return m_nextDocPr++; }

    // The relationship id under which `part` refers to picture `index`.
    QString relationship(const QString &part, int index)
    {
        const QString key = part + QLatin1Char('#') + QString::number(index);
        if (const auto it = m_relIds.constFind(key); it != m_relIds.constEnd())
            return it.value();
        // The media member is created first: mediaName appends to m_entries, which would leave a
        // pointer from entry() dangling, so rels is looked up only afterwards.
        const QString media = mediaName(index);
        const QString relsPath = relsPathOf(part);
        zip::ZipEntry *rels = entry(relsPath);
        if (!rels) {
            // A part without a relationships member gets an empty list, which the code below then
            // extends.
            m_entries.append({relsPath, QByteArrayLiteral(
                                            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                            "2006/relationships\"></Relationships>")});
            m_names.insert(relsPath);
            rels = &m_entries.last();
        }
        QString text = QString::fromUtf8(rels->data);
        QString id;
        // The first rIdPic<n> not already present in the relationships text is taken.
        for (int n = 1;; ++n) {
            id = QStringLiteral("rIdPic%1").arg(n);
            if (!text.contains(QStringLiteral("Id=\"%1\"").arg(id)))
                break;
        }
        const qsizetype close = text.lastIndexOf(QStringLiteral("</Relationships>"));
        if (close < 0)
            throw DocxError(QStringLiteral("%1: no relationship list").arg(relsPath));
        const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
        // For "word/document.xml" and "word/media/reportpic1.png", the target is
        // "media/reportpic1.png". A media member outside the part's folder is addressed from the
        // package root.
        const QString target = media.startsWith(part.left(slash + 1)) ? media.mid(slash + 1)
                                                                      : QLatin1Char('/') + media;
        text.insert(close, QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
                               .arg(id, ImageRelType, target));
        rels->data = text.toUtf8();
        m_relIds.insert(key, id);
        return id;
    }

private:
    // A linear search. The pointer it returns stays valid only until m_entries is next appended
    // to.
    zip::ZipEntry *entry(const QString &name)
    {
        for (zip::ZipEntry &e : m_entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }

    QString mediaName(int index)
    {
        if (const auto it = m_media.constFind(index); it != m_media.constEnd())
            return it.value();
        const Picture &p = picture(index);
        QString name;
        // Numbering starts at index + 1 and skips names already in the package. So picture 0 is
        // reportpic1 unless that name is taken.
        for (int n = index + 1;; ++n) {
            name = QStringLiteral("word/media/reportpic%1.%2").arg(n).arg(p.extension);
            if (!m_names.contains(name))
                break;
        }
        m_entries.append({name, p.bytes});
        m_names.insert(name);
        m_media.insert(index, name);
        declareContentType(p.extension);
        return name;
    }

    void declareContentType(const QString &extension)
    {
        zip::ZipEntry *types = entry(QStringLiteral("[Content_Types].xml"));
        if (!types)
            throw DocxError(QStringLiteral("no [Content_Types].xml"));
        QString text = QString::fromUtf8(types->data);
        // Matched case-insensitively, so an existing "JPEG" default also counts as declared.
        const QRegularExpression declared(
            QStringLiteral("<Default\\s[^>]*Extension=\"%1\"").arg(extension),
            QRegularExpression::CaseInsensitiveOption);
        if (declared.match(text).hasMatch())
            return;
        const qsizetype close = text.lastIndexOf(QStringLiteral("</Types>"));
        if (close < 0)
            throw DocxError(QStringLiteral("[Content_Types].xml has no type list"));
        // extension is only "jpeg" or "png", giving image/jpeg or image/png.
        text.insert(close, QStringLiteral("<Default Extension=\"%1\" ContentType=\"image/%1\"/>").arg(extension));
        types->data = text.toUtf8();
    }

    QList<zip::ZipEntry> &m_entries;
    const QList<std::optional<Picture>> &m_pictures;
    QSet<QString> m_names;
    QHash<int, QString> m_media;
    QHash<QString, QString> m_relIds;
    qint64 m_nextDocPr = 1;
};

// The width is the picture's natural width at 96 dpi, capped at the limit, and the height keeps
// its aspect ratio. Worked: an 800×600 px picture in a 3212-twip cell has a limit of (3212 − 216)
// × 635 = 1902460 EMU, below 800 × 9525 = 7620000, so cx = 1902460 and cy = 1902460 × 600 / 800 =
// 1426845.
QString drawingMarkup(const QString &w, const QString &relId, qint64 docPrId, const Picture &picture,
                      qint64 widthLimitTwips)
{
    const qint64 natural = qint64(picture.size.width()) * EmuPerPixel;
    const qint64 cx = std::max<qint64>(1, std::min(natural, widthLimitTwips * EmuPerTwip));
    const qint64 cy = std::max<qint64>(1, cx * picture.size.height() / picture.size.width());
    // The name carries the docPr id, which keeps it unique in the document.
    const QString name = QStringLiteral("图片 %1").arg(docPrId);
    return QStringLiteral(
               "<%1drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
               "<wp:extent cx=\"%2\" cy=\"%3\"/><wp:docPr id=\"%4\" name=\"%5\"/>"
               "<wp:cNvGraphicFramePr><a:graphicFrameLocks "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
               "</wp:cNvGraphicFramePr>"
               "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
               "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:nvPicPr><pic:cNvPr id=\"%4\" name=\"%5\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"%6\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
               "<a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
               "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
               "</pic:pic></a:graphicData></a:graphic></wp:inline></%1drawing>")
        .arg(w)
        .arg(cx)
        .arg(cy)
        .arg(docPrId)
        .arg(name, relId);
}

// One replacement of xml[begin, end).
struct Edit
{
    qsizetype begin, end;
    QString markup;
};

// Each key must be non-empty, because its first character is indexed here. FillDocx drops empty
// placeholders for that reason.
QString fillPart(const QString &xml, const QString &partName, const QList<Key> &keys,
                 PictureStore &store)
{
    const ScannedPart part = scanPart(xml, partName);
    QSet<QChar> firstChars;
    for (const Key &k : keys)
        firstChars.insert(k.lower.at(0));

    QList<Edit> edits;
    for (const QList<int> &paragraph : part.paragraphs) {
        QString text;
        // owner maps each character of the joined paragraph text to the node it came from.
        QList<int> owner; // node of each character
        for (int n : paragraph) {
            text += part.nodes.at(n).text;
            owner.append(QList<int>(part.nodes.at(n).text.size(), n));
        }
        // out collects the rebuilt content per node. Only nodes in touched are rewritten; the
        // others keep their original XML, even though out gathered their text too.
        QHash<int, QList<Piece>> out;
        QSet<int> touched;
        qsizetype pos = 0;
        while (pos < text.size()) {
            const Key *found = nullptr;
            // This is a cheap test on the first character before the keys, which are sorted
            // longest first, are compared; the first key that fits wins.
            if (firstChars.contains(text.at(pos).toLower())) {
                for (const Key &k : keys) {
                    const qsizetype end = pos + k.lower.size();
                    if (end > text.size()
                        || QStringView(text).mid(pos, k.lower.size()).compare(k.lower, Qt::CaseInsensitive) != 0)
                        continue;
                    // A key matches only at word boundaries, so a placeholder inside a longer word
                    // is left alone.
                    if ((pos > 0 && isWordChar(text.at(pos - 1))) || (end < text.size() && isWordChar(text.at(end))))
                        continue;
                    found = &k;
                    break;
                }
            }
            if (!found) {
                QList<Piece> &pieces = out[owner.at(pos)];
                if (pieces.isEmpty() || pieces.last().kind != PieceKind::Text)
                    pieces.append({PieceKind::Text, {}, -1});
                pieces.last().text += text.at(pos);
                ++pos;
                continue;
            }
            // All the value's pieces go to the node holding the placeholder's first character. For
            // example, with "{x" in node A and "m}" in node B, A gets the value and B becomes an
            // empty w:t.
            out[owner.at(pos)].append(found->pieces);
            for (qsizetype i = pos; i < pos + found->lower.size(); ++i)
                touched.insert(owner.at(i));
            pos += found->lower.size();
        }
        for (int n : touched) {
            const TextNode &node = part.nodes.at(n);
            // A part using the default namespace has no prefix, so its element names are written
            // bare.
            const QString w = node.prefix.isEmpty() ? QString() : node.prefix + QLatin1Char(':');
            const QString openText = QStringLiteral("<%1t xml:space=\"preserve\">").arg(w);
            const QString closeText = QStringLiteral("</%1t>").arg(w);
            QString markup = openText;
            for (const Piece &piece : out.value(n)) {
                switch (piece.kind) {
                case PieceKind::Text:
                    markup += escapeText(piece.text);
                    break;
                case PieceKind::Break: {
                    // A new paragraph with the same formatting (indent, spacing, borders), as a
                    // word processor's paragraph mark makes it; the run goes on in it as before.
                    // Where the run sits inside another element (a link, a tracked change) or a
                    // section ends with the paragraph, a line break stands in.
                    const ParagraphNode &p = part.paragraphNodes.at(node.paragraph);
                    // This closes the text, run and paragraph, then opens a new paragraph with the
                    // same pPr and a run with the same rPr. A paragraph that ends a section keeps
                    // its sectPr in the first half only.
                    if (node.runInParagraph && p.splittable && !p.runName.isEmpty())
                        markup += closeText + QStringLiteral("</%1></%2><%2>").arg(p.runName, p.name) + p.props
                                  + QStringLiteral("<%1>").arg(p.runName) + node.runProps + openText;
                    else
                        markup += closeText + QStringLiteral("<%1br/>").arg(w) + openText;
                    break;
                }
                case PieceKind::Picture: {
                    // The limit is the cell's width less its padding when the cell is wider than
                    // that, otherwise the section's text width, and failing that the default A4
                    // width.
                    const qint64 width = node.cellWidthTwips > CellPaddingTwips
                                             ? node.cellWidthTwips - CellPaddingTwips
                                             : (part.textWidthTwips > 0 ? part.textWidthTwips
                                                                        : DefaultTextWidthTwips);
                    // The picture needs a run of its own: the text run closes around it and
                    // opens again after it with the same formatting.
                    markup += closeText + QStringLiteral("</%1r><%1r>").arg(w) + node.runProps
                              + drawingMarkup(w, store.relationship(partName, piece.picture),
                                              store.nextDocPrId(), store.picture(piece.picture), width)
                              + QStringLiteral("</%1r><%1r>").arg(w) + node.runProps + openText;
                    break;
                }
                }
            }
            markup += closeText;
            edits.append({node.begin, node.end, markup});
        }
    }
    if (edits.isEmpty())
        return xml;
    // Edits are applied from the end backwards, so the offsets of the edits not yet applied stay
    // valid. Text nodes never overlap, so no edit overlaps another.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin > b.begin; });
    QString result = xml;
    for (const Edit &e : edits)
        result.replace(e.begin, e.end - e.begin, e.markup);
    return result;
}

// The entries of a .docx, or DocxError.
QList<zip::ZipEntry> readDocx(const QByteArray &docx)
{
    // A zip failure is rethrown as DocxError, so callers catch only one type.
    QList<zip::ZipEntry> entries;
    try {
        entries = zip::ReadZip(docx);
    } catch (const zip::ZipError &e) {
        throw DocxError(e.message());
    }
    const bool hasMain = std::any_of(entries.begin(), entries.end(), [](const zip::ZipEntry &e) {
        return e.name == QLatin1String("word/document.xml");
    });
    if (!hasMain)
        throw DocxError(QStringLiteral("no word/document.xml: not a Word document"));
    return entries;
}

// A UTF-8 byte order mark is dropped, so offsets and the XML declaration start at the first
// character.
QString partText(const QByteArray &data)
{
    QString xml = QString::fromUtf8(data);
    if (xml.startsWith(QChar(0xFEFF)))
        xml.remove(0, 1);
    return xml;
}

} // namespace

// This returns each {…} token of 1 to 100 characters without inner braces, in lower case, under
// the same word-boundary rule as filling. Tokens split across runs are found, because each
// paragraph's text is joined first.
QSet<QString> DocxPlaceholders(const QByteArray &docx)
{
    static const QRegularExpression token(QStringLiteral("\\{[^{}]{1,100}\\}"));
    QSet<QString> found;
    for (const zip::ZipEntry &e : readDocx(docx)) {
        if (!isTextPart(e.name))
            continue;
        const ScannedPart part = scanPart(partText(e.data), e.name);
        for (const QList<int> &paragraph : part.paragraphs) {
            QString text;
            for (int n : paragraph)
                text += part.nodes.at(n).text;
            for (auto it = token.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const qsizetype begin = m.capturedStart(), end = m.capturedEnd();
                if ((begin > 0 && isWordChar(text.at(begin - 1))) || (end < text.size() && isWordChar(text.at(end))))
                    continue;
                found.insert(m.captured().toLower());
            }
        }
    }
    return found;
}

QByteArray FillDocx(const QByteArray &docx, const DocxFill &fill)
{
    QList<zip::ZipEntry> entries = readDocx(docx);

    QList<std::optional<Picture>> pictures;
    QList<Key> keys;
    // Text values are split at ^p or ^P into text and paragraph breaks.
    for (const auto &[placeholder, value] : fill.texts)
        if (!placeholder.isEmpty())
            keys.append({placeholder.toLower(), textPieces(value)});
    // The pictures list grows in step with the picture keys, so a Piece's picture index points
    // into it.
    for (const auto &[placeholder, bytes] : fill.pictures) {
        if (placeholder.isEmpty())
            continue;
        pictures.append(preparePicture(bytes));
        Key key{placeholder.toLower(), {}};
        // A picture that cannot be read still takes its placeholder away, leaving nothing.
        if (pictures.last())
            key.pieces.append({PieceKind::Picture, {}, int(pictures.size() - 1)});
        keys.append(key);
    }
    // Longest first: of two placeholders starting at the same place the longer one is meant.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key &a, const Key &b) { return a.lower.size() > b.lower.size(); });

    PictureStore store(entries, pictures);
    // Entries appended by the store lie beyond this count and are not scanned as parts.
    const qsizetype partCount = entries.size(); // the store appends media behind the parts
    for (qsizetype i = 0; i < partCount; ++i) {
        // Copies: the store appends to the list, which may move its members.
        const QString name = entries.at(i).name;
        if (!isTextPart(name))
            continue;
        const QString xml = partText(entries.at(i).data);
        const QString filled = fillPart(xml, name, keys, store);
        // Only parts that changed are re-encoded; the others keep their original bytes.
        if (filled != xml)
            entries[i].data = filled.toUtf8();
    }
    try {
        // The store's added media and relationship members are in entries, so they are written
        // with the parts.
        return zip::WriteZip(entries);
    } catch (const zip::ZipError &e) {
        throw DocxError(e.message());
    }
}

} // namespace word
