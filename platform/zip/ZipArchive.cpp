/*
 * Reads a zip archive held in memory into a list of named byte arrays, and writes such a list back
 * as zip bytes, both through libarchive. Reading rejects encrypted members, repeated names and
 * unsafe names, and throws ZipError once a count or size limit is passed. Writing fixes each
 * entry's time and permissions, so equal input gives equal bytes. Each libarchive handle is owned
 * by a unique_ptr, so a thrown ZipError still frees it.
 */
#include "platform/zip/ZipArchive.h"

#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace zip {

namespace {

struct ReadCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser
{
    void operator()(archive *a) const { archive_write_free(a); }
};

QString errorOf(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

// Member names come from a file we did not write: nothing that could point outside the
// document when a caller uses it as a path.
bool safeMemberName(const QString &name)
{
    // Rejects empty and absolute names, backslashes, NUL and any .. component: "a/../b" fails,
    // "a/..b" passes.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// 2000-01-01 00:00:00 UTC: a fixed date keeps the same entries giving the same bytes.
constexpr time_t FixedEntryTime = 946684800;

} // namespace

QList<ZipEntry> ReadZip(const QByteArray &bytes, const ZipLimits &limits)
{
    std::unique_ptr<archive, ReadCloser> a(archive_read_new());
    if (!a)
        throw ZipError(QStringLiteral("out of memory"));
    // The seekable reader takes the members from the central directory, as office programs do.
    archive_read_support_format_zip_seekable(a.get());
    if (archive_read_open_memory(a.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK)
        throw ZipError(errorOf(a.get()));

    QList<ZipEntry> entries;
    QSet<QString> seen;
    qint64 total = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are accepted; any other result ends the read with ZipError.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw ZipError(errorOf(a.get()));
        // Non-regular members are skipped before the name, duplicate and count checks, so they do
        // not count towards maxEntries.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue; // folders carry nothing
        if (archive_entry_is_encrypted(entry))
            throw ZipError(QStringLiteral("encrypted member"));
        const char *utf8 = archive_entry_pathname_utf8(entry);
        // The UTF-8 name is used when libarchive has one; otherwise the raw name is decoded as
        // local 8-bit text.
        const QString name = utf8 ? QString::fromUtf8(utf8)
                                  : QString::fromLocal8Bit(archive_entry_pathname(entry));
        if (!safeMemberName(name))
            throw ZipError(QStringLiteral("unsafe member name: %1").arg(name));
        if (seen.contains(name))
            throw ZipError(QStringLiteral("member twice: %1").arg(name));
        seen.insert(name);
        // Checked before appending, so at most maxEntries members are returned: with a limit of 2,
        // the third regular member throws.
        if (entries.size() >= limits.maxEntries)
            throw ZipError(QStringLiteral("too many members"));

        // The size in the header may lie; the bound is kept while reading.
        QByteArray data;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0)
                throw ZipError(errorOf(a.get()));
            if (n == 0)
                break;
            // Checked before each append, so a member may reach maxEntrySize exactly; total counts
            // bytes over all members read so far.
            if (data.size() + n > limits.maxEntrySize || total + n > limits.maxTotalSize)
                throw ZipError(QStringLiteral("member too large: %1").arg(name));
            data.append(buffer, qsizetype(n));
            total += n;
        }
        entries.append({name, data});
    }
    return entries;
}

namespace {

la_ssize_t appendToByteArray(archive *, void *client, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(client)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

} // namespace

QByteArray WriteZip(const QList<ZipEntry> &entries)
{
    // Declared before the archive so it outlives it: the handle is destroyed first, while its
    // output target still exists.
    QByteArray out;
    std::unique_ptr<archive, WriteCloser> a(archive_write_new());
    if (!a)
        throw ZipError(QStringLiteral("out of memory"));
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK
        || archive_write_zip_set_compression_deflate(a.get()) != ARCHIVE_OK
        // No padding of the last block: the archive ends where its central directory does.
        || archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK
        || archive_write_open(a.get(), &out, nullptr, appendToByteArray, nullptr) != ARCHIVE_OK)
        throw ZipError(errorOf(a.get()));

    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    for (const ZipEntry &e : entries) {
        if (!safeMemberName(e.name))
            throw ZipError(QStringLiteral("unsafe member name: %1").arg(e.name));
        // One entry object serves every member; clearing drops the previous member's fields.
        archive_entry_clear(entry.get());
        const QByteArray name = e.name.toUtf8();
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size goes into the member's header, so it is set before the header is written.
        archive_entry_set_size(entry.get(), e.data.size());
        archive_entry_set_mtime(entry.get(), FixedEntryTime, 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            throw ZipError(errorOf(a.get()));
        // An empty member gets a header only; otherwise the write must report every byte as
        // written.
        if (!e.data.isEmpty()
            && archive_write_data(a.get(), e.data.constData(), size_t(e.data.size())) != e.data.size())
            throw ZipError(errorOf(a.get()));
    }
    // Closing writes the central directory; out holds a whole archive only after this succeeds.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw ZipError(errorOf(a.get()));
    return out;
}

} // namespace zip
