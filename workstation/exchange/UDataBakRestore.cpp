/*
 * Backs up the live database to a file and restores it from one, whole or for a date range, from
 * the first of three tabs. A start command checks its inputs, asks for confirmation, calls
 * setBusy(true) and hands the work to runOffUiThread, which runs it on a worker thread while a
 * nested event loop keeps the window painting. The worker and the window share a cancel flag and a
 * locked progress note. When the work returns, setBusy(false) gives the commands back, the outcome
 * is reported and the dialog closes as accepted once the database was written. The file-scope
 * counter lets other code see that such work runs.
 */
#include "workstation/exchange/UDataBakRestore.h"

#include "platform/ui/DialogFrame.h"
#include "workstation/exchange/RangeRestore.h"
#include "workstation/exchange/WholeRestore.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Filter for both file dialogs of the database tab, which list only .dbbak files.
const QString FileFilter = QStringLiteral("数据库备份文件 (*.dbbak)");
const QString Confirm = QStringLiteral("请您确认");
const QString NotABackup = QStringLiteral("无法打开您选择的备份文件，请确认这是系统备份文件！");
const QString CheckingBackup = QStringLiteral("正在检查备份文件，请稍候 ...");
const QString ProtectedTarget =
    QStringLiteral("不能选择系统数据库或它的副本作为备份或恢复的文件，请您另选一个文件。");

// Number of runOffUiThread calls under way across every instance of the dialog. It is raised just
// before the worker starts and lowered only after the worker has been waited for.
int runningBackups = 0;

} // namespace

// True from just before a worker starts until it has ended, in any instance, so it needs no dialog
// object to answer.
bool BackupScreenBusy()
{
    return runningBackups > 0;
}

// A file-name field in the information colour, at least 420 pixels wide so that a long path stays
// readable.
QLineEdit *TFrmDataBakRestore::infoEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1)); // the information colour
    edit->setPalette(p);
    edit->setMinimumWidth(420);
    return edit;
}

// True when the path is one of the context's protected files; the error has then already been
// shown, so callers only return.
bool TFrmDataBakRestore::refusedAsProtected(const QString &path) const
{
    if (!IsProtectedFile(path, m_context.places.protectedFiles))
        return false;
    ShowError(ProtectedTarget);
    return true;
}

