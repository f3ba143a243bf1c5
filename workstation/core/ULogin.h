#pragma once

#include "workstation/core/UserRights.h"

#include <QWidget>
#include <functional>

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

    // Set by the program block: waits until the main database is open and fit for work (false
    // when the program is to end), builds the main window once a user has logged in, and holds a
    // write that need not keep the user waiting until the file's check has found it sound. A
    // window made without them works on what the data module holds now and writes at once.
    std::function<bool()> waitForDatabase;
    std::function<void()> buildMainWindow;
    std::function<void(std::function<void()>)> whenDatabaseSound;

public slots:
    void FormCreate();
    // The user names and the favourite input method, read again when the main connection
    // arrives; a name already typed is kept.
    void loadUsers();
    void btnOKClick();
    void btnCancelClick();
    void scmbUserNameChange();
    void sEdtUserNoEnter();

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Centres the whole frame once the window manager has framed the window.
    void centreFramed();
    bool m_framedCentred = false;
    LoginAttempts m_attempts;
};

extern TFrmLogin *FrmLogin;
