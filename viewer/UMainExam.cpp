// The examination shown by the viewer's main window: stepping, loading, images, marks, videos.

#include "viewer/UMain.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "common/ReportText.h"
#include "common/imaging/FittedImageView.h"
#include "common/imaging/ImageNaming.h"
#include "common/imaging/PositionMarkCommands.h"
#include "common/imaging/UImgPosFlag.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/sql/QueryCursor.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "platform/video/ClipPlayer.h"
#include "platform/video/VideoWidget.h"
#include "viewer/UDMMain.h"
#include "viewer/ViewerExams.h"
#include "viewer/ViewerPaths.h"
#include "viewer/ViewerStrip.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

const QString NoNextPatient =
    QStringLiteral("很抱歉，后面已经没有患者资料！\r\r（这已经是最后一位患者的资料）");
const QString NoPrevPatient =
    QStringLiteral("很抱歉，前面已经没有患者资料！\r\r（这已经是第一位患者的资料）");

// A field already showing the row's value is left as it is: setting the same text again would
// still repaint it, and a pick list's text emptied before being set changes twice. Consecutive
// examinations mostly share the day, the sex and the age unit.
void showValue(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void showValue(QComboBox *combo, const QString &text)
{
    // No item picked from the list stays chosen.
    if (combo->currentIndex() != -1)
        combo->setCurrentIndex(-1);
    if (combo->currentText() != text)
        combo->setEditText(text);
}

// The main connection when the database copy is open. A copy that failed to open was reported
// once at start; the commands then find nothing instead of failing one by one.
sql::Database *openCopy()
{
    return DMMain && DMMain->ADOConMain.isOpen() ? &DMMain->ADOConMain : nullptr;
}

} // namespace

void TFrmMain::fillPickLists()
{
    sql::Database *db = openCopy();
    if (!db)
        return;
    const std::pair<QComboBox *, const char *> lists[] = {
        {cmbZB, "诊别"},       {cmbSQKS, "科别"},     {cmbFB, "费用类别"},   {cmbJCXM, "检查部位"},
        {cmbSQYS, "申请医师"}, {cmbLCZD, "临床诊断"}, {cmbJCYS, "检查医师"},
    };
    for (const auto &[combo, dict] : lists) {
        try {
            const QStringList items = LoadDictItems(*db, QString::fromUtf8(dict));
            const QString shown = combo->currentText();
            combo->clear();
            combo->addItems(items);
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(shown);
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "pick list" << dict << "not read:" << e.message();
        }
    }
}

void TFrmMain::createImagePosTable()
{
    // A copy that cannot be written keeps without the table: no marks to show or clear there.
    if (!DatabaseWritable() || TableExists(QStringLiteral("PatientImagePos")))
        return;
    try {
        DMMain->ADOConMain.execute(QStringLiteral(
            "CREATE TABLE PatientImagePos (sID INTEGER PRIMARY KEY AUTOINCREMENT, jcbh TEXT, "
            "picname TEXT COLLATE NOCASE, posType TEXT, posX INTEGER, posY INTEGER, "
            "posSize INTEGER, posColor INTEGER, posImage TEXT)"));
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("建立图片标注表失败！"), e));
    }
}

// ---- stepping --------------------------------------------------------------------------------

void TFrmMain::ShowNextPatient(const QString &jcbh)
{
    sql::Database *db = openCopy();
    if (!db)
        return;
    try {
        if (OpenNextExam(DMMain->ADOQryPatientInfo, *db, jcbh, m_today()))
            LoadPatientToForm(DMMain->ADOQryPatientInfo);
        else
            ShowInfo(NoNextPatient);
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("打开患者资料失败！"), e));
    }
}

void TFrmMain::ShowPrevPatient(const QString &jcbh)
{
    sql::Database *db = openCopy();
    if (!db)
        return;
    try {
        if (OpenPrevExam(DMMain->ADOQryPatientInfo, *db, jcbh))
            LoadPatientToForm(DMMain->ADOQryPatientInfo);
        else
            ShowInfo(NoPrevPatient);
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("打开患者资料失败！"), e));
    }
}