TFrmDataBakRestore::TFrmDataBakRestore(const BackupContext &context, QWidget *parent)
    : QDialog(parent), m_context(context)
{
    SetFixedDialogFrame(this, QStringLiteral("FrmDataBakRestore"), QStringLiteral("数据备份与恢复"));

    xpPC1 = new QTabWidget(this);
    xpPC1->setObjectName(QStringLiteral("xpPC1"));
    auto *tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("xpTab1"));
    xpPC1->addTab(tab1, QStringLiteral("数据备份与恢复"));
    auto *tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("xpTab2"));
    xpPC1->addTab(tab2, QStringLiteral("诊断词库备份与恢复"));
    auto *tab3 = new QWidget;
    tab3->setObjectName(QStringLiteral("xpTab3"));
    xpPC1->addTab(tab3, QStringLiteral("打印模版备份与恢复"));
    buildVocabularyTab(tab2);
    buildTemplateTab(tab3);

    const QString rangeHint = QStringLiteral("选中此项，只备份指定日期的资料");
    cbDuration = new QCheckBox(tab1);
    cbDuration->setObjectName(QStringLiteral("cbDuration"));
    cbDuration->setToolTip(rangeHint);
    Label3 = new QLabel(QStringLiteral("只备份/恢复从"), tab1);
    Label3->setToolTip(rangeHint);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setStyleSheet(QStringLiteral("color: blue"));
    Label3->installEventFilter(this);
    // Both dates start at today by the context's clock, so the range begins as a single day.
    const QDate today = m_context.now().date();
    dtpStartTime = new QDateEdit(today, tab1);
    dtpEndTime = new QDateEdit(today, tab1);
    for (QDateEdit *d : {dtpStartTime, dtpEndTime}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(120);
    }
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(cbDuration);
    rangeRow->addWidget(Label3);
    rangeRow->addWidget(dtpStartTime);
    rangeRow->addWidget(new QLabel(QStringLiteral("到"), tab1));
    rangeRow->addWidget(dtpEndTime);
    rangeRow->addWidget(new QLabel(QStringLiteral("的资料。"), tab1));
    rangeRow->addStretch();

    EdtBakFileName = infoEdit(tab1);
    EdtBakFileName->setObjectName(QStringLiteral("EdtBakFileName"));
    EdtRestoreFileName = infoEdit(tab1);
    EdtRestoreFileName->setObjectName(QStringLiteral("EdtRestoreFileName"));
    auto *Label1 = new QLabel(QStringLiteral("将系统数据库备份到(&B)："), tab1);
    Label1->setBuddy(EdtBakFileName);
    auto *Label2 = new QLabel(QStringLiteral("从这里恢复系统数据库(&R)："), tab1);
    Label2->setBuddy(EdtRestoreFileName);
    sbBrowse = new QPushButton(QStringLiteral("浏览文件"), tab1);
    sbStartBak = new QPushButton(QStringLiteral("开始备份数据"), tab1);
    sbBrowse2 = new QPushButton(QStringLiteral("浏览文件"), tab1);
    sbStartRestore = new QPushButton(QStringLiteral("开始恢复数据"), tab1);
    // Both start buttons stay off until the textChanged handlers find a usable file name.
    sbStartBak->setEnabled(false);
    sbStartRestore->setEnabled(false);
    // With no button auto-default, Enter in a file-name field does not press a start button.
    for (QPushButton *b : {sbBrowse, sbStartBak, sbBrowse2, sbStartRestore})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(tab1);
    grid->addLayout(rangeRow, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0, 1, 3);
    grid->addWidget(EdtBakFileName, 2, 0);
    grid->addWidget(sbBrowse, 2, 1);
    grid->addWidget(sbStartBak, 2, 2);
    grid->addWidget(Label2, 3, 0, 1, 3);
    grid->addWidget(EdtRestoreFileName, 4, 0);
    grid->addWidget(sbBrowse2, 4, 1);
    grid->addWidget(sbStartRestore, 4, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);

    pnlInfo = new QLabel(this);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setAutoFillBackground(true);
    QPalette white = pnlInfo->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlInfo->setPalette(white);
    pnlInfo->setMinimumHeight(24);
    pg1 = new QProgressBar(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    // An empty bar until the first showProgress call sets the real range.
    pg1->setRange(0, 1);
    pg1->setValue(0);
    sbCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    sbCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(xpPC1, 1);
    layout->addLayout(buttons);
    layout->addWidget(pnlInfo);
    layout->addWidget(pg1);
    resize(640, 330);

    // Exit goes through reject, which offers to stop the work instead of closing while it runs.
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbBrowse, &QPushButton::clicked, this, &TFrmDataBakRestore::sbBrowseClick);
    connect(sbBrowse2, &QPushButton::clicked, this, &TFrmDataBakRestore::sbBrowse2Click);
    connect(sbStartBak, &QPushButton::clicked, this, &TFrmDataBakRestore::sbStartBakClick);
    connect(sbStartRestore, &QPushButton::clicked, this, &TFrmDataBakRestore::sbStartRestoreClick);
    connect(EdtBakFileName, &QLineEdit::textChanged, this, &TFrmDataBakRestore::EdtBakFileNameChange);
    connect(EdtRestoreFileName, &QLineEdit::textChanged, this,
            &TFrmDataBakRestore::EdtRestoreFileNameChange);
    EdtBakFileName->installEventFilter(this);
    EdtRestoreFileName->installEventFilter(this);
    EdtBakFileName->setFocus();
}

// A click released on Label3 toggles the range checkbox, but only while the checkbox is enabled,
// so the range cannot change during a run. A double click in any of the six file-name fields
// presses that field's browse button when it is enabled. Every event is still handed on to the
// base class's filter.
bool TFrmDataBakRestore::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched == Label3 && cbDuration->isEnabled())
        cbDuration->toggle();
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The pairs also cover the file-name fields and browse buttons of the other two tabs.
        const std::pair<QObject *, QPushButton *> browsers[] = {
            {EdtBakFileName, sbBrowse},     {EdtRestoreFileName, sbBrowse2},
            {EdtBakFileNameB, sbBrowseB1},  {EdtRestoreFileNameB, sbBrowseB2},
            {EdtBakFileNameC, sbBrowseC1},  {EdtRestoreFileNameC, sbBrowseC2}};
        for (const auto &[edit, browse] : browsers)
            if (watched == edit && browse->isEnabled())
                browse->click();
    }
    return QDialog::eventFilter(watched, event);
}

