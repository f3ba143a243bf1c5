/*
 * The booking screen: a frameless dialog for searching one day's bookings, entering new ones,
 * editing or deleting them, and turning one into an examination. Bookings are PatientInfo rows
 * with ZT1 = '0'. One sql::EditableTableModel feeds the list DBG1, the navigator DBN1 and the
 * detail labels held in m_detail; each row change refreshes the labels and the list buttons.
 * ResetBookingFields fills the entry group from dictionaries. sbEditClick copies the current row
 * into it and sets m_saveTag to 1, so that storeBooking updates that row instead of inserting. A
 * floating slot grid fills whichever time edit took the focus.
 */
#include "workstation/records/UBookingCheck.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "common/MultiValuePicker.h"
#include "platform/sql/Database.h"
#include "platform/sql/EditableTableModel.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RecordNavigator.h"
#include "platform/ui/WinColor.h"
#include "workstation/records/BookingNumbers.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/LikePattern.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace BookingTexts {
// The message texts for the save, edit and examination actions; each question adds the patient's
// name at its end.
QString notOpenForSave() { return QStringLiteral("数据表没有打开，此时无法保存预约信息！"); }
QString saved() { return QStringLiteral("患者预约信息保存成功！"); }
QString saveFailed() { return QStringLiteral("保存预约信息失败！"); }
QString notOpenForEdit() { return QStringLiteral("数据表没有打开，此时修改患者预约信息！"); }
QString noneForEdit() { return QStringLiteral("您没有选择患者，此时无法修改患者预约信息！"); }
// Asked by the model's before-delete hook, with the name taken from the current row's xm.
QString deleteQuestion(const QString &name)
{
    return QStringLiteral("您真的要删除当前所选的预约信息吗？\r\r患者姓名：") + name;
}
QString notOpenForExam() { return QStringLiteral("数据表没有打开，此时无法将患者更改至就诊状态！"); }
QString noneForExam() { return QStringLiteral("您没有选择患者，此时无法将患者更改至就诊状态！"); }
// Asked by sbJiuZhenClick before the booking is handed to ExamRecords.
QString examQuestion(const QString &name)
{
    return QStringLiteral("您真的要将当前所选患者更改至就诊状态吗？\r\r姓名：") + name;
}
QString noExamNumber() { return QStringLiteral("获取检查编号失败，无法将患者更改至就诊状态！"); }
QString examFailed() { return QStringLiteral("保存数据失败，无法将患者更改至就诊状态！"); }
} // namespace BookingTexts

namespace {

// A booking the database refused to store, delete or list: which of these, then why.
void showBookingError(sql::EditableTableModel &, sql::EditableTableModel::Action action,
                      const sql::SqlError &e)
{
    using Action = sql::EditableTableModel::Action;
    // The heading follows the action: Post gives the save text, Delete the delete text, and any
    // other action the read text. FailureText then joins that heading with the database error.
    ShowError(sql::FailureText(action == Action::Post     ? QStringLiteral("保存预约信息失败！")
                               : action == Action::Delete ? QStringLiteral("删除预约信息失败！")
                                                          : QStringLiteral("读取预约信息失败！"),
                               e));
}

// Used both as the pickers' display format and for the YYRQ text that is written and searched, so
// the stored date and the picker always share one form.
const QString IsoDate = QStringLiteral("yyyy-MM-dd");
const QString ConfirmCaption = QStringLiteral("请您确认");

// One list column; the order of ListColumns is the order passed to setDisplayColumns, and its
// widths are applied after each reload.
struct ListColumn
{
    const char *name;
    const char *title;
    int width; // 0: as wide as its contents need
};

// "nldw" has an empty title, so the age unit sits untitled beside the age.
const ListColumn ListColumns[] = {
    {"xm", "姓名", 75},        {"xb", "性别", 0},           {"nl", "年龄", 37},
    {"nldw", "", 29},          {"YYRQ", "预约日期", 82},    {"YYSJ", "预约时间", 61},
    {"jcxm", "检查项目", 160}, {"lczd", "临床诊断", 312},   {"sqks", "申请科室", 80},
    {"bingqu", "病区", 58},    {"sqys", "申请医师", 0},     {"jcs", "检查室", 0},
    {"jcys", "检查医师", 0},   {"ChuZhen", "初/复诊", 0},   {"YYUserName", "预约人", 0},
    {"jcbh", "预约编号", 86},  {"sysDate", "预约操作时间", 100},
};

// The detail panel: label, then the columns it shows side by side.
struct DetailLine
{
    const char *label;
    // Up to two columns per line; nullptr marks an unused place. Each column named here gets its
    // own value label in m_detail.
    const char *columns[2];
};

// No column appears twice, so each m_detail key maps to exactly one label; "年 龄：", for example,
// shows nl and nldw side by side.
const DetailLine DetailLines[] = {
    {"预约编号：", {"jcbh", nullptr}},  {"患者姓名：", {"xm", nullptr}},
    {"性 别：", {"xb", nullptr}},       {"年 龄：", {"nl", "nldw"}},
    {"检查时间：", {"YYRQ", "YYSJ"}},   {"申请科室：", {"sqks", nullptr}},
    {"病    区：", {"bingqu", nullptr}}, {"申请医师：", {"sqys", nullptr}},
    {"临床诊断：", {"lczd", nullptr}},  {"检查项目：", {"jcxm", nullptr}},
};

// An exact, case-sensitive match selects that item. Otherwise an editable combo takes the text as
// typed, and a fixed-list combo gets index -1 and shows nothing; for example, cmbXB given a value
// not among its three items is left blank.
void selectText(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i >= 0 || !combo->isEditable())
        combo->setCurrentIndex(i);
    else
        combo->setEditText(text);
}

