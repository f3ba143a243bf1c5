#pragma once

#include "workstation/records/ExamRecords.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace sql {
class Database;
}

// One examination of a bulk deletion, as the list finds it.
struct DeletionItem
{
    qint64 sID = 0;
    QString jcbh;
    QString xm;
};

// The examinations of a comma-separated sID list, in number order. Only the list's integers are
// used; anything else in it is passed over. Database errors reach the caller as sql::SqlError.
QList<DeletionItem> ReadDeletionList(sql::Database &db, const QString &sidList);

// Deletes one examination (rows, then files); false when it could not. With a commit (below),
// a deletion may wait for it to become final.
using DeleteOneExam = std::function<bool(const DeletionItem &item)>;
// Removes the files of one examination whose deletion is final; true when none is left. Runs on
// a thread of its own and touches nothing but files.
using RemoveDeletedFiles = std::function<bool()>;
// How many threads remove the files of a bulk deletion side by side. Removing a file waits for
// the disk (on a disk mounted with online discard, milliseconds each with one thread at work),
// and the waits of several threads overlap.
inline constexpr int DeletedFileRemovalThreads = 4;
// Makes the deletions since the last commit final; false when it could not, and those
// examinations are then left whole. On success removals gets, for each examination deleted since
// the last commit and in that order, what removes its files.
using CommitDeletions = std::function<bool(QList<RemoveDeletedFiles> *removals)>;

// How a bulk deletion went: the examinations the list found, those whose rows were deleted, and
// of those the ones whose files could not all be removed (they wait aside for the next start).
struct BulkDeletionOutcome
{
    int listed = 0;
    int deleted = 0;
    int filesLeft = 0;
};
// What the user is told once the list has been reloaded: the success only when every examination
// was deleted with all its files, otherwise how many were.
QString BulkDeletionMessage(const BulkDeletionOutcome &outcome);

// The workstation's deletion of one examination: the same routine as the single delete of the
// main window (rows of every table and the folders moved aside in one transaction, then the
// folders removed). Folders it leaves alone because they lie outside their root are added to
// foldersLeftAlone. A row without a number has no rows elsewhere and no folders of its own, so
// only the row goes.
bool DeleteExamination(ExamRecords &records, sql::Database &db, const DeletionItem &item,
                       QStringList *foldersLeftAlone = nullptr);
// The same inside a group of deletions, final at the group's commit.
// asideFolders gets the folders the group's commit leaves for the caller to remove.
bool DeleteExamination(ExamRecords::Deletion &group, sql::Database &db, const DeletionItem &item,
                       QStringList *foldersLeftAlone = nullptr, QStringList *asideFolders = nullptr);

// The confirmation and progress window of a bulk deletion. Once started the run cannot be
// cancelled: close and Esc are ignored until it ends. It ends with Accepted (1) when anything
// was deleted, Rejected otherwise; a failure names the examination and stops the run.
class TFrmDelMultiPatient final : public QDialog
{
    Q_OBJECT
public:
    // Without commitDeletions every deletion is final by itself. With it, deletions are
    // committed in groups of a fraction of a second: the progress still moves examination by
    // examination, while the disk is waited for once per group. The files of a committed group
    // are removed on a thread of their own while the next group is deleted; the progress bar
    // counts the examinations whose files are gone, and the window paints and answers until the
    // last of them are.
    TFrmDelMultiPatient(int count, QList<DeletionItem> items, DeleteOneExam deleteOne,
                        QWidget *parent = nullptr, CommitDeletions commitDeletions = {});

    QStackedWidget *pages;
    QPlainTextEdit *mmDelInfo;
    QPushButton *sbDel, *sbExit;
    QLabel *lbPage, *lbProgress, *lbCurPatient;
    QProgressBar *suiPGB1;

    bool isRunning() const { return m_running; }
    int deletedCount() const { return m_deleted; }
    // Examinations deleted whose files could not all be removed.
    int filesLeftCount() const { return m_filesLeft; }

public slots:
    void sbDelClick();
    void reject() override;

signals:
    // The deletion was confirmed and is about to delete the first examination.
    void deletionStarting();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int m_count;
    QList<DeletionItem> m_items;
    DeleteOneExam m_deleteOne;
    CommitDeletions m_commit;
    bool m_running = false;
    int m_deleted = 0;
    int m_filesLeft = 0;
};

// Deletes the examinations of the list after the confirmation. 0 at once for an empty list or a
// count that is not positive; otherwise the window's result: 1 when anything was deleted (the
// caller reloads), 2 when nothing was. confirmed runs once the user has confirmed, before the
// first examination is deleted (never when the user cancels or the list finds nothing).
int DeletePatients(sql::Database &db, const QString &sidList, int count, const DeleteOneExam &deleteOne,
                   QWidget *parent = nullptr, const CommitDeletions &commitDeletions = {},
                   BulkDeletionOutcome *outcome = nullptr, const std::function<void()> &confirmed = {});

// The workstation's bulk deletion: DeletePatients with each examination deleted as
// DeleteExamination deletes it, committed in groups, its folders removed off the window's thread.
// Folders left alone because they lie outside their root are added to foldersLeftAlone; outcome
// gets how the run went.
int DeletePatients(ExamRecords &records, sql::Database &db, const QString &sidList, int count,
                   QWidget *parent = nullptr, QStringList *foldersLeftAlone = nullptr,
                   BulkDeletionOutcome *outcome = nullptr, const std::function<void()> &confirmed = {});
