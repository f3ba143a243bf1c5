/*
 * The login window, which is also the program's main form. The constructor builds the form, routes
 * Enter and arrow keys through eventFilter, loads user names and input methods from the data
 * module, and centres the window; centreFramed centres it once more when the window manager's
 * frame is known. btnOKClick first lets the optional waitForDatabase hook hold the login until the
 * database is ready, then asks LoginAttempts for the outcome. It saves the chosen input method,
 * through whenDatabaseSound when that hook is set, and builds the main window through
 * buildMainWindow when none exists. Finally it hides itself and hands the user to FrmMain. Closing
 * the window ends the program.
 */
#include "workstation/core/ULogin.h"

#include "common/BlankDatabase.h"
#include "common/Helpers.h"
#include "common/Services.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/system/InputMethodService.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TFrmLogin *FrmLogin = nullptr;

namespace {

const char *const LoginStyle = R"(
QWidget#FrmLogin { background: #eef3f9; }
QLabel#loginBanner {
    color: #ffffff; font-size: 20pt; font-weight: bold; padding: 14px 20px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1d3557, stop:1 #3f6fa8);
}
QLabel#loginSubtitle { color: #d8e6f5; background: #1d3557; padding: 0 20px 10px 20px; }
QGroupBox { font-weight: bold; color: #1d3557; border: 1px solid #b6c8de; border-radius: 6px;
            margin-top: 12px; padding: 12px 10px 8px 10px; background: #ffffff; }
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; }
QPushButton { min-width: 84px; padding: 5px 12px; }
QLabel#Label3 { color: #7a8796; }
)";

} // namespace

TFrmLogin::TFrmLogin(QWidget *parent) : QWidget(parent)
{
    FrmLogin = this;
    QApplication::setApplicationName(QString::fromUtf8(ProgramTitle));
    setObjectName(QStringLiteral("FrmLogin"));
    setStyleSheet(QString::fromLatin1(LoginStyle));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *banner = new QLabel(QStringLiteral("Tessaly"), this);
    banner->setObjectName(QStringLiteral("loginBanner"));
    auto *subtitle = new QLabel(QStringLiteral("红外成像检查工作站"), this);
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));

    sEdtUserNo = new QLineEdit(this);
    sEdtUserNo->setObjectName(QStringLiteral("sEdtUserNo"));
    sEdtUserNo->setMaxLength(12);
    scmbUserName = new QComboBox(this);
    scmbUserName->setObjectName(QStringLiteral("scmbUserName"));
    scmbUserName->setEditable(true);
    // Typed names are never added to the list, which holds only the names read from the database.
    scmbUserName->setInsertPolicy(QComboBox::NoInsert);
    sEdtPWD = new QLineEdit(this);
    sEdtPWD->setObjectName(QStringLiteral("sEdtPWD"));
    sEdtPWD->setMaxLength(PasswordMaxLength);
    sEdtPWD->setEchoMode(QLineEdit::Password);
    scmbFavorIME = new QComboBox(this);
    scmbFavorIME->setObjectName(QStringLiteral("scmbFavorIME"));

    auto *group = new QGroupBox(QStringLiteral("登录到系统"), this);
    auto *form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(9);
    form->addRow(QStringLiteral("工  号："), sEdtUserNo);
    form->addRow(QStringLiteral("用户名："), scmbUserName);
    form->addRow(QStringLiteral("密　码："), sEdtPWD);
    form->addRow(QStringLiteral("常用输入法："), scmbFavorIME);

    // Shows the name and password that a new database starts with.
    Label3 = new QLabel(QStringLiteral("新数据库的管理员：用户名 %1，密码 %2（登录后请修改密码）")
                            .arg(QLatin1String(DefaultAdminName), QLatin1String(DefaultAdminPassword)),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setEnabled(false);
    Label3->setWordWrap(true);

    btnOK = new QPushButton(QStringLiteral("登录(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Esc presses Exit, which closes the window and so ends the program.
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 16);
    body->addWidget(group);
    body->addWidget(Label3);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addWidget(subtitle);
    layout->addLayout(body);
    setFixedSize(460, 370);
    setTabOrder(sEdtUserNo, scmbUserName);
    setTabOrder(scmbUserName, sEdtPWD);
    // The input-method box comes last in the tab order.
    setTabOrder(sEdtPWD, scmbFavorIME);

    connect(btnOK, &QPushButton::clicked, this, &TFrmLogin::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmLogin::btnCancelClick);
    connect(scmbUserName, &QComboBox::editTextChanged, this, &TFrmLogin::scmbUserNameChange);
    connect(scmbUserName, &QComboBox::activated, this, [this] {
        scmbUserNameChange();
        // Picking a name from the list moves straight on to the password.
        sEdtPWD->setFocus();
    });
    // The name box holds the keyboard focus itself and hands the keys to its line edit directly,
    // past any filter there: Enter is caught on the box, so that it goes on to the password
    // whether or not the name is in the list (which is empty until the database is open).
    for (QWidget *w : {static_cast<QWidget *>(sEdtUserNo), static_cast<QWidget *>(scmbUserName),
                       static_cast<QWidget *>(scmbUserName->lineEdit()),
                       static_cast<QWidget *>(sEdtPWD)})
        w->installEventFilter(this);

    FormCreate();
    if (const QScreen *scr = QGuiApplication::primaryScreen())
        move(scr->availableGeometry().center() - rect().center());
    ui::TakeKeyboardWhenShown(this);
}

void TFrmLogin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Both activation and every move give centreFramed its chance; it acts only once.
    if (event->type() == QEvent::ActivationChange)
        centreFramed();
}

