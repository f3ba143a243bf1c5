#pragma once

#include "platform/sql/EditableTableModel.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace sql {
class Database;
}
namespace ui {
class RecordNavigator;
}

// "系统字典维护": the entries of the fixed dictionaries, one dictionary at a time, with the
// default entry of each. Created once and shown modally on demand.
class TFrmDictSetupNew : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDictSetupNew(sql::Database &db, QWidget *parent = nullptr);

    // Starts on the first page with no dictionary open and shows the screen modally.
    int showModalForDict();

    // Opens the dictionary at this position of the list (after asking about an unsaved edit).
    // False when the user chose to stay on the current one.
    bool selectDictionary(int index);
    QString currentDictName() const { return m_dictName; }

    QTabWidget *pgcMain = nullptr;
    QLabel *pnlDesc = nullptr;
    QListWidget *lbDictName = nullptr;
    QGroupBox *gbDictName = nullptr;
    QTableView *DBG1 = nullptr;
    QPlainTextEdit *dbmmoParamValue = nullptr;
    QPushButton *btnSetDefault = nullptr;
    QPushButton *btnClearDefault = nullptr;
    ui::RecordNavigator *dbn1 = nullptr;
    sql::EditableTableModel ADOQry1;

public slots:
    void lbDictNameClick();
    void btnSetDefaultClick();
    void btnClearDefaultClick();
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    sql::EditableTableModel::PostDecision ADOQry1BeforePost(sql::EditableTableModel &m);
    bool ADOQry1BeforeDelete(sql::EditableTableModel &m);
    void ADOQry1Error(sql::EditableTableModel &m, sql::EditableTableModel::Action action,
                      const QString &message);
    // Asks about an unposted change; false when the user keeps editing (Cancel).
    bool leaveEdit();
    void resetView();
    void showMemo();
    void reloadKeepingRow();

    sql::Database &m_db;
    QString m_dictName;
    int m_dictIndex = -1;
    QStringList m_departments;
    bool m_memoSync = false;
};

extern TFrmDictSetupNew *FrmDictSetupNew;
