#include "workstation/records/ExamRecords.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecords, "tarnix.records", QtWarningMsg)

namespace {

// Every examination query selects the rows that are not bookings; a row without a state counts
// as an examination.
#define NOT_BOOKING "IFNULL(ZT1,'1')<>'0'"

QString isoDate(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

QDate storedDate(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day;
}

// Removes the files of one examination folder and the folder itself. The path comes from the
// database, so it is only trusted when its last part is the examination's number: a damaged or
// edited row must never make us empty a root or somebody else's folder. Subfolders and what
// cannot be removed stay, and so does the folder then.
void removeExamFolder(const QString &path, const QString &examNumber)
{
    if (path.trimmed().isEmpty() || examNumber.isEmpty())
        return;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QFileInfo info(clean);
    if (info.fileName() != examNumber || info.isSymLink() || !info.isDir()) {
        qCWarning(lcRecords) << "examination folder left alone:" << path;
        return;
    }
    QDir dir(clean);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files)
        if (!QFile::remove(file.absoluteFilePath()))
            qCWarning(lcRecords) << "file not removed:" << file.absoluteFilePath();
    if (!QDir().rmdir(clean))
        qCWarning(lcRecords) << "folder not removed:" << clean;
}

} // namespace

QString NotExaminedMark()
{
    return QStringLiteral("未检");
}

QString ExaminedMark()
{
    return QStringLiteral("已检");
}

ExamRecords::ExamRecords(sql::Database &db, sql::QueryCursor &current, QObject *parent)
    : QObject(parent), m_db(db), m_current(current), m_today([] { return QDate::currentDate(); })
{
}

void ExamRecords::setFolderRoots(const QString &picBaseDir, const QString &videoBaseDir)
{
    m_picBaseDir = picBaseDir;
    m_videoBaseDir = videoBaseDir;
}

QString ExamRecords::ExamFolder(const QString &root, const QString &examNumber)
{
    QString base = QDir::fromNativeSeparators(root);
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + examNumber;
}

ExamRecord ExamRecords::currentRecord() const
{
    ExamRecord r;
    if (!m_current.hasRow())
        return r;
    const auto text = [this](const char *column) {
        return m_current.value(QLatin1String(column)).toString();
    };
    r.sID = m_current.value(QStringLiteral("sID")).toLongLong();
    r.jcbh = text("jcbh");
    r.picDir = text("picdir");
    r.videoDir = text("VideoDir");
    r.jcf = text("jcf");
    r.fields.zb = text("zb");
    r.fields.zyh = text("zyh");
    r.fields.xm = text("xm");
    r.fields.xb = text("xb");
    r.fields.nl = text("nl");
    r.fields.nldw = text("nldw");
    r.fields.fb = text("fb");
    r.fields.jcys = text("jcys");
    r.fields.sqks = text("sqks");
    r.fields.sqys = text("sqys");
    r.fields.jcxm = text("jcxm");
    r.fields.lczd = text("lczd");
    r.fields.cwh = text("cwh");
    r.fields.jcsj = storedDate(m_current.value(QStringLiteral("jcsj")));
    r.texts.cssj = text("cssj");
    r.texts.csyj = text("csyj");
    r.texts.jianYi = text("JianYi");
    r.texts.cssjTxt = text("cssjTxt");
    r.texts.csyjTxt = text("csyjTxt");
    return r;
}

QString ExamRecords::NewExamNumber()
{
    return NewExamNumber(today());
}

QString ExamRecords::NewExamNumber(const QDate &day)
{
    if (!day.isValid())
        return {};
    const QString d = day.toString(QStringLiteral("yyyyMMdd"));
    try {
        // The day's numbers are the range [d-, d.) of jcbh ('.' follows '-'), which the index
        // answers. Every serial of the day is looked at, not only the one that sorts last as
        // text: a short serial ("-99") sorts above "-000100" and would hand out a number twice.
        // A serial that is not a number leaves the day without a safe next number.
        const sql::ResultSet rows = m_db.select(
            QStringLiteral("SELECT jcbh FROM PatientInfo WHERE jcbh >= ? AND jcbh < ? AND "
                           NOT_BOOKING),
            {d + QLatin1Char('-'), d + QLatin1Char('.')});
        qint64 highest = 0;
        for (const QVariantList &row : rows.rows) {
            const QString number = row.at(0).toString().trimmed();
            const QString serial = number.mid(number.indexOf(QLatin1Char('-')) + 1, 10).trimmed();
            bool ok = !serial.isEmpty();
            for (const QChar c : serial)
                ok = ok && c.isDigit() && c.unicode() < 128;
            const qint64 value = ok ? serial.toLongLong(&ok) : 0;
            if (!ok) {
                qCWarning(lcRecords) << "examination number with a bad serial:" << number;
                return {};
            }
            highest = qMax(highest, value);
        }
        return d + QLatin1Char('-') + QString::number(highest + 1).rightJustified(6, QLatin1Char('0'));
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "no examination number:" << e.message();
        return {};
    }
}

