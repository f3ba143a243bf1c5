#pragma once

#include "workstation/core/UserRights.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The application's main form: the program ends when it closes. A successful login hands the
// user to the main window and shows it; the third press that does not log in ends the program.
class TFrmLogin : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmLogin(QWidget *parent = nullptr);

    QLineEdit *sEdtUserNo = nullptr;
    QComboBox *scmbUserName = nullptr;
    QLineEdit *sEdtPWD = nullptr;
    QComboBox *scmbFavorIME = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    int failedPresses() const { return m_attempts.presses(); }

public slots:
    void FormCreate();
    void btnOKClick();
    void btnCancelClick();
    void scmbUserNameChange();
    void sEdtUserNoEnter();

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LoginAttempts m_attempts;
};

extern TFrmLogin *FrmLogin;
