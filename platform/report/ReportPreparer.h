#pragma once

#include <QFuture>

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QImage>

namespace sql {
struct ResultSet;
}

namespace report {

// Pictures of a report decoded ahead of its preparation, each at the size its box prints it.
// Decoding is the slow part of a report with photos and may run on any thread, unlike the
// preparation itself (see prepareReport).
class DecodedPictures
{
public:
    struct Key
    {
        QByteArray bytes;
        QSizeF box; // mm
        PictureFit fit;
        bool operator==(const Key &other) const = default;
    };
    // Decodes the pictures not decoded yet, each for its box, side by side on the pool's threads;
    // bytes that are no picture give a null image.
    void add(const QList<Key> &keys);
    // The same, returning at once: the pictures are decoded meanwhile, and picture() waits for
    // the one it is asked for. At most once.
    void start(const QList<Key> &keys);
    // The picture as add() or start() made it, or decoded now when it was not added.
    QImage picture(const QByteArray &bytes, const QSizeF &boxMm, PictureFit fit) const;
    int size() const { return int(m_images.size() + m_started.size()); }

private:
    QHash<Key, QImage> m_images;
    QHash<Key, int> m_started; // index of the picture in m_decoding
    QFuture<QImage> m_decoding;
};
size_t qHash(const DecodedPictures::Key &key, size_t seed = 0);

// Every picture the template shows for the data: the pictures of the master data band for each
// row, those of the other bands for the first and the last row, and the template's own.
DecodedPictures decodePictures(const ReportTemplate &tpl, const sql::ResultSet &data);
// The same pictures, their decoding started (DecodedPictures::start).
DecodedPictures startDecodingPictures(const ReportTemplate &tpl, const sql::ResultSet &data);

struct PrepareOptions
{
    QDateTime printTime = QDateTime::currentDateTime(); // the [DATE] and [TIME] expressions
    // Pictures decoded beforehand (for the same template and data); any other is decoded here.
    const DecodedPictures *pictures = nullptr;
    // Lay the report out without its pictures, for placePictures to place once they are
    // decoded: the texts are laid out while another thread decodes.
    bool picturesLater = false;
};

// Lays the template out over the rows of the data source: the report title once, the master
// data band once per row, the summary after the last row, the page header and footer on every
// page. Texts that grow and rich texts push the objects below them down; a rich text that
// does not fit continues on the next page, cut between two lines, and so does a text that grows;
// an object that cannot be split moves to the next page with what follows it, so nothing is
// drawn below the page's body. Bands other than the master data read the current row (the
// first before the data, the last after it). ReportError when an object that cannot be split
// is taller than a page's body, or when the report would have more than 1,000 pages.
//
// The texts are laid out for the calling thread, and the report may be drawn on that thread
// only: a laid-out text keeps pointers to the font engines of the thread that laid it out, which
// that thread's font cache owns and frees when the thread ends (a text that needs a fallback
// font, a space between two ideographs for one, then draws through a freed engine). Prepare a
// report on the thread that shows or prints it; decode its pictures beforehand anywhere.
PreparedReport prepareReport(const ReportTemplate &tpl, const sql::ResultSet &data,
                             const PrepareOptions &options = {});

// Puts the pictures into a report prepared with picturesLater, as prepareReport would have
// placed them: an empty picture draws nothing, not even its frame. Any thread that owns the report.
void placePictures(PreparedReport &report, const DecodedPictures &pictures);
// The same, each picture placed where it is drawn, waiting there for its decoding: the report
// is drawn while the pictures after the first ones are still being decoded.
void placePicturesWhenDrawn(PreparedReport &report, DecodedPictures pictures);
// One picture item of a report prepared with picturesLater put in place (placePictures); false
// for an empty picture, which draws nothing.
bool placePicture(PreparedItem &item, const DecodedPictures &pictures);

} // namespace report
