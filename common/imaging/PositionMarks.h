#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sql {
class Database;
}

// Position marks in table PatientImagePos: at most one row per image of an examination, giving
// the square's top-left corner on a marker picture (pixels of that picture, -1 = no position), its
// side, its colour (0x00BBGGRR) and the marker picture's file name. Database errors reach the
// caller as sql::SqlError.

struct PositionMark
{
    QString picName; // the marked image's file name, without folder
    int x = -1;
    int y = -1;
    int size = 10;
    qint64 color = 0; // black
    QString image;    // the marker picture's file name in the marker folder

    bool hasPosition() const { return x >= 0 && y >= 0; }
};

// The folder of marker pictures beside the workstation, and its copy on an exported CD.
inline constexpr char MarkerFolderName[] = "标注图片";
QString WorkstationMarkerFolder();
QString ViewerMarkerFolder();

// The names of the *.jpg files of the folder (the extension in any case, hidden files included),
// sorted by name without case.
QStringList ListMarkerPictures(const QString &folder);

// A marker picture at its own size; a null image when the file cannot be read or its picture is
// larger than any marker picture needs to be (over 4096 x 4096 pixels).
QImage LoadMarkerPicture(const QString &path);

// Creates PatientImagePos as the schema defines it when the database has no table of that name;
// true when it was created. Databases made before marks existed lack it.
bool EnsurePositionMarkTable(sql::Database &db);

// The stored mark of one image (file names compare without case); none when it has no row.
std::optional<PositionMark> FindPositionMark(sql::Database &db, const QString &jcbh,
                                             const QString &picName);
// The marks of the named images, in table order.
QList<PositionMark> LoadPositionMarks(sql::Database &db, const QString &jcbh,
                                      const QStringList &picNames);

// Which of the selected images a mark goes to.
enum class MarkMode {
    First, // the first image in the order of selection
    All,   // every selected image
};

// Writes the mark for the selected images (file names, in the order of selection), replacing
// their earlier marks, in one transaction: on an error no mark has changed. Nothing is written
// without an examination number or a selection.
void SaveImagePositions(sql::Database &db, const QString &jcbh, const QStringList &selected,
                        const PositionMark &mark, MarkMode mode);

// Deletes the marks of the images, in one transaction.
void ClearPositionMarks(sql::Database &db, const QString &jcbh, const QStringList &picNames);
