/*
 * Browses and maintains the diagnosis vocabulary: disease classes, the templates and terms of the
 * selected class, and the selected template's findings and diagnosis. TModListBody holds the lists
 * read from the database and keeps three grids in step. Choosing a class reloads its templates and
 * terms; choosing a template shows its texts and emits currentTemplateChanged. Context menus add,
 * edit and delete rows through the shared editors in the context, report database errors, then
 * reload the list and reselect the row by id. TFrmModList wraps the body in a fixed-size modal
 * dialog that closes on applying, and TFrmFloatModList wraps it in a narrow always-on-top tool
 * window that also shows the template's case picture.
 */
#include "workstation/reports/UModList.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "workstation/reports/ReportEditing.h"
#include "workstation/reports/UModEditors.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kConfirm = QStringLiteral("请您确认");

// Builds a one-column read-only table that selects single whole rows, with row height set to the
// font height plus 6. The context-menu policy is custom so the caller can pop up its own menu.
QTableWidget *makeGrid(const QString &name, const QString &title, QWidget *parent)
{
    auto *grid = new QTableWidget(0, 1, parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels({title});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}

// Signals are blocked so refilling fires no currentCellChanged; each caller sets the current cell
// itself afterwards. An empty list leaves zero rows.
void fillGrid(QTableWidget *grid, const QStringList &texts)
{
    QSignalBlocker block(grid);
    grid->setRowCount(int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        grid->setItem(i, 0, new QTableWidgetItem(texts.at(i)));
}

QGroupBox *titled(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(content);
    return box;
}

} // namespace

// The empty-list hint is a child of the class grid's viewport, so it lies over the list itself.
// The eventFilter resizes it whenever that viewport is resized.
TModListBody::TModListBody(const VocabularyContext &context, Shape shape, QWidget *parent)
    : QWidget(parent), m_ctx(context)
{
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setMaxLength(VocabularySearchMaxLength);
    btnSearch = new QPushButton(QStringLiteral("查找(&S)"), this);
    btnApplyMod = new QPushButton(QStringLiteral("应用模板(&M)"), this);
    btnApplyWord = new QPushButton(QStringLiteral("应用术语(&U)"), this);
    btnClose = new QPushButton(QStringLiteral("取消退出(&X)"), this);
    dbgClass = makeGrid(QStringLiteral("dbgClass"), QStringLiteral("疾病分类名称"), this);
    dbgMod = makeGrid(QStringLiteral("dbgMod"), QStringLiteral("疾病名称"), this);
    dbgWord = makeGrid(QStringLiteral("dbgWord"), QStringLiteral("术语"), this);
    dbmmCSSJ = new QPlainTextEdit(this);
    dbmmCSSJ->setObjectName(QStringLiteral("dbmmCSSJ"));
    dbmmCSSJ->setReadOnly(true);
    dbmmCSYJ = new QPlainTextEdit(this);
    dbmmCSYJ->setObjectName(QStringLiteral("dbmmCSYJ"));
    dbmmCSYJ->setReadOnly(true);
    // A new database holds no vocabulary: the class list says how to start one.
    lbEmptyHint = new QLabel(
        QStringLiteral("诊断词库中尚无疾病分类。\n请在“疾病分类”列表上单击鼠标右键，"
                       "选择“增加疾病分类”；\n然后即可在该分类下增加疾病模板及术语。"),
        dbgClass->viewport());
    lbEmptyHint->setObjectName(QStringLiteral("lbEmptyHint"));
    lbEmptyHint->setWordWrap(true);
    lbEmptyHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbEmptyHint->setMargin(6);
    lbEmptyHint->setStyleSheet(QStringLiteral("color: #8a4b00;"));
    lbEmptyHint->hide();

    // Menus must exist before the layout, because layoutWide connects its menu buttons to them.
    buildMenus();
    if (shape == Shape::Wide)
        layoutWide();
    else
        layoutNarrow();

    connect(btnSearch, &QPushButton::clicked, this, &TModListBody::search);
    connect(EdtName, &QLineEdit::returnPressed, this, &TModListBody::search);
    connect(btnApplyMod, &QPushButton::clicked, this, &TModListBody::applyTemplate);
    connect(btnApplyWord, &QPushButton::clicked, this, &TModListBody::applyTerm);
    connect(btnClose, &QPushButton::clicked, this, &TModListBody::closeRequested);
    // Only the row is used; selectClass reloads the templates and terms for it.
    connect(dbgClass, &QTableWidget::currentCellChanged, this,
            [this](int row) { selectClass(row); });
    connect(dbgMod, &QTableWidget::currentCellChanged, this, [this](int) { showTemplateTexts(); });
    connect(dbgMod, &QTableWidget::cellDoubleClicked, this, [this] { applyTemplate(); });
    connect(dbgWord, &QTableWidget::cellDoubleClicked, this, [this] { applyTerm(); });
    // Double-clicks land on the viewports of the read-only text views, not the views themselves,
    // so the filter goes there to apply the template as a double-click on its row does.
    for (QPlainTextEdit *memo : {dbmmCSSJ, dbmmCSYJ})
        memo->viewport()->installEventFilter(this);
    dbgClass->viewport()->installEventFilter(this);
    // pos arrives in the grid's viewport coordinates, so it is mapped from the viewport to the
    // screen.
    auto popupAt = [](QTableWidget *grid, QMenu *menu) {
        connect(grid, &QWidget::customContextMenuRequested, menu,
                [grid, menu](QPoint pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
    };
    popupAt(dbgClass, ppmClass);
    popupAt(dbgMod, ppmMod);
    popupAt(dbgWord, ppmWord);
}

bool TModListBody::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == dbgClass->viewport())
        placeEmptyHint();
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == dbmmCSSJ->viewport() || watched == dbmmCSYJ->viewport())) {
        applyTemplate();
        // Consumed, so the text view does not also handle the double-click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TModListBody::buildMenus()
{
    // Actions are added in the listed order: add, edit, delete. The aboutToShow handlers below
    // rely on those indexes.
    auto menu = [this](const char *name, const QList<std::pair<QString, void (TModListBody::*)()>> &items) {
        auto *m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        for (const auto &[text, slot] : items)
            connect(m->addAction(text), &QAction::triggered, this, slot);
        return m;
    };
    ppmClass = menu("ppmClass", {{QStringLiteral("增加疾病分类"), &TModListBody::addClass},
                                 {QStringLiteral("修改疾病分类"), &TModListBody::editClass},
                                 {QStringLiteral("删除疾病分类"), &TModListBody::deleteClass}});
    ppmMod = menu("ppmMod", {{QStringLiteral("增加疾病"), &TModListBody::addTemplate},
                             {QStringLiteral("修改疾病"), &TModListBody::editTemplate},
                             {QStringLiteral("删除疾病"), &TModListBody::deleteTemplate}});
    ppmWord = menu("ppmWord", {{QStringLiteral("增加术语"), &TModListBody::addTerm},
                               {QStringLiteral("修改术语"), &TModListBody::editTerm},
                               {QStringLiteral("删除术语"), &TModListBody::deleteTerm}});
    // Commands that need a row are offered only when there is one.
    connect(ppmClass, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> a = ppmClass->actions();
        // Adding a class is always offered; editing and deleting need at least one class.
        a[1]->setEnabled(!m_classes.isEmpty());
        a[2]->setEnabled(!m_classes.isEmpty());
    });
    connect(ppmMod, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> a = ppmMod->actions();
        // A new template or term needs a class to belong to.
        a[0]->setEnabled(!m_classes.isEmpty());
        a[1]->setEnabled(currentTemplate() != nullptr);
        a[2]->setEnabled(currentTemplate() != nullptr);
    });
    connect(ppmWord, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> a = ppmWord->actions();
        a[0]->setEnabled(!m_classes.isEmpty());
        a[1]->setEnabled(currentTerm() != nullptr);
        a[2]->setEnabled(currentTerm() != nullptr);
    });
}