void TFrmLogin::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    centreFramed();
}

void TFrmLogin::centreFramed()
{
    // The login window is the program's first framed window: before it is on screen no frame is
    // known, and only its inside was centred. Once the window manager has framed it, the whole
    // frame, title bar included, goes to the centre; later moves are the user's.
    if (m_framedCentred || !windowHandle() || !windowHandle()->isExposed())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    // Until the frame margins are known, nothing is done, and the next activation or move tries
    // again.
    if (frame.isNull())
        return;
    // The flag is set before moving, because CentreFrame's move comes back through moveEvent and
    // would otherwise centre the window again.
    m_framedCentred = true;
    if (const QScreen *scr = screen()) {
        const QRect area = scr->availableGeometry();
        ui::CentreFrame(this, area.center(), area);
    }
}

void TFrmLogin::FormCreate()
{
    setWindowTitle(QStringLiteral("Tessaly"));
    loadUsers();
}

void TFrmLogin::loadUsers()
{
    // What the user typed survives the reload: clear() wipes the edit text, so it is saved here
    // and put back after the list is refilled with no item selected.
    const QString typed = scmbUserName->currentText();
    scmbUserName->clear();
    if (DMMain && DMMain->ADOConMain.isOpen()) {
        try {
            UserDirectory users(DMMain->ADOConMain);
            scmbUserName->addItems(users.userNames());
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "user names not read:" << e.message();
        }
    }
    scmbUserName->setCurrentIndex(-1);
    scmbUserName->setEditText(typed);
    FavorIMEName = ReadSysParam(QStringLiteral("FavorIME"));
    scmbFavorIME->clear();
    // Item 0 stands for no favourite.
    scmbFavorIME->addItem(QStringLiteral("不设置"));
    scmbFavorIME->addItems(InputMethods().installed());
    // When the stored name is not in the list, findText gives -1 and the box shows no choice.
    scmbFavorIME->setCurrentIndex(scmbFavorIME->findText(FavorIMEName));
    scmbUserNameChange();
}

void TFrmLogin::scmbUserNameChange()
{
    // A name of spaces only keeps OK disabled.
    btnOK->setEnabled(!scmbUserName->currentText().trimmed().isEmpty());
}

