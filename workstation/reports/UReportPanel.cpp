/*
 * Builds the report area: three rich-text editors on the xpPC1 page control, a column of symbol
 * buttons, font tools, a clipboard context menu and the advice box. Every insert and format
 * command acts on FCurrentReportEdit. Focus entries change FCurrentReportEdit, and showPage
 * changes it along with the page. showPage is the single place that switches pages, sets the three
 * page buttons and moves the focus. One event filter watches the editors, the symbol panel and the
 * colour swatch. Text changes reach changed() only while an examination is open and
 * loadReportTexts is not running.
 */
#include "workstation/reports/UReportPanel.h"

#include "ui_UReportPanel.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "common/Services.h"
#include "platform/ui/ColorDialogService.h"
#include "workstation/reports/ReportEditing.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The values are used directly as xpPC1 indices and, with PageCount, as the modulus when Ctrl keys
// step through the pages.
enum Page { FindingsPage = 0, DiagnosisPage = 1, AdvicePage = 2, PageCount = 3 };

// The design size of a symbol button.
constexpr QSize SymbolButtonSize(33, 30);

// Each symbol gets a button named sbFH1, sbFH2, … in this order. The form's blank button comes
// before them, so the column holds 19 buttons.
const QStringList kSymbols = {
    QStringLiteral("、"), QStringLiteral("，"), QStringLiteral("；"), QStringLiteral("。"),
    QStringLiteral("×"),  QStringLiteral("cm"), QStringLiteral("mm"), QStringLiteral("—"),
    QStringLiteral("▲"), QStringLiteral("≈"),  QStringLiteral("Ⅰ"),  QStringLiteral("Ⅱ"),
    QStringLiteral("Ⅲ"), QStringLiteral("Ⅳ"),  QStringLiteral("°"),  QStringLiteral("◆"),
    QStringLiteral("↑"), QStringLiteral("↓")};

// The size box offers these point sizes; FontSizeFromText turns the chosen text back into a size.
const QStringList kFontSizes = {
    QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
    QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
    QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"),
    QStringLiteral("30")};

// The full-width (ideographic) space.
const QChar kFullWidthBlank(0x3000);

// Whether a key press is one of the page control's next-page or previous-page keys; +1 / -1,
// 0 for any other key.
int pageStep(const QKeyEvent *key)
{
    // Only Ctrl combinations step pages, so plain Tab and PageUp/PageDown stay with the editor.
    // Ctrl+Shift+Tab arrives as Key_Backtab and steps back.
    if (!(key->modifiers() & Qt::ControlModifier))
        return 0;
    switch (key->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
        return 1;
    case Qt::Key_PageUp:
    case Qt::Key_Backtab:
        return -1;
    default:
        return 0;
    }
}

} // namespace

