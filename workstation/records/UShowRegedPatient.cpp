/*
 * Lists registered examinations from PatientInfo for a date range, an optional examined flag and a
 * name, and lets the user pick one, register a new patient or edit the selected one. openList
 * builds a fixed column list once, runs the query into RegisteredListModel and remembers the WHERE
 * text and parameters. After a registration or an edit, reopenAt runs that same search again and
 * returns to the same record by sID. The first showing lists today's examinations. When the dialog
 * is accepted, ShowRegisteredList passes the current jcbh to ExamRecordController::OpenPatient.
 */
#include "workstation/records/UShowRegedPatient.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "common/MultiValuePicker.h"
#include "common/UPatientInfo.h"
#include "platform/sql/Database.h"
#include "platform/sql/SnapshotModel.h"
#include "platform/ui/WinColor.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/LikePattern.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace RegisteredListTexts {
QString nothingFound() { return QStringLiteral("查询不到您指定的患者登记信息，请您修改查询条件！"); }
QString searchFailed() { return QStringLiteral("查询数据失败！"); }
QString noNumber() { return QStringLiteral("错误，获取检查编号失败，无法保存预约登记记录。"); }
QString registerFailed() { return QStringLiteral("保存患者登记信息失败！"); }
QString editFailed() { return QStringLiteral("修改患者登记信息失败！"); }
QString editCaption() { return QStringLiteral("请您修改患者资料"); }
QString found(int count) { return QStringLiteral("共查找到%1位符合条件的患者").arg(count); }
QString position(int row, int count) { return QStringLiteral("第%1位患者,共%2位。").arg(row).arg(count); }
} // namespace RegisteredListTexts

namespace {

// Both the date pickers' display and the query bounds on jcsj use this form.
const QString IsoDate = QStringLiteral("yyyy-MM-dd");

// One grid column: the PatientInfo column name and its header title.
struct GridColumn
{
    const char *name;
    const char *title; // nullptr: the column name shows
};

// The grid in order. Columns the table does not have are listed empty, so that the grid keeps
// its layout whatever the database holds.
const GridColumn Columns[] = {
    {"jcbh", "编号"},        {"jcbh1", "检查号"},     {"JCF", "检查否"},       {"xm", "姓名"},
    {"xb", "性别"},          {"zb", "诊别"},          {"zyh", "住院号"},       {"sqks", "申请科室"},
    {"sqys", "申请医师"},    {"nl", "年龄"},          {"nldw", ""},            {"jcxm", "检查项目"},
    {"fb", "费别"},          {"sjyy", "送检医院"},    {"bingqu", "病区"},      {"zzys", "转诊医师"},
    {"cwh", "床位号"},       {"yyjcsj", "预约检查时间"}, {"sysDate", "登记时间"}, {"BloodType", "血型"},
    {"jcs", "检查室"},       {"jcys", nullptr},       {"jchs", "检查护士"},    {"birthday", "出生日期"},
    {"bgys", nullptr},       {"brzs", nullptr},       {"lczd", nullptr},       {"lxdz", nullptr},
    {"lxdh", nullptr},       {"gzdw", nullptr},       {"dwdz", nullptr},       {"yzbm", nullptr},
    {"EMail", nullptr},      {"sbkh", nullptr},       {"ysk", nullptr},        {"sjk", nullptr},
    {"jcsj", nullptr},       {"djsj", nullptr},       {"aphoto", nullptr},     {"picserver", nullptr},
    {"picdir", nullptr},     {"picFTPserver", nullptr}, {"picFTPdir", nullptr}, {"blzd", nullptr},
    {"YunCi", nullptr},      {"blh", "病理号"},       {"ChanCi", nullptr},     {"FirstYueJing", nullptr},
    {"LastYueJing", nullptr}, {"OD", nullptr},        {"OS", nullptr},         {"YaoWu", nullptr},
};

// The list's rows: names of examinations never saved on the main window in red bold, every
// second row shaded.
class RegisteredListModel final : public sql::SnapshotModel
{
public:
    using sql::SnapshotModel::SnapshotModel;

