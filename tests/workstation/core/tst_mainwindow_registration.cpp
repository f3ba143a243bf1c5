// Registration through the main window in both registration styles, the registered-patient list
// and the booking screen: a patient is registered, edited in the registration dialog, found in the
// list and opened; a booking is entered in a slot and turned into an examination.
#include "common/UPatientInfo.h"
#include "platform/sql/EditableTableModel.h"
#include "platform/ui/MessageService.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/UBookingCheck.h"
#include "workstation/records/UShowRegedPatient.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using testing::MainWindowFixture;
using testing::OnNextModal;

namespace {

// Looks up a line edit in the patient dialog by its object name. qobject_cast gives null when no
// control has that name or the control is not a QLineEdit, so callers that dereference the result
// depend on the name existing.
QLineEdit *dialogEdit(TFrmPatientInfo &d, const char *name)
{
    return qobject_cast<QLineEdit *>(d.control(QString::fromLatin1(name)));
}

// Keeps only the messages of the Question kind, in the order they were shown. A case can then
// count how often the user was asked something, while informational messages are ignored.
QStringList questions(const testing::FakeMessageService &messages)
{
    QStringList out;
    for (const auto &m : messages.shown)
        if (m.kind == ui::MessageKind::Question)
            out << m.text;
    return out;
}

} // namespace

// Each slot builds its own MainWindowFixture, so the cases share no database or window state. A
// modal dialog is driven by registering an OnNextModal handler before the click that opens it.
class TestMainWindowRegistration : public QObject
{
    Q_OBJECT

    static QVariant column(MainWindowFixture &f, const QString &number, const char *name)
    {
        // Reads one column of the PatientInfo row whose jcbh equals the number. The column name is
        // spliced into the SQL text, while the number is bound as a parameter.
        // bookingBecomesExamination expects an invalid QVariant when no row matches.
        return f.dm->ADOConMain.scalar(
            QStringLiteral("SELECT %1 FROM PatientInfo WHERE jcbh = ?").arg(QLatin1String(name)), {number});
    }

    // Chooses the row of that name in the list (searching today's registrations) and closes it.
    static void chooseInList(TFrmShowRegedPatient *list, const QString &name, QString *chosen)
    {
        // The name filter matches part of a name: "Neil" finds "O'Neil" in one case and "O'N"
        // finds it in the other.
        list->EdtXM->setText(name);
        list->sbOK->click();
        *chosen = list->currentExamNumber();
        list->sbSelect->click();
    }

private slots:
    // The main window registers; the detail button edits in the dialog; the list finds and opens.
    void styleOnMainWindow()
    {
        MainWindowFixture f;
        TFrmMain &m = *f.main;
        // With the fixture's defaults DJStyle is 0, the main-window style, and the entry panel
        // shows the detail button.
        QCOMPARE(m.settings.DJStyle, 0);
        QVERIFY(!m.entryPanel->sbDetailInfo->isHidden());
        // Opening a patient puts a new exam number in FCurrentExamNo. It is kept so the list
        // search can later be checked against it.
        m.mxbOpenPatient->click();
        const QString first = m.FCurrentExamNo;
        QVERIFY(!first.isEmpty());
        m.entryPanel->EdtXM->setText(QStringLiteral("O'Neil"));
        m.entryPanel->EdtNl->setText(QStringLiteral("30"));

        // The handler is registered before the detail click, because the dialog runs modally. It
        // checks that the name typed on the main window reached the dialog before it edits the
        // phone field.
        OnNextModal([](QDialog *d) {
            auto *dialog = qobject_cast<TFrmPatientInfo *>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("请您修改患者资料"));
            QCOMPARE(dialogEdit(*dialog, "EdtXM")->text(), QStringLiteral("O'Neil"));
            dialogEdit(*dialog, "EdtLXDH")->setText(QStringLiteral("555"));
            dialog->sbOK->click();
        });
        m.entryPanel->sbDetailInfo->click();
        // Both the phone set in the dialog and the name typed on the main window are already in
        // the row before the main window's save button is pressed.
        QCOMPARE(column(f, first, "lxdh").toString(), QStringLiteral("555"));
        QCOMPARE(column(f, first, "xm").toString(), QStringLiteral("O'Neil"));
        m.mxbSavePatient->click();
        QVERIFY(!m.mxbSavePatient->isEnabled());

        // A second open gives a different number, so getting the first number back shows that the
        // list search worked rather than the current state.
        m.mxbOpenPatient->click();
        QVERIFY(m.FCurrentExamNo != first);

