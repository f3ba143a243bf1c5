#pragma once

#include "common/imaging/PositionMarks.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportTemplate.h"
#include "platform/sql/ResultSet.h"

#include <QDate>
#include <functional>
#include <QList>
#include <QString>

class ThumbStripModel;

namespace sql {
class Database;
}

// One thumbnail of the strip as printing sees it, in strip order.
struct StripImage
{
    QString path;    // the image file
    bool selected = false;
    QString caption; // the name under the thumbnail: the file name until the image is named
};

// Every thumbnail of the strip, in its order.
QList<StripImage> StripImagesOf(const ThumbStripModel &model);

enum class ReportPaper { A4, B5 };

// Everything a print of the open examination puts into the print row.
struct PrintRowInput
{
    QString jcbh;
    sql::ResultSet savedRow; // the examination's row as last saved (its first row)
    QDate examDate;       // the examination date as it stands on the screen
    QString cssj, csyj, jianYi; // the three report texts as they stand on the screen (rich text);
                                // a null advice leaves its column unfilled
    QString unitName, reportTitle, usgXH, usgCJ;
    QList<StripImage> strip;
    // How many photo (and name) columns a plain report fills: the workstation's table has room
    // for 16 printed photos, the viewer's for 12.
    int maxPhotos = 16;
    // The examination's columns copied into the row; empty: every column the workstation prints.
    QStringList columns;
    // Whether image names go into the Tip columns (the viewer's templates print none).
    bool imageNames = true;

    // Annotated reports: at most five photos, each with the colour key of its mark, and the
    // marker picture with the marks of those photos as photo10.
    bool annotated = false;
    QList<PositionMark> marks; // the marks of the selected images, in table order
    QString markerFolder;      // where the marker pictures are
};

// Whether the logged-in user may print: always without the approval rule, else only with the
// approval right.
bool CanPrintReport(int useRepShenHe, bool userShenHe);

// "A4-", "NA4-", "16K-", "N16K-" (plain) or "FA4-", "NFA4-", "F16K-", "NF16K-" (annotated).
QString ReportTemplatePrefix(ReportPaper paper, bool printImageNames, bool annotated = false);

// The template for a report with `selectedCount` chosen images: the path to load, or the
// error text to show when the file is missing.
struct TemplateChoice
{
    QString path;
    QString error;
};

// A family of templates in RepMod/: prefix + count + extension for counts from minCount to
// maxCount; any other count takes the maxCount template. `kind` names the family in the
// messages ("报告模板", "标注报告模板") and `retryHint` closes the message of a missing template
// of the exact count.
struct TemplateFamily
{
    QString prefix;
    QString extension = QStringLiteral(".frf");
    QString kind;
    int minCount = 0;
    int maxCount = 0;
    QString retryHint;
};
TemplateChoice ChooseReportTemplate(const QString &appDir, const TemplateFamily &family,
                                    int selectedCount);

TemplateChoice ChoosePlainReportTemplate(const QString &appDir, ReportPaper paper,
                                         bool printImageNames, int selectedCount);
// The same for an annotated report (one to five photos).
TemplateChoice ChooseAnnotatedReportTemplate(const QString &appDir, ReportPaper paper,
                                             bool printImageNames, int selectedCount);

// The marker picture of an annotated report: the picture named by the first mark, fresh from its
// file, with a square for each of `drawn` that lies on that picture and has a position. A null
// image when the picture is missing or unreadable.
QImage AnnotatedMarkerPicture(const QString &markerFolder, const QList<PositionMark> &marks,
                              const QList<PositionMark> &drawn);

// Rewrites the single row of PrintTempTable in one transaction: patient fields from the saved
// row, date and texts from the screen, the first 16 existing selected images as photo1..photo16
// (annotated: the first 5, re-encoded with their colour keys, and the marker picture as photo10)
// and the name of each of them as the Tip of the same number (empty when it is not named;
// the Tips past the last photo stay empty). At most input.maxPhotos plain photos. Throws on failure (sql::SqlError, or
// std::runtime_error for an image that cannot be read) and then leaves the old row in place.
void FillPrintTemp(sql::Database &temp, const PrintRowInput &input);
// FillPrintTemp's two halves: the row as it is to be written (every file read; throws as
// FillPrintTemp does), and its writing.
sql::ResultSet PrintRowOf(const PrintRowInput &input);
void WritePrintRow(sql::Database &temp, const sql::ResultSet &row);

// Rewrites the examination's chosen images (every selected image whose file exists, in strip
// order, without limit) in one transaction. Nothing for an empty examination number.
void SaveSelectedImages(sql::Database &main, const QString &jcbh, const QList<StripImage> &strip);

// How many thumbnails are selected (missing files count too: they choose the template).
int SelectedImageCount(const QList<StripImage> &strip);

// Opens the print scratch database for quick writes (it is rebuilt at every start) and so that
// deleted rows leave no patient data behind in the file.
void OpenPrintTemp(sql::Database &temp, const QString &path);

// Empties the print row; nothing when the connection is closed.
void ClearPrintTemp(sql::Database &temp);
// The same where a failure can only be logged (clean-up after a print, closing).
void ClearPrintTempQuietly(sql::Database &temp);

// A report's template and print row, read, with its pictures decoded: all of a preparation
// but laying out the texts, which belongs to the thread that shows the report.
struct PrintedReportSource
{
    report::ReportTemplate tpl;
    sql::ResultSet row;
    report::DecodedPictures pictures;
};

// Loads the template, reads the print row back and decodes the pictures, then empties the row,
// whether all that succeeded or not (ReportError and sql::SqlError reach the caller). Any thread.
PrintedReportSource LoadPrintedReport(sql::Database &temp, const QString &templatePath);

// LoadPrintedReport and the preparation, on the calling thread. printRow, when given, receives
// the row as it was read.
report::PreparedReport PreparePrintedReport(sql::Database &temp, const QString &templatePath,
                                            sql::ResultSet *printRow = nullptr);

// The marks of the examination's selected images, in table order; none when they cannot be read.
QList<PositionMark> SelectedImageMarks(sql::Database &main, const QString &jcbh,
                                       const QList<StripImage> &strip);

// Reads the print row off the UI thread (the window keeps painting), has its pictures decoded on
// the pool, lays the report out on the UI thread and shows it in the preview under `title`,
// which waits for each picture where it draws it. `ended` runs once the preparation is over,
// well or not, before anything is shown. A failure shows the error box `failed`, with the
// reason when the engine refused the template or the database failed. printRow, when given,
// receives the print row as it was read. `alongside`, when given, runs on the UI thread while
// the worker reads (its failure, too, stops the report). The row is empty when this returns.
// `fill`, when given, is the row to write first (as FillPrintTemp does) on the worker, whose
// photos are decoded from the moment they are read; `alongside` then runs once the row is
// written. A row that cannot be written shows nothing: FillPrintTemp's exception is thrown to
// the caller, once `ended` has run and the row is emptied.
void ShowPrintedReport(sql::Database &temp, const QString &templatePath, const QString &title,
                       const QString &failed, const std::function<void()> &ended = {},
                       sql::ResultSet *printRow = nullptr, const std::function<void()> &alongside = {},
                       const PrintRowInput *fill = nullptr);
