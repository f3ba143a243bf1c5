/*
 * Turns a SearchStatement into a grid model that holds only the ordered sID list and reads row
 * values on demand. open runs the statement, or, when a ReportTextIndex is set and up to date and
 * the search has report-text conditions, runs the search without those conditions and lets the
 * index filter the candidates in memory. It then resets the model around the new keys. data maps
 * each row to a block of BlockSize keys; block reads each block with one IN query over the grid
 * columns and caches it in m_blocks. forEachRow walks the same keys in blocks without touching
 * that cache.
 */
#include "common/SearchResultModel.h"

#include "common/ReportTextIndex.h"
#include "platform/sql/Database.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/SqlError.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

// Enough blocks for a few screens of scrolling back and forth; beyond it the cache starts over.
constexpr int MaxBlocks = 64;

// A grid column: the PatientInfo column read for it and its header title. Its position in Grid is
// the model's column number, so GridColumns, GridTitles and data all agree on order.
struct GridColumn
{
    const char *column;
    const char *title;
};

const GridColumn Grid[] = {
    {"jcbh", "检查编号"}, {"xm", "姓名"},        {"xb", "性别"},      {"zb", "诊别"},
    {"zyh", "住院号"},    {"nl", "年龄"},        {"nldw", "　"},      {"fb", "费别"},
    {"sqks", "申请科室"}, {"sqys", "申请医师"},  {"zzys", "转诊医师"}, {"cwh", "床位号"},
    {"jcys", "检查医师"}, {"jcxm", "检查项目"},  {"jcsj", "检查时间"}, {"lczd", "临床诊断"},
    {"lxdz", "联系地址"}, {"lxdh", "联系电话"},  {"yzbm", "邮政编码"}, {"ysk", "应收款"},
    {"sjk", "实交款"},    {"picdir", "图片存放位置"},
};

// The keys as an IN list. Only integers ever reach the text.
QString inList(const QList<qint64> &keys)
{
    return sql::IntegerList(keys);
}

} // namespace

SearchResultModel::SearchResultModel(QObject *parent) : QAbstractTableModel(parent) {}

QStringList SearchResultModel::GridColumns()
{
    QStringList list;
    for (const GridColumn &c : Grid)
        list << QLatin1String(c.column);
    return list;
}

QStringList SearchResultModel::GridTitles()
{
    QStringList list;
    for (const GridColumn &c : Grid)
        list << QString::fromUtf8(c.title);
    return list;
}

// close comes first, so an exception from runKeys leaves the model closed with no rows.
// m_statement is already replaced by then, so reopen would run the failed statement again.
void SearchResultModel::open(const SearchStatement &statement)
{
    close();
    if (!m_db)
        throw sql::SqlError(QStringLiteral("no database"));
    m_statement = statement;
    const ReportTextConditions &texts = statement.texts;
    QList<qint64> keys;
    // Short-circuiting means refresh is asked for only when an index is set and the search has
    // text conditions. The memory path runs texts.sql, the search without those conditions, and
    // keeps the candidates whose texts match.
    m_textsFromMemory = m_textIndex && !texts.isEmpty() && m_textIndex->refresh();
    if (m_textsFromMemory)
        keys = m_textIndex->matching(runKeys(texts.sql, texts.params), texts.findings,
                                     texts.diagnosis);
    else
        keys = runKeys(statement.sql, statement.params);
    // The cached blocks belong to the old keys' positions, so they are dropped inside the same
    // reset that swaps the keys in.
    beginResetModel();
    m_keys = std::move(keys);
    m_blocks.clear();
    m_open = true;
    endResetModel();
    emit opened();
}

// The first column of each result row is taken as the sID, and result order is kept.
QList<qint64> SearchResultModel::runKeys(const QString &sql, const QVariantList &params) const
{
    QList<qint64> keys;
    sql::Statement query = m_db->prepare(sql);
    query.bindAll(params);
    while (query.step())
        keys << query.value(0).toLongLong();
    return keys;
}

void SearchResultModel::reopen()
{
    // open gets a copy rather than a reference to the member it overwrites.
    open(SearchStatement(m_statement));
}

void SearchResultModel::close()
{
    // Closing a closed model emits nothing and does not reset the views.
    if (!m_open)
        return;
    beginResetModel();
    m_keys.clear();
    m_blocks.clear();
    m_open = false;
    endResetModel();
    emit closed();
}

