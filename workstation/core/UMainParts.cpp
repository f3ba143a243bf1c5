// The main window's parts: the entry fields, the report editors, the thumbnail strip, the
// examination commands, report printing and the way out. TFrmMain only assembles them; each
// part's behaviour lives in its own classes.

#include "workstation/core/UMain.h"
#include "common/Guarded.h"

#include "common/AppPaths.h"
#include "common/Dictionaries.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/ReportTextIndex.h"
#include "common/UQryPatientInfo.h"
#include "common/ReportText.h"
#include "common/Services.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/TemplateFile.h"
#include "platform/video/CompressionQueue.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogFrame.h"
#include "workstation/acquisition/FootSwitches.h"
#include "workstation/core/ExitNotice.h"
#include "common/PendingCommands.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UExitMethod.h"
#include "workstation/acquisition/CardArea.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/USysSetup.h"
#include "workstation/core/UUserMgr.h"
#include "common/imaging/PositionMarks.h"
#include "workstation/imaging/StripPositionMarks.h"
#include "workstation/imaging/ImageEditorLauncher.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"
#include "workstation/records/DetailInfoCommand.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamFormView.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/LeftoverDeletions.h"
#include "workstation/records/PatientSearch.h"
#include "workstation/exchange/UPatientInfoCDWiz.h"
#include "workstation/records/UDictSetupNew.h"
#include "common/OffUiThread.h"
#include "common/printing/ReportPrinting.h"
#include "workstation/reports/UReportPanel.h"
#include "workstation/reports/Vocabulary.h"
#include "workstation/reports/VocabularyCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the area's vertical layout, creating one with no margins and no spacing when it has
// none, so that a part added to it fills the area edge to edge; assembleParts calls it once per
// area.
QVBoxLayout *fillLayout(QWidget *area)
{
    auto *layout = qobject_cast<QVBoxLayout *>(area->layout());
    if (!layout) {
        layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    return layout;
}

// The main database while it is open; the image commands look it up each time they run, since a
// restore closes it.
sql::Database *OpenMainDatabase()
{
    // Null both when there is no data module and while the connection is closed, as it is during a
    // whole restore, so a command that runs then finds no database instead of a closed one.
    return DMMain && DMMain->ADOConMain.isOpen() ? &DMMain->ADOConMain : nullptr;
}

} // namespace

// Empty when there is no data module, since records is then never made; the same holds for the
// video folder below.
QString TFrmMain::CurrentPicDir() const
{
    return records ? records->currentPicDir() : QString();
}

QString TFrmMain::CurrentVideoDir() const
{
    return records ? records->currentVideoDir() : QString();
}

// isHidden is true only for a button hidden on purpose (here by the rights), so this answers
// correctly even before the window is first shown, when isVisible would still be false.
bool TFrmMain::userMaySave() const
{
    return mxbSavePatient && !mxbSavePatient->isHidden();
}

