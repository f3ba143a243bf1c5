#include "workstation/records/ExamRecords.h"

#include "common/ExamSerials.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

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

// The serial of an examination number (the text after its first hyphen, at most ten
// characters), or -1 when it is not a plain decimal number.
qint64 serialOf(const QString &number)
{
    const QString serial = number.mid(number.indexOf(QLatin1Char('-')) + 1, 10).trimmed();
    bool ok = !serial.isEmpty();
    for (const QChar c : serial)
        ok = ok && c.isDigit() && c.unicode() < 128;
    const qint64 value = ok ? serial.toLongLong(&ok) : 0;
    return ok ? value : -1;
}

QString numberWithSerial(const QString &day, qint64 serial)
{
    return day + QLatin1Char('-') + QString::number(serial).rightJustified(6, QLatin1Char('0'));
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
        // The number that sorts last must be readable, or the day has no safe next number; an
        // unreadable one further down cannot be the highest of the day and is passed over.
        const sql::ResultSet rows = m_db.select(
            QStringLiteral("SELECT jcbh FROM PatientInfo WHERE jcbh >= ? AND jcbh < ? AND "
                           NOT_BOOKING " ORDER BY jcbh DESC"),
            {d + QLatin1Char('-'), d + QLatin1Char('.')});
        // Serials of deleted examinations stay used: the day's remembered highest counts as
        // well as the rows, which a database from before the serials were kept (or one restored
        // from elsewhere) may hold above it.
        qint64 highest = RememberedExamSerial(m_db, d);
        for (int i = 0; i < rows.rows.size(); ++i) {
            const QString number = rows.rows.at(i).at(0).toString().trimmed();
            const qint64 serial = serialOf(number);
            if (serial < 0) {
                qCWarning(lcRecords) << "examination number with a bad serial:" << number;
                if (i == 0)
                    return {};
                continue;
            }
            highest = qMax(highest, serial);
        }
        return numberWithSerial(d, highest + 1);
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "no examination number:" << e.message();
        return {};
    }
}

bool ExamRecords::folderTaken(const QString &root, const QString &examNumber)
{
    if (root.isEmpty())
        return false; // no folder is made without a root
    // Empty or not: an empty folder is what a registration leaves before the first capture, and
    // a database replaced by an older copy no longer knows the number it was made for.
    const QFileInfo info(ExamFolder(root, examNumber));
    return info.exists() || info.isSymLink();
}

qint64 ExamRecords::highestFolderSerial(const QString &root, const QString &day)
{
    if (root.isEmpty())
        return 0;
    qint64 highest = 0;
    const QStringList names = QDir(root).entryList({day + QStringLiteral("-??????")},
                                                   QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        highest = qMax(highest, serialOf(name));
    return highest;
}

bool ExamRecords::examFoldersUsable(const QString &examNumber) const
{
    const QString picDir = ExamFolder(m_picBaseDir, examNumber);
    const QString videoDir = ExamFolder(m_videoBaseDir, examNumber);
    if (m_picBaseDir.isEmpty() || m_videoBaseDir.isEmpty()
        || FolderUnderRoot(picDir, m_picBaseDir).isEmpty()
        || FolderUnderRoot(videoDir, m_videoBaseDir).isEmpty()) {
        qCWarning(lcRecords) << "examination folders outside their roots:" << picDir << videoDir;
        return false;
    }
    // Whatever is already there belongs to no examination of ours (a number issued by a database
    // that an older copy replaced, a deletion of an older build that stopped half-way, a copy by
    // hand): a new patient never takes it over.
    if (folderTaken(m_picBaseDir, examNumber) || folderTaken(m_videoBaseDir, examNumber)) {
        qCWarning(lcRecords) << "examination folder already exists, not adopted:" << picDir
                             << videoDir;
        return false;
    }
    return true;
}

bool ExamRecords::makeExamFolders(const QString &examNumber)
{
    const QString picDir = ExamFolder(m_picBaseDir, examNumber);
    const QString videoDir = ExamFolder(m_videoBaseDir, examNumber);
    if (MakeFolderUnderRoot(picDir, m_picBaseDir) && MakeFolderUnderRoot(videoDir, m_videoBaseDir))
        return true;
    qCWarning(lcRecords) << "examination folders not created:" << picDir << videoDir;
    QDir().rmdir(picDir);
    return false;
}

qint64 ExamRecords::insertExamRow(const QString &examNumber)
{
    if (!IsSafeExamNumber(examNumber)) {
        qCWarning(lcRecords) << "not an examination number:" << examNumber;
        return 0;
    }
    const QVariant taken = m_db.scalar(
        QStringLiteral("SELECT sID FROM PatientInfo WHERE jcbh = ? LIMIT 1"), {examNumber});
    if (taken.isValid()) {
        qCWarning(lcRecords) << "examination number already in use:" << examNumber;
        return 0;
    }
    if (!examFoldersUsable(examNumber))
        return 0;
    const QString picDir = ExamFolder(m_picBaseDir, examNumber);
    const QString videoDir = ExamFolder(m_videoBaseDir, examNumber);
    m_db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, picdir, VideoDir, ZT1) "
                                "VALUES (?, ?, ?, ?)"),
                 {examNumber, picDir, videoDir, QString::fromLatin1(ExamState)});
    const qint64 sID = m_db.lastInsertId();
    rememberIssued(examNumber);
    // A row whose folders are missing would fail at the first capture; it is not kept.
    return makeExamFolders(examNumber) ? sID : 0;
}

