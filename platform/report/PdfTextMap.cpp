/*
 * Rewrites a finished PDF so that the ToUnicode maps of chosen composite fonts give characters
 * beyond the Basic Multilingual Plane where they held private-use code units.
 * restoreCharactersBeyondBmp reads the last cross-reference table and finds each Type0 font whose
 * BaseFont has an alias table. It locates that font's map stream through the table, and
 * restoredMap parses the map with readEntries and rewrites all its entries as bfchar lists. The
 * new objects are spliced in, then every table offset and the startxref number are rewritten in
 * place. Any shape the code does not recognise leaves the input unchanged.
 */
#include "platform/report/PdfTextMap.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>

#include <optional>

namespace report {

namespace {

using Units = QList<char16_t>;

// The code → text entries of a character map's ranges and single codes, or nothing when it
// holds anything else between its first entry and its end.
std::optional<QMap<quint32, Units>> readEntries(QByteArrayView text)
{
    // Keyed by source code; insert lets a later entry for the same code replace an earlier one.
    QMap<quint32, Units> entries;
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < text.size() && QChar::isSpace(uchar(text.at(pos))))
            ++pos;
    };
    // Reads one <...> string as bytes; an empty string or an odd number of digits is rejected.
    auto hex = [&]() -> std::optional<QByteArray> {
        skipSpace();
        if (pos >= text.size() || text.at(pos) != '<')
            return std::nullopt;
        const qsizetype end = text.indexOf('>', pos);
        if (end < 0)
            return std::nullopt;
        const QByteArray digits = text.sliced(pos + 1, end - pos - 1).toByteArray();
        pos = end + 1;
        if (digits.isEmpty() || digits.size() % 2)
            return std::nullopt;
        return QByteArray::fromHex(digits);
    };
    // Source codes are one or two bytes, big-endian: <0102> gives 0x0102.
    auto code = [&]() -> std::optional<quint32> {
        const auto bytes = hex();
        if (!bytes || bytes->size() > 2)
            return std::nullopt;
        quint32 value = 0;
        for (char b : *bytes)
            value = value << 8 | uchar(b);
        return value;
    };
    // Destinations are UTF-16BE, two bytes per unit: <00410042> gives the units 0x0041 and 0x0042.
    auto units = [&]() -> std::optional<Units> {
        const auto bytes = hex();
        if (!bytes || bytes->size() % 2)
            return std::nullopt;
        Units u;
        for (qsizetype i = 0; i < bytes->size(); i += 2)
            u.append(char16_t(uchar(bytes->at(i)) << 8 | uchar(bytes->at(i + 1))));
        return u;
    };
    auto word = [&] {
        skipSpace();
        const qsizetype begin = pos;
        while (pos < text.size() && !QChar::isSpace(uchar(text.at(pos))) && text.at(pos) != '<'
               && text.at(pos) != '[' && text.at(pos) != ']')
            ++pos;
        return text.sliced(begin, pos - begin);
    };

    // Whether a list of entries ends here with `keyword`; nothing when something else stands there.
    auto ends = [&](const char *keyword) -> std::optional<bool> {
        skipSpace();
        // A '<' means another entry follows, not the end.
        if (pos < text.size() && text.at(pos) == '<')
            return false;
        if (word() != keyword)
            return std::nullopt;
        return true;
    };

    // Only counts, the two begin keywords and endcmap are accepted at the top level. Any other
    // word rejects the whole map, including the empty word at the end of the text.
    while (true) {
        const QByteArrayView w = word();
        if (w == "endcmap")
            return entries;
        bool isCount = false;
        (void)w.toInt(&isCount);
        // The count before a begin keyword is ignored; entries are read until the matching end
        // keyword instead.
        if (isCount)
            continue;
        if (w == "beginbfchar") {
            // end is empty when something else stands there (reject), false while entries follow,
            // and true at the end keyword.
            for (auto end = ends("endbfchar"); !end || !*end; end = ends("endbfchar")) {
                if (!end)
                    return std::nullopt;
                const auto src = code();
                const auto dst = units();
                if (!src || !dst)
                    return std::nullopt;
                entries.insert(*src, *dst);
            }
        } else if (w == "beginbfrange") {
            for (auto end = ends("endbfrange"); !end || !*end; end = ends("endbfrange")) {
                if (!end)
                    return std::nullopt;
                const auto lo = code();
                const auto hi = code();
                // Spans wider than 0x10000 codes are rejected, which bounds the loops below.
                if (!lo || !hi || *hi < *lo || *hi - *lo > 0xFFFF)
                    return std::nullopt;
                skipSpace();
                // The array form gives each code of the range its own destination.
                if (pos < text.size() && text.at(pos) == '[') {
                    ++pos;
                    for (quint32 c = *lo; c <= *hi; ++c) {
                        const auto dst = units();
                        if (!dst)
                            return std::nullopt;
                        entries.insert(c, *dst);
                    }
                    skipSpace();
                    if (pos >= text.size() || text.at(pos) != ']')
                        return std::nullopt;
                    ++pos;
                } else {
                    // One destination whose last unit grows with the code: <0010> <0012> <0041>
                    // maps 0x10→0x41, 0x11→0x42 and 0x12→0x43.
                    const auto first = units();
                    if (!first || first->isEmpty())
                        return std::nullopt;
                    for (quint32 c = *lo; c <= *hi; ++c) {
                        Units dst = *first;
                        dst.last() = char16_t(dst.last() + (c - *lo));
                        entries.insert(c, dst);
                    }
                }
            }
        } else {
            return std::nullopt;
        }
    }
}

