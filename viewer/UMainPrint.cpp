// The viewer's reports of the examination shown: plain and annotated A4 and B5 through the
// report engine, and the Word report.

#include "viewer/UMain.h"

#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/Helpers.h"
#include "common/OffUiThread.h"
#include "common/ReportText.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/printing/ReportPrinting.h"
#include "common/word/WordReport.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/system/Folders.h"
#include "viewer/UDMMain.h"
#include "viewer/ViewerPaths.h"
#include "viewer/ViewerStrip.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace {

const QString NoExamination = QStringLiteral("无当前患者，此时无法执行打印操作！");
const QString NoPrintTemp = QStringLiteral("错误，由于未连接到打印临时数据库，不能打印报告。");
const QString RetryHint = QStringLiteral("请酌情增减图片数量！");

// The viewer knows no image-name option: only the templates without names, and at most as many
// photos as its print row holds.
TemplateFamily viewerFamily(bool b5, bool annotated)
{
    if (annotated)
        return {b5 ? QStringLiteral("F16K-") : QStringLiteral("FA4-"), QStringLiteral(".frf"),
                QStringLiteral("标注报告模板"), 1, 5, RetryHint};
    return {b5 ? QStringLiteral("16K-") : QStringLiteral("A4-"), QStringLiteral(".frf"),
            QStringLiteral("报告模板"), 0, 9, RetryHint};
}

// The editors give their text a size in pixels, which the report engine, laying out in
// millimetres at print resolution, would print tiny: the printed copy takes the same size in
// points (at the screen's 96 pixels an inch). Text without a face of its own prints in "宋体",
// as the workstation's editors write it, not in the screen's face: the report face keeps the
// text of a saved PDF readable (the screen's face turns some ideographs into radicals there).
QString printableRichText(const QTextEdit *editor)
{
    const std::unique_ptr<QTextDocument> copy(editor->document()->clone());
    QFont font = copy->defaultFont();
    font.setFamilies({QStringLiteral("宋体")});
    if (font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    copy->setDefaultFont(font);
    return StoredRichText(*copy);
}

// The print row of the examination shown: its fields as stored, the date and the three texts
// as the window shows them (rich text for the report engine, plain text for a word processor),
// the settings' hospital, title and device, and the strip.
PrintRowInput rowInput(const TFrmMain &w, const QList<StripImage> &strip, bool plainTexts)
{
    PrintRowInput input;
    input.jcbh = w.FCurrentExamNo;
    input.savedRow = DMMain->ADOConMain.select(
        QStringLiteral("SELECT * FROM PatientInfo WHERE jcbh = ? ORDER BY rowid LIMIT 1"), {w.FCurrentExamNo});
    if (w.dtpJCRQ->date() != w.dtpJCRQ->minimumDate())
        input.examDate = w.dtpJCRQ->date();
    const auto text = [plainTexts](const QTextEdit *e) {
        return plainTexts ? e->toPlainText() : printableRichText(e);
    };
    input.cssj = text(w.reCSSJ);
    input.csyj = text(w.reCSYJ);
    // The advice is printed too: the window shows it as one of the report's three texts, and a
    // report printed from the CD without it would lose what the doctor advised.
    if (!plainTexts)
        input.jianYi = text(w.reJianYi);
    input.unitName = w.FUnitName;
    input.reportTitle = w.FReportTitle;
    input.usgXH = w.FUSGXH;
    input.usgCJ = w.FUSGCJ;
    input.strip = strip;
    input.maxPhotos = ViewerPictureColumns;
    // The viewer's row holds the examination's report fields and no image names; the
    // Word report adds the address and telephone its templates carry.
    input.columns = {QStringLiteral("jcbh"),  QStringLiteral("jcbh1"),  QStringLiteral("xm"),
                     QStringLiteral("xb"),    QStringLiteral("zb"),     QStringLiteral("zyh"),
                     QStringLiteral("nl"),    QStringLiteral("nldw"),   QStringLiteral("fb"),
                     QStringLiteral("sqks"),  QStringLiteral("sqys"),   QStringLiteral("cwh"),
                     QStringLiteral("jcys"),  QStringLiteral("jcxm"),   QStringLiteral("lczd"),
                     QStringLiteral("bingqu"), QStringLiteral("mzys"),  QStringLiteral("mzfs"),
                     QStringLiteral("zsys"),  QStringLiteral("qxhs"),   QStringLiteral("fzjc"),
                     QStringLiteral("zhiye")};
    if (plainTexts)
        input.columns << QStringLiteral("lxdz") << QStringLiteral("lxdh");
    input.imageNames = false;
    return input;
}

// Runs a step of a print; a failure is shown in the error box and gives false.
template<typename Step>
bool printStep(Step &&step)
{
    try {
        step();
        return true;
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("错误，生成报告失败！"), e));
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
    }
    return false;
}

} // namespace

void TFrmMain::mobMenuHeaders3Buttons0Click()
{
    printReport(false, false);
}