// Ignoring the event keeps the window open; askToCancel may then set the flag the worker checks.
void TFrmDataBakRestore::closeEvent(QCloseEvent *event)
{
    // The window stays until the work has ended; the work stops only between examinations.
    if (m_busy) {
        event->ignore();
        askToCancel();
    } else {
        QDialog::closeEvent(event);
    }
}

// Esc and the Exit button both end here; while busy they only ask whether to stop.
void TFrmDataBakRestore::reject()
{
    if (m_busy)
        askToCancel();
    else
        QDialog::reject();
}

// Asks only while a worker runs and no stop has been requested yet, so a second close does not ask
// twice.
void TFrmDataBakRestore::askToCancel()
{
    if (!m_working || m_cancel.load())
        return;
    if (AskYesNoCancel(QStringLiteral("您要中止正在进行的备份或恢复吗？\r\r中止后，已做的部分将被撤消，系统数据库和患者资料保持原样。\r\r是 - 中止； 否、取消 - 继续"),
                       Confirm)
        != ui::Yes)
        return;
    // The answer may come after the work has ended on its own.
    if (!m_working)
        return;
    // The worker reads this flag through the pointer it was given; showProgress stops replacing
    // this text once the flag is set.
    m_cancel.store(true);
    pnlInfo->setText(QStringLiteral("正在中止，请稍候 ..."));
}

void TFrmDataBakRestore::EdtBakFileNameChange()
{
    // The raw text is passed on here; sbStartBakClick trims it before use.
    sbStartBak->setEnabled(IsBackupTargetUsable(EdtBakFileName->text()));
}

void TFrmDataBakRestore::EdtRestoreFileNameChange()
{
    // Restore needs the trimmed path to name an existing regular file; a folder or a missing path
    // leaves the button off.
    sbStartRestore->setEnabled(QFileInfo(EdtRestoreFileName->text().trimmed()).isFile());
}

void TFrmDataBakRestore::sbBrowseClick()
{
    // The suggested name is built from the context's clock.
    const QString f = browseSave(FileFilter, QStringLiteral("dbbak"), DefaultBackupFileName(m_context.now()));
    if (!f.isEmpty())
        EdtBakFileName->setText(f);
}

void TFrmDataBakRestore::sbBrowse2Click()
{
    const QString f = browseOpen(FileFilter, QStringLiteral("dbbak"));
    if (!f.isEmpty())
        EdtRestoreFileName->setText(f);
}