TReportPanel::TReportPanel(QWidget *parent) : QWidget(parent), ui(new Ui::TReportPanel)
{
    // Every widget below is reached through ui, so the form must be set up first.
    ui->setupUi(this);

    // The findings editor takes the panel's tooltip background; the other two get fixed tints.
    setupEditor(ui->reCSSJ, palette().color(QPalette::ToolTipBase));
    setupEditor(ui->reCSYJ, QColor(0xE1, 0xEE, 0xE1));
    setupEditor(ui->reJianYi, QColor(0xF4, 0xFC, 0xFF));
    // Commands can run before any editor has had the focus, so the pointer starts at the findings
    // editor.
    FCurrentReportEdit = ui->reCSSJ;

    // The per-item phrase bars are shown by their own feature when it is switched on.
    ui->pnlPartParam1->hide();
    ui->pnlPartParam2->hide();

    buildSymbolButtons();
    buildContextMenu();

    connect(ui->xpPC1, &QStackedWidget::currentChanged, this, &TReportPanel::xpPC1Change);
    // Keeps the advice button at least as wide as the diagnosis button's preferred width.
    ui->sbJianYi->setMinimumWidth(ui->sbCSYJ->sizeHint().width());
    connect(ui->sbCSSJ, &QToolButton::clicked, this, &TReportPanel::sbCSSJClick);
    connect(ui->sbCSYJ, &QToolButton::clicked, this, &TReportPanel::sbCSYJClick);
    connect(ui->sbJianYi, &QToolButton::clicked, this, &TReportPanel::sbJianYiClick);
    connect(ui->sbGoNext, &QToolButton::clicked, this, &TReportPanel::sbGoNextClick);
    connect(ui->sbSaveAsMod, &QToolButton::clicked, this, &TReportPanel::saveAsTemplateRequested);
    connect(ui->sbBlank, &QToolButton::clicked, this, &TReportPanel::sbBlankClick);
    connect(ui->sbFSBold, &QToolButton::clicked, this, &TReportPanel::sbFSBoldClick);
    connect(ui->sbFSItalic, &QToolButton::clicked, this, &TReportPanel::sbFSItalicClick);
    connect(ui->sbFSUnderLine, &QToolButton::clicked, this, &TReportPanel::sbFSUnderLineClick);

    // Font tools: presets from the diagnosis editor; they do not follow the caret.
    const QString family = ui->reCSYJ->font().family();
    QStringList families = QFontDatabase::families();
    // Ensures the editor's family can be shown as the current text even when the font database
    // does not list it.
    if (!families.contains(family))
        families.prepend(family);
    ui->scmbFontName->addItems(families);
    ui->scmbFontName->setCurrentText(family);
    ui->scmbFontSize->addItems(kFontSizes);
    // Shows the diagnosis editor's point size, which setupEditor set to 12.
    ui->scmbFontSize->setCurrentText(QString::number(ui->reCSYJ->font().pointSize()));
    connect(ui->scmbFontName, &QComboBox::textActivated, this, &TReportPanel::scmbFontNameChange);
    connect(ui->scmbFontSize, &QComboBox::textActivated, this, &TReportPanel::scmbFontSizeChange);
    // The swatch starts with the initial black of m_fontColor, which is also the starting colour
    // of the first pick.
    setSwatchColor(m_fontColor);
    // The swatch is a plain panel, so its clicks reach pnlFontColorMouseDown through eventFilter.
    ui->pnlFontColor->installEventFilter(this);

    // Typing into the advice box shows its text in the advice editor as it grows; choosing an
    // entry (or Enter on one) puts the entry there and ends the typing, so that the next entry
    // or typing follows it.
    connect(ui->scmbJianYi->lineEdit(), &QLineEdit::textEdited, this, &TReportPanel::putAdviceText);
    connect(ui->scmbJianYi, &QComboBox::activated, this, &TReportPanel::scmbJianYiChange);
    connect(ui->scmbJianYi->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_adviceTyping = {}; });

    // Sets the page buttons and the focus for the first page; the focus entry also runs
    // editorEntered.
    showPage(FindingsPage);
}

TReportPanel::~TReportPanel() = default;

QTextEdit *TReportPanel::reCSSJ() const
{
    return ui->reCSSJ;
}

QTextEdit *TReportPanel::reCSYJ() const
{
    return ui->reCSYJ;
}

QTextEdit *TReportPanel::reJianYi() const
{
    return ui->reJianYi;
}

int TReportPanel::currentPage() const
{
    return ui->xpPC1->currentIndex();
}

void TReportPanel::setupEditor(QTextEdit *editor, const QColor &background)
{
    editor->setAcceptRichText(true);
    // All three editors start in this family at 12 pt; the font tools only merge changes into this
    // base.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    editor->setFont(font);

    // The selection stays visible after the focus has moved to a button or list: the commands
    // there act on it.
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    editor->setPalette(pal);

    // The filter turns focus entries into the ...Enter slots and handles F1 and the Ctrl page
    // keys.
    editor->installEventFilter(this);
    // All three editors report to reCSSJChange, not just the findings editor.
    connect(editor, &QTextEdit::textChanged, this, &TReportPanel::reCSSJChange);
}

void TReportPanel::buildSymbolButtons()
{
    // The blank button from the form goes first, so it sits at the top of the first column.
    m_symbolButtons = {ui->sbBlank};
    int number = 0;
    for (const QString &symbol : kSymbols) {
        auto *button = new QToolButton(ui->xpPnlFHLButtons);
        button->setObjectName(QStringLiteral("sbFH%1").arg(++number));
        button->setText(symbol);
        button->setToolTip(symbol);
        // Without focus, a click leaves the caret and selection in the editor that the insert goes
        // to.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(SymbolButtonSize);
        connect(button, &QToolButton::clicked, this, [this, symbol] { sbFHClick(symbol); });
        m_symbolButtons.append(button);
    }
    // Resize and Show events of the panel reflow the column.
    ui->xpPnlFHL->installEventFilter(this);
    flowSymbolButtons();
}

