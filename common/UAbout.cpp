/*
 * Builds the About dialog from the given texts: the logo on the left, a column of grey, selectable
 * lines beside it, and an OK button that accepts. Labels with empty texts are hidden. The window
 * is fixed to its layout's size, never smaller than the design size.
 */
#include "common/UAbout.h"

#include "platform/ui/DialogFrame.h"
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Registers the AboutPictures resource collection so the logo path resolves. The macro sits in a
// function at global scope because it cannot be used inside a namespace.
static void initAboutPictures()
{
    Q_INIT_RESOURCE(AboutPictures);
}

TFrmAbout::TFrmAbout(const AboutTexts &texts, QWidget *parent) : QDialog(parent)
{
    initAboutPictures();
    SetFixedDialogFrame(this, QStringLiteral("FrmAbout"), QStringLiteral("关于") + texts.programTitle);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(150, 154);
    // The SVG is rendered at the label's fixed size.
    Image1->setPixmap(QIcon(QStringLiteral(":/about/logo.svg")).pixmap(QSize(150, 154)));

    // The lines are grey, yet dark enough to read as text rather than as something switched off.
    QPalette grey = palette();
    grey.setColor(QPalette::WindowText, TextGrey);
    // Every line shares the grey palette and mouse selection. A hidden label takes no room in the
    // column, so the lines below move up.
    auto label = [this, &grey](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setPalette(grey);
        l->setHidden(text.isEmpty());
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    Label1 = label("Label1", texts.titleLine);
    // The title line is four points larger than the dialog font, and bold.
    QFont big = Label1->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Label1->setFont(big);
    Label2 = label("Label2", texts.versionLine);
    Label3 = label("Label3", texts.notice);
    Label3->setWordWrap(true);
    Label4 = label("Label4", texts.serviceLine);
    Label4->setWordWrap(true);
    Label5 = label("Label5", texts.web);
    Label6 = label("Label6", texts.mail);

    sbOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    // As the default button it is pressed by Enter.
    sbOK->setDefault(true);
    connect(sbOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *textColumn = new QVBoxLayout;
    for (QLabel *l : {Label1, Label2, Label3, Label4, Label5, Label6})
        textColumn->addWidget(l);
    textColumn->addStretch(1);
    auto *top = new QHBoxLayout;
    top->setSpacing(18);
    // The logo keeps to the top while the text column takes all spare width.
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(textColumn, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sbOK);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Its design size, larger where a program's title or lines need more room.
    setFixedSize(layout->sizeHint().expandedTo(QSize(480, 250)));
}
