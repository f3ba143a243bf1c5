#pragma once

#include "common/SysParam.h"
#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"

#include <QObject>

// What the workstation's and the viewer's data modules share: the main connection, the print
// scratch connection, the settings store on the main connection, and the examination cursor with
// the image names of the row it stands on (the second follows the first on every scroll and
// closes with it). Where the main database lives and how it is opened stay with each program.
class DataModuleBase : public QObject
{
    Q_OBJECT
public:
    explicit DataModuleBase(QObject *parent = nullptr);

    sql::Database ADOConMain;
    sql::Database ADOConTemp;
    SysParamStore settings;

    sql::QueryCursor ADOQryPatientInfo;
    sql::QueryCursor ADOQryPatientImgFlag;

    // The title the report preview shows.
    QString reportTitle() const { return m_reportTitle; }

    // Whether the main connection has the table (without regard to case); false while it is not
    // open or cannot say.
    bool mainTableExists(const QString &tableName);

    // Closes both connections and the settings store (before compaction at exit).
    void closeConnections();

protected:
    enum class StaleScratch { Open, Skip };
    // Rewrites the print scratch database at path from the embedded copy and opens it. A failed
    // write is reported even when an older copy is still there: printing from it would fail later
    // without saying why. With StaleScratch::Skip a copy that was not written now stays closed.
    void createPrintTemp(const QString &path, StaleScratch stale);
    // Opens the print scratch database at path as it is; a failure leaves it closed.
    void openPrintTemp(const QString &path);

    QString m_reportTitle;

private:
    void ADOQryPatientInfoAfterScroll();
    void ADOQryPatientInfoAfterClose();
};
