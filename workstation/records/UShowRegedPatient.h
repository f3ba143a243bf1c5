#pragma once

#include "workstation/records/EntryPanel.h"

#include <QDate>
#include <QDialog>
#include <functional>

class ExamRecordController;
class ExamRecords;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class TFrmPatientInfo;
namespace sql {
class Database;
class SnapshotModel;
} // namespace sql

// The examinations registered in a date range, with the name and examined-mark filters, as the
// list style of registration works with them: new examinations are registered and existing ones
// edited here through the registration dialog, and the chosen one goes back to the main window.
class TFrmShowRegedPatient final : public QDialog
{
    Q_OBJECT
public:
    // defaults: the dictionary defaults and the examining-doctor binding of a new registration.
    TFrmShowRegedPatient(sql::Database &db, ExamRecords &records, const EntryDefaults &defaults,
                         QWidget *parent = nullptr);
    ~TFrmShowRegedPatient() override;

    void setFavorIME(std::function<QString()> favorIME) { m_favorIME = std::move(favorIME); }
    // How the registration dialog is shown; a test answers it without a modal loop.
    void setDialogRunner(std::function<int(TFrmPatientInfo &)> runner) { m_runDialog = std::move(runner); }

    // The examination number of the grid's current row; "" when the list is empty.
    QString currentExamNumber() const;
    int rowCount() const;
    // A grid value of a row by column name.
    QVariant gridValue(int row, const QString &column) const;
    QString statusText() const;

    QPushButton *sbSelect = nullptr, *spbExit = nullptr, *sbNewPatient = nullptr;
    QPushButton *sbEditPatient = nullptr, *sbOK = nullptr, *btnExit = nullptr;
    QDateEdit *dtpStartTime = nullptr, *dtpEndTime = nullptr;
    QLineEdit *EdtXM = nullptr;
    QComboBox *cmbJCF = nullptr;
    QTableView *DBG1 = nullptr;
    QLabel *stbMain = nullptr;

public slots:
    // Lists the registrations of today (when the window is shown); failures leave it empty.
    void ListToday();
    // "检索(&S)": lists by date range, mark and name.
    void sbOKClick();
    void sbSelectClick();
    void sbNewPatientClick();
    void sbEditPatientClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Runs the list's query; the rows replace the grid's. Errors reach the caller.
    void openList(const QString &where, const QVariantList &params);
    // Runs the last query again and goes back to the row of that sID (or the same position).
    void reopenAt(qint64 sID, int fallbackRow);
    void currentRowChanged(const QModelIndex &current);
    qint64 currentSID() const;
    int runDialog(TFrmPatientInfo &dialog);

    sql::Database &m_db;
    ExamRecords &m_records;
    EntryDefaults m_defaults;
    std::function<QString()> m_favorIME;
    std::function<int(TFrmPatientInfo &)> m_runDialog;
    sql::SnapshotModel *m_model = nullptr;
    QString m_where;
    QVariantList m_params;
    bool m_shownOnce = false;
};

// What the main window does for the list style of registration: shows the list and opens the
// examination chosen there. The registration command has asked to save the open examination
// before, and nothing can change it while the list is up, so the opening asks no second time.
// Any failure on the way is passed over.
void ShowRegisteredList(sql::Database &db, ExamRecords &records, ExamRecordController &commands,
                        const EntryDefaults &defaults, std::function<QString()> favorIME,
                        QWidget *parent);

namespace RegisteredListTexts {
QString nothingFound();
QString searchFailed();
QString noNumber();
QString registerFailed();
QString editFailed();
QString editCaption();
QString found(int count);
QString position(int row, int count);
} // namespace RegisteredListTexts