// A stored value as the booking's text; a booking never shows "NULL".
QString textOf(const QVariant &value)
{
    // A null value becomes an empty string, so a NULL column shows as blank in labels and edits.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// Builds every widget and wires the model and filters. Nothing is read from the dictionaries and
// no search runs here; both wait for the first showEvent.
TFrmBookingCheck::TFrmBookingCheck(sql::Database &db, ExamRecords &records, Context context,
                                   QWidget *parent)
    : QDialog(parent), m_db(db), m_records(records), m_context(std::move(context))
{
    setObjectName(QStringLiteral("FrmBookingCheck"));
    setWindowTitle(QStringLiteral("患者预约"));
    // It fills the work area without a title bar; "取消退出(&X)" and Esc close it.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Both date pickers start at the records' idea of today, not the machine clock.
    const QDate today = m_records.today();

    // A maxLength of 0 leaves Qt's default limit in place.
    const auto lineEdit = [](const char *name, QWidget *parent, int maxLength = 0) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    // Each combo starts with no item chosen (-1), even when it has items, so a value is stored
    // only once the user picks or types one.
    const auto combo = [](const char *name, QWidget *parent, bool editable, const QStringList &items = {}) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        c->setMaxVisibleItems(15);
        c->addItems(items);
        c->setCurrentIndex(-1);
        return c;
    };
    const auto datePicker = [today](const char *name, QWidget *parent) {
        auto *d = new QDateEdit(today, parent);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(IsoDate);
        return d;
    };
    // autoDefault is off so that Enter never presses a button; eventFilter turns Enter into a move
    // to the next field.
    const auto button = [](const char *name, const QString &text, QWidget *parent) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    const auto label = [](const char *text, QWidget *parent) {
        auto *l = new QLabel(QString::fromUtf8(text), parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };

    // Search group
    auto *searchGroup = new QGroupBox(QStringLiteral("预约患者检索"), this);
    searchGroup->setObjectName(QStringLiteral("GroupBox1"));
    // The searched name and each time edit hold at most 10 characters.
    EdtXM = lineEdit("EdtXM", searchGroup, 10);
    dtpStartTime = datePicker("dtpStartTime", searchGroup);
    EdtStartTime = lineEdit("EdtStartTime", searchGroup, 10);
    EdtEndTime = lineEdit("EdtEndTime", searchGroup, 10);
    sbOK = button("sbOK", QStringLiteral("检索(&S)"), searchGroup);
    auto *searchGrid = new QGridLayout(searchGroup);
    searchGrid->addWidget(label("姓名：", searchGroup), 0, 0);
    searchGrid->addWidget(EdtXM, 0, 1, 1, 3);
    searchGrid->addWidget(label("日期：", searchGroup), 1, 0);
    searchGrid->addWidget(dtpStartTime, 1, 1, 1, 3);
    searchGrid->addWidget(label("时间：", searchGroup), 2, 0);
    searchGrid->addWidget(EdtStartTime, 2, 1);
    searchGrid->addWidget(label("至：", searchGroup), 2, 2);
    searchGrid->addWidget(EdtEndTime, 2, 3);
    searchGrid->addWidget(sbOK, 3, 1, 1, 3);
    // The time edits are kept wide enough to show a whole slot such as the picker writes.
    for (QLineEdit *e : {EdtStartTime, EdtEndTime})
        e->setMinimumWidth(60);
    searchGroup->setMaximumWidth(300);

    // Entry group, in entry order
    auto *entryGroup = new QGroupBox(QStringLiteral("患者预约信息登记"), this);
    entryGroup->setObjectName(QStringLiteral("GroupBox2"));
    // The editable combos get their items in ResetBookingFields, not here.
    cmbJCS = combo("cmbJCS", entryGroup, true);
    EdtPXM = lineEdit("EdtPXM", entryGroup);
    cmbXB = combo("cmbXB", entryGroup, false, {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("不详")});
    EdtNL = lineEdit("EdtNL", entryGroup);
    EdtNL->setMaximumWidth(50);
    cmbNLDW = combo("cmbNLDW", entryGroup, false,
                    {QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("周"),
                     QStringLiteral("日"), QStringLiteral("小时")});
    cmbChuZhen = combo("cmbChuZhen", entryGroup, false, {QStringLiteral("初诊"), QStringLiteral("复诊")});
    cmbBingqu = combo("cmbBingqu", entryGroup, true);
    cmbSQKS = combo("cmbSQKS", entryGroup, true);
    // Each picker is a line edit with a list of choices; its edit() is kept in EdtLCZD, EdtJCXM or
    // EdtJCYS, and that edit's text is what is saved.
    pickLCZD = new MultiValuePicker(QStringLiteral("EdtLCZD"), QStringLiteral("cmbLCZD"), entryGroup);
    pickJCXM = new MultiValuePicker(QStringLiteral("EdtJCXM"), QStringLiteral("cmbJCXM"), entryGroup);
    dtpJCRQ = datePicker("dtpJCRQ", entryGroup);
    EdtJCSJ = lineEdit("EdtJCSJ", entryGroup, 10);
    pickJCYS = new MultiValuePicker(QStringLiteral("EdtJCYS"), QStringLiteral("cmbJCYS"), entryGroup);
    cmbSQYS = combo("cmbSQYS", entryGroup, true);
    EdtLCZD = pickLCZD->edit();
    EdtJCXM = pickJCXM->edit();
    EdtJCYS = pickJCYS->edit();
    sbSave = button("sbSave", QStringLiteral("保存预约信息(&O)"), entryGroup);
    sbCancel = button("sbCancel", QStringLiteral("取消退出(&X)"), entryGroup);
    // Disabled until a name is typed; see UpdateBookingSaveButton.
    sbSave->setEnabled(false);

    auto *entryGrid = new QGridLayout(entryGroup);
    // Puts a label in column col and its widget in col+1, spanning span columns. The pairs sit at
    // columns 0, 2, 4 and 6, so the grid has eight columns.
    const auto pair = [&](int row, int col, const char *text, QWidget *w, int span = 1) {
        entryGrid->addWidget(label(text, entryGroup), row, col);
        entryGrid->addWidget(w, row, col + 1, 1, span);
    };
    // The age number and its unit share a single grid cell, and the unit takes the spare width.
    auto *age = new QWidget(entryGroup);
    auto *ageRow = new QHBoxLayout(age);
    ageRow->setContentsMargins(0, 0, 0, 0);
    ageRow->addWidget(EdtNL);
    ageRow->addWidget(cmbNLDW, 1);
    pair(0, 0, "检查室：", cmbJCS);
    pair(0, 2, "姓名：", EdtPXM);
    pair(0, 4, "性别：", cmbXB);
    pair(0, 6, "年龄：", age);
    pair(1, 0, "初/复诊：", cmbChuZhen);
    pair(1, 2, "病区：", cmbBingqu);
    pair(1, 4, "科别：", cmbSQKS);
    pair(1, 6, "申请医师：", cmbSQYS);
    pair(2, 0, "临床诊断：", pickLCZD, 3);
    pair(2, 4, "检查项目：", pickJCXM, 3);
    pair(3, 0, "检查日期：", dtpJCRQ);
    pair(3, 2, "时间：", EdtJCSJ);
    pair(3, 4, "检查医师：", pickJCYS, 3);
    auto *entryButtons = new QHBoxLayout;
    entryButtons->addStretch();
    entryButtons->addWidget(sbSave);
    entryButtons->addWidget(sbCancel);
    // The save and cancel buttons span all eight columns and are pushed to the right.
    entryGrid->addLayout(entryButtons, 4, 0, 1, 8);
    // Only the widget columns (1, 3, 5, 7) stretch; the label columns keep their natural width.
    for (int c = 1; c < 8; c += 2)
        entryGrid->setColumnStretch(c, 1);

    // List panel
    auto *listPanel = new QGroupBox(QStringLiteral("已预约患者列表"), this);
    listPanel->setObjectName(QStringLiteral("pnlList"));
    // Keyed by sID: currentKey() is what storeBooking updates and what BookingToExam receives.
    m_model = new sql::EditableTableModel(this);
    m_model->setTable(m_db, QStringLiteral("PatientInfo"), QStringLiteral("sID"));
    // The headers and the shown columns come from one table, so a column added to ListColumns is
    // titled and shown together.
    QStringList shown;
    for (const ListColumn &c : ListColumns) {
        shown << QString::fromLatin1(c.name);
        m_model->setHeader(QString::fromLatin1(c.name), QString::fromUtf8(c.title));
    }
    m_model->setDisplayColumns(shown);
    // The list's delete asks first with the patient's name; only Yes lets the row go, while No or
    // Cancel keeps it.
    m_model->setBeforeDelete([](sql::EditableTableModel &m) {
        return AskYesNoCancel(BookingTexts::deleteQuestion(textOf(m.value(QStringLiteral("xm")))),
                              ConfirmCaption) == ui::Yes;
    });
    // sbOKClick clears this handler around its select, so a failed search stays silent.
    m_model->setErrorHandler(&showBookingError);
    DBG1 = new QTableView(listPanel);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    DBG1->setModel(m_model);
    // The list cannot be edited in place; changes go through the entry group and sbSave.
    DBG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG1->setAlternatingRowColors(true);
    {
        QPalette p = DBG1->palette();
        // The alternate row colour is given as a Windows colour value and converted by
        // ui::colorFromWinColor.
        p.setColor(QPalette::AlternateBase, ui::colorFromWinColor(15658734));
        DBG1->setPalette(p);
    }
    DBG1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBG1->verticalHeader()->setDefaultSectionSize(22);
    DBN1 = new ui::RecordNavigator(listPanel);
    DBN1->setObjectName(QStringLiteral("DBN1"));
    DBN1->setCaptions(ui::RecordNavigator::standardCaptions());
    DBN1->setModel(m_model);
    DBN1->setView(DBG1);
    // These four navigator buttons are hidden; new and changed bookings are entered in the entry
    // group instead.
    for (auto hidden : {ui::RecordNavigator::Insert, ui::RecordNavigator::Edit,
                        ui::RecordNavigator::Post, ui::RecordNavigator::Cancel})
        DBN1->button(hidden)->hide();
    auto *listLayout = new QVBoxLayout(listPanel);
    listLayout->addWidget(DBG1, 1);
    listLayout->addWidget(DBN1);

    // Detail panel
    auto *detailPanel = new QGroupBox(QStringLiteral("患者信息"), this);
    detailPanel->setObjectName(QStringLiteral("pnlDetail"));
    auto *detailGrid = new QGridLayout(detailPanel);
    int line = 0;
    // One label per line, then one value label per named column; its object name is "lb" plus the
    // column, for example "lbxm".
    for (const DetailLine &d : DetailLines) {
        detailGrid->addWidget(label(d.label, detailPanel), line, 0);
        auto *values = new QHBoxLayout;
        for (const char *column : d.columns) {
            if (!column)
                continue;
            auto *value = new QLabel(detailPanel);
            value->setObjectName(QStringLiteral("lb") + QString::fromLatin1(column));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_detail.insert(QString::fromLatin1(column), value);
            values->addWidget(value);
        }
        values->addStretch();
        detailGrid->addLayout(values, line++, 1);
    }
    // Both start disabled; updateListButtons enables them once the list has rows.
    sbJiuZhen = button("sbJiuZhen", QStringLiteral("患者转入就诊(&Z)"), detailPanel);
    sbEdit = button("sbEdit", QStringLiteral("修改预约信息(&X)"), detailPanel);
    sbJiuZhen->setEnabled(false);
    sbEdit->setEnabled(false);
    // An empty stretching row pushes the two buttons to the foot of the panel.
    detailGrid->setRowStretch(line++, 1);
    detailGrid->addWidget(sbJiuZhen, line++, 0, 1, 2);
    detailGrid->addWidget(sbEdit, line, 0, 1, 2);
    detailGrid->setColumnStretch(1, 1);
    detailPanel->setMinimumWidth(240);

    // The search and entry groups sit on top; the list and detail panels share the lower part,
    // where the list takes the spare width.
    auto *upper = new QWidget(this);
    upper->setObjectName(QStringLiteral("pnlTop"));
    auto *upperRow = new QHBoxLayout(upper);
    upperRow->setContentsMargins(0, 0, 0, 0);
    upperRow->addWidget(searchGroup);
    upperRow->addWidget(entryGroup, 1);
    auto *lower = new QHBoxLayout;
    lower->addWidget(listPanel, 1);
    lower->addWidget(detailPanel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(upper);
    main->addLayout(lower, 1);

    // The time-slot picker floats over the screen.
    pnlTime = new QFrame(this);
    // pnlTime is a child of the dialog but in no layout, so it floats above the other widgets;
    // ShowTimePicker moves it and raises it.
    pnlTime->setObjectName(QStringLiteral("pnlTime"));
    pnlTime->setFrameShape(QFrame::Box);
    pnlTime->setAutoFillBackground(true);
    // Row 0 holds the headings; rows 1 to 8 of the 6 columns hold 48 slots, whose text comes from
    // BookingSlotTime(column, row).
    sgTime = new QTableWidget(9, 6, pnlTime);
    sgTime->setObjectName(QStringLiteral("sgTime"));
    sgTime->horizontalHeader()->hide();
    sgTime->verticalHeader()->hide();
    sgTime->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgTime->setSelectionMode(QAbstractItemView::SingleSelection);
    sgTime->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgTime->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgTime->setFont(QFont(QStringLiteral("黑体")));
    for (int c = 0; c < 6; ++c)
        sgTime->setColumnWidth(c, 35);
    for (int r = 0; r < 9; ++r)
        sgTime->setRowHeight(r, 20);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 9; ++r) {
            // Heading cells are enabled but not selectable and use the button background, so they
            // read as headers rather than slots.
            auto *item = new QTableWidgetItem(r == 0 ? QString() : BookingSlotTime(c, r));
            item->setTextAlignment(Qt::AlignCenter);
            if (r == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(palette().button());
            }
            sgTime->setItem(r, c, item);
        }
    // The two headings are placed over the middle of the first three and of the last three
    // columns.
    sgTime->item(0, 1)->setText(QStringLiteral("上午"));
    sgTime->item(0, 4)->setText(QStringLiteral("下午"));
    // Wide enough for every slot at the font's real width, never narrower than the grid's cells.
    const int cellWidth = qMax(35, sgTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 18);
    // For example, if "00:00" is 20 px wide, 20 + 18 = 38 > 35, so every column becomes 38 px; if
    // it is 15 px, the floor of 35 holds.
    for (int c = 0; c < 6; ++c)
        sgTime->setColumnWidth(c, cellWidth);
    // The same for rows: font height plus 4, never below 20.
    const int cellHeight = qMax(20, sgTime->fontMetrics().height() + 4);
    for (int r = 0; r < 9; ++r)
        sgTime->setRowHeight(r, cellHeight);
    // The grid sits 2 px inside the frame and is 2 px larger than its cells, so no scroll bar is
    // needed.
    sgTime->setGeometry(2, 2, 6 * cellWidth + 2, 9 * cellHeight + 2);
    // With 35 × 20 cells the grid is 212 × 182; plus 4 that gives 216 × 186, so the floors of 218
    // × 189 win. Larger fonts make the panel grow past them.
    pnlTime->resize(qMax(218, sgTime->width() + 4), qMax(189, sgTime->height() + 4));
    pnlTime->hide();
    // A click on a slot writes its time into the edit that opened the picker.
    connect(sgTime, &QTableWidget::cellClicked, this, &TFrmBookingCheck::sgTimeClick);

    // Behaviour of the controls
    for (QLineEdit *e : {EdtStartTime, EdtEndTime, EdtJCSJ})
        e->installEventFilter(this);
    // A mouse press on these hides the picker (see eventFilter). The time edits listed above are
    // watched for focus, so that the picker opens under them.
    for (QWidget *w : {static_cast<QWidget *>(searchGroup), static_cast<QWidget *>(entryGroup),
                       static_cast<QWidget *>(DBG1->viewport()), static_cast<QWidget *>(detailPanel),
                       static_cast<QWidget *>(listPanel)})
        w->installEventFilter(this);
    // Entry fields are watched for focus colouring and for Enter or Down moving to the next field;
    // an editable combo's inner line edit is watched too, because that is what takes focus and
    // keys.
    const QList<QWidget *> entry = {cmbJCS,   EdtPXM,  cmbXB,   EdtNL,   cmbNLDW, cmbChuZhen,
                                    cmbBingqu, cmbSQKS, EdtLCZD, EdtJCXM, dtpJCRQ, EdtJCSJ,
                                    EdtJCYS,  cmbSQYS};
    for (QWidget *w : entry) {
        w->installEventFilter(this);
        if (auto *c = qobject_cast<QComboBox *>(w); c && c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    }
    // Typing a name turns the save button on or off.
    connect(EdtPXM, &QLineEdit::textChanged, this, &TFrmBookingCheck::UpdateBookingSaveButton);
    // A new department reloads the requesting doctors from the dictionary.
    connect(cmbSQKS, &QComboBox::currentTextChanged, this, &TFrmBookingCheck::cmbSQKSChange);
    connect(sbOK, &QPushButton::clicked, this, &TFrmBookingCheck::sbOKClick);
    connect(sbSave, &QPushButton::clicked, this, &TFrmBookingCheck::sbSaveClick);
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbEdit, &QPushButton::clicked, this, &TFrmBookingCheck::sbEditClick);
    connect(sbJiuZhen, &QPushButton::clicked, this, &TFrmBookingCheck::sbJiuZhenClick);
    // Every change of current row refreshes the detail labels and both list buttons.
    connect(m_model, &sql::EditableTableModel::currentRowChanged, this, [this] {
        showDetail();
        updateListButtons(true);
    });
    // A closed list, for example after a failed search, turns off both list buttons, blanks the
    // details and ends any edit in progress, so the next save inserts.
    connect(m_model, &sql::EditableTableModel::stateChanged, this,
            [this](sql::EditableTableModel::State state) {
                if (state == sql::EditableTableModel::State::Inactive) {
                    sbJiuZhen->setEnabled(false);
                    sbEdit->setEnabled(false);
                    m_saveTag = 0;
                    showDetail();
                }
            });
    // After a removal only the examination button is re-checked; the edit button keeps its state.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { updateListButtons(false); });
    // The given widths at least, wider where a value or title would be cut short.
    DBG1->horizontalHeader()->setResizeContentsPrecision(50);
    // After each reload the columns are first sized to their contents and then raised to the
    // table's width. For example, lczd at 200 px becomes 312, and lczd at 400 px stays 400.
    // Columns with width 0, or with no view column (-1), keep their content width.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        DBG1->resizeColumnsToContents();
        for (const ListColumn &c : ListColumns)
            if (c.width > 0)
                if (const int v = m_model->viewColumn(QString::fromLatin1(c.name)); v >= 0)
                    DBG1->setColumnWidth(v, qMax(c.width, DBG1->columnWidth(v)));
    });
    // The search button has the initial focus, so Enter or Space runs the search.
    sbOK->setFocus();
    resize(1000, 700);
}

