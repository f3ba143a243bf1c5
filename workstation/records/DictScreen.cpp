/*
 * Builds the shared dictionary-maintenance dialog and connects its model ADOQry1 to the grid, the
 * navigator and the memo. Edits reach ADOQry1 from the grid or the memo. Before a post, the
 * subclass's beforePost decides, usually through refusePost; deletes are confirmed here, and
 * failures are reported with the row's name and value. m_dictName holds the open list and is empty
 * while none is open. leaveEdit settles any unposted edit before a switch or a close.
 */
#include "workstation/records/DictScreen.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RecordNavigator.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString Confirm = QStringLiteral("请您确认");

} // namespace

// Zero-based rows 1, 3, 5 and so on are shaded, so the second, fourth and later even rows turn
// grey; a selected row keeps the selection colour.
void ShadeDictGridRow(QStyleOptionViewItem *option, int row)
{
    if (row % 2 == 1 && !(option->state & QStyle::State_Selected))
        option->backgroundBrush = QColor(0xEE, 0xEE, 0xEE); // 15658734
}

DictScreen::DictScreen(sql::Database &db, const Texts &texts, QWidget *parent)
    : QDialog(parent), m_db(db), m_valuesBox(texts.valuesBox)
{
    setWindowTitle(texts.title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *root = new QVBoxLayout(this);
    pnlDesc = new QLabel(this);
    pnlDesc->setObjectName(QStringLiteral("pnlDesc"));
    pnlDesc->setAlignment(Qt::AlignCenter);
    pnlDesc->setMinimumHeight(32);
    pnlDesc->setStyleSheet(
        QStringLiteral("QLabel { font-size: 12pt; font-weight: bold; color: #1f4e79;"
                       " background: #e8eef7; border: 1px solid #b4c6e0; }"));
    root->addWidget(pnlDesc);

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    root->addWidget(pgcMain);
    auto *work = new QWidget(pgcMain);
    pgcMain->addTab(work, QStringLiteral("系统字典维护"));
    pgcMain->addTab(new QWidget(pgcMain), QStringLiteral("退出维护"));
    // The second page is only a close control. Choosing it returns to the first page before
    // reject, so if leaveEdit keeps the dialog open, the work page is what shows.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            pgcMain->setCurrentIndex(0);
            reject();
        }
    });

    auto *workLayout = new QHBoxLayout(work);
    gbNames = new QGroupBox(texts.namesBox, work);
    namesLayout = new QVBoxLayout(gbNames);
    lbDictName = new QListWidget(gbNames);
    lbDictName->setObjectName(QStringLiteral("lbDictName"));
    lbDictName->setToolTip(texts.namesHint);
    // Two columns, filled top to bottom as a two-column list box is.
    lbDictName->setFlow(QListView::TopToBottom);
    lbDictName->setWrapping(true);
    lbDictName->setResizeMode(QListView::Adjust);
    lbDictName->setUniformItemSizes(true);
    lbDictName->setGridSize(QSize(100, 26));
    lbDictName->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbDictName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized for exactly two columns of ten cells of 100 by 26; with a frame width of 1 that is 206
    // by 266 pixels.
    lbDictName->setFixedSize(2 * 100 + 2 * lbDictName->frameWidth() + 4, 10 * 26 + 2 * lbDictName->frameWidth() + 4);
    namesLayout->addWidget(lbDictName);
    workLayout->addWidget(gbNames);

    gbDictName = new QGroupBox(texts.valuesBox, work);
    gbDictName->setObjectName(QStringLiteral("gbDictName"));
    auto *valuesLayout = new QVBoxLayout(gbDictName);
    aboveGrid = new QVBoxLayout;
    valuesLayout->addLayout(aboveGrid);
    DBG1 = new QTableView(gbDictName);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    ui::RecordNavigator::prepareGrid(DBG1);
    DBG1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    valuesLayout->addWidget(DBG1, 1);

    dbmmoParamValue = new QPlainTextEdit(gbDictName);
    dbmmoParamValue->setObjectName(QStringLiteral("dbmmoParamValue"));
    dbmmoParamValue->setFixedHeight(70);
    valuesLayout->addWidget(dbmmoParamValue);
    belowMemo = new QHBoxLayout;
    valuesLayout->addLayout(belowMemo);

    dbn1 = new ui::RecordNavigator(gbDictName);
    dbn1->setObjectName(QStringLiteral("dbn1"));
    dbn1->setCaptions(ui::RecordNavigator::standardCaptions());
    valuesLayout->addWidget(dbn1);
    workLayout->addWidget(gbDictName, 1);

    ADOQry1.setObjectName(QStringLiteral("ADOQry1"));
    // The model calls back into the dialog: posts go to the subclass's beforePost, deletes need a
    // Yes, and every failed action goes to reportError.
    ADOQry1.setBeforePost([this](sql::EditableTableModel &m) { return beforePost(m); });
    ADOQry1.setBeforeDelete([this](sql::EditableTableModel &m) { return beforeDelete(m); });
    ADOQry1.setErrorHandler([this](sql::EditableTableModel &m, sql::EditableTableModel::Action a,
                                   const sql::SqlError &) { reportError(m, a); });
    dbn1->setModel(&ADOQry1);
    dbn1->setView(DBG1);
    connect(dbn1, &ui::RecordNavigator::clicked, this, [this] { DBG1->setFocus(); });
    connect(dbn1, &ui::RecordNavigator::failed, this,
            [](const QString &message) { ShowError(message); });

    // The memo edits the value of the current entry, for entries longer than the grid shows.
    connect(&ADOQry1, &sql::EditableTableModel::recordChanged, this, &DictScreen::showMemo);
    connect(dbmmoParamValue, &QPlainTextEdit::textChanged, this, [this] {
        // m_memoSync is set while showMemo itself fills the memo, so that fill is not written back
        // as an edit; with no current row there is nothing to write into.
        if (m_memoSync || ADOQry1.currentRow() < 0)
            return;
        ADOQry1.setValue(QStringLiteral("ParamValue"), dbmmoParamValue->toPlainText());
    });
}

