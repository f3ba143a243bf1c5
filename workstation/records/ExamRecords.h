#pragma once

#include "common/ExamPaths.h"
#include "platform/sql/Statement.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace sql {
class Database;
class QueryCursor;
class Transaction;
} // namespace sql

// Column ZT1 of PatientInfo: a booking that has not come yet, or a registered examination. An
// empty (NULL) state counts as an examination.
inline constexpr char BookingState[] = "0";
inline constexpr char ExamState[] = "1";
// Column jcf: the examined mark, "未检" until the first save on the main window.
QString NotExaminedMark();
QString ExaminedMark();

// The patient and request fields of an examination as the entry panel shows and edits them.
// Texts are as typed; the age stays text so that the caller can refuse what is not a number.
struct ExamEntryFields
{
    QString zb;   // visit kind
    QString zyh;  // out-/in-patient number
    QString xm;   // name
    QString xb;   // sex
    QString nl;   // age
    QString nldw; // age unit
    QString fb;   // fee category
    QString jcys; // examining doctor(s)
    QString sqks; // requesting department
    QString sqys; // requesting doctor
    QString jcxm; // examination items
    QString lczd; // clinical diagnoses
    QString cwh;  // bed number
    QDate jcsj;   // examination date; an invalid date means today
};

// The three report texts: rich text as stored, and the plain copies kept for text search.
struct ExamReportTexts
{
    QString cssj;    // findings
    QString csyj;    // diagnosis
    QString jianYi;  // advice
    QString cssjTxt; // findings as plain text
    QString csyjTxt; // diagnosis as plain text
};

// One examination row as the main window loads it.
struct ExamRecord
{
    qint64 sID = 0;
    QString jcbh;
    QString picDir;
    QString videoDir;
    QString jcf;
    ExamEntryFields fields;
    ExamReportTexts texts;
};

// The examination record of the main window without any widget: numbering, registration, saving,
// deletion and the navigation queries over PatientInfo, and the open examination (number and
// folders). The open row is kept in the data module's current-examination query, so that what
// follows its row (the image names) stays in step.
class ExamRecords : public QObject
{
    Q_OBJECT
public:
    enum class SaveResult { Saved, NoNumber, NotOpen, NoRow, BadAge };

    ExamRecords(sql::Database &db, sql::QueryCursor &current, QObject *parent = nullptr);

    // Where "today" comes from; the system date unless a test sets a fixed one.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    QDate today() const { return m_today(); }

    // The roots under which registration creates the image and video folders.
    void setFolderRoots(const QString &picBaseDir, const QString &videoBaseDir);
    QString picBaseDir() const { return m_picBaseDir; }
    QString videoBaseDir() const { return m_videoBaseDir; }
    // The folder of an examination under a root: root, a separator, the number.
    static QString ExamFolder(const QString &root, const QString &examNumber);

    // The open examination; empty until one is registered or opened, emptied by deletion.
    QString currentExamNo() const { return m_currentExamNo; }
    QString currentPicDir() const { return m_currentPicDir; }
    QString currentVideoDir() const { return m_currentVideoDir; }
    // The open row as stored when it was opened (or registered).
    ExamRecord currentRecord() const;

    // The next examination number of the day: the date as yyyyMMdd, a hyphen and the highest
    // serial ever issued that day plus one, zero-padded to six digits; a deleted examination's
    // number is never handed out again. The highest serial is the greater of the one remembered
    // at registration and those of the day's examinations. "" when the
    // number that sorts highest that day has no readable serial or the database fails; a bad
    // serial further down is logged and passed over. The caller runs it inside its own
    // transaction when the number must stay free until its insert (see RegisterNewExam).
    QString NewExamNumber();
    QString NewExamNumber(const QDate &day);

