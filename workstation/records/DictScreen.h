#pragma once

#include "platform/sql/EditableTableModel.h"

#include <QDialog>
#include <functional>

#include <optional>

class QBoxLayout;
class QStyleOptionViewItem;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace sql {
class Database;
}
namespace ui {
class RecordNavigator;
}

// The frame of the maintenance screens that edit one named list of a table at a time: a
// description line, a page "系统字典维护" with the names on the left and the chosen list's grid,
// memo and navigator on the right, and a page "退出维护" that closes. It asks about an unposted
// edit before switching or closing, asks before a delete, and reports failed posts and deletes.
// A screen built on it supplies the names, how a list is opened and what a posted row gets.
class DictScreen : public QDialog
{
    Q_OBJECT
public:
    struct Texts
    {
        QString title;     // window title
        QString namesBox;  // caption of the names' group
        QString namesHint; // hint of the names' list
        QString valuesBox; // caption of the list's group while none is chosen
    };
    DictScreen(sql::Database &db, const Texts &texts, QWidget *parent = nullptr);
    // The input method switched to when the screen is activated.
    std::function<QString()> favorIME;

    QString currentDictName() const { return m_dictName; }

    QTabWidget *pgcMain = nullptr;
    QLabel *pnlDesc = nullptr;
    QGroupBox *gbNames = nullptr;
    QListWidget *lbDictName = nullptr;
    QGroupBox *gbDictName = nullptr;
    QTableView *DBG1 = nullptr;
    QPlainTextEdit *dbmmoParamValue = nullptr;
    ui::RecordNavigator *dbn1 = nullptr;
    sql::EditableTableModel ADOQry1;

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

    // What a row gets before it is posted; the list being shown is currentDictName().
    virtual sql::EditableTableModel::PostDecision beforePost(sql::EditableTableModel &m) = 0;
    // What every posted row passes: a list must be open and the value must not be blank, each
    // refusal told. Passed, the row gets the open list's name and nullopt is returned.
    std::optional<sql::EditableTableModel::PostDecision> refusePost(sql::EditableTableModel &m);
    // Asks about an unposted change; false when the user keeps editing (Cancel).
    bool leaveEdit();
    // No list open: the grid closed, the group's caption and the description line reset.
    void resetView();
    void setCurrentDict(const QString &name) { m_dictName = name; }
    // The open list's value column takes the width the grid's other columns leave, so that all
    // of them ("序号" at the right too) stay inside the grid however long the values are.
    void fitValueColumn(const QString &column);

    // Where a screen adds its own controls: under the names' list, above the grid (inside the
    // list's group) and between the memo and the navigator.
    QVBoxLayout *namesLayout = nullptr;
    QVBoxLayout *aboveGrid = nullptr;
    QBoxLayout *belowMemo = nullptr;
    sql::Database &m_db;

private:
    bool beforeDelete(sql::EditableTableModel &m);
    void reportError(sql::EditableTableModel &m, sql::EditableTableModel::Action action);
    void showMemo();

    QString m_dictName;
    QString m_valuesBox;
    bool m_memoSync = false;
};

// Every second row of a maintenance grid is painted light grey unless selected.
void ShadeDictGridRow(QStyleOptionViewItem *option, int row);