QHash<qint64, QVariantList> SearchResultModel::readRows(const QStringList &columns,
                                                        const QList<qint64> &keys) const
{
    QHash<qint64, QVariantList> rows;
    // With no keys no query is built, since the IN list would be empty.
    if (!m_db || keys.isEmpty())
        return rows;
    // The column names are the program's own constants.
    sql::Statement query = m_db->prepare(QStringLiteral("SELECT sID, %1 FROM PatientInfo WHERE sID IN (%2)")
                                             .arg(columns.join(QStringLiteral(", ")), inList(keys)));
    // Column 0 is sID, so the requested columns are read from 1 to n. Rows come back keyed by sID
    // because IN gives no order, and a deleted row simply has no entry.
    const int n = int(columns.size());
    while (query.step()) {
        QVariantList values;
        values.reserve(n);
        for (int c = 1; c <= n; ++c)
            values << query.value(c);
        rows.insert(query.value(0).toLongLong(), values);
    }
    return rows;
}

const SearchResultModel::Block &SearchResultModel::block(int index) const
{
    auto it = m_blocks.constFind(index);
    if (it != m_blocks.constEnd())
        return *it;
    // The cache is not trimmed one block at a time: at MaxBlocks every block is dropped and read
    // again as rows are shown.
    if (m_blocks.size() >= MaxBlocks)
        m_blocks.clear();
    // Block 3 covers keys 600 to 799. The last block can be short: 450 keys give block 2 only 50
    // rows.
    const QList<qint64> keys = m_keys.mid(qsizetype(index) * BlockSize, BlockSize);
    QHash<qint64, QVariantList> rows;
    try {
        rows = readRows(GridColumns(), keys);
    } catch (const sql::SqlError &) {
        // A block that cannot be read shows empty cells; the next search reads again.
    }
    Block b;
    b.reserve(keys.size());
    // Each position gets its row, or an empty list for a row that is gone or a block that could
    // not be read; data turns that into empty cells.
    for (qint64 key : keys)
        b << rows.value(key);
    // A failed block is cached too, so it stays empty until a new open clears the cache. The
    // returned reference lives in m_blocks and holds only until the cache is next cleared.
    return *m_blocks.insert(index, b);
}

QVariant SearchResultModel::gridValue(int row, const QString &column) const
{
    // Goes through data, so the value comes from the block cache and reads the block if needed. An
    // unknown column name gives an empty value.
    const int c = GridColumns().indexOf(column);
    if (c < 0 || row < 0 || row >= size())
        return {};
    return data(index(row, c));
}

sql::ResultSet SearchResultModel::record(int row) const
{
    if (!m_db || row < 0 || row >= size())
        return {};
    return m_db->select(QStringLiteral("SELECT * FROM PatientInfo WHERE sID = ?"), {sID(row)});
}

void SearchResultModel::forEachRow(const QStringList &columns,
                                   const std::function<void(const QVariantList &)> &visit) const
{
    // Errors are not caught here: an sql::SqlError from one block reaches the caller after the
    // earlier blocks were visited. Nothing read here enters the cache.
    for (qsizetype first = 0; first < m_keys.size(); first += BlockSize) {
        const QList<qint64> keys = m_keys.mid(first, BlockSize);
        const QHash<qint64, QVariantList> rows = readRows(columns, keys);
        for (qint64 key : keys) {
            auto it = rows.constFind(key);
            if (it != rows.constEnd())
                visit(*it);
        }
    }
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

int SearchResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::size(Grid));
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= size())
        return {};
    // Row 450 lies in block 450 / 200 = 2 at position 50. A row with an empty value list gives an
    // invalid QVariant for every column.
    const Block &b = block(index.row() / BlockSize);
    const QVariantList &values = b.at(index.row() % BlockSize);
    return values.value(index.column());
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has text, a bold 9-point font and centred alignment.
    if (orientation == Qt::Vertical)
        return {};
    if (section < 0 || section >= int(std::size(Grid)))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(Grid[section].title);
    case Qt::FontRole: {
        QFont bold(QStringLiteral("宋体"), 9);
        bold.setBold(true);
        return bold;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}