void TModListBody::layoutWide()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Each button pops its menu at the mouse cursor, including when it is pressed through its &1
    // to &3 shortcut.
    auto menuButton = [this, bar](const QString &text, QMenu *menu) {
        auto *b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, menu, [menu] { menu->popup(QCursor::pos()); });
        bar->addWidget(b);
    };
    menuButton(QStringLiteral("疾病分类菜单(&1)"), ppmClass);
    menuButton(QStringLiteral("疾病模板菜单(&2)"), ppmMod);
    menuButton(QStringLiteral("疾病术语菜单(&3)"), ppmWord);
    auto *label = new QLabel(QStringLiteral("术语名称(&N)："), this);
    label->setBuddy(EdtName);
    bar->addSpacing(8);
    bar->addWidget(label);
    EdtName->setMinimumWidth(140);
    bar->addWidget(EdtName);
    for (QPushButton *b : {btnSearch, btnApplyMod, btnApplyWord, btnClose})
        bar->addWidget(b);
    layout->addLayout(bar);
    auto *grids = new QHBoxLayout;
    grids->addWidget(titled(QStringLiteral("疾病分类"), dbgClass, this), 1);
    grids->addWidget(titled(QStringLiteral("疾病名称"), dbgMod, this), 1);
    grids->addWidget(titled(QStringLiteral("该疾病分类的常用术语"), dbgWord, this), 1);
    layout->addLayout(grids, 3);
    auto *memos = new QHBoxLayout;
    memos->addWidget(titled(QStringLiteral("影像所见："), dbmmCSSJ, this), 1);
    memos->addWidget(titled(QStringLiteral("影像诊断："), dbmmCSYJ, this), 1);
    layout->addLayout(memos, 2);
}

