/*
 * Implements an editable grid model that reads every row of one table into memory, with the row's
 * key in slot 0 and the table columns after it, and edits one current row at a time in a separate
 * buffer. setTable and the setters configure the model, select reads the rows and builds the
 * view-to-column map, and moves, edit, insert, setValue, post and cancel drive the state between
 * Browse, Edit and Insert. Leaving an edited row goes through checkBrowse, which posts a changed
 * record or cancels an unchanged one. writeRecord re-reads each written row from the database.
 * Database failures pass through report, which calls the error handler or rethrows.
 */
#include "platform/sql/EditableTableModel.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QRegularExpression>

namespace sql {

namespace {

// Names are quoted into statements, so only plain identifiers are accepted: a table or column
// name with anything else in it is refused rather than escaped.
QString quoted(const QString &name)
{
    // Example: Param_1 passes and comes back wrapped in double quotes; "a b" or a name holding a
    // quote throws SqlError, so a name never needs escaping.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw SqlError(QStringLiteral("不能使用的表名或列名：%1").arg(name));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool isBlank(const QVariant &v)
{
    // Null and the empty string are blank; a non-string value such as 0 or false is never blank.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// A grid editor gives "" for a cell that held NULL and was left empty, and text for a number:
// neither is a change.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Example: NULL against "" is no change, NULL against "0" is a change, and 5 against "5" are
    // equal because both compare as text.
    if (isBlank(a) || isBlank(b))
        return isBlank(a) && isBlank(b);
    return a.toString() == b.toString();
}

} // namespace

EditableTableModel::EditableTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void EditableTableModel::setTable(Database &db, const QString &table, const QString &keyColumn)
{
    // Rows, buffer and state of any earlier table are dropped; nothing is read until select().
    close();
    m_db = &db;
    m_table = table;
    m_keyColumn = keyColumn;
}

void EditableTableModel::setFilter(const QString &condition, const QVariantList &params)
{
    m_filter = condition;
    m_filterParams = params;
}

void EditableTableModel::setOrderBy(const QString &orderBy)
{
    m_orderBy = orderBy;
}

void EditableTableModel::setDisplayColumns(const QStringList &columns)
{
    m_displayColumns = columns;
}

void EditableTableModel::setHeader(const QString &column, const QString &title)
{
    // Titles are keyed by the lower-cased name so headerData finds them whatever the case; the
    // signal fires only for a column already in the view.
    m_headers.insert(column.toLower(), title);
    const int c = viewColumn(column);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

void EditableTableModel::setReadOnlyColumn(const QString &column, bool readOnly)
{
    // Names are lower-cased to match the look-up in flags().
    if (readOnly)
        m_readOnly.insert(column.toLower());
    else
        m_readOnly.remove(column.toLower());
}

QString EditableTableModel::selectText(const QString &where) const
{
    // The key is compared to rowid without regard to case and then written bare; any other key
    // column goes through quoted().
    const QString key = m_keyColumn.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("rowid")
                            : quoted(m_keyColumn);
    QStringList parts;
    // The key is always selected first, so slot i+1 of a row holds m_columns[i]. Example: key Id,
    // columns A and B, table T gives SELECT "Id" AS "__key", "A", "B" FROM "T".
    parts << key + QStringLiteral(" AS \"__key\"");
    for (const QString &c : m_columns)
        parts << quoted(c);
    QString text =
        QStringLiteral("SELECT %1 FROM %2").arg(parts.join(QStringLiteral(", ")), quoted(m_table));
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    return text;
}

ResultSet EditableTableModel::readRows(const QString &where, const QVariantList &params) const
{
    QString text = selectText(where);
    // ORDER BY goes only on the full read; the single-row re-reads in writeRecord use selectText
    // directly.
    if (!m_orderBy.isEmpty())
        text += QStringLiteral(" ORDER BY ") + m_orderBy;
    return m_db->select(text, params);
}

bool EditableTableModel::select()
{
    if (!m_db)
        return false;
    try {
        // Column names are read before the rows because selectText needs them, and a name that is
        // not a plain identifier throws here.
        m_columns = m_db->columnNames(m_table);
        const ResultSet rows = readRows(m_filter, m_filterParams);
        // The reset begins only after the read succeeds, so a failing query leaves the model
        // untouched until close() in the catch empties it.
        beginResetModel();
        m_rows = rows.rows;
        m_view.clear();
        if (m_displayColumns.isEmpty()) {
            for (int i = 0; i < m_columns.size(); ++i)
                m_view << i;
        } else {
            // Display columns the table lacks are skipped. Example: columns A, B and display B, X,
            // A give m_view = [1, 0].
            for (const QString &c : m_displayColumns)
                if (const int i = columnIndex(c); i >= 0)
                    m_view << i;
        }
        // Any unposted record is dropped, including its buffer.
        clearBuffer();
        m_current = m_rows.isEmpty() ? -1 : 0;
        endResetModel();
        setState(State::Browse);
        emit currentRowChanged(m_current);
        emit recordChanged();
        return true;
    } catch (const SqlError &e) {
        // After a failure the model is empty and Inactive before the error is reported.
        close();
        return report(Action::Refresh, e);
    }
}

bool EditableTableModel::refresh()
{
    if (!isActive())
        return select();
    // A pending record is posted or cancelled first; a refused or failed post aborts the refresh.
    if (!checkBrowse())
        return false;
    // The key and position are taken before select() resets m_current to the first row.
    const QVariant key = currentKey();
    const int row = m_current;
    if (!select())
        return false;
    for (int i = 0; i < m_rows.size(); ++i) {
        // The key in slot 0 is compared with QVariant equality.
        if (m_rows.at(i).at(0) == key) {
            setCurrent(i);
            return true;
        }
    }
    // A vanished row falls back to the same position, clamped. Example: row 7 with 5 rows left
    // gives 4; with none left select() has already set -1, so nothing moves.
    setCurrent(qMin(row, int(m_rows.size()) - 1));
    return true;
}

void EditableTableModel::close()
{
    // Signals are emitted even when the model was already empty.
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    m_view.clear();
    clearBuffer();
    m_current = -1;
    endResetModel();
    setState(State::Inactive);
    emit currentRowChanged(-1);
    emit recordChanged();
}

bool EditableTableModel::checkBrowse()
{
    // True when no record is pending afterwards. An unchanged insert is cancelled, which removes
    // its blank row; false only when post() refuses or fails.
    if (!isEditing())
        return true;
    if (isModified())
        return post();
    cancel();
    return true;
}

bool EditableTableModel::setCurrentRow(int row)
{
    if (!isActive() || row < 0 || row >= m_rows.size())
        return false;
    if (row == m_current)
        return true;
    // Cancelling an unchanged new row removes it and shifts later rows up. Example: insert at 2,
    // then move to 5: the blank row goes, size drops, and the target becomes 4, the same record. A
    // posted insert keeps the size, so nothing shifts.
    const int insertedAt = m_state == State::Insert ? m_current : -1;
    const int before = size();
    if (!checkBrowse())
        return false;
    if (size() < before && insertedAt >= 0 && row > insertedAt)
        --row;
    setCurrent(row);
    return true;
}

void EditableTableModel::setCurrent(int row)
{
    if (row == m_current)
        return;
    // Both the old and new rows repaint so the record indicator moves; callers set m_current to -1
    // first when they need the signals to fire.
    const int old = m_current;
    m_current = row;
    emitRowChanged(old);
    emitRowChanged(row);
    emit currentRowChanged(row);
    emit recordChanged();
}

void EditableTableModel::emitRowChanged(int row)
{
    // Out-of-range rows, including -1, are ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    emit headerDataChanged(Qt::Vertical, row, row);
    if (!m_view.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_view.size()) - 1));
}

void EditableTableModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
    // The current row repaints because its vertical header shows the state.
    emitRowChanged(m_current);
}