    // Odd rows get the shaded background first. In the xm column, red text and a bold font apply
    // only when the row's jcf holds NotExaminedMark. Every other role falls through to the
    // snapshot model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::BackgroundRole && index.row() % 2 == 1)
            return ui::colorFromWinColor(15658734);
        // The name column is found by name, case-insensitively, so its place in the select list
        // does not matter.
        const bool name = result().columns.value(index.column()).compare(QLatin1String("xm"), Qt::CaseInsensitive) == 0;
        if (name && (role == Qt::ForegroundRole || role == Qt::FontRole)
            && value(index.row(), QStringLiteral("jcf")).toString() == NotExaminedMark()) {
            if (role == Qt::ForegroundRole)
                return QColor(Qt::red);
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return sql::SnapshotModel::data(index, role);
    }
};

// The columns whose dictionary default a new registration starts with (the others start empty).
const char *const DefaultedColumns[] = {"zb",   "sqks", "fb",   "lczd",      "fzjc", "bingqu",
                                        "jcys", "sqys", "mzys", "mzfs",      "jcxm", "blzd",
                                        "brzs", "BloodType", "zzys", "zhiye", "jcs"};

// Gives the dictionary of a registration column. sqys is mapped directly. Other columns take the
// dictionary of their PatientInfoFields entry. A column with no entry, or an entry without a
// dictionary, gives an empty name.
QString dictionaryOf(const QString &column)
{
    if (column == QLatin1String("sqys"))
        return QStringLiteral("申请医师");
    for (const PatientField &f : PatientInfoFields())
        if (column == QLatin1String(f.column))
            return f.dictionary ? QString::fromUtf8(f.dictionary) : QString();
    return {};
}

} // namespace

TFrmShowRegedPatient::TFrmShowRegedPatient(sql::Database &db, ExamRecords &records,
                                           const EntryDefaults &defaults, QWidget *parent)
    : QDialog(parent), m_db(db), m_records(records), m_defaults(defaults)
{
    setObjectName(QStringLiteral("FrmShowRegedPatient"));
    setWindowTitle(QStringLiteral("已登记患者信息"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    sbSelect = button("sbSelect", QStringLiteral("选择该患者"));
    spbExit = button("spbExit", QStringLiteral("取消退出(&X)"));
    sbNewPatient = button("sbNewPatient", QStringLiteral("新患者登记"));
    sbEditPatient = button("sbEditPatient", QStringLiteral("修改患者信息"));
    sbOK = button("sbOK", QStringLiteral("检索(&S)"));
    btnExit = button("btnExit", QStringLiteral("退出(&X)"));

    // Both pickers start on the records' today, so the first manual search covers the same day as
    // the automatic list.
    const QDate today = m_records.today();
    const auto datePicker = [this, today](const char *name) {
        auto *d = new QDateEdit(today, this);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(IsoDate);
        return d;
    };
    dtpStartTime = datePicker("dtpStartTime");
    dtpEndTime = datePicker("dtpEndTime");
    EdtXM = new QLineEdit(this);
    EdtXM->setObjectName(QStringLiteral("EdtXM"));
    EdtXM->setMaxLength(10);
    EdtXM->setMinimumWidth(110);
    EdtXM->setMaximumWidth(160);
    cmbJCF = new QComboBox(this);
    cmbJCF->setObjectName(QStringLiteral("cmbJCF"));
    // Index 0 means no filter. The other two entries are the exact jcf texts the search compares
    // with.
    cmbJCF->addItems({QStringLiteral("全部"), NotExaminedMark(), ExaminedMark()});
    cmbJCF->setCurrentIndex(0);

    auto *commands = new QHBoxLayout;
    for (QPushButton *b : {sbSelect, spbExit, sbNewPatient, sbEditPatient})
        commands->addWidget(b);
    commands->addStretch();
    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("介于"), this));
    search->addWidget(dtpStartTime);
    search->addWidget(new QLabel(QStringLiteral("和"), this));
    search->addWidget(dtpEndTime);
    auto *nameLabel = new QLabel(QStringLiteral("患者，姓名(&N)："), this);
    nameLabel->setBuddy(EdtXM);
    search->addWidget(nameLabel);
    search->addWidget(EdtXM);
    search->addWidget(cmbJCF);
    search->addWidget(sbOK);
    search->addWidget(btnExit);
    search->addStretch();

    m_model = new RegisteredListModel(this);
    // Titles are set by column name, not position. Columns with a null title show their column
    // name as header.
    for (const GridColumn &c : Columns)
        if (c.title)
            m_model->setHeader(QString::fromLatin1(c.name), QString::fromUtf8(c.title));
    DBG1 = new QTableView(this);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    DBG1->setModel(m_model);
    DBG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG1->verticalHeader()->setDefaultSectionSize(22);
    DBG1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBG1->horizontalHeader()->setResizeContentsPrecision(50);
    DBG1->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; padding: 2px; border: 0px; "
                       "border-right: 1px solid gray; border-bottom: 1px solid gray; }")
            .arg(ui::colorFromWinColor(15979463).name()));
    auto *gridPanel = new QGroupBox(QStringLiteral("已登记患者信息"), this);
    (new QVBoxLayout(gridPanel))->addWidget(DBG1);
    stbMain = new QLabel(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setFrameShape(QFrame::StyledPanel);

    auto *main = new QVBoxLayout(this);
    main->addLayout(commands);
    main->addLayout(search);
    main->addWidget(gridPanel, 1);
    main->addWidget(stbMain);
    resize(1000, 680);

    connect(sbOK, &QPushButton::clicked, this, &TFrmShowRegedPatient::sbOKClick);
    connect(sbSelect, &QPushButton::clicked, this, &TFrmShowRegedPatient::sbSelectClick);
    connect(DBG1, &QTableView::doubleClicked, this, &TFrmShowRegedPatient::sbSelectClick);
    connect(spbExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbNewPatient, &QPushButton::clicked, this, &TFrmShowRegedPatient::sbNewPatientClick);
    connect(sbEditPatient, &QPushButton::clicked, this, &TFrmShowRegedPatient::sbEditPatientClick);
    // Clearing the status on reset keeps it from showing a position in the old list.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, stbMain, &QLabel::clear);
    // Each change of current row writes the row's position into the status line.
    connect(DBG1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmShowRegedPatient::currentRowChanged);
}