// The entry panel, report panel, thumbnail strip and printing notice are made whether or not the
// database exists; everything from records onwards needs DMMain, and the four assemble calls at
// the end rely on records, recordCommands and the strip already being in place.
void TFrmMain::assembleParts()
{
    entryPanel = new TEntryPanel(pnlEntryFields);
    fillLayout(pnlEntryFields)->addWidget(entryPanel);
    // The exit button ends the first row, so that the other two rows have the panel's whole
    // width; the column it stood in holds nothing else that is shown.
    sbExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbExit->setIconSize(QSize(20, 20));
    sbExit->setMinimumWidth(0);
    entryPanel->setExitButton(sbExit);
    pnlPatientButtons->hide();

    reportPanel = new TReportPanel(Panel2);
    fillLayout(Panel2)->addWidget(reportPanel);
    // FavorIMEName is read each time the editors ask, so a later choice from the input-method menu
    // or the login applies without rebuilding the panel.
    reportPanel->setFavorIMESource([] { return FavorIMEName; });

    // Left default-constructed without a data module, so the strip is built with no connection or
    // settings.
    StripContext strip;
    if (DMMain)
        strip = {&DMMain->ADOConMain, &DMMain->settings};
    imgEMV1 = new ThumbStrip(tsImages, strip);
    fillLayout(tsImages)->addWidget(imgEMV1);
    imgEMV1->setPreviewHost(this);
    // The editor is given the lookup function rather than a database pointer, so each run sees
    // whether the main connection is open at that moment.
    ConnectImageEditor(imgEMV1, this, OpenMainDatabase);

    // A button rather than a label, so that clicking it hides the notice (pnlPrintingClick); it
    // stays hidden until printReport shows it, and formShowParts centres it.
    pnlPrinting = new QPushButton(QStringLiteral("系统正在进行打印处理，请等待 ..."), this);
    pnlPrinting->setObjectName(QStringLiteral("pnlPrinting"));
    pnlPrinting->setFixedSize(324, 72);
    pnlPrinting->setToolTip(QStringLiteral("点击可关闭本提示信息"));
    pnlPrinting->setCursor(Qt::PointingHandCursor);
    QFont notice(QStringLiteral("黑体"));
    notice.setPixelSize(16);
    pnlPrinting->setFont(notice);
    pnlPrinting->setStyleSheet(QStringLiteral(
        "QPushButton#pnlPrinting { background: yellow; border: 1px solid #8a7a00; color: black; }"));
    pnlPrinting->hide();
    connect(pnlPrinting, &QPushButton::clicked, this, &TFrmMain::pnlPrintingClick);

    // The examination commands work only with the main database; without it the buttons stay
    // without handlers and the window shows the empty form.
    if (!DMMain)
        return;
    // Order matters: the form view needs the entry panel and the report editors, and the
    // controller binds the messages, records and form view; entryDefaults is called through the
    // lambda at each new registration, so it sees the user logged in at that time.
    records = std::make_unique<ExamRecords>(DMMain->ADOConMain, DMMain->ADOQryPatientInfo);
    formView = std::make_unique<EntryPanelFormView>(entryPanel, [this] { return entryDefaults(); });
    formView->setReportEditors(reportPanel->reCSSJ(), reportPanel->reCSYJ(), reportPanel->reJianYi());
    recordCommands = std::make_unique<ExamRecordController>(Messages(), *records, *formView);

    ExamRecordController *cmd = recordCommands.get();
    // The save button is enabled exactly while the controller reports unsaved changes; closeQuery
    // and the backup command read its enabled state as "there is something to save".
    connect(cmd, &ExamRecordController::modifiedChanged, mxbSavePatient, &QWidget::setEnabled);
    connect(entryPanel, &TEntryPanel::changed, cmd, &ExamRecordController::markChanged);
    connect(reportPanel, &TReportPanel::changed, cmd, &ExamRecordController::markChanged);
    // The third argument is not used here; the strip and the report panel follow the opened
    // examination, and FCurrentExamNo becomes non-empty, which printReport requires.
    connect(cmd, &ExamRecordController::examOpened, this,
            [this](const QString &number, const QString &picDir, const QString &) {
                FCurrentExamNo = number;
                reportPanel->setExamOpen(true);
                imgEMV1->loadExamination(number, picDir);
            });
    connect(cmd, &ExamRecordController::examClosed, this, [this] {
        FCurrentExamNo.clear();
        reportPanel->setExamOpen(false);
        imgEMV1->clearExamination();
    });
    connect(mxbOpenPatient, &QToolButton::clicked, cmd, [cmd] { guarded([cmd] { cmd->registerExam(); }); });
    connect(mxbSavePatient, &QToolButton::clicked, cmd, [cmd] { guarded([cmd] { cmd->saveExam(); }); });
    connect(mxbDelPatient, &QToolButton::clicked, cmd, [cmd] { guarded([cmd] { cmd->deleteExam(); }); });
    auto *detail = new DetailInfoCommand(DMMain->ADOConMain, *records, *entryPanel, *cmd, this);
    connect(entryPanel->sbDetailInfo, &QPushButton::clicked, detail, [detail] { guarded([detail] { detail->run(); }); });
    // Looked up by object name: if the panel has no such button, no step command is connected.
    if (auto *prev = entryPanel->findChild<QAbstractButton *>(QStringLiteral("sbPrevPatient")))
        connect(prev, &QAbstractButton::clicked, cmd, [cmd] { guarded([cmd] { cmd->stepPrev(); }); });
    if (auto *next = entryPanel->findChild<QAbstractButton *>(QStringLiteral("sbNextPatient")))
        connect(next, &QAbstractButton::clicked, cmd, [cmd] { guarded([cmd] { cmd->stepNext(); }); });

    reportTexts = std::make_unique<ReportTextIndex>(DMMain->ADOConMain, DBPasswordBytes());
    patientSearch = std::make_unique<PatientSearch>(DMMain->ADOConMain, *records, *cmd, this);
    patientSearch->screen()->setReportTextIndex(reportTexts.get());
    // QList::value gives false for a missing index, so before the login, when the rights list is
    // empty, bulk deletion is refused.
    patientSearch->setMayDelete([this] { return FCurrentUserRights.value(2); }); // F3 "删除患者"
    patientSearch->setFavorIME([] { return FavorIMEName; });
    connect(mxbQryPatientInfo, &QToolButton::clicked, this, [this] {
        guarded([this] { patientSearch->open(); });
    });

    cdExportSelection = std::make_unique<TFrmPatientInfoCDWiz>(DMMain->ADOConMain, this);
    cdExportSelection->screen()->setReportTextIndex(reportTexts.get());
    cdExportSelection->setFavorIME([] { return FavorIMEName; });
    cdExportSelection->setOpenPatient([cmd](const QString &number) { cmd->OpenPatient(number); });
    connect(mxbCreateExamCD, &QToolButton::clicked, this, [this] {
        guarded([this] { cdExportSelection->open(); });
    });

    // The image commands of the bar are the strip's own menu entries.
    connect(mxbImportImg, &QToolButton::clicked, imgEMV1, &ThumbStrip::importImageFiles);
    // Each bar button is paired with the strip's matching menu action, so the strip's own handlers
    // do the work.
    const QList<QPair<QToolButton *, QAction *>> imageCommands = {
        {mxbDelImg, imgEMV1->mtDelImg},         {mxbImgProc, imgEMV1->mtImgProc},
        {mxbImgFlag, imgEMV1->mtImgFlag},       {mxbDelImgFlag, imgEMV1->mtDelImgFlag},
        {mxbImgPosFlag, imgEMV1->mtImgPosFlag}, {mxbDelImgPosFlag, imgEMV1->mtDelImgPosFlag}};
    ConnectPositionMarkCommands(imgEMV1, OpenMainDatabase);
    // A click triggers the action only while it is enabled, so the rights the strip applies to its
    // actions (afterLoginParts) also bind the bar buttons; the binding is copied into a plain
    // variable because it is captured by the lambda.
    for (const auto &[button, action] : imageCommands) {
        QAction *a = action;
        connect(button, &QToolButton::clicked, a, [a] {
            if (a->isEnabled())
                a->trigger();
        });
    }

    connect(mxbPrintA4, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons0Click);
    connect(mxbPrint16K, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons1Click);
    connect(mxbPrintA4F, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons3Click);
    connect(mxbPrint16KF, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons4Click);
    connect(mxDictSetup, &QToolButton::clicked, this, [] {
        if (FrmDictSetupNew)
            FrmDictSetupNew->showModalForDict();
    });
    connect(mxbSysSetup, &QToolButton::clicked, this, [this] {
        if (FrmSysSetup)
            FrmSysSetup->showModalFor(this);
    });
    connect(mxUserMgr, &QToolButton::clicked, this, [this] {
        if (FrmUserMgr) {
            ui::CentreOver(FrmUserMgr, this);
            FrmUserMgr->showModalForUsers();
        }
    });
    // These run only with a data module, after the controller exists; assembleBackup, for
    // instance, connects mxbDBBackReStore and uses recordCommands after a restore.
    assemblePatientTools();
    assembleBackup();
    assembleTemplateDesign();
    assembleRegistration();
}