bool EditableTableModel::edit()
{
    if (!isActive() || m_current < 0)
        return false;
    // A record already in edit keeps its buffer and changes.
    if (isEditing())
        return true;
    clearBuffer();
    // The buffer copies the stored row, key in slot 0 included.
    m_buffer = m_rows.at(m_current);
    setState(State::Edit);
    return true;
}

void EditableTableModel::clearBuffer()
{
    m_buffer.clear();
    m_modified.clear();
    m_dirty = false;
}

bool EditableTableModel::markModified()
{
    if (!edit())
        return false;
    // m_dirty makes isModified() true with no column changed, so checkBrowse posts the record
    // instead of cancelling it.
    m_dirty = true;
    return true;
}

bool EditableTableModel::insert()
{
    if (!isActive() || !checkBrowse())
        return false;
    // An empty model gets the new row at 0.
    const int at = m_current < 0 ? 0 : m_current;
    QVariantList blank;
    // One slot more than the columns, for the key.
    for (int i = 0; i <= m_columns.size(); ++i)
        blank << QVariant();
    beginInsertRows({}, at, at);
    m_rows.insert(at, blank);
    endInsertRows();
    clearBuffer();
    m_buffer = blank;
    // With m_current at -1, setCurrent(at) counts as a move and emits its signals; the state is
    // set first so the indicator already shows the new record.
    m_current = -1; // the new row takes the place of the current one
    setState(State::Insert);
    setCurrent(at);
    return true;
}

