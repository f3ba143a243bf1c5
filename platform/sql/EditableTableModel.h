#pragma once

#include "platform/sql/ResultSet.h"

#include <QAbstractTableModel>
#include <QSet>
#include <functional>

namespace sql {

class Database;
class SqlError;

// An editable grid model over the rows of one table, read at once, with a current row and a
// record buffer, as a maintenance screen edits one record at a time: browse, edit the current row
// or insert a new one, then post or cancel. Rows are identified by rowid (or a key column given
// by the caller); every value reaches SQL through bound parameters. Table, filter and order are
// constants of the caller; column names come from the table itself and are checked to be plain
// identifiers before they are quoted into a statement.
//
// Moving to another row while a record is being edited posts it first (a record without changes
// is cancelled instead); the move is refused when the post does not succeed.
class EditableTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class Action { Post, Delete, Refresh };

    // What the before-post hook decides. Abandon leaves the record in edit (the hook has said
    // why, or stays silent); CancelEdit drops the record's changes (or the new record).
    enum class PostDecision { Proceed, Abandon, CancelEdit };

    // May change the record buffer with setValue() (fill columns) before it is written.
    using BeforePostHook = std::function<PostDecision(EditableTableModel &)>;
    // Returns whether the current row may be deleted (a confirmation).
    using BeforeDeleteHook = std::function<bool(EditableTableModel &)>;
    // Reports a database failure of post, delete or refresh. Without a handler the error is
    // thrown to the caller.
    using ErrorHandler = std::function<void(EditableTableModel &, Action, const SqlError &)>;

    explicit EditableTableModel(QObject *parent = nullptr);

    // table: a plain identifier. keyColumn: "rowid" or a column whose values identify a row.
    void setTable(Database &db, const QString &table,
                  const QString &keyColumn = QStringLiteral("rowid"));
    // A WHERE condition with positional parameters ("ParamName LIKE ?"); empty for every row.
    void setFilter(const QString &condition, const QVariantList &params = {});
    // An ORDER BY list ("SortNo, ParamValue"); empty for table order.
    void setOrderBy(const QString &orderBy);
    // The columns the grid shows, in this order; empty shows every column of the table.
    void setDisplayColumns(const QStringList &columns);
    void setHeader(const QString &column, const QString &title);
    // Columns the grid shows but never edits.
    void setReadOnlyColumn(const QString &column, bool readOnly = true);

    void setBeforePost(BeforePostHook hook) { m_beforePost = std::move(hook); }
    void setBeforeDelete(BeforeDeleteHook hook) { m_beforeDelete = std::move(hook); }
    void setErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }

    // Reads the rows; the first becomes current. Drops an unposted record.
    bool select();
    // Reads the rows again and keeps the current row (by key) where it still exists.
    bool refresh();
    // Empties the model; state Inactive.
    void close();

    State state() const { return m_state; }
    bool isActive() const { return m_state != State::Inactive; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // Whether the record being edited differs from what is stored.
    bool isModified() const { return isEditing() && (m_dirty || !m_modified.isEmpty()); }
    // Edits the current record and counts it as changed, for a change the before-post hook writes
    // (a bound control that is no column), so that leaving the row posts it instead of dropping it.
    bool markModified();

    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int currentRow() const { return m_current; }
    bool isFirst() const { return m_current <= 0; }
    bool isLast() const { return m_current < 0 || m_current >= m_rows.size() - 1; }

    // Moves; a pending record is posted (or cancelled when unchanged) first. False when refused.
    bool setCurrentRow(int row);
    bool first() { return setCurrentRow(0); }
    bool prior() { return setCurrentRow(m_current - 1); }
    bool next() { return setCurrentRow(m_current + 1); }
    bool last() { return setCurrentRow(int(m_rows.size()) - 1); }

    // Starts editing the current row; true when a record is being edited afterwards.
    bool edit();
    // Adds a blank record at the current position and edits it.
    bool insert();
    // Runs the before-post hook and writes the record. True when it was written.
    bool post();
    // Drops the record's changes (a new record disappears).
    void cancel();
    // Asks the before-delete hook and deletes the current row. True when it was deleted.
    bool remove();

    // The current record: the buffer while editing, else the stored row. Column names ignore case.
    QVariant value(const QString &column) const;
    // Changes a column of the current record, starting an edit when browsing.
    bool setValue(const QString &column, const QVariant &value);
    QVariant valueAt(int row, const QString &column) const;
    // The key of the current row (null for a record not yet inserted).
    QVariant currentKey() const;
    bool hasColumn(const QString &column) const { return columnIndex(column) >= 0; }
    QStringList columns() const { return m_columns; }
    // The view column that shows a table column, or -1.
    int viewColumn(const QString &column) const;
    QString columnAt(int viewColumn) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);
    void stateChanged(sql::EditableTableModel::State state);
    // A value of the current record changed (by the grid, a bound edit or a hook).
    void recordChanged();

private:
    int columnIndex(const QString &column) const;
    QString selectText(const QString &where) const;
    ResultSet readRows(const QString &where, const QVariantList &params) const;
    bool checkBrowse();
    void setState(State state);
    void setCurrent(int row);
    void emitRowChanged(int row);
    bool report(Action action, const SqlError &error);
    void writeRecord();
    void clearBuffer();

    Database *m_db = nullptr;
    QString m_table;
    QString m_keyColumn;
    QString m_filter;
    QVariantList m_filterParams;
    QString m_orderBy;
    QStringList m_displayColumns;
    QHash<QString, QString> m_headers;
    QSet<QString> m_readOnly;

    // Column 0 of every row is the key; m_columns are the table's columns after it.
    QStringList m_columns;
    QList<QVariantList> m_rows;
    QList<int> m_view; // view column -> index into m_columns
    int m_current = -1;
    State m_state = State::Inactive;
    QVariantList m_buffer; // the record being edited, key first
    QSet<int> m_modified;  // indexes into m_columns
    bool m_dirty = false;

    BeforePostHook m_beforePost;
    BeforeDeleteHook m_beforeDelete;
    ErrorHandler m_onError;
};

} // namespace sql