TFrmShowRegedPatient::~TFrmShowRegedPatient() = default;

int TFrmShowRegedPatient::rowCount() const
{
    return m_model->rowCount();
}

QVariant TFrmShowRegedPatient::gridValue(int row, const QString &column) const
{
    return m_model->value(row, column);
}

QString TFrmShowRegedPatient::statusText() const
{
    return stbMain->text();
}

QString TFrmShowRegedPatient::currentExamNumber() const
{
    const int row = DBG1->currentIndex().row();
    // Row -1 means no current row, which gives an empty number. The stored number is trimmed of
    // surrounding spaces.
    return row < 0 ? QString() : m_model->value(row, QStringLiteral("jcbh")).toString().trimmed();
}

qint64 TFrmShowRegedPatient::currentSID() const
{
    const int row = DBG1->currentIndex().row();
    // 0 stands for no current row.
    return row < 0 ? 0 : m_model->value(row, QStringLiteral("sID")).toLongLong();
}

void TFrmShowRegedPatient::openList(const QString &where, const QVariantList &params)
{
    // The select list is built once per run of the program. sID comes first, so it becomes grid
    // column 0, which is hidden below.
    static const QString columns = [] {
        // Only our own constant names reach the statement; what the table lacks is selected empty.
        QStringList parts{QStringLiteral("sID")};
        for (const GridColumn &c : Columns) {
            static const QStringList missing = {
                QStringLiteral("sjyy"),      QStringLiteral("yyjcsj"),       QStringLiteral("jchs"),
                QStringLiteral("EMail"),     QStringLiteral("sbkh"),         QStringLiteral("djsj"),
                QStringLiteral("picserver"), QStringLiteral("picFTPserver"), QStringLiteral("picFTPdir"),
                QStringLiteral("blh"),       QStringLiteral("FirstYueJing"), QStringLiteral("YaoWu")};
            const QString name = QString::fromLatin1(c.name);
            // For example, sjyy is selected as "NULL AS sjyy", so the grid still has that column,
            // empty, while jcbh is selected as it is.
            parts << (missing.contains(name) ? QStringLiteral("NULL AS ") + name : name);
        }
        return parts.join(QStringLiteral(", "));
    }();
    // The filter is saved before the query runs. reopenAt therefore repeats this exact search,
    // including any ORDER BY appended to where.
    m_where = where;
    m_params = params;
    // Selection signals are blocked while the model resets and the first row becomes current, so
    // currentRowChanged cannot overwrite the status line. The line is set to the found count at
    // the end.
    DBG1->selectionModel()->blockSignals(true);
    try {
        // Rows whose ZT1 is '0' are left out. A null ZT1 counts as '1', so the row stays.
        m_model->setQuery(m_db,
                          QStringLiteral("SELECT %1 FROM PatientInfo WHERE IFNULL(ZT1,'1')<>'0' AND %2")
                              .arg(columns, where),
                          params);
    } catch (...) {
        // On failure the grid is emptied and the selection signals restored before the error goes
        // on to the caller.
        m_model->clear();
        DBG1->selectionModel()->blockSignals(false);
        throw;
    }
    DBG1->setColumnHidden(0, true);
    // No value or title cut short; the longest texts (addresses, folders) are capped.
    DBG1->resizeColumnsToContents();
    for (int c = 1; c < m_model->columnCount(); ++c)
        DBG1->setColumnWidth(c, qBound(40, DBG1->columnWidth(c), 260));
    if (m_model->rowCount() > 0)
        DBG1->setCurrentIndex(m_model->index(0, 1));
    DBG1->selectionModel()->blockSignals(false);
    stbMain->setText(RegisteredListTexts::found(m_model->rowCount()));
}