TFrmBookingCheck::~TFrmBookingCheck() = default;

// The text of the detail label for a column, or an empty string for a column with no label, such
// as "jcs".
QString TFrmBookingCheck::detailText(const QString &column) const
{
    const QLabel *l = m_detail.value(column);
    return l ? l->text() : QString();
}

// A dictionary that cannot be read gives an empty list instead of an error, so the screen still
// opens.
QStringList TFrmBookingCheck::LoadBookingDictItems(const QString &dictName)
{
    try {
        return LoadDictItems(m_db, dictName);
    } catch (const std::exception &) {
        return {}; // a list that cannot be read stays empty; typing still works
    }
}

// Called on the first show and after each successful save, so dictionaries are read again each
// time. Defaults from the dictionaries apply only when useDictDefaults is set, and a doctorIsUser
// setting overrides the examining doctor default with the user's name.
void TFrmBookingCheck::ResetBookingFields()
{
    const EntryDefaults &d = m_context.defaults;
    const auto fill = [this](QComboBox *combo, const QString &dict) {
        // Signals are blocked while refilling, so cmbSQKS does not reload doctors for each
        // intermediate text.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(LoadBookingDictItems(dict));
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
    };
    const auto defaultOf = [&d](const QString &dict) {
        // With defaults off every default is empty, and selectText then leaves an editable combo
        // with empty text.
        return d.useDictDefaults ? DictDefaultValue(d.dictDefaults, dict) : QString();
    };
    fill(cmbJCS, QStringLiteral("检查室"));
    selectText(cmbJCS, defaultOf(QStringLiteral("检查室")));
    fill(cmbBingqu, QStringLiteral("病区"));
    selectText(cmbBingqu, defaultOf(QStringLiteral("病区")));
    // The department gets its items but no default.
    fill(cmbSQKS, QStringLiteral("科别"));
    pickLCZD->setItems(LoadBookingDictItems(QStringLiteral("临床诊断")));
    pickJCXM->setItems(LoadBookingDictItems(QStringLiteral("检查部位")));
    pickJCYS->setItems(LoadBookingDictItems(QStringLiteral("检查医师")));

    EdtPXM->clear();
    cmbXB->setCurrentIndex(-1);
    cmbChuZhen->setCurrentIndex(-1);
    // The department always starts empty, with every requesting doctor to choose from.
    cmbSQKS->setCurrentIndex(-1);
    cmbSQKS->setEditText(QString());
    // Called directly because the department's signal was blocked during the fill; this loads the
    // doctor list for an empty department.
    cmbSQKSChange();
    EdtLCZD->setText(defaultOf(QStringLiteral("临床诊断")));
    EdtJCXM->setText(defaultOf(QStringLiteral("检查部位")));
    EdtJCSJ->clear();
    EdtJCYS->setText(defaultOf(QStringLiteral("检查医师")));
    cmbSQYS->setCurrentIndex(-1);
    cmbSQYS->setEditText(QString());
    EdtNL->clear();
    cmbNLDW->setCurrentIndex(-1);
    // Runs after the dictionary default, so the user's name wins.
    if (d.doctorIsUser)
        EdtJCYS->setText(d.userName);
    sbSave->setEnabled(false);
}

