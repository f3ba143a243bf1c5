/*
 * Builds the main window's registration strip: three rows of patient and examination fields beside
 * two step buttons, with pick lists filled from dictionaries. loadPickLists stores the database
 * that later refills of the doctor list use. ClearEntryFields and loadFields fill the fields,
 * fields() reads them back, and SetEntryFieldsEditable locks or unlocks them. The counter
 * m_filling is raised around every fill done by code, so only typing or picking emits changed().
 * An event filter on each field of m_order turns Enter, and Down in plain edits, into a step to
 * the next usable field, with fixed jumps from the date and from the examining doctor.
 */
#include "workstation/records/EntryPanel.h"

#include "common/Dictionaries.h"
#include "common/MultiValuePicker.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcRecords)

namespace {

// Every pick list is editable, so a value missing from its dictionary can still be typed in.
QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items = {})
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    // Enter must move on, not add what was typed to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    return combo;
}

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// Makes the field at least wide enough to show `sample` whole: the text's advance plus the
// frame, and for a list or a date the button at its right end.
void fitContent(QWidget *field, const QString &sample)
{
    // The 12 pixels cover the frame and margins. For example, a sample 60 pixels wide in a list
    // whose scroll-bar extent is 16 needs 60 + 12 + 16 + 10 = 98 pixels.
    const int text = field->fontMetrics().horizontalAdvance(sample) + 12;
    const bool hasButton = qobject_cast<QComboBox *>(field) || qobject_cast<QDateEdit *>(field)
                           || qobject_cast<MultiValuePicker *>(field);
    const int button = hasButton ? field->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10 : 0;
    field->setMinimumWidth(text + button);
}

// A field whose content has one usual length keeps that width on every window.
void fixContent(QWidget *field, const QString &sample)
{
    fitContent(field, sample);
    // The fixed width is exactly that minimum, so these fields never grow with the window.
    field->setFixedWidth(field->minimumWidth());
}

bool isKey(QEvent *event, std::initializer_list<int> keys)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Only key presses count; releases and every other event never match.
    const int key = static_cast<QKeyEvent *>(event)->key();
    for (int k : keys)
        if (key == k)
            return true;
    return false;
}

} // namespace

