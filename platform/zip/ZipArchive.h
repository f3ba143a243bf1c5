#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace zip {

// A zip file that cannot be read or written; the message says why.
class ZipError : public std::runtime_error
{
public:
    explicit ZipError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One member of a zip file: its path inside the archive ("word/document.xml") and its bytes.
struct ZipEntry
{
    QString name;
    QByteArray data;
};

// Bounds for what is read from a zip file: an office document has a few dozen members of a few
// megabytes; anything far beyond is refused rather than unpacked into memory.
struct ZipLimits
{
    int maxEntries = 4096;
    qint64 maxEntrySize = 64 * 1024 * 1024;
    qint64 maxTotalSize = 256 * 1024 * 1024;
};

// The regular-file members of a zip file in archive order. Refuses (ZipError) an archive that is
// damaged, encrypted, beyond the limits, or has a member whose name is absolute, contains a ".."
// part or a backslash, or appears twice.
QList<ZipEntry> ReadZip(const QByteArray &archive, const ZipLimits &limits = {});

// A zip file (deflate) of the entries in the given order, each dated at the same fixed time so
// that the same entries always give the same members. Throws ZipError.
QByteArray WriteZip(const QList<ZipEntry> &entries);

} // namespace zip
