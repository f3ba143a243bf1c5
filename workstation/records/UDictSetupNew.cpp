#include "workstation/records/UDictSetupNew.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RecordNavigator.h"
#include "workstation/core/UDMMain.h"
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

TFrmDictSetupNew *FrmDictSetupNew = nullptr;

namespace {

const QString Confirm = QStringLiteral("请您确认");

// Every second row on a light grey, the default entry in bold, and a department pick list for
// the note column of the requesting doctors.
class DictGridDelegate : public QStyledItemDelegate
{
public:
    DictGridDelegate(sql::EditableTableModel &model, const QStringList &departments,
                     QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_departments(departments)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() % 2 == 1 && !(option->state & QStyle::State_Selected))
            option->backgroundBrush = QColor(0xEE, 0xEE, 0xEE); // 15658734
        if (m_model.valueAt(index.row(), QStringLiteral("IsDefault")).toString() ==
            QLatin1String("1"))
            option->font.setBold(true);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (m_model.columnAt(index.column())
                    .compare(QLatin1String("ParamDesc"), Qt::CaseInsensitive) != 0 ||
            m_departments.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(m_departments);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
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
    const QStringList &m_departments;
};

} // namespace

TFrmDictSetupNew::TFrmDictSetupNew(sql::Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    FrmDictSetupNew = this;
    setObjectName(QStringLiteral("FrmDictSetupNew"));
    setWindowTitle(QStringLiteral("系统字典维护"));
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
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            pgcMain->setCurrentIndex(0);
            reject();
        }
    });

    auto *workLayout = new QHBoxLayout(work);
    auto *gbNames = new QGroupBox(QStringLiteral("字典名称(&A)"), work);
    auto *namesLayout = new QVBoxLayout(gbNames);
    lbDictName = new QListWidget(gbNames);
    lbDictName->setObjectName(QStringLiteral("lbDictName"));
    lbDictName->setToolTip(QStringLiteral("请您用鼠标在此框中选择所需维护的字典"));
    // Two columns, filled top to bottom as a two-column list box is.
    lbDictName->setFlow(QListView::TopToBottom);
    lbDictName->setWrapping(true);
    lbDictName->setResizeMode(QListView::Adjust);
    lbDictName->setUniformItemSizes(true);
    lbDictName->setGridSize(QSize(100, 26));
    lbDictName->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbDictName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbDictName->setFixedSize(2 * 100 + 2 * lbDictName->frameWidth() + 4, 10 * 26 + 2 * lbDictName->frameWidth() + 4);
    for (const DictInfo &d : FixedDictionaries())
        lbDictName->addItem(d.name);
    namesLayout->addWidget(lbDictName);
    namesLayout->addStretch();
    connect(lbDictName, &QListWidget::itemClicked, this, &TFrmDictSetupNew::lbDictNameClick);
    workLayout->addWidget(gbNames);

    gbDictName = new QGroupBox(QStringLiteral("字典值列表(&B)"), work);
    gbDictName->setObjectName(QStringLiteral("gbDictName"));
    auto *valuesLayout = new QVBoxLayout(gbDictName);
    DBG1 = new QTableView(gbDictName);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    ui::RecordNavigator::prepareGrid(DBG1);
    DBG1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    DBG1->setItemDelegate(new DictGridDelegate(ADOQry1, m_departments, DBG1));
    valuesLayout->addWidget(DBG1, 1);

    dbmmoParamValue = new QPlainTextEdit(gbDictName);
    dbmmoParamValue->setObjectName(QStringLiteral("dbmmoParamValue"));
    dbmmoParamValue->setFixedHeight(70);
    valuesLayout->addWidget(dbmmoParamValue);

    auto *buttons = new QHBoxLayout;
    btnSetDefault = new QPushButton(QStringLiteral("默认"), gbDictName);
    btnSetDefault->setObjectName(QStringLiteral("btnSetDefault"));
    btnSetDefault->setToolTip(QStringLiteral("将当前值设置为默认值"));
    btnClearDefault = new QPushButton(QStringLiteral("取消"), gbDictName);
    btnClearDefault->setObjectName(QStringLiteral("btnClearDefault"));
    btnClearDefault->setToolTip(QStringLiteral("取消设置当前字典的默认值"));
    buttons->addWidget(btnSetDefault);
    buttons->addWidget(btnClearDefault);
    buttons->addStretch();
    valuesLayout->addLayout(buttons);
    connect(btnSetDefault, &QPushButton::clicked, this, &TFrmDictSetupNew::btnSetDefaultClick);
    connect(btnClearDefault, &QPushButton::clicked, this, &TFrmDictSetupNew::btnClearDefaultClick);

    dbn1 = new ui::RecordNavigator(gbDictName);
    dbn1->setObjectName(QStringLiteral("dbn1"));
    dbn1->setCaptions(ui::RecordNavigator::standardCaptions());
    valuesLayout->addWidget(dbn1);
    workLayout->addWidget(gbDictName, 1);

    ADOQry1.setObjectName(QStringLiteral("ADOQry1"));
    ADOQry1.setTable(m_db, QStringLiteral("OtherParam"), QStringLiteral("sID"));
    ADOQry1.setOrderBy(QStringLiteral("SortNo, ParamValue, sID"));
    ADOQry1.setDisplayColumns(
        {QStringLiteral("ParamDesc"), QStringLiteral("ParamValue"), QStringLiteral("SortNo")});
    ADOQry1.setHeader(QStringLiteral("ParamDesc"), QStringLiteral("备注"));
    ADOQry1.setHeader(QStringLiteral("ParamValue"), QStringLiteral("字典值"));
    ADOQry1.setHeader(QStringLiteral("SortNo"), QStringLiteral("序号"));
    ADOQry1.setBeforePost([this](sql::EditableTableModel &m) { return ADOQry1BeforePost(m); });
    ADOQry1.setBeforeDelete([this](sql::EditableTableModel &m) { return ADOQry1BeforeDelete(m); });
    ADOQry1.setErrorHandler([this](sql::EditableTableModel &m, sql::EditableTableModel::Action a,
                                   const sql::SqlError &e) { ADOQry1Error(m, a, e.message()); });
    dbn1->setModel(&ADOQry1);
    dbn1->setView(DBG1);
    connect(dbn1, &ui::RecordNavigator::clicked, this, [this] { DBG1->setFocus(); });
    connect(dbn1, &ui::RecordNavigator::failed, this,
            [](const QString &message) { ShowError(message); });

    // The memo edits the value of the current entry, for entries longer than the grid shows.
    connect(&ADOQry1, &sql::EditableTableModel::recordChanged, this, &TFrmDictSetupNew::showMemo);
    connect(dbmmoParamValue, &QPlainTextEdit::textChanged, this, [this] {
        if (m_memoSync || ADOQry1.currentRow() < 0)
            return;
        ADOQry1.setValue(QStringLiteral("ParamValue"), dbmmoParamValue->toPlainText());
    });

    resize(860, 560);
    resetView();
}