// Templates with their texts share a tab widget with the terms, below the class list.
// TFrmFloatModList adds the picture to the first tab's layout, so that page must keep its
// QVBoxLayout.
void TModListBody::layoutNarrow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *row1 = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("术语名称(&N)："), this);
    label->setBuddy(EdtName);
    row1->addWidget(label);
    row1->addWidget(EdtName, 1);
    row1->addWidget(btnSearch);
    layout->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    for (QPushButton *b : {btnApplyMod, btnApplyWord, btnClose})
        row2->addWidget(b);
    layout->addLayout(row2);
    layout->addWidget(titled(QStringLiteral("疾病分类"), dbgClass, this), 2);
    pcLists = new QTabWidget(this);
    auto *modPage = new QWidget(pcLists);
    auto *modLayout = new QVBoxLayout(modPage);
    modLayout->setContentsMargins(2, 2, 2, 2);
    modLayout->addWidget(dbgMod, 3);
    modLayout->addWidget(new QLabel(QStringLiteral("影像所见："), modPage));
    modLayout->addWidget(dbmmCSSJ, 2);
    modLayout->addWidget(new QLabel(QStringLiteral("影像诊断："), modPage));
    modLayout->addWidget(dbmmCSYJ, 1);
    pcLists->addTab(modPage, QStringLiteral("疾病模板"));
    auto *wordPage = new QWidget(pcLists);
    auto *wordLayout = new QVBoxLayout(wordPage);
    wordLayout->setContentsMargins(2, 2, 2, 2);
    wordLayout->addWidget(new QLabel(QStringLiteral("该疾病分类的常用术语"), wordPage));
    wordLayout->addWidget(dbgWord);
    pcLists->addTab(wordPage, QStringLiteral("常用术语"));
    layout->addWidget(pcLists, 7);
}

// Runs fn and turns an sql::SqlError into an error message and a false result; other exceptions
// are not caught. Callers use the result to decide whether to reselect a newly added row.
template <typename Fn>
bool TModListBody::guarded(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("操作没有完成！"), e));
    }
    return false;
}

// Rereads everything and keeps the current class if it is still there.
void TModListBody::reload()
{
    showClasses(currentClassId());
}