void TFrmLogin::sEdtUserNoEnter()
{
    // When the waitForDatabase hook is set, the lookup waits through it; a false answer abandons
    // the lookup.
    if (waitForDatabase && !waitForDatabase())
        return;
    // Without an open connection, Enter on the number field does nothing.
    if (!DMMain || !DMMain->ADOConMain.isOpen())
        return;
    try {
        UserDirectory users(DMMain->ADOConMain);
        const std::optional<UserRecord> user = users.findByNo(sEdtUserNo->text());
        if (!user) {
            // An unknown number leaves the name box as it was.
            ShowInfo(QStringLiteral("错误，没有查询到工号对应的用户名！"));
            return;
        }
        scmbUserName->setEditText(user->userName);
        sEdtPWD->setFocus();
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("查询工号失败！"), e));
    }
}

void TFrmLogin::btnOKClick()
{
    if (waitForDatabase && !waitForDatabase())
        return;
    LoginAttempts::Result result{LoginAttempts::Outcome::NoUsers, std::nullopt};
    try {
        if (DMMain && DMMain->ADOConMain.isOpen()) {
            UserDirectory users(DMMain->ADOConMain);
            result = m_attempts.attempt(&users, scmbUserName->currentText(), sEdtPWD->text());
        } else {
            // With no open connection the attempt is still made, with no directory and empty
            // entries, so LoginAttempts decides the outcome.
            result = m_attempts.attempt(nullptr, QString(), QString());
        }
    } catch (const sql::SqlError &e) {
        // A read failure is reported and the window stays for another try.
        ShowError(sql::FailureText(QStringLiteral("读取用户资料失败，无法登录！"), e));
        return;
    }
    // NoUsers returns quietly. TryAgain keeps the window open with the focus on the password.
    // EndProgram closes the window, which ends the program through closeEvent.
    switch (result.outcome) {
    case LoginAttempts::Outcome::NoUsers:
        return;
    case LoginAttempts::Outcome::TryAgain:
        ShowInfo(QStringLiteral("用户名或密码错误！"));
        sEdtPWD->setFocus();
        return;
    case LoginAttempts::Outcome::EndProgram:
        close();
        return;
    case LoginAttempts::Outcome::LoggedIn:
        break;
    }
    // The favourite input method belongs to the workstation, not to the user.
    FavorIMEName = scmbFavorIME->currentText();
    // The name is captured by value, so a deferred write stores the choice made at this login even
    // if the box changes later.
    const auto storeFavorIME = [name = FavorIMEName] {
        WriteSysParam(QStringLiteral("FavorIME"), name, QStringLiteral("习惯使用的输入法"));
    };
    // With the hook set the write waits until the database is known sound; otherwise it is written
    // now.
    if (whenDatabaseSound)
        whenDatabaseSound(storeFavorIME);
    else
        storeFavorIME();
    // The main window is built only when none exists yet and a builder is set; otherwise an
    // existing one is reused.
    if (!FrmMain && buildMainWindow) {
        // The login stays on screen while the main window is built.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        buildMainWindow();
        QGuiApplication::restoreOverrideCursor();
    }
    // The window is hidden rather than closed, because closing it would end the program.
    hide();
    if (FrmMain) {
        // The user is set first, since rights are applied by the current user's name.
        FrmMain->SetCurrentUser(*result.user);
        FrmMain->ApplyUserRights(FrmMain->FCurrentUserName);
        FrmMain->show();
    }
}

void TFrmLogin::btnCancelClick()
{
    close();
}

bool TFrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // On the number field, Enter looks the number up, and Up or Down jump to the name box.
    if (watched == sEdtUserNo) {
        if (enter) {
            sEdtUserNoEnter();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            scmbUserName->setFocus();
            return true;
        }
    } else if ((watched == scmbUserName || watched == scmbUserName->lineEdit()) && enter) {
        sEdtPWD->setFocus();
        return true;
    } else if (watched == sEdtPWD && enter) {
        // Enter on the password presses OK only when it is enabled, and the key is swallowed
        // either way.
        if (btnOK->isEnabled())
            btnOK->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmLogin::closeEvent(QCloseEvent *event)
{
    // The close always goes through; closedByUser is sent before the program is ended.
    event->accept();
    emit closedByUser();
    // The login window is the main form: closing it from anywhere ends the program.
    EndProgram();
}