// Reloads cmbSQYS with the doctors whose dictionary description matches the trimmed department. A
// read error leaves the list empty, and the doctor text already shown is put back after the
// refill.
void TFrmBookingCheck::cmbSQKSChange()
{
    QStringList doctors;
    try {
        doctors = LoadDictItemsByDesc(m_db, QStringLiteral("申请医师"), cmbSQKS->currentText().trimmed());
    } catch (const std::exception &) {
    }
    const QString text = cmbSQYS->currentText();
    const QSignalBlocker block(cmbSQYS);
    cmbSQYS->clear();
    cmbSQYS->addItems(doctors);
    cmbSQYS->setEditText(text);
    UpdateBookingSaveButton();
}

void TFrmBookingCheck::UpdateBookingSaveButton()
{
    // The name is the only field needed to save; a name of only spaces keeps the button disabled.
    sbSave->setEnabled(!EdtPXM->text().trimmed().isEmpty());
}

// Searches the bookings of the chosen day, ordered by time. The filter always holds the state and
// the date; a name adds a contains match, and the two time edits add a range. Typed text goes only
// into bound parameters, never into the SQL. For example, a name plus both times gives four
// parameters.
void TFrmBookingCheck::sbOKClick()
{
    QString filter = QStringLiteral("ZT1 = '0' AND YYRQ = ?");
    QVariantList params{dtpStartTime->date().toString(IsoDate)};
    const QString name = EdtXM->text();
    if (!name.isEmpty()) {
        filter += QStringLiteral(" AND xm LIKE ? ESCAPE '\\'");
        // ContainsLikePattern builds the pattern for the LIKE, whose escape character is the
        // backslash named in the filter.
        params << ContainsLikePattern(name);
    }
    // A range needs both ends; one end alone is no range.
    if (!EdtStartTime->text().isEmpty() && !EdtEndTime->text().isEmpty()) {
        filter += QStringLiteral(" AND YYSJ >= ? AND YYSJ <= ?");
        params << EdtStartTime->text() << EdtEndTime->text();
    }
    // The list is closed before the filter changes, and a select follows.
    m_model->close();
    m_model->setFilter(filter, params);
    m_model->setOrderBy(QStringLiteral("YYSJ"));
    // A failed search leaves the list closed; the buttons that need it say so.
    m_model->setErrorHandler({});
    // After a failure the list is closed again, so it ends Inactive and the stateChanged handler
    // clears the buttons and details; the normal error handler comes back afterwards.
    try {
        m_model->select();
    } catch (const std::exception &) {
        m_model->close();
    }
    m_model->setErrorHandler(&showBookingError);
}