void TReportPanel::flowSymbolButtons()
{
    // The buttons run down the column and wrap into a further column where the editors are
    // too low for all of them, so every symbol is always there to click.
    const int count = int(m_symbolButtons.size());
    const int height = ui->xpPnlFHL->height();
    // Before the panel is shown and laid out its height is a placeholder (a child starts 30 px
    // high, one row): flowing by it would fix the column many buttons wide, and that width would
    // stand as the window's minimum and widen it past the screen. One column until it is shown.
    const bool laidOut = ui->xpPnlFHL->isVisible() && height >= SymbolButtonSize.height();
    // Worked case: 19 buttons in a laid-out panel 200 px high give 200/30 = 6 rows. Before layout,
    // rows equals count, which gives one column. Because laidOut needs height ≥ 30, used is never
    // 0, so the division below cannot be by zero.
    const int rows = laidOut ? height / SymbolButtonSize.height() : count;
    const int used = std::min(rows, count);
    // The grid is rebuilt only when the row count changes, not on every resize.
    if (used == m_symbolRows)
        return;
    m_symbolRows = used;
    auto *grid = ui->symbolColumn;
    while (grid->count() > 0)
        delete grid->takeAt(0);
    for (int r = 0; r <= count; ++r)
        grid->setRowStretch(r, 0);
    for (int i = 0; i < count; ++i)
        grid->addWidget(m_symbolButtons.at(i), i % used, i / used);
    // The empty row below the buttons takes the spare height, so the buttons stay packed at the
    // top.
    grid->setRowStretch(used, 1);
    // Rounds up: 19 buttons in 6 rows need (19+5)/6 = 4 columns, which makes the panel 4 × 33 =
    // 132 px wide.
    const int columns = (count + used - 1) / used;
    ui->xpPnlFHL->setFixedWidth(columns * SymbolButtonSize.width());
}

void TReportPanel::buildContextMenu()
{
    m_popMMod = new QMenu(this);
    m_popMMod->setObjectName(QStringLiteral("popMMod"));
    // Creates a named menu action wired to one of this panel's slots, so the fixed items keep
    // stable object names.
    auto add = [this](const char *name, const QString &text, void (TReportPanel::*slot)()) {
        QAction *action = m_popMMod->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    miSelAll = add("miSelAll", QStringLiteral("全选(&A)"), &TReportPanel::miSelAllClick);
    miCopy = add("miCopy", QStringLiteral("复制(&C)"), &TReportPanel::miCopyClick);
    miCut = add("miCut", QStringLiteral("剪切(&S)"), &TReportPanel::miCutClick);
    miPaste = add("miPaste", QStringLiteral("粘贴(&P)"), &TReportPanel::miPasteClick);
    miDelete = add("miDelete", QStringLiteral("删除(&D)"), &TReportPanel::miDeleteClick);
    m_popMMod->addSeparator();
    // Built by hand because it forwards to the vocabularyRequested signal, not to a slot.
    miZDCK = m_popMMod->addAction(QStringLiteral("诊断词库(&Z) - 快捷键F7"));
    miZDCK->setObjectName(QStringLiteral("miZDCK"));
    connect(miZDCK, &QAction::triggered, this, &TReportPanel::vocabularyRequested);
    // Cut, copy and delete are enabled again from the current selection every time the menu opens.
    connect(m_popMMod, &QMenu::aboutToShow, this, &TReportPanel::popMModPopup);

    // The advice editor has no context menu.
    for (QTextEdit *editor : {ui->reCSSJ, ui->reCSYJ}) {
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](QPoint pos) {
            // The menu opens at the click, mapped to global coordinates through the editor's
            // viewport.
            m_popMMod->popup(editor->viewport()->mapToGlobal(pos));
        });
    }
    ui->reJianYi->setContextMenuPolicy(Qt::NoContextMenu);
}

void TReportPanel::loadAdviceItems(sql::Database &db)
{
    const QStringList items = LoadDictItems(db, QStringLiteral("建议"));
    ui->scmbJianYi->clear();
    ui->scmbJianYi->addItems(items);
    // With no current index and an empty edit text, no entry is preselected after a reload.
    ui->scmbJianYi->setCurrentIndex(-1);
    ui->scmbJianYi->clearEditText();
}

ReportTexts TReportPanel::reportTexts() const
{
    ReportTexts texts;
    // All three editors are stored as rich text; plain-text copies exist only for findings and
    // diagnosis.
    texts.cssj = StoredRichText(*ui->reCSSJ->document());
    texts.csyj = StoredRichText(*ui->reCSYJ->document());
    texts.JianYi = StoredRichText(*ui->reJianYi->document());
    texts.cssjTxt = StoredPlainText(*ui->reCSSJ->document());
    texts.csyjTxt = StoredPlainText(*ui->reCSYJ->document());
    return texts;
}