qint64 ExamRecords::insertExamRow(const QString &examNumber)
{
    if (examNumber.isEmpty() || examNumber.size() > ExamNumberLength)
        return 0;
    const QVariant taken = m_db.scalar(
        QStringLiteral("SELECT sID FROM PatientInfo WHERE jcbh = ? LIMIT 1"), {examNumber});
    if (taken.isValid()) {
        qCWarning(lcRecords) << "examination number already in use:" << examNumber;
        return 0;
    }
    const QString picDir = ExamFolder(m_picBaseDir, examNumber);
    const QString videoDir = ExamFolder(m_videoBaseDir, examNumber);
    m_db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, picdir, VideoDir, ZT1) "
                                "VALUES (?, ?, ?, ?)"),
                 {examNumber, picDir, videoDir, QString::fromLatin1(ExamState)});
    const qint64 sID = m_db.lastInsertId();
    // A row whose folders are missing would fail at the first capture; it is not kept.
    if (m_picBaseDir.isEmpty() || m_videoBaseDir.isEmpty() || !QDir().mkpath(picDir)
        || !QDir().mkpath(videoDir)) {
        qCWarning(lcRecords) << "examination folders not created:" << picDir << videoDir;
        QDir().rmdir(picDir);
        return 0;
    }
    return sID;
}

bool ExamRecords::InsertNewExam(const QString &examNumber)
{
    qint64 sID = 0;
    try {
        sql::Transaction tx(m_db);
        sID = insertExamRow(examNumber);
        if (sID == 0)
            return false;
        tx.commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "examination not inserted:" << e.message();
        return false;
    }
    openRow(sID);
    return true;
}

ExamRecords::RegisterResult ExamRecords::RegisterNewExam(QString *examNumber)
{
    QString number;
    qint64 sID = 0;
    try {
        sql::Transaction tx(m_db);
        number = NewExamNumber();
        if (examNumber)
            *examNumber = number;
        if (number.isEmpty())
            return RegisterResult::NoNumber;
        sID = insertExamRow(number);
        if (sID == 0)
            return RegisterResult::InsertFailed;
        tx.commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "examination not registered:" << e.message();
        return number.isEmpty() ? RegisterResult::NoNumber : RegisterResult::InsertFailed;
    }
    openRow(sID);
    return RegisterResult::Registered;
}

ExamRecords::SaveResult ExamRecords::SavePatient(const QString &examNumber,
                                                 const ExamEntryFields &fields,
                                                 const ExamReportTexts &texts,
                                                 int registrationStyle, const QString &userName)
{
    if (examNumber.isEmpty())
        return SaveResult::NoNumber;
    if (!m_db.isOpen() || m_currentSID == 0)
        return SaveResult::NotOpen;
    const bool patientFields = registrationStyle == 0;
    if (patientFields && !IsIntegerText(fields.nl))
        return SaveResult::BadAge;

    sql::Transaction tx(m_db);
    // The texts before this save come from the stored row, not from what was read when the
    // examination was opened: another workstation may have saved since.
    const sql::ResultSet stored = m_db.select(
        QStringLiteral("SELECT cssj, csyj FROM PatientInfo WHERE sID = ? AND jcbh = ?"),
        {m_currentSID, examNumber});
    if (stored.isEmpty())
        return SaveResult::NoRow;
    const QString oldCssj = stored.value(0, QStringLiteral("cssj")).toString();
    const QString oldCsyj = stored.value(0, QStringLiteral("csyj")).toString();
    if (!oldCssj.isEmpty() || !oldCsyj.isEmpty())
        m_db.execute(QStringLiteral("INSERT INTO PatientInfoChgLog (jcbh, UserName, cssj, csyj) "
                                    "VALUES (?, ?, ?, ?)"),
                     {examNumber, userName, oldCssj, oldCsyj});

    if (patientFields) {
        m_db.execute(QStringLiteral("UPDATE PatientInfo SET zb = ?, zyh = ?, xm = ?, xb = ?, "
                                    "nl = ?, nldw = ?, fb = ?, jcys = ?, sqks = ?, sqys = ?, "
                                    "jcxm = ?, lczd = ?, cwh = ? WHERE sID = ?"),
                     {fields.zb.trimmed(), fields.zyh.trimmed(), fields.xm.trimmed(),
                      fields.xb.trimmed(), fields.nl.trimmed().toInt(), fields.nldw.trimmed(),
                      fields.fb.trimmed(), fields.jcys.trimmed(), fields.sqks.trimmed(),
                      fields.sqys.trimmed(), fields.jcxm.trimmed(), fields.lczd.trimmed(),
                      fields.cwh.trimmed(), m_currentSID});
    }
    const QDate jcsj = fields.jcsj.isValid() ? fields.jcsj : today();
    m_db.execute(QStringLiteral("UPDATE PatientInfo SET jcsj = ?, jcf = ?, cssjTxt = ?, "
                                "csyjTxt = ?, cssj = ?, csyj = ?, JianYi = ? WHERE sID = ?"),
                 {isoDate(jcsj), ExaminedMark(), texts.cssjTxt, texts.csyjTxt, texts.cssj,
                  texts.csyj, texts.jianYi, m_currentSID});
    tx.commit();
    openRow(m_currentSID);
    return SaveResult::Saved;
}