void TFrmShowRegedPatient::currentRowChanged(const QModelIndex &current)
{
    if (current.isValid())
        stbMain->setText(RegisteredListTexts::position(current.row() + 1, m_model->rowCount()));
}

void TFrmShowRegedPatient::ListToday()
{
    const QDate today = m_records.today();
    try {
        // The bounds are today and tomorrow, with tomorrow excluded, so any time of day on today's
        // date is included.
        openList(QStringLiteral("jcsj >= ? AND jcsj < ?"),
                 {today.toString(IsoDate), today.addDays(1).toString(IsoDate)});
    } catch (const std::exception &) {
        // Today's list is a convenience: the search still works.
    }
}

void TFrmShowRegedPatient::sbOKClick()
{
    // The end day is included whole and no more: rows dated the day after stay out.
    QString where = QStringLiteral("jcsj >= ? AND jcsj < ?");
    // For example, an end picker on day D sends D+1 as an exclusive bound, so all of day D is
    // included.
    QVariantList params{dtpStartTime->date().toString(IsoDate),
                        dtpEndTime->date().addDays(1).toString(IsoDate)};
    // Index 0 adds no filter. Otherwise jcf must equal the chosen mark text.
    if (cmbJCF->currentIndex() > 0) {
        where += QStringLiteral(" AND jcf = ?");
        params << cmbJCF->currentText();
    }
    // The name is matched as a substring through the pattern from ContainsLikePattern, with
    // backslash as the escape character. The results are then ordered with the highest sID first.
    const QString name = EdtXM->text().trimmed();
    if (!name.isEmpty()) {
        where += QStringLiteral(" AND xm LIKE ? ESCAPE '\\'");
        params << ContainsLikePattern(name);
    }
    where += QStringLiteral(" ORDER BY sID DESC");
    try {
        openList(where, params);
    } catch (const std::exception &) {
        ShowError(RegisteredListTexts::searchFailed());
        return;
    }
    // The nothing-found message appears only after a successful query. A failed query shows the
    // search error instead.
    if (m_model->rowCount() == 0)
        ShowInfo(RegisteredListTexts::nothingFound());
}

void TFrmShowRegedPatient::sbSelectClick()
{
    // Accepting needs a current row. Double-clicks also come here, so double-clicking an empty
    // grid does nothing.
    if (m_model->rowCount() > 0 && DBG1->currentIndex().isValid())
        accept();
}

int TFrmShowRegedPatient::runDialog(TFrmPatientInfo &dialog)
{
    // When m_runDialog is set, it runs the patient dialog in place of exec.
    return m_runDialog ? m_runDialog(dialog) : dialog.exec();
}

void TFrmShowRegedPatient::reopenAt(qint64 sID, int fallbackRow)
{
    // Before any list has been opened there is no search to repeat.
    if (m_where.isEmpty())
        return;
    try {
        openList(m_where, m_params);
    } catch (const std::exception &) {
        return;
    }
    int row = -1;
    for (int r = 0; r < m_model->rowCount() && row < 0; ++r)
        if (m_model->value(r, QStringLiteral("sID")).toLongLong() == sID)
            row = r;
    // When the record is gone, the earlier row position is used, clamped to the last row. For
    // example, position 7 with 5 rows selects row 4. With no rows, nothing is selected.
    if (row < 0)
        row = qMin(fallbackRow, m_model->rowCount() - 1);
    if (row >= 0)
        DBG1->setCurrentIndex(m_model->index(row, 1));
}

