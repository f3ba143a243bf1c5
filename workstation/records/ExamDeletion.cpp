// The deletion of examinations: rows and folders in one step that a crash cannot leave half
// done, and what a deletion cut short left, dealt with at the next start.
#include "workstation/records/ExamRecords.h"

#include "platform/sql/Database.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/SqlError.h"
#include "platform/system/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>
#include <tuple>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcRecords)

namespace {

// Deleted examinations' folders wait beside the others under this name until they are gone:
// hidden, never a valid examination number, and naming the row (sID) they belonged to, so
// that a deletion cut short before its commit can put them back.
const QString AsidePrefix = QStringLiteral(".deleted-");

QString asideName(qint64 sID, const QString &examNumber)
{
    return AsidePrefix + QString::number(sID) + QLatin1Char('-') + examNumber;
}

// The stored folder of an examination, resolved, when the program may remove it: directly
// under its root and named after the number. A damaged or edited row must never make us empty
// a root or somebody else's folder. "" otherwise.
QString removableExamFolder(const QString &stored, const QString &root, const QString &examNumber)
{
    const QString resolved = FolderUnderRoot(stored, root);
    if (resolved.isEmpty())
        return {};
    const QFileInfo info(resolved);
    if (info.fileName() != examNumber || info.path() != ResolvedFolder(root))
        return {};
    return resolved;
}

// Removes an aside folder with everything in it (links are removed, never followed); what
// cannot be removed stays for the next start.
bool removeAsideFolder(const QString &path, const std::atomic_bool *stop = nullptr)
{
    if (sys::RemoveTree(path, stop))
        return true;
    if (!stop || !stop->load())
        qCWarning(lcRecords) << "deleted examination's folder not fully removed, kept aside:" << path;
    return false;
}

} // namespace

ExamRecords::Deletion::Deletion(ExamRecords &records) : m_records(records) {}

ExamRecords::Deletion::~Deletion()
{
    if (m_tx)
        rollBack();
}

void ExamRecords::Deletion::step(DeleteStep s)
{
    if (m_records.m_deleteStepHook)
        m_records.m_deleteStepHook(s);
}

// Nothing of the group is lost while its rows stay: the folders go back.
void ExamRecords::Deletion::moveBack(QList<Moved> &moved)
{
    for (auto it = moved.crbegin(); it != moved.crend(); ++it)
        if (!QDir().rename(it->aside, it->folder))
            qCWarning(lcRecords) << "folder not moved back, restored at the next start:" << it->aside;
    moved.clear();
}

void ExamRecords::Deletion::rollBack()
{
    m_tx.reset();
    moveBack(m_moved);
    for (const QString &number : std::as_const(m_numbers))
        qCWarning(lcRecords) << "examination not deleted:" << number;
    m_numbers.clear();
}

bool ExamRecords::Deletion::add(const QString &examNumber, QStringList *foldersLeftAlone,
                                QStringList *asideFolders)
{
    if (examNumber.isEmpty())
        return false;
    sql::Database &db = m_records.m_db;
    QList<Moved> moved;
    QStringList leftAlone;
    bool rowsTouched = false;
    try {
        if (!m_tx)
            m_tx = std::make_unique<sql::Transaction>(db);
        if (m_statements.empty()) {
            // Prepared once for the group: a bulk deletion runs them for every examination.
            m_statements.push_back(db.prepare(
                QStringLiteral("SELECT sID, picdir, VideoDir FROM PatientInfo WHERE jcbh = ?")));
            // Nothing of this examination stays behind: two workstations on one database can
            // still draw the same number, and older databases may hold numbers handed out again.
            for (const char *table : {"PatientInfo", "PatientImageFlag", "PatientImagePos",
                                      "PatientInfoChgLog", "PatientSelectedImg"})
                m_statements.push_back(db.prepare(
                    QStringLiteral("DELETE FROM %1 WHERE jcbh = ?").arg(QLatin1String(table))));
        }
        QList<std::tuple<qint64, QString, QString>> rows;
        sql::Statement &select = m_statements.front();
        select.reset();
        select.bind(1, examNumber);
        while (select.step())
            rows.append({select.value(0).toLongLong(), select.value(1).toString(),
                         select.value(2).toString()});
        select.reset();
        if (rows.isEmpty())
            return false;
        // The folders leave their number's place before the rows are committed as gone: a
        // crash after the commit finds them aside (removed at the next start), one before it
        // finds the rows back and puts them back too. They move before the rows are deleted, so
        // that an examination whose folder cannot move leaves the group's transaction untouched.
        for (const auto &[sID, picdir, videoDir] : std::as_const(rows)) {
            for (const auto &[stored, root] : {std::pair{picdir, m_records.m_picBaseDir},
                                               std::pair{videoDir, m_records.m_videoBaseDir}}) {
                if (stored.trimmed().isEmpty())
                    continue;
                const QString folder = removableExamFolder(stored, root, examNumber);
                if (folder.isEmpty()) {
                    qCWarning(lcRecords) << "examination folder outside its root left alone:" << stored;
                    if (!leftAlone.contains(stored))
                        leftAlone << stored;
                    continue;
                }
                const QFileInfo info(folder);
                if (!info.exists())
                    continue; // already gone, or the other root is the same folder
                const QString aside = info.path() + QLatin1Char('/') + asideName(sID, examNumber);
                if (QFileInfo::exists(aside) || !QDir().rename(folder, aside)) {
                    qCWarning(lcRecords) << "folder cannot be moved aside:" << folder;
                    throw std::runtime_error("examination folder not moved aside");
                }
                moved << Moved{folder, aside};
            }
        }
        step(DeleteStep::FoldersMovedAside);
        rowsTouched = true;
        // The number stays used once its rows are gone, also where it was given before the
        // serials were kept.
        m_records.rememberIssued(examNumber);
        for (size_t i = 1; i < m_statements.size(); ++i) {
            sql::Statement &erase = m_statements[i];
            erase.reset();
            erase.bind(1, examNumber);
            erase.exec();
            erase.reset();
        }
        step(DeleteStep::RowsDeleted);
    } catch (...) {
        moveBack(moved);
        if (rowsTouched) {
            // Part of this examination's rows may be gone inside the group's transaction: the
            // whole group is undone, and its commit reports it.
            rollBack();
            m_broken = true;
        }
        qCWarning(lcRecords) << "examination not deleted:" << examNumber;
        return false;
    }
    m_moved += moved;
    m_numbers << examNumber;
    if (asideFolders)
        for (const Moved &m : std::as_const(moved))
            *asideFolders << m.aside;
    if (foldersLeftAlone)
        for (const QString &folder : std::as_const(leftAlone))
            if (!foldersLeftAlone->contains(folder))
                *foldersLeftAlone << folder;
    return true;
}

