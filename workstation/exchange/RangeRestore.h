#pragma once

#include "workstation/exchange/DatabaseBackup.h"

// Brings back the examinations of a date range from a backup. An examination still in the live
// database (the same registration: its number and registration time, or its row) is overwritten
// with the restored columns and keeps its booking columns, image names and marks; one that is no
// longer there comes back whole: every column, its image names and its marks. An examination
// whose number or folder another live examination holds is left alone and listed. The files are
// copied under temporary names first, then the rows change in one transaction and the files move
// in; an error or a cancel changes nothing.
BackupOutcome RestoreDateRange(sql::Database &live, const QString &backupFile,
                               const BackupDateRange &range, const BackupPlaces &places,
                               const BackupProgress &progress = {},
                               const BackupCancel *cancel = nullptr);

// The PatientInfo columns a range restore writes over an examination that is still there, in
// their order.
const QStringList &RestoredPatientColumns();