TEntryPanel::TEntryPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("xppnlInfo"));
    // loadPickLists refills this list and the other pick lists from the dictionaries; the items
    // given here stay when that read fails.
    cmbZB = makeCombo(this, "cmbZB", {QStringLiteral("门诊"), QStringLiteral("住院")});
    edtZYH = makeEdit(this, "edtZYH");
    EdtXM = makeEdit(this, "EdtXM");
    cmbXB = makeCombo(this, "cmbXB", {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("其他")});
    EdtNl = makeEdit(this, "EdtNl");
    cmbNLDW = makeCombo(this, "cmbNLDW", {QStringLiteral("岁"), QStringLiteral("月"),
                                          QStringLiteral("周"), QStringLiteral("天")});
    cmbFB = makeCombo(this, "cmbFB");
    // The fee category starts with the text 自费 and no items; loadPickLists keeps the text on
    // screen, so the preset survives the fill.
    cmbFB->setEditText(QStringLiteral("自费"));
    dtpJCRQ = new QDateEdit(QDate::currentDate(), this);
    dtpJCRQ->setObjectName(QStringLiteral("dtpJCRQ"));
    dtpJCRQ->setCalendarPopup(true);
    dtpJCRQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    EdtJCBH = makeEdit(this, "EdtJCBH");
    // The examination number is set only by code, in ClearEntryFields and loadFields.
    EdtJCBH->setReadOnly(true);
    cmbSQKS = makeCombo(this, "cmbSQKS");
    cmbSQKS->setMaxVisibleItems(15);
    cmbSQYS = makeCombo(this, "cmbSQYS");
    cmbSQYS->setMaxVisibleItems(15);
    EdtCWH = makeEdit(this, "EdtCWH");
    pickJCYS = new MultiValuePicker(QStringLiteral("EdtJCYS"), QStringLiteral("cmbJCYS"), this);
    pickJCXM = new MultiValuePicker(QStringLiteral("EdtJCXM"), QStringLiteral("cmbJCXM"), this);
    pickLCZD = new MultiValuePicker(QStringLiteral("EdtLCZD"), QStringLiteral("cmbLCZD"), this);
    EdtJCYS = pickJCYS->edit();
    cmbJCYS = pickJCYS->picker();
    EdtJCXM = pickJCXM->edit();
    cmbJCXM = pickJCXM->picker();
    EdtLCZD = pickLCZD->edit();
    cmbLCZD = pickLCZD->picker();
    sbDetailInfo = new QPushButton(QStringLiteral("详细资料>>"), this);
    sbDetailInfo->setObjectName(QStringLiteral("sbDetailInfo"));
    sbDetailInfo->setToolTip(QStringLiteral("点击填写患者的详细资料"));
    // The button stays hidden until SetEntryFieldsEditable(true).
    sbDetailInfo->setVisible(false);
    sbPrevPatient = new QToolButton(this);
    sbPrevPatient->setObjectName(QStringLiteral("sbPrevPatient"));
    sbPrevPatient->setArrowType(Qt::UpArrow);
    sbPrevPatient->setToolTip(QStringLiteral("点击查看上一位患者的信息。 - 快捷键F8"));
    // Without focus, clicking a step button leaves the keyboard focus in the field being edited
    // and keeps these buttons out of the Tab chain.
    sbPrevPatient->setFocusPolicy(Qt::NoFocus);
    sbNextPatient = new QToolButton(this);
    sbNextPatient->setObjectName(QStringLiteral("sbNextPatient"));
    sbNextPatient->setArrowType(Qt::DownArrow);
    sbNextPatient->setToolTip(QStringLiteral("点击查看下一位患者的信息。 - 快捷键F9"));
    sbNextPatient->setFocusPolicy(Qt::NoFocus);

    // Three rows beside the two step buttons, in entry order. Each field is at least as wide as
    // what is usually typed into it, which at the window's fixed width leaves no room for the fee
    // category and the date after the age on the first row; the free width of a wider window goes
    // to the fields that take long texts.
    fixContent(cmbZB, QStringLiteral("住院"));
    fitContent(edtZYH, QStringLiteral("000000000000000"));
    fitContent(EdtXM, QStringLiteral("欧阳慕容司马上官诸葛"));
    fixContent(cmbXB, QStringLiteral("其他"));
    fixContent(EdtNl, QStringLiteral("100"));
    fixContent(cmbNLDW, QStringLiteral("岁"));
    fitContent(cmbFB, QStringLiteral("新农合"));
    fixContent(dtpJCRQ, QStringLiteral("0000-00-00"));
    fixContent(EdtJCBH, QStringLiteral("00000000-000000"));
    fitContent(cmbSQKS, QStringLiteral("心血管内科"));
    fitContent(cmbSQYS, QStringLiteral("欧阳明华"));
    fixContent(EdtCWH, QStringLiteral("00-000"));
    fitContent(pickJCYS, QStringLiteral("欧阳明华"));
    fitContent(pickJCXM, QStringLiteral("甲状腺，乳腺，颈部"));
    fitContent(pickLCZD, QStringLiteral("乳腺增生，甲状腺结节"));
    for (MultiValuePicker *picker : {pickJCYS, pickJCXM, pickLCZD})
        picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(4);
    auto *steps = new QVBoxLayout;
    steps->addWidget(sbPrevPatient);
    steps->addWidget(sbNextPatient);
    outer->addLayout(steps);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(3);
    outer->addLayout(rows, 1);
    m_firstRow = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;
    auto *row3 = new QHBoxLayout;
    for (QHBoxLayout *row : {m_firstRow, row2, row3}) {
        row->setSpacing(3);
        rows->addLayout(row);
    }
    // Each field gets its caption label, if it has one, plus 4 pixels after it. The stretch
    // decides how spare width is shared; 0 keeps the field at its own size.
    const auto add = [this](QHBoxLayout *row, const QString &caption, QWidget *field, int stretch) {
        if (!caption.isEmpty())
            row->addWidget(label(caption, this));
        row->addWidget(field, stretch);
        row->addSpacing(4);
    };
    add(m_firstRow, QStringLiteral("诊别："), cmbZB, 0);
    add(m_firstRow, QStringLiteral("号："), edtZYH, 2);
    add(m_firstRow, QStringLiteral("姓名："), EdtXM, 3);
    add(m_firstRow, QStringLiteral("性别："), cmbXB, 0);
    add(m_firstRow, QStringLiteral("年龄："), EdtNl, 0);
    m_firstRow->addWidget(cmbNLDW);
    // The stretch pushes anything added later, such as the exit button from setExitButton, to the
    // right end of the first row.
    m_firstRow->addStretch(1);
    add(row2, QStringLiteral("费别："), cmbFB, 1);
    add(row2, QStringLiteral("检查日期："), dtpJCRQ, 0);
    add(row2, QStringLiteral("检查编号："), EdtJCBH, 0);
    add(row2, QStringLiteral("科别："), cmbSQKS, 2);
    add(row2, QStringLiteral("申请医师："), cmbSQYS, 2);
    add(row3, QStringLiteral("床位号："), EdtCWH, 0);
    add(row3, QStringLiteral("检查医师："), pickJCYS, 2);
    // The clinical diagnosis, where Enter goes from the examining doctor, stands next to it;
    // the examination items follow.
    add(row3, QStringLiteral("临床诊断："), pickLCZD, 3);
    add(row3, QStringLiteral("检查项目："), pickJCXM, 3);
    row3->addWidget(sbDetailInfo);

    // m_order is both the Tab order and the ring that focusNextEntry walks; each picker's edit and
    // list count as two stops.
    m_order = {cmbZB,   edtZYH,  EdtXM,   cmbXB,   EdtNl,   cmbNLDW, cmbFB,
               dtpJCRQ, EdtJCBH, cmbSQKS, cmbSQYS, EdtCWH,  EdtJCYS, cmbJCYS,
               EdtJCXM, cmbJCXM, EdtLCZD, cmbLCZD, sbDetailInfo};
    for (int i = 0; i + 1 < m_order.size(); ++i)
        setTabOrder(m_order.at(i), m_order.at(i + 1));

    for (QWidget *w : m_order) {
        w->installEventFilter(this);
        // An editable combo's keys reach its line edit, so that edit gets the filter too;
        // eventFilter maps it back to the combo.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }

    // Text set by code also emits textChanged; userChanged drops those signals while m_filling is
    // raised.
    for (QLineEdit *edit : {edtZYH, EdtXM, EdtNl, EdtJCBH, EdtCWH, EdtJCXM, EdtLCZD, EdtJCYS})
        connect(edit, &QLineEdit::textChanged, this, &TEntryPanel::userChanged);
    connect(dtpJCRQ, &QDateEdit::dateChanged, this, &TEntryPanel::userChanged);
    // Typing in a pick list marks a change; picking an entry also moves on. Moving on at every
    // typed character would make a value longer than one character impossible to type.
    for (QComboBox *combo : {cmbXB, cmbNLDW, cmbFB, cmbSQYS, cmbZB}) {
        connect(combo, &QComboBox::editTextChanged, this, &TEntryPanel::userChanged);
        connect(combo, &QComboBox::activated, this, [this, combo] { pickedAndMoveOn(combo); });
    }
    connect(cmbSQKS, &QComboBox::editTextChanged, this, [this] { departmentChanged(false); });
    connect(cmbSQKS, &QComboBox::activated, this, [this] { departmentChanged(true); });

    // Every field starts disabled or read-only.
    SetEntryFieldsEditable(false);
}

