/*
 * A case comparison dialog: the current patient's picture beside a reference picture, a
 * description editor, and a tree of vocabulary classes with their templates. The tree is read from
 * the database on first show. Picking a template node shows its findings text and, when its photo
 * file exists, its picture; both come from the node's data roles. The template button copies that
 * text into the description, and on Save RunCaseComparison inserts the description into the editor
 * passed as findings, at its selection.
 */
#include "workstation/reports/UBLDZ.h"

#include "common/Helpers.h"
#include "common/imaging/FittedImageView.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "workstation/reports/ReportEditing.h"
#include "workstation/reports/Vocabulary.h"

#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pictures are decoded for a screen, never at any size a file claims.
const QSize PictureBox(1920, 1440);
const QColor PictureBackground(140, 140, 255); // 16747660
// Data roles of tree nodes, counting up from Qt::UserRole; a TemplateRole of 0 marks a class node.
enum NodeRole { ClassRole = Qt::UserRole, TemplateRole, FindingsRole, PhotoRole };

// An empty path yields a null image without a decode attempt.
QImage loadPicture(const QString &path)
{
    return path.isEmpty() ? QImage() : DecodeScaledImage(path, PictureBox, nullptr);
}

// The view comes back through the reference, so the caller keeps it while the group goes into a
// splitter.
QGroupBox *pictureGroup(const QString &caption, FittedImageView *&view, QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 2, 2, 2);
    view = new FittedImageView(group);
    view->setBackground(PictureBackground);
    layout->addWidget(view);
    return group;
}

} // namespace

TFrmBLDZ::TFrmBLDZ(sql::Database &db, const QString &pictureFolder, QWidget *parent)
    : QDialog(parent), m_db(db), m_pictureFolder(pictureFolder)
{
    setObjectName(QStringLiteral("FrmBLDZ"));
    setWindowTitle(QStringLiteral("病例对照"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(1024, 721);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    root->addWidget(splMain);

    splUpper = new QSplitter(Qt::Horizontal, splMain);
    splUpper->setObjectName(QStringLiteral("splUpper"));
    QGroupBox *cur = pictureGroup(QStringLiteral("当前患者图片"), imgCur, splUpper);
    QGroupBox *stdGroup = pictureGroup(QStringLiteral("病例对照图片"), imgStd, splUpper);
    imgCur->setObjectName(QStringLiteral("imgCur"));
    imgStd->setObjectName(QStringLiteral("imgStd"));
    splUpper->addWidget(cur);
    splUpper->addWidget(stdGroup);
    splUpper->setSizes({508, 508});

    auto *lower = new QWidget(splMain);
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    mmContent = new QPlainTextEdit(lower);
    mmContent->setObjectName(QStringLiteral("mmContent"));
    mmContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lowerLayout->addWidget(mmContent, 1);

    auto *right = new QWidget(lower);
    right->setFixedWidth(504);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    mmModBody = new QPlainTextEdit(right);
    mmModBody->setObjectName(QStringLiteral("mmModBody"));
    mmModBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmModBody->setFixedHeight(153);
    rightLayout->addWidget(mmModBody);
    auto *row = new QHBoxLayout;
    auto *buttons = new QWidget(right);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    buttons->setFixedWidth(110);
    buttons->setAutoFillBackground(true);
    QPalette pal = buttons->palette();
    pal.setColor(QPalette::Window, QColor(171, 203, 241)); // 15846571
    buttons->setPalette(pal);
    auto *buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->setContentsMargins(4, 4, 4, 4);
    auto addButton = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, buttons);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps the buttons from becoming the dialog's default, so Enter does not press whichever
        // one last had focus.
        b->setAutoDefault(false);
        buttonLayout->addWidget(b);
        return b;
    };
    btnUseTemplate = addButton("btnUseTemplate", QStringLiteral("<< 使用模板"));
    btnClearContent = addButton("btnClearContent", QStringLiteral("清空描述内容"));
    btnSaveExit = addButton("btnSaveExit", QStringLiteral("保存退出(&S)"));
    btnCancelExit = addButton("btnCancelExit", QStringLiteral("取消退出(&X)"));
    buttonLayout->addStretch();
    row->addWidget(buttons);
    tvModClass = new QTreeWidget(right);
    tvModClass->setObjectName(QStringLiteral("tvModClass"));
    tvModClass->setHeaderHidden(true);
    tvModClass->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvModClass->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvModClass->setMouseTracking(true);
    row->addWidget(tvModClass, 1);
    rightLayout->addLayout(row, 1);
    lowerLayout->addWidget(right);

    splMain->addWidget(splUpper);
    splMain->addWidget(lower);
    splMain->setSizes({396, 321});

    // Only the new current node is passed on; tvModClassChange ignores a null one.
    connect(tvModClass, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { tvModClassChange(node); });
    connect(btnUseTemplate, &QPushButton::clicked, this, &TFrmBLDZ::btnUseTemplateClick);
    connect(btnClearContent, &QPushButton::clicked, this, &TFrmBLDZ::btnClearContentClick);
    // Save accepts and Cancel rejects; only an accepted dialog gives its description to
    // RunCaseComparison.
    connect(btnSaveExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmBLDZ::loadCurrentImage(const QString &path)
{
    imgCur->setImage(loadPicture(path));
}

QString TFrmBLDZ::description() const
{
    const QString text = mmContent->toPlainText();
    if (text.isEmpty())
        return {};
    // A missing final line break is added, so "abc" becomes "abc\n" and the inserted description
    // ends its own line; an empty text stays empty so the caller skips it.
    return text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
}

void TFrmBLDZ::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The tree is read on the first show only; later shows keep it.
    if (!m_treeBuilt) {
        m_treeBuilt = true;
        buildTree();
    }
}

void TFrmBLDZ::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The preferred input method is switched only when the window becomes active and favorIME is
    // set.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && favorIME)
        ActivateFavorIME(favorIME());
}