// Without an open database the list is just empty. The class whose id equals keepClassId is
// selected, or else the first. Example: with ids 4, 7, 9, keepClassId 7 selects row 1 and -1
// selects row 0. No classes gives row -1 and shows the hint.
void TModListBody::showClasses(int keepClassId)
{
    m_classes.clear();
    if (m_ctx.db && m_ctx.db->isOpen())
        guarded([this] { m_classes = vocabulary::classes(*m_ctx.db); });
    QStringList names;
    int row = m_classes.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_classes.size(); ++i) {
        names.append(m_classes.at(i).name);
        if (m_classes.at(i).classId == keepClassId)
            row = i;
    }
    fillGrid(dbgClass, names);
    lbEmptyHint->setVisible(m_classes.isEmpty());
    placeEmptyHint();
    selectClass(row);
}

void TModListBody::placeEmptyHint()
{
    // As tall as its wrapped text needs at the list's width, which changes with the window.
    const int width = std::max(120, dbgClass->viewport()->width());
    // The width has a floor of 120, so the text still wraps to a usable height before the viewport
    // is laid out.
    lbEmptyHint->setGeometry(0, 0, width, lbEmptyHint->heightForWidth(width));
}

int TModListBody::currentClassId() const
{
    const int row = dbgClass->currentRow();
    // -1 when no row is current or the row lies past the list.
    return row >= 0 && row < m_classes.size() ? m_classes.at(row).classId : -1;
}

const VocabularyTemplate *TModListBody::currentTemplate() const
{
    const int row = dbgMod->currentRow();
    return row >= 0 && row < m_templates.size() ? &m_templates.at(row) : nullptr;
}

const VocabularyTerm *TModListBody::currentTerm() const
{
    const int row = dbgWord->currentRow();
    return row >= 0 && row < m_terms.size() ? &m_terms.at(row) : nullptr;
}

// A row past the end returns false and changes nothing. -1 is accepted: it clears the current
// cell, then templates and terms reload for no class. Blocking signals keeps currentCellChanged
// from calling back into this method.
bool TModListBody::selectClass(int row)
{
    if (row >= m_classes.size())
        return false;
    {
        QSignalBlocker block(dbgClass);
        dbgClass->setCurrentCell(row, 0);
    }
    showTemplates();
    showTerms();
    return row >= 0;
}

void TModListBody::selectTemplate(int row)
{
    dbgMod->setCurrentCell(row, 0);
    showTemplateTexts();
}

void TModListBody::selectTerm(int row)
{
    dbgWord->setCurrentCell(row, 0);
}

// The query runs when a class is current or any class exists, narrowed by the m_filter set in
// search. The template whose sID equals keepSID stays current, or else the first row. The cell is
// set with signals blocked and showTemplateTexts is called directly, so the texts update once.
void TModListBody::showTemplates(qint64 keepSID)
{
    m_templates.clear();
    const int classId = currentClassId();
    if (classId >= 0 || !m_classes.isEmpty())
        guarded([&] { m_templates = vocabulary::templates(*m_ctx.db, classId, m_filter); });
    QStringList names;
    int row = m_templates.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_templates.size(); ++i) {
        names.append(m_templates.at(i).name);
        if (m_templates.at(i).sID == keepSID)
            row = i;
    }
    fillGrid(dbgMod, names);
    {
        QSignalBlocker block(dbgMod);
        dbgMod->setCurrentCell(row, 0);
    }
    showTemplateTexts();
}

// Same selection rule as showTemplates, by term sID; no filter applies to terms.
void TModListBody::showTerms(qint64 keepSID)
{
    m_terms.clear();
    if (!m_classes.isEmpty())
        guarded([&] { m_terms = vocabulary::terms(*m_ctx.db, currentClassId()); });
    QStringList words;
    int row = m_terms.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_terms.size(); ++i) {
        words.append(m_terms.at(i).word);
        if (m_terms.at(i).sID == keepSID)
            row = i;
    }
    fillGrid(dbgWord, words);
    QSignalBlocker block(dbgWord);
    dbgWord->setCurrentCell(row, 0);
}

// Shows empty texts when no template is current. currentTemplateChanged is emitted every time, and
// the float window reloads its picture on it.
void TModListBody::showTemplateTexts()
{
    const VocabularyTemplate *t = currentTemplate();
    dbmmCSSJ->setPlainText(t ? t->findings : QString());
    dbmmCSYJ->setPlainText(t ? t->diagnosis : QString());
    emit currentTemplateChanged();
}