void TFrmDictSetupNew::showMemo()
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

void TFrmDictSetupNew::resetView()
{
    ADOQry1.close();
    m_dictName.clear();
    m_dictIndex = -1;
    gbDictName->setTitle(QStringLiteral("字典值列表(&B)"));
    pnlDesc->clear();
    showMemo();
}

int TFrmDictSetupNew::showModalForDict()
{
    pgcMain->setCurrentIndex(0);
    resetView();
    return exec();
}

void TFrmDictSetupNew::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ActivateFavorIME(ReadSysParam(QStringLiteral("FavorIME")));
}

bool TFrmDictSetupNew::leaveEdit()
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
    if (ADOQry1.isEditing())
        ADOQry1.cancel();
    return true;
}

void TFrmDictSetupNew::lbDictNameClick()
{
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
    m_dictName = name;
    m_dictIndex = index;
    try {
        const bool doctors = name == RequestingDoctorDict();
        m_departments = doctors ? LoadDictItems(m_db, QStringLiteral("科别")) : QStringList();
        ADOQry1.close();
        ADOQry1.setFilter(QStringLiteral("ParamName LIKE ?"), {name});
        ADOQry1.setHeader(QStringLiteral("ParamValue"), name);
        ADOQry1.setHeader(QStringLiteral("ParamDesc"),
                          doctors ? QStringLiteral("科别") : QStringLiteral("备注"));
        if (!ADOQry1.select())
            return true; // the error handler has said so
        gbDictName->setTitle(name + QStringLiteral(" 列表"));
        const int desc = ADOQry1.viewColumn(QStringLiteral("ParamDesc"));
        DBG1->setColumnHidden(desc, !doctors);
        if (doctors)
            DBG1->setColumnWidth(desc, 100);
        DBG1->setColumnWidth(ADOQry1.viewColumn(QStringLiteral("ParamValue")), 358);
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("错误，打开字典 ") + name + QStringLiteral(" 失败"));
    }
    return true;
}