        QString chosen;
        OnNextModal([&](QDialog *d) {
            auto *list = qobject_cast<TFrmShowRegedPatient *>(d);
            QVERIFY(list);
            chooseInList(list, QStringLiteral("Neil"), &chosen);
        });
        // ShowRegisteredList opens the list modally. After the choice, the main window loads that
        // examination and its name returns to the entry field.
        m.ShowRegisteredList();
        QCOMPARE(chosen, first);
        QCOMPARE(m.FCurrentExamNo, first);
        QCOMPARE(m.entryPanel->EdtXM->text(), QStringLiteral("O'Neil"));
    }

    // The list style: the main window's patient fields are read-only and registration goes
    // through the list, where the new examination is registered, edited and chosen.
    void styleInTheList()
    {
        MainWindowFixture f;
        // DJStyle is read when the window starts. It is therefore written to the settings store
        // and the fixture restarted before the main window sees the value 1.
        f.dm->settings.write(QStringLiteral("DJStyle"), QStringLiteral("1"), QString());
        f.restart();
        TFrmMain &m = *f.main;
        QCOMPARE(m.settings.DJStyle, 1);
        QVERIFY(m.entryPanel->sbDetailInfo->isHidden());
        QVERIFY(!m.entryPanel->entryFieldsEditable());

        QString registered, chosen, editCaption;
        OnNextModal([&](QDialog *d) {
            auto *list = qobject_cast<TFrmShowRegedPatient *>(d);
            QVERIFY(list);
            // setDialogRunner stands in for running the patient dialog: the lambda fills the
            // dialog and returns Accepted as if OK had been pressed. One runner serves the
            // new-patient button and another the edit button, so each is installed just before its
            // click.
            list->setDialogRunner([](TFrmPatientInfo &p) {
                dialogEdit(p, "EdtXM")->setText(QStringLiteral("O'Neil"));
                return int(QDialog::Accepted);
            });
            list->sbNewPatient->click();
            registered = list->currentExamNumber();
            list->setDialogRunner([&](TFrmPatientInfo &p) {
                editCaption = p.windowTitle();
                dialogEdit(p, "EdtLXDH")->setText(QStringLiteral("555"));
                return int(QDialog::Accepted);
            });
            list->sbEditPatient->click();
            chooseInList(list, QStringLiteral("O'N"), &chosen);
        });
        // In this style the open button shows the list and takes its number from there.
        m.mxbOpenPatient->click();
        QVERIFY(!registered.isEmpty());
        QCOMPARE(chosen, registered);
        QCOMPARE(editCaption, QStringLiteral("请您修改患者资料"));
        QCOMPARE(m.FCurrentExamNo, registered);
        QCOMPARE(m.entryPanel->EdtXM->text(), QStringLiteral("O'Neil"));
        QCOMPARE(column(f, registered, "lxdh").toString(), QStringLiteral("555"));
        // A new registration is stored with jcf set to 未检, and its picture and video folders must
        // exist on disk.
        QCOMPARE(column(f, registered, "jcf").toString(), QStringLiteral("未检"));
        for (const char *folder : {"picdir", "VideoDir"})
            QVERIFY(QFileInfo(column(f, registered, folder).toString()).isDir());
        // No question is asked on the way, since nothing was left unsaved.
        QVERIFY(questions(f.services.messages).isEmpty());

        // With unsaved changes the question to save comes once: "No", then the list opens the
        // chosen examination without asking again.
        m.recordCommands->markChanged();
        QVERIFY(m.mxbSavePatient->isEnabled());
        // The fake service's answer queue gives No to the save question. After declining, the save
        // button is still disabled once the chosen examination loads.
        f.services.messages.answers << ui::No;
        OnNextModal([&](QDialog *d) {
            auto *list = qobject_cast<TFrmShowRegedPatient *>(d);
            QVERIFY(list);
            chooseInList(list, QStringLiteral("O'Neil"), &chosen);
        });
        m.mxbOpenPatient->click();
        QCOMPARE(questions(f.services.messages).size(), 1);
        QCOMPARE(m.FCurrentExamNo, registered);
        QVERIFY(!m.mxbSavePatient->isEnabled());
    }

    // "患者预约": a booking entered in a slot becomes today's examination and opens.
    void bookingBecomesExamination()
    {
        MainWindowFixture f;
        TFrmMain &m = *f.main;
        QVERIFY(!m.mxbBookingCheck->isHidden());
        QString booked;
        OnNextModal([&](QDialog *d) {
            auto *screen = qobject_cast<TFrmBookingCheck *>(d);
            QVERIFY(screen);
            screen->EdtPXM->setText(QStringLiteral("预约甲"));
            // The time picker is shown for the focused time edit. Clicking slot (3, 4) fills it,
            // and the case expects that slot to end up as 16:30 in YYSJ.
            screen->EdtJCSJ->setFocus();
            screen->ShowTimePicker(screen->EdtJCSJ);
            screen->sgTimeClick(3, 4);
            screen->sbSave->click();
            QCOMPARE(screen->bookings()->size(), 1);
            booked = screen->detailText(QStringLiteral("jcbh"));
            // Yes is queued before sbJiuZhen so that its question is answered and the booking
            // becomes today's examination.
            f.services.messages.answers << ui::Yes;
            screen->sbJiuZhen->click();
        });
        m.mxbBookingCheck->click();
        QVERIFY(booked.startsWith(QStringLiteral("YY")));
        // The examination gets its own number in FCurrentExamNo. The booking's YY number has no
        // PatientInfo row.
        const QString number = m.FCurrentExamNo;
        QVERIFY(!number.isEmpty());
        QCOMPARE(column(f, number, "xm").toString(), QStringLiteral("预约甲"));
        QCOMPARE(column(f, number, "YYSJ").toString(), QStringLiteral("16:30"));
        QCOMPARE(column(f, number, "ZT1").toString(), QStringLiteral("1"));
        QCOMPARE(m.entryPanel->EdtXM->text(), QStringLiteral("预约甲"));
        QVERIFY(QFileInfo(m.CurrentPicDir()).isDir());
        QVERIFY(QFileInfo(m.CurrentVideoDir()).isDir());
        QVERIFY(!column(f, booked, "sID").isValid());
    }
};

QTEST_MAIN(TestMainWindowRegistration)
#include "tst_mainwindow_registration.moc"
