/*
 * Reads and writes archives through libarchive, keeping every member in one flat folder. writeZip
 * streams each listed file into a zip under its bare file name with UTF-8 names, through a
 * QSaveFile so the target only changes at commit. extractFlat opens the archive twice: the first
 * pass checks names, types, count and declared sizes and writes nothing, and any refused name ends
 * it. The second pass writes each regular member under its last path component, counting the bytes
 * really read against the per-member and total limits. Utf8Names keeps the thread's locale in
 * UTF-8 across both passes, and memberName turns the stored bytes into a name.
 */
#include "platform/archive/FlatArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <locale.h>
#include <memory>

namespace archiving {

namespace {

// Lets unique_ptr free the archive handle on every early return in writeZip and extractFlat.
struct ReadCloser
{
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct WriteCloser
{
    void operator()(struct archive *a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReadCloser>;
using Writer = std::unique_ptr<struct archive, WriteCloser>;

// Gives a generic text when libarchive has set no message, so the error reported is never empty.
QString errorOf(struct archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("archive error");
}

// libarchive hands member names over in the character set of the calling thread's locale: in a C
// or POSIX locale a Chinese name cannot be converted and comes back as nothing at all. While an
// archive is read the thread works in UTF-8, whatever the process's locale, so that a name comes
// back as the archive stores it.
class Utf8Names
{
public:
    // When "C.UTF-8" cannot be made, m_utf8 is null and the thread's locale is left as it was.
    Utf8Names()
        : m_utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))),
          m_previous(m_utf8 ? uselocale(m_utf8) : locale_t(nullptr))
    {
    }
    ~Utf8Names()
    {
        if (!m_utf8)
            return;
        // The previous locale goes back first, so the locale being freed is no longer the thread's
        // current one.
        uselocale(m_previous);
        freelocale(m_utf8);
    }
    // A copy would restore and free the same locale twice.
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    // Must stay declared before m_previous, whose initializer reads it.
    locale_t m_utf8;
    locale_t m_previous;
};

// Member names are UTF-8 in the archives we write. An older archive may carry a name without
// saying its character set: its bytes are taken as UTF-8 when they are, else as the Chinese
// system encoding such archives were made under.
QString memberName(struct archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char *raw = archive_entry_pathname(entry);
    if (!raw)
        return {};
    const QByteArray bytes(raw);
    // Example: bytes that are valid UTF-8 decode directly; others go through GB18030, or Latin-1
    // if that codec is missing, so non-empty bytes never give an empty name.
    QStringDecoder asUtf8(QStringDecoder::Utf8);
    const QString name = asUtf8(bytes);
    if (!asUtf8.hasError())
        return name;
    QStringDecoder asChinese("GB18030");
    return asChinese.isValid() ? QString(asChinese(bytes)) : QString::fromLatin1(bytes);
}

// Accepts zip, both rar formats and any compression filter, reading in 64 KiB blocks; on failure
// returns null and puts the reason in *why.
Reader openReader(const QString &path, QString *why)
{
    Reader a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        if (why)
            *why = errorOf(a.get());
        return {};
    }
    return a;
}

} // namespace

// Backslashes count as separators. Examples: "/x", "C:x", "a\\..\\b", "dir/" and "dir/." are
// refused; "dir/x.jpg" passes.
bool isSafeMemberName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return false;
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/') || (n.size() >= 2 && n.at(1) == u':'))
        return false;
    const QStringList parts = n.split(u'/');
    for (const QString &part : parts)
        if (part == QStringLiteral(".."))
            return false;
    const QString last = parts.constLast();
    return !last.isEmpty() && last != QStringLiteral(".") && !last.trimmed().isEmpty();
}

// Example: "a/b\\c.jpg" gives "c.jpg".
QString flatMemberName(const QString &name)
{
    QString n = name;
    n.replace(u'\\', u'/');
    return n.section(u'/', -1);
}

