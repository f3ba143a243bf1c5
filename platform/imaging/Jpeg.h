#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// JPEG encoding with a chosen quality and fast, scaled decoding (libjpeg-turbo).
namespace imaging {

// The JPEG bytes of the picture at `quality` (1..100, clamped), 4:2:0 subsampling. Empty on
// failure, with the reason in *error when given.
QByteArray encodeJpeg(const QImage &image, int quality, QString *error = nullptr);

// Writes the picture as JPEG to `fileName` through a temporary file in the same folder and a
// rename. With overwrite false an existing file is never replaced: the call then fails with
// *exists set (the temporary file is removed). False with the reason in *error on any failure;
// nothing is left behind then.
bool saveJpeg(const QImage &image, const QString &fileName, int quality, QString *error = nullptr,
              bool overwrite = true, bool *exists = nullptr);

// Decodes JPEG bytes. With a valid `atLeast`, the decoder scales by the smallest of its fixed
// factors (1/8 … 1) that still gives a picture at least `atLeast` in both directions (or the
// whole picture when it is smaller), which is much faster than decoding the whole picture for a
// thumbnail. The result is Format_RGB32; a null image on failure. originalSize, when given,
// receives the picture's own size, or an invalid size when the bytes are no JPEG at all.
QImage decodeJpeg(const QByteArray &data, QSize atLeast = {}, QString *error = nullptr,
                  QSize *originalSize = nullptr);
QImage loadJpeg(const QString &fileName, QSize atLeast = {}, QString *error = nullptr);

} // namespace imaging