// A character map's text with its private-use entries turned into the characters they stand
// for, or nothing when none does.
std::optional<QByteArray> restoredMap(const QByteArray &cmap, const QHash<char16_t, char32_t> &aliases)
{
    // The header before the first entry list (code space and the like) is found by this match and
    // copied unchanged.
    static const QRegularExpression firstEntries(QStringLiteral("\\d+\\s+beginbf(char|range)"));
    const QRegularExpressionMatch m = firstEntries.match(QString::fromLatin1(cmap));
    const qsizetype end = cmap.lastIndexOf("endcmap");
    if (!m.hasMatch() || end < m.capturedStart())
        return std::nullopt;
    auto entries = readEntries(QByteArrayView(cmap).sliced(m.capturedStart()));
    if (!entries)
        return std::nullopt;
    bool changed = false;
    // Only single-unit destinations found in the alias table change. A code point becomes a
    // surrogate pair: 0x20000 gives 0xD840, 0xDC00.
    for (Units &u : *entries) {
        if (u.size() != 1)
            continue;
        const auto alias = aliases.constFind(u.first());
        if (alias == aliases.cend())
            continue;
        const char32_t c = alias.value();
        u = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
        changed = true;
    }
    if (!changed)
        return std::nullopt;

    QByteArray out = cmap.left(m.capturedStart());
    const QList<quint32> codes = entries->keys();
    // Sections hold at most 100 entries, the limit PDF sets: 250 codes give sections of 100, 100
    // and 50.
    for (qsizetype i = 0; i < codes.size(); i += 100) {
        const qsizetype n = qMin<qsizetype>(100, codes.size() - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k) {
            // Codes and units are written as uppercase hex padded to four digits.
            out += '<' + QByteArray::number(codes.at(k), 16).rightJustified(4, '0').toUpper() + "> <";
            for (char16_t unit : entries->value(codes.at(k)))
                out += QByteArray::number(unit, 16).rightJustified(4, '0').toUpper();
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    // Everything from endcmap on is copied unchanged.
    out += cmap.mid(end);
    return out;
}

struct XrefEntry
{
    // The position of the ten offset digits, used to rewrite them in place.
    qsizetype at = 0; // of the entry's ten-digit offset in the file
    qsizetype offset = 0;
};

struct Xref
{
    QMap<int, XrefEntry> objects; // the entries in use, by object number
    qsizetype offset = 0;         // of the table
    qsizetype numberAt = 0, numberEnd = 0; // of the table's offset after "startxref"
};

// The cross-reference table that `startxref` names; no objects when it is not a plain table.
Xref readXref(const QByteArray &pdf)
{
    Xref xref;
    // Only the last startxref, and so only the last table, is read.
    const qsizetype keyword = pdf.lastIndexOf("startxref");
    if (keyword < 0)
        return {};
    qsizetype pos = keyword + 9;
    while (pos < pdf.size() && QChar::isSpace(uchar(pdf.at(pos))))
        ++pos;
    xref.numberAt = xref.numberEnd = pos;
    while (xref.numberEnd < pdf.size() && QChar::isDigit(uchar(pdf.at(xref.numberEnd))))
        ++xref.numberEnd;
    bool ok = false;
    xref.offset = pdf.mid(pos, xref.numberEnd - pos).toLongLong(&ok);
    // The offset must lie before startxref and point at "xref". A cross-reference stream or a
    // broken number gives no objects, and the caller then returns the file unchanged.
    if (!ok || xref.offset > keyword || !pdf.mid(xref.offset).startsWith("xref"))
        return {};
    pos = xref.offset + 4;
    QMap<int, XrefEntry> &objects = xref.objects;
    // Matches a subsection header "first count" within a 40-byte window. The loop ends at
    // "trailer", which matches nothing.
    static const QRegularExpression subsection(QStringLiteral("\\A\\s*(\\d+) (\\d+)\\s*?\\n"));
    while (true) {
        const QRegularExpressionMatch m = subsection.match(QString::fromLatin1(pdf.mid(pos, 40)));
        if (!m.hasMatch())
            break;
        const int first = m.captured(1).toInt();
        const int count = m.captured(2).toInt();
        pos += m.capturedLength();
        // Each entry is exactly 20 bytes: ten offset digits, a space, five generation digits, a
        // space, then 'n' or 'f' at byte 17.
        for (int i = 0; i < count; ++i, pos += 20) {
            if (pos + 20 > pdf.size())
                return {};
            if (pdf.at(pos + 17) == 'n')
                objects.insert(first + i, {pos, qsizetype(pdf.mid(pos, 10).toLongLong())});
        }
    }
    return xref;
}

struct Replacement
{
    qsizetype begin, end;
    QByteArray bytes;
};

} // namespace

QByteArray restoreCharactersBeyondBmp(const QByteArray &pdf, const PrivateUseAliases &aliases)
{
    if (aliases.isEmpty())
        return pdf;
    const Xref crossReferences = readXref(pdf);
    const QMap<int, XrefEntry> &xref = crossReferences.objects;
    if (xref.isEmpty())
        return pdf;

    // The composite fonts of the report faces and their character maps (uncompressed, with a
    // direct length, as the writer makes them).
    static const QRegularExpression type0(QStringLiteral(
        "/Subtype\\s*/Type0\\s*/BaseFont\\s*/([^\\s/\\[\\]<>()]+)[^>]*?/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    static const QRegularExpression streamHead(QStringLiteral("\\A(\\d+) 0 obj\\s*<<\\s*/Length (\\d+)\\s*>>\\s*stream\\r?\\n"));
    QList<Replacement> replacements;
    // The "/Subtype" must start within 20 bytes before "/Type0", and the font pattern must match
    // from there.
    for (qsizetype at = pdf.indexOf("/Type0"); at >= 0; at = pdf.indexOf("/Type0", at + 6)) {
        const qsizetype subtype = pdf.lastIndexOf("/Subtype", at);
        if (subtype < 0 || at - subtype > 20)
            continue;
        // Only 400 bytes are searched, so a dictionary whose ToUnicode lies further away is
        // skipped.
        const QRegularExpressionMatch font = type0.match(QString::fromLatin1(pdf.mid(subtype, 400)));
        if (!font.hasMatch() || font.capturedStart() != 0)
            continue;
        const auto table = aliases.constFind(font.captured(1).toLatin1());
        if (table == aliases.cend())
            continue;
        const int object = font.captured(2).toInt();
        if (!xref.contains(object))
            continue;
        const qsizetype begin = xref.value(object).offset;
        const QRegularExpressionMatch head = streamHead.match(QString::fromLatin1(pdf.mid(begin, 200)));
        // The stream object must carry the referenced number, generation 0, and a direct /Length
        // as its only key.
        if (!head.hasMatch() || head.captured(1).toInt() != object)
            continue;
        const qsizetype data = begin + head.capturedLength();
        const qsizetype length = head.captured(2).toLongLong();
        const qsizetype endobj = pdf.indexOf("endobj", data + length);
        // The declared length must end the data just before "endstream"; otherwise the map is left
        // alone.
        if (data + length > pdf.size() || endobj < 0
            || !QByteArrayView(pdf).sliced(data + length, endobj - data - length).trimmed().startsWith("endstream"))
            continue;
        const auto cmap = restoredMap(pdf.mid(data, length), table.value());
        if (!cmap)
            continue;
        // Every replaced object must end before the table so that shifting the table by the
        // changes before it stays correct; otherwise the whole file is returned unchanged.
        if (endobj + 6 > crossReferences.offset)
            return pdf;
        // The replacement covers the object from its header through "endobj", with the length
        // recomputed for the new map.
        replacements.append({begin, endobj + 6,
                             QByteArray::number(object) + " 0 obj\n<< /Length " + QByteArray::number(cmap->size())
                                 + " >>\nstream\n" + *cmap + "\nendstream\nendobj"});
    }
    if (replacements.isEmpty())
        return pdf;
    // Maps are found in the order of their fonts, which need not be file order.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.begin < b.begin; });

    // The file with the new maps; every offset behind one moves by the difference in length.
    QByteArray out;
    out.reserve(pdf.size() + 4096);
    qsizetype from = 0;
    for (const Replacement &r : replacements) {
        // Overlapping replacements, such as two fonts sharing one map object, return the input
        // unchanged.
        if (r.begin < from)
            return pdf;
        out += QByteArrayView(pdf).sliced(from, r.begin - from);
        out += r.bytes;
        from = r.end;
    }
    out += QByteArrayView(pdf).sliced(from);
    // Adds the length changes of every replacement ending at or before offset: a map object
    // growing from 300 to 420 bytes moves every later offset by 120.
    auto moved = [&](qsizetype offset) {
        qsizetype shift = 0;
        for (const Replacement &r : replacements)
            if (r.end <= offset)
                shift += r.bytes.size() - (r.end - r.begin);
        return offset + shift;
    };
    // Each rewrite keeps ten digits, so lengths stay fixed and the moved positions of later
    // entries remain valid.
    for (const XrefEntry &e : xref)
        out.replace(moved(e.at), 10, QByteArray::number(moved(e.offset)).rightJustified(10, '0'));
    // The startxref number may change its digit count; nothing after it has to move.
    out.replace(moved(crossReferences.numberAt), crossReferences.numberEnd - crossReferences.numberAt,
                QByteArray::number(moved(crossReferences.offset)));
    return out;
}

} // namespace report
