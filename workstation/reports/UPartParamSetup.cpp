/*
 * Runs the per-item phrase dictionary on the DictScreen frame: a list of examination items, a
 * two-choice radio group for which part of the report the phrases serve, and a grid over
 * PartParamList filtered by that kind and item. A click on an item or a kind goes through
 * openPhrases, which must first get leaveEdit to settle pending grid edits; when it refuses, the
 * click handlers put the list or radio group back to the item and kind still open, kept in
 * m_openItem and m_openKind. beforePost stamps every saved row with the open kind and fills an
 * empty SortNo. Adding or deleting an item writes to the database and reloads the list, which
 * leaves no item open.
 */
#include "workstation/reports/UPartParamSetup.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RadioGroup.h"
#include "workstation/reports/PartPhrases.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Gives each grid row the dictionary screens' shading.
class ShadedGridDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills in the standard look first, so the shading set next is not
        // overwritten by it.
        QStyledItemDelegate::initStyleOption(option, index);
        ShadeDictGridRow(option, index.row());
    }
};

// Returns nullopt only when the dialog is cancelled; an accepted dialog may return an empty or
// blank name, which btnAddItemClick trims and ignores.
std::optional<QString> askWithDialog(QWidget *parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("请输入项目名称"));
    dialog.setLabelText(QStringLiteral("请输入项目名称："));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace

TFrmPartParamSetup::TFrmPartParamSetup(sql::Database &db, QWidget *parent)
    : DictScreen(db,
                 {QStringLiteral("分部位（检查项目）诊断词库维护"), QStringLiteral("部位（检查项目）名称(&L)"),
                  QStringLiteral("请您用鼠标在此框中选择所需维护的项目"), QStringLiteral("词条列表(&B)")},
                 parent)
{
    setObjectName(QStringLiteral("FrmPartParamSetup"));
    askItemName = [this] { return askWithDialog(this); };
    // Items are the clinic's own and may be many: the list scrolls sideways.
    lbDictName->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(lbDictName, &QListWidget::itemClicked, this, &TFrmPartParamSetup::lbDictNameClick);
    btnAddItem = new QPushButton(QStringLiteral("增加新项目(&A)"), gbNames);
    btnAddItem->setObjectName(QStringLiteral("btnAddItem"));
    btnDeleteItem = new QPushButton(QStringLiteral("删除所选项目(&D)"), gbNames);
    btnDeleteItem->setObjectName(QStringLiteral("btnDeleteItem"));
    namesLayout->addWidget(btnAddItem);
    namesLayout->addWidget(btnDeleteItem);
    namesLayout->addStretch();
    connect(btnAddItem, &QPushButton::clicked, this, &TFrmPartParamSetup::btnAddItemClick);
    connect(btnDeleteItem, &QPushButton::clicked, this, &TFrmPartParamSetup::btnDeleteItemClick);

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("词条适用于："), gbDictName));
    // Index 0 is the findings kind and is selected at start; currentKind turns index 0 into "1"
    // and index 1 into "2".
    rgType = new ui::RadioGroup(QString(), {QStringLiteral("检查所见"), QStringLiteral("检查结果（检查意见）")}, 0,
                                gbDictName);
    rgType->setObjectName(QStringLiteral("rgType"));
    typeRow->addWidget(rgType);
    typeRow->addStretch();
    aboveGrid->addLayout(typeRow);
    connect(rgType, &ui::RadioGroup::clicked, this, &TFrmPartParamSetup::rgTypeClick);

    DBG1->setItemDelegate(new ShadedGridDelegate(DBG1));
    ADOQry1.setTable(m_db, QStringLiteral("PartParamList"));
    // SortNo first, then the phrase text, then rowid, so rows with equal SortNo and text still
    // keep a stable order.
    ADOQry1.setOrderBy(QStringLiteral("SortNo, ParamValue, rowid"));
    ADOQry1.setDisplayColumns({QStringLiteral("ParamValue"), QStringLiteral("SortNo")});
    ADOQry1.setHeader(QStringLiteral("ParamValue"), QStringLiteral("词条"));
    ADOQry1.setHeader(QStringLiteral("SortNo"), QStringLiteral("序号"));

    resize(860, 560);
    loadItems();
}

QString TFrmPartParamSetup::currentKind() const
{
    return QString::number(rgType->itemIndex() + 1);
}

QString TFrmPartParamSetup::selectedItem() const
{
    const QListWidgetItem *item = lbDictName->currentItem();
    // A current item that is not also selected counts as no choice, so every caller sees an empty
    // string.
    return item && item->isSelected() ? item->text() : QString();
}