void ExamRecords::rememberIssued(const QString &examNumber)
{
    const QString day = examNumber.section(QLatin1Char('-'), 0, 0);
    const qint64 serial = serialOf(examNumber);
    static const QRegularExpression dayPattern(QStringLiteral("^\\d{8}$"));
    if (serial > 0 && dayPattern.match(day).hasMatch())
        RememberExamSerial(m_db, day, serial);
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

QString ExamRecords::nextFreeExamNumber()
{
    QString number = NewExamNumber();
    const auto taken = [this](const QString &n) {
        return folderTaken(m_picBaseDir, n) || folderTaken(m_videoBaseDir, n);
    };
    if (number.isEmpty() || !taken(number))
        return number;
    // Folders of the day beyond what the database remembers: it was replaced by an older copy
    // (or they were left by hand). The next number follows the highest of them; one look at each
    // root, only on this rare road.
    const QString day = number.section(QLatin1Char('-'), 0, 0);
    const qint64 highest =
        qMax(highestFolderSerial(m_picBaseDir, day), highestFolderSerial(m_videoBaseDir, day));
    qCWarning(lcRecords) << "examination folder of" << number
                         << "already exists; the day's folders go up to" << highest;
    number = numberWithSerial(day, qMax(serialOf(number), highest + 1));
    // A folder of another form in the way is skipped for the next serial; the bound only keeps
    // a root full of leftovers from turning into an endless walk.
    for (int skipped = 0; skipped < 100 && taken(number); ++skipped)
        number = numberWithSerial(day, serialOf(number) + 1);
    return number;
}

ExamRecords::RegisterResult ExamRecords::registerRow(
    QString *examNumber, qint64 *sID, const std::function<void(const QString &)> &fillRow)
{
    QString number;
    QStringList made;
    try {
        sql::Transaction tx(m_db);
        number = nextFreeExamNumber();
        if (examNumber)
            *examNumber = number;
        if (number.isEmpty())
            return RegisterResult::NoNumber;
        *sID = insertExamRow(number);
        if (*sID == 0)
            return RegisterResult::InsertFailed;
        made = {ExamFolder(m_picBaseDir, number), ExamFolder(m_videoBaseDir, number)};
        if (fillRow)
            fillRow(number);
        tx.commit();
    } catch (const std::exception &e) {
        qCWarning(lcRecords) << "examination not registered:" << e.what();
        // The folders just made are empty and belong to no row now.
        for (const QString &folder : made)
            QDir().rmdir(folder);
        return number.isEmpty() ? RegisterResult::NoNumber : RegisterResult::InsertFailed;
    }
    return RegisterResult::Registered;
}

ExamRecords::RegisterResult ExamRecords::RegisterNewExam(QString *examNumber)
{
    qint64 sID = 0;
    const RegisterResult result = registerRow(examNumber, &sID, {});
    if (result == RegisterResult::Registered)
        openRow(sID);
    return result;
}

ExamRecords::RegisterResult ExamRecords::RegisterExamRow(
    QString *examNumber, const std::function<void(const QString &)> &fillRow)
{
    qint64 sID = 0;
    return registerRow(examNumber, &sID, fillRow);
}

ExamRecords::RegisterResult ExamRecords::BookingToExam(qint64 bookingSID, QString *examNumber)
{
    QString number;
    try {
        sql::Transaction tx(m_db);
        const QVariant state = m_db.scalar(
            QStringLiteral("SELECT ZT1 FROM PatientInfo WHERE sID = ?"), {bookingSID});
        // Converted meanwhile on another workstation, or deleted: nothing to turn.
        if (state.toString() != QLatin1String(BookingState))
            return RegisterResult::InsertFailed;
        number = nextFreeExamNumber();
        if (examNumber)
            *examNumber = number;
        if (number.isEmpty())
            return RegisterResult::NoNumber;
        if (!IsSafeExamNumber(number) || !examFoldersUsable(number))
            return RegisterResult::InsertFailed;
        const QString picDir = ExamFolder(m_picBaseDir, number);
        const QString videoDir = ExamFolder(m_videoBaseDir, number);
        m_db.execute(QStringLiteral("UPDATE PatientInfo SET jcbh = ?, ZT1 = ?, jcsj = ?, picdir = ?, "
                                    "VideoDir = ? WHERE sID = ?"),
                     {number, QString::fromLatin1(ExamState), isoDate(today()), picDir, videoDir,
                      bookingSID});
        rememberIssued(number);
        if (!makeExamFolders(number))
            return RegisterResult::InsertFailed;
        tx.commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "booking not turned into an examination:" << e.message();
        return number.isEmpty() ? RegisterResult::NoNumber : RegisterResult::InsertFailed;
    }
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

void ExamRecords::CloseCurrent()
{
    m_current.close();
    m_currentSID = 0;
    setCurrent({}, {}, {});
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
    if (!IsSafeExamNumber(examNumber))
        return false;
    return openFound(QStringLiteral("SELECT sID FROM PatientInfo WHERE " NOT_BOOKING
                                    " AND jcbh = ? ORDER BY sID LIMIT 1"),
                     {examNumber});
}

bool ExamRecords::OpenNearestPatient(const QString &examNumber)
{
    const bool found = examNumber.isEmpty()
                           ? ShowStartupPatient() || ShowPrevPatient({})
                           : OpenPatient(examNumber) || ShowNextPatient(examNumber)
                                 || ShowPrevPatient(examNumber);
    if (!found)
        CloseCurrent();
    return found;
}