void TFrmMain::OpenPatient(const QString &jcbh)
{
    sql::Database *db = openCopy();
    if (jcbh.isEmpty() || !db)
        return;
    try {
        if (OpenExamByNumber(DMMain->ADOQryPatientInfo, *db, jcbh))
            LoadPatientToForm(DMMain->ADOQryPatientInfo);
        else
            ShowInfo(QStringLiteral("打开检查编号为： ") + jcbh + QStringLiteral(" 的患者失败！"));
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("打开患者资料失败！"), e));
    }
}

void TFrmMain::sbPrevPatientClick()
{
    ShowPrevPatient(EdtJCBH->text());
}

void TFrmMain::sbNextPatientClick()
{
    ShowNextPatient(EdtJCBH->text());
}

// ---- loading ---------------------------------------------------------------------------------

void TFrmMain::clearForm()
{
    for (QLineEdit *e : {edtZYH, EdtXM, EdtNl, EdtJCBH, EdtCWH, EdtJCYS, EdtJCXM, EdtLCZD})
        e->clear();
    for (QComboBox *c : {cmbXB, cmbNLDW, cmbFB, cmbSQKS, cmbSQYS, cmbZB}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    dtpJCRQ->setDate(dtpJCRQ->minimumDate());
    for (QTextEdit *e : {reCSSJ, reCSYJ, reJianYi})
        e->clear();
}

void TFrmMain::LoadPatientToForm(const sql::QueryCursor &query)
{
    imgPreView->setImage(QImage());
    // A preview index of the examination left behind means nothing in this one, and its clip
    // must not keep playing over the new examination's pictures.
    FPreviewIndex = -1;
    stopClip();
    if (!query.hasRow()) {
        clearForm();
        return;
    }
    const auto text = [&query](const char *column) {
        return query.value(QString::fromLatin1(column)).toString();
    };
    FCurrentExamNo = text("jcbh");
    CurrentPicDir = ExamFolderOnCd(text("picdir"));
    CurrentVideoDir = CurrentPicDir;
    // The pictures first: they decode in the background while the form fills. The folder is
    // read once for the pictures and the clips.
    const QList<QStringList> files = ListCdFiles(CurrentPicDir, {QStringLiteral("jpg"), QStringLiteral("avi")});
    imgEMV1->loadFiles(files.at(0));

    // Every field takes the row's value below, so none is emptied first.
    showValue(edtZYH, text("zyh"));
    showValue(EdtXM, text("xm"));
    showValue(cmbXB, text("xb"));
    showValue(EdtNl, text("nl"));
    showValue(cmbNLDW, text("nldw"));
    showValue(cmbFB, text("fb"));
    QDate date = QDate::fromString(text("jcsj").left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = dtpJCRQ->minimumDate();
    if (dtpJCRQ->date() != date)
        dtpJCRQ->setDate(date);
    showValue(EdtJCBH, FCurrentExamNo);
    showValue(cmbSQKS, text("sqks"));
    showValue(cmbSQYS, text("sqys"));
    showValue(EdtCWH, text("cwh"));
    showValue(EdtJCYS, text("jcys"));
    showValue(EdtJCXM, text("jcxm"));
    showValue(EdtLCZD, text("lczd"));
    showValue(cmbZB, text("zb"));
    for (QLineEdit *e : {edtZYH, EdtXM, EdtNl, EdtJCBH, EdtCWH, EdtJCYS, EdtJCXM, EdtLCZD})
        e->setCursorPosition(0);
    LoadStoredRichText(reCSSJ, text("cssj"));
    LoadStoredRichText(reCSYJ, text("csyj"));
    LoadStoredRichText(reJianYi, text("JianYi"));

    lvVideo->clear();
    for (const QString &path : files.at(1))
        lvVideo->addTopLevelItem(new QTreeWidgetItem(QStringList{QFileInfo(path).fileName()}));
    if (DMMain && DMMain->ADOQryPatientImgFlag.isOpen()) {
        ApplyImageNames(DMMain->ADOQryPatientImgFlag.result(), *imgEMV1->strip());
        DMMain->ADOQryPatientImgFlag.close();
    }
    imgEMV1->viewport()->update();
    imgEMV1->strip()->deselectAll();
}

// ---- images ----------------------------------------------------------------------------------

void TFrmMain::loadPreview(int index)
{
    ThumbStripModel *strip = imgEMV1->strip();
    if (index < 0 || index >= strip->count())
        return;
    FPreviewIndex = index;
    // A picture that cannot be read leaves the preview empty, without a message.
    imgPreView->setImage(DecodeScaledImage(strip->filePath(index), pnlVideo->size(), nullptr));
}

void TFrmMain::imgEMV1ImageSelect(int index)
{
    if (index < 0)
        return;
    // A chosen picture comes to the front: the clip stops and its view goes.
    stopClip();
    loadPreview(index);
}

void TFrmMain::imgEMV1Hover(int index)
{
    if (index >= 0 && index != FPreviewIndex)
        loadPreview(index);
}

PositionMarkCommands TFrmMain::positionMarkCommands() const
{
    PositionMarkCommands commands;
    commands.db = openCopy();
    commands.jcbh = FCurrentExamNo;
    commands.selected = imgEMV1->selectedFilesInOrder();
    commands.markerFolder = ViewerMarkerPictureDir();
    commands.showOnly = true;
    commands.parent = const_cast<TFrmMain *>(this);
    commands.exec = m_execMarks;
    return commands;
}

void TFrmMain::mtImgPosFlagClick()
{
    PositionMarkCommands commands = positionMarkCommands();
    // A disc exported without the table has no marks to show; the screen still shows the image.
    if (commands.db && !TableExists(QStringLiteral("PatientImagePos")))
        commands.db = nullptr;
    if (commands.db || commands.selected.isEmpty()) {
        commands.mark();
        return;
    }
    TFrmImgPosFlag screen({commands.markerFolder, true}, this);
    screen.setMarkerPictures(ListMarkerPictures(commands.markerFolder));
    screen.FCurrentImage = commands.selected.first();
    if (m_execMarks)
        m_execMarks(screen);
    else
        screen.exec();
}

void TFrmMain::mtDelImgPosFlagClick()
{
    const PositionMarkCommands commands = positionMarkCommands();
    if (commands.selected.isEmpty()) {
        ShowInfo(QStringLiteral("请选择需要清除标注的图片。"));
        return;
    }
    if (!DatabaseWritable()) {
        ShowInfo(QStringLiteral("光盘上的资料不能修改，无法清除图片标注。"));
        return;
    }
    commands.clear();
}

// ---- videos ----------------------------------------------------------------------------------

void TFrmMain::stopClip()
{
    player->stop();
    vg1->clear();
    vg1->hide();
    const QSignalBlocker block(TBVideoPosition);
    TBVideoPosition->setRange(0, 0);
}

void TFrmMain::mtPlayVideoClick()
{
    QTreeWidgetItem *item = lvVideo->currentItem();
    if (lvVideo->topLevelItemCount() == 0 || !item || !item->isSelected())
        return;
    const QString caption = item->text(0);
    const QString path = CurrentPicDir + QLatin1Char('/') + caption;
    if (CurrentPicDir.isEmpty() || !QFileInfo(path).isFile()) {
        ShowInfo(QStringLiteral("错误，视频文件： ") + caption + QStringLiteral(" 不存在！"));
        return;
    }
    stopClip();
    vg1->setGeometry(QRect(QPoint(0, 0), pnlVideo->size()));
    vg1->show();
    vg1->raise();
    if (!player->open(path)) {
        vg1->hide();
        ShowError(QStringLiteral("无法播放视频文件： ") + caption + QStringLiteral("\r\r")
                  + player->lastError());
    }
}
