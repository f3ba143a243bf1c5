/*
 * Manages the user accounts table: a grid of users with a record navigator on the left, and on the
 * right the selected user's password, admin and review flags and two lists of tickable rights. The
 * editable model ADOTBUser is the hub: moving to a row, or returning to browse state, copies the
 * row into the controls, and any user change to a control marks the row modified so the navigator
 * can post it. Before a post the controls are written back into the row; right k of the basic list
 * lives in column F<k> and of the advanced list in B<k>. m_showing is raised whenever code, not
 * the user, sets the controls, so those changes do not mark the row modified. FormCreate must run
 * before the dialog is shown, since it fills the lists and binds the model to its table.
 */
#include "workstation/core/UUserMgr.h"

#include "common/Helpers.h"
#include "common/PasswordHash.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RecordNavigator.h"
#include "workstation/core/UserAccounts.h"
#include "workstation/core/UserRights.h"

#include <QCheckBox>
#include <QTabBar>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Global pointer to the live instance; the constructor assigns it first.
TFrmUserMgr *FrmUserMgr = nullptr;

namespace {

// Builds a rights list sized to show every item in two columns without scrolling. The row count
// rounds up, so with 15 names rows is 8 and the minimum height is 8 * 22 plus the frame allowance;
// the count is taken from UserRightNames for both lists.
QListWidget *makeRightsList(QWidget *parent, const QString &name)
{
    const QSize cell(170, 22);
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    // Two columns, filled top to bottom, every right in sight: a right hidden behind a scroll
    // bar is easily granted or withheld without being seen.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setGridSize(cell);
    const int rows = int((UserRightNames.size() + 1) / 2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * list->frameWidth() + 4;
    list->setMinimumSize(2 * cell.width() + frame, rows * cell.height() + frame);
    // The menu is not built here: the constructor connects each list's request to the shared
    // popM1.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// Reparents content into a titled group box with a one-widget vertical layout; the caller places
// the returned box.
QGroupBox *wrapInGroup(const QString &title, QWidget *content, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(content);
    content->setParent(group);
    return group;
}

} // namespace

TFrmUserMgr::TFrmUserMgr(sql::Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    FrmUserMgr = this;
    SetFixedDialogFrame(this, QStringLiteral("FrmUserMgr"), QStringLiteral("用户管理"));

    auto *root = new QHBoxLayout(this);

    // Left: the users and the navigator.
    auto *left = new QVBoxLayout;
    DBG1 = new QTableView(this);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    ui::RecordNavigator::prepareGrid(DBG1);
    DBG1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    left->addWidget(wrapInGroup(QStringLiteral("现有用户列表"), DBG1, this), 1);
    dbn1 = new ui::RecordNavigator(this);
    dbn1->setObjectName(QStringLiteral("dbn1"));
    dbn1->setCaptions(ui::RecordNavigator::standardCaptions());
    left->addWidget(dbn1);
    // Stretch factors 3 and 2 give the user grid three fifths of the width beside the editing
    // column.
    root->addLayout(left, 3);

    // Right: password, flags, rights.
    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    dbEdtPWD = new QLineEdit(this);
    dbEdtPWD->setObjectName(QStringLiteral("dbEdtPWD"));
    dbEdtPWD->setMaxLength(PasswordMaxLength);
    dbEdtPWD->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码："), dbEdtPWD);
    right->addLayout(form);
    cbAdmin = new QCheckBox(QStringLiteral("是否系统管理员组"), this);
    cbAdmin->setObjectName(QStringLiteral("cbAdmin"));
    cbShenHe = new QCheckBox(QStringLiteral("是否有报告审核权限"), this);
    cbShenHe->setObjectName(QStringLiteral("cbShenHe"));
    right->addWidget(cbAdmin);
    right->addWidget(cbShenHe);

    xpPC1 = new QTabWidget(this);
    xpPC1->setObjectName(QStringLiteral("xpPC1"));
    cblPowerList = makeRightsList(this, QStringLiteral("cblPowerList"));
    cblADVPowerList = makeRightsList(this, QStringLiteral("cblADVPowerList"));
    xpPC1->addTab(wrapInGroup(QStringLiteral("当前用户基本权限"), cblPowerList, xpPC1),
                  QStringLiteral("用户基本权限设置"));
    xpPC1->addTab(wrapInGroup(QStringLiteral("当前用户高级权限"), cblADVPowerList, xpPC1),
                  QStringLiteral("用户高级权限设置"));
    xpPC1->tabBar()->setExpanding(true);
    right->addWidget(xpPC1, 1);

    popM1 = new QMenu(this);
    popM1->setObjectName(QStringLiteral("popM1"));
    miSelAll = popM1->addAction(QStringLiteral("选中全部权限"));
    miSelAll->setObjectName(QStringLiteral("miSelAll"));
    miDeSel = popM1->addAction(QStringLiteral("取消全部权限"));
    miDeSel->setObjectName(QStringLiteral("miDeSel"));
    // One menu serves both lists; which list its actions affect is decided by m_menuTag, set from
    // the current tab, not by the list that opened the menu.
    for (QListWidget *list : {cblPowerList, cblADVPowerList})
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) {
            popM1->popup(list->viewport()->mapToGlobal(pos));
        });

