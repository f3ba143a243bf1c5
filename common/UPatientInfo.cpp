/*
 * The table of patient fields drives both the PatientInfo row access and the registration form.
 * ReadPatientInfoRow selects every listed column for an exam number, and WritePatientInfoRow
 * updates the listed columns a map carries. TFrmPatientInfo builds one control per field by kind,
 * loads pick lists from dictionaries, fills from a row map and gives back a map for writing.
 * m_filling counts nested programmatic fills; during them, change signals neither enable saving
 * nor refill the requesting doctors. In the read-only form every control shows values without
 * taking edits.
 */
#include "common/UPatientInfo.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "common/MultiValuePicker.h"
#include "platform/sql/Database.h"
#include "platform/sql/ResultSet.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using K = PatientFieldKind;
// One format for reading stored dates, writing them back and showing them in the date edits.
const QString IsoDate = QStringLiteral("yyyy-MM-dd");

// Fields after this one lie in the panel "其他详情".
constexpr int FirstPanelCount = 22;

// The choices of the fields whose lists are not read from a dictionary; any other column starts
// with an empty list.
QStringList fixedItems(const QString &column)
{
    if (column == QLatin1String("xb"))
        return {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("不详")};
    if (column == QLatin1String("nldw"))
        return {QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("周"),
                QStringLiteral("日"), QStringLiteral("小时")};
    if (column == QLatin1String("ChuZhen"))
        return {QStringLiteral("初诊"), QStringLiteral("复诊")};
    return {};
}

QDate storedDate(const QVariant &value)
{
    // Only the first ten characters count, so a stored value with a time after the day still
    // reads. Anything else gives an invalid date, which the callers treat as no date.
    return QDate::fromString(value.toString().trimmed().left(10), IsoDate);
}

// Selects the text in the list; a text the list lacks (a removed dictionary entry, a value the
// main window's own list has) is added, so that writing back stores what was there.
void selectListText(QComboBox *combo, const QString &text)
{
    // An exact, case-sensitive match. An empty text matches nothing and is not added, so index -1
    // clears the selection.
    int index = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0 && !text.isEmpty()) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

namespace PatientInfoTexts {
QString cancelQuestion() { return QStringLiteral("您真的要取消当前登记的信息吗？"); }
QString confirmCaption() { return QStringLiteral("请您确认"); }
QString badAge() { return QStringLiteral("请输入正确的年龄！"); }
} // namespace PatientInfoTexts

