#pragma once

#include "workstation/records/ExamRecords.h"

#include <QFrame>
#include <QStringList>

class MultiValuePicker;
class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace sql {
class Database;
}

// What a new examination starts with: the dictionaries' default entries (when the settings ask
// for them) and, when the examining doctor is bound to the user, the logged-in user's name.
struct EntryDefaults
{
    bool useDictDefaults = false;
    QStringList dictDefaults; // "name=value" lines as LoadDictDefaultValues gives them
    bool doctorIsUser = false;
    QString userName;
};

// The patient and request fields of the open examination (the top panel of the main window):
// nineteen controls in entry order, their fixed items and dictionary pick lists, Enter/Down
// moving through them, the three multi-value fields with their pickers and the requesting
// doctors that follow the department. It holds no record logic: the fields are loaded from an
// ExamRecord and handed back as ExamEntryFields. changed() is emitted for every change the user
// makes, never for filling by code.
class TEntryPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TEntryPanel(QWidget *parent = nullptr);

    // Fills the pick lists from the dictionaries and keeps the database for the requesting
    // doctors of a department. A dictionary that cannot be read keeps the list it had.
    void loadPickLists(sql::Database &db);

    // On for registration style 0 (the fields are typed here), off for style 1 (the registered
    // list writes them). The examination number is always read-only and the date always usable.
    void SetEntryFieldsEditable(bool on);
    bool entryFieldsEditable() const { return m_editable; }

    // Prepares the fields for a new examination with that number.
    void ClearEntryFields(const QString &examNumber, const EntryDefaults &defaults);
    // Shows the fields of a stored examination; an examination without a date shows today.
    void loadFields(const QString &examNumber, const ExamEntryFields &fields);
    ExamEntryFields fields() const;
    // Trims the age text in place (without marking a change) and returns it.
    QString trimAgeText();
    // Empties the age and puts the focus there, after a refused age.
    void rejectAge();

    // Puts the main window's exit button at the right end of the first row.
    void setExitButton(QAbstractButton *button);

    // The controls in entry order; Enter moves along it.
    QList<QWidget *> entryOrder() const { return m_order; }
    // Focuses the first enabled, visible control after from in entry order.
    void focusNextEntry(QWidget *from);

    // The requesting doctors of the department (all when it is not one of the listed ones, or
    // when everyDoctor is set).
    void refillRequestingDoctors(bool everyDoctor = false);

    QComboBox *cmbZB;
    QLineEdit *edtZYH;
    QLineEdit *EdtXM;
    QComboBox *cmbXB;
    QLineEdit *EdtNl;
    QComboBox *cmbNLDW;
    QComboBox *cmbFB;
    QDateEdit *dtpJCRQ;
    QLineEdit *EdtJCBH;
    QComboBox *cmbSQKS;
    QComboBox *cmbSQYS;
    QLineEdit *EdtCWH;
    MultiValuePicker *pickJCYS;
    QLineEdit *EdtJCYS;
    QComboBox *cmbJCYS;
    MultiValuePicker *pickJCXM;
    QLineEdit *EdtJCXM;
    QComboBox *cmbJCXM;
    MultiValuePicker *pickLCZD;
    QLineEdit *EdtLCZD;
    QComboBox *cmbLCZD;
    QPushButton *sbDetailInfo;
    QToolButton *sbPrevPatient;
    QToolButton *sbNextPatient;

signals:
    // The user changed a field.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void userChanged();
    void pickedAndMoveOn(QComboBox *combo);
    void departmentChanged(bool picked);
    void setComboDefault(QComboBox *combo, const EntryDefaults &defaults, const QString &dictName);
    static void blankCombo(QComboBox *combo);
    static void setComboText(QComboBox *combo, const QString &text);

    QList<QWidget *> m_order;
    QHBoxLayout *m_firstRow = nullptr;
    sql::Database *m_db = nullptr;
    bool m_editable = true;
    int m_filling = 0; // >0 while fields are filled by code
};