void EditableTableModel::writeRecord()
{
    if (m_state == State::Insert) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < m_columns.size(); ++i) {
            // Only non-null values are written, so columns left null take the table's defaults; an
            // empty string is written. With none at all, DEFAULT VALUES is used.
            if (m_buffer.at(i + 1).isNull())
                continue;
            names << quoted(m_columns.at(i));
            marks << QStringLiteral("?");
            values << m_buffer.at(i + 1);
        }
        if (names.isEmpty())
            m_db->execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table)));
        else
            m_db->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(quoted(m_table), names.join(QStringLiteral(", ")),
                                   marks.join(QStringLiteral(", "))),
                          values);
        // The new row is found by lastInsertId as rowid, whatever the key column; if nothing comes
        // back the buffer stands in, with a null key.
        const ResultSet stored =
            m_db->select(selectText(QStringLiteral("rowid = ?")), {m_db->lastInsertId()});
        m_rows[m_current] = stored.isEmpty() ? m_buffer : stored.rows.first();
        return;
    }
    // An edit with no changed column, such as one from markModified alone, writes nothing.
    if (m_modified.isEmpty())
        return;
    const bool byRowid = m_keyColumn.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0;
    const QString keyExpr = byRowid ? QStringLiteral("rowid") : quoted(m_keyColumn);
    QStringList sets;
    QVariantList values;
    QList<int> changed(m_modified.begin(), m_modified.end());
    // Sorting fixes the order of the SET list and its values.
    std::sort(changed.begin(), changed.end());
    for (int i : changed) {
        sets << quoted(m_columns.at(i)) + QStringLiteral(" = ?");
        values << m_buffer.at(i + 1);
    }
    // The old key from slot 0 binds to the WHERE placeholder, last.
    values << m_buffer.at(0);
    const int n = m_db->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                    .arg(quoted(m_table), sets.join(QStringLiteral(", ")), keyExpr),
                                values);
    // Zero changed rows means the row is gone; post() reports this and stays in edit.
    if (n == 0)
        throw SqlError(QStringLiteral("该记录已不存在，无法保存。"));
    // A changed key column identifies the row by its new value from now on.
    QVariant key = m_buffer.at(0);
    // Example: key Code changed from A to B updates WHERE Code = A, then re-reads WHERE Code = B.
    if (!byRowid)
        key = m_buffer.at(columnIndex(m_keyColumn) + 1);
    const ResultSet stored = m_db->select(selectText(keyExpr + QStringLiteral(" = ?")), {key});
    m_rows[m_current] = stored.isEmpty() ? m_buffer : stored.rows.first();
}

bool EditableTableModel::post()
{
    if (!isEditing())
        return false;
    // The hook may change the buffer through setValue. CancelEdit cancels and returns false, and
    // so does a hook that has ended the edit itself.
    if (m_beforePost) {
        const PostDecision decision = m_beforePost(*this);
        if (decision == PostDecision::CancelEdit)
            cancel();
        if (decision != PostDecision::Proceed || !isEditing())
            return false;
    }
    try {
        writeRecord();
    } catch (const SqlError &e) {
        // On failure the buffer and Edit or Insert state remain, so the record can be corrected
        // and posted again.
        return report(Action::Post, e);
    }
    clearBuffer();
    setState(State::Browse);
    emitRowChanged(m_current);
    emit recordChanged();
    return true;
}

void EditableTableModel::cancel()
{
    if (m_state == State::Edit) {
        clearBuffer();
        setState(State::Browse);
        emitRowChanged(m_current);
        emit recordChanged();
    } else if (m_state == State::Insert) {
        const int at = m_current;
        clearBuffer();
        // The state changes before the row is removed, and stateChanged is emitted once m_current
        // has been reset.
        m_state = State::Browse;
        beginRemoveRows({}, at, at);
        m_rows.removeAt(at);
        endRemoveRows();
        m_current = -1;
        emit stateChanged(m_state);
        // The same position becomes current, clamped. Example: cancelling a new row at 3 with 3
        // rows left makes 2 current.
        setCurrent(m_rows.isEmpty() ? -1 : qMin(at, int(m_rows.size()) - 1));
        // With no rows left, setCurrent(-1) does nothing because m_current is already -1, so the
        // signals are sent here.
        if (m_current < 0) {
            emit currentRowChanged(-1);
            emit recordChanged();
        }
    }
}

