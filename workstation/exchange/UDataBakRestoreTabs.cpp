// The vocabulary and report-template tabs of the backup screen.

#include "workstation/exchange/UDataBakRestore.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/ui/MessageService.h"
#include "workstation/exchange/TemplateBackup.h"
#include "workstation/exchange/VocabularyBackup.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>

// The category under which the vocabulary and template outcomes' error texts are logged.
Q_DECLARE_LOGGING_CATEGORY(lcBackup)

namespace {

const QString Confirm = QStringLiteral("请您确认");
const QString VocabularyFilter = QStringLiteral("诊断词库备份文件 (*.dicbak)");
const QString TemplateFilter = QStringLiteral("打印模板备份文件 (*.pmbak)");
// Goes right after a file path in the overwrite prompts. The two leading carriage returns put the
// question two lines below the path. It tells the user that only Yes overwrites, while No and
// Cancel both keep the file.
const QString Overwrite = QStringLiteral("\r\r已经存在，您是否覆盖？\r\r是 - 覆盖； 否、取消 - 不覆盖");

// Dots, not colons, separate hour, minute and second so that the stamp can be part of a file name,
// since colons are not allowed in Windows file names.
QString stamp(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
}

// Looks a text up by the integer value of table, with no range check. Each three-text array must
// therefore list its texts in the order of VocabularyTable's values.
const QString &tableText(const QString (&texts)[3], VocabularyTable table)
{
    return texts[int(table)];
}

// Draws one step of a tab's progress. An empty text keeps the label's previous text. The top of
// the range is at least 1, so a count of 0 gives 0..1 rather than Qt's busy bar. The value is
// capped at that top, so position 5 of count 3 shows 3 of 3. processEvents lets the label and bar
// repaint while the backup or restore holds the UI thread.
void showStep(QLabel *info, QProgressBar *bar, const QString &text, int position, int count)
{
    if (!text.isEmpty())
        info->setText(text);
    info->show();
    bar->setRange(0, qMax(count, 1));
    bar->setValue(qMin(position, qMax(count, 1)));
    QApplication::processEvents();
}

} // namespace

// Trims the path, then requires that its parent folder exists and that the path is not itself a
// folder. A file name in an existing folder passes whether or not the file exists yet; an empty
// text or a folder path fails. QFileInfo resolves a relative path against the current directory.
bool IsBackupTargetUsable(const QString &path)
{
    const QString text = path.trimmed();
    return !text.isEmpty() && QFileInfo(QFileInfo(text).absolutePath()).isDir() &&
           !QFileInfo(text).isDir();
}

