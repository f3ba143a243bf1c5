#include "common/ReportTextIndex.h"

#include "platform/sql/Database.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/SqlError.h"

#include <QByteArrayMatcher>
#include <QThread>

#include <cstring>
#include <limits>
#include <vector>
#include <sqlcipher/sqlite3.h>

namespace {

// Rows per read transaction while the texts are read: short enough that a save on the main
// connection waits at most a moment for the file lock.
constexpr int ReadChunk = 2000;
// Changed rows re-read per statement.
constexpr int ChangeChunk = 500;

// The temporary objects on the main connection. Temporary triggers may watch a table of the
// main file; they fire for every write of this connection, whichever code makes it, and vanish
// with the connection.
const char *const ChangeTriggers[] = {
    "CREATE TEMP TABLE IF NOT EXISTS ReportTextChanged (sID INTEGER)",
    "CREATE TEMP TRIGGER IF NOT EXISTS ReportTextInserted AFTER INSERT ON main.PatientInfo "
    "BEGIN INSERT INTO ReportTextChanged VALUES (new.sID); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS ReportTextUpdated AFTER UPDATE OF sID, cssjTxt, csyjTxt "
    "ON main.PatientInfo BEGIN INSERT INTO ReportTextChanged VALUES (old.sID); "
    "INSERT INTO ReportTextChanged VALUES (new.sID); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS ReportTextDeleted AFTER DELETE ON main.PatientInfo "
    "BEGIN INSERT INTO ReportTextChanged VALUES (old.sID); END",
    "DELETE FROM ReportTextChanged",
};

// The length of the character at p as SQLite's UTF-8 reader takes it: a lead byte and the
// continuation bytes after it.
int charLength(const char *p, const char *end)
{
    if (static_cast<unsigned char>(*p) < 0xc0)
        return 1;
    const char *q = p + 1;
    while (q < end && (static_cast<unsigned char>(*q) & 0xc0) == 0x80)
        ++q;
    return int(q - p);
}

// A prepared statement of the raw interface: the texts are taken as the bytes LIKE compares,
// without a round trip through QString.
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~RawStatement() { sqlite3_finalize(m_stmt); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void fail() const { throw sql::SqlError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

struct ReportTextIndex::Build
{
    QString path;
    QByteArray key;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    bool ok = false;
    Map texts;
};

namespace {

// Reads the rows of a statement selecting sID, cssjTxt, csyjTxt into the map; the last sID seen.
template<typename Map, typename Texts>
qint64 readRows(RawStatement &query, Map &map)
{
    qint64 last = -1;
    auto text = [&query](int column, QByteArray *value, bool *isNull) {
        *isNull = sqlite3_column_type(query.get(), column) == SQLITE_NULL;
        if (!*isNull)
            *value = ReportTextIndex::Fold(
                reinterpret_cast<const char *>(sqlite3_column_text(query.get(), column)));
    };
    while (query.step()) {
        Texts t;
        text(1, &t.findings, &t.findingsNull);
        text(2, &t.diagnosis, &t.diagnosisNull);
        last = sqlite3_column_int64(query.get(), 0);
        map.insert(last, std::move(t));
    }
    return last;
}

} // namespace

ReportTextIndex::ReportTextIndex(sql::Database &db, QByteArray key) : m_db(db), m_key(std::move(key))
{
}

ReportTextIndex::~ReportTextIndex()
{
    if (m_thread) {
        m_build->stop = true;
        m_thread->wait();
    }
}

void ReportTextIndex::prepare()
{
    if (m_ready || m_thread || !m_db.isOpen() || m_db.inTransaction())
        return;
    try {
        for (const char *statement : ChangeTriggers)
            m_db.execute(QString::fromLatin1(statement));
        m_dataVersion = dataVersion();
    } catch (const sql::SqlError &) {
        return; // no main table to watch: searches go to the database
    }
    auto build = std::make_shared<Build>();
    build->path = m_db.path();
    build->key = m_key;
    m_build = build;
    m_thread.reset(QThread::create([build] {
        readAll(*build);
        build->done = true;
    }));
    m_thread->start(QThread::LowPriority);
}

void ReportTextIndex::readAll(Build &build)
{
    try {
        sql::Database reader;
        reader.open(build.path, build.key, sql::Database::Mode::ReadOnly);
        RawStatement query(reader.handle(),
                           "SELECT sID, cssjTxt, csyjTxt FROM PatientInfo WHERE sID > ? "
                           "ORDER BY sID LIMIT ?");
        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            if (build.stop)
                return;
            sqlite3_reset(query.get());
            sqlite3_bind_int64(query.get(), 1, after);
            sqlite3_bind_int(query.get(), 2, ReadChunk);
            const qint64 last = readRows<Map, Texts>(query, build.texts);
            // Ends the read transaction before the next chunk.
            sqlite3_reset(query.get());
            if (last == -1)
                break;
            after = last;
        }
        build.ok = true;
    } catch (const sql::SqlError &) {
        build.texts.clear();
    }
}

bool ReportTextIndex::refresh()
{
    if (m_thread) {
        if (!m_build->done)
            return false;
        m_thread->wait();
        m_thread.reset();
        if (m_build->ok) {
            m_texts = std::move(m_build->texts);
            m_ready = true;
        }
        m_build.reset();
    }
    if (!m_ready)
        return false;
    try {
        if (!m_db.isOpen() || !triggersInstalled() || dataVersion() != m_dataVersion) {
            // Another connection wrote, or this one was opened anew: read everything again.
            m_ready = false;
            m_texts = {};
            prepare();
            return false;
        }
        applyChanges();
    } catch (const sql::SqlError &) {
        return false;
    }
    return true;
}

bool ReportTextIndex::triggersInstalled()
{
    return m_db
               .scalar(QStringLiteral(
                   "SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name IN "
                   "('ReportTextInserted', 'ReportTextUpdated', 'ReportTextDeleted')"))
               .toInt()
           == 3;
}

qint64 ReportTextIndex::dataVersion()
{
    return m_db.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

void ReportTextIndex::applyChanges()
{
    QList<qint64> changed;
    {
        sql::Statement query = m_db.prepare(QStringLiteral("SELECT DISTINCT sID FROM temp.ReportTextChanged"));
        while (query.step())
            changed << query.value(0).toLongLong();
    }
    if (changed.isEmpty())
        return;
    // Changed in place: should a read fail half way, the rows stay listed as changed and the
    // next refresh reads them again.
    for (qsizetype first = 0; first < changed.size(); first += ChangeChunk) {
        const QList<qint64> keys = changed.mid(first, ChangeChunk);
        for (qint64 key : keys)
            m_texts.remove(key);
        // Only integers reach the text.
        const QByteArray sql = "SELECT sID, cssjTxt, csyjTxt FROM main.PatientInfo WHERE sID IN ("
                               + sql::IntegerList(keys).toLatin1() + ')';
        RawStatement query(m_db.handle(), sql.constData());
        readRows<Map, Texts>(query, m_texts);
    }
    m_db.execute(QStringLiteral("DELETE FROM temp.ReportTextChanged"));
}

QByteArray ReportTextIndex::Fold(const char *utf8)
{
    QByteArray folded(utf8 ? utf8 : "");
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}

namespace {

// Advances over n characters from pos; -1 when the text ends first.
qsizetype skipChars(const QByteArray &text, qsizetype pos, int n)
{
    const char *end = text.constEnd();
    for (; n > 0; --n) {
        if (pos >= text.size())
            return -1;
        pos += charLength(text.constData() + pos, end);
    }
    return pos;
}

// One run of the pattern between two "%": characters and "_", so it always spans the same number
// of characters. Held as the "_" before its first literal character, the literal run found with
// a prepared matcher, and the rest compared in place.
class Segment
{
public:
    explicit Segment(const QByteArray &run)
    {
        qsizetype i = 0;
        while (i < run.size() && run.at(i) == '_') {
            ++m_leading;
            ++i;
        }
        qsizetype j = i;
        while (j < run.size() && run.at(j) != '_')
            ++j;
        m_literal.setPattern(run.mid(i, j - i));
        m_literalSize = j - i;
        m_rest = run.mid(j);
    }

    // Where the leftmost match at or after pos ends; -1 when there is none. With a fixed number
    // of characters, the leftmost start also ends first, so the next segment has the most room.
    qsizetype find(const QByteArray &text, qsizetype pos) const
    {
        // The leading "_" need that many characters before the literal run.
        qsizetype from = skipChars(text, pos, m_leading);
        if (from < 0)
            return -1;
        if (m_literalSize == 0)
            return from; // nothing but "_"
        for (;;) {
            const qsizetype at = m_literal.indexIn(text, from);
            if (at < 0)
                return -1;
            const qsizetype end = restEndsAt(text, at + m_literalSize);
            if (end >= 0)
                return end;
            from = at + 1;
        }
    }

private:
    qsizetype restEndsAt(const QByteArray &text, qsizetype pos) const
    {
        const char *p = m_rest.constBegin(), *pe = m_rest.constEnd();
        const char *t = text.constData() + pos, *te = text.constEnd();
        while (p < pe) {
            if (t >= te)
                return -1;
            const int tl = charLength(t, te);
            if (*p == '_') {
                ++p;
            } else {
                const int pl = charLength(p, pe);
                if (pl != tl || std::memcmp(p, t, size_t(pl)) != 0)
                    return -1;
                p += pl;
            }
            t += tl;
        }
        return t - text.constData();
    }

    int m_leading = 0;
    QByteArrayMatcher m_literal;
    qsizetype m_literalSize = 0;
    QByteArray m_rest;
};

// A typed text matched anywhere: its runs between "%" found one after the other.
class Pattern
{
public:
    explicit Pattern(const QString &typed) : m_active(!typed.isEmpty())
    {
        const QByteArray folded = ReportTextIndex::Fold(typed.toUtf8().constData());
        for (const QByteArray &run : folded.split('%')) {
            if (!run.isEmpty())
                m_segments.emplace_back(run);
        }
    }

    bool matches(const QByteArray &text, bool isNull) const
    {
        if (!m_active)
            return true;
        if (isNull)
            return false;
        qsizetype pos = 0;
        for (const Segment &segment : m_segments) {
            pos = segment.find(text, pos);
            if (pos < 0)
                return false;
        }
        return true;
    }

private:
    bool m_active;
    std::vector<Segment> m_segments;
};

} // namespace

QList<qint64> ReportTextIndex::matching(const QList<qint64> &keys, const QString &findingsTyped,
                                        const QString &diagnosisTyped) const
{
    const Pattern findings(findingsTyped), diagnosis(diagnosisTyped);
    QList<qint64> result;
    for (qint64 key : keys) {
        const auto it = m_texts.constFind(key);
        if (it == m_texts.constEnd())
            continue;
        if (findings.matches(it->findings, it->findingsNull)
            && diagnosis.matches(it->diagnosis, it->diagnosisNull))
            result << key;
    }
    return result;
}
