/*
 * A three-step dialog exports a list of examinations into a folder ready to burn to disc.
 * ExportPatientsToCD parses the sID list, loads the rows into the dialog's public fields and runs
 * it modally. Step 1 (sbCalcClick) sums the data size through CdExportSize. Step 2 takes the
 * target folder and options, and its Export button runs ExportCdFolder on another thread while
 * queued calls move step 3's progress bar. m_busy is set during the size count and the export, and
 * reject() ignores Cancel while it is set. showStep shows only one tab at a time, so the steps go
 * only forward.
 */
#include "workstation/exchange/UPatientInfoCDWiz1.h"

#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/MessageService.h"
#include "common/OffUiThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Pads a tab caption with spaces on both sides; padded(15, text, 14) gives 15 spaces, the text,
// then 14 spaces.
QString padded(int before, const QString &text, int after)
{
    return QString(before, QLatin1Char(' ')) + text + QString(after, QLatin1Char(' '));
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Without auto-default, the button that has focus does not take the dialog's Enter key. Enter
    // in EdtLocation then only opens the folder chooser.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QProgressBar *progressBar(QWidget *parent, const char *name)
{
    auto *p = new QProgressBar(parent);
    p->setObjectName(QLatin1String(name));
    p->setTextVisible(true);
    p->setValue(0);
    return p;
}

// Applied by the mmDesc textChanged handler in the constructor.
constexpr int MaxDescriptionLength = 4096;

} // namespace

