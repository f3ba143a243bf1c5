#pragma once

#include "workstation/records/UDelMultiPatient.h"

#include <QObject>
#include <functional>
#include <memory>

class ExamRecordController;
class ExamRecords;
class TFrmQryPatientInfo;
class QWidget;

namespace sql {
class Database;
}

// The workstation's search command: the search screen that lives as long as the window, with the
// bulk deletion behind its delete buttons, and the opening of the chosen examination.
class PatientSearch final : public QObject
{
    Q_OBJECT
public:
    PatientSearch(sql::Database &db, ExamRecords &records, ExamRecordController &commands,
                  QWidget *window);
    ~PatientSearch() override;

    TFrmQryPatientInfo *screen() const { return m_screen.get(); }
    // Whether the user holds the delete right ("删除患者"); asked each time the screen opens.
    void setMayDelete(std::function<bool()> mayDelete) { m_mayDelete = std::move(mayDelete); }
    void setFavorIME(std::function<QString()> favorIME);

    // "患者信息检索": shows the screen and opens the chosen examination on OK.
    void open();
    // The delete buttons' action: the bulk deletion of the list; the window's result.
    int deletePatients(const QString &sidList, int count);

private:
    sql::Database &m_db;
    ExamRecords &m_records;
    ExamRecordController &m_commands;
    std::function<bool()> m_mayDelete;
    std::function<QString()> m_favorIME;
    std::unique_ptr<TFrmQryPatientInfo> m_screen;
    BulkDeletionOutcome m_lastDeletion; // told once the list is reloaded
};