    // Inserts the examination row with its two folders and makes it the open examination. False
    // (nothing stored, nothing opened) for a number that is no safe examination number, a number
    // already in use, a folder that already exists, empty or not (a new examination never takes
    // over a folder it did not make), a folder outside its root or that cannot be created, or a
    // database failure.
    bool InsertNewExam(const QString &examNumber);
    // Takes the next number and inserts its row in one transaction, so that no other registration
    // can take the same number between the two. A number whose folder already exists is passed
    // over (and logged) for the one after the day's highest folder. The number is returned
    // through examNumber ("" when none could be made).
    enum class RegisterResult { Registered, NoNumber, InsertFailed };
    RegisterResult RegisterNewExam(QString *examNumber);
    // As RegisterNewExam, for a registration made away from the main window (the registered
    // list): fillRow writes the patient's columns into the new row inside the same transaction
    // (an exception from it stores nothing), and the open examination stays as it was.
    RegisterResult RegisterExamRow(QString *examNumber,
                                   const std::function<void(const QString &number)> &fillRow);
    // Turns the booking (row sID, state booking) into an examination of today: the next
    // examination number, the examination state, today's date and its two folders, in one
    // transaction. The open examination stays as it was. The number is returned through
    // examNumber ("" when none could be made).
    RegisterResult BookingToExam(qint64 bookingSID, QString *examNumber);

    // Writes the fields and report texts into the open examination and marks it examined. With
    // registration style 1 the patient fields belong to the registered-patient list and only the
    // date, the mark and the texts are written. When the stored findings or diagnosis were not
    // empty, they are logged to PatientInfoChgLog first, in the same transaction as the update.
    // Database failures reach the caller as sql::SqlError, with nothing written.
    SaveResult SavePatient(const QString &examNumber, const ExamEntryFields &fields,
                           const ExamReportTexts &texts, int registrationStyle,
                           const QString &userName);

    // The points between the steps of a deletion, for tests that cut it short there.
    enum class DeleteStep { RowsDeleted, FoldersMovedAside, Committed };

    // Deletes the examination's rows (record, image names, marks, change log, report-image
    // selection) and its two folders, as the deleted row names them. Inside the transaction the
    // folders are renamed aside (".deleted-<sID>-<number>" beside them), so that once the rows
    // are gone no folder of that number is left for the next examination to inherit; after the
    // commit the aside folders are removed with everything in them. What cannot be removed stays
    // aside until the next start (RemoveLeftoverAsideFolders). A stored folder is touched only
    // when it lies directly under its root and is named after the number; others are left alone
    // and listed in foldersLeftAlone for the user. A folder that cannot be renamed aside cancels
    // the deletion. Closes the open examination when it was this one. False for an empty or
    // unknown number, or when the deletion was cancelled.
    bool DeleteExamRecord(const QString &examNumber, QStringList *foldersLeftAlone = nullptr);

    // Several examinations deleted as DeleteExamRecord deletes one, committed together: one
    // transaction and one wait for the disk for the whole group instead of one per examination.
    // What a crash leaves is the same as for one: before the commit every examination of the
    // group is back whole at the next start, after it every one is gone.
    class Deletion
    {
    public:
        explicit Deletion(ExamRecords &records);
        // Whatever was not committed is undone: rows back, folders back in place.
        ~Deletion();
        Deletion(const Deletion &) = delete;
        Deletion &operator=(const Deletion &) = delete;

        // Moves the examination's folders aside and deletes its rows inside the group. False
        // for an empty or unknown number or a folder that cannot be moved aside: that
        // examination is then left whole and the group goes on. A database error while its rows
        // are deleted undoes the whole group, and the group's commit then fails. asideFolders
        // gets where its folders wait for their removal.
        bool add(const QString &examNumber, QStringList *foldersLeftAlone = nullptr,
                 QStringList *asideFolders = nullptr);
        // Who removes the folders of a committed group: the commit itself, or the caller (with
        // RemoveAsideFolders, on a thread of its choice, while its window goes on); what the
        // caller does not remove, the next start does.
        enum class FolderRemoval { AtCommit, ByCaller };
        // Commits the group and removes its folders; closes the open examination when it was
        // among them. False when the group could not be committed: every examination of it is
        // then left whole.
        bool commit(FolderRemoval removal = FolderRemoval::AtCommit);
        int pending() const { return int(m_numbers.size()); }

    private:
        struct Moved
        {
            QString folder;
            QString aside;
        };
        void step(DeleteStep s);
        static void moveBack(QList<Moved> &moved);
        void rollBack();