    sbExit = new QPushButton(QStringLiteral("退出设置(&X)"), this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbExit->setAutoDefault(false);
    auto *exitRow = new QHBoxLayout;
    exitRow->addStretch();
    exitRow->addWidget(sbExit);
    right->addLayout(exitRow);
    root->addLayout(right, 2);

    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    // Both flags use clicked, which fires only on user clicks, not on the setChecked calls in
    // ADOTBUserAfterScroll.
    connect(cbAdmin, &QCheckBox::clicked, this, &TFrmUserMgr::cbAdminClick);
    connect(cbShenHe, &QCheckBox::clicked, this, &TFrmUserMgr::cbAdminClick);
    // itemChanged also fires for setCheckState calls made by code, hence the m_showing guard in
    // the handler.
    connect(cblPowerList, &QListWidget::itemChanged, this, &TFrmUserMgr::cblPowerListClickCheck);
    connect(cblADVPowerList, &QListWidget::itemChanged, this, &TFrmUserMgr::cblPowerListClickCheck);
    connect(miSelAll, &QAction::triggered, this, &TFrmUserMgr::miSelAllClick);
    connect(miDeSel, &QAction::triggered, this, &TFrmUserMgr::miDeSelClick);
    connect(xpPC1, &QTabWidget::currentChanged, this, &TFrmUserMgr::xpPC1Change);
    // Typing a password changes the user: it is set when the row is posted.
    connect(dbEdtPWD, &QLineEdit::textEdited, this, [this] { ADOTBUser.markModified(); });

    ADOTBUser.setObjectName(QStringLiteral("ADOTBUser"));
    ADOTBUser.setDisplayColumns({QStringLiteral("UserNo"), QStringLiteral("UserName"),
                                 QStringLiteral("ZhiCheng"), QStringLiteral("JoinDate")});
    ADOTBUser.setHeader(QStringLiteral("UserNo"), QStringLiteral("工号"));
    ADOTBUser.setHeader(QStringLiteral("UserName"), QStringLiteral("用户名"));
    ADOTBUser.setHeader(QStringLiteral("ZhiCheng"), QStringLiteral("职称"));
    ADOTBUser.setHeader(QStringLiteral("JoinDate"), QStringLiteral("加入时间"));
    // Set by every post, never typed.
    ADOTBUser.setReadOnlyColumn(QStringLiteral("JoinDate"));
    ADOTBUser.setBeforePost([this](sql::EditableTableModel &m) { return ADOTBUserBeforePost(m); });
    ADOTBUser.setBeforeDelete(
        [this](sql::EditableTableModel &m) { return ADOTBUserBeforeDelete(m); });
    // Picks the message by the action that failed: post, delete, or any other action, reported as
    // a read failure.
    ADOTBUser.setErrorHandler([](sql::EditableTableModel &, sql::EditableTableModel::Action action,
                                 const sql::SqlError &e) {
        using Action = sql::EditableTableModel::Action;
        ShowError(sql::FailureText(action == Action::Post     ? QStringLiteral("保存用户信息失败！")
                                   : action == Action::Delete ? QStringLiteral("删除用户失败！")
                                                              : QStringLiteral("读取用户资料失败！"),
                                   e));
    });
    connect(&ADOTBUser, &sql::EditableTableModel::currentRowChanged, this,
            &TFrmUserMgr::ADOTBUserAfterScroll);
    // Returning to browse, after a post or a cancel, reloads the controls from the row, dropping
    // unposted ticks and the typed password.
    connect(&ADOTBUser, &sql::EditableTableModel::stateChanged, this,
            [this](sql::EditableTableModel::State s) {
                if (s == sql::EditableTableModel::State::Browse)
                    ADOTBUserAfterScroll();
            });
    dbn1->setModel(&ADOTBUser);
    dbn1->setView(DBG1);
    // Inserting or editing moves focus to the grid so the row's fields can be typed at once.
    connect(dbn1, &ui::RecordNavigator::clicked, this, [this](ui::RecordNavigator::Button b) {
        if (b == ui::RecordNavigator::Insert || b == ui::RecordNavigator::Edit)
            DBG1->setFocus();
    });
    connect(dbn1, &ui::RecordNavigator::failed, this,
            [](const QString &message) { ShowError(message); });

    resize(900, 520);
    FormCreate();
}

void TFrmUserMgr::FormCreate()
{
    m_showing = true;
    cblPowerList->clear();
    cblADVPowerList->clear();
    for (const QString &name : UserRightNames) {
        auto *item = new QListWidgetItem(name, cblPowerList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    for (const QString &name : UserAdvRightNames) {
        auto *item = new QListWidgetItem(name, cblADVPowerList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    m_showing = false;
    ADOTBUser.setTable(m_db, QStringLiteral("UserInfo"));
    ADOTBUser.setOrderBy(QStringLiteral("rowid"));
}

// Runs the dialog modally; showEvent reloads the rows first.
int TFrmUserMgr::showModalForUsers()
{
    return exec();
}

void TFrmUserMgr::showEvent(QShowEvent *event)
{
    // Other screens change users too (a password change): never show or post back old rows.
    ADOTBUser.select();
    // Widths are set after the select, each at the view position the model reports for the named
    // column.
    DBG1->setColumnWidth(ADOTBUser.viewColumn(QStringLiteral("UserNo")), 42);
    DBG1->setColumnWidth(ADOTBUser.viewColumn(QStringLiteral("UserName")), 55);
    DBG1->setColumnWidth(ADOTBUser.viewColumn(QStringLiteral("ZhiCheng")), 70);
    DBG1->setColumnWidth(ADOTBUser.viewColumn(QStringLiteral("JoinDate")), 118);
    QDialog::showEvent(event);
}

// Ticks item k from column prefix + (k + 1): with prefix 'F' the third item reads column F3. Only
// the text "1" ticks; any other value, including null, unticks, and an item whose column the table
// lacks keeps its current tick.
void TFrmUserMgr::showColumns(const sql::EditableTableModel &m, QListWidget *list, QChar prefix)
{
    for (int k = 0; k < list->count(); ++k) {
        const QString column = prefix + QString::number(k + 1);
        if (m.hasColumn(column))
            list->item(k)->setCheckState(
                m.value(column).toString() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
    }
}

// Inverse of showColumns: writes "1" or "0" into each existing column; an item without a column is
// not stored.
void TFrmUserMgr::fillColumns(sql::EditableTableModel &m, const QListWidget *list, QChar prefix)
{
    for (int k = 0; k < list->count(); ++k) {
        const QString column = prefix + QString::number(k + 1);
        if (m.hasColumn(column))
            m.setValue(column, list->item(k)->checkState() == Qt::Checked ? QStringLiteral("1")
                                                                          : QStringLiteral("0"));
    }
}

// Copies the current row into the flags and rights and empties the password field, so a stored
// password is never shown, only replaced; m_showing keeps these updates from marking the row
// modified.
void TFrmUserMgr::ADOTBUserAfterScroll()
{
    m_showing = true;
    cbAdmin->setChecked(ADOTBUser.value(QStringLiteral("IsManager")).toString() ==
                        QLatin1String("1"));
    cbShenHe->setChecked(ADOTBUser.value(QStringLiteral("ShenHe")).toString() ==
                         QLatin1String("1"));
    showColumns(ADOTBUser, cblPowerList, QLatin1Char('F'));
    showColumns(ADOTBUser, cblADVPowerList, QLatin1Char('B'));
    dbEdtPWD->clear();
    m_showing = false;
}

// Marks the row modified only for user clicks; during code-driven updates m_showing suppresses it.
void TFrmUserMgr::cbAdminClick()
{
    if (!m_showing)
        ADOTBUser.markModified();
}

// Same guard for ticks changed in either rights list.
void TFrmUserMgr::cblPowerListClickCheck()
{
    if (!m_showing)
        ADOTBUser.markModified();
}

// Tab 0 holds the basic rights, so tag 1 makes setAllTicks act on cblPowerList; any other tab
// gives 2, the advanced list.
void TFrmUserMgr::xpPC1Change(int index)
{
    m_menuTag = index == 0 ? 1 : 2;
}

// Ticks or unticks every item of the list chosen by m_menuTag (1 basic, anything else advanced).
// The per-item changes are muted and the row is marked modified once, even when no tick actually
// changed.
void TFrmUserMgr::setAllTicks(bool ticked)
{
    QListWidget *list = m_menuTag == 1 ? cblPowerList : cblADVPowerList;
    m_showing = true;
    for (int k = 0; k < list->count(); ++k)
        list->item(k)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    m_showing = false;
    ADOTBUser.markModified();
}

void TFrmUserMgr::miSelAllClick()
{
    setAllTicks(true);
}

void TFrmUserMgr::miDeSelClick()
{
    setAllTicks(false);
}

// Abandons the post when CheckUserPost returns non-empty text for this key, name and admin flag; a
// database error during the check becomes refusal text and abandons too. Otherwise the controls
// are copied into the row just before it is written.
sql::EditableTableModel::PostDecision TFrmUserMgr::ADOTBUserBeforePost(sql::EditableTableModel &m)
{
    using Decision = sql::EditableTableModel::PostDecision;
    QString refusal;
    try {
        refusal =
            CheckUserPost(m_db, m.currentKey(), m.value(QStringLiteral("UserName")).toString(),
                          cbAdmin->isChecked());
    } catch (const sql::SqlError &e) {
        refusal = sql::FailureText(QStringLiteral("检查用户资料失败！"), e);
    }
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return Decision::Abandon;
    }
    // Flags are stored as the text "1" or "0", the same form ADOTBUserAfterScroll reads back.
    m.setValue(QStringLiteral("IsManager"),
               cbAdmin->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    m.setValue(QStringLiteral("ShenHe"),
               cbShenHe->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    m.setValue(QStringLiteral("JoinDate"),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    fillColumns(m, cblPowerList, QLatin1Char('F'));
    fillColumns(m, cblADVPowerList, QLatin1Char('B'));
    // A typed password replaces the stored one; a new user without one gets the empty password.
    if (!dbEdtPWD->text().isEmpty() || m.state() == sql::EditableTableModel::State::Insert)
        m.setValue(QStringLiteral("PWD"), HashPassword(dbEdtPWD->text()));
    return Decision::Proceed;
}

// Allows a delete only when CheckUserDelete returns no refusal and the user answers Yes; No and
// Cancel both keep the row. As in the post check, a database error during the check refuses.
bool TFrmUserMgr::ADOTBUserBeforeDelete(sql::EditableTableModel &m)
{
    QString refusal;
    try {
        refusal = CheckUserDelete(m_db, m.currentKey());
    } catch (const sql::SqlError &e) {
        refusal = sql::FailureText(QStringLiteral("检查用户资料失败！"), e);
    }
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return false;
    }
    // The prompt is the question, two carriage returns, then the name of the user to be deleted.
    return AskYesNoCancel(QStringLiteral("您真的要删除当前所选的用户吗？\r\r") +
                              m.value(QStringLiteral("UserName")).toString(),
                          QStringLiteral("请您确认")) == ui::Yes;
}
