/*
 * Maintains the entries of the fixed system dictionaries, which are all rows of the OtherParam
 * table told apart by ParamName. Picking a name in the list filters the grid's model to that
 * dictionary. For the requesting-doctor dictionary it also loads the department dictionary, so the
 * note column can be filled from a pick list. The grid's delegate holds the model and the form's
 * department list by reference, so both follow each new selection. Two buttons mark one stored
 * entry as the dictionary's default or clear the default, then refresh the grid so the bold
 * marking matches the stored rows.
 */
#include "workstation/records/UDictSetupNew.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RecordNavigator.h"
#include "workstation/records/DictSetup.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Points at the most recently constructed screen; it is null until one is built.
TFrmDictSetupNew *FrmDictSetupNew = nullptr;

namespace {

const QString Confirm = QStringLiteral("请您确认");

// Every second row on a light grey, the default entry in bold, and a department pick list for
// the note column of the requesting doctors.
class DictGridDelegate : public QStyledItemDelegate
{
public:
    // Model and departments are kept by reference, so both must outlive the delegate.
    DictGridDelegate(sql::EditableTableModel &model, const QStringList &departments,
                     QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_departments(departments)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        ShadeDictGridRow(option, index.row());
        // The flag is compared as text: only a value reading "1" makes the row bold, and null or 0
        // leaves it normal.
        if (m_model.valueAt(index.row(), QStringLiteral("IsDefault")).toString() ==
            QLatin1String("1"))
            option->font.setBold(true);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Only the ParamDesc column gets a pick list, and only while departments are loaded. Every
        // other cell, and every cell of other dictionaries, uses the default editor.
        if (m_model.columnAt(index.column())
                    .compare(QLatin1String("ParamDesc"), Qt::CaseInsensitive) != 0 ||
            m_departments.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        // Editable, so a department missing from the dictionary can still be typed in.
        combo->setEditable(true);
        combo->addItems(m_departments);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Sets the text even when it matches no item, so an existing free-text note survives
        // opening the editor.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    sql::EditableTableModel &m_model;
    // Bound to the form's m_departments, so reassigning that list in selectDictionary changes the
    // pick list without touching the delegate.
    const QStringList &m_departments;
};

} // namespace

TFrmDictSetupNew::TFrmDictSetupNew(sql::Database &db, QWidget *parent)
    : DictScreen(db,
                 {QStringLiteral("系统字典维护"), QStringLiteral("字典名称(&A)"),
                  QStringLiteral("请您用鼠标在此框中选择所需维护的字典"), QStringLiteral("字典值列表(&B)")},
                 parent)
{
    FrmDictSetupNew = this;
    setObjectName(QStringLiteral("FrmDictSetupNew"));
    for (const DictInfo &d : FixedDictionaries())
        lbDictName->addItem(d.name);
    namesLayout->addStretch();
    connect(lbDictName, &QListWidget::itemClicked, this, &TFrmDictSetupNew::lbDictNameClick);
    DBG1->setItemDelegate(new DictGridDelegate(ADOQry1, m_departments, DBG1));

    btnSetDefault = new QPushButton(QStringLiteral("默认"), gbDictName);
    btnSetDefault->setObjectName(QStringLiteral("btnSetDefault"));
    btnSetDefault->setToolTip(QStringLiteral("将当前值设置为默认值"));
    btnClearDefault = new QPushButton(QStringLiteral("取消"), gbDictName);
    btnClearDefault->setObjectName(QStringLiteral("btnClearDefault"));
    btnClearDefault->setToolTip(QStringLiteral("取消设置当前字典的默认值"));
    belowMemo->addWidget(btnSetDefault);
    belowMemo->addWidget(btnClearDefault);
    belowMemo->addStretch();
    connect(btnSetDefault, &QPushButton::clicked, this, &TFrmDictSetupNew::btnSetDefaultClick);
    connect(btnClearDefault, &QPushButton::clicked, this, &TFrmDictSetupNew::btnClearDefaultClick);

    // The filter set per dictionary in selectDictionary narrows this shared table to one
    // dictionary's rows.
    ADOQry1.setTable(m_db, QStringLiteral("OtherParam"), QStringLiteral("sID"));
    ADOQry1.setOrderBy(QStringLiteral("SortNo, ParamValue, sID"));
    ADOQry1.setDisplayColumns(
        {QStringLiteral("ParamDesc"), QStringLiteral("ParamValue"), QStringLiteral("SortNo")});
    ADOQry1.setHeader(QStringLiteral("ParamDesc"), QStringLiteral("备注"));
    ADOQry1.setHeader(QStringLiteral("ParamValue"), QStringLiteral("字典值"));
    ADOQry1.setHeader(QStringLiteral("SortNo"), QStringLiteral("序号"));

    resize(860, 560);
    resetView();
}

int TFrmDictSetupNew::showModalForDict()
{
    pgcMain->setCurrentIndex(0);
    resetView();
    // Cleared so that, if the first selection is refused, lbDictNameClick has no earlier row to
    // restore.
    m_dictIndex = -1;
    return exec();
}

void TFrmDictSetupNew::lbDictNameClick()
{
    // A refusal happens for an out-of-range row or when leaveEdit keeps the pending edit. The list
    // then returns to the dictionary still shown, with its signals blocked so the restore triggers
    // no further handling.
    if (!selectDictionary(lbDictName->currentRow()) && m_dictIndex >= 0) {
        const QSignalBlocker block(lbDictName);
        lbDictName->setCurrentRow(m_dictIndex);
    }
}

bool TFrmDictSetupNew::selectDictionary(int index)
{
    const QList<DictInfo> &dicts = FixedDictionaries();
    if (index < 0 || index >= dicts.size())
        return false;
    if (!leaveEdit())
        return false;
    const QString name = dicts.at(index).name;
    pnlDesc->setText(dicts.at(index).description);
    lbDictName->setCurrentRow(index);
    setCurrentDict(name);
    // Recorded before loading, so even when the query below fails, this dictionary counts as
    // current and true is returned.
    m_dictIndex = index;
    try {
        const bool doctors = name == RequestingDoctorDict();
        // Other dictionaries get an empty list, which also switches off the delegate's pick list.
        m_departments = doctors ? LoadDictItems(m_db, QStringLiteral("科别")) : QStringList();
        ADOQry1.close();
        ADOQry1.setFilter(QStringLiteral("ParamName LIKE ?"), {name});
        // The value column is headed by the dictionary's own name.
        ADOQry1.setHeader(QStringLiteral("ParamValue"), name);
        ADOQry1.setHeader(QStringLiteral("ParamDesc"),
                          doctors ? QStringLiteral("科别") : QStringLiteral("备注"));
        if (!ADOQry1.select())
            return true; // the error handler has said so
        gbDictName->setTitle(name + QStringLiteral(" 列表"));
        const int desc = ADOQry1.viewColumn(QStringLiteral("ParamDesc"));
        // The note column is shown only for the requesting doctors, where it holds the department.
        DBG1->setColumnHidden(desc, !doctors);
        if (doctors)
            DBG1->setColumnWidth(desc, 100);
        fitValueColumn(QStringLiteral("ParamValue"));
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("错误，打开字典 ") + name + QStringLiteral(" 失败"));
    }
    return true;
}

sql::EditableTableModel::PostDecision TFrmDictSetupNew::beforePost(sql::EditableTableModel &m)
{
    // A refusal from refusePost wins before any field is filled in.
    if (const auto refused = refusePost(m))
        return *refused;
    // A blank sort number is stored as 999. With the order SortNo, ParamValue, sID, such entries
    // then sort by value among the other 999s.
    if (m.value(QStringLiteral("SortNo")).toString().trimmed().isEmpty())
        m.setValue(QStringLiteral("SortNo"), 999);
    return sql::EditableTableModel::PostDecision::Proceed;
}

void TFrmDictSetupNew::reloadKeepingRow()
{
    // The bold default marking follows the stored rows.
    if (!ADOQry1.isEditing())
        ADOQry1.refresh();
}

void TFrmDictSetupNew::btnSetDefaultClick()
{
    // A current row is required because the default is set through that row's key.
    if (!ADOQry1.isActive() || ADOQry1.isEmpty() || ADOQry1.currentRow() < 0)
        return;
    const QString value = ADOQry1.value(QStringLiteral("ParamValue")).toString();
    if (AskYesNoCancel(QStringLiteral("您真的要将\r\r") + value + QStringLiteral("\r\r设置为") +
                           currentDictName() + QStringLiteral("的默认值吗？"),
                       Confirm) != ui::Yes)
        return;
    // Only a stored entry can be the default: a new or changed entry is posted first.
    if (ADOQry1.isEditing() && !ADOQry1.post())
        return;
    const QVariant key = ADOQry1.currentKey();
    // A null key means the row has no stored key, so there is nothing to mark.
    if (key.isNull())
        return;
    try {
        SetDictDefault(m_db, currentDictName(), key.toLongLong());
        ShowInfo(QStringLiteral("设置默认值成功！"));
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("设置默认值失败！"));
    }
    // Runs after a failure as well, so the bold marking shows what the database holds;
    // reloadKeepingRow skips the refresh while an edit is open.
    reloadKeepingRow();
}

void TFrmDictSetupNew::btnClearDefaultClick()
{
    // Clearing acts on the whole dictionary by name, so unlike setting it needs no current row.
    if (!ADOQry1.isActive() || ADOQry1.isEmpty())
        return;
    if (AskYesNoCancel(QStringLiteral("您真的要将\r\r") + currentDictName() +
                           QStringLiteral("\r\r的默认值取消吗？"),
                       Confirm) != ui::Yes)
        return;
    try {
        // Identified only by the dictionary's name, taken from the current selection.
        ClearDictDefault(m_db, currentDictName());
        ShowInfo(QStringLiteral("取消默认值成功！"));
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("取消默认值失败！"));
    }
    reloadKeepingRow();
}