void TEntryPanel::loadPickLists(sql::Database &db)
{
    // Kept for refillRequestingDoctors, which does nothing until this has run.
    m_db = &db;
    const auto fill = [&db](QComboBox *combo, const char *dictName) {
        // A dictionary that fails to load keeps its previous items and only logs a warning.
        try {
            const QStringList items = LoadDictItems(db, QString::fromUtf8(dictName));
            const QString text = combo->currentText();
            // Blocked signals keep clear and addItems from firing editTextChanged, which would
            // refill the doctors or mark a change. Index -1 followed by setEditText keeps what was
            // on screen, even when it matches no item.
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItems(items);
            combo->setCurrentIndex(-1);
            combo->setEditText(text);
        } catch (const sql::SqlError &e) {
            qCWarning(lcRecords) << "pick list not filled:" << dictName << e.message();
        }
    };
    // Raised around the whole fill, so any field signals that still arrive are not taken as user
    // changes.
    ++m_filling;
    fill(cmbZB, "诊别");
    fill(cmbFB, "费用类别");
    fill(cmbSQKS, "科别");
    fill(cmbSQYS, "申请医师");
    for (auto [picker, dictName] : {std::pair{pickJCYS, "检查医师"}, std::pair{pickJCXM, "检查部位"},
                                    std::pair{pickLCZD, "临床诊断"}}) {
        try {
            picker->setItems(LoadDictItems(db, QString::fromUtf8(dictName)));
        } catch (const sql::SqlError &e) {
            qCWarning(lcRecords) << "pick list not filled:" << dictName << e.message();
        }
    }
    --m_filling;
}

