#include "workstation/core/UDMMain.h"

#include "common/AppPaths.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "common/printing/ReportPrinting.h"

#include <QFile>

TDMMain *DMMain = nullptr;

TDMMain::TDMMain(QObject *parent) : QObject(parent)
{
    DMMain = this;
    connect(&ADOQryPatientInfo, &sql::QueryCursor::scrolled, this,
            &TDMMain::ADOQryPatientInfoAfterScroll);
    connect(&ADOQryPatientInfo, &sql::QueryCursor::closed, this,
            &TDMMain::ADOQryPatientInfoAfterClose);
}

TDMMain::~TDMMain()
{
    closeConnections();
    if (DMMain == this)
        DMMain = nullptr;
}

QString TDMMain::mainDatabasePath() const
{
    return AppPath(QStringLiteral("DATA/DATA.qvd"));
}

QString TDMMain::printTempPath() const
{
    return AppPath(QStringLiteral("DATA/PrintTempDB.qvd"));
}

void TDMMain::DataModuleCreate(MainConnection main)
{
    m_reportTitle = QString::fromUtf8(ProgramTitle) + QStringLiteral("报告单");

    ADOConMain.close();

    // A failed write is reported even when an older copy is still there: printing from a stale
    // scratch database would fail later without saying why.
    const QString temp = printTempPath();
    const bool written = SaveResourceToFile(QStringLiteral("exefile"),
                                            QStringLiteral("PrintTempDB"), temp);
    if (!written || !QFile::exists(temp))
        ShowError(QStringLiteral("建立打印临时数据文件失败！\r\r您将无法使用打印报告的功能！"));

    ADOConTemp.close();
    try {
        OpenPrintTemp(ADOConTemp, temp);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "print scratch database not opened:" << e.message();
    }
    if (main == MainConnection::OpenNow)
        openMainConnection();
}

void TDMMain::openMainConnection()
{
    sql::Database db;
    try {
        db.open(mainDatabasePath(), DBPasswordBytes());
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "main database not opened:" << e.message();
    }
    adoptMainConnection(std::move(db));
}

void TDMMain::adoptMainConnection(sql::Database &&db)
{
    settings.close();
    ADOConMain = std::move(db);
    if (ADOConMain.isOpen())
        settings.open(&ADOConMain);
}

void TDMMain::closeConnections()
{
    ADOQryPatientInfo.close();
    settings.close();
    ADOConMain.close();
    // The scratch database is not encrypted; a row left behind by a print that stopped half
    // way must not outlive the program.
    try {
        ClearPrintTemp(ADOConTemp);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "print row not cleared:" << e.message();
    }
    ADOConTemp.close();
}

void TDMMain::ADOQryPatientInfoAfterScroll()
{
    ADOQryPatientImgFlag.close();
    if (!ADOQryPatientInfo.hasRow() || !ADOConMain.isOpen())
        return;
    try {
        ADOQryPatientImgFlag.open(
            ADOConMain,
            QStringLiteral("SELECT * FROM PatientImageFlag WHERE jcbh = ? ORDER BY picname"),
            {ADOQryPatientInfo.value(QStringLiteral("jcbh")).toString()});
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "image names not read:" << e.message();
    }
}

void TDMMain::ADOQryPatientInfoAfterClose()
{
    ADOQryPatientImgFlag.close();
}

bool TableExists(const QString &tableName)
{
    if (!DMMain || !DMMain->ADOConMain.isOpen())
        return false;
    try {
        return DMMain->ADOConMain.tableExists(tableName);
    } catch (const sql::SqlError &) {
        return false;
    }
}

QString ReadSysParam(const QString &name)
{
    return DMMain ? DMMain->settings.read(name) : QString();
}

bool WriteSysParam(const QString &name, const QString &value, const QString &desc)
{
    return DMMain && DMMain->settings.write(name, value, desc);
}
