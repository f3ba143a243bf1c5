/*
 * Lets the logged-in user replace his password. The constructor builds a read-only name field,
 * filled from the main window's current user, and three masked fields for the old password, the
 * new one and its confirmation. Every field's text changes go to EdtUserNameChange, and every key
 * press goes through eventFilter. btnOKClick hands the three entries to PasswordChange::apply over
 * the data module's main connection. On success the new hash is copied into the main window's
 * FCurrentUserPWD, so the session's copy matches the stored one.
 */
#include "workstation/core/UChgPWD.h"

#include "platform/ui/DialogFrame.h"
#include "common/Helpers.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmChgPWD::TFrmChgPWD(TFrmMain *main) : QDialog(main), m_main(main)
{
    SetFixedDialogFrame(this, QStringLiteral("FrmChgPWD"), QStringLiteral("修改用户密码"));
    // Owned by the main window, yet shown in the middle of the desktop.
    ui::CentreOnDesktop(this);

    // Every field, the name included, is capped at PasswordMaxLength; only the password fields are
    // masked.
    auto edit = [this](const char *name, bool secret) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(PasswordMaxLength);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    EdtUserName = edit("EdtUserName", false);
    EdtUserName->setReadOnly(true);
    // The name comes only from the main window: it is both read-only and disabled, so it cannot be
    // typed over.
    EdtUserName->setEnabled(false);
    EdtPWD = edit("EdtPWD", true);
    EdtPWD1 = edit("EdtPWD1", true);
    EdtPWD2 = edit("EdtPWD2", true);

    auto *group = new QGroupBox(QStringLiteral("修改用户密码"), this);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("用户名："), EdtUserName);
    form->addRow(QStringLiteral("原密码："), EdtPWD);
    form->addRow(QStringLiteral("新密码："), EdtPWD1);
    form->addRow(QStringLiteral("请确认："), EdtPWD2);

    btnOK = new QPushButton(QStringLiteral("修改(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Starts disabled; EdtUserNameChange enables it once the name field holds text.
    btnOK->setEnabled(false);
    // Neither button is an auto-default, so Enter in a field does not press a focused button;
    // eventFilter decides what Enter does.
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setFixedSize(320, 230);

    for (QLineEdit *e : {EdtUserName, EdtPWD, EdtPWD1, EdtPWD2}) {
        // Edits in every field re-run the enable check, though only the name field's text decides
        // it.
        connect(e, &QLineEdit::textChanged, this, &TFrmChgPWD::EdtUserNameChange);
        e->installEventFilter(this);
    }
    connect(btnOK, &QPushButton::clicked, this, &TFrmChgPWD::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // With no main window the name stays empty and OK stays disabled.
    EdtUserName->setText(m_main ? m_main->FCurrentUserName : QString());
    // Called directly because setText sends no textChanged when the text stays empty, so the
    // button's state is set in every case.
    EdtUserNameChange();
}

void TFrmChgPWD::EdtUserNameChange()
{
    btnOK->setEnabled(!EdtUserName->text().isEmpty());
}

void TFrmChgPWD::btnOKClick()
{
    // With no logged-in user the click does nothing and the dialog stays open.
    if (!m_main || m_main->FCurrentUserName.isEmpty())
        return;
    // A closed connection ends the dialog with an error, and nothing is changed.
    if (!DMMain || !DMMain->ADOConMain.isOpen()) {
        ShowError(QStringLiteral("错误，密码修改失败！"));
        accept();
        return;
    }
    UserDirectory users(DMMain->ADOConMain);
    QString newHash;
    // newHash is read only for Changed. WrongOldPassword and Mismatch return without accept,
    // keeping the dialog open with the focus on the field to retype; every other outcome reports
    // and closes.
    switch (PasswordChange::apply(users, m_main->FCurrentUserRowId, EdtPWD->text(),
                                  EdtPWD1->text(), EdtPWD2->text(), &newHash)) {
    case PasswordChange::Outcome::WrongOldPassword:
        ShowInfo(QStringLiteral("您输入的原密码错误，请重新输入！"));
        EdtPWD->setFocus();
        return;
    case PasswordChange::Outcome::Mismatch:
        ShowInfo(QStringLiteral("您两次输入的密码不一致，请重新输入！"));
        EdtPWD1->setFocus();
        return;
    case PasswordChange::Outcome::Changed:
        m_main->FCurrentUserPWD = newHash;
        ShowInfo(QStringLiteral("密码修改成功，请您牢记新密码，以便能正常进入系统！"));
        break;
    case PasswordChange::Outcome::TooLong:
    case PasswordChange::Outcome::Failed:
        ShowError(QStringLiteral("错误，密码修改失败！"));
        break;
    }
    accept();
}

bool TFrmChgPWD::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are steered here. Up and Down cycle through the three password fields and
    // wrap: Up on the old password goes to the confirmation, and Down on the confirmation goes
    // back to the old one. Enter moves forward and, on the confirmation, presses OK.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    auto go = [](QLineEdit *to) {
        to->setFocus();
        return true;
    };
    // Any key reaching the name field moves the focus to the old password and is swallowed.
    if (watched == EdtUserName)
        return go(EdtPWD);
    if (watched == EdtPWD) {
        if (enter || key == Qt::Key_Down)
            return go(EdtPWD1);
        if (key == Qt::Key_Up)
            return go(EdtPWD2);
    } else if (watched == EdtPWD1) {
        if (enter || key == Qt::Key_Down)
            return go(EdtPWD2);
        if (key == Qt::Key_Up)
            return go(EdtPWD);
    } else if (watched == EdtPWD2) {
        if (key == Qt::Key_Down)
            return go(EdtPWD);
        if (key == Qt::Key_Up)
            return go(EdtPWD1);
        if (enter) {
            if (btnOK->isEnabled())
                btnOK->click();
            // Enter on the confirmation is swallowed even when OK is disabled.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
