/*
 * Finds and registers the report faces once per process, then reads from their files which
 * private-use code points share a glyph with a character beyond U+FFFF. loadedFolder runs the
 * search inside a function-local static, so the first caller's folder decides and any concurrent
 * caller blocks until it finishes; it sets `looked` when done. reportFontAliases builds its table
 * only after that, mapping each face file and keying the aliases from its format 12 character map
 * by the PostScript name from its name table. The sfnt readers check every offset against the data
 * size and give empty results on short or damaged input.
 */
#include "platform/report/ReportFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <atomic>

namespace report {

namespace {

Q_LOGGING_CATEGORY(lcReportFonts, "tarnix.report.fonts")

const QStringList &regularFaces()
{
    static const QStringList files{QStringLiteral("TarnixReportSerif.otf"), QStringLiteral("TarnixReportSans.otf")};
    return files;
}

const QStringList &boldFaces()
{
    static const QStringList files{QStringLiteral("TarnixReportSerif-Bold.otf"),
                                   QStringLiteral("TarnixReportSans-Bold.otf")};
    return files;
}

// The first folder of `dirs` that holds both regular faces, loaded from there with the bold
// faces beside them (without them bold is made up by thickening the regular strokes).
QString loadFrom(const QStringList &dirs)
{
    // Skips empty entries, such as a preferred folder that was not given.
    for (const QString &dir : dirs) {
        if (dir.isEmpty())
            continue;
        const QDir folder(dir);
        const QStringList &files = regularFaces();
        // A folder counts only when both regular faces are present; the bold faces are optional.
        if (!std::all_of(files.begin(), files.end(), [&](const QString &f) { return folder.exists(f); }))
            continue;
        bool loaded = true;
        for (const QString &f : files + boldFaces()) {
            if (!folder.exists(f)) {
                qCWarning(lcReportFonts) << "bold report face missing:" << folder.filePath(f);
                continue;
            }
            if (QFontDatabase::addApplicationFont(folder.filePath(f)) < 0) {
                qCWarning(lcReportFonts) << "report font not loaded:" << folder.filePath(f);
                // A bold face that fails to load leaves `loaded` unchanged, but a regular one
                // makes this folder fail and the search move on; faces already added from it are
                // not removed.
                loaded = loaded && boldFaces().contains(f);
            }
        }
        if (loaded)
            return folder.absolutePath();
    }
    return {};
}

// A table of an OpenType font file: its bytes, empty when the file has none or is damaged.
QByteArrayView sfntTable(QByteArrayView font, const char (&tag)[5])
{
    // The 12-byte offset table holds the table count at byte 4; the table records follow it.
    if (font.size() < 12)
        return {};
    const quint16 count = qFromBigEndian<quint16>(font.data() + 4);
    for (qsizetype i = 0; i < count; ++i) {
        // Each record is 16 bytes (tag, checksum, offset at +8, length at +12), so record 3 starts
        // at 12 + 48 = 60.
        const qsizetype record = 12 + 16 * i;
        if (record + 16 > font.size())
            return {};
        if (font.sliced(record, 4) != QByteArrayView(tag, 4))
            continue;
        const quint32 offset = qFromBigEndian<quint32>(font.data() + record + 8);
        const quint32 length = qFromBigEndian<quint32>(font.data() + record + 12);
        // Adding in qsizetype keeps two large 32-bit values from wrapping past the size check.
        if (qsizetype(offset) + qsizetype(length) > font.size())
            return {};
        return font.sliced(offset, length);
    }
    return {};
}

// The font's PostScript name (the Windows name record 6), as a PDF writer names the font.
QByteArray postScriptName(QByteArrayView font)
{
    // Header: format, record count at 2, string storage offset at 4; each record that follows is
    // 12 bytes.
    const QByteArrayView name = sfntTable(font, "name");
    if (name.size() < 6)
        return {};
    const quint16 count = qFromBigEndian<quint16>(name.data() + 2);
    const quint16 strings = qFromBigEndian<quint16>(name.data() + 4);
    for (qsizetype i = 0; i < count && 6 + 12 * (i + 1) <= name.size(); ++i) {
        const char *r = name.data() + 6 + 12 * i;
        // Keeps only platform 3 (Windows, field at 0) with name ID 6 (field at +6); the string
        // offset at +10 is relative to the string storage.
        if (qFromBigEndian<quint16>(r) != 3 || qFromBigEndian<quint16>(r + 6) != 6)
            continue;
        const quint16 length = qFromBigEndian<quint16>(r + 8);
        const qsizetype offset = qsizetype(strings) + qFromBigEndian<quint16>(r + 10);
        if (offset + length > name.size())
            return {};
        QString text;
        // Reads UTF-16BE code units in pairs, so an odd trailing byte is dropped.
        for (qsizetype k = 0; k + 1 < length; k += 2)
            text += QChar(qFromBigEndian<quint16>(name.data() + offset + k));
        return text.toLatin1();
    }
    return {};
}

// Private-use code point → the character beyond U+FFFF that draws the same glyph, from the
// font's full-range character map (format 12).
QHash<char16_t, char32_t> privateUseAliases(QByteArrayView font)
{
    const QByteArrayView cmap = sfntTable(font, "cmap");
    if (cmap.size() < 4)
        return {};
    const quint16 count = qFromBigEndian<quint16>(cmap.data() + 2);
    // Encoding records are 8 bytes each, with the subtable's offset at +4.
    for (qsizetype i = 0; i < count && 4 + 8 * (i + 1) <= cmap.size(); ++i) {
        const quint32 offset = qFromBigEndian<quint32>(cmap.data() + 4 + 8 * i + 4);
        // Only format 12 subtables qualify; the first one found is the only one read, since the
        // loop returns after it.
        if (qsizetype(offset) + 16 > cmap.size() || qFromBigEndian<quint16>(cmap.data() + offset) != 12)
            continue;
        const quint32 groups = qFromBigEndian<quint32>(cmap.data() + offset + 12);
        // Each group is 12 bytes: first character, last character, first glyph.
        if (qsizetype(offset) + 16 + 12 * qsizetype(groups) > cmap.size())
            return {};
        QHash<quint32, char32_t> beyond;  // glyph → character
        QHash<char16_t, quint32> privateUse; // character → glyph
        for (quint32 g = 0; g < groups; ++g) {
            const char *group = cmap.data() + offset + 16 + 12 * g;
            const quint32 first = qFromBigEndian<quint32>(group);
            const quint32 last = qFromBigEndian<quint32>(group + 4);
            const quint32 glyph = qFromBigEndian<quint32>(group + 8);
            // The glyph of cp is firstGlyph + (cp − first): a group U+E000–U+E002 starting at
            // glyph 500 gives U+E001 → 501. The 0x10FFFF bound also ends the loop when `last` is
            // near the quint32 maximum.
            for (quint32 cp = first; cp <= last && cp <= 0x10FFFF; ++cp) {
                if (cp > 0xFFFF)
                    beyond.insert(glyph + (cp - first), char32_t(cp));
                else if (cp >= 0xE000 && cp <= 0xF8FF)
                    privateUse.insert(char16_t(cp), glyph + (cp - first));
            }
        }
        // When several characters beyond U+FFFF share one glyph, the one inserted last into
        // `beyond` is used.
        QHash<char16_t, char32_t> aliases;
        for (auto it = privateUse.cbegin(); it != privateUse.cend(); ++it)
            if (const auto found = beyond.constFind(it.value()); found != beyond.cend())
                aliases.insert(it.key(), found.value());
        return aliases;
    }
    return {};
}

// Set once the faces were looked for (whether found or not).
std::atomic<bool> looked{false};

// Loaded once, by the first caller; its folder counts, later ones are ignored.
const QString &loadedFolder(const QString &preferred)
{
    static const QString folder = [&preferred] {
        // Order of search: the caller's folder, fonts/ beside the executable, then the build-time
        // folder when one is defined.
        QStringList dirs{preferred, QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
#ifdef TARNIX_REPORT_FONT_DIR
        dirs << QStringLiteral(TARNIX_REPORT_FONT_DIR);
#endif
        const QString found = loadFrom(dirs);
        if (found.isEmpty())
            qCWarning(lcReportFonts) << "report fonts missing in" << dirs
                                     << "- copied PDF text may show radicals";
        // Set before the static finishes, so a reader of `looked` that then asks for the folder
        // waits for the same load.
        looked = true;
        return found;
    }();
    return folder;
}

} // namespace

bool loadReportFonts(const QString &folder)
{
    return !loadedFolder(folder).isEmpty();
}

QString reportFontsFolder()
{
    // Passes no folder; this triggers the load when no earlier call made it.
    return loadedFolder({});
}

const PrivateUseAliases &reportFontAliases()
{
    // Nothing was drawn with the faces before they were looked for: no reason to load them now.
    static const PrivateUseAliases none;
    // The empty result is not cached: once the faces were looked for, a later call builds the real
    // table.
    if (!looked)
        return none;
    static const PrivateUseAliases aliases = [] {
        PrivateUseAliases all;
        const QString folder = reportFontsFolder();
        if (folder.isEmpty())
            return all;
        for (const QString &f : regularFaces() + boldFaces()) {
            QFile file(QDir(folder).filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The mapping lives only as long as `file`, so the view is used within this iteration
            // only.
            const uchar *bytes = file.map(0, file.size());
            if (!bytes)
                continue;
            const QByteArrayView font(reinterpret_cast<const char *>(bytes), file.size());
            const QByteArray name = postScriptName(font);
            QHash<char16_t, char32_t> table = privateUseAliases(font);
            // Faces without a PostScript name or aliases are left out; a second face with the same
            // name replaces the first.
            if (!name.isEmpty() && !table.isEmpty())
                all.insert(name, std::move(table));
        }
        return all;
    }();
    return aliases;
}

} // namespace report