void TFrmMain::mobMenuHeaders3Buttons1Click()
{
    printReport(true, false);
}

void TFrmMain::mobMenuHeaders3Buttons3Click()
{
    printReport(false, true);
}

void TFrmMain::mobMenuHeaders3Buttons4Click()
{
    printReport(true, true);
}

bool TFrmMain::connectPrintTemp(const QString &failure)
{
    sql::Database &temp = DMMain->ADOConTemp;
    if (!temp.isOpen()) {
        try {
            if (DMMain->printTempPath().isEmpty())
                throw sql::SqlError(QStringLiteral("no private temporary folder"));
            OpenPrintTemp(temp, DMMain->printTempPath());
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "print scratch database not opened:" << e.message();
            ShowError(failure);
            return false;
        }
    }
    return true;
}

void TFrmMain::printReport(bool b5, bool annotated)
{
    // F4 pressed again while the preview is open must not start a second print.
    if (m_printing || !DMMain)
        return;
    // Without an examination there is no row to print: say so instead of an empty report.
    if (FCurrentExamNo.isEmpty() || !DMMain->ADOConMain.isOpen()) {
        ShowInfo(NoExamination);
        return;
    }
    const QList<StripImage> strip = StripImagesOf(*imgEMV1->strip());
    QList<PositionMark> marks;
    if (annotated) {
        if (TableExists(QStringLiteral("PatientImagePos")))
            marks = SelectedImageMarks(DMMain->ADOConMain, FCurrentExamNo, strip);
        // Without a mark there is nothing to annotate: the plain report of the same paper.
        if (marks.isEmpty()) {
            printReport(b5, false);
            return;
        }
    }

    m_printing = true;
    const auto finish = qScopeGuard([this] { m_printing = false; });
    if (!connectPrintTemp(annotated ? QStringLiteral("错误，由于未连接到打印临时数据库，不能打印标注报告。")
                                    : NoPrintTemp))
        return;
    sql::Database &temp = DMMain->ADOConTemp;
    const bool written = printStep([&] {
        PrintRowInput input = rowInput(*this, strip, false);
        input.annotated = annotated;
        input.marks = marks;
        input.markerFolder = ViewerMarkerPictureDir();
        RunOffUiThread([&] { FillPrintTemp(temp, input); });
    });
    if (!written)
        return;

    const TemplateChoice choice =
        ChooseReportTemplate(AppDir(), viewerFamily(b5, annotated), SelectedImageCount(strip));
    if (!choice.error.isEmpty()) {
        ShowError(choice.error);
        return;
    }
    const QString failed = annotated ? QStringLiteral("错误，生成标注报告失败！")
                                     : QStringLiteral("错误，生成报告失败！");
    // The B5 report's preview and print job say which paper they are for.
    const QString title = b5 ? QString::fromUtf8(ViewerProgramTitle) + QStringLiteral("B5报告单")
                             : DMMain->reportTitle();
    ShowPrintedReport(temp, choice.path, title, failed);
}

void TFrmMain::mobMenuHeaders3Buttons2Click()
{
    if (m_printing || !DMMain)
        return;
    if (FCurrentExamNo.isEmpty() || !DMMain->ADOConMain.isOpen()) {
        ShowInfo(NoExamination);
        return;
    }
    m_printing = true;
    const auto finish = qScopeGuard([this] { m_printing = false; });
    if (!connectPrintTemp(NoPrintTemp))
        return;
    sql::Database &temp = DMMain->ADOConTemp;
    const QList<StripImage> strip = StripImagesOf(*imgEMV1->strip());
    WordReportRequest request;
    const bool written = printStep([&] {
        const PrintRowInput input = rowInput(*this, strip, true);
        RunOffUiThread([&] { FillPrintTemp(temp, input); });
        // The values go to the document from the row as posted; the row is not left behind in
        // the unencrypted scratch file.
        const auto clear = qScopeGuard([&temp] { ClearPrintTempQuietly(temp); });
        request.printRow = temp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
    });
    if (!written)
        return;
    request.appDir = AppDir();
    request.outputDir = FWordReportDir;
    request.jcbh = FCurrentExamNo;
    request.selectedCount = SelectedImageCount(strip);
    for (const StripImage &image : strip)
        if (image.selected)
            request.chosenImages << image.path;
    request.chooseSavePath = [this](const QString &name) { return chooseWordSavePath(name); };
    RunWordReport(request);
}

QString TFrmMain::chooseWordSavePath(const QString &suggestedName)
{
    if (m_chooseWordSavePath)
        return m_chooseWordSavePath(suggestedName);
    const QString folder = sys::WritableStartFolder(QString(), QStandardPaths::DocumentsLocation);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("请您选择保存位置及文件名"),
                                                QDir(folder).filePath(suggestedName),
                                                QStringLiteral("Word文档 (*.docx)"));
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive))
        path += QStringLiteral(".docx");
    return path;
}
