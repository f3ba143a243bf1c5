#include "platform/imaging/Resolution.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

constexpr double MetresPerInch = 0.0254;
constexpr double CentimetresPerInch = 2.54;
// The key of the mark; a text of the picture, since that is what every copy and conversion of a
// QImage carries along with its dots per metre.
const QString StatedKey = QStringLiteral("StatedResolution");

// dots per unit -> dots per inch; 1 = per inch, 2 = per centimetre (JFIF), anything else none.
double perInch(double density, int unit)
{
    if (!(density > 0) || !std::isfinite(density))
        return 0;
    switch (unit) {
    case 1: return density;
    case 2: return density * CentimetresPerInch;
    default: return 0;
    }
}

QSizeF sizeOrNone(double x, double y)
{
    return x > 0 && y > 0 ? QSizeF(x, y) : QSizeF();
}

// The bytes of one segment of a JPEG file: only what lies inside it can be read.
class Segment
{
public:
    Segment(const uchar *data, qsizetype size) : m_data(data), m_size(size) {}
    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    const uchar *at(qint64 offset) const { return m_data + offset; }
    qsizetype size() const { return m_size; }

private:
    const uchar *m_data;
    qsizetype m_size;
};

// JFIF APP0 after its identifier: version (2), unit (1), densities across and down (2 + 2).
QSizeF jfifDensity(const Segment &s)
{
    if (!s.has(0, 12) || memcmp(s.at(0), "JFIF\0", 5) != 0)
        return {};
    const int unit = *s.at(7);
    return sizeOrNone(perInch(qFromBigEndian<quint16>(s.at(8)), unit),
                      perInch(qFromBigEndian<quint16>(s.at(10)), unit));
}

// Exif APP1: the TIFF structure after "Exif\0\0", whose first directory may hold XResolution
// (0x011a) and YResolution (0x011b), rationals, and ResolutionUnit (0x0128: 2 inch, the default;
// 3 centimetre).
QSizeF exifResolution(const Segment &segment)
{
    if (!segment.has(0, 6) || memcmp(segment.at(0), "Exif\0\0", 6) != 0)
        return {};
    const Segment tiff(segment.at(6), segment.size() - 6);
    if (!tiff.has(0, 8))
        return {};
    const bool little = memcmp(tiff.at(0), "II", 2) == 0;
    if (!little && memcmp(tiff.at(0), "MM", 2) != 0)
        return {};
    auto u16 = [&](qint64 o) {
        return little ? qFromLittleEndian<quint16>(tiff.at(o)) : qFromBigEndian<quint16>(tiff.at(o));
    };
    auto u32 = [&](qint64 o) {
        return little ? qFromLittleEndian<quint32>(tiff.at(o)) : qFromBigEndian<quint32>(tiff.at(o));
    };
    if (u16(2) != 42)
        return {};
    const qint64 ifd = u32(4);
    if (!tiff.has(ifd, 2))
        return {};
    const int entries = u16(ifd);
    if (!tiff.has(ifd + 2, qint64(entries) * 12))
        return {};
    double x = 0, y = 0;
    int unit = 2;
    for (int i = 0; i < entries; ++i) {
        const qint64 e = ifd + 2 + qint64(i) * 12;
        const quint16 tag = u16(e), type = u16(e + 2);
        if ((tag == 0x011a || tag == 0x011b) && type == 5) { // RATIONAL, stored elsewhere
            const qint64 at = u32(e + 8);
            if (!tiff.has(at, 8))
                continue;
            const quint32 num = u32(at), den = u32(at + 4);
            const double value = den ? double(num) / den : 0;
            (tag == 0x011a ? x : y) = value;
        } else if (tag == 0x0128 && type == 3) { // SHORT, in the entry itself
            unit = u16(e + 8);
        }
    }
    // ResolutionUnit counts 2 as inch and 3 as centimetre; 1 (none) states no resolution.
    const int jfifUnit = unit == 2 ? 1 : unit == 3 ? 2 : 0;
    return sizeOrNone(perInch(x, jfifUnit), perInch(y, jfifUnit));
}

double fromDotsPerMetre(int dpm)
{
    if (dpm <= 0)
        return 0;
    const double dpi = dpm * MetresPerInch;
    const double whole = std::round(dpi);
    return whole > 0 && qRound(whole / MetresPerInch) == dpm ? whole : dpi;
}

} // namespace

QSizeF jpegDotsPerInch(const QByteArray &jpeg)
{
    const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return {};
    QSizeF exif;
    qsizetype pos = 2;
    // The segments before the picture data; each names its own length, which is checked
    // against what is there.
    while (pos + 4 <= size && data[pos] == 0xff) {
        const uchar marker = data[pos + 1];
        if (marker == 0xff) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // start of scan, end of picture
            break;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            pos += 2;
            continue;
        }
        const int length = qFromBigEndian<quint16>(data + pos + 2);
        if (length < 2 || length > size - pos - 2)
            break;
        const Segment segment(data + pos + 4, length - 2);
        if (marker == 0xe0) {
            if (const QSizeF dpi = jfifDensity(segment); dpi.isValid())
                return dpi;
        } else if (marker == 0xe1 && !exif.isValid()) {
            exif = exifResolution(segment);
        }
        pos += 2 + length;
    }
    return exif;
}

QSizeF dotsPerInch(const QImage &picture)
{
    return sizeOrNone(fromDotsPerMetre(picture.dotsPerMeterX()),
                      fromDotsPerMetre(picture.dotsPerMeterY()));
}

void setStatedResolution(QImage &picture, QSizeF dpi)
{
    const bool stated = dpi.isValid() && dpi.width() > 0 && dpi.height() > 0;
    if (!stated)
        dpi = QSizeF(DefaultDotsPerInch, DefaultDotsPerInch);
    picture.setDotsPerMeterX(std::max(1, qRound(dpi.width() / MetresPerInch)));
    picture.setDotsPerMeterY(std::max(1, qRound(dpi.height() / MetresPerInch)));
    picture.setText(StatedKey, stated ? QStringLiteral("1") : QString());
}

bool hasStatedResolution(const QImage &picture)
{
    return !picture.text(StatedKey).isEmpty();
}

void setJfifDensity(QByteArray &jpeg, QSizeF dpi)
{
    if (!dpi.isValid() || jpeg.size() < 20 || uchar(jpeg[2]) != 0xff || uchar(jpeg[3]) != 0xe0
        || jpeg.mid(6, 5) != QByteArray("JFIF\0", 5))
        return;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 0.005; };
    const bool perCentimetre = !(whole(dpi.width()) && whole(dpi.height()))
                               && whole(dpi.width() / CentimetresPerInch)
                               && whole(dpi.height() / CentimetresPerInch);
    const double divisor = perCentimetre ? CentimetresPerInch : 1;
    auto density = [&](double v) { return quint16(std::clamp(std::lround(v / divisor), 1L, 65535L)); };
    jpeg[13] = char(perCentimetre ? 2 : 1);
    qToBigEndian<quint16>(density(dpi.width()), jpeg.data() + 14);
    qToBigEndian<quint16>(density(dpi.height()), jpeg.data() + 16);
}

} // namespace imaging