const QList<PatientField> &PatientInfoFields()
{
    // The order is the form's order. The first FirstPanelCount entries fill the first panel, and
    // an entry without a label joins the control before it. The dictionary name, when given, is
    // the pick list loaded for the field. The list is built once and shared.
    static const QList<PatientField> fields = {
        {"jcs", "cmbJCS", "检查室：", K::Combo, "检查室"},
        {"xm", "EdtXM", "姓  名：", K::Edit, nullptr},
        {"xb", "cmbXB", "性  别：", K::List, nullptr},
        {"nl", "EdtNL", "年  龄：", K::Age, nullptr},
        {"nldw", "cmbNLDW", nullptr, K::List, nullptr},
        {"zb", "cmbZB", "诊  别：", K::List, "诊别"},
        {"zyh", "EdtZYH", "号：", K::Edit, nullptr},
        {"fb", "cmbFB", "费  别：", K::List, "费用类别"},
        {"jcsj", "dtpJCRQ", "检查日期：", K::Date, nullptr},
        {"sqks", "cmbSQKS", "科  别：", K::Combo, "科别"},
        {"sqys", "cmbSQYS", "申请医师：", K::Combo, nullptr},
        {"cwh", "EdtCWH", "床位号：", K::Edit, nullptr},
        {"lczd", "EdtLCZD", "临床诊断：", K::Picker, "临床诊断"},
        {"jcxm", "EdtJCXM", "检查项目：", K::Picker, "检查部位"},
        {"gzdw", "EdtGZDW", "工作单位：", K::Edit, nullptr},
        {"dwdz", "EdtDWDZ", "工作地址：", K::Edit, nullptr},
        {"lxdz", "EdtLXDZ", "家庭住址：", K::Edit, nullptr},
        {"yzbm", "EdtYZBM", "邮政编码：", K::Edit, nullptr},
        {"jcbh1", "EdtJCBH1", "检查号：", K::Edit, nullptr},
        {"lxdh", "EdtLXDH", "联系电话：", K::Edit, nullptr},
        {"ysk", "EdtYSK", "应收款：", K::Number, nullptr},
        {"sjk", "EdtSJK", "实交款：", K::Number, nullptr},
        {"fzjc", "EdtFZJC", "辅助检查：", K::Picker, "辅助检查"},
        {"bingqu", "cmbBingqu", "病  区：", K::Combo, "病区"},
        {"jcys", "EdtJCYS", "检查医师：", K::Picker, "检查医师"},
        {"zhiye", "cmbZhiYe", "报告记录人：", K::Combo, "报告记录人"},
        {"zzys", "cmbZZYS", "转诊医师：", K::Combo, "转诊医师"},
        {"BirthDay", "dtpBirthDay", "出生日期：", K::TickDate, nullptr},
        {"blzd", "EdtBLZD", "病理诊断：", K::Picker, "病理诊断"},
        {"ChuZhen", "cmbChuZhen", "初/复诊：", K::List, nullptr},
        {"brzs", "EdtBRZS", "病人主诉：", K::Picker, "病人主诉"},
        {"BloodType", "cmbBloodType", "月经周期：", K::Combo, "月经周期"},
        {"mzfs", "EdtMZFS", "麻醉方式：", K::Picker, "麻醉方式"},
        {"mzys", "EdtMZYS", "麻醉医师：", K::Picker, "麻醉医师"},
        {"zsys", "EdtZSYS", "助手医师：", K::Picker, "检查医师"},
        {"qxhs", "EdtQXHS", "器械护士：", K::Picker, "护士"},
        {"xhhs", "EdtXHHS", "巡回护士：", K::Picker, "护士"},
        {"OD", "cmbOD", "右眼视力：", K::Combo, "视力"},
        {"OS", "cmbOS", "左眼视力：", K::Combo, "视力"},
        {"LastYueJing", "dtpLastYueJing", "末次月经：", K::TickDate, nullptr},
        {"YunCi", "EdtYunCi", "孕产次：", K::Integer, nullptr},
        {"ChanCi", "EdtChanCi", nullptr, K::Integer, nullptr},
    };
    return fields;
}

QVariantMap ReadPatientInfoRow(sql::Database &db, const QString &examNumber)
{
    QStringList columns;
    for (const PatientField &f : PatientInfoFields())
        columns << QString::fromLatin1(f.column);
    // Column names come from the table, and the exam number is bound.
    const sql::ResultSet rs = db.select(QStringLiteral("SELECT %1 FROM PatientInfo WHERE jcbh = ?")
                                      .arg(columns.join(QLatin1Char(','))),
                                  {examNumber});
    QVariantMap row;
    // No row for the number gives an empty map; with several rows only the first one returned is
    // used.
    if (rs.rows.isEmpty())
        return row;
    for (int i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), rs.rows.first().value(i));
    return row;
}

bool WritePatientInfoRow(sql::Database &db, const QString &examNumber, const QVariantMap &values)
{
    QStringList sets;
    QVariantList params;
    // Only columns both in the table and in the map are written; other keys are ignored, and a
    // null value sets the column to NULL.
    for (const PatientField &f : PatientInfoFields()) {
        const QString column = QString::fromLatin1(f.column);
        if (!values.contains(column))
            continue;
        sets << column + QStringLiteral(" = ?");
        params << values.value(column);
    }
    // With nothing to write, the result still tells whether the exam exists.
    if (sets.isEmpty())
        return db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo WHERE jcbh = ?"),
                         {examNumber}).toInt() > 0;
    params << examNumber;
    // True when at least one row had the exam number.
    return db.execute(QStringLiteral("UPDATE PatientInfo SET %1 WHERE jcbh = ?")
                          .arg(sets.join(QStringLiteral(", "))),
                      params) > 0;
}