sql::EditableTableModel::PostDecision
TFrmDictSetupNew::ADOQry1BeforePost(sql::EditableTableModel &m)
{
    using Decision = sql::EditableTableModel::PostDecision;
    if (m_dictName.isEmpty()) {
        ShowInfo(QStringLiteral("在保存字典前，请先选择该字典的名称！"));
        return Decision::Abandon;
    }
    if (m.value(QStringLiteral("ParamValue")).toString().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("不允许保存空值！"));
        return Decision::CancelEdit;
    }
    m.setValue(QStringLiteral("ParamName"), m_dictName);
    if (m.value(QStringLiteral("SortNo")).toString().trimmed().isEmpty())
        m.setValue(QStringLiteral("SortNo"), 999);
    return Decision::Proceed;
}

bool TFrmDictSetupNew::ADOQry1BeforeDelete(sql::EditableTableModel &m)
{
    return AskYesNoCancel(QStringLiteral("您真的要删除当前所选择的 ") + m_dictName +
                              QStringLiteral(" 吗？\r\r") +
                              m.value(QStringLiteral("ParamValue")).toString(),
                          Confirm) == ui::Yes;
}

void TFrmDictSetupNew::ADOQry1Error(sql::EditableTableModel &m,
                                    sql::EditableTableModel::Action action, const QString &)
{
    const QString detail =
        QStringLiteral("\r\r字典名称：") + m.value(QStringLiteral("ParamName")).toString() +
        QStringLiteral("\r\r字典值：") + m.value(QStringLiteral("ParamValue")).toString();
    if (action == sql::EditableTableModel::Action::Post) {
        ShowError(QStringLiteral("保存字典值失败！") + detail);
        m.cancel();
    } else if (action == sql::EditableTableModel::Action::Delete) {
        ShowError(QStringLiteral("删除字典值失败！") + detail);
    } else {
        ShowError(QStringLiteral("错误，打开字典 ") + m_dictName + QStringLiteral(" 失败"));
    }
}

void TFrmDictSetupNew::reloadKeepingRow()
{
    // The bold default marking follows the stored rows.
    if (!ADOQry1.isEditing())
        ADOQry1.refresh();
}

void TFrmDictSetupNew::btnSetDefaultClick()
{
    if (!ADOQry1.isActive() || ADOQry1.isEmpty() || ADOQry1.currentRow() < 0)
        return;
    const QString value = ADOQry1.value(QStringLiteral("ParamValue")).toString();
    if (AskYesNoCancel(QStringLiteral("您真的要将\r\r") + value + QStringLiteral("\r\r设置为") +
                           m_dictName + QStringLiteral("的默认值吗？"),
                       Confirm) != ui::Yes)
        return;
    // Only a stored entry can be the default: a new or changed entry is posted first.
    if (ADOQry1.isEditing() && !ADOQry1.post())
        return;
    const QVariant key = ADOQry1.currentKey();
    if (key.isNull())
        return;
    try {
        SetDictDefault(m_db, m_dictName, key.toLongLong());
        ShowInfo(QStringLiteral("设置默认值成功！"));
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("设置默认值失败！"));
    }
    reloadKeepingRow();
}

void TFrmDictSetupNew::btnClearDefaultClick()
{
    if (!ADOQry1.isActive() || ADOQry1.isEmpty())
        return;
    if (AskYesNoCancel(QStringLiteral("您真的要将\r\r") + m_dictName +
                           QStringLiteral("\r\r的默认值取消吗？"),
                       Confirm) != ui::Yes)
        return;
    try {
        ClearDictDefault(m_db, m_dictName);
        ShowInfo(QStringLiteral("取消默认值成功！"));
    } catch (const sql::SqlError &) {
        ShowError(QStringLiteral("取消默认值失败！"));
    }
    reloadKeepingRow();
}

void TFrmDictSetupNew::reject()
{
    if (!leaveEdit())
        return;
    ADOQry1.close();
    QDialog::reject();
}
