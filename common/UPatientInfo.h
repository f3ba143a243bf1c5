#pragma once

#include <QDialog>
#include <QHash>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class MultiValuePicker;
namespace sql {
class Database;
}

// How one field of the registration dialog shows and stores its column.
enum class PatientFieldKind {
    Edit,      // line edit, text stored as typed
    Combo,     // editable combo box, its text stored as typed
    List,      // drop-down list; a stored text the list lacks is added, never blanked
    Picker,    // multi-value edit with its pick list
    Date,      // date picker, stored as yyyy-MM-dd
    TickDate,  // date picker with a tick box; empty (NULL) when not ticked
    Age,       // whole number; blank stores NULL, anything else keeps the dialog open
    Integer,   // stored only when it reads as a whole number, otherwise the stored value stays
    Number,    // stored only when it reads as a number, otherwise the stored value stays
};

struct PatientField
{
    const char *column;
    const char *control; // object name of the control
    const char *label;
    PatientFieldKind kind;
    const char *dictionary; // dictionary of its pick list, or nullptr
};

// Every field of the dialog in screen order. Filling and writing both walk this one table, so a
// column can never be shown without being written back or the other way round.
const QList<PatientField> &PatientInfoFields();

// The patient row as the dialog needs it: every column of the table above, by column name.
QVariantMap ReadPatientInfoRow(sql::Database &db, const QString &examNumber);
// Stores the values (column -> value) into the row of that number; false when there is no such
// row. Database errors reach the caller as sql::SqlError.
bool WritePatientInfoRow(sql::Database &db, const QString &examNumber, const QVariantMap &values);

// "患者资料登记": every patient and request field of one examination. The caller fills it,
// shows it modally and, on OK, stores values(). It reads and writes no table itself. With
// readOnly it is "患者详细资料": every field only shows its value (lists and dates disabled, edits
// read-only, eyesight as plain edits EdtOD and EdtOS), there is no save button, and Cancel, Esc
// and the close box leave at once.
class TFrmPatientInfo final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPatientInfo(QWidget *parent = nullptr, bool readOnly = false);

    // Fills the pick lists from the dictionaries; a dictionary that cannot be read stays empty.
    void loadPickLists(sql::Database &db);
    // Shows the row (column -> value); disables sbOK until the user changes a field.
    void fillFrom(const QVariantMap &row);
    // The columns to store, as the controls stand (texts not trimmed). Columns whose text does not
    // read as what they hold (counts, amounts) are left out, so their stored values stay.
    QVariantMap values() const;

    // Whether the trimmed name is not empty; also enables sbOK accordingly.
    bool HasPatientName();
    bool isReadOnly() const { return m_readOnly; }

    QWidget *control(const QString &objectName) const;
    QPushButton *sbOK = nullptr;
    QPushButton *sbCancel = nullptr;

public slots:
    void sbOKClick();
    void sbCancelClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeControl(const PatientField &field, QWidget *parent);
    // How the field shows in this form of the dialog.
    PatientFieldKind kindOf(const PatientField &field) const;
    static bool isEyesight(const PatientField &field);
    void refillRequestingDoctors();
    void setValue(const PatientField &field, const QVariant &value);
    QVariant value(const PatientField &field) const;
    void fieldChanged();

    bool m_readOnly;
    int m_filling = 0;
    bool m_closingByButton = false;
    sql::Database *m_db = nullptr;
    QHash<QString, QWidget *> m_controls; // by column
    QList<QWidget *> m_order;             // focus order of the typing controls
    QCheckBox *m_tickBirthDay = nullptr;
    QCheckBox *m_tickLastYueJing = nullptr;
};

// The texts the dialog shows.
namespace PatientInfoTexts {
QString cancelQuestion();
QString confirmCaption();
QString badAge();
} // namespace PatientInfoTexts