// The filter stays until the next search, so every later reload of templates applies it too. An
// empty box clears it.
void TModListBody::search()
{
    m_filter = EdtName->text().trimmed();
    showTemplates();
}

// Findings and diagnosis each replace the selection in their own editor. TFrmModList accepts on
// applied.
bool TModListBody::applyTemplate()
{
    const VocabularyTemplate *t = currentTemplate();
    if (!t)
        return false;
    ReplaceSelection(m_ctx.findingsEditor(), t->findings);
    ReplaceSelection(m_ctx.diagnosisEditor(), t->diagnosis);
    emit applied();
    return true;
}

// The term goes into whichever editor the context reports as current.
bool TModListBody::applyTerm()
{
    const VocabularyTerm *t = currentTerm();
    if (!t)
        return false;
    ReplaceSelection(m_ctx.currentEditor(), t->word);
    emit applied();
    return true;
}

// Starts the class editor with an empty name. Only a class that was stored is reselected, by the
// id that addClass returns.
void TModListBody::addClass()
{
    QString name;
    if (!m_ctx.classEditor->editName(name))
        return;
    int id = -1;
    if (guarded([&] { id = vocabulary::addClass(*m_ctx.db, name); }))
        showClasses(id);
}

void TModListBody::editClass()
{
    // The row is checked again because the menu enables this command whenever any class exists,
    // not only when one is current.
    const int row = dbgClass->currentRow();
    if (row < 0 || row >= m_classes.size())
        return;
    const int id = m_classes.at(row).classId;
    QString name = m_classes.at(row).name;
    if (!m_ctx.classEditor->editName(name))
        return;
    guarded([&] { vocabulary::renameClass(*m_ctx.db, id, name); });
    // The list is reread and the class reselected even when the rename failed.
    showClasses(id);
}

void TModListBody::deleteClass()
{
    const int row = dbgClass->currentRow();
    if (row < 0 || row >= m_classes.size())
        return;
    // Copied by value, because showClasses replaces m_classes. After deletion the first class is
    // selected.
    const VocabularyClass c = m_classes.at(row);
    const QString question = QStringLiteral("您真的决定删除当前所选的疾病吗？\r\r"
                                            "请注意，此举将同时删除该疾病分类所属的所有模板及术语！\r\r"
                                            "疾病分类名称：") + c.name;
    if (AskYesNoCancel(question, kConfirm) != ui::Yes)
        return;
    guarded([&] { vocabulary::deleteClass(*m_ctx.db, c.classId); });
    showClasses(-1);
}

// t is taken by value, because editTemplate passes a row of m_templates and showTemplates replaces
// that list. A class row must be current, since its name is shown in the editor. Cancel removes
// only the pictures copied during this use. A new template gets its sID from addTemplate so its
// row is reselected. If storing fails, the list still reloads and settlePictures(false) keeps the
// old picture.
bool TModListBody::editTemplateWith(VocabularyTemplate t, bool isNew)
{
    TFrmModEditor *editor = m_ctx.templateEditor;
    const int row = dbgClass->currentRow();
    editor->prepare(m_classes.at(row).name, t.name, t.findings, t.diagnosis, t.photo);
    if (editor->run() != QDialog::Accepted) {
        editor->settlePictures(false);
        return false;
    }
    t.name = editor->modName();
    t.findings = editor->findings();
    t.diagnosis = editor->diagnosis();
    t.photo = editor->photoFileName();
    qint64 sID = t.sID;
    const bool stored = guarded([&] {
        if (isNew)
            sID = vocabulary::addTemplate(*m_ctx.db, t);
        else
            vocabulary::updateTemplate(*m_ctx.db, t);
    });
    editor->settlePictures(stored);
    showTemplates(sID);
    return stored;
}

void TModListBody::addTemplate()
{
    // Both checks are needed: the menu enables adding whenever classes exist, even with no current
    // class row.
    if (m_classes.isEmpty() || currentClassId() < 0)
        return;
    VocabularyTemplate t;
    t.classId = currentClassId();
    editTemplateWith(t, true);
}

