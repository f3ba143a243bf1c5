/*
 * Turns a chosen image count, the template mode and one of four edit buttons into a template file
 * under RepMod in the application folder, then opens it. Report templates go to the designer and
 * Word templates to the program the shell associates with them. RepModTemplateFileName and
 * RepModButtonEnabled hold the rules for which combinations exist; the dialog uses them both to
 * enable its buttons, after every radio click and after setMode, and again to guard each open. A
 * report template that does not exist can be started from a standard layout, and
 * WorkstationDesignerHooks supplies the designer's file dialogs, picture loading, save prompt and
 * preview.
 */
#include "workstation/reports/URepModEdit.h"

#include "platform/ui/DialogFrame.h"
#include "common/Helpers.h"
#include "common/Services.h"
#include "common/templates/StarterTemplates.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/TemplateFile.h"
#include "platform/system/ShellService.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/WinColor.h"
#include "common/templates/PrintFields.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Most images a plain or named template may hold; annotated ones allow at most kMaxAnnotated.
constexpr int kMaxCount = 16;
constexpr int kMaxAnnotated = 5;
// Largest picture file, 20 MiB, that may be embedded in a template.
constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

// Prefixes by button (rows) and mode (columns); the Word mode has only the plain template.
const char *const Prefixes[4][3] = {
    {"A4-", "16K-", "Word-"},
    {"FA4-", "F16K-", nullptr},
    {"NA4-", "N16K-", nullptr},
    {"NFA4-", "NF16K-", nullptr},
};

// Failure texts by button and mode. There are only two columns because openTemplate returns before
// reaching this table in the Word mode.
const char *const Failures[4][2] = {
    {"调入/编辑A4打印模板失败！", "调入/编辑B5打印模板失败！"},
    {"调入/编辑A4标注打印模板失败！", "调入/编辑B5标注打印模板失败！"},
    {"调入/编辑A4命名打印模板失败！", "调入/编辑B5命名打印模板失败！"},
    {"调入/编辑A4命名、标注打印模板失败！", "调入/编辑B5命名、标注打印模板失败！"},
};

bool annotated(RepModButton b)
{
    return b == RepModButton::Annotated || b == RepModButton::NamedAnnotated;
}

// Returns the first starter layout whose prefix matches and whose count range, inclusive at both
// ends, holds count; null when none does.
const starter::Layout *starterLayout(const QString &prefix, int count)
{
    for (const starter::Layout &l : starter::layouts())
        if (l.prefix == prefix && count >= l.minCount && count <= l.maxCount)
            return &l;
    return nullptr;
}

} // namespace

QString RepModTemplateFileName(int mode, RepModButton button, int count)
{
    // Examples: A4, Annotated, 3 gives "FA4-3.frf"; Annotated with 6 or with 0 gives an empty
    // name; Word, Plain, 2 gives "Word-2.docx"; Word with any other button finds a null prefix and
    // gives an empty name. The mode is range-checked before it indexes the table.
    if (mode < RepModA4 || mode > RepModWord || count < 0 ||
        count > (annotated(button) ? kMaxAnnotated : kMaxCount))
        return {};
    const char *prefix = Prefixes[int(button)][mode];
    if (!prefix || (annotated(button) && count < 1))
        return {};
    return QLatin1String(prefix) + QString::number(count) +
           (mode == RepModWord ? QStringLiteral(".docx") : QStringLiteral(".frf"));
}

bool RepModButtonEnabled(int mode, RepModButton button, int index)
{
    // In the Word mode only the plain template exists; a button that would open nothing is off.
    if (mode == RepModWord && button != RepModButton::Plain)
        return false;
    // The index is the radio group's row, 0 being the no-image template; annotated templates need
    // at least one image, and -1 (nothing chosen) turns every button off.
    return annotated(button) ? index >= 1 && index <= kMaxAnnotated : index >= 0 && index <= kMaxCount;
}