bool ExamRecords::Deletion::commit(FolderRemoval removal)
{
    if (std::exchange(m_broken, false))
        return false;
    if (!m_tx)
        return true;
    try {
        m_tx->commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "deletion not committed:" << e.message();
        rollBack();
        return false;
    }
    m_tx.reset();
    bool removeNow = removal == FolderRemoval::AtCommit;
    try {
        step(DeleteStep::Committed);
    } catch (...) {
        removeNow = false; // as if cut short here: the next start removes them
    }
    if (removeNow)
        for (const Moved &m : std::as_const(m_moved))
            removeAsideFolder(m.aside);
    m_moved.clear();
    if (m_numbers.contains(m_records.m_currentExamNo))
        m_records.CloseCurrent();
    m_numbers.clear();
    return true;
}

bool ExamRecords::DeleteExamRecord(const QString &examNumber, QStringList *foldersLeftAlone)
{
    Deletion deletion(*this);
    QStringList leftAlone;
    if (!deletion.add(examNumber, &leftAlone) || !deletion.commit())
        return false;
    if (foldersLeftAlone)
        *foldersLeftAlone = leftAlone;
    return true;
}

bool ExamRecords::RemoveAsideFolders(const QStringList &asideFolders, const std::atomic_bool *stop)
{
    bool all = true;
    for (const QString &aside : asideFolders) {
        if (stop && stop->load())
            return false;
        all = removeAsideFolder(aside, stop) && all;
    }
    return all;
}

QStringList ExamRecords::resolvedRoots() const
{
    QStringList roots;
    for (const QString &root : {m_picBaseDir, m_videoBaseDir}) {
        const QString resolved = ResolvedFolder(root);
        if (!resolved.isEmpty() && !roots.contains(resolved))
            roots << resolved;
    }
    return roots;
}

QList<ExamRecords::AsideFolder> ExamRecords::FindAsideFolders(const QStringList &roots)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(AsidePrefix)
                                            + QStringLiteral("(\\d+)-(.+)")));
    QList<AsideFolder> found;
    for (const QString &root : roots) {
        const QFileInfoList entries = QDir(root).entryInfoList(
            {AsidePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const QRegularExpressionMatch match = pattern.match(entry.fileName());
            if (!match.hasMatch() || entry.isSymLink())
                continue;
            const QString number = match.captured(2);
            found.append({entry.filePath(), match.captured(1).toLongLong(), number,
                          root + QLatin1Char('/') + number});
        }
    }
    return found;
}

QStringList ExamRecords::SettleAsideFolders(const QList<AsideFolder> &found, QStringList *putBack)
{
    if (!m_db.isOpen() || found.isEmpty())
        return {};
    // The rows still there, by sID and number: their deletion never committed.
    QSet<std::pair<qint64, QString>> kept;
    try {
        QList<qint64> ids;
        for (const AsideFolder &aside : found)
            ids << aside.sID;
        const sql::ResultSet rows = m_db.select(
            QStringLiteral("SELECT sID, jcbh FROM PatientInfo WHERE sID IN (%1)").arg(sql::IntegerList(ids)));
        for (const QVariantList &row : rows.rows)
            kept.insert({row.at(0).toLongLong(), row.at(1).toString()});
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "aside folders not looked at:" << e.message();
        return {};
    }
    QStringList removable;
    for (const AsideFolder &aside : found) {
        if (!kept.contains({aside.sID, aside.examNumber})) {
            removable << aside.path;
            continue;
        }
        if (!QFileInfo::exists(aside.home) && QDir().rename(aside.path, aside.home)) {
            qCWarning(lcRecords) << "unfinished deletion undone, folder put back:" << aside.home;
            if (putBack && !putBack->contains(aside.examNumber))
                *putBack << aside.examNumber;
        } else {
            qCWarning(lcRecords) << "folder of an undeleted examination kept aside:" << aside.path;
        }
    }
    return removable;
}

void ExamRecords::RemoveLeftoverAsideFolders()
{
    const QStringList removable = SettleAsideFolders(FindAsideFolders(resolvedRoots()));
    for (const QString &aside : removable)
        qCWarning(lcRecords) << "removing a deleted examination's folder:" << aside;
    RemoveAsideFolders(removable);
}