// Creates one tab's widgets and lays them out in a grid. Rows 0 and 2 hold captions, and rows 1
// and 3 an edit with its browse and start buttons. Row 4 holds the notice, and row 5 is an empty
// stretching row that keeps the bar on row 6 at the bottom. The letter is appended to object
// names, so "B" gives EdtBakFileNameB and lbinfoB; the bar is left unnamed for the caller.
TFrmDataBakRestore::BackupTab TFrmDataBakRestore::buildTab(QWidget *tab, const QString &letter,
                                                           const QString &bakCaption,
                                                           const QString &restoreCaption)
{
    BackupTab c;
    c.bakEdit = infoEdit(tab);
    c.bakEdit->setObjectName(QStringLiteral("EdtBakFileName") + letter);
    c.restoreEdit = infoEdit(tab);
    c.restoreEdit->setObjectName(QStringLiteral("EdtRestoreFileName") + letter);
    c.browse1 = new QPushButton(QStringLiteral("浏览文件"), tab);
    c.start1 = new QPushButton(QStringLiteral("开始备份数据"), tab);
    c.browse2 = new QPushButton(QStringLiteral("浏览文件"), tab);
    c.start2 = new QPushButton(QStringLiteral("开始恢复数据"), tab);
    c.info = new QLabel(QStringLiteral("提示信息"), tab);
    c.info->setObjectName(QStringLiteral("lbinfo") + letter);
    c.bar = new QProgressBar(tab);
    // Without auto-default, none of these buttons becomes the dialog's default button by taking
    // focus, which a press of Enter would otherwise trigger.
    for (QPushButton *b : {c.browse1, c.start1, c.browse2, c.start2})
        b->setAutoDefault(false);
    // The start buttons stay disabled until updateStartButtons finds a usable path in their edit.
    c.start1->setEnabled(false);
    c.start2->setEnabled(false);
    c.info->setStyleSheet(QStringLiteral("color: blue"));
    c.info->hide();
    c.bar->setRange(0, 100);
    c.bar->setValue(0);
    auto *grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(bakCaption, tab), 0, 0, 1, 3);
    grid->addWidget(c.bakEdit, 1, 0);
    grid->addWidget(c.browse1, 1, 1);
    grid->addWidget(c.start1, 1, 2);
    grid->addWidget(new QLabel(restoreCaption, tab), 2, 0, 1, 3);
    grid->addWidget(c.restoreEdit, 3, 0);
    grid->addWidget(c.browse2, 3, 1);
    grid->addWidget(c.start2, 3, 2);
    grid->addWidget(c.info, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->addWidget(c.bar, 6, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    // Every text change re-evaluates all start buttons, and each edit's events pass through the
    // window's eventFilter.
    for (QLineEdit *e : {c.bakEdit, c.restoreEdit}) {
        connect(e, &QLineEdit::textChanged, this, &TFrmDataBakRestore::updateStartButtons);
        e->installEventFilter(this);
    }
    return c;
}

// Publishes the tab's widgets under the window's B member names, which the slots below and outside
// callers use. It also wires the four buttons to the vocabulary slots.
void TFrmDataBakRestore::buildVocabularyTab(QWidget *tab)
{
    const BackupTab c = buildTab(tab, QStringLiteral("B"), QStringLiteral("将诊断词库备份到："),
                                 QStringLiteral("从这里恢复诊断词库："));
    EdtBakFileNameB = c.bakEdit;
    EdtRestoreFileNameB = c.restoreEdit;
    sbBrowseB1 = c.browse1;
    sbStartBak2 = c.start1;
    sbBrowseB2 = c.browse2;
    sbStartRestore2 = c.start2;
    lbinfoB = c.info;
    pg2 = c.bar;
    pg2->setObjectName(QStringLiteral("pg2"));
    connect(sbBrowseB1, &QPushButton::clicked, this, &TFrmDataBakRestore::sbBrowseB1Click);
    connect(sbBrowseB2, &QPushButton::clicked, this, &TFrmDataBakRestore::sbBrowseB2Click);
    connect(sbStartBak2, &QPushButton::clicked, this, &TFrmDataBakRestore::sbStartBak2Click);
    connect(sbStartRestore2, &QPushButton::clicked, this, &TFrmDataBakRestore::sbStartRestore2Click);
}

// Does the same for the report-template tab: its widgets go under the C names and its buttons are
// wired to the template slots.
void TFrmDataBakRestore::buildTemplateTab(QWidget *tab)
{
    const BackupTab c = buildTab(tab, QStringLiteral("C"), QStringLiteral("将报告打印模板备份到："),
                                 QStringLiteral("从这里恢复报告打印模板："));
    EdtBakFileNameC = c.bakEdit;
    EdtRestoreFileNameC = c.restoreEdit;
    sbBrowseC1 = c.browse1;
    sbStartBak3 = c.start1;
    sbBrowseC2 = c.browse2;
    sbStartRestore3 = c.start2;
    lbinfoC = c.info;
    pg3 = c.bar;
    pg3->setObjectName(QStringLiteral("pg3"));
    connect(sbBrowseC1, &QPushButton::clicked, this, &TFrmDataBakRestore::sbBrowseC1Click);
    connect(sbBrowseC2, &QPushButton::clicked, this, &TFrmDataBakRestore::sbBrowseC2Click);
    connect(sbStartBak3, &QPushButton::clicked, this, &TFrmDataBakRestore::sbStartBak3Click);
    connect(sbStartRestore3, &QPushButton::clicked, this, &TFrmDataBakRestore::sbStartRestore3Click);
}

// Recomputes the start buttons of every tab on any edit change, so both extra tabs must be built
// before it first runs. A backup start needs IsBackupTargetUsable. A restore start needs the
// trimmed path to name an existing file.
void TFrmDataBakRestore::updateStartButtons()
{
    EdtBakFileNameChange();
    EdtRestoreFileNameChange();
    sbStartBak2->setEnabled(IsBackupTargetUsable(EdtBakFileNameB->text()));
    sbStartRestore2->setEnabled(QFileInfo(EdtRestoreFileNameB->text().trimmed()).isFile());
    sbStartBak3->setEnabled(IsBackupTargetUsable(EdtBakFileNameC->text()));
    sbStartRestore3->setEnabled(QFileInfo(EdtRestoreFileNameC->text().trimmed()).isFile());
}

void TFrmDataBakRestore::sbBrowseB1Click()
{
    // The suggested name uses the screen's clock, for example 诊断词库备份_ followed by the stamp and
    // .DicBak. An empty result leaves the edit untouched. A chosen name goes into the edit, whose
    // textChanged then refreshes the start buttons.
    const QString f = browseSave(VocabularyFilter, QStringLiteral("dicbak"),
                                 QStringLiteral("诊断词库备份_") + stamp(m_context.now()) +
                                     QStringLiteral(".DicBak"));
    if (!f.isEmpty())
        EdtBakFileNameB->setText(f);
}

void TFrmDataBakRestore::sbBrowseB2Click()
{
    const QString f = browseOpen(VocabularyFilter, QStringLiteral("dicbak"));
    if (!f.isEmpty())
        EdtRestoreFileNameB->setText(f);
}

void TFrmDataBakRestore::sbBrowseC1Click()
{
    const QString f = browseSave(TemplateFilter, QStringLiteral("pmbak"),
                                 QStringLiteral("打印模板备份_") + stamp(m_context.now()) +
                                     QStringLiteral(".PMBak"));
    if (!f.isEmpty())
        EdtBakFileNameC->setText(f);
}

void TFrmDataBakRestore::sbBrowseC2Click()
{
    const QString f = browseOpen(TemplateFilter, QStringLiteral("pmbak"));
    if (!f.isEmpty())
        EdtRestoreFileNameC->setText(f);
}

// Checks, in order, that the target is not the protected database, that an existing file may be
// overwritten (only Yes goes on), and that the live connection is open. A failed check returns and
// leaves the screen open. The backup then runs on the UI thread, and showStep paints between its
// steps.
void TFrmDataBakRestore::sbStartBak2Click()
{
    const QString b = EdtBakFileNameB->text().trimmed();
    if (refusedAsProtected(b))
        return;
    if (QFileInfo::exists(b) &&
        AskYesNoCancel(QStringLiteral("诊断词库备份文件：\r\r") + b + Overwrite, Confirm) != ui::Yes)
        return;
    if (!m_context.live || !m_context.live->isOpen()) {
        ShowInfo(QStringLiteral("未连接到系统数据库，无法备份诊断词库。"));
        return;
    }
    static const QString steps[3] = {QStringLiteral("正在备份诊断词库类别 . . ."),
                                     QStringLiteral("正在备份诊断术语词条 . . ."),
                                     QStringLiteral("正在备份诊断报告模板 . . .")};
    static const QString failures[3] = {QStringLiteral("打开诊断词库类别表失败，无法执行备份操作！"),
                                        QStringLiteral("打开诊断术语词条表失败，无法执行备份操作！"),
                                        QStringLiteral("打开诊断报告模板表失败，无法执行备份操作！")};
    setBusy(true);
    // The callback gets position 0 at the start of each table, and that call shows the table's
    // step text. Later calls pass an empty text, so only the bar moves.
    const VocabularyOutcome outcome =
        BackupVocabulary(*m_context.live, b, [this](VocabularyTable table, int position, int count) {
            showStep(lbinfoB, pg2, position == 0 ? tableText(steps, table) : QString(), position, count);
        });
    setBusy(false);
    lbinfoB->hide();
    // Any non-empty error text is logged, whatever the status.
    if (!outcome.error.isEmpty())
        qCWarning(lcBackup) << "vocabulary backup:" << outcome.error;
    switch (outcome.status) {
    case VocabularyOutcome::Done:
        ShowInfo(QStringLiteral("诊断词库已经成功的备份到：\r\r") + b);
        break;
    case VocabularyOutcome::CannotCreate:
        // The screen stays open: another file name may work.
        ShowError(QStringLiteral("建立诊断词库备份文件时遇到错误！备份诊断词库失败！"));
        return;
    case VocabularyOutcome::EmptyVocabulary:
        ShowInfo(QStringLiteral("诊断词库类别为空，无法执行备份操作！"));
        break;
    // Each remaining status is reported by the table where it stopped.
    default:
        ShowInfo(tableText(failures, outcome.table));
        break;
    }
    // Every outcome except CannotCreate closes the screen as accepted, failures included.
    accept();
}

// Checks the file again because it may have gone since the button was enabled. The checks then
// follow the backup's order, with a confirmation that the whole vocabulary will be overwritten.
void TFrmDataBakRestore::sbStartRestore2Click()
{
    const QString r = EdtRestoreFileNameB->text().trimmed();
    if (!QFileInfo(r).isFile()) {
        ShowInfo(QStringLiteral("请您选择所需恢复的诊断词库备份文件。"));
        return;
    }
    if (refusedAsProtected(r))
        return;
    if (AskYesNoCancel(QStringLiteral("您真的要执行恢复诊断词库的操作吗？\r\r此操作将覆盖所有现有的诊断词库！"),
                       Confirm) != ui::Yes)
        return;
    if (!m_context.live || !m_context.live->isOpen()) {
        ShowInfo(QStringLiteral("未连接到系统数据库，无法恢复诊断词库。"));
        return;
    }
    static const QString steps[3] = {QStringLiteral("正在恢复诊断词库类别 . . ."),
                                     QStringLiteral("正在恢复诊断术语词条 . . ."),
                                     QStringLiteral("正在恢复诊断报告模板 . . .")};
    static const QString failures[3] = {QStringLiteral("打开诊断词库类别表失败，无法执行恢复操作！"),
                                        QStringLiteral("打开诊断术语词条表失败，无法执行恢复操作！"),
                                        QStringLiteral("打开诊断报告模板表失败，无法执行恢复操作！")};
    setBusy(true);
    const VocabularyOutcome outcome =
        RestoreVocabulary(*m_context.live, r, [this](VocabularyTable table, int position, int count) {
            showStep(lbinfoB, pg2, position == 0 ? tableText(steps, table) : QString(), position, count);
        });
    setBusy(false);
    lbinfoB->hide();
    if (!outcome.error.isEmpty())
        qCWarning(lcBackup) << "vocabulary restore:" << outcome.error;
    switch (outcome.status) {
    case VocabularyOutcome::Done:
        // Only a finished restore sets the flag that vocabularyRestored reports to the caller.
        m_vocabularyRestored = true;
        ShowInfo(QStringLiteral("诊断词库恢复成功！"));
        break;
    case VocabularyOutcome::CannotOpen:
        ShowInfo(QStringLiteral("打开诊断词库备份文件失败，无法执行恢复操作！"));
        break;
    case VocabularyOutcome::EmptyVocabulary:
        ShowInfo(QStringLiteral("诊断词库类别为空，无法执行恢复操作！"));
        break;
    case VocabularyOutcome::TableMissing:
        ShowInfo(tableText(failures, outcome.table));
        break;
    case VocabularyOutcome::Unusable:
        ShowInfo(QStringLiteral("诊断词库备份文件过大或内容异常，无法执行恢复操作！"));
        break;
    default:
        ShowError(QStringLiteral("恢复诊断词库失败！现有的诊断词库未作任何改动。\r\r") + outcome.error);
        break;
    }
    accept();
}

// Needs no database, since BackupTemplates reads the context's report-template folder. The first
// showStep, at 0 of 1, shows the notice before the callback's first report; the callback itself
// only moves the bar.
void TFrmDataBakRestore::sbStartBak3Click()
{
    const QString b = EdtBakFileNameC->text().trimmed();
    if (refusedAsProtected(b))
        return;
    if (QFileInfo::exists(b) &&
        AskYesNoCancel(QStringLiteral("打印模板备份文件：\r\r") + b + Overwrite, Confirm) != ui::Yes)
        return;
    setBusy(true);
    showStep(lbinfoC, pg3, QStringLiteral("请等待备份打印模板文件 . . ."), 0, 1);
    const TemplateBackupOutcome outcome =
        BackupTemplates(m_context.repModDir, b, [this](int position, int count) {
            showStep(lbinfoC, pg3, {}, position, count);
        });
    setBusy(false);
    lbinfoC->hide();
    // Only the fallback status is logged; NoTemplates is reported to the user alone.
    switch (outcome.status) {
    case TemplateBackupOutcome::Done:
        ShowInfo(QStringLiteral("打印模板已经成功备份到:\r\r") + b);
        break;
    case TemplateBackupOutcome::NoTemplates:
        ShowInfo(QStringLiteral("未找到打印模板文件列表，无法执行备份操作！"));
        break;
    default:
        qCWarning(lcBackup) << "template backup:" << outcome.error;
        ShowError(QStringLiteral("打印模板备份失败！文件名:\r\r") + b);
        break;
    }
    accept();
}

// Overwrites the context's report-template folder only after an explicit Yes. Like the other
// handlers, it closes the screen as accepted whatever the outcome.
void TFrmDataBakRestore::sbStartRestore3Click()
{
    const QString r = EdtRestoreFileNameC->text().trimmed();
    if (!QFileInfo(r).isFile()) {
        ShowInfo(QStringLiteral("请您选择所需恢复的打印模板备份文件。"));
        return;
    }
    if (AskYesNoCancel(QStringLiteral("您真的要执行恢复打印模板的操作吗？\r\r此操作将覆盖所有现有的打印模板！"),
                       Confirm) != ui::Yes)
        return;
    setBusy(true);
    showStep(lbinfoC, pg3, QStringLiteral("请等待恢复打印模板文件 . . ."), 0, 1);
    const TemplateBackupOutcome outcome =
        RestoreTemplates(r, m_context.repModDir, [this](int position, int count) {
            showStep(lbinfoC, pg3, {}, position, count);
        });
    setBusy(false);
    lbinfoC->hide();
    switch (outcome.status) {
    case TemplateBackupOutcome::Done:
        ShowInfo(QStringLiteral("打印模板恢复成功！"));
        break;
    case TemplateBackupOutcome::Refused:
        // Lists at most the first ten refused names, one per line, so a long list cannot swamp the
        // message.
        ShowError(QStringLiteral("打印模板恢复失败！备份文件中含有不安全的文件名，现有的打印模板未作任何改动：\r\r") +
                  outcome.refused.mid(0, 10).join(QStringLiteral("\r")));
        break;
    default:
        qCWarning(lcBackup) << "template restore:" << outcome.error;
        ShowError(QStringLiteral("打印模板恢复失败！"));
        break;
    }
    accept();
}
