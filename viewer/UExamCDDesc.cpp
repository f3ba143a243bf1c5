/*
 * Shows the disc's description text in a fixed dialog with one button. A path function and a
 * reader are kept apart from the dialog so they can be called on their own; the reader decodes
 * GB18030 and normalises line ends. Each show event calls FormShow, which reads the file again and
 * picks one of three texts: a fixed text when the file is missing, another when it cannot be read,
 * else the file's text. Return, Enter and Escape all press the OK button, which accepts the
 * dialog.
 */
#include "viewer/UExamCDDesc.h"

#include "common/AppPaths.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/GradientPanel.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

// The file is looked up beside the program through AppPath.
QString CDDescriptionPath()
{
    return AppPath(QStringLiteral("ExamCDDesc.ini"));
}

// Returns nothing when the file cannot be opened or the read reports an error; otherwise at most
// MaxDescriptionBytes (1 << 20, so 1048576 bytes) are decoded, and a longer file is cut there.
std::optional<QString> ReadCDDescription(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxDescriptionBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decode("GB18030");
    QString text = decode(bytes);
    // Lines as a memo shows them: CR LF, LF or a lone CR each end one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The order matters: CR LF is collapsed first, so "a\r\nb" becomes one break rather than two;
    // only then does a lone CR turn into LF.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TFrmExamCDDesc::TFrmExamCDDesc(QWidget *parent) : QDialog(parent)
{
    // A fixed dialog with a close box: a long description scrolls in the memo.
    SetFixedDialogFrame(this, QStringLiteral("FrmExamCDDesc"), QStringLiteral("Corvalen工作站光盘浏览 - 光盘说明"));
    setMinimumWidth(130);
    // The starting size is 443 x 332; the frame helper fixes the dialog, so the memo scrolls
    // instead of the dialog growing.
    resize(443, 332);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    xpPanel1 = new ui::GradientPanel(this);
    xpPanel1->setObjectName(QStringLiteral("xpPanel1"));
    xpPanel1->setGradient(QColor(0xED, 0xF1, 0xFB), QColor(0xD6, 0xE0, 0xF7));
    auto *inner = new QVBoxLayout(xpPanel1);
    inner->setContentsMargins(6, 4, 6, 6);
    auto *title = new QLabel(QStringLiteral("光盘内容说明"), xpPanel1);
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: navy;"));
    inner->addWidget(title);
    mmDesc = new QPlainTextEdit(xpPanel1);
    mmDesc->setObjectName(QStringLiteral("mmDesc"));
    mmDesc->setReadOnly(true);
    // The scroll bar stays visible even for a short text.
    mmDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = mmDesc->palette();
    p.setColor(QPalette::Base, QColor(0xF2, 0xF2, 0xF2)); // colour 15921906
    mmDesc->setPalette(p);
    inner->addWidget(mmDesc, 1);
    layout->addWidget(xpPanel1, 1);

    xpPanel2 = new QWidget(this);
    xpPanel2->setObjectName(QStringLiteral("xpPanel2"));
    auto *bottom = new QHBoxLayout(xpPanel2);
    bottom->setContentsMargins(6, 6, 6, 6);
    sbOK = new QPushButton(QStringLiteral("谢谢，我知道了！"), xpPanel2);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    bottom->addStretch();
    bottom->addWidget(sbOK);
    bottom->addStretch();
    layout->addWidget(xpPanel2);
    // The button only accepts; every key that closes the dialog goes through it.
    connect(sbOK, &QPushButton::clicked, this, &QDialog::accept);
}

// A missing file gets the "no description was added" text; an existing file that cannot be read
// gets the apology text.
void TFrmExamCDDesc::FormShow()
{
    const QString path = CDDescriptionPath();
    if (!QFile::exists(path)) {
        mmDesc->setPlainText(QStringLiteral("本光盘在制作时没有添加内容说明。"));
        return;
    }
    const std::optional<QString> text = ReadCDDescription(path);
    mmDesc->setPlainText(text ? *text : QStringLiteral("非常抱歉，读取光盘信息失败！"));
}

// The memo is filled before the base show, so the dialog appears with its text already in place on
// every showing.
void TFrmExamCDDesc::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrmExamCDDesc::keyPressEvent(QKeyEvent *event)
{
    // Escape is sent through the OK button too, so it closes the dialog as accepted rather than
    // rejected.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Escape) {
        sbOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