void TFrmPartParamSetup::loadItems()
{
    // Whatever grid was open is dropped along with m_openItem, so a later refused click has
    // nothing to restore.
    resetView();
    m_openItem.clear();
    lbDictName->clear();
    try {
        lbDictName->addItems(LoadPartNames(m_db));
    } catch (const sql::SqlError &e) {
        // On a read failure the list stays empty.
        ShowError(sql::FailureText(QStringLiteral("读取检查部位失败！"), e));
    }
}

void TFrmPartParamSetup::lbDictNameClick()
{
    // Only when something was already open is the old item reselected; with nothing open the new
    // selection simply stays. The signal blocker keeps the restore from counting as another
    // change.
    if (!openPhrases() && !m_openItem.isEmpty()) {
        const QSignalBlocker block(lbDictName);
        const auto found = lbDictName->findItems(m_openItem, Qt::MatchExactly);
        if (!found.isEmpty())
            lbDictName->setCurrentItem(found.first());
    }
}

void TFrmPartParamSetup::rgTypeClick()
{
    if (!openPhrases() && !m_openItem.isEmpty()) {
        const QSignalBlocker block(rgType);
        // Same restore for the kind: the radio group returns to the kind of the open grid without
        // emitting another click.
        rgType->setItemIndex(m_openKind);
    }
}

bool TFrmPartParamSetup::openPhrases()
{
    const QString item = selectedItem();
    if (item.isEmpty()) {
        ShowInfo(QStringLiteral("请先选择检查项目（部位）。"));
        return false;
    }
    // A refused leaveEdit keeps the current grid and its edits; the caller then restores the
    // selection.
    if (!leaveEdit())
        return false;
    setCurrentDict(item);
    m_openItem = item;
    // The kind is recorded here, and beforePost uses this recorded value rather than reading the
    // radio group again.
    m_openKind = rgType->itemIndex();
    pnlDesc->setText(item);
    ADOQry1.close();
    // The query is closed before its filter changes; the kind is passed as the same "1"/"2" text
    // that beforePost stores in ParamType.
    ADOQry1.setFilter(QStringLiteral("ParamType = ? AND ParamName = ?"), {currentKind(), item});
    ADOQry1.setHeader(QStringLiteral("ParamValue"), item);
    // Returning true leaves m_openItem and m_openKind set, so the click handlers do not undo the
    // selection after a failed select.
    if (!ADOQry1.select())
        return true; // the error handler has said so
    gbDictName->setTitle(item + QStringLiteral(" 的词条列表"));
    fitValueColumn(QStringLiteral("ParamValue"));
    return true;
}

sql::EditableTableModel::PostDecision TFrmPartParamSetup::beforePost(sql::EditableTableModel &m)
{
    // Whatever refusePost decides is returned unchanged, and no field is filled.
    if (const auto refused = refusePost(m))
        return *refused;
    m.setValue(QStringLiteral("ParamType"), QString::number(m_openKind + 1));
    if (m.value(QStringLiteral("SortNo")).toString().trimmed().isEmpty()) {
        // After the phrases already there; the new row is not one of them yet.
        const int stored = m.size() - (m.state() == sql::EditableTableModel::State::Insert ? 1 : 0);
        m.setValue(QStringLiteral("SortNo"), stored + 1);
    }
    return sql::EditableTableModel::PostDecision::Proceed;
}

void TFrmPartParamSetup::btnAddItemClick()
{
    // With no askItemName set, nothing is asked and it behaves like a cancel.
    const std::optional<QString> typed = askItemName ? askItemName() : std::nullopt;
    const QString name = typed.value_or(QString()).trimmed();
    if (name.isEmpty())
        return;
    try {
        // The new item is created under the kind the radio group shows now.
        AddPartItem(m_db, name, currentKind());
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("添加项目失败！"));
        // After a failure the list is not reloaded, so the current selection stays.
        return;
    }
    loadItems();
}

void TFrmPartParamSetup::btnDeleteItemClick()
{
    const QString item = selectedItem();
    if (item.isEmpty()) {
        ShowInfo(QStringLiteral("请先选择需删除的检查部位（项目）。"));
        return;
    }
    // Only Yes deletes; No and Cancel both leave everything as it is.
    if (AskYesNoCancel(QStringLiteral("您真的要删除当前所选的检查部位吗？\r\r项目名称：") + item,
                       QStringLiteral("请您确认")) != ui::Yes)
        return;
    try {
        DeletePartItem(m_db, item);
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("删除检查部位失败！"), e));
    }
    // The list is reloaded even after a failed delete, which also closes the open grid.
    loadItems();
}
