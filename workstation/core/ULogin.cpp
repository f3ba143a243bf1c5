#include "workstation/core/ULogin.h"

#include "workstation/core/UDMMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmLogin *FrmLogin = nullptr;

TFrmLogin::TFrmLogin(QWidget *parent) : QWidget(parent)
{
    FrmLogin = this;
    setObjectName(QStringLiteral("FrmLogin"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(ProgramTitle));
    setWindowTitle(QStringLiteral("用户登录"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QString::fromUtf8(ProgramTitle), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    exit->setObjectName(QStringLiteral("sbExit"));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(exit);
    resize(360, 200);
}

void TFrmLogin::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closedByUser();
    // The login window is the main form: closing it from anywhere ends the program.
    QCoreApplication::quit();
}