void TReportPanel::loadReportTexts(const QString &cssj, const QString &csyj,
                                   const QString &jianYi)
{
    // textChanged fires for every replaced document; the flag keeps reCSSJChange from reporting
    // those as edits.
    m_loading = true;
    LoadStoredRichText(ui->reCSSJ, cssj);
    LoadStoredRichText(ui->reCSYJ, csyj);
    LoadStoredRichText(ui->reJianYi, jianYi);
    m_loading = false;
}

void TReportPanel::insertIntoCurrent(const QString &text)
{
    ReplaceSelection(FCurrentReportEdit, text);
}

QTextEdit *TReportPanel::editorOfPage(int page) const
{
    // Any value other than the diagnosis and advice pages, out-of-range values included, maps to
    // the findings editor.
    switch (page) {
    case DiagnosisPage:
        return ui->reCSYJ;
    case AdvicePage:
        return ui->reJianYi;
    default:
        return ui->reCSSJ;
    }
}

// Every way of changing the page ends here, so exactly one button - the one of the page shown -
// is disabled.
void TReportPanel::showPage(int page)
{
    // When the index changes, currentChanged re-enters through xpPC1Change. The nested call finds
    // the index already set, so it emits nothing more.
    ui->xpPC1->setCurrentIndex(page);
    ui->sbCSSJ->setEnabled(page != FindingsPage);
    ui->sbCSYJ->setEnabled(page != DiagnosisPage);
    ui->sbJianYi->setEnabled(page != AdvicePage);
    QTextEdit *editor = editorOfPage(page);
    FCurrentReportEdit = editor;
    // The editor's FocusIn (OtherFocusReason) goes through eventFilter to the matching Enter slot,
    // which also switches the input method.
    editor->setFocus(Qt::OtherFocusReason);
}

void TReportPanel::xpPC1Change(int page)
{
    showPage(page);
}

void TReportPanel::sbCSSJClick()
{
    showPage(FindingsPage);
}

void TReportPanel::sbCSYJClick()
{
    showPage(DiagnosisPage);
}

void TReportPanel::sbJianYiClick()
{
    showPage(AdvicePage);
}

void TReportPanel::editorEntered(QTextEdit *editor)
{
    FCurrentReportEdit = editor;
    // With no source set, or an empty name, the input method is left as it is.
    const QString favourite = m_favorIME ? m_favorIME() : QString();
    if (!favourite.isEmpty())
        ActivateFavorIME(favourite);
}

void TReportPanel::reCSSJEnter()
{
    editorEntered(ui->reCSSJ);
}

void TReportPanel::reCSYJEnter()
{
    editorEntered(ui->reCSYJ);
}

void TReportPanel::reJianYiEnter()
{
    editorEntered(ui->reJianYi);
}

void TReportPanel::reCSSJChange()
{
    // Changes made while no examination is open, or while stored texts load, are not reported.
    if (m_examOpen && !m_loading)
        emit changed();
}

void TReportPanel::miSelAllClick()
{
    FCurrentReportEdit->selectAll();
}

void TReportPanel::miCopyClick()
{
    // Without a selection the clipboard keeps its content.
    if (FCurrentReportEdit->textCursor().hasSelection())
        FCurrentReportEdit->copy();
}

void TReportPanel::miCutClick()
{
    if (FCurrentReportEdit->textCursor().hasSelection())
        FCurrentReportEdit->cut();
}

void TReportPanel::miPasteClick()
{
    FCurrentReportEdit->paste();
}

void TReportPanel::miDeleteClick()
{
    QTextCursor cursor = FCurrentReportEdit->textCursor();
    // The copied cursor edits the same document, so the deletion shows in the editor.
    if (cursor.hasSelection())
        cursor.removeSelectedText();
}

void TReportPanel::popMModPopup()
{
    // Paste, select all and the vocabulary item stay enabled whatever the selection.
    const bool selected = FCurrentReportEdit->textCursor().hasSelection();
    miCut->setEnabled(selected);
    miCopy->setEnabled(selected);
    miDelete->setEnabled(selected);
}

void TReportPanel::sbBlankClick()
{
    insertIntoCurrent(QString(kFullWidthBlank));
}

void TReportPanel::sbFHClick(const QString &symbol)
{
    insertIntoCurrent(symbol);
}

void TReportPanel::scmbFontNameChange(const QString &name)
{
    QTextCharFormat format;
    // A format holding only the family is merged, so size, weight and colour stay. It applies to
    // the selection, or otherwise to the text typed next.
    format.setFontFamilies({name});
    FCurrentReportEdit->mergeCurrentCharFormat(format);
}