void TFrmShowRegedPatient::sbNewPatientClick()
{
    TFrmPatientInfo dialog(this);
    dialog.loadPickLists(m_db);
    QVariantMap start;
    // Dictionary defaults apply only to the columns listed in DefaultedColumns, and only when the
    // default is non-empty.
    if (m_defaults.useDictDefaults)
        for (const char *column : DefaultedColumns) {
            const QString name = QString::fromLatin1(column);
            const QString value = DictDefaultValue(m_defaults.dictDefaults, dictionaryOf(name));
            if (!value.isEmpty())
                start.insert(name, value);
        }
    // Inserted after the dictionary defaults, so it replaces any default for jcys.
    if (m_defaults.doctorIsUser)
        start.insert(QStringLiteral("jcys"), m_defaults.userName);
    start.insert(QStringLiteral("jcsj"), m_records.today().toString(IsoDate));
    // BirthDay and LastYueJing are present in the map with null values rather than absent from it.
    start.insert(QStringLiteral("BirthDay"), QVariant());
    start.insert(QStringLiteral("LastYueJing"), QVariant());
    dialog.fillFrom(start);
    if (m_defaults.doctorIsUser)
        if (auto *doctor = qobject_cast<QLineEdit *>(dialog.control(QStringLiteral("EdtJCYS")))) {
            // The examining doctor is the one logged in; the pick list must not add another.
            doctor->setReadOnly(true);
            if (auto *picker = qobject_cast<MultiValuePicker *>(doctor->parentWidget()))
                picker->picker()->setEnabled(false);
        }
    if (runDialog(dialog) != QDialog::Accepted)
        return;

    const int rowBefore = DBG1->currentIndex().row();
    const QVariantMap values = dialog.values();
    QString number;
    // RegisterExamRow passes the new number to the callback. The callback writes the dialog's
    // values, then marks the row with NotExaminedMark, and throws when the row was not written.
    const auto result = m_records.RegisterExamRow(&number, [this, &values](const QString &n) {
        if (!WritePatientInfoRow(m_db, n, values))
            throw std::runtime_error("registered row not written");
        m_db.execute(QStringLiteral("UPDATE PatientInfo SET jcf = ? WHERE jcbh = ?"),
                     {NotExaminedMark(), n});
    });
    switch (result) {
    case ExamRecords::RegisterResult::NoNumber:
        ShowInfo(RegisteredListTexts::noNumber());
        return;
    case ExamRecords::RegisterResult::InsertFailed:
        ShowError(RegisteredListTexts::registerFailed());
        return;
    case ExamRecords::RegisterResult::Registered:
        break;
    }
    // The record that was current before the list reloads is looked up by sID, with its earlier
    // row as fallback.
    reopenAt(currentSID(), rowBefore);
}

void TFrmShowRegedPatient::sbEditPatientClick()
{
    const QString number = currentExamNumber();
    if (number.isEmpty())
        return;
    // sID and row are taken before the dialog runs. The grid does not change until reopenAt.
    const qint64 sID = currentSID();
    const int rowBefore = DBG1->currentIndex().row();
    QVariantMap row;
    try {
        row = ReadPatientInfoRow(m_db, number);
    } catch (const std::exception &) {
        ShowError(RegisteredListTexts::editFailed());
        return;
    }
    // A number with no stored row ends silently, without a message.
    if (row.isEmpty())
        return;
    TFrmPatientInfo dialog(this);
    dialog.loadPickLists(m_db);
    dialog.fillFrom(row);
    dialog.setWindowTitle(RegisteredListTexts::editCaption());
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        // A false result from WritePatientInfoRow takes the same error path as a thrown exception.
        if (!WritePatientInfoRow(m_db, number, dialog.values()))
            throw std::runtime_error("no row");
    } catch (const std::exception &) {
        ShowError(RegisteredListTexts::editFailed());
        return;
    }
    // The grid shows what was stored, on the same row.
    reopenAt(sID, rowBefore);
}

void TFrmShowRegedPatient::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The automatic today list runs only on the first showing. Later showings keep the last
    // search.
    if (!m_shownOnce) {
        m_shownOnce = true;
        ListToday();
    }
}

bool TFrmShowRegedPatient::event(QEvent *event)
{
    // Each activation switches to the preferred input method when a source for it is set.
    if (event->type() == QEvent::WindowActivate && m_favorIME)
        ActivateFavorIME(m_favorIME());
    return QDialog::event(event);
}

void ShowRegisteredList(sql::Database &db, ExamRecords &records, ExamRecordController &commands,
                        const EntryDefaults &defaults, std::function<QString()> favorIME,
                        QWidget *parent)
{
    try {
        TFrmShowRegedPatient list(db, records, defaults, parent);
        list.setFavorIME(std::move(favorIME));
        list.setWindowState(list.windowState() | Qt::WindowMaximized);
        if (list.exec() != QDialog::Accepted)
            return;
        // Only an accepted dialog opens the examination, and sbSelectClick accepts only when a row
        // is current.
        commands.OpenPatient(list.currentExamNumber(), false);
    } catch (const std::exception &) {
        // The list is a way to an examination; its failure leaves the main window as it was.
    }
}