report::DesignerHooks WorkstationDesignerHooks(QWidget *parent, const QString &repModDir,
                                               std::function<sql::ResultSet()> lastRow)
{
    report::DesignerHooks hooks;
    hooks.fields = PrintRowFields();
    hooks.folder = repModDir;
    const QString filter = QStringLiteral("报表模板 (*.frf)");
    hooks.chooseOpenFile = [parent, filter](const QString &folder) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("打开报表模板"), folder, filter);
    };
    hooks.chooseSaveFile = [parent, filter](const QString &suggested) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("报表模板另存为"), suggested, filter);
    };
    // Returns the file's bytes, or an empty array on cancel or when the picture is refused.
    hooks.choosePicture = [parent]() -> QByteArray {
        const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("载入图片"), QString(),
                                                          QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp)"));
        if (path.isEmpty())
            return {};
        QFile f(path);
        // A picture is embedded in the template: bounded, and only one that decodes.
        if (f.size() > kMaxPictureBytes || !f.open(QIODevice::ReadOnly) || !QImageReader(&f).canRead()) {
            ShowInfo(QStringLiteral("无法载入图片：\r\r") + QDir::toNativeSeparators(path));
            return {};
        }
        f.seek(0);
        return f.readAll();
    };
    hooks.showError = [](const QString &text) { ShowError(text); };
    hooks.askSave = [](const QString &text) {
        const int answer = AskYesNoCancel(text, QStringLiteral("请您确认"));
        // Yes maps to 1, Cancel to -1, and No or any other answer to 0.
        return answer == ui::Yes ? 1 : answer == ui::Cancel ? -1 : 0;
    };
    hooks.preview = [lastRow](const report::ReportTemplate &tpl, const QString &title) {
        // With no lastRow callback, or an empty result, the preview uses the sample row so it
        // still has data.
        sql::ResultSet row = lastRow ? lastRow() : sql::ResultSet();
        if (row.isEmpty())
            row = SamplePrintRow();
        try {
            // A preparation error shows a message and no preview.
            ReportPreviewer().show(report::prepareReport(tpl, row), title);
        } catch (const report::ReportError &e) {
            ShowError(QStringLiteral("错误，生成报告失败！\r\r") + e.message());
        }
    };
    return hooks;
}