void TModListBody::editTemplate()
{
    if (const VocabularyTemplate *t = currentTemplate())
        editTemplateWith(*t, false);
}

void TModListBody::deleteTemplate()
{
    const VocabularyTemplate *t = currentTemplate();
    if (!t)
        return;
    // The id and name are read before the question; the list is reloaded only after deletion,
    // which selects the first template.
    const qint64 sID = t->sID;
    if (AskYesNoCancel(QStringLiteral("您真的决定删除当前所选的模板吗？\r\r模板名称：") + t->name,
                       kConfirm) != ui::Yes)
        return;
    guarded([&] { vocabulary::deleteTemplate(*m_ctx.db, sID); });
    showTemplates();
}

void TModListBody::addTerm()
{
    if (m_classes.isEmpty() || currentClassId() < 0)
        return;
    QString word;
    if (!m_ctx.wordEditor->editWord(word))
        return;
    qint64 sID = 0;
    // currentClassId is read when storing, after the word editor has closed.
    if (guarded([&] { sID = vocabulary::addTerm(*m_ctx.db, currentClassId(), word); }))
        showTerms(sID);
}

void TModListBody::editTerm()
{
    const VocabularyTerm *t = currentTerm();
    if (!t)
        return;
    const qint64 sID = t->sID;
    QString word = t->word;
    if (!m_ctx.wordEditor->editWord(word))
        return;
    // A failed update still rereads the terms and keeps the same term selected.
    guarded([&] { vocabulary::updateTerm(*m_ctx.db, sID, word); });
    showTerms(sID);
}

void TModListBody::deleteTerm()
{
    const VocabularyTerm *t = currentTerm();
    if (!t)
        return;
    const qint64 sID = t->sID;
    if (AskYesNoCancel(QStringLiteral("您真的决定删除当前所选的术语吗？\r\r术语内容：") + t->word,
                       kConfirm) != ui::Yes)
        return;
    guarded([&] { vocabulary::deleteTerm(*m_ctx.db, sID); });
    // After deletion the first term of the class is selected.
    showTerms();
}

TFrmModList::TFrmModList(const VocabularyContext &context, QWidget *parent)
    : QDialog(parent), m_favorIME(context.favorIME)
{
    setObjectName(QStringLiteral("FrmModList"));
    setWindowTitle(QStringLiteral("诊断词库维护与使用"));
    // A fixed-size dialog window. Applying an entry accepts it and the body's close button rejects
    // it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    body = new TModListBody(context, TModListBody::Shape::Wide, this);
    layout->addWidget(body);
    setFixedSize(941, 593);
    connect(body, &TModListBody::applied, this, &QDialog::accept);
    connect(body, &TModListBody::closeRequested, this, &QDialog::reject);
}

int TFrmModList::showModal()
{
    // The vocabulary is reread on every opening, keeping the class selected last time if it still
    // exists.
    body->reload();
    // The application's dialog centring puts it over the main window counting the title bar a
    // window manager adds; centring the inside here would leave the whole frame low.
    return exec();
}

void TFrmModList::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Switches to the favourite input method only when the dialog becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_favorIME)
        ActivateFavorIME(m_favorIME());
}

