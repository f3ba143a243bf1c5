#pragma once

#include "platform/sql/ResultSet.h"

#include <QHash>
#include <QStringList>

namespace sql {
class Database;
}
class ThumbStripModel;

// Image names: an image is named exactly when its thumbnail's caption differs from its file
// name; table PatientImageFlag holds one row per named image of an examination.

inline constexpr char DiseaseClassDict[] = "疾病分类";

// Rewrites the rows of the examination from the strip, in one transaction: a row for every item
// whose caption differs (exactly) from its file name, holding the trimmed caption. An empty
// examination number writes nothing. Database errors reach the caller as sql::SqlError, with the
// previous rows intact.
void SaveImageNames(sql::Database &db, const QString &jcbh, const ThumbStripModel &strip);

// The stored names of one examination.
sql::ResultSet LoadImageNames(sql::Database &db, const QString &jcbh);

// The strip's rows by file name, trimmed and lower-cased (the key the stored names and the
// report images are matched on).
QHash<QString, QList<int>> RowsByFileName(const ThumbStripModel &strip);

// Puts the stored names on the items: every row with a non-blank PicFlag names each item whose
// file name, trimmed and lower-cased, equals the row's PicName trimmed and lower-cased.
void ApplyImageNames(const sql::ResultSet &rows, ThumbStripModel &strip);

// The dictionary of names offered by the naming dialog. Adding appends the trimmed text to the
// list and to the dictionary unless it is blank or listed already (true when added). Removing
// deletes the dictionary's entries equal to the trimmed text.
bool AddDiseaseClass(sql::Database &db, QStringList &list, const QString &text);
void RemoveDiseaseClass(sql::Database &db, const QString &text);