// Runs on each record change. The memo is enabled only with a current row, and its text is
// replaced only when it differs, which avoids an extra textChanged.
void DictScreen::showMemo()
{
    const bool hasRow = ADOQry1.currentRow() >= 0;
    dbmmoParamValue->setEnabled(hasRow);
    const QString text = ADOQry1.value(QStringLiteral("ParamValue")).toString();
    if (dbmmoParamValue->toPlainText() == text)
        return;
    m_memoSync = true;
    dbmmoParamValue->setPlainText(text);
    m_memoSync = false;
}

void DictScreen::fitValueColumn(const QString &column)
{
    QHeaderView *header = DBG1->horizontalHeader();
    // The value column stretches into what the others leave, and every other column stays
    // resizable by the user; an index that matches no section stretches none.
    const int value = ADOQry1.viewColumn(column);
    for (int c = 0; c < header->count(); ++c)
        header->setSectionResizeMode(c, c == value ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void DictScreen::resetView()
{
    // Leaves m_dictName empty, which makes refusePost turn down every post until a list is chosen
    // again.
    ADOQry1.close();
    m_dictName.clear();
    gbDictName->setTitle(m_valuesBox);
    pnlDesc->clear();
    showMemo();
}

void DictScreen::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // favorIME is optional; when it is set, its input method is switched to each time the dialog
    // becomes the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && favorIME)
        ActivateFavorIME(favorIME());
}

bool DictScreen::leaveEdit()
{
    if (!ADOQry1.isModified())
        return true;
    const int answer = AskYesNoCancel(QStringLiteral("您正在编辑的 ") + m_dictName +
                                          QStringLiteral(" 的值已经改变，您要保存吗？"),
                                      Confirm);
    if (answer == ui::Cancel)
        return false;
    if (answer == ui::Yes)
        ADOQry1.post(); // a failed post has said why and dropped the change
    // Whatever post did, an edit still open afterwards is cancelled, so a true result leaves no
    // pending edit.
    if (ADOQry1.isEditing())
        ADOQry1.cancel();
    return true;
}

std::optional<sql::EditableTableModel::PostDecision> DictScreen::refusePost(sql::EditableTableModel &m)
{
    using Decision = sql::EditableTableModel::PostDecision;
    // Returns Abandon when no list is open, and CancelEdit when the value is blank or all spaces.
    if (m_dictName.isEmpty()) {
        ShowInfo(QStringLiteral("在保存字典前，请先选择该字典的名称！"));
        return Decision::Abandon;
    }
    if (m.value(QStringLiteral("ParamValue")).toString().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("不允许保存空值！"));
        return Decision::CancelEdit;
    }
    // A passing row is stamped with the open list's name, so a row typed into the grid lands in
    // the list being shown.
    m.setValue(QStringLiteral("ParamName"), m_dictName);
    return std::nullopt;
}

bool DictScreen::beforeDelete(sql::EditableTableModel &m)
{
    // Only Yes deletes; No and Cancel both keep the row.
    return AskYesNoCancel(QStringLiteral("您真的要删除当前所选择的 ") + m_dictName +
                              QStringLiteral(" 吗？\r\r") +
                              m.value(QStringLiteral("ParamValue")).toString(),
                          Confirm) == ui::Yes;
}

void DictScreen::reportError(sql::EditableTableModel &m, sql::EditableTableModel::Action action)
{
    const QString detail =
        QStringLiteral("\r\r字典名称：") + m.value(QStringLiteral("ParamName")).toString() +
        QStringLiteral("\r\r字典值：") + m.value(QStringLiteral("ParamValue")).toString();
    // A failed post also cancels the edit, so the refused values do not stay pending. A failed
    // delete leaves the row as it is, and any other action is reported as a failed open.
    if (action == sql::EditableTableModel::Action::Post) {
        ShowError(QStringLiteral("保存字典值失败！") + detail);
        m.cancel();
    } else if (action == sql::EditableTableModel::Action::Delete) {
        ShowError(QStringLiteral("删除字典值失败！") + detail);
    } else {
        ShowError(QStringLiteral("错误，打开字典 ") + m_dictName + QStringLiteral(" 失败"));
    }
}

void DictScreen::reject()
{
    // Closing is refused while the user chooses to keep editing; otherwise the model is closed
    // before the dialog goes.
    if (!leaveEdit())
        return;
    ADOQry1.close();
    QDialog::reject();
}