// A snapshot taken at each call: with YHKB "1" the examining doctor is the logged-in user, e.g.
// the name set by SetCurrentUser at the login.
EntryDefaults TFrmMain::entryDefaults() const
{
    EntryDefaults d;
    d.useDictDefaults = settings.UseDictDefaultValue;
    d.dictDefaults = DictDefaultValues;
    d.doctorIsUser = settings.YHKB == QLatin1String("1");
    d.userName = FCurrentUserName;
    return d;
}

// Applies the settings read at creation to the parts; with DJStyle 0 the entry fields are typed
// into, otherwise they are not editable.
void TFrmMain::formCreateParts()
{
    if (entryPanel)
        entryPanel->SetEntryFieldsEditable(settings.DJStyle == 0);
    if (imgEMV1)
        imgEMV1->setImageRoot(settings.PicBaseDir);
    if (records) {
        records->setFolderRoots(settings.PicBaseDir, settings.VideoBaseDir);
        recordCommands->setSettings({settings.DJStyle,
                                     settings.ConfirmAddNewPatient == QLatin1String("1"),
                                     settings.UseDictDefaultValue});
    }
    // The vocabulary is built at most once, so a second call does not make a second menu or
    // connection.
    if (DMMain && !vocabulary) {
        VocabularyCommands::Settings v;
        v.style = settings.ZDCKStyle;
        v.pictureFolder = QDir(AppDir()).absoluteFilePath(settings.ModPicBaseDir);
        // Computes where the floating list appears from its remembered corner, the window frame
        // and the screen's work area, falling back to 1024x768 when no screen is known; the corner
        // starts at -100,-100 until the list has been moved.
        v.floatPlacement = [this](QSize size) {
            const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
            return FloatVocabularyPlacement({FFloatModListLeft, FFloatModListTop}, frameGeometry(),
                                            scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768),
                                            settings.FixedScreenPosition, size);
        };
        // Remembers where the list was when hidden, so that it reopens there.
        v.floatHidden = [this](QPoint at) {
            FFloatModListLeft = at.x();
            FFloatModListTop = at.y();
        };
        // The bar button is shown by the user's vocabulary right; F7 and "存" follow it.
        v.allowed = [this] { return FCurrentUserRights.value(mobMenu->allButtons().indexOf(mxbZDCK)); };
        v.favorIME = [] { return FavorIMEName; };
        vocabulary = new VocabularyCommands(reportPanel, DMMain->ADOConMain, this, v);
        connect(mxbZDCK, &QToolButton::clicked, vocabulary, &VocabularyCommands::run);
        guarded([this] { vocabulary->buildPopup(); });
    }
    assemblePhraseTools();
    // On a read failure the warning is logged and the list keeps what it held, empty at the start,
    // so new registrations get no dictionary defaults.
    if (DMMain && DMMain->ADOConMain.isOpen()) {
        try {
            DictDefaultValues = LoadDictDefaultValues(DMMain->ADOConMain);
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "dictionary defaults not read:" << e.message();
        }
    }
}