// Writes the entry group as one booking inside a transaction; commit is reached only when every
// step succeeded, and any failure throws to sbSaveClick. columns and values are parallel lists,
// and each change keeps them in step.
void TFrmBookingCheck::storeBooking(bool editing)
{
    QStringList columns{QStringLiteral("jcs"),    QStringLiteral("xm"),   QStringLiteral("xb"),
                        QStringLiteral("nldw"),   QStringLiteral("ChuZhen"),
                        QStringLiteral("bingqu"), QStringLiteral("sqks"), QStringLiteral("lczd"),
                        QStringLiteral("jcxm"),   QStringLiteral("YYRQ"), QStringLiteral("YYSJ"),
                        QStringLiteral("jcys"),   QStringLiteral("sqys"), QStringLiteral("ZT1"),
                        QStringLiteral("YYUserName")};
    // Same order as columns: ZT1 gets BookingState, and YYUserName gets the user from the context.
    QVariantList values{cmbJCS->currentText(),   EdtPXM->text(),      cmbXB->currentText(),
                        cmbNLDW->currentText(),  cmbChuZhen->currentText(),
                        cmbBingqu->currentText(), cmbSQKS->currentText(), EdtLCZD->text(),
                        EdtJCXM->text(),          dtpJCRQ->date().toString(IsoDate),
                        EdtJCSJ->text(),          EdtJCYS->text(),     cmbSQYS->currentText(),
                        QString::fromLatin1(BookingState), m_context.defaults.userName};
    // An age is stored only when it reads as a number; a fraction is no age and fails the save.
    const QString age = EdtNL->text().trimmed();
    // For example, "35" stores nl = 35 and "3.5" throws. Text that is empty or not a number leaves
    // nl out entirely, so an edit keeps the stored age and a new booking stores none.
    if (IsFloatText(age)) {
        if (!IsIntegerText(age))
            throw std::runtime_error("age with a fraction");
        columns << QStringLiteral("nl");
        values << age.toInt();
    }
    sql::Transaction tx(m_db);
    if (editing) {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral(" = ?");
        // The key goes last to match the WHERE's sID placeholder.
        values << m_model->currentKey();
        // Updates only the current row, and only while it is still a booking. Any count but 1, for
        // example 0 when the row was deleted or changed state meanwhile, fails the save.
        if (m_db.execute(QStringLiteral("UPDATE PatientInfo SET %1 WHERE sID = ? AND ZT1 = '0'")
                             .arg(sets.join(QStringLiteral(", "))),
                         values) != 1)
            throw std::runtime_error("booking gone");
    } else {
        // Numbered and inserted in one transaction, so two workstations never share a number.
        const QString number = NewBookingNumber(m_db, m_records.today());
        // Without a number nothing is inserted.
        if (number.isEmpty())
            throw std::runtime_error("no booking number");
        // Prepending to both lists keeps jcbh paired with its number.
        columns.prepend(QStringLiteral("jcbh"));
        values.prepend(number);
        // One "?" per column, so the placeholders always match the value count.
        m_db.execute(QStringLiteral("INSERT INTO PatientInfo (%1) VALUES (%2)")
                         .arg(columns.join(QStringLiteral(", ")),
                              QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                     values);
    }
    tx.commit();
}

// Saves the entry group as a new booking, or as a change to the current row when m_saveTag is 1. A
// closed list refuses the save with a message. Whether the save succeeds or fails, the list is
// enabled again and m_saveTag returns to 0, so after a failed edit the fields keep their text and
// a second save inserts.
void TFrmBookingCheck::sbSaveClick()
{
    if (!m_model->isActive()) {
        ShowInfo(BookingTexts::notOpenForSave());
        return;
    }
    const bool editing = m_saveTag == 1;
    try {
        storeBooking(editing);
        // Back to the row that was current; a list that was empty starts at its first row.
        m_model->refresh();
        // A refresh that leaves no current row while rows exist moves to the first one.
        if (m_model->currentRow() < 0 && !m_model->isEmpty())
            m_model->setCurrentRow(0);
        ShowInfo(BookingTexts::saved());
        ResetBookingFields();
    } catch (const std::exception &) {
        ShowError(BookingTexts::saveFailed());
    }
    setListEnabled(true);
    m_saveTag = 0;
}

// Copies the current booking into the entry group for editing. The list is disabled so the current
// row, whose key storeBooking updates, cannot change before the save. Editable combos take the
// stored text as it is; fixed-list combos go through selectText and show nothing for unknown
// values.
void TFrmBookingCheck::sbEditClick()
{
    if (!m_model->isActive()) {
        ShowInfo(BookingTexts::notOpenForEdit());
        return;
    }
    if (m_model->isEmpty() || m_model->currentRow() < 0) {
        ShowInfo(BookingTexts::noneForEdit());
        return;
    }
    setListEnabled(false);
    m_saveTag = 1;
    const auto v = [this](const char *column) { return textOf(m_model->value(QLatin1String(column))); };
    cmbJCS->setEditText(v("jcs"));
    EdtPXM->setText(v("xm"));
    selectText(cmbXB, v("xb"));
    EdtNL->setText(v("nl"));
    selectText(cmbNLDW, v("nldw"));
    selectText(cmbChuZhen, v("ChuZhen"));
    cmbBingqu->setEditText(v("bingqu"));
    cmbSQKS->setEditText(v("sqks"));
    EdtLCZD->setText(v("lczd"));
    EdtJCXM->setText(v("jcxm"));
    // Only the first ten characters are read, so a stored time after the date is ignored; a date
    // that cannot be read leaves the picker unchanged.
    if (const QDate day = QDate::fromString(v("YYRQ").left(10), IsoDate); day.isValid())
        dtpJCRQ->setDate(day);
    EdtJCSJ->setText(v("YYSJ"));
    EdtJCYS->setText(v("jcys"));
    cmbSQYS->setEditText(v("sqys"));
    // The name was just set, so the save button follows it.
    UpdateBookingSaveButton();
    cmbJCS->setFocus();
}

// After a Yes, hands the current booking's key to BookingToExam, which returns the new examination
// number through number. Either failure result shows its message and keeps the dialog open; on
// success the exam is opened through the context callback, if one is set, and the dialog closes
// with accept.
void TFrmBookingCheck::sbJiuZhenClick()
{
    if (!m_model->isActive()) {
        ShowInfo(BookingTexts::notOpenForExam());
        return;
    }
    if (m_model->isEmpty() || m_model->currentRow() < 0) {
        ShowInfo(BookingTexts::noneForExam());
        return;
    }
    if (AskYesNoCancel(BookingTexts::examQuestion(textOf(m_model->value(QStringLiteral("xm")))),
                       ConfirmCaption) != ui::Yes)
        return;
    QString number;
    switch (m_records.BookingToExam(m_model->currentKey().toLongLong(), &number)) {
    case ExamRecords::RegisterResult::NoNumber:
        ShowError(BookingTexts::noExamNumber());
        return;
    case ExamRecords::RegisterResult::InsertFailed:
        ShowError(BookingTexts::examFailed());
        return;
    case ExamRecords::RegisterResult::Registered:
        break;
    }
    if (m_context.openExam)
        m_context.openExam(number);
    accept();
}

// Places the slot grid 2 px below the target edit, in dialog coordinates, and remembers the target
// for sgTimeClick.
void TFrmBookingCheck::ShowTimePicker(QLineEdit *target)
{
    // For example, with a 1000 px wide dialog and a 218 px panel, x is clamped to at most 782; an
    // edit at x = 900 gets the panel at 782.
    QPoint at = target->mapTo(this, QPoint(0, target->height() + 2));
    // Kept inside the window, so that the slots of the lowest edit can still be reached.
    at.setX(qBound(0, at.x(), qMax(0, width() - pnlTime->width())));
    at.setY(qBound(0, at.y(), qMax(0, height() - pnlTime->height())));
    pnlTime->move(at);
    m_timeTarget = target;
    pnlTime->show();
    pnlTime->raise();
}

// Row 0 is the heading row, so clicks there are ignored, and the picker stays open.
void TFrmBookingCheck::sgTimeClick(int row, int column)
{
    if (row < 1)
        return; // the heading row holds no slot
    if (m_timeTarget)
        m_timeTarget->setText(BookingSlotTime(column, row));
    pnlTime->hide();
}

// With both false, only the examination button is updated; the edit button keeps its state.
void TFrmBookingCheck::updateListButtons(bool both)
{
    const bool rows = m_model->isActive() && !m_model->isEmpty();
    sbJiuZhen->setEnabled(rows);
    if (both)
        sbEdit->setEnabled(rows);
}

// With no active list or no current row, every label is blanked instead of showing stale values.
void TFrmBookingCheck::showDetail()
{
    const bool row = m_model->isActive() && m_model->currentRow() >= 0;
    for (auto it = m_detail.cbegin(); it != m_detail.cend(); ++it)
        it.value()->setText(row ? textOf(m_model->value(it.key())) : QString());
}

// Used to lock the list while an edit is in progress.
void TFrmBookingCheck::setListEnabled(bool enabled)
{
    DBG1->setEnabled(enabled);
    DBN1->setEnabled(enabled);
}

// Only the first show resets the fields and searches the start date, which is today; later shows
// keep the fields and the list as they were.
void TFrmBookingCheck::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        ResetBookingFields();
        sbOKClick();
        sbOK->setFocus();
    }
}

