#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// JPEG encoding with a chosen quality and fast, scaled decoding (libjpeg-turbo).
namespace imaging {

// The JPEG bytes of the picture at `quality` (1..100, clamped), 4:2:0 subsampling. A picture
// that carries the resolution its file stated keeps it in its JFIF header; any other states
// none. Empty on failure, with the reason in *error when given.
QByteArray encodeJpeg(const QImage &image, int quality, QString *error = nullptr);

// The JPEG bytes encodeJpeg gives for the same pixels, of a picture in the layout of
// Format_RGB32 whose rows are handed over as they are made: the encoder asks for them from the
// top, `RowsAtATime` at a time (fewer at the bottom), and rows(first, count, &bytesPerLine)
// returns where row `first` starts, the others following bytesPerLine apart; the rows need stay
// only until the next call. States no resolution. Empty on failure, with the reason in *error
// when given.
inline constexpr int RowsAtATime = 16;
using RowSource = std::function<const uchar *(int first, int count, qsizetype *bytesPerLine)>;
QByteArray encodeJpegRows(QSize size, int quality, const RowSource &rows, QString *error = nullptr);

// Writes the picture as JPEG to `fileName`, readable by its owner only, through
// sys::WriteFileAtomically: a crash at any point leaves the old picture or the new one whole. With
// overwrite false an existing file is never replaced: the call then fails with *exists set. False
// with the reason in *error on any failure; nothing is left behind then.
bool saveJpeg(const QImage &image, const QString &fileName, int quality, QString *error = nullptr,
              bool overwrite = true, bool *exists = nullptr);

// Writes encoded JPEG bytes to `fileName` as saveJpeg does.
bool writeJpegFile(const QByteArray &bytes, const QString &fileName, QString *error = nullptr,
                   bool overwrite = true, bool *exists = nullptr);

// Decodes JPEG bytes. With a valid `fitBox` (the box the picture will be shown fitted in), the
// decoder scales by the smallest of its fixed factors (1/8 … 1) whose result still covers the
// fitted picture, which is much faster than decoding the whole picture for a thumbnail and keeps
// the result within about twice the fitted size (except below 1/8). Pictures above
// MaxDecodePixels are refused. The result is Format_RGB32 with the resolution the file states
// (see Resolution.h; DefaultDotsPerInch when it states none); a null image on failure.
// originalSize, when given, receives the picture's own size (also when it is refused), or an
// invalid size when the bytes are no JPEG at all.
QImage decodeJpeg(const QByteArray &data, QSize fitBox = {}, QString *error = nullptr,
                  QSize *originalSize = nullptr);
QImage loadJpeg(const QString &fileName, QSize fitBox = {}, QString *error = nullptr);

} // namespace imaging