bool ExamRecords::DeleteExamRecord(const QString &examNumber)
{
    if (examNumber.isEmpty())
        return false;
    sql::ResultSet rows;
    try {
        sql::Transaction tx(m_db);
        rows = m_db.select(
            QStringLiteral("SELECT picdir, VideoDir FROM PatientInfo WHERE jcbh = ?"),
            {examNumber});
        if (rows.isEmpty())
            return false;
        // Numbers are handed out again after a deletion, so nothing of this examination may
        // stay behind for the next one to inherit.
        for (const char *table : {"PatientInfo", "PatientImageFlag", "PatientImagePos",
                                  "PatientInfoChgLog", "PatientSelectedImg"})
            m_db.execute(QStringLiteral("DELETE FROM %1 WHERE jcbh = ?").arg(QLatin1String(table)),
                         {examNumber});
        tx.commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "examination not deleted:" << e.message();
        return false;
    }
    for (const QVariantList &row : rows.rows) {
        removeExamFolder(row.at(0).toString(), examNumber);
        removeExamFolder(row.at(1).toString(), examNumber);
    }
    if (examNumber == m_currentExamNo) {
        m_current.close();
        m_currentSID = 0;
        setCurrent({}, {}, {});
    }
    return true;
}

bool ExamRecords::openFound(const QString &text, const QVariantList &params)
{
    const QVariant sID = m_db.scalar(text, params);
    if (!sID.isValid())
        return false;
    openRow(sID.toLongLong());
    return true;
}

void ExamRecords::openRow(qint64 sID)
{
    m_current.open(m_db, QStringLiteral("SELECT * FROM PatientInfo WHERE sID = ?"), {sID});
    m_currentSID = m_current.hasRow() ? sID : 0;
    const ExamRecord r = currentRecord();
    setCurrent(r.jcbh, r.picDir, r.videoDir);
}

void ExamRecords::setCurrent(const QString &examNumber, const QString &picDir,
                             const QString &videoDir)
{
    m_currentExamNo = examNumber;
    m_currentPicDir = picDir;
    m_currentVideoDir = videoDir;
    emit currentChanged();
}

bool ExamRecords::ShowNextPatient(const QString &examNumber)
{
    return openFound(QStringLiteral("SELECT sID FROM PatientInfo WHERE " NOT_BOOKING
                                    " AND jcbh > ? ORDER BY jcbh LIMIT 1"),
                     {examNumber});
}

bool ExamRecords::ShowPrevPatient(const QString &examNumber)
{
    if (examNumber.isEmpty())
        return openFound(QStringLiteral("SELECT sID FROM PatientInfo WHERE " NOT_BOOKING
                                        " ORDER BY jcbh LIMIT 1"),
                         {});
    return openFound(QStringLiteral("SELECT sID FROM PatientInfo WHERE " NOT_BOOKING
                                    " AND jcbh < ? ORDER BY jcbh DESC LIMIT 1"),
                     {examNumber});
}

bool ExamRecords::ShowStartupPatient()
{
    // "+jcsj" keeps the planner on the jcbh index: walking the numbers downwards stops at the
    // first row dated today or earlier, where the date index would sort every such row.
    return openFound(QStringLiteral("SELECT sID FROM PatientInfo WHERE " NOT_BOOKING
                                    " AND +jcsj <= ? ORDER BY jcbh DESC LIMIT 1"),
                     {isoDate(today())});
}

bool ExamRecords::OpenPatient(const QString &examNumber)
{
    if (examNumber.isEmpty())
        return false;
    return openFound(QStringLiteral("SELECT sID FROM PatientInfo WHERE " NOT_BOOKING
                                    " AND jcbh = ? ORDER BY sID LIMIT 1"),
                     {examNumber});
}