void TReportPanel::scmbFontSizeChange(const QString &size)
{
    QTextCharFormat format;
    format.setFontPointSize(FontSizeFromText(size));
    FCurrentReportEdit->mergeCurrentCharFormat(format);
}

void TReportPanel::sbFSBoldClick()
{
    ToggleCharStyle(FCurrentReportEdit, CharStyle::Bold);
}

void TReportPanel::sbFSItalicClick()
{
    ToggleCharStyle(FCurrentReportEdit, CharStyle::Italic);
}

void TReportPanel::sbFSUnderLineClick()
{
    ToggleCharStyle(FCurrentReportEdit, CharStyle::Underline);
}

void TReportPanel::setSwatchColor(const QColor &color)
{
    m_fontColor = color;
    QPalette pal = ui->pnlFontColor->palette();
    pal.setColor(QPalette::Window, color);
    ui->pnlFontColor->setPalette(pal);
}

// ColorD2: the colour dialog, asked through the colour dialog service.
void TReportPanel::pnlFontColorMouseDown()
{
    // A cancelled dialog returns no colour and changes nothing.
    const std::optional<QColor> chosen = ColorDialogs().pickColor(this, m_fontColor);
    if (!chosen)
        return;
    // The swatch and m_fontColor follow the choice, so the next dialog opens on it.
    setSwatchColor(*chosen);
    QTextCharFormat format;
    format.setForeground(*chosen);
    FCurrentReportEdit->mergeCurrentCharFormat(format);
}

void TReportPanel::sbGoNextClick()
{
    SelectFirstPlaceholder(FCurrentReportEdit);
}

void TReportPanel::scmbJianYiChange()
{
    // After activation the current text is the chosen entry. Clearing the typing state makes what
    // follows an insert of its own.
    putAdviceText(ui->scmbJianYi->currentText());
    m_adviceTyping = {};
}

void TReportPanel::putAdviceText(const QString &text)
{
    QTextEdit *editor = ui->reJianYi;
    QTextCursor cursor = editor->textCursor();
    const AdviceTyping &typed = m_adviceTyping;
    // Replacing the span needs three things: the editor unchanged since the last put (same
    // revision), no selection, and the caret right after the span. Trace: typing "a" into an empty
    // editor inserts at 0 and records {0,1,r}. Typing "ab" then selects 0..1 and replaces it with
    // "ab", recording {0,2,r'}.
    const bool typing = typed.start >= 0 && editor->document()->revision() == typed.revision
                        && !cursor.hasSelection() && cursor.position() == typed.start + typed.length;
    if (typing) {
        cursor.setPosition(typed.start);
        cursor.setPosition(typed.start + typed.length, QTextCursor::KeepAnchor);
    } else if (text.isEmpty()) {
        return;
    }
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    editor->setTextCursor(cursor);
    // The revision is read after the insert, so a later edit in the editor itself breaks the
    // match.
    m_adviceTyping = {start, int(text.size()), editor->document()->revision()};
}

bool TReportPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A resize that comes as the panel is shown arrives before it counts as visible.
    if (watched == ui->xpPnlFHL && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        flowSymbolButtons();
        // The panel still handles its own resize and show.
        return false;
    }
    if (watched == ui->pnlFontColor && event->type() == QEvent::MouseButtonPress) {
        pnlFontColorMouseDown();
        // Consumed, so the press goes no further than opening the dialog.
        return true;
    }

    auto *editor = qobject_cast<QTextEdit *>(watched);
    // Any watched object other than the panel, the swatch and the editors goes to the base filter.
    if (!editor)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Coming back from a menu or another window is no new entry into the editor.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only the current-editor pointer is restored here; the input method is not switched
        // again.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            FCurrentReportEdit = editor;
        else if (editor == ui->reCSSJ)
            reCSSJEnter();
        else if (editor == ui->reCSYJ)
            reCSYJEnter();
        else
            reJianYiEnter();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1) {
            // The key goes on to the window after the jump.
            SelectFirstPlaceholder(editor);
            // The editor still gets F1 after the caret moves to the first placeholder.
            return false;
        }
        if (const int step = pageStep(key)) {
            // Wraps around: from findings (0) a step back gives (0 − 1 + 3) % 3 = 2, the advice
            // page.
            showPage((currentPage() + step + PageCount) % PageCount);
            // Consumed, so the editor neither inserts a tab nor pages its text.
            return true;
        }
    }
    return false;
}
