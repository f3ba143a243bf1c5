/*
 * Decodes picture files into QImages sized for thumbnails and previews, and shrinks decoded
 * pictures to fit a box. DecodeScaledImage reads the whole file and tries libjpeg-turbo first,
 * which decodes at a reduced scale chosen by chooseScale on a per-thread decompressor. It falls
 * back to QImageReader only when the bytes carry no readable JPEG header. Both paths report the
 * picture's full size through originalSize when a pointer is given.
 */
#include "workstation/imaging/ThumbDecoder.h"

#include <QFile>
#include <QImageReader>

#include <turbojpeg.h>

#include <memory>

namespace {

struct TjDeleter
{
    // Lets unique_ptr own the opaque tjhandle, so each thread's decompressor is destroyed when
    // that thread ends.
    void operator()(void *handle) const { tjDestroy(handle); }
};

// One decompressor per thread: a handle must not be shared between threads, and creating one per
// picture costs more than decoding a small scaled picture.
tjhandle threadDecompressor()
{
    thread_local std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    return handle.get();
}

// The smallest scaled size that still covers the target in both directions; the full size when
// the target is empty or larger than the picture.
tjscalingfactor chooseScale(int width, int height, QSize target)
{
    // Full size is the fallback: bestArea starts at the full area, so only a strictly smaller
    // covering size can replace it, and enlarging factors never win.
    tjscalingfactor best{1, 1};
    if (target.isEmpty())
        return best;
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    int bestArea = width * height;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        const int w = TJSCALED(width, f);
        const int h = TJSCALED(height, f);
        // Example: a 4000×3000 picture with target 160×120 at factor 1/8 gives 500×375, which
        // covers the target and is smaller than any larger covering factor, so it is kept.
        if (w >= target.width() && h >= target.height() && w * h < bestArea) {
            best = f;
            bestArea = w * h;
        }
    }
    return best;
}

QImage decodeJpeg(const QByteArray &data, QSize target, QSize *originalSize, bool *isJpeg)
{
    *isJpeg = false;
    tjhandle tj = threadDecompressor();
    if (!tj || data.isEmpty())
        return {};
    const auto *buf = reinterpret_cast<const unsigned char *>(data.constData());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    // A failed header read leaves isJpeg false, which sends the caller to QImageReader; once the
    // header parses, a later decode failure returns a null image with no fallback.
    if (tjDecompressHeader3(tj, buf, static_cast<unsigned long>(data.size()), &width, &height,
                            &subsamp, &colorspace) != 0
        || width <= 0 || height <= 0)
        return {};
    *isJpeg = true;
    if (originalSize)
        *originalSize = QSize(width, height);
    const tjscalingfactor f = chooseScale(width, height, target);
    // TJSCALED rounds up, so the buffer matches the size tjDecompress2 writes at that factor.
    QImage image(TJSCALED(width, f), TJSCALED(height, f), QImage::Format_RGB32);
    if (image.isNull())
        return {};
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Format_RGB32 keeps each pixel as the native integer 0xffRRGGBB, which lies in memory as B,
    // G, R, X on little-endian machines and X, R, G, B on big-endian ones.
    const int pixelFormat = TJPF_BGRX;
#else
    const int pixelFormat = TJPF_XRGB;
#endif
    if (tjDecompress2(tj, buf, static_cast<unsigned long>(data.size()), image.bits(),
                      image.width(), int(image.bytesPerLine()), image.height(), pixelFormat,
                      TJFLAG_FASTDCT)
        != 0) {
        // A warning (a truncated file, say) still leaves a usable picture.
        if (tjGetErrorCode(tj) != TJERR_WARNING)
            return {};
    }
    return image;
}

} // namespace

QImage DecodeScaledImage(const QString &path, QSize target, QSize *originalSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    file.close();

    bool isJpeg = false;
    QImage image = decodeJpeg(data, target, originalSize, &isJpeg);
    if (isJpeg)
        return image;

    QImageReader reader(path);
    // The picture comes out in its stored orientation, as the JPEG path also returns it.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (originalSize)
        *originalSize = size;
    // Only a picture larger than the target is scaled at read time; by expanding it covers the
    // target, e.g. 1000×500 with target 200×200 reads as 400×200.
    if (size.isValid() && !target.isEmpty()
        && (size.width() > target.width() || size.height() > target.height()))
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatioByExpanding));
    image = reader.read();
    // An unreadable picture reports no size, so callers can tell it from a decoded one.
    if (image.isNull() && originalSize)
        *originalSize = QSize();
    return image;
}

// Only shrinks: a picture already inside the box, a null picture or an empty box comes back
// unchanged.
QImage FitImage(const QImage &image, QSize box)
{
    if (image.isNull() || box.isEmpty())
        return image;
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