TFrmPatientInfo::TFrmPatientInfo(QWidget *parent, bool readOnly)
    : QDialog(parent), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("FrmPatientInfo"));
    // The read-only form says what it is: the details to look at, nothing to fill in.
    const QString detailsCaption = QStringLiteral("患者详细资料");
    setWindowTitle(m_readOnly ? detailsCaption : QStringLiteral("患者资料登记"));
    if (m_readOnly) {
        // Disabled lists and dates show data, not a choice: their text stays as dark as an
        // edit's, while their arrows stay greyed.
        QPalette shown = palette();
        // Copies the active text colour into the disabled group, because the read-only form
        // disables its lists and dates.
        shown.setColor(QPalette::Disabled, QPalette::Text, shown.color(QPalette::Active, QPalette::Text));
        setPalette(shown);
    }

    auto *first =
        new QGroupBox(m_readOnly ? detailsCaption : QStringLiteral("请您认真填写患者资料"), this);
    auto *other = new QGroupBox(QStringLiteral("其他详情"), this);
    other->setCheckable(true); // the tick folds the panel away
    other->setChecked(true);
    auto *firstGrid = new QGridLayout(first);
    auto *otherHolder = new QWidget(other);
    auto *otherGrid = new QGridLayout(otherHolder);
    otherGrid->setContentsMargins(0, 0, 0, 0);
    (new QVBoxLayout(other))->addWidget(otherHolder);
    // Besides hiding the holder, adjustSize lets the fixed-size dialog shrink or grow with the
    // panel.
    connect(other, &QGroupBox::toggled, this, [this, otherHolder](bool on) {
        otherHolder->setVisible(on);
        adjustSize();
    });

    // Three label/control pairs a row; a field without a label sits beside the one before it.
    const QList<PatientField> &fields = PatientInfoFields();
    // slot counts labelled fields in the current panel: slot 4 goes to row 1, label column 2,
    // control column 3. It restarts at 0 for the second panel.
    int slot = 0;
    // The row cell of the last labelled field, where a following field without a label is added.
    QHBoxLayout *pair = nullptr;
    for (int i = 0; i < fields.size(); ++i) {
        const PatientField &f = fields.at(i);
        QGridLayout *grid = i < FirstPanelCount ? firstGrid : otherGrid;
        if (i == FirstPanelCount)
            slot = 0;
        // makeControl also registers the control under its column and installs the key filter.
        QWidget *control = makeControl(f, grid->parentWidget());
        if (f.label) {
            const int row = slot / 3, col = (slot % 3) * 2;
            ++slot;
            auto *label = new QLabel(QString::fromUtf8(f.label), grid->parentWidget());
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(label, row, col);
            pair = new QHBoxLayout;
            pair->setSpacing(2);
            // For the two tick dates the tick decides whether a date is stored. The date starts
            // disabled and, in the edit form, is enabled only while ticked. Either way a toggle
            // counts as a change.
            if (kindOf(f) == K::TickDate) {
                auto *tick = new QCheckBox(grid->parentWidget());
                tick->setObjectName(QString::fromLatin1(f.control) + QStringLiteral("Tick"));
                (f.column == QByteArray("BirthDay") ? m_tickBirthDay : m_tickLastYueJing) = tick;
                // In the read-only form the tick only shows whether a date is stored.
                if (!m_readOnly)
                    connect(tick, &QCheckBox::toggled, control, &QWidget::setEnabled);
                connect(tick, &QCheckBox::toggled, this, &TFrmPatientInfo::fieldChanged);
                control->setEnabled(false);
                tick->setEnabled(!m_readOnly);
                pair->addWidget(tick);
            }
            pair->addWidget(control, 1);
            grid->addLayout(pair, row, col + 1);
            // A control may hand focus to an inner widget, so the buddy is that focus proxy when
            // one is set.
            label->setBuddy(control->focusProxy() ? control->focusProxy() : control);
        } else if (pair) {
            // A trailing count such as ChanCi stretches beside its partner; other trailing fields
            // keep their natural width.
            pair->addWidget(control, kindOf(f) == K::Integer ? 1 : 0);
        }
    }
    // Control columns 1, 3 and 5 get at least 170 pixels in both panels.
    for (QGridLayout *grid : {firstGrid, otherGrid})
        for (int c = 1; c < 6; c += 2)
            grid->setColumnMinimumWidth(c, 170);

    sbOK = new QPushButton(QStringLiteral("保存信息(&O)"), this);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    // Saving starts disabled and waits for a change with a name present. Neither button is an
    // auto-default, so Enter is left to the event filter, which moves focus instead.
    sbOK->setEnabled(false);
    sbOK->setAutoDefault(false);
    sbCancel = new QPushButton(QStringLiteral("取消退出(&C)"), this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setAutoDefault(false);
    // The read-only form keeps only the cancel button, which closes it.
    sbOK->setVisible(!m_readOnly);
    connect(sbOK, &QPushButton::clicked, this, &TFrmPatientInfo::sbOKClick);
    connect(sbCancel, &QPushButton::clicked, this, &TFrmPatientInfo::sbCancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbOK);
    buttons->addWidget(sbCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(first);
    main->addWidget(other);
    main->addLayout(buttons);
    // The dialog's size follows the layout's hint, so folding the second panel shrinks it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Filling the department refills its requesting doctors.
    if (auto *dept = qobject_cast<QComboBox *>(m_controls.value(QStringLiteral("sqks"))))
        connect(dept, &QComboBox::currentTextChanged, this, [this] {
            if (!m_filling)
                refillRequestingDoctors();
        });
}

// Every place that reads a field's kind goes through here, so building, loading, setting and
// reading agree that eyesight is an edit in the read-only form.
PatientFieldKind TFrmPatientInfo::kindOf(const PatientField &f) const
{
    // Eyesight is free text in the read-only form: a plain edit shows any stored value whole.
    if (m_readOnly && isEyesight(f))
        return K::Edit;
    return f.kind;
}

bool TFrmPatientInfo::isEyesight(const PatientField &f)
{
    return f.column == QByteArray("OD") || f.column == QByteArray("OS");
}

QWidget *TFrmPatientInfo::makeControl(const PatientField &f, QWidget *parent)
{
    const QString column = QString::fromLatin1(f.column);
    // The eyesight edit of the read-only form is named "Edt" plus its column, e.g. "EdtOD" rather
    // than "cmbOD".
    const QString name = m_readOnly && isEyesight(f) ? QStringLiteral("Edt") + column
                                                     : QString::fromLatin1(f.control);
    const K kind = kindOf(f);
    QWidget *control = nullptr;
    QWidget *typing = nullptr;
    switch (kind) {
    case K::Edit:
    case K::Age:
    case K::Integer:
    case K::Number: {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(name);
        if (column == QLatin1String("yzbm"))
            edit->setMaxLength(6);
        // Amounts show "0" until a value is set.
        if (kind == K::Number)
            edit->setText(QStringLiteral("0"));
        if (kind == K::Age || kind == K::Integer)
            edit->setMaximumWidth(kind == K::Age ? 60 : 50);
        edit->setReadOnly(m_readOnly);
        connect(edit, &QLineEdit::textChanged, this, &TFrmPatientInfo::fieldChanged);
        control = typing = edit;
        break;
    }
    case K::Combo:
    case K::List: {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(name);
        // Only to look at, a fixed list shows its value in a field, as the other lists do.
        combo->setEditable(kind == K::Combo || m_readOnly);
        combo->setMaxVisibleItems(column == QLatin1String("jcs") ? 20 : 15);
        combo->addItems(fixedItems(column));
        // No fixed choice is preselected; the list stays blank until a value is set.
        combo->setCurrentIndex(-1);
        // Disabled in the read-only form; the palette set in the constructor keeps its text dark.
        combo->setEnabled(!m_readOnly);
        connect(combo, &QComboBox::currentTextChanged, this, &TFrmPatientInfo::fieldChanged);
        control = typing = combo;
        break;
    }
    case K::Picker: {
        // The picker gets the field's control name and a second name made of "cmb" plus everything
        // after the first three characters, e.g. "EdtLCZD" gives "cmbLCZD". Its change signal
        // comes from its inner edit.
        auto *picker = new MultiValuePicker(name, QStringLiteral("cmb") + name.mid(3), parent);
        picker->setReadOnly(m_readOnly);
        connect(picker->edit(), &QLineEdit::textChanged, this, &TFrmPatientInfo::fieldChanged);
        control = picker;
        typing = picker->edit();
        break;
    }
    case K::Date:
    case K::TickDate: {
        // The edit form starts on today's date; the read-only one moves to the minimum date, whose
        // special text shows a blank.
        auto *date = new QDateEdit(QDate::currentDate(), parent);
        date->setObjectName(name);
        date->setCalendarPopup(true);
        date->setDisplayFormat(IsoDate);
        date->setReadOnly(m_readOnly);
        date->setEnabled(!m_readOnly);
        // Only to look at, a date that is not stored shows blank rather than a made-up day.
        if (m_readOnly) {
            date->setSpecialValueText(QStringLiteral(" "));
            date->setDate(date->minimumDate());
        }
        connect(date, &QDateEdit::dateChanged, this, &TFrmPatientInfo::fieldChanged);
        control = typing = date;
        break;
    }
    }
    // Key presses in an editable combo reach its line edit, so the filter is installed there as
    // well as on the combo.
    typing->installEventFilter(this);
    if (auto *combo = qobject_cast<QComboBox *>(typing); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    m_order.append(typing);
    m_controls.insert(column, control);
    return control;
}

QWidget *TFrmPatientInfo::control(const QString &objectName) const
{
    return findChild<QWidget *>(objectName);
}

void TFrmPatientInfo::loadPickLists(sql::Database &db)
{
    // The database is kept for the requesting-doctor refills that follow department changes.
    m_db = &db;
    // Clearing and refilling the lists emits text changes. The counter keeps them from enabling
    // saving or refilling doctors field by field.
    ++m_filling;
    for (const PatientField &f : PatientInfoFields()) {
        // A field without a dictionary, or eyesight shown as an edit, has no list to load.
        if (!f.dictionary || kindOf(f) == K::Edit)
            continue;
        QStringList items;
        try {
            items = LoadDictItems(db, QString::fromUtf8(f.dictionary));
        } catch (const std::exception &) {
            continue; // a list that cannot be read stays empty; typing still works
        }
        QWidget *control = m_controls.value(QString::fromLatin1(f.column));
        if (auto *picker = qobject_cast<MultiValuePicker *>(control)) {
            picker->setItems(items);
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // The text shown before loading survives: an editable list gets it back as edit text,
            // and a fixed list reselects it, adding it when the dictionary lacks it.
            const QString text = combo->currentText();
            combo->clear();
            combo->addItems(items);
            if (combo->isEditable())
                combo->setEditText(text);
            else
                selectListText(combo, text);
        }
    }
    --m_filling;
    // Called after the counter drops, so the doctors follow the department as loaded.
    refillRequestingDoctors();
}

void TFrmPatientInfo::refillRequestingDoctors()
{
    auto *dept = qobject_cast<QComboBox *>(m_controls.value(QStringLiteral("sqks")));
    auto *doctors = qobject_cast<QComboBox *>(m_controls.value(QStringLiteral("sqys")));
    if (!m_db || !dept || !doctors)
        return;
    QStringList items;
    try {
        // Reads the requesting-doctor list for the trimmed department text; on failure the current
        // list and text stay.
        items = LoadDictItemsByDesc(*m_db, QStringLiteral("申请医师"), dept->currentText().trimmed());
    } catch (const std::exception &) {
        return;
    }
    ++m_filling;
    // The doctor already shown is kept even when the new department's list lacks it.
    const QString text = doctors->currentText();
    doctors->clear();
    doctors->addItems(items);
    doctors->setEditText(text);
    --m_filling;
}

void TFrmPatientInfo::setValue(const PatientField &f, const QVariant &value)
{
    QWidget *control = m_controls.value(QString::fromLatin1(f.column));
    // A null value sets an empty text.
    const QString text = value.isNull() ? QString() : value.toString();
    switch (kindOf(f)) {
    case K::Edit:
    case K::Age:
    case K::Integer:
    case K::Number:
        static_cast<QLineEdit *>(control)->setText(text);
        break;
    case K::Combo:
        static_cast<QComboBox *>(control)->setEditText(text);
        break;
    case K::List:
        selectListText(static_cast<QComboBox *>(control), text);
        break;
    case K::Picker:
        static_cast<MultiValuePicker *>(control)->setText(text);
        break;
    case K::Date:
        // An unreadable stored date leaves the edit form's date unchanged and blanks the read-only
        // one.
        if (const QDate d = storedDate(value); d.isValid())
            static_cast<QDateEdit *>(control)->setDate(d);
        else if (m_readOnly)
            static_cast<QDateEdit *>(control)->setDate(
                static_cast<QDateEdit *>(control)->minimumDate());
        break;
    case K::TickDate: {
        const QDate d = storedDate(value);
        QCheckBox *tick = f.column == QByteArray("BirthDay") ? m_tickBirthDay : m_tickLastYueJing;
        auto *date = static_cast<QDateEdit *>(control);
        if (d.isValid())
            date->setDate(d);
        else if (m_readOnly)
            date->setDate(date->minimumDate());
        // The tick follows whether a date was stored; in the edit form its toggle also enables or
        // disables the date.
        tick->setChecked(d.isValid());
        break;
    }
    }
}

QVariant TFrmPatientInfo::value(const PatientField &f) const
{
    QWidget *control = m_controls.value(QString::fromLatin1(f.column));
    switch (kindOf(f)) {
    case K::Edit:
        return static_cast<QLineEdit *>(control)->text();
    case K::Age: {
        const QString text = static_cast<QLineEdit *>(control)->text().trimmed();
        // An empty age reads as null; sbOKClick refuses age text that is not an integer before the
        // form is accepted.
        return text.isEmpty() ? QVariant() : QVariant(text.toInt());
    }
    case K::Integer: {
        const QString text = static_cast<QLineEdit *>(control)->text();
        // Counts and amounts that do not parse give null, which values leaves out.
        return IsIntegerText(text) ? QVariant(text.trimmed().toInt()) : QVariant();
    }
    case K::Number: {
        const QString text = static_cast<QLineEdit *>(control)->text();
        return IsFloatText(text) ? QVariant(text.trimmed().toDouble()) : QVariant();
    }
    case K::Combo:
    case K::List:
        return static_cast<QComboBox *>(control)->currentText();
    case K::Picker:
        return static_cast<MultiValuePicker *>(control)->text();
    case K::Date:
        // A plain date is always given, even when it was never changed.
        return static_cast<QDateEdit *>(control)->date().toString(IsoDate);
    case K::TickDate: {
        QCheckBox *tick = f.column == QByteArray("BirthDay") ? m_tickBirthDay : m_tickLastYueJing;
        // An unticked date gives null, so clearing the tick stores NULL.
        return tick->isChecked() ? QVariant(static_cast<QDateEdit *>(control)->date().toString(IsoDate))
                                 : QVariant();
    }
    }
    return {};
}

void TFrmPatientInfo::fillFrom(const QVariantMap &row)
{
    ++m_filling;
    for (const PatientField &f : PatientInfoFields()) {
        const QString column = QString::fromLatin1(f.column);
        // Only columns the row carries are set; other controls keep what they show.
        if (row.contains(column))
            setValue(f, row.value(column));
    }
    --m_filling;
    refillRequestingDoctors();
    // A freshly filled form has nothing to save until the user changes something.
    sbOK->setEnabled(false);
}

QVariantMap TFrmPatientInfo::values() const
{
    QVariantMap out;
    for (const PatientField &f : PatientInfoFields()) {
        const QVariant v = value(f);
        // Counts and amounts that do not read as numbers keep their stored values.
        if ((kindOf(f) == K::Integer || kindOf(f) == K::Number) && v.isNull())
            continue;
        // Every other field is written, empty texts included; an empty age goes in as null.
        out.insert(QString::fromLatin1(f.column), v);
    }
    return out;
}

bool TFrmPatientInfo::HasPatientName()
{
    // The name check also drives the save button, which stays disabled in the read-only form.
    const bool has = !static_cast<QLineEdit *>(m_controls.value(QStringLiteral("xm")))
                          ->text().trimmed().isEmpty();
    sbOK->setEnabled(has && !m_readOnly);
    return has;
}

void TFrmPatientInfo::fieldChanged()
{
    // Changes made while filling are ignored.
    if (!m_filling)
        HasPatientName();
}

void TFrmPatientInfo::sbOKClick()
{
    // Guards against a click arriving while saving is disabled.
    if (!sbOK->isEnabled())
        return;
    auto *age = static_cast<QLineEdit *>(m_controls.value(QStringLiteral("nl")));
    const QString ageText = age->text().trimmed();
    // An empty age is allowed. Any other text must read as an integer, or the form stays open with
    // the age selected.
    if (!ageText.isEmpty() && !IsIntegerText(ageText)) {
        ShowError(PatientInfoTexts::badAge());
        age->setFocus();
        age->selectAll();
        return;
    }
    // Marks the close as the button's own, for closeEvent.
    m_closingByButton = true;
    accept();
}

void TFrmPatientInfo::sbCancelClick()
{
    // The question is asked only while saving is enabled; any answer but Yes keeps the form open.
    if (sbOK->isEnabled()
        && AskYesNoCancel(PatientInfoTexts::cancelQuestion(), PatientInfoTexts::confirmCaption())
               != ui::Yes)
        return;
    m_closingByButton = true;
    // Calls the base reject, since the override would ask again.
    QDialog::reject();
}

void TFrmPatientInfo::reject()
{
    // Esc asks like the cancel button.
    sbCancelClick();
}

// The title bar's close skips reject's question: it rejects directly unless a button already
// closed the form.
void TFrmPatientInfo::closeEvent(QCloseEvent *event)
{
    // The title bar's close button cancels without a question.
    if (!m_closingByButton) {
        m_closingByButton = true;
        QDialog::reject();
    }
    QDialog::closeEvent(event);
}

void TFrmPatientInfo::showEvent(QShowEvent *event)
{
    // Each showing starts with no button close recorded.
    m_closingByButton = false;
    QDialog::showEvent(event);
}

bool TFrmPatientInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in any watched control, and Down in a line edit that is not a combo's own, move focus
    // to the next control. The key is consumed, so Enter never presses a button, and Down stays
    // free to step through a combo's list.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool downInEdit = key == Qt::Key_Down && qobject_cast<QLineEdit *>(watched)
                                && !qobject_cast<QComboBox *>(static_cast<QWidget *>(watched)->parentWidget());
        if (enter || downInEdit) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