// Centres the printing notice: in a 1024 by 768 window it sits at (1024 - 324) / 2 = 350, (768 -
// 72) / 2 = 348.
void TFrmMain::formShowParts()
{
    pnlPrinting->move((width() - pnlPrinting->width()) / 2, (height() - pnlPrinting->height()) / 2);
    if (DMMain && DMMain->ADOConMain.isOpen()) {
        guarded([this] {
            entryPanel->loadPickLists(DMMain->ADOConMain);
            reportPanel->loadAdviceItems(DMMain->ADOConMain);
        });
        // Databases made before position marks existed lack their table.
        guarded([] { EnsurePositionMarkTable(DMMain->ADOConMain); });
    }
    imgEMV1->readSettings();
    // Called here as well as after the login, so the strip and the controller start with whatever
    // rights are known when the window is first shown, none before a login.
    afterLoginParts();
    if (records) {
        // What a deletion cut short last time left is finished (or undone) beside the window:
        // after a large bulk deletion its files take minutes to remove.
        auto *leftovers = new LeftoverDeletions(*records, records.get());
        connect(leftovers, &LeftoverDeletions::foldersPutBack, this, [this](const QStringList &numbers) {
            if (recordCommands && numbers.contains(FCurrentExamNo))
                recordCommands->relistFolders();
        });
        leftovers->start();
    }
}

void TFrmMain::openStartupExam()
{
    if (recordCommands)
        guarded([this] { recordCommands->showStartupExam(); });
}

// Hands the controller the current user and save right, then narrows the strip's entries to those
// the user holds and whose command exists.
void TFrmMain::afterLoginParts()
{
    if (recordCommands) {
        recordCommands->setUserName(FCurrentUserName);
        recordCommands->setCanSave(userMaySave());
    }
    // The strip's entries need the user's right and a built command.
    ImageRights rights = ImageRights::fromRights(FCurrentUserRights);
    rights.imgProc = rights.imgProc && IsCommandBuilt(imgEMV1->mtImgProc->objectName());
    rights.imgPosFlag = rights.imgPosFlag && IsCommandBuilt(imgEMV1->mtImgPosFlag->objectName());
    rights.delImgPosFlag = rights.delImgPosFlag && IsCommandBuilt(imgEMV1->mtDelImgPosFlag->objectName());
    imgEMV1->applyUserRights(rights);
}

// Only hides the notice; printing that is already running goes on.
void TFrmMain::pnlPrintingClick()
{
    pnlPrinting->hide();
}

void TFrmMain::mobMenuHeaders3Buttons0Click()
{
    printReport(ReportPaper::A4);
}

void TFrmMain::mobMenuHeaders3Buttons1Click()
{
    printReport(ReportPaper::B5);
}

