/*
 * Asks how to leave the program. Four buttons carry the tags 1 to 4, and an event filter on each
 * fills the side panel with that tag's explanation while the pointer is over it. When the pointer
 * leaves, the panel goes back to the greeting (tag 0). A click stores the tag and accepts, while
 * Esc or closing the window stores 4. ShowExitMethodDialog runs the dialog modally and returns the
 * stored tag.
 */
#include "workstation/core/UExitMethod.h"

#include "platform/ui/DialogFrame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmExitMethod::TFrmExitMethod(bool backupAvailable, QWidget *parent) : QDialog(parent)
{
    SetFixedDialogFrame(this, QStringLiteral("FrmExitMethod"), QStringLiteral("退出确认"));
    setMouseTracking(true);

    auto *layout = new QHBoxLayout(this);
    auto *buttons = new QVBoxLayout;
    const QStringList captions = {QStringLiteral("   直接退出(&1)"), QStringLiteral("   备份后退出(&2)"),
                                  QStringLiteral("  退出并关闭计算机(&3)"), QStringLiteral("   取消返回(&4)")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QPushButton(captions.at(i), this);
        b->setObjectName(QStringLiteral("sbExit%1").arg(i + 1));
        b->setMinimumSize(190, 40);
        b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
        b->setCursor(Qt::PointingHandCursor);
        b->installEventFilter(this);
        // Tags count from 1, so the button at index 0 is sbExit1 with tag 1.
        const int tag = i + 1;
        connect(b, &QPushButton::clicked, this, [this, tag] { sbExit1Click(tag); });
        buttons->addWidget(b);
        m_buttons << b;
    }
    // Index 1 is the backup-then-exit button, left disabled when no backup can run.
    m_buttons.at(1)->setEnabled(backupAvailable);
    // The digits of the captions choose a way out by themselves.
    ui::PressButtonsByPlainMnemonics(this);
    buttons->addStretch();
    layout->addLayout(buttons);

    mmInfo = new QPlainTextEdit(this);
    mmInfo->setObjectName(QStringLiteral("mmInfo"));
    mmInfo->setReadOnly(true);
    // Disabled and read-only, the panel only shows text and never takes the focus.
    mmInfo->setEnabled(false);
    mmInfo->setFrameStyle(QFrame::NoFrame);
    QFont f(QStringLiteral("黑体"));
    f.setPixelSize(16);
    mmInfo->setFont(f);
    mmInfo->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));
    mmInfo->setMinimumWidth(300);
    showExplanation(0);
    layout->addWidget(mmInfo, 1);
}

QString TFrmExitMethod::explanation(int tag)
{
    switch (tag) {
    case 1:
        return QStringLiteral("\r\n\r\n完成本次工作，退出工作站系统，\r\n\r\n返回到Windows，不关闭电脑。");
    case 2:
        return QStringLiteral("\r\n\r\n完成本次工作，备份数据并退出工作站系统，\r\n\r\n返回到Windows，不关闭电脑。");
    case 3:
        return QStringLiteral("\r\n\r\n完成本次工作，退出工作站系统，\r\n\r\n并替您关闭电脑。");
    case 4:
        return QStringLiteral("\r\n\r\n继续工作，返回工作站主界面。");
    // Tag 0 and any tag outside 1..4 fall through to the greeting.
    default:
        return QStringLiteral("\r\n\r\n感谢您选用本工作站系列产品，\r\n\r\n请根据需要选择合适的退出方式！");
    }
}

void TFrmExitMethod::showExplanation(int tag)
{
    // The texts keep \r\n breaks; the panel is given plain \n ones.
    mmInfo->setPlainText(explanation(tag).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

bool TFrmExitMethod::eventFilter(QObject *watched, QEvent *event)
{
    // A watched object that is not one of the four buttons gives index -1 and is ignored; for a
    // button, index 0 maps to tag 1.
    const int index = m_buttons.indexOf(qobject_cast<QPushButton *>(watched));
    if (index >= 0) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)
            showExplanation(index + 1);
        else if (event->type() == QEvent::Leave)
            showExplanation(0);
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmExitMethod::sbExit1Click(int tag)
{
    // A tag outside 1..4 counts as cancel.
    m_result = (tag >= 1 && tag <= 4) ? tag : 4;
    accept();
}

void TFrmExitMethod::reject()
{
    // Esc and the title bar's close both cancel.
    m_result = 4;
    QDialog::reject();
}

int ShowExitMethodDialog(bool backupAvailable, QWidget *parent)
{
    TFrmExitMethod dialog(backupAvailable, parent);
    dialog.exec();
    // Returns the stored tag, not exec's accepted or rejected code.
    return dialog.result();
}
