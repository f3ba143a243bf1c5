// The main window's commands that open screens of their own: the report change log, the two
// camera imports, the workload statistics and the (hidden) hospital lookup.

#include "workstation/core/UMain.h"

#include "common/Helpers.h"
#include "common/Services.h"
#include "common/stats/UGZLTJ.h"
#include "platform/sql/SqlError.h"
#include "workstation/acquisition/UImgBatchImport.h"
#include "workstation/acquisition/UImportPhotoFromDC.h"
#include "workstation/core/UDMMain.h"
#include "workstation/exchange/UGetOEMInterfaceData.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/UPatientInfoChgLog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

// No hospital database is configured in this system: every lookup reports the failed connection.
PatientSource &hospitalSource()
{
    // A function-local static is built on the first click of the lookup command and then reused by
    // every later lookup until the program exits.
    static UnconfiguredPatientSource source;
    return source;
}

// Picks the item whose text matches exactly. An editable list shows the text without adding an
// item. A fixed list gets the text appended as a new item, so the value is never dropped; the next
// call with the same text finds that item and adds no duplicate.
void setComboText(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->isEditable())
        combo->setEditText(text);
    else {
        combo->addItem(text);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

} // namespace

void TFrmMain::assemblePatientTools()
{
    connect(mxbReportChgLog, &QToolButton::clicked, this, [this] {
        // With no examination open there is no report whose change log could be shown, so the
        // command stops after the message.
        if (FCurrentExamNo.isEmpty()) {
            ShowInfo(QStringLiteral("错误，没有选择患者，此时无法查看患者诊断报告修改记录！"));
            return;
        }
        ShowReportChangeLog(DMMain->ADOConMain, FCurrentExamNo, {}, &StoredFavorIME);
    });

    connect(mxbImportPhotoFromDC, &QToolButton::clicked, this, [this] {
        TFrmImportPhotoFromDC::Target target;
        // These lambdas read the window's current examination and folder each time the import
        // screen asks, not once at the click.
        target.examNo = [this] { return FCurrentExamNo; };
        target.picDir = [this] { return CurrentPicDir(); };
        target.addThumbnail = [this](const QString &path) { imgEMV1->appendImage(path); };
        try {
            // Any std::exception thrown while the screen is built or running is swallowed by the
            // catch below, so the main window carries on.
            TFrmImportPhotoFromDC screen(Cameras(), target, this);
            screen.exec();
        } catch (const std::exception &) {
            // A camera failing in the middle of the screen ends the command quietly.
        }
    });

    connect(mxbBatchImportDC, &QToolButton::clicked, this, [this] {
        // Unlike the camera import, the exam number and picture folder are copied once here, so
        // the screen keeps working on the examination that was open at the click.
        BatchPhotoImport import;
        import.jcbh = FCurrentExamNo;
        import.picDir = CurrentPicDir();
        import.addThumbnail = [this](const QString &path) { imgEMV1->appendImage(path); };
        // The camera folder and the delete-after-import choice come from the window's settings,
        // which the system setup screen updates at once when it saves.
        TFrmImgBatchImport screen(settings.DCPicDir, settings.DCDelOld, import, this);
        screen.exec();
    });

    connect(mxbGZLTJ, &QToolButton::clicked, this, [this] {
        WorkloadScreenOptions options;
        // The lambda reads the global input-method name at the moment the statistics screen asks
        // for it.
        options.favorIME = [] { return FavorIMEName; };
        TFrmGZLTJ screen(DMMain->ADOConMain, options, this);
        screen.exec();
    });

    connect(sbGetOEMInterfaceData, &QToolButton::clicked, this, [this] {
        // The callback fills the entry panel from the patient found. The age unit is always set to
        // the same fixed text, whatever the source reports.
        GetPatientFromHis(QString(), hospitalSource(), [this](const HisPatient &p) {
            entryPanel->EdtXM->setText(p.name);
            setComboText(entryPanel->cmbXB, p.sex);
            entryPanel->EdtNl->setText(p.age);
            setComboText(entryPanel->cmbNLDW, QStringLiteral("岁"));
            setComboText(entryPanel->cmbZB, p.visitKind);
            entryPanel->edtZYH->setText(p.number);
            // The cursor goes to the age field only when it can take input, and the deselect
            // leaves no text highlighted.
            if (entryPanel->EdtNl->isEnabled()) {
                entryPanel->EdtNl->setFocus();
                entryPanel->EdtNl->deselect();
            }
        }, {}, this);
    });
}
