#include "platform/imaging/Jpeg.h"

#include "platform/imaging/DecodeLimits.h"
#include "platform/imaging/Resolution.h"
#include "platform/system/Files.h"

#include <QFile>

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace imaging {

namespace {

struct TjDeleter
{
    void operator()(void *h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct TjBufferDeleter
{
    void operator()(unsigned char *p) const { tjFree(p); }
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString tjError(tjhandle h)
{
    return QString::fromLocal8Bit(tjGetErrorStr2(h));
}

// The pixel format of QImage::Format_RGB32 in memory order: 0xffRRGGBB as a native word.
constexpr int NativeRgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRA : TJPF_ARGB;

} // namespace

QByteArray encodeJpeg(const QImage &image, int quality, QString *error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("empty picture"));
        return {};
    }
    const QImage src = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    TjHandle h(tjInitCompress());
    if (!h) {
        setError(error, QStringLiteral("JPEG encoder unavailable"));
        return {};
    }
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(h.get(), src.constBits(), src.width(), int(src.bytesPerLine()),
                               src.height(), NativeRgb32, &buffer, &size, TJSAMP_420,
                               std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    std::unique_ptr<unsigned char, TjBufferDeleter> owned(buffer);
    if (rc != 0) {
        setError(error, tjError(h.get()));
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    // A picture decoded from a file keeps the resolution that file stated; the encoder itself
    // writes none.
    if (hasStatedResolution(image))
        setJfifDensity(bytes, dotsPerInch(image));
    return bytes;
}

bool saveJpeg(const QImage &image, const QString &fileName, int quality, QString *error,
              bool overwrite, bool *exists)
{
    if (exists)
        *exists = false;
    const QByteArray bytes = encodeJpeg(image, quality, error);
    if (bytes.isEmpty())
        return false;
    // Owner-only: a picture of a patient is read by the program, never by the machine's other
    // users.
    return sys::WriteFileAtomically(fileName, bytes, error, overwrite, exists, 0600);
}

QImage decodeJpeg(const QByteArray &data, QSize fitBox, QString *error, QSize *originalSize)
{
    // A fresh decompressor for every picture: after a failed call a handle can stay broken and
    // fail every later picture, and making one costs well under a microsecond.
    TjHandle h(tjInitDecompress());
    if (originalSize)
        *originalSize = QSize();
    if (!h) {
        setError(error, QStringLiteral("JPEG decoder unavailable"));
        return {};
    }
    const auto *src = reinterpret_cast<const unsigned char *>(data.constData());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(h.get(), src, (unsigned long)data.size(), &width, &height, &subsamp,
                            &colorspace)
        != 0) {
        setError(error, tjError(h.get()));
        return {};
    }
    const QSize size(width, height);
    if (originalSize)
        *originalSize = size;
    if (exceedsPixelLimit(size)) {
        setError(error, QStringLiteral("%1 x %2 pixels is above the limit of %3 pixels")
                            .arg(width)
                            .arg(height)
                            .arg(MaxDecodePixels));
        return {};
    }
    int outW = width, outH = height;
    const QSize fit = fittedSize(size, fitBox);
    if (fit != size) {
        int count = 0;
        const tjscalingfactor *factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            if (factors[i].num > factors[i].denom)
                continue; // only ever scale down
            const int w = TJSCALED(width, factors[i]);
            const int h2 = TJSCALED(height, factors[i]);
            const bool covers = w >= fit.width() && h2 >= fit.height();
            if (covers && qint64(w) * h2 < qint64(outW) * outH) {
                outW = w;
                outH = h2;
            }
        }
    }
    QImage out(outW, outH, QImage::Format_RGB32);
    if (out.isNull()) {
        setError(error, QStringLiteral("picture too large"));
        return {};
    }
    if (tjDecompress2(h.get(), src, (unsigned long)data.size(), out.bits(), outW,
                      int(out.bytesPerLine()), outH, NativeRgb32, TJFLAG_FASTDCT)
        != 0) {
        // A warning (a truncated file, say) still leaves a usable picture.
        if (tjGetErrorCode(h.get()) != TJERR_WARNING) {
            setError(error, tjError(h.get()));
            return {};
        }
    }
    // The file's own resolution, scaled with the picture, so that lengths on it never depend on
    // the screen's.
    QSizeF dpi = jpegDotsPerInch(data);
    if (dpi.isValid())
        dpi = QSizeF(dpi.width() * outW / width, dpi.height() * outH / height);
    setStatedResolution(out, dpi);
    return out;
}

QImage loadJpeg(const QString &fileName, QSize fitBox, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, f.errorString());
        return {};
    }
    if (f.size() > MaxImageFileBytes) {
        setError(error, QStringLiteral("file too large"));
        return {};
    }
    return decodeJpeg(f.readAll(), fitBox, error);
}

} // namespace imaging
