#pragma once

#include <QObject>
#include <functional>

class ExamRecordController;
class ExamRecords;
class TEntryPanel;
class TFrmPatientInfo;
class QWidget;
namespace sql {
class Database;
}

// "详细资料>>": every patient field of the open examination in the registration dialog. The
// dialog starts from the stored row with the main window's fields as they stand on screen, so
// that what was typed there and not yet saved is neither lost nor overwritten by the write. On
// OK the row is written and the main window shows the stored fields, marked as changed.
class DetailInfoCommand : public QObject
{
    Q_OBJECT
public:
    DetailInfoCommand(sql::Database &db, ExamRecords &records, TEntryPanel &panel,
                      ExamRecordController &controller, QWidget *dialogParent);

    // How the dialog is shown; a test answers it without a modal loop.
    void setDialogRunner(std::function<int(TFrmPatientInfo &)> runner) { m_run = std::move(runner); }

    // True when the row was written.
    bool run();

private:
    sql::Database &m_db;
    ExamRecords &m_records;
    TEntryPanel &m_panel;
    ExamRecordController &m_controller;
    QWidget *m_dialogParent;
    std::function<int(TFrmPatientInfo &)> m_run;
};

namespace DetailInfoTexts {
QString caption();
QString writeFailed();
} // namespace DetailInfoTexts