// Opens in the context's backup folder and returns the path with native separators, so it looks
// like a typed path. On cancel it returns an empty string, and the callers then leave the field
// unchanged.
QString TFrmDataBakRestore::browseSave(const QString &filter, const QString &suffix, const QString &name)
{
    QFileDialog dialog(this, QStringLiteral("请您选择备份为的文件"), m_context.backupDir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    return {};
}

QString TFrmDataBakRestore::browseOpen(const QString &filter, const QString &suffix)
{
    QFileDialog dialog(this, QStringLiteral("请您选择需恢复的文件"), m_context.backupDir, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    return {};
}

// Turns every tab's commands, the tab bar and Exit off or on together. Turning them back on
// enables both start buttons regardless of their fields, so updateStartButtons then sets each
// start button from its field again.
void TFrmDataBakRestore::setBusy(bool busy)
{
    m_busy = busy;
    // Every tab's commands, so that no second operation starts while one runs.
    xpPC1->tabBar()->setEnabled(!busy);
    for (QWidget *w : std::initializer_list<QWidget *>{
             sbCancel, sbBrowse, sbBrowse2, sbStartBak, sbStartRestore, EdtBakFileName,
             EdtRestoreFileName, cbDuration, sbBrowseB1, sbBrowseB2, sbStartBak2, sbStartRestore2,
             EdtBakFileNameB, EdtRestoreFileNameB, sbBrowseC1, sbBrowseC2, sbStartBak3,
             sbStartRestore3, EdtBakFileNameC, EdtRestoreFileNameC})
        w->setEnabled(!busy);
    if (!busy)
        updateStartButtons();
}

void TFrmDataBakRestore::showProgress(int position, int count, const QString &text)
{
    if (!m_cancel.load())
        pnlInfo->setText(text);
    // The count is raised to at least 1, so a count of 0 gives a range of 0..1 rather than 0..0,
    // which Qt would draw as a busy indicator.
    pg1->setRange(0, qMax(count, 1));
    pg1->setValue(position);
}

// Returns a callback that the worker can call to run fn on the window's thread, waiting until fn
// has finished. It must not be called from the window's thread itself, where the blocking call
// would never return. An empty fn gives an empty callback, so the work can test whether one was
// supplied.
std::function<void()> TFrmDataBakRestore::onWindowThread(const std::function<void()> &fn)
{
    if (!fn)
        return {};
    return [this, fn] { QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection); };
}

BackupOutcome TFrmDataBakRestore::runOffUiThread(
    const QString &first,
    const std::function<BackupOutcome(const BackupProgress &, const BackupCancel *)> &work)
{
    // Clears the previous run's stop request and progress note, so neither leaks into this run.
    m_cancel.store(false);
    {
        QMutexLocker lock(&m_progressLock);
        m_progress = {};
    }
    // The copy of the database comes before the first examination and may take a while: the
    // window says what it does from its first painting on.
    showProgress(0, 1, first);
    // The worker only notes where it is; the window shows the latest note at its own pace, so
    // that a hundred thousand examinations do not queue a hundred thousand repaints.
    const BackupProgress progress = [this](int position, int count, const QString &text) {
        // Runs on the worker thread and only writes the note under the lock; painting is left to
        // refresh.
        QMutexLocker lock(&m_progressLock);
        m_progress.position = position;
        m_progress.count = count;
        m_progress.text = text;
        m_progress.fresh = true;
    };
    // Runs on the window thread from the timer. It shows the note only when the worker has written
    // since the last call, so an unchanged note costs nothing.
    const auto refresh = [this] {
        QMutexLocker lock(&m_progressLock);
        if (!m_progress.fresh)
            return;
        m_progress.fresh = false;
        showProgress(m_progress.position, m_progress.count, m_progress.text);
    };
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, refresh);
    // At most 25 repaints a second, however often the worker reports.
    timer.start(40);
    BackupOutcome outcome;
    // The lambda captures by reference, including outcome, which the window reads only after
    // wait(). An exception escaping the thread function would end the program, so it is turned
    // into the outcome's error text instead.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            outcome = work(progress, &m_cancel);
        } catch (const std::exception &e) {
            outcome.error = QString::fromLocal8Bit(e.what());
        }
    }));
    QEventLoop loop;
    // The QThread object belongs to this thread, so finished reaches the loop queued. A quit sent
    // before exec starts is therefore still handled by the loop, and the isFinished test skips the
    // loop when the work has already ended.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // askToCancel acts only while this is true.
    m_working = true;
    ++runningBackups;
    thread->start();
    // Input reaches only this window, whose commands are disabled but for closing it (which
    // offers to stop); the window behind it waits as behind any dialog.
    if (!thread->isFinished())
        loop.exec();
    // Makes sure the thread function has returned and outcome is complete before it is read.
    thread->wait();
    --runningBackups;
    m_working = false;
    timer.stop();
    // Shows the last note the worker wrote before the timer stopped.
    refresh();
    // Stopped or refused: nothing is being done any more, and nothing was.
    if (m_cancel.load() || !outcome.databaseWritten) {
        pnlInfo->clear();
        pg1->setValue(0);
    }
    return outcome;
}

// Returns true and explains when the worker refused the backup file. A damaged file and an
// incomplete database get different messages, and each ends by saying nothing was changed.
bool TFrmDataBakRestore::refusedSource(const QString &backupFile, const BackupOutcome &outcome)
{
    if (!outcome.sourceRefused)
        return false;
    ShowError((outcome.sourceDamaged
                   ? QStringLiteral("您选择的备份文件已损坏，不能用它恢复：\r\r")
                   : QStringLiteral("您选择的备份文件不是完整的系统数据库，不能用它恢复：\r\r")) +
              QDir::toNativeSeparators(backupFile) + QStringLiteral("\r\r") + outcome.error +
              QStringLiteral("。\r\r系统数据库和患者图文及视频资料未作任何改动，请您选择另一个备份文件。"));
    return true;
}

