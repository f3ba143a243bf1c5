/*
 * Presents a ResultSet read at once as a read-only table. setQuery reads rows through the database
 * and setResult replaces them inside a model reset. Header titles are kept by lower-cased column
 * name and fall back to the name itself.
 */
#include "platform/sql/SnapshotModel.h"

#include "platform/sql/Database.h"

namespace sql {

SnapshotModel::SnapshotModel(QObject *parent) : QAbstractTableModel(parent) {}

void SnapshotModel::setQuery(Database &db, const QString &text, const QVariantList &params)
{
    setResult(db.select(text, params));
}

void SnapshotModel::setResult(ResultSet result)
{
    // The reset tells views that every row and column may have changed.
    beginResetModel();
    m_result = std::move(result);
    endResetModel();
}

void SnapshotModel::clear()
{
    setResult({});
}

void SnapshotModel::setHeader(const QString &column, const QString &title)
{
    m_headers.insert(column.toLower(), title);
    // Only a column present in the current result emits a header change.
    const int c = m_result.columnIndex(column);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

int SnapshotModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_result.size();
}

int SnapshotModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.columns.size());
}

QVariant SnapshotModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_result.rows.at(index.row()).at(index.column());
}

QVariant SnapshotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_result.columns.size())
        return {};
    const QString name = m_result.columns.at(section);
    // Titles set with setHeader are found whatever the case of the column name.
    return m_headers.value(name.toLower(), name);
}

} // namespace sql
