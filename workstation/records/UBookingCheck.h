#pragma once

#include "workstation/records/EntryPanel.h"

#include <QDialog>
#include <functional>

class ExamRecords;
class MultiValuePicker;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
namespace sql {
class Database;
class EditableTableModel;
} // namespace sql
namespace ui {
class RecordNavigator;
}

// "患者预约": the bookings of a day, their entry and editing with a picker of quarter-hour
// slots, their deletion, and the step that turns a booking into today's examination with its
// folders, which the main window then opens.
class TFrmBookingCheck final : public QDialog
{
    Q_OBJECT
public:
    struct Context
    {
        EntryDefaults defaults; // dictionary defaults, the examining-doctor binding, the user
        std::function<QString()> favorIME;
        // Opens the examination of that number on the main window.
        std::function<void(const QString &examNumber)> openExam;
    };

    TFrmBookingCheck(sql::Database &db, ExamRecords &records, Context context,
                     QWidget *parent = nullptr);
    ~TFrmBookingCheck() override;

    // Search group "预约患者检索"
    QLineEdit *EdtXM = nullptr;
    QDateEdit *dtpStartTime = nullptr;
    QLineEdit *EdtStartTime = nullptr, *EdtEndTime = nullptr;
    QPushButton *sbOK = nullptr;
    // Entry group "患者预约信息登记"
    QComboBox *cmbJCS = nullptr;
    QLineEdit *EdtPXM = nullptr;
    QComboBox *cmbXB = nullptr;
    QLineEdit *EdtNL = nullptr;
    QComboBox *cmbNLDW = nullptr, *cmbChuZhen = nullptr, *cmbBingqu = nullptr, *cmbSQKS = nullptr;
    MultiValuePicker *pickLCZD = nullptr, *pickJCXM = nullptr, *pickJCYS = nullptr;
    QLineEdit *EdtLCZD = nullptr, *EdtJCXM = nullptr, *EdtJCYS = nullptr;
    QDateEdit *dtpJCRQ = nullptr;
    QLineEdit *EdtJCSJ = nullptr;
    QComboBox *cmbSQYS = nullptr;
    QPushButton *sbSave = nullptr, *sbCancel = nullptr;
    // List and detail
    QTableView *DBG1 = nullptr;
    ui::RecordNavigator *DBN1 = nullptr;
    QPushButton *sbJiuZhen = nullptr, *sbEdit = nullptr;
    // The time-slot picker
    QFrame *pnlTime = nullptr;
    QTableWidget *sgTime = nullptr;

    sql::EditableTableModel *bookings() const { return m_model; }
    // Whether sbSave saves the booking being edited (1) or a new one (0).
    int saveTag() const { return m_saveTag; }
    // The text of a detail label ("jcbh", "xm", ...) as it shows the current row.
    QString detailText(const QString &column) const;
    QLineEdit *timeTarget() const { return m_timeTarget; }

public slots:
    void sbOKClick();
    void sbSaveClick();
    void sbEditClick();
    void sbJiuZhenClick();
    void ResetBookingFields();
    // Shows the slot picker under the edit, which receives the chosen slot.
    void ShowTimePicker(QLineEdit *target);
    void sgTimeClick(int row, int column);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList LoadBookingDictItems(const QString &dictName);
    void UpdateBookingSaveButton();
    void cmbSQKSChange();
    void updateListButtons(bool both);
    void showDetail();
    void setListEnabled(bool enabled);
    // Stores the entry fields into a new booking (or the current one when editing); an exception
    // when the database refuses them.
    void storeBooking(bool editing);

    sql::Database &m_db;
    ExamRecords &m_records;
    Context m_context;
    sql::EditableTableModel *m_model = nullptr;
    QHash<QString, QLabel *> m_detail;
    QLineEdit *m_timeTarget = nullptr;
    int m_saveTag = 0;
    bool m_shownOnce = false;
};

namespace BookingTexts {
QString notOpenForSave();
QString saved();
QString saveFailed();
QString notOpenForEdit();
QString noneForEdit();
QString deleteQuestion(const QString &name);
QString notOpenForExam();
QString noneForExam();
QString examQuestion(const QString &name);
QString noExamNumber();
QString examFailed();
} // namespace BookingTexts
