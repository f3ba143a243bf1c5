#pragma once

#include "common/SearchQuery.h"
#include "platform/sql/ResultSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <functional>

class ReportTextIndex;

namespace sql {
class Database;
}

// The result of a search: the matching examinations' sID values in result order, read at once,
// and their columns read in blocks as the grid shows them. A result of 100,000 examinations
// costs one integer each until its rows are looked at, so the grid fills at once and scrolls
// without holding every row.
class SearchResultModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int BlockSize = 200;

    explicit SearchResultModel(QObject *parent = nullptr);

    // The grid's columns in order (column names of PatientInfo) and their titles.
    static QStringList GridColumns();
    static QStringList GridTitles();

    void setDatabase(sql::Database *db) { m_db = db; }
    // The report texts held in memory: a search with conditions on them matches those from
    // memory whenever the index is up to date, and asks the database otherwise.
    void setReportTextIndex(ReportTextIndex *index) { m_textIndex = index; }
    // Whether the last search matched the report texts from memory.
    bool textsFromMemory() const { return m_textsFromMemory; }

    // Runs the statement; a database error reaches the caller as sql::SqlError and leaves the
    // result closed.
    void open(const SearchStatement &statement);
    // Runs the last statement again (after a deletion).
    void reopen();
    void close();
    bool isOpen() const { return m_open; }
    const SearchStatement &statement() const { return m_statement; }

    int size() const { return int(m_keys.size()); }
    qint64 sID(int row) const { return m_keys.value(row); }
    QList<qint64> keys() const { return m_keys; }
    // A grid value by column name (as the grid shows it).
    QVariant gridValue(int row, const QString &column) const;
    // Every column of the row's examination, read now; an empty result when the row is gone.
    sql::ResultSet record(int row) const;
    // Walks every row in result order, reading the given columns in blocks; rows deleted since
    // the search are passed over.
    void forEachRow(const QStringList &columns,
                    const std::function<void(const QVariantList &values)> &visit) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // How many blocks are held now (the benchmark checks that scrolling keeps this small).
    int cachedBlocks() const { return int(m_blocks.size()); }

signals:
    void opened();
    void closed();

private:
    // The rows of one block, by position in the block; an empty list for a row that is gone.
    using Block = QList<QVariantList>;
    const Block &block(int index) const;
    QHash<qint64, QVariantList> readRows(const QStringList &columns,
                                         const QList<qint64> &keys) const;

    QList<qint64> runKeys(const QString &sql, const QVariantList &params) const;

    sql::Database *m_db = nullptr;
    ReportTextIndex *m_textIndex = nullptr;
    bool m_textsFromMemory = false;
    SearchStatement m_statement;
    QList<qint64> m_keys;
    bool m_open = false;
    mutable QHash<int, Block> m_blocks;
};