TFrmRepModEdit::TFrmRepModEdit(RepModEditContext context, QWidget *parent)
    : QDialog(parent), m_context(std::move(context))
{
    SetFixedDialogFrame(this, QStringLiteral("FrmRepModEdit"), QStringLiteral("报表模板编辑"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    // A button's index equals its image count: 0 is the no-image template and i is the i-image
    // one.
    QStringList items{QStringLiteral("无图模板")};
    for (int i = 1; i <= kMaxCount; ++i)
        items << QStringLiteral("%1图模板").arg(i);
    // Starting at -1 means nothing is chosen, which keeps every edit button off until a pick.
    rgModName = new ui::RadioGroup(QStringLiteral("请选择需编辑的模板"), items, -1, this);
    rgModName->setObjectName(QStringLiteral("rgModName"));
    // Two columns, filled top to bottom.
    delete rgModName->layout();
    auto *grid = new QGridLayout(rgModName);
    grid->setContentsMargins(6, 4, 4, 4);
    grid->setVerticalSpacing(1);
    // Rows are half the count rounded up: 17 buttons give 9 rows, so buttons 0 to 8 fill the first
    // column and 9 to 16 the second.
    const int rows = (rgModName->count() + 1) / 2;
    for (int i = 0; i < rgModName->count(); ++i)
        grid->addWidget(rgModName->button(i), i % rows, i / rows);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlButtons"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, ui::colorFromWinColor(16244694));
    panel->setPalette(pal);
    auto *column = new QVBoxLayout(panel);
    auto make = [panel, column](const char *name, const QString &text) {
        auto *b = new QPushButton(text, panel);
        b->setObjectName(QLatin1String(name));
        // Without this, a focused button in the dialog would become the default one that Enter
        // presses.
        b->setAutoDefault(false);
        column->addWidget(b);
        return b;
    };
    sbEdit = make("sbEdit", QStringLiteral("编辑(&1)"));
    sbEditFlagMod = make("sbEditFlagMod", QStringLiteral("编辑标注模板(&2)"));
    sbEditTipMod = make("sbEditTipMod", QStringLiteral("编辑命名模板(&3)"));
    sbEditTipFlagMod = make("sbEditTipFlagMod", QStringLiteral("编辑标注命名模板(&4)"));
    column->addStretch();
    sbExit = make("sbExit", QStringLiteral("取消退出(&5)"));
    for (QPushButton *b : {sbEdit, sbEditFlagMod, sbEditTipMod, sbEditTipFlagMod})
        b->setEnabled(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(rgModName, 1);
    layout->addWidget(panel);
    resize(335, 223);

    connect(rgModName, &ui::RadioGroup::clicked, this, &TFrmRepModEdit::rgModNameClick);
    connect(sbEdit, &QPushButton::clicked, this, &TFrmRepModEdit::sbEditClick);
    connect(sbEditFlagMod, &QPushButton::clicked, this, &TFrmRepModEdit::sbEditFlagModClick);
    connect(sbEditTipMod, &QPushButton::clicked, this, &TFrmRepModEdit::sbEditTipModClick);
    connect(sbEditTipFlagMod, &QPushButton::clicked, this, &TFrmRepModEdit::sbEditTipFlagModClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    sbExit->setFocus();
}

void TFrmRepModEdit::setMode(int mode, const QString &caption)
{
    FTemplateMode = mode;
    rgModName->setTitle(caption);
    // Re-evaluates the buttons for the new mode against the current selection.
    rgModNameClick();
}

QPushButton *TFrmRepModEdit::button(RepModButton which) const
{
    switch (which) {
    case RepModButton::Plain: return sbEdit;
    case RepModButton::Annotated: return sbEditFlagMod;
    case RepModButton::Named: return sbEditTipMod;
    case RepModButton::NamedAnnotated: return sbEditTipFlagMod;
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

void TFrmRepModEdit::rgModNameClick()
{
    for (RepModButton b : {RepModButton::Plain, RepModButton::Annotated, RepModButton::Named,
                           RepModButton::NamedAnnotated})
        button(b)->setEnabled(RepModButtonEnabled(FTemplateMode, b, rgModName->itemIndex()));
}

void TFrmRepModEdit::sbEditClick()
{
    if (FTemplateMode == RepModWord)
        openWordTemplate();
    else
        openTemplate(RepModButton::Plain);
}

void TFrmRepModEdit::sbEditFlagModClick()
{
    openTemplate(RepModButton::Annotated);
}

void TFrmRepModEdit::sbEditTipModClick()
{
    openTemplate(RepModButton::Named);
}

void TFrmRepModEdit::sbEditTipFlagModClick()
{
    openTemplate(RepModButton::NamedAnnotated);
}

void TFrmRepModEdit::openTemplate(RepModButton which)
{
    const int count = rgModName->itemIndex();
    // The guard repeats the enabling rule, so a direct call with a disabled combination opens
    // nothing.
    if (FTemplateMode == RepModWord || !RepModButtonEnabled(FTemplateMode, which, count))
        return;
    const QString name = RepModTemplateFileName(FTemplateMode, which, count);
    const QString path = QDir(m_context.appDir).filePath(QStringLiteral("RepMod/") + name);
    // FTemplateMode is not the Word mode here, so it stays within the table's two columns.
    const QString failure = QString::fromUtf8(Failures[int(which)][FTemplateMode]);
    report::ReportTemplate tpl;
    bool isNew = false;
    if (QFileInfo::exists(path)) {
        try {
            tpl = report::TemplateFile::load(path);
        } catch (const report::ReportError &e) {
            ShowInfo(failure + QStringLiteral("\r\r") + e.message());
            return;
        }
    } else {
        // A missing template is offered from the standard layout for that many images, so that a
        // new installation can print; nothing is written until the user saves.
        const starter::Layout *layout = starterLayout(name.left(name.lastIndexOf(u'-') + 1), count);
        if (!layout ||
            AskYesNoCancel(QStringLiteral("未找到打印模板：\r\r") + QDir::toNativeSeparators(path) +
                               QStringLiteral("\r\r您要按%1图的标准格式新建此模板吗？\r\r是 - 新建； 否、取消 - 不新建")
                                   .arg(count),
                           QStringLiteral("请您确认")) != ui::Yes)
            return;
        tpl = layout->build(count);
        // Marks the template as unsaved, so the designer gets it as new with the path where it
        // would be saved.
        isNew = true;
    }
    report::DesignerHooks hooks = m_context.designer;
    // An empty folder in the context's hooks falls back to the template's own folder.
    if (hooks.folder.isEmpty())
        hooks.folder = QFileInfo(path).absolutePath();
    report::DesignerWindow designer(hooks, this);
    designer.setTemplate(tpl, path, isNew);
    // Blocks until the designer closes.
    designer.exec();
}

void TFrmRepModEdit::openWordTemplate()
{
    const int count = rgModName->itemIndex();
    if (!RepModButtonEnabled(RepModWord, RepModButton::Plain, count))
        return;
    const QString path = QDir(m_context.appDir).filePath(
        QStringLiteral("RepMod/") + RepModTemplateFileName(RepModWord, RepModButton::Plain, count));
    // A missing Word template is only reported; there is no starter for Word files.
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("无法找到您需编辑的Word模板：\r\r") + QDir::toNativeSeparators(path));
        return;
    }
    // The word processor runs on its own; the dialog does not wait for it.
    if (!Shell().open(path))
        ShowInfo(QStringLiteral("调入/编辑Word打印模板失败！"));
}
