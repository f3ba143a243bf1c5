#include "platform/ui/MessageService.h"

#include "platform/ui/DialogFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace ui {

QString QtMessageService::displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

namespace {

// The box shows whole over the window that asks: it is centred over it and kept on the screen.
// It also shows above every window of the program, one that keeps itself on top (such as the
// floating vocabulary) included: a window manager keeps a dialog above the window it belongs to,
// but not above such a window, so the box then belongs to that window instead.
void placeOverAsker(QMessageBox &box)
{
    QWidget *asker = QApplication::activeWindow();
    QWidget *owner = asker;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            owner = w;
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            break;
        }
    if (owner)
        box.setParent(owner, box.windowFlags());
    if (asker && asker != owner)
        CentreOver(&box, asker);
}

void showOk(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, QtMessageService::displayText(text));
    QPushButton *ok = box.addButton(QStringLiteral("确定(&O)"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    placeOverAsker(box);
    box.exec();
}

} // namespace

namespace {
std::atomic<bool> silenced{false};
}

void SetMessagesSilenced(bool on)
{
    silenced = on;
}

bool MessagesSilenced()
{
    return silenced;
}

void QtMessageService::showInfo(const QString &caption, const QString &text)
{
    if (silenced)
        return;
    showOk(QMessageBox::Information, caption, text);
}

void QtMessageService::showError(const QString &caption, const QString &text)
{
    if (silenced)
        return;
    showOk(QMessageBox::Critical, caption, text);
}

int QtMessageService::askYesNoCancel(const QString &caption, const QString &text)
{
    if (silenced)
        return Cancel;
    QMessageBox box(QMessageBox::Question, caption, displayText(text));
    QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消(&C)"), QMessageBox::RejectRole);
    box.setDefaultButton(m_cancelIsDefault ? cancel : yes);
    box.setEscapeButton(cancel);
    placeOverAsker(box);
    box.exec();
    if (box.clickedButton() == yes)
        return Yes;
    if (box.clickedButton() == no)
        return No;
    return Cancel;
}

} // namespace ui