// Each activation switches to the input method named by the favorIME callback, if one is set.
bool TFrmBookingCheck::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_context.favorIME)
        ActivateFavorIME(m_context.favorIME());
    return QDialog::event(event);
}

// The field being typed in stands out in the tooltip colour.
static void markFocus(QWidget *widget, bool focused)
{
    // Only line edits, combos and date edits are coloured; labels, groups and the list pass
    // through unchanged.
    if (!widget || !(qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget)
                     || qobject_cast<QDateEdit *>(widget)))
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, focused ? QColor(0xff, 0xff, 0xe1) : QColor(Qt::white));
    widget->setPalette(p);
}

// The one filter for the picker, focus colouring and key navigation on every watched widget.
bool TFrmBookingCheck::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Presses in line edits and combos leave the picker open, so typing in a time edit does
        // not close it.
        if (widget && !qobject_cast<QLineEdit *>(widget) && !widget->inherits("QComboBox"))
            pnlTime->hide();
        break;
    case QEvent::FocusIn:
        // Focus on either search time edit or on the examination time edit opens the picker under
        // it.
        if (watched == EdtStartTime || watched == EdtEndTime || watched == EdtJCSJ)
            ShowTimePicker(static_cast<QLineEdit *>(watched));
        markFocus(widget, true);
        break;
    case QEvent::FocusOut:
        markFocus(widget, false);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Down moves on only in plain line edits; inside a combo or a MultiValuePicker it is left
        // to that widget. Enter moves on everywhere, and the key is consumed.
        const bool downInEdit = key == Qt::Key_Down && qobject_cast<QLineEdit *>(widget)
                                && !qobject_cast<QComboBox *>(widget->parentWidget())
                                && !qobject_cast<MultiValuePicker *>(widget->parentWidget());
        if (enter || downInEdit) {
            focusNextChild();
            return true;
        }
        break;
    }
    default:
        break;
    }
    // All other events, and keys not handled above, go on as normal.
    return QDialog::eventFilter(watched, event);
}
