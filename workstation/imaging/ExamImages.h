#pragma once

#include <QStringList>

namespace sql {
class Database;
}

// The image files of an examination's folder: every "*.jpg" file (extension in any case, hidden
// files included, no folders), full paths sorted by file name without regard to case. A missing
// or empty folder name lists nothing.
QStringList ListExamImages(const QString &picDir);

// The file names chosen as report images of an examination (table PatientSelectedImg).
QStringList LoadReportImageNames(sql::Database &db, const QString &jcbh);