void TFrmMain::mobMenuHeaders3Buttons3Click()
{
    printReport(ReportPaper::A4, true);
}

void TFrmMain::mobMenuHeaders3Buttons4Click()
{
    printReport(ReportPaper::B5, true);
}

// The checks come in order: already printing, approval right, an open examination, a data module;
// only then are the buttons disabled and the notice shown.
void TFrmMain::printReport(ReportPaper paper, bool annotated)
{
    // F4 pressed twice while a report is prepared must not start a second print.
    if (m_printing)
        return;
    if (!CanPrintReport()) {
        ShowInfo(QStringLiteral("很抱歉，您没有报告审核权限，无法打印报告！如果您需要使用此功能，请与管理员联系！"));
        return;
    }
    if (FCurrentExamNo.isEmpty()) {
        ShowInfo(QStringLiteral("无当前患者，此时无法执行打印操作！"));
        return;
    }
    if (!DMMain)
        return;

    const QList<StripImage> strip = StripImagesOf(*imgEMV1->strip());

    QList<PositionMark> marks;
    if (annotated) {
        marks = SelectedImageMarks(DMMain->ADOConMain, FCurrentExamNo, strip);
        // Without a mark there is nothing to annotate: the plain report of the same paper.
        if (marks.isEmpty()) {
            // m_printing is not yet set, so this call runs the whole plain print for the same
            // paper and the annotated call ends here.
            printReport(paper, false);
            return;
        }
    }

    m_printing = true;
    // Only the plain buttons are disabled; the annotated ones stay enabled but are turned away by
    // m_printing.
    mxbPrintA4->setEnabled(false);
    mxbPrint16K->setEnabled(false);
    // The notice is hidden and the buttons given back on every way out, errors included.
    const auto finish = qScopeGuard([this] {
        pnlPrinting->hide();
        mxbPrintA4->setEnabled(true);
        mxbPrint16K->setEnabled(true);
        m_printing = false;
    });

    // The print temporary database is opened on first use; if that fails nothing is printed and
    // the notice was never shown.
    sql::Database &temp = DMMain->ADOConTemp;
    if (!temp.isOpen()) {
        try {
            OpenPrintTemp(temp, DMMain->printTempPath());
        } catch (const sql::SqlError &) {
            ShowError(annotated ? QStringLiteral("错误，由于未连接到打印临时数据库，不能打印标注报告。")
                                : QStringLiteral("错误，由于未连接到打印临时数据库，不能打印报告。"));
            return;
        }
    }
    pnlPrinting->show();
    pnlPrinting->raise();
    // Paints the notice now while ignoring clicks and keys, so no other command starts meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The plain report records its images whether its template is found or not; the annotated
    // one once the template is found.
    const auto recordImages = [this, &strip] { SaveSelectedImages(DMMain->ADOConMain, FCurrentExamNo, strip); };
    // The template is chosen by paper, whether image names are printed (UseRepImageFlag 1) and how
    // many strip images are selected.
    const bool names = settings.UseRepImageFlag == 1;
    const int count = SelectedImageCount(strip);
    const TemplateChoice choice = annotated ? ChooseAnnotatedReportTemplate(AppDir(), paper, names, count)
                                            : ChoosePlainReportTemplate(AppDir(), paper, names, count);
    const QString failed = annotated ? QStringLiteral("错误，生成标注报告失败！")
                                     : QStringLiteral("错误，生成报告失败！");
    try {
        PrintRowInput input;
        input.jcbh = FCurrentExamNo;
        // The stored row is the first by rowid for this number, while the date and the texts come
        // from the screen, so unsaved typing in them is printed.
        input.savedRow = DMMain->ADOConMain.select(
            QStringLiteral("SELECT * FROM PatientInfo WHERE jcbh = ? ORDER BY rowid LIMIT 1"),
            {FCurrentExamNo});
        if (auto *date = entryPanel->findChild<QDateEdit *>(QStringLiteral("dtpJCRQ")))
            input.examDate = date->date();
        const ReportTexts texts = reportPanel->reportTexts();
        input.cssj = texts.cssj;
        input.csyj = texts.csyj;
        input.jianYi = texts.JianYi;
        input.unitName = settings.UnitName;
        input.reportTitle = settings.ReportTitle;
        input.usgXH = settings.USGXH;
        input.usgCJ = settings.USGCJ;
        input.strip = strip;
        input.annotated = annotated;
        input.marks = marks;
        input.markerFolder = WorkstationMarkerFolder();
        // With a template, the preview is shown; without one, the print temporary row is still
        // filled, then the template error is reported below.
        if (choice.error.isEmpty()) {
            // Reading sixteen photos and writing them out takes a while: off the UI thread, with
            // the notice painted, and their decoding starts meanwhile. The record waits for the
            // disk: it is written while the worker decodes.
            ShowPrintedReport(
                temp, choice.path, DMMain->reportTitle(), failed,
                [this] {
                    // Hides the notice before the preview appears.
                    pnlPrinting->hide();
                    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                },
                &m_lastPrintRow, annotated ? std::function<void()>() : std::function<void()>(recordImages),
                &input);
        } else {
            RunOffUiThread([&] { FillPrintTemp(temp, input); });
        }
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("错误，生成报告失败！"), e));
        return;
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    // Reached only without a template: a plain report still records its selection, and a failure
    // there replaces the template error.
    if (!choice.error.isEmpty()) {
        if (!annotated) {
            try {
                recordImages();
            } catch (const sql::SqlError &e) {
                ShowError(sql::FailureText(QStringLiteral("错误，生成报告失败！"), e));
                return;
            }
        }
        pnlPrinting->hide();
        ShowError(choice.error);
        return;
    }
    // An annotated report records its images only after the preview succeeded.
    if (annotated)
        guarded(recordImages);
}