// Each file is stored under its file name alone; progress gets (files done, file count) after each
// one.
bool writeZip(const QString &target, const QStringList &files, QString *why, const Progress &progress)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    // QSaveFile writes beside the target and renames at commit, so a failure keeps the old file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    Writer a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    // libarchive writes into QSaveFile's own temporary file through its descriptor.
    if (archive_write_open_fd(a.get(), int(out.handle())) != ARCHIVE_OK)
        return fail(errorOf(a.get()));
    int position = 0;
    for (const QString &path : files) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(path + QStringLiteral(": ") + in.errorString());
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return fail(path + QStringLiteral(": ") + in.errorString());
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                             &archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), QFileInfo(path).fileName().toUtf8().constData());
        archive_entry_set_size(entry.get(), bytes.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_mtime(entry.get(), QFileInfo(path).lastModified().toSecsSinceEpoch(), 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), bytes.constData(), size_t(bytes.size())) != bytes.size())
            return fail(errorOf(a.get()));
        if (progress)
            progress(++position, int(files.size()));
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return fail(errorOf(a.get()));
    // The writer is freed before commit renames the finished file into place.
    a.reset();
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

Extracted extractFlat(const QString &archivePath, const QString &folder, const Limits &limits,
                      const Progress &progress)
{
    Extracted result;
    // Stays alive through both passes, so names decode the same way in each.
    const Utf8Names names;
    // First pass: names, count and declared sizes, before anything is written.
    int count = 0;
    {
        Reader a = openReader(archivePath, &result.error);
        if (!a)
            return result;
        archive_entry *entry = nullptr;
        int rc;
        // ARCHIVE_WARN still yields a usable header, so only other codes end the loop and are
        // checked at 587.
        while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
            if (archive_entry_filetype(entry) == AE_IFDIR)
                continue;
            const QString name = memberName(entry);
            // A name that cannot be read at all says nothing about safety: the archive is
            // unreadable, not hostile.
            if (name.isEmpty()) {
                result.error = QStringLiteral("a member name cannot be read");
                return result;
            }
            // Unsafe names and non-regular members are collected rather than ending the pass, so
            // result.refused lists them all; only the accepted ones count towards maxMembers.
            if (archive_entry_filetype(entry) != AE_IFREG || !isSafeMemberName(name))
                result.refused << name;
            else if (++count > limits.maxMembers) {
                result.error = QStringLiteral("too many members");
                return result;
            } else if (archive_entry_size_is_set(entry) &&
                       archive_entry_size(entry) > limits.maxMemberBytes) {
                result.error = name + QStringLiteral(": member too large");
                return result;
            }
            // Only headers are needed in this pass; a declared size that is not set is bounded by
            // the real bytes in the second pass.
            archive_read_data_skip(a.get());
        }
        if (rc != ARCHIVE_EOF) {
            result.error = errorOf(a.get());
            return result;
        }
        if (!result.refused.isEmpty()) {
            result.error = QStringLiteral("unsafe member names");
            return result;
        }
    }
    // Second pass: the files, each bounded by what it really holds.
    Reader a = openReader(archivePath, &result.error);
    if (!a)
        return result;
    const QDir dir(folder);
    qint64 total = 0;
    int position = 0;
    archive_entry *entry = nullptr;
    int rc;
    char buffer[64 * 1024];
    // After the first pass every non-directory member is a regular file with a safe name, so this
    // skip only passes over directories.
    while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const QString flat = flatMemberName(memberName(entry));
        QFile out(dir.filePath(flat));
        // Truncate lets a later member with the same flat name overwrite an earlier one.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = flat + QStringLiteral(": ") + out.errorString();
            return result;
        }
        qint64 written = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0) {
                result.error = errorOf(a.get());
                return result;
            }
            if (n == 0)
                break;
            written += n;
            total += n;
            // The limits are checked before the chunk is written, so a chunk that goes past them
            // is never stored.
            if (written > limits.maxMemberBytes || total > limits.maxTotalBytes) {
                result.error = flat + QStringLiteral(": archive too large");
                return result;
            }
            if (out.write(buffer, n) != n) {
                result.error = flat + QStringLiteral(": ") + out.errorString();
                return result;
            }
        }
        out.close();
        // Two members with the same flat name give one file, listed once.
        if (!result.files.contains(flat))
            result.files << flat;
        // The total is the first pass's count of accepted members.
        if (progress)
            progress(++position, count);
    }
    if (rc != ARCHIVE_EOF) {
        result.error = errorOf(a.get());
        return result;
    }
    // ok is set only here, after every member has been written and the archive has ended cleanly.
    result.ok = true;
    return result;
}

} // namespace archiving