std::optional<BackupDateRange> TFrmDataBakRestore::chosenRange() const
{
    // Unchecked means the whole database; callers test the optional to choose between a whole and
    // a range operation.
    if (!cbDuration->isChecked())
        return std::nullopt;
    return BackupDateRange{dtpStartTime->date(), dtpEndTime->date()};
}

// Checks come in this order: the range, the protected target, overwriting an existing file, then
// the live connection. So nothing is asked when the range itself is invalid.
void TFrmDataBakRestore::sbStartBakClick()
{
    const std::optional<BackupDateRange> range = chosenRange();
    if (range && !IsValidBackupRange(*range)) {
        ShowInfo(QStringLiteral("您选择了按时间段备份数据，结束时间必须在开始时间之后！"));
        return;
    }
    const QString b = EdtBakFileName->text().trimmed();
    if (refusedAsProtected(b))
        return;
    if (QFileInfo::exists(b) &&
        AskYesNoCancel(QStringLiteral("数据备份文件：\r\r") + b +
                           QStringLiteral("\r\r已经存在，您是否覆盖？\r\r是 - 覆盖； 否、取消 - 不覆盖"),
                       Confirm) != ui::Yes)
        return;
    if (!m_context.live || !m_context.live->isOpen()) {
        ShowInfo(QStringLiteral("未连接到系统数据库，无法备份数据库。"));
        return;
    }
    setBusy(true);
    sql::Database &live = *m_context.live;
    const BackupPlaces places = m_context.places;
    // The lambda takes b, range, live and places by reference, which holds because runOffUiThread
    // waits for the worker before returning. The backup goes into the folder of the chosen file.
    const BackupOutcome outcome = runOffUiThread(QStringLiteral("正在备份系统数据库，请稍候 ..."), [&](const BackupProgress &progress, const BackupCancel *cancel) {
        return BackupDatabase(live, QFileInfo(b).absolutePath(), b, range, places, progress, cancel);
    });
    setBusy(false);
    // A cancelled run is reported first, since it also leaves databaseWritten false.
    if (outcome.cancelled) {
        ShowInfo(QStringLiteral("数据备份已中止，没有写入备份文件。"));
        return;
    }
    if (!outcome.databaseWritten) {
        ShowError(QStringLiteral("错误，将系统数据库备份到：\r\r") + b +
                  QStringLiteral("\r\r失败！您可以重试！"));
        return;
    }
    if (outcome.ok())
        ShowInfo(QStringLiteral("备份患者图文及视频资料成功！"));
    else
        ShowError(QStringLiteral("系统数据库已备份，但部分患者图文及视频资料未能备份！") +
                  BackupProblemsText(outcome));
    // The dialog closes as accepted once the database file was written, even when some image or
    // video files could not be copied.
    accept();
}

// Backs up the whole database without asking or showing anything, and leaves the outcome to the
// caller. The dialog result is set to Accepted whatever the outcome.
BackupOutcome TFrmDataBakRestore::BackupDatabaseTo(const QString &backupFolder,
                                                   const QString &backupFile)
{
    BackupOutcome outcome;
    if (!m_context.live || !m_context.live->isOpen()) {
        outcome.error = QStringLiteral("未连接到系统数据库");
        return outcome;
    }
    setBusy(true);
    sql::Database &live = *m_context.live;
    const BackupPlaces places = m_context.places;
    outcome = runOffUiThread(QStringLiteral("正在备份系统数据库，请稍候 ..."), [&](const BackupProgress &progress, const BackupCancel *cancel) {
        return BackupDatabase(live, backupFolder, backupFile, std::nullopt, places, progress, cancel);
    });
    setBusy(false);
    setResult(QDialog::Accepted);
    return outcome;
}

