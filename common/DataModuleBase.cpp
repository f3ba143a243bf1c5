/*
 * Shared part of a data module that holds the main, settings and print-scratch connections and the
 * patient cursor. Each scroll of that cursor reopens the image-name query for the current
 * examination number, and closing the cursor closes that query. The print scratch file is written
 * from an embedded resource and then opened; failures are shown to the user or logged, not thrown.
 */
#include "common/DataModuleBase.h"

#include "common/Helpers.h"
#include "common/printing/ReportPrinting.h"
#include "platform/sql/SqlError.h"

#include <QFile>

DataModuleBase::DataModuleBase(QObject *parent) : QObject(parent)
{
    connect(&ADOQryPatientInfo, &sql::QueryCursor::scrolled, this,
            &DataModuleBase::ADOQryPatientInfoAfterScroll);
    connect(&ADOQryPatientInfo, &sql::QueryCursor::closed, this,
            &DataModuleBase::ADOQryPatientInfoAfterClose);
}

void DataModuleBase::createPrintTemp(const QString &path, StaleScratch stale)
{
    const bool written = !path.isEmpty()
                         && SaveResourceToFile(QStringLiteral("exefile"),
                                               QStringLiteral("PrintTempDB"), path);
    if (!written || !QFile::exists(path))
        ShowError(QStringLiteral("建立打印临时数据文件失败！\r\r您将无法使用打印报告的功能！"));

    ADOConTemp.close();
    // With Skip, a failed write leaves the scratch connection closed instead of opening an older
    // file that may sit at path.
    if (!written && stale == StaleScratch::Skip)
        return;
    openPrintTemp(path);
}

void DataModuleBase::openPrintTemp(const QString &path)
{
    ADOConTemp.close();
    try {
        // A scratch file that will not open is only logged, and the connection stays closed.
        OpenPrintTemp(ADOConTemp, path);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "print scratch database not opened:" << e.message();
    }
}

void DataModuleBase::closeConnections()
{
    // The patient cursor closes first; its closed signal is connected to closing the image-name
    // query, and both close before the connection they read from.
    ADOQryPatientInfo.close();
    settings.close();
    ADOConMain.close();
    // The scratch database is not encrypted; a row left behind by a print that stopped half
    // way must not outlive the program.
    ClearPrintTempQuietly(ADOConTemp);
    ADOConTemp.close();
}

bool DataModuleBase::mainTableExists(const QString &tableName)
{
    if (!ADOConMain.isOpen())
        return false;
    try {
        return ADOConMain.tableExists(tableName);
    } catch (const sql::SqlError &) {
        return false;
    }
}

void DataModuleBase::ADOQryPatientInfoAfterScroll()
{
    // The previous examination's names are closed first, so a cursor with no row or no connection
    // leaves no stale names open.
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

void DataModuleBase::ADOQryPatientInfoAfterClose()
{
    ADOQryPatientImgFlag.close();
}