void TFrmBLDZ::buildTree()
{
    tvModClass->clear();
    try {
        auto byName = [](const auto &a, const auto &b) { return a.name < b.name; };
        QList<VocabularyClass> classes = vocabulary::classes(m_db);
        // A stable sort by name keeps the database order among equal names; the same comparator
        // serves both classes and templates.
        std::stable_sort(classes.begin(), classes.end(), byName);
        for (const VocabularyClass &c : classes) {
            auto *classNode = new QTreeWidgetItem(tvModClass, {c.name});
            classNode->setData(0, ClassRole, c.classId);
            classNode->setData(0, TemplateRole, 0);
            QList<VocabularyTemplate> templates = vocabulary::templates(m_db, c.classId);
            std::stable_sort(templates.begin(), templates.end(), byName);
            for (const VocabularyTemplate &t : templates) {
                auto *node = new QTreeWidgetItem(classNode, {t.name});
                node->setData(0, ClassRole, c.classId);
                node->setData(0, TemplateRole, t.sID);
                node->setData(0, FindingsRole, t.findings);
                node->setData(0, PhotoRole, t.photo);
            }
        }
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("读取诊断词库失败！"), e));
    }
}

void TFrmBLDZ::tvModClassChange(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // A class node clears the template text but leaves the reference picture as it was.
    if (node->data(0, TemplateRole).toLongLong() == 0) {
        mmModBody->clear();
        return;
    }
    mmModBody->setPlainText(node->data(0, FindingsRole).toString());
    // Cleared first, so a template without a readable photo file shows no picture instead of the
    // previous one.
    imgStd->setImage(QImage());
    const QString path = vocabulary::photoPath(m_pictureFolder, node->data(0, PhotoRole).toString());
    // An empty path, or one that is not an existing file, is not decoded.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        imgStd->setImage(loadPicture(path));
}

void TFrmBLDZ::btnUseTemplateClick()
{
    // Only a template with non-blank text is used, and it replaces the whole description rather
    // than adding to it.
    if (!mmModBody->toPlainText().trimmed().isEmpty())
        mmContent->setPlainText(mmModBody->toPlainText());
}

void TFrmBLDZ::btnClearContentClick()
{
    // A blank description is not worth asking about.
    if (mmContent->toPlainText().trimmed().isEmpty())
        return;
    // Only Yes clears; No and Cancel keep the text.
    if (AskYesNoCancel(QStringLiteral("您真的要清除当前描述内容吗？"), QStringLiteral("请您确认")) == ui::Yes)
        mmContent->clear();
}

void RunCaseComparison(sql::Database &db, const QString &pictureFolder, ThumbStripModel &strip,
                       QTextEdit *findings, std::function<QString()> favorIME, QWidget *parent)
{
    // Exactly one picture must be selected; otherwise the selection is cleared so the user starts
    // over.
    if (strip.selectedCount() != 1) {
        ShowInfo(QStringLiteral("请您先选择一幅用于对比的图片！"));
        strip.deselectAll();
        return;
    }
    TFrmBLDZ screen(db, pictureFolder, parent);
    screen.favorIME = std::move(favorIME);
    // With one selected row, the first of the ordered rows is that picture.
    screen.loadCurrentImage(strip.filePath(strip.selectedRowsInOrder().first()));
    screen.setWindowState(Qt::WindowMaximized);
    // The dialog runs modal on the stack; closing the window counts as cancel.
    if (screen.exec() != QDialog::Accepted)
        return;
    // An empty description leaves the findings as they are: it would only delete the selection.
    const QString text = screen.description();
    // A null findings editor gets nothing.
    if (!text.isEmpty() && findings)
        ReplaceSelection(findings, text);
}