void TFrmDataBakRestore::sbStartRestoreClick()
{
    const std::optional<BackupDateRange> range = chosenRange();
    if (range && !IsValidBackupRange(*range)) {
        ShowInfo(QStringLiteral("您选择了按时间段恢复数据，结束时间必须在开始时间之后！"));
        return;
    }
    const QString r = EdtRestoreFileName->text().trimmed();
    if (!QFileInfo(r).isFile()) {
        ShowInfo(QStringLiteral("请您选择所需恢复的备份文件。"));
        return;
    }
    if (refusedAsProtected(r))
        return;
    if (!m_context.live || !m_context.live->isOpen()) {
        ShowInfo(range ? QStringLiteral("未连接到系统数据库，无法恢复指定时间段的资料。\r\r因为按时间段恢复患者资料必须连接到系统数据库。")
                       : QStringLiteral("未连接到系统数据库，无法恢复数据库。"));
        return;
    }
    // What can be told at once is told before anything is asked; the check of every page, which
    // takes a while on a clinic's file, runs with the restore, before it writes anything.
    QString why;
    bool unreadable = false;
    // This quick check answers before any question. An unreadable file gets the short notice; a
    // readable file that is not a complete database gets the reason as well.
    if (!IsUsableBackupFile(r, &why, &unreadable)) {
        if (unreadable)
            ShowInfo(NotABackup);
        else
            ShowError(QStringLiteral("您选择的备份文件不是完整的系统数据库，不能用它恢复：\r\r") + why
                      + QStringLiteral("。\r\r系统数据库未作任何改动。"));
        return;
    }
    // The range checkbox alone decides between the two restore paths.
    if (range)
        RestoreDateRange(r);
    else
        RestoreWholeDatabase(r);
}

void TFrmDataBakRestore::RestoreWholeDatabase(const QString &backupFile)
{
    // The safety copy's name comes from the context's clock and lies in the backup folder; the
    // question tells the user where it and the replaced files will be kept.
    const QString safety = QDir(m_context.backupDir).filePath(SafetyCopyName(m_context.now()));
    if (AskYesNoCancel(QStringLiteral("您确定要用备份文件：\r\r") + backupFile +
                           QStringLiteral("\r\r恢复整个系统数据库吗？当前的系统数据库将先另存为：\r\r") +
                           QDir::toNativeSeparators(safety) +
                           QStringLiteral("\r\r备份中有图像和视频文件夹的患者，其文件夹将与备份完全一致，其中被替换或移除的文件将另存在：\r\r") +
                           QDir::toNativeSeparators(KeptFilesFolder(safety)) +
                           QStringLiteral("\r\r该文件夹只保留最近 %1 次恢复前另存的系统数据库，更早的将被删除。")
                               .arg(KeptSafetyCopies) +
                           QStringLiteral("\r\r备份中没有文件夹的患者，其现有的图像和视频文件保持原样。") +
                           QStringLiteral("\r\r是 - 恢复； 否、取消 - 不恢复"),
                       Confirm) != ui::Yes)
        return;
    setBusy(true);
    sql::Database &live = *m_context.live;
    const BackupPlaces places = m_context.places;
    // The first thing the work does is to check every page of the backup: on a clinic's file
    // that takes a while before the copies show their progress.
    pnlInfo->setText(CheckingBackup);
    // The worker calls these to close and reopen the live connection; each call runs on the window
    // thread, and the worker waits for it to finish.
    const std::function<void()> closeLive = onWindowThread(m_context.closeLive);
    const std::function<void()> reopenLive = onWindowThread(m_context.reopenLive);
    const BackupOutcome outcome = runOffUiThread(QStringLiteral("正在准备恢复，请稍候 ..."), [&](const BackupProgress &progress, const BackupCancel *cancel) {
        return ::RestoreWholeDatabase(live, backupFile, safety, places, closeLive, reopenLive,
                                      progress, cancel);
    });
    setBusy(false);
    // Records that the live database changed, even when some files were not restored.
    m_restored = outcome.databaseWritten;
    if (outcome.cancelled) {
        ShowInfo(QStringLiteral("数据恢复已中止，系统数据库和患者图文及视频资料未作任何改动。"));
        return;
    }
    if (refusedSource(backupFile, outcome))
        return;
    if (!outcome.databaseWritten) {
        ShowError(QStringLiteral("错误，恢复系统数据库失败！您可以重试！\r\r系统数据库未作任何改动。"));
        return;
    }
    // Where the files the restore replaced or removed are, so that it can be undone.
    const QString kept = outcome.keptAside.isEmpty()
                             ? QString()
                             : QStringLiteral("\r\r恢复时被替换或移除的 %1 个图像和视频文件已另存在：\r\r")
                                       .arg(outcome.keptAsideCount) +
                                   QDir::toNativeSeparators(outcome.keptAside);
    // The kept-aside note is empty when no file had to be kept aside.
    showRestored(outcome, QStringLiteral("系统数据库已恢复"),
                 QStringLiteral("系统数据库已恢复，但部分患者图文及视频资料未能恢复！"), kept);
    accept();
}