bool EditableTableModel::remove()
{
    if (!isActive() || m_current < 0)
        return false;
    // Removing a record not yet inserted only cancels it.
    if (m_state == State::Insert) {
        cancel();
        return true;
    }
    // Unposted changes to the existing row are dropped before the hook is asked.
    cancel();
    if (m_beforeDelete && !m_beforeDelete(*this))
        return false;
    const QString keyExpr = m_keyColumn.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
                                ? QStringLiteral("rowid")
                                : quoted(m_keyColumn);
    try {
        m_db->execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(m_table), keyExpr),
                      {currentKey()});
    } catch (const SqlError &e) {
        return report(Action::Delete, e);
    }
    const int at = m_current;
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    endRemoveRows();
    m_current = -1;
    // The same position-keeping as in cancel(); the empty case again emits by hand.
    setCurrent(m_rows.isEmpty() ? -1 : qMin(at, int(m_rows.size()) - 1));
    if (m_current < 0) {
        emit currentRowChanged(-1);
        emit recordChanged();
    }
    return true;
}

bool EditableTableModel::report(Action action, const SqlError &error)
{
    // Without a handler the error goes to the caller; with one, the operation returns false.
    if (!m_onError)
        throw error;
    m_onError(*this, action, error);
    return false;
}

int EditableTableModel::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int EditableTableModel::viewColumn(const QString &column) const
{
    const int i = columnIndex(column);
    return i < 0 ? -1 : int(m_view.indexOf(i));
}

QString EditableTableModel::columnAt(int viewColumn) const
{
    return viewColumn >= 0 && viewColumn < m_view.size() ? m_columns.at(m_view.at(viewColumn))
                                                         : QString();
}

QVariant EditableTableModel::value(const QString &column) const
{
    return valueAt(m_current, column);
}

QVariant EditableTableModel::valueAt(int row, const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0 || row < 0 || row >= m_rows.size())
        return {};
    // The row being edited is read from the buffer, so the grid shows unposted values.
    if (row == m_current && isEditing())
        return m_buffer.at(i + 1);
    return m_rows.at(row).at(i + 1);
}

QVariant EditableTableModel::currentKey() const
{
    // Null during an insert because the blank row's key slot holds nothing stored.
    if (m_current < 0 || m_current >= m_rows.size() || m_state == State::Insert)
        return {};
    return m_rows.at(m_current).at(0);
}

bool EditableTableModel::setValue(const QString &column, const QVariant &value)
{
    const int i = columnIndex(column);
    if (i < 0 || !edit())
        return false;
    // An equal value changes nothing and marks nothing, although edit() has already put the row in
    // Edit.
    if (sameValue(m_buffer.at(i + 1), value))
        return true;
    m_buffer[i + 1] = value;
    m_modified.insert(i);
    // Only a column in the view repaints.
    if (const int c = int(m_view.indexOf(i)); c >= 0)
        emit dataChanged(index(m_current, c), index(m_current, c));
    emit recordChanged();
    return true;
}

int EditableTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EditableTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_view.size());
}

QVariant EditableTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return valueAt(index.row(), columnAt(index.column()));
}

bool EditableTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Editing another row first moves to it, which may post the pending record; a refused move
    // rejects the edit.
    if (index.row() != m_current && !setCurrentRow(index.row()))
        return false;
    return setValue(columnAt(index.column()), value);
}

Qt::ItemFlags EditableTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Read-only is matched by lower-cased column name.
    if (index.isValid() && !m_readOnly.contains(columnAt(index.column()).toLower()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant EditableTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        // The record indicator: the current row, and whether it is being edited or added.
        if (section != m_current)
            return QString();
        switch (m_state) {
        case State::Edit:
            return QStringLiteral("✎");
        case State::Insert:
            return QStringLiteral("✱");
        default:
            return QStringLiteral("▶");
        }
    }
    // A title set with setHeader replaces the column name.
    const QString name = columnAt(section);
    return m_headers.value(name.toLower(), name);
}

} // namespace sql
