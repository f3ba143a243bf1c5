#pragma once

#include "platform/sql/ResultSet.h"

#include <QAbstractTableModel>

namespace sql {

class Database;

// A read-only grid model over the rows of one query, read once when the query is set. Screens
// that list records (search results, logs, statistics) show it in a QTableView.
class SnapshotModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SnapshotModel(QObject *parent = nullptr);

    void setQuery(Database &db, const QString &text, const QVariantList &params = {});
    void setResult(ResultSet result);
    void clear();
    // Column headers shown instead of the column names, by column name.
    void setHeader(const QString &column, const QString &title);

    const ResultSet &result() const { return m_result; }
    QVariant value(int row, const QString &column) const { return m_result.value(row, column); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    ResultSet m_result;
    QHash<QString, QString> m_headers;
};

} // namespace sql