// A tool window that stays above others. Closing through the body's button or Escape only hides
// it. Each template change reloads the picture from the folder, and a missing file leaves the view
// empty.
TFrmFloatModList::TFrmFloatModList(const VocabularyContext &context, const QString &pictureFolder,
                                   QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_favorIME(context.favorIME),
      m_folder(pictureFolder)
{
    setObjectName(QStringLiteral("FrmFloatModList"));
    setWindowTitle(QStringLiteral("诊断词库维护与使用"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body = new TModListBody(context, TModListBody::Shape::Narrow, this);
    layout->addWidget(body);
    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setAlignment(Qt::AlignCenter);
    img1->setMinimumHeight(110);
    img1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Page 0 is the templates page that layoutNarrow builds with a QVBoxLayout, so the cast
    // matches. The picture gets stretch 2 below the texts.
    auto *modPage = body->pcLists->widget(0);
    static_cast<QVBoxLayout *>(modPage->layout())
        ->addWidget(titled(QStringLiteral("病例图片"), img1, modPage), 2);
    resize(271, 713);

    ppmImg = new QMenu(this);
    ppmImg->setObjectName(QStringLiteral("ppmImg"));
    miBestFit = ppmImg->addAction(QStringLiteral("最佳比例(&1)"));
    miFullView = ppmImg->addAction(QStringLiteral("全画面显示(&2)"));
    for (QAction *a : {miBestFit, miFullView})
        a->setCheckable(true);
    miBestFit->setChecked(true);
    ppmImg->addSeparator();
    miExport = ppmImg->addAction(QStringLiteral("导出图片(&E)"));
    // The two view modes act as a pair: choosing one checks it and unchecks the other, even when
    // it was already chosen.
    connect(miBestFit, &QAction::triggered, this, [this] {
        miBestFit->setChecked(true);
        miFullView->setChecked(false);
        showPicture();
    });
    connect(miFullView, &QAction::triggered, this, [this] {
        miFullView->setChecked(true);
        miBestFit->setChecked(false);
        showPicture();
    });
    connect(miExport, &QAction::triggered, this, &TFrmFloatModList::exportPicture);
    // Export is enabled only while the current template's picture file exists.
    connect(ppmImg, &QMenu::aboutToShow, this,
            [this] { miExport->setEnabled(QFileInfo::exists(currentPicturePath())); });
    connect(img1, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { ppmImg->popup(img1->mapToGlobal(pos)); });
    connect(body, &TModListBody::closeRequested, this, &QWidget::hide);
    connect(body, &TModListBody::currentTemplateChanged, this, [this] {
        const QString path = currentPicturePath();
        m_picture = QFileInfo::exists(path) ? QPixmap(path) : QPixmap();
        showPicture();
    });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::hide);
}

QString TFrmFloatModList::currentPicturePath() const
{
    const VocabularyTemplate *t = body->currentTemplate();
    // Empty when no template is current.
    return t ? vocabulary::photoPath(m_folder, t->photo) : QString();
}

void TFrmFloatModList::showPicture()
{
    if (m_picture.isNull()) {
        img1->clear();
        return;
    }
    const QSize box = img1->contentsRect().size();
    // Best fit keeps the aspect ratio and never enlarges; full view stretches the picture over the
    // whole label. Example: a 300×200 picture in a 250×110 label becomes 165×110 in best fit and
    // 250×110 in full view.
    const Qt::AspectRatioMode mode =
        miFullView->isChecked() ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio;
    if (mode == Qt::KeepAspectRatio && m_picture.width() <= box.width() &&
        m_picture.height() <= box.height())
        img1->setPixmap(m_picture);
    else
        img1->setPixmap(m_picture.scaled(box, mode, Qt::SmoothTransformation));
}

// Checks that the file still exists, then writes the loaded pixmap re-encoded as JPG to the chosen
// name; the source file is not copied.
void TFrmFloatModList::exportPicture()
{
    const QString path = currentPicturePath();
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("无病例图片，此时无法执行导出操作。"));
        return;
    }
    const QString target = QFileDialog::getSaveFileName(this, QStringLiteral("将图片另存为"), QString(),
                                                        QStringLiteral("JPG图片 (*.jpg)"));
    if (target.isEmpty())
        return;
    if (!m_picture.save(target, "JPG"))
        ShowError(QStringLiteral("病例图片导出失败！"));
}

void TFrmFloatModList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows made by the program reload the lists. A spontaneous show from the window system
    // keeps the lists and the selection.
    if (!event->spontaneous())
        body->reload();
}

void TFrmFloatModList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Reports the window's position to onHidden when the program hides it, as the close button and
    // Escape do.
    if (!event->spontaneous() && onHidden)
        onHidden(pos());
}

void TFrmFloatModList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Refits the picture to the label's new size.
    showPicture();
}

void TFrmFloatModList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_favorIME)
        ActivateFavorIME(m_favorIME());
}