TFrmPatientInfoCDWiz1::TFrmPatientInfoCDWiz1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPatientInfoCDWiz1"));
    setWindowTitle(QStringLiteral("创建患者资料光盘"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The default chooser is the native folder dialog over this window. A test may replace
    // askFolder after construction.
    askFolder = [this](const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(this, caption, start);
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    pgcSteps = new QTabWidget(this);
    pgcSteps->setObjectName(QStringLiteral("pgcSteps"));
    layout->addWidget(pgcSteps);

    // Step 1: the size.
    auto *step1 = new QWidget;
    auto *g1 = new QGridLayout(step1);
    lbProgress = label(step1, "lbProgress", QString());
    lbCurPatient = label(step1, "lbCurPatient", QStringLiteral("正在处理的患者"));
    lbSize = label(step1, "lbSize", QStringLiteral("患者资料大小"));
    for (QLabel *l : {lbProgress, lbCurPatient, lbSize}) {
        l->setVisible(false);
        l->setMinimumWidth(380);
    }
    suiPGB1 = progressBar(step1, "suiPGB1");
    sbCalc = button(step1, "sbCalc", QStringLiteral("开始计算(&D)"));
    sbExit = button(step1, "sbExit", QStringLiteral("取消退出(&X)"));
    sbNext = button(step1, "sbNext", QStringLiteral("下一步 >>"));
    sbNext->setEnabled(false);
    g1->addWidget(lbProgress, 0, 0, 1, 3);
    g1->addWidget(lbCurPatient, 1, 0, 1, 3);
    g1->addWidget(suiPGB1, 2, 0, 1, 3);
    g1->addWidget(lbSize, 3, 0, 1, 3);
    g1->setRowStretch(4, 1);
    g1->addWidget(sbCalc, 5, 0);
    g1->addWidget(sbExit, 5, 1);
    g1->addWidget(sbNext, 5, 2);
    // The differing pad widths on the three captions even out their lengths. The window is later
    // sized from sizeHint, so the captions decide its width.
    pgcSteps->addTab(step1, padded(15, QStringLiteral("创建患者资料光盘 - 步骤1，计算资料大小"), 14));

    // Step 2: the target and the options.
    auto *step2 = new QWidget;
    auto *g2 = new QGridLayout(step2);
    const QString locationHint = QStringLiteral("点击浏览目标位置（XP系统下可以直接选择刻录机）");
    g2->addWidget(new QLabel(QStringLiteral("将导出的患者资料保存到（XP系统下可直接选择刻录机）："), step2),
                  0, 0, 1, 3);
    EdtLocation = new QLineEdit(step2);
    EdtLocation->setObjectName(QStringLiteral("EdtLocation"));
    EdtLocation->setReadOnly(true);
    EdtLocation->setToolTip(locationHint);
    // eventFilter uses this filter to turn a double-click on the read-only field into
    // sbBrowseClick.
    EdtLocation->installEventFilter(this);
    sbBrowse = button(step2, "sbBrowse", QStringLiteral("..."));
    sbBrowse->setToolTip(locationHint);
    sbBrowse->setFixedWidth(32);
    auto *location = new QHBoxLayout;
    location->addWidget(EdtLocation, 1);
    location->addWidget(sbBrowse);
    g2->addLayout(location, 1, 0, 1, 3);
    cbAutoRun = new QCheckBox(QStringLiteral("生成自动运行的光盘(&R)"), step2);
    cbAutoRun->setObjectName(QStringLiteral("cbAutoRun"));
    cbAutoRun->setChecked(true);
    cbAutoRun->setToolTip(QStringLiteral("如果您选中此项，所导出的资料刻录成光盘后，可以自动运行。"));
    g2->addWidget(cbAutoRun, 2, 0, 1, 3);
    g2->addWidget(new QLabel(QStringLiteral("光盘说明（最好填写，用于说明光盘存储的内容）："), step2), 3, 0, 1, 3);
    mmDesc = new QPlainTextEdit(step2);
    mmDesc->setObjectName(QStringLiteral("mmDesc"));
    mmDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmDesc->setMinimumHeight(60);
    g2->addWidget(mmDesc, 4, 0, 1, 3);
    g2->setRowStretch(4, 1);
    sbExport = button(step2, "sbExport", QStringLiteral("开始导出(&E)"));
    sbExport->setEnabled(false);
    sbExit2 = button(step2, "sbExit2", QStringLiteral("取消退出(&X)"));
    g2->setColumnStretch(0, 1);
    g2->addWidget(sbExport, 5, 1);
    g2->addWidget(sbExit2, 5, 2);
    pgcSteps->addTab(step2, padded(12, QStringLiteral("创建患者资料光盘 - 步骤2，请您设置导出选项"), 13));

    // Step 3: the export.
    auto *step3 = new QWidget;
    auto *v3 = new QVBoxLayout(step3);
    v3->addWidget(new QLabel(QStringLiteral("正在导出资料，请您耐心等待 . . ."), step3));
    lbCurExport = label(step3, "lbCurExport", QString());
    lbCurExport2 = label(step3, "lbCurExport2", QString());
    suiPGB2 = progressBar(step3, "suiPGB2");
    v3->addWidget(lbCurExport);
    v3->addWidget(lbCurExport2);
    v3->addWidget(suiPGB2);
    v3->addStretch(1);
    pgcSteps->addTab(step3,
                     padded(6, QStringLiteral("创建患者资料光盘 - 步骤3，正在导出资料，请您耐心等待 . . ."), 3));

    connect(sbCalc, &QPushButton::clicked, this, &TFrmPatientInfoCDWiz1::sbCalcClick);
    connect(sbExit, &QPushButton::clicked, this, &TFrmPatientInfoCDWiz1::reject);
    connect(sbNext, &QPushButton::clicked, this, &TFrmPatientInfoCDWiz1::sbNextClick);
    connect(sbBrowse, &QPushButton::clicked, this, &TFrmPatientInfoCDWiz1::sbBrowseClick);
    connect(EdtLocation, &QLineEdit::textChanged, this, &TFrmPatientInfoCDWiz1::EdtLocationChange);
    // The field is read-only, so Enter only opens the chooser.
    connect(EdtLocation, &QLineEdit::returnPressed, this, &TFrmPatientInfoCDWiz1::sbBrowseClick);
    connect(mmDesc, &QPlainTextEdit::textChanged, this, [this] {
        // The box holds at most 4096 characters, as the file the viewer reads.
        const QString text = mmDesc->toPlainText();
        // Setting the cut text fires textChanged again, but the length is then exactly 4096, so
        // the handler does not recurse. For example, pasting 5000 characters leaves the first
        // 4096, with the cursor at the end.
        if (text.size() > MaxDescriptionLength) {
            mmDesc->setPlainText(text.left(MaxDescriptionLength));
            mmDesc->moveCursor(QTextCursor::End);
        }
    });
    connect(sbExport, &QPushButton::clicked, this, &TFrmPatientInfoCDWiz1::sbExportClick);
    connect(sbExit2, &QPushButton::clicked, this, &TFrmPatientInfoCDWiz1::reject);

    // Hides the tabs of steps 2 and 3 so they cannot be clicked.
    showStep(0);
    // The captions of the steps are wider than the fixed client area; the window follows them.
    resize(qMax(416, sizeHint().width()), qMax(230, sizeHint().height()));
}

TFrmPatientInfoCDWiz1::~TFrmPatientInfoCDWiz1() = default;

void TFrmPatientInfoCDWiz1::showStep(int step)
{
    // Hiding every other tab is what keeps the user from moving back or ahead by clicking a tab.
    for (int i = 0; i < pgcSteps->count(); ++i)
        pgcSteps->setTabVisible(i, i == step);
    pgcSteps->setCurrentIndex(step);
}

void TFrmPatientInfoCDWiz1::sbCalcClick()
{
    sbNext->setEnabled(false);
    sbCalc->setEnabled(false);
    for (QLabel *l : {lbProgress, lbCurPatient})
        l->setVisible(true);
    // The rows are empty when ExportPatientsToCD could not read them. m_busy is still false here,
    // so reject() closes the dialog and the caller gets 2.
    if (exams.isEmpty()) {
        reject();
        return;
    }
    FTotalSize = 0;
    // qMax keeps the maximum at 1 or more. A 0..0 range would make QProgressBar show a busy
    // indicator instead of a fill.
    suiPGB1->setRange(0, qMax(FExamCount, 1));
    suiPGB1->setValue(0);
    m_busy = true;
    // CdExportSize runs on this thread. The callback gets the 1-based position and the examination
    // being counted, and updates the labels and bar between examinations.
    FTotalSize = CdExportSize(exams, sources, [this](int position, int, const CdExportExam &exam) {
        lbProgress->setText(QStringLiteral("正在计算第%1位患者的资料资料大小，共%2位患者 . . .")
                                .arg(position)
                                .arg(FExamCount));
        lbCurPatient->setText(exam.jcbh + QStringLiteral("，") + exam.xm);
        suiPGB1->setValue(qMin(position, suiPGB1->maximum()));
        // Lets the labels and bar repaint during the count without handling clicks or keys, so
        // nothing else can be started meanwhile.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    m_busy = false;
    suiPGB1->setValue(suiPGB1->maximum());
    // The total is shown together with FExamCount, the count the caller passed.
    lbSize->setText(CdSizeText(FExamCount, FTotalSize));
    lbSize->setVisible(true);
    sbNext->setEnabled(true);
}

void TFrmPatientInfoCDWiz1::sbNextClick()
{
    showStep(1);
    // Replaces any earlier text with a first line giving the generation time, taken from the now()
    // seam. The cursor goes to the end so the user types below it.
    mmDesc->setPlainText(QStringLiteral("光盘生成时间：")
                         + now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\n'));
    mmDesc->moveCursor(QTextCursor::End);
}

void TFrmPatientInfoCDWiz1::sbBrowseClick()
{
    const QString folder = askFolder(QStringLiteral("请您选择患者资料保存位置"), EdtLocation->text());
    // An empty result means the chooser was cancelled, so the previous location stays. Setting the
    // text fires textChanged, which re-evaluates the Export button.
    if (!folder.isEmpty())
        EdtLocation->setText(QDir::toNativeSeparators(folder));
}

void TFrmPatientInfoCDWiz1::EdtLocationChange()
{
    const QString text = EdtLocation->text();
    // Export is enabled only for text that names an existing directory. Blank text disables it.
    sbExport->setEnabled(!text.trimmed().isEmpty() && QFileInfo(text).isDir());
}

void TFrmPatientInfoCDWiz1::sbExportClick()
{
    const QString target = EdtLocation->text();
    // Checked again because the folder may have disappeared since the button was enabled.
    if (!QFileInfo(target).isDir())
        return;
    // Folders of an earlier export would stay beside the new ones, without rows in the new
    // database copy: the user decides whether they go first.
    const QStringList earlier = EarlierExamFolders(target);
    if (!earlier.isEmpty()) {
        const int answer = AskYesNoCancel(
            QStringLiteral("目标位置的 ExamResult 文件夹中已有 %1 个以前导出的患者资料文件夹。\r\r"
                           "是 - 先清除这些资料再导出；否 - 保留它们并导出；取消 - 不导出。")
                .arg(earlier.size()),
            QStringLiteral("请您确认"));
        // Cancel stops here. No keeps the earlier folders and goes on to export. Yes removes them
        // first.
        if (answer == ui::Cancel)
            return;
        if (answer == ui::Yes) {
            const QStringList left = RemoveEarlierExamFolders(target);
            // Export stops if any earlier folder could not be removed. The list of what remains is
            // shown with native separators.
            if (!left.isEmpty()) {
                ShowError(QStringLiteral("以下文件夹未能清除，导出已取消：\r\r")
                          + QDir::toNativeSeparators(left.join(QLatin1Char('\r'))));
                return;
            }
        }
    }

    showStep(2);
    // The initial range is only a placeholder. The first progress callback sets the range the
    // export reports.
    suiPGB2->setRange(0, FExamCount + 3);
    suiPGB2->setValue(0);
    CdExportOptions options;
    options.autoRun = cbAutoRun->isChecked();
    options.description = mmDesc->toPlainText();
    m_busy = true;
    // The copies run on a thread of their own; the progress reaches the window as events.
    const CdExportProgress progress = [this](int position, int count, const QString &text,
                                             const QString &text2) {
        // The callback runs on the export thread. A queued invokeMethod moves the widget updates
        // to this object's thread. The bar shows position - 1, so an item counts only once it has
        // finished.
        QMetaObject::invokeMethod(
            this,
            [this, position, count, text, text2] {
                lbCurExport->setText(text);
                lbCurExport2->setText(text2);
                suiPGB2->setRange(0, count);
                suiPGB2->setValue(position - 1);
            },
            Qt::QueuedConnection);
    };
    // These local copies are captured by value, so the worker thread uses its own lists and does
    // not read the dialog's fields while it runs.
    const QList<CdExportExam> rows = exams;
    const QList<qint64> ids = FSIDList;
    const CdExportSources from = sources;
    outcome = RunOffUiThread(
        [rows, ids, from, target, options, progress] {
            return ExportCdFolder(rows, ids, from, target, options, progress);
        });
    // Delivers queued progress calls still waiting for this object, so they cannot overwrite the
    // full bar set on the next line.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    suiPGB2->setValue(suiPGB2->maximum());
    m_busy = false;
    if (outcome.ok()) {
        accept();
        return;
    }
    ShowError(QStringLiteral("患者资料光盘文件导出失败！") + CdExportProblemsText(outcome));
    // The base reject is called directly, so the dialog ends as Rejected and the caller gets 2.
    QDialog::reject();
}

void TFrmPatientInfoCDWiz1::reject()
{
    // Once started, the size count and the export run to their end.
    if (m_busy)
        return;
    QDialog::reject();
}

bool TFrmPatientInfoCDWiz1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdtLocation && event->type() == QEvent::MouseButtonDblClick) {
        sbBrowseClick();
        // Returning true consumes the double-click, so the read-only field does not also act on
        // it, for example by selecting a word.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ExportPatientsToCD(sql::Database &db, const CdExportSources &sources, const QString &sidList,
                       int count, QWidget *centreOn,
                       const std::function<void(TFrmPatientInfoCDWiz1 &)> &prepare)
{
    const QList<qint64> ids = ParseSidList(sidList);
    // Returns 0 before any dialog appears, as the header describes.
    if (ids.isEmpty() || count <= 0)
        return 0;
    // The dialog has no parent and lives only for this call. It is centred by hand below.
    TFrmPatientInfoCDWiz1 wizard;
    wizard.FSIDList = ids;
    wizard.FExamCount = count;
    wizard.sources = sources;
    wizard.suiPGB1->setRange(0, count);
    try {
        // A database error leaves exams empty, and the first size count then closes the wizard.
        wizard.exams = LoadExportExams(db, ids);
    } catch (const sql::SqlError &) {
        // Left without rows: the size count then ends the wizard.
    }
    if (centreOn) {
        const QRect area = centreOn->window()->frameGeometry();
        // Moves the dialog so its centre meets the centre of the calling window's frame.
        wizard.move(area.center() - wizard.rect().center());
    }
    // Last hook before exec, where a caller or test can adjust the dialog or replace its seams.
    if (prepare)
        prepare(wizard);
    const int result = wizard.exec() == QDialog::Accepted ? 1 : 2;
    const QString target = wizard.EdtLocation->text();
    if (result == 1) {
        ShowInfo(QStringLiteral("患者资料光盘文件导出成功，您可以将其刻录到光盘上。"));
        // After the success message, the target folder that was typed in step 2 is opened.
        OpenWithShell(target);
    }
    return result;
}