// Gathers what the close question needs into hooks and lets RunCloseQuery decide; the chosen way
// out is stored for formClose, and a refused close puts the focus back on the image tabs.
bool TFrmMain::closeQuery()
{
    CloseQueryHooks hooks;
    hooks.freeVocabularyPopup = [this] {
        if (vocabulary)
            vocabulary->freePopup();
    };
    hooks.saveVisible = userMaySave();
    hooks.saveEnabled = mxbSavePatient->isEnabled();
    hooks.save = [this] {
        bool saved = false;
        guarded([&] { saved = recordCommands && recordCommands->saveExam(); });
        return saved;
    };
    // A test's answer is used when set; otherwise the exit dialog asks.
    hooks.showExitDialog = chooseExitMethod ? chooseExitMethod
                                            : [this] { return ShowExitMethodDialog(true, this); };
    hooks.autoBakDir = settings.AutoBakDir;
    // The close question learns only whether the backup succeeded, not why it failed.
    hooks.backup = [this] { return BackupToAutoBakDir().ok(); };
    const CloseQueryResult result = RunCloseQuery(hooks);
    FExitMethod = result.exitMethod;
    if (!result.allowClose)
        xpPC2->setFocus();
    return result.allowClose;
}

void TFrmMain::formClose()
{
    ShutdownHooks hooks;
    hooks.stopCaptureView = [this] { StopVideoViews(); };
    // The card is closed only for card type 1 and only when the video area exists.
    if (settings.VideoCard == 1 && videoArea)
        hooks.closeCaptureCard = [this] { videoArea->card().CloseCard(); };
    hooks.closeFootSwitchPorts = [this] { footSwitches->ClosePorts(); };
    hooks.closeLogin = [] {
        if (FrmLogin)
            FrmLogin->close();
    };
    hooks.closeConnections = [] {
        if (DMMain)
            DMMain->closeConnections();
    };
    hooks.freeDictDefaults = [this] { DictDefaultValues.clear(); };
    // Without a video area no recording hooks are set, so nothing is waited for.
    if (videoArea) {
        // Captured by reference: the queue belongs to the video area, which outlives this call.
        video::CompressionQueue &compressions = videoArea->recording().compressions();
        hooks.recordingsPending = [&compressions] { return !compressions.isIdle(); };
        hooks.finishRecordings = [&compressions](const std::function<void(int)> &progress) {
            // A repair is taken up again when its examination is next opened; a compression
            // is finished now, or the raw file would stay.
            compressions.dropRepairs();
            compressions.waitUntilIdle([progress](int percent, int) { progress(percent); });
        };
    }
    // The login window's close asks for the program's end; it follows once these steps are done.
    ClosingStepsRunning running;
    TExitNotice notice(this);
    // The notice is local, so the hooks that use it are valid only during RunFormClose.
    hooks.runOffUiThread = [&notice](const std::function<void()> &work) { notice.runOffUiThread(work); };
    hooks.progress = [&notice](int step, int percent) { notice.report(step, percent); };
    RunFormClose(hooks, FExitMethod, AppPath(QStringLiteral("DATA/DATA.qvd")),
                 AppPath(QStringLiteral("DATA/DBAutoBak.Bak")));
}
