/*
 * Lets the user look patients up by card or patient number in an external patient source and pick
 * one of them. A search replaces both the tree rows and m_found, adding rows in m_found's order,
 * so a row's index is its patient's index there; selectedPatient relies on this. Showing the
 * dialog searches at once when a keyword was filled in beforehand, and a search with a single hit
 * is confirmed at once. GetPatientFromHis fills in the keyword, runs the dialog and hands an
 * accepted selection to its callback.
 */
#include "workstation/exchange/UGetOEMInterfaceData.h"

#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"

#include <QHBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// Enter in the keyword and in the list is taken over by eventFilter. Cancel rejects, while both
// the OK button and a double-click on a row go through sbOKClick's selection check.
TFrmGetOEMInterfaceData::TFrmGetOEMInterfaceData(PatientSource &source, QWidget *parent)
    : QDialog(parent), m_source(source)
{
    setObjectName(QStringLiteral("FrmGetOEMInterfaceData"));
    setWindowTitle(QStringLiteral("获取接口数据"));

    EdtKeyword = new QLineEdit(this);
    EdtKeyword->setObjectName(QStringLiteral("EdtKeyword"));
    sbSearch = new QPushButton(QStringLiteral("查询(&S)"), this);
    sbSearch->setObjectName(QStringLiteral("sbSearch"));
    sbSearch->setToolTip(QStringLiteral("从HIS等查询患者信息。"));
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("卡号/编号："), this));
    top->addWidget(EdtKeyword, 1);
    top->addWidget(sbSearch);

    auto *group = new QGroupBox(QStringLiteral("患者信息"), this);
    LVPatient = new QTreeWidget(group);
    LVPatient->setObjectName(QStringLiteral("LVPatient"));
    LVPatient->setRootIsDecorated(false);
    LVPatient->setAllColumnsShowFocus(true);
    LVPatient->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVPatient->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVPatient->setHeaderLabels({QStringLiteral("    姓名"), QStringLiteral("性别"), QStringLiteral("年龄"),
                                QStringLiteral("诊别"), QStringLiteral("HIS编号")});
    LVPatient->setColumnWidth(0, 90);
    LVPatient->setColumnWidth(1, 60);
    LVPatient->setColumnWidth(2, 60);
    LVPatient->setColumnWidth(3, 80);
    LVPatient->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #d0d0d0; "
                                            "border-right: 1px solid #d0d0d0; }"));
    // Centres the header of every column except the name.
    for (int c = 1; c < 5; ++c)
        LVPatient->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    (new QVBoxLayout(group))->addWidget(LVPatient);

    sbOK = new QPushButton(QStringLiteral("确定选择(&O)"), this);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    sbOK->setToolTip(QStringLiteral("确定"));
    sbCancel = new QPushButton(QStringLiteral("取消退出(&C)"), this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setToolTip(QStringLiteral("取消"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbOK);
    buttons->addWidget(sbCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(520, 360);

    EdtKeyword->installEventFilter(this);
    LVPatient->installEventFilter(this);
    connect(sbSearch, &QPushButton::clicked, this, &TFrmGetOEMInterfaceData::sbSearchClick);
    connect(sbOK, &QPushButton::clicked, this, &TFrmGetOEMInterfaceData::sbOKClick);
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(LVPatient, &QTreeWidget::itemDoubleClicked, this, &TFrmGetOEMInterfaceData::sbOKClick);
}

void TFrmGetOEMInterfaceData::FormShow()
{
    LVPatient->clear();
    m_found.clear();
    if (!EdtKeyword->text().isEmpty())
        sbSearchClick();
}

// Runs on every show, so a dialog run through exec starts with an empty list and may search at
// once.
void TFrmGetOEMInterfaceData::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Enter or keypad Enter in the keyword starts a search, but only while the search button is
// enabled; in the list it confirms the current row. The key is consumed in both widgets even when
// nothing runs, so it never reaches the dialog's default button.
bool TFrmGetOEMInterfaceData::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == EdtKeyword && sbSearch->isEnabled())
                sbSearchClick();
            else if (watched == LVPatient)
                sbOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Clears the list first, so a search that stops early leaves no rows and no selection. An empty
// keyword does nothing more. A missing connection or a failing search shows its error and returns.
void TFrmGetOEMInterfaceData::sbSearchClick()
{
    LVPatient->clear();
    m_found.clear();
    const QString keyword = EdtKeyword->text().trimmed();
    if (keyword.isEmpty())
        return;
    if (!m_source.connected()) {
        ShowError(QStringLiteral("连接到HIS或其他外部数据库失败，您将不能从HIS等系统获取患者信息，"
                                 "但不影响您使用系统的其他功能。"));
        return;
    }
    try {
        m_found = m_source.search(keyword);
    } catch (const sql::SqlError &e) {
        ShowError(QStringLiteral("从HIS或其他外部数据接口获取信息失败！\r\r错误提示信息：\r\r")
                  + sql::FailureText({}, e));
        EdtKeyword->setFocus();
        return;
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("从HIS或其他外部数据接口获取信息失败！\r\r错误提示信息：\r\r")
                  + QString::fromStdString(e.what()));
        EdtKeyword->setFocus();
        return;
    }
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const HisPatient &p : std::as_const(m_found)) {
        auto *item = new QTreeWidgetItem(LVPatient, {p.name, p.sex, p.age, p.visitKind, p.number});
        item->setIcon(0, icon);
        for (int c = 1; c < 5; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    // With no hit, the keyword is emptied for a fresh entry.
    if (m_found.isEmpty()) {
        ShowInfo(QStringLiteral("错误，查询不到患者信息，请重新输入卡号/编号再试。"));
        EdtKeyword->clear();
        EdtKeyword->setFocus();
        return;
    }
    // The first row is made current before sbOKClick, which needs a current row. A single hit is
    // therefore accepted without the user choosing it.
    LVPatient->setCurrentItem(LVPatient->topLevelItem(0));
    if (m_found.size() == 1)
        sbOKClick();
    else
        LVPatient->setFocus();
}

// Maps the current row to m_found by index. No current item gives row -1, and both that and a row
// past the end of m_found return nothing.
std::optional<HisPatient> TFrmGetOEMInterfaceData::selectedPatient() const
{
    const int row = LVPatient->indexOfTopLevelItem(LVPatient->currentItem());
    if (row < 0 || row >= m_found.size())
        return std::nullopt;
    return m_found.at(row);
}

void TFrmGetOEMInterfaceData::sbOKClick()
{
    if (!selectedPatient()) {
        ShowInfo(QStringLiteral("请您先选择患者后再确认。"));
        LVPatient->setFocus();
        return;
    }
    accept();
}

// The keyword is set before the screen is shown, so its showEvent searches right away. Nothing is
// filled unless the dialog ended Accepted with a selected row and fill is set.
void GetPatientFromHis(const QString &keyword, PatientSource &source,
                       const std::function<void(const HisPatient &)> &fill,
                       const std::function<void(TFrmGetOEMInterfaceData &)> &run, QWidget *parent)
{
    TFrmGetOEMInterfaceData screen(source, parent);
    screen.EdtKeyword->setText(keyword);
    if (run)
        run(screen);
    else
        screen.exec();
    if (screen.result() != QDialog::Accepted)
        return;
    if (const auto patient = screen.selectedPatient(); patient && fill)
        fill(*patient);
}
