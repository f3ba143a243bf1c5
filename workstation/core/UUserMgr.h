#pragma once

#include "platform/sql/EditableTableModel.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;

namespace sql {
class Database;
}
namespace ui {
class RecordNavigator;
}

// "用户管理": the users of UserInfo with their password, administrator and approval flags and
// their rights. Passwords are set here as salted hashes; the stored hash is never shown.
class TFrmUserMgr : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmUserMgr(sql::Database &db, QWidget *parent = nullptr);

    // Reads the users afresh and shows the screen modally.
    int showModalForUsers();

    QTableView *DBG1 = nullptr;
    ui::RecordNavigator *dbn1 = nullptr;
    QLineEdit *dbEdtPWD = nullptr;
    QCheckBox *cbAdmin = nullptr;
    QCheckBox *cbShenHe = nullptr;
    QTabWidget *xpPC1 = nullptr;
    QListWidget *cblPowerList = nullptr;
    QListWidget *cblADVPowerList = nullptr;
    QMenu *popM1 = nullptr;
    QAction *miSelAll = nullptr;
    QAction *miDeSel = nullptr;
    QPushButton *sbExit = nullptr;
    sql::EditableTableModel ADOTBUser;

public slots:
    void FormCreate();
    void ADOTBUserAfterScroll();
    void cbAdminClick();
    void cblPowerListClickCheck();
    void miSelAllClick();
    void miDeSelClick();
    void xpPC1Change(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    sql::EditableTableModel::PostDecision ADOTBUserBeforePost(sql::EditableTableModel &m);
    bool ADOTBUserBeforeDelete(sql::EditableTableModel &m);
    void setAllTicks(bool ticked);
    static void fillColumns(sql::EditableTableModel &m, const QListWidget *list, QChar prefix);
    static void showColumns(const sql::EditableTableModel &m, QListWidget *list, QChar prefix);

    sql::Database &m_db;
    int m_menuTag = 1;
    bool m_showing = false;
};

extern TFrmUserMgr *FrmUserMgr;