void TFrmDataBakRestore::RestoreDateRange(const QString &backupFile)
{
    // Called only from sbStartRestoreClick after chosenRange() returned a range, so the
    // dereference has a value.
    const BackupDateRange range = *chosenRange();
    if (AskYesNoCancel(QStringLiteral("您确定要用备份文件：\r\r") + backupFile +
                           QStringLiteral("\r\r恢复从 %1 到 %2 的患者资料吗？同一次登记的现有资料将被覆盖；检查编号或图像文件夹已属于另一位患者的资料不会恢复。\r\r是 - 恢复； 否、取消 - 不恢复")
                               .arg(range.start.toString(QStringLiteral("yyyy-MM-dd")),
                                    range.end.toString(QStringLiteral("yyyy-MM-dd"))),
                       Confirm) != ui::Yes)
        return;
    setBusy(true);
    pnlInfo->setText(CheckingBackup);
    sql::Database &live = *m_context.live;
    const BackupPlaces places = m_context.places;
    // The lambda takes live, backupFile, range and places by reference, which holds because
    // runOffUiThread returns only after the worker has ended.
    const BackupOutcome outcome = runOffUiThread(QStringLiteral("正在准备恢复，请稍候 ..."), [&](const BackupProgress &progress, const BackupCancel *cancel) {
        return ::RestoreDateRange(live, backupFile, range, places, progress, cancel);
    });
    setBusy(false);
    m_restored = outcome.databaseWritten;
    if (outcome.cancelled) {
        ShowInfo(QStringLiteral("数据恢复已中止，系统数据库和患者图文及视频资料未作任何改动。"));
        return;
    }
    if (refusedSource(backupFile, outcome))
        return;
    if (!outcome.databaseWritten) {
        ShowError(QStringLiteral("错误，恢复患者资料失败！系统数据库未作任何改动。"));
        return;
    }
    // The shortfall text depends on the cause: examinations skipped because their number or folder
    // belongs to another live examination, or file problems alone.
    showRestored(outcome, QStringLiteral("患者资料已恢复"),
                 outcome.skipped.isEmpty() ? QStringLiteral("患者资料已恢复，但部分图文及视频资料未能恢复！")
                                           : QStringLiteral("患者资料已恢复，但部分患者的资料未能恢复！"));
    accept();
}

// Example: an outcome that is ok with an empty notInSet shows plain success; ok with some folders
// not in the set shows the restored text with the list; otherwise the shortfall text with the
// problems is shown as an error. The note on folders moved into the configured roots and the
// kept-aside note are added in each case.
void TFrmDataBakRestore::showRestored(const BackupOutcome &outcome, const QString &restored,
                                      const QString &shortfall, const QString &kept)
{
    const QString moved =
        outcome.movedIntoRoots == 0
            ? QString()
            : QStringLiteral("\r\r%1 位患者的图像和视频文件夹在备份中位于其他位置，已恢复到系统设置的图像和视频文件夹内。")
                  .arg(outcome.movedIntoRoots);
    // A set need not hold every examination's folder (a date range, a database file carried
    // alone): what it lacks is said, and is no failure.
    if (outcome.ok() && outcome.notInSet.isEmpty())
        ShowInfo(QStringLiteral("恢复患者图文及视频资料成功！") + moved + kept);
    else if (outcome.ok())
        ShowInfo(restored + QStringLiteral("。") + BackupProblemsText(outcome) + moved + kept);
    else
        ShowError(shortfall + BackupProblemsText(outcome) + moved + kept);
}
