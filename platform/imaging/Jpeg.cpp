#include "platform/imaging/Jpeg.h"

#include "platform/imaging/DecodeLimits.h"
#include "platform/imaging/Resolution.h"
#include "platform/system/Files.h"

#include <QFile>

#include <turbojpeg.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

#include <algorithm>
#include <climits>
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
    // A buffer for the largest result from the start: grown from a few kilobytes, the bytes of a
    // large picture would be copied over and over.
    unsigned long size = tjBufSize(src.width(), src.height(), TJSAMP_420);
    unsigned char *buffer = size <= (unsigned long)INT_MAX ? tjAlloc(int(size)) : nullptr;
    if (!buffer)
        size = 0; // let the encoder grow its own
    const int flags = TJFLAG_ACCURATEDCT | (buffer ? TJFLAG_NOREALLOC : 0);
    const int rc = tjCompress2(h.get(), src.constBits(), src.width(), int(src.bytesPerLine()),
                               src.height(), NativeRgb32, &buffer, &size, TJSAMP_420,
                               std::clamp(quality, 1, 100), flags);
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

namespace {

// The encoder's state, on the heap: after an error the library jumps back to where the encode
// started, and only objects that stay in memory keep their values across that jump.
struct RowEncoder
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf failed;
    char message[JMSG_LENGTH_MAX] = {};
    QByteArray bytes;
    bool outOfMemory = false;

    static RowEncoder *of(j_common_ptr c) { return static_cast<RowEncoder *>(c->client_data); }

    static void errorExit(j_common_ptr c)
    {
        (*c->err->format_message)(c, of(c)->message);
        std::longjmp(of(c)->failed, 1);
    }
    static void noMessages(j_common_ptr) {}

    // The output goes straight into `bytes`, doubled whenever it is full.
    static void startOutput(j_compress_ptr c) { of(j_common_ptr(c))->grow(j_common_ptr(c), 0); }
    static boolean fullOutput(j_compress_ptr c)
    {
        RowEncoder *e = of(j_common_ptr(c));
        e->grow(j_common_ptr(c), e->bytes.size());
        return TRUE;
    }
    static void endOutput(j_compress_ptr c)
    {
        RowEncoder *e = of(j_common_ptr(c));
        e->bytes.truncate(e->bytes.size() - qsizetype(e->destination.free_in_buffer));
    }
    void grow(j_common_ptr c, qsizetype used)
    {
        try {
            bytes.resize(std::max<qsizetype>(used * 2, 64 * 1024));
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
        }
        if (outOfMemory) {
            std::snprintf(message, sizeof message, "out of memory for the JPEG bytes");
            std::longjmp(failed, 1);
        }
        destination.next_output_byte = reinterpret_cast<JOCTET *>(bytes.data()) + used;
        destination.free_in_buffer = size_t(bytes.size() - used);
    }
};

} // namespace

QByteArray encodeJpegRows(QSize size, int quality, const RowSource &rowSource, QString *error)
{
    if (size.isEmpty()) {
        setError(error, QStringLiteral("empty picture"));
        return {};
    }
    const auto e = std::make_unique<RowEncoder>();
    jpeg_compress_struct &c = e->cinfo;
    c.err = jpeg_std_error(&e->errors);
    e->errors.error_exit = &RowEncoder::errorExit;
    e->errors.output_message = &RowEncoder::noMessages;
    c.client_data = e.get();
    if (setjmp(e->failed)) {
        jpeg_destroy_compress(&c);
        setError(error, QString::fromLocal8Bit(e->message));
        return {};
    }
    jpeg_create_compress(&c);
    e->destination.init_destination = &RowEncoder::startOutput;
    e->destination.empty_output_buffer = &RowEncoder::fullOutput;
    e->destination.term_destination = &RowEncoder::endOutput;
    c.dest = &e->destination;
    // The settings encodeJpeg's encoder takes for a 32-bit picture, so that both give the same
    // bytes: 4:2:0, the accurate transform, the standard tables scaled to the quality.
    c.image_width = JDIMENSION(size.width());
    c.image_height = JDIMENSION(size.height());
    c.input_components = 4;
    c.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::clamp(quality, 1, 100), TRUE);
    c.dct_method = JDCT_ISLOW;
    jpeg_set_colorspace(&c, JCS_YCbCr);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    // Sixteen rows, the height the encoder works in with 4:2:0, are asked for at a time: the
    // encoder has taken them (converted) when the call returns.
    static_assert(RowsAtATime == 16);
    JSAMPROW rows[RowsAtATime];
    while (c.next_scanline < c.image_height) {
        const int first = int(c.next_scanline);
        const int count = std::min(RowsAtATime, size.height() - first);
        qsizetype line = 0;
        const uchar *bits = rowSource(first, count, &line);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(bits + i * line);
        jpeg_write_scanlines(&c, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::move(e->bytes);
}

bool writeJpegFile(const QByteArray &bytes, const QString &fileName, QString *error, bool overwrite,
                   bool *exists)
{
    // Owner-only: a picture of a patient is read by the program, never by the machine's other
    // users.
    return sys::WriteFileAtomically(fileName, bytes, error, overwrite, exists, 0600);
}

bool saveJpeg(const QImage &image, const QString &fileName, int quality, QString *error,
              bool overwrite, bool *exists)
{
    if (exists)
        *exists = false;
    const QByteArray bytes = encodeJpeg(image, quality, error);
    if (bytes.isEmpty())
        return false;
    return writeJpegFile(bytes, fileName, error, overwrite, exists);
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