void TEntryPanel::refillRequestingDoctors(bool everyDoctor)
{
    if (!m_db)
        return;
    // Doctors are narrowed to a department only when the typed text is exactly one of the listed
    // departments, case included. A partly typed 心血, for example, lists every requesting doctor.
    const QString department = cmbSQKS->currentText();
    try {
        const QStringList doctors =
            !everyDoctor
                    && cmbSQKS->findText(department, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0
                ? LoadDictItemsByDesc(*m_db, QStringLiteral("申请医师"), department)
                : LoadDictItems(*m_db, QStringLiteral("申请医师"));
        // The doctor already on screen stays as typed text, even when the new list lacks that
        // name.
        const QString text = cmbSQYS->currentText();
        ++m_filling;
        {
            const QSignalBlocker block(cmbSQYS);
            cmbSQYS->clear();
            cmbSQYS->addItems(doctors);
            cmbSQYS->setCurrentIndex(-1);
            cmbSQYS->setEditText(text);
        }
        --m_filling;
    } catch (const sql::SqlError &e) {
        qCWarning(lcRecords) << "requesting doctors not read:" << e.message();
    }
}

void TEntryPanel::SetEntryFieldsEditable(bool on)
{
    // The date and the examination number are not in this list and keep their current state.
    m_editable = on;
    for (QWidget *w : std::initializer_list<QWidget *>{cmbZB, edtZYH, EdtXM, cmbXB, EdtNl, cmbNLDW,
                                                        cmbFB, cmbSQKS, cmbSQYS, EdtCWH, cmbJCYS,
                                                        EdtLCZD, cmbLCZD, EdtJCXM, cmbJCXM})
        w->setEnabled(on);
    for (QLineEdit *edit : {edtZYH, EdtXM, EdtNl, EdtCWH, EdtLCZD, EdtJCXM})
        edit->setReadOnly(!on);
    // With registration style 1 the save writes no patient field, so a doctor typed here would
    // be dropped while the save reports success: the field only shows the stored value.
    EdtJCYS->setReadOnly(!on);
    // The details button is offered only while editing is allowed.
    sbDetailInfo->setVisible(on);
}

void TEntryPanel::blankCombo(QComboBox *combo)
{
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void TEntryPanel::setComboText(QComboBox *combo, const QString &text)
{
    // A text missing from the list gets index -1 but is still shown, so stored free text is kept.
    const int index = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index);
    combo->setEditText(text);
}

void TEntryPanel::setComboDefault(QComboBox *combo, const EntryDefaults &defaults,
                                  const QString &dictName)
{
    // The field is blanked first, so with defaults off, or with a default missing from the list,
    // it stays empty.
    blankCombo(combo);
    if (!defaults.useDictDefaults)
        return;
    const int index = combo->findText(DictDefaultValue(defaults.dictDefaults, dictName),
                                      Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void TEntryPanel::ClearEntryFields(const QString &examNumber, const EntryDefaults &defaults)
{
    const auto dictDefault = [&defaults](const char *dictName) {
        return defaults.useDictDefaults
                   ? DictDefaultValue(defaults.dictDefaults, QString::fromUtf8(dictName))
                   : QString();
    };
    // Everything below is a fill done by code, so none of it emits changed().
    ++m_filling;
    edtZYH->clear();
    EdtXM->clear();
    EdtNl->clear();
    EdtJCBH->setText(examNumber);
    EdtCWH->clear();
    blankCombo(cmbXB);
    blankCombo(cmbNLDW);
    setComboDefault(cmbFB, defaults, QStringLiteral("费用类别"));
    // The department default is set before the doctors are refilled, so the doctor list is already
    // narrowed when the doctor default is looked up.
    setComboDefault(cmbSQKS, defaults, QStringLiteral("科别"));
    refillRequestingDoctors();
    setComboDefault(cmbSQYS, defaults, QStringLiteral("申请医师"));
    // The default requesting doctor is preset even when he is not listed under the default
    // department: the list then offers every requesting doctor.
    if (cmbSQYS->currentIndex() < 0 && !dictDefault("申请医师").isEmpty()) {
        refillRequestingDoctors(true);
        setComboDefault(cmbSQYS, defaults, QStringLiteral("申请医师"));
    }
    EdtJCYS->setText(dictDefault("检查医师"));
    setComboDefault(cmbZB, defaults, QStringLiteral("诊别"));
    dtpJCRQ->setDate(QDate::currentDate());
    EdtJCXM->setText(dictDefault("检查部位"));
    cmbJCXM->setCurrentIndex(-1);
    EdtLCZD->setText(dictDefault("临床诊断"));
    cmbLCZD->setCurrentIndex(-1);
    // When the user is the examining doctor, the user's name overrides the dictionary default, and
    // the doctor list is disabled so it cannot replace the name.
    if (defaults.doctorIsUser) {
        EdtJCYS->setText(defaults.userName);
        cmbJCYS->setEnabled(false);
    }
    --m_filling;
    // Focus goes to the first field only when that field is enabled.
    if (cmbZB->isEnabled())
        cmbZB->setFocus();
}

void TEntryPanel::loadFields(const QString &examNumber, const ExamEntryFields &f)
{
    ++m_filling;
    setComboText(cmbZB, f.zb);
    edtZYH->setText(f.zyh);
    EdtXM->setText(f.xm);
    EdtNl->setText(f.nl);
    EdtJCBH->setText(examNumber);
    EdtCWH->setText(f.cwh);
    setComboText(cmbXB, f.xb);
    setComboText(cmbNLDW, f.nldw);
    setComboText(cmbFB, f.fb);
    // A row without a date would otherwise keep the previous examination's date on screen and
    // save it into this one.
    dtpJCRQ->setDate(f.jcsj.isValid() ? f.jcsj : QDate::currentDate());
    // The department comes before the refill and the refill before the doctor, as in
    // ClearEntryFields, so the doctor is matched against the narrowed list.
    setComboText(cmbSQKS, f.sqks);
    refillRequestingDoctors();
    setComboText(cmbSQYS, f.sqys);
    EdtJCXM->setText(f.jcxm);
    EdtLCZD->setText(f.lczd);
    EdtJCYS->setText(f.jcys);
    --m_filling;
}

ExamEntryFields TEntryPanel::fields() const
{
    // Texts are returned as shown, without trimming.
    ExamEntryFields f;
    f.zb = cmbZB->currentText();
    f.zyh = edtZYH->text();
    f.xm = EdtXM->text();
    f.xb = cmbXB->currentText();
    f.nl = EdtNl->text();
    f.nldw = cmbNLDW->currentText();
    f.fb = cmbFB->currentText();
    f.jcys = EdtJCYS->text();
    f.sqks = cmbSQKS->currentText();
    f.sqys = cmbSQYS->currentText();
    f.jcxm = EdtJCXM->text();
    f.lczd = EdtLCZD->text();
    f.cwh = EdtCWH->text();
    f.jcsj = dtpJCRQ->date();
    return f;
}

QString TEntryPanel::trimAgeText()
{
    const QString trimmed = EdtNl->text().trimmed();
    // The trimmed text is written back only when trimming removed something, and the write does
    // not count as a change.
    if (trimmed != EdtNl->text()) {
        ++m_filling;
        EdtNl->setText(trimmed);
        --m_filling;
    }
    return trimmed;
}

void TEntryPanel::rejectAge()
{
    // Clears the age and puts the cursor there for a new entry.
    EdtNl->clear();
    EdtNl->setFocus();
}

void TEntryPanel::setExitButton(QAbstractButton *button)
{
    // The button is added after the first row's stretch, so it sits at the row's right end.
    m_firstRow->addWidget(button);
}

void TEntryPanel::focusNextEntry(QWidget *from)
{
    // A widget not in m_order gives -1, so the search starts at the first field. The walk wraps
    // and tries every entry once, ending with `from` itself; if none is enabled, visible and
    // Tab-focusable, focus stays where it is.
    const int start = int(m_order.indexOf(from));
    for (int step = 1; step <= m_order.size(); ++step) {
        QWidget *w = m_order.at((start + step) % m_order.size());
        if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TEntryPanel::userChanged()
{
    // Only changes made outside an m_filling fill count as user changes.
    if (m_filling == 0)
        emit changed();
}

void TEntryPanel::pickedAndMoveOn(QComboBox *combo)
{
    // A pick made by code neither marks a change nor moves focus.
    if (m_filling != 0)
        return;
    emit changed();
    focusNextEntry(combo);
}

void TEntryPanel::departmentChanged(bool picked)
{
    if (m_filling != 0)
        return;
    emit changed();
    // Typing refills the doctors at every character as well; only a pick from the list moves on to
    // the doctor.
    refillRequestingDoctors();
    if (picked)
        cmbSQYS->setFocus();
}

bool TEntryPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Key events of an editable pick list arrive at its line edit first.
    QWidget *control = qobject_cast<QWidget *>(watched);
    // A line edit outside m_order is a combo's own edit, so its events are handled as the combo's;
    // the pickers' edits are in m_order and are handled as themselves.
    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && !m_order.contains(edit))
        if (auto *combo = qobject_cast<QComboBox *>(edit->parentWidget()))
            control = combo;

    const bool plainEdit = control == edtZYH || control == EdtXM || control == EdtNl
                           || control == EdtJCBH || control == EdtCWH;
    if (plainEdit && watched == control) {
        auto *edit = static_cast<QLineEdit *>(control);
        // A plain edit shows the tooltip colour while it has focus and white otherwise.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, event->type() == QEvent::FocusIn
                                                 ? QApplication::palette().color(QPalette::ToolTipBase)
                                                 : QColor(Qt::white));
            edit->setPalette(palette);
        }
        // Enter and Down are consumed here, so a plain edit never receives them.
        if (isKey(event, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down})) {
            focusNextEntry(control);
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }
    // The department is not in this list, so Enter there reaches the combo itself.
    const bool enterMovesOn = control == cmbXB || control == cmbNLDW || control == cmbFB
                              || control == cmbSQYS || control == cmbJCXM || control == cmbZB;
    if (enterMovesOn && isKey(event, {Qt::Key_Return, Qt::Key_Enter})) {
        focusNextEntry(control);
        return true;
    }
    // From the date, Enter jumps straight to the department, past the examination number. The key
    // is consumed even when the department is disabled, which leaves focus on the date.
    if (control == dtpJCRQ && isKey(event, {Qt::Key_Return, Qt::Key_Enter})) {
        if (cmbSQKS->isEnabled())
            cmbSQKS->setFocus(Qt::TabFocusReason);
        return true;
    }
    // From the examining doctor, Enter goes to the clinical diagnosis, skipping the doctor's own
    // list and the examination items.
    if (control == EdtJCYS && isKey(event, {Qt::Key_Return, Qt::Key_Enter})) {
        if (EdtLCZD->isEnabled())
            EdtLCZD->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