        ExamRecords &m_records;
        std::unique_ptr<sql::Transaction> m_tx;
        std::vector<sql::Statement> m_statements; // the examination's rows: found, then deleted
        bool m_broken = false;
        QList<Moved> m_moved;
        QStringList m_numbers;
    };

    // Removes the aside folders of a committed deletion with everything in them; true when none
    // is left. Touches only the files, so it may run on any thread. Once stop is set it removes
    // nothing more: what is left waits aside for the next start.
    static bool RemoveAsideFolders(const QStringList &asideFolders,
                                   const std::atomic_bool *stop = nullptr);

    // A folder that a deletion moved aside, as found under a root: the row (sID and number) it
    // belonged to, and where it came from.
    struct AsideFolder
    {
        QString path;
        qint64 sID = 0;
        QString examNumber;
        QString home;
    };
    // The roots resolved, each once (the two may be one folder).
    QStringList resolvedRoots() const;
    // The aside folders under the roots. Reads only the file system, so it may run on any thread
    // (the roots are read from a large folder at a clinic's scale).
    static QList<AsideFolder> FindAsideFolders(const QStringList &roots);
    // Of the aside folders found, those whose row is still there (the deletion was cut short
    // before its commit) go back in place, and their numbers are added to putBack; the others
    // belong to a deletion that committed and are returned, for RemoveAsideFolders. Nothing is
    // done, and nothing returned, while the database is closed or cannot be read.
    QStringList SettleAsideFolders(const QList<AsideFolder> &found, QStringList *putBack = nullptr);
    // The three above at once, on this thread: at start, after the roots are set.
    void RemoveLeftoverAsideFolders();

    void setDeleteStepHook(std::function<void(DeleteStep)> hook) { m_deleteStepHook = std::move(hook); }

    // The navigation: each opens the row it finds and returns true; false leaves the open
    // examination as it was. Bookings are never found.
    bool ShowNextPatient(const QString &examNumber); // after the number
    bool ShowPrevPatient(const QString &examNumber); // before the number; "" gives the first
    bool ShowStartupPatient();                       // highest number dated today or earlier
    bool OpenPatient(const QString &examNumber);
    // Opens the examination of that number, or else the next one after it, or else the last one
    // before it; with no number, the start-up one. False, with no examination open, when there is
    // none at all.
    bool OpenNearestPatient(const QString &examNumber);
    // Leaves no examination open.
    void CloseCurrent();

signals:
    // The open examination changed (registered or opened) or was closed by deletion.
    void currentChanged();

private:
    bool openFound(const QString &text, const QVariantList &params);
    void openRow(qint64 sID);
    // Remembers the number's serial as issued, inside the caller's transaction.
    void rememberIssued(const QString &examNumber);
    // The new row's sID, or 0 when nothing may be kept (the caller rolls back).
    qint64 insertExamRow(const QString &examNumber);
    // The day's next number whose folders are free; "" when none.
    QString nextFreeExamNumber();
    // Checks the folders of a new examination (under their roots, not there yet).
    bool examFoldersUsable(const QString &examNumber) const;
    // Makes the new examination's two folders; false (leaving none behind) when one fails.
    bool makeExamFolders(const QString &examNumber);
    // Takes the next number, inserts its row and lets fillRow complete it, in one transaction;
    // the new row's sID through sID.
    RegisterResult registerRow(QString *examNumber, qint64 *sID,
                               const std::function<void(const QString &)> &fillRow);
    // Whether the examination's folder under root exists (empty or not, or anything else under
    // its name): its number is taken.
    static bool folderTaken(const QString &root, const QString &examNumber);
    // The highest serial of the day among the folder names under root ("yyyyMMdd-" and six
    // digits); 0 when none.
    static qint64 highestFolderSerial(const QString &root, const QString &day);
    void setCurrent(const QString &examNumber, const QString &picDir, const QString &videoDir);

    sql::Database &m_db;
    sql::QueryCursor &m_current;
    std::function<QDate()> m_today;
    QString m_picBaseDir;
    QString m_videoBaseDir;
    QString m_currentExamNo;
    QString m_currentPicDir;
    QString m_currentVideoDir;
    qint64 m_currentSID = 0;
    std::function<void(DeleteStep)> m_deleteStepHook;
};
