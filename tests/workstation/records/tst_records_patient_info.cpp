/*
 * Tests TFrmPatientInfo, the patient information dialog, and DetailInfoCommand, which opens that
 * dialog from the main window. Fixture seeds one PatientInfo row for Exam, plus OtherParam
 * dictionary entries that fill the dialog's pick lists. DetailFixture adds an entry panel, its
 * form view and an ExamRecordController around the opened examination, so the command can see
 * unsaved panel fields. Dialog tests reach widgets by object name through find, and message boxes
 * go to the fake service, whose answers are queued in advance. Command tests replace the dialog's
 * modal run with a runner that edits fields and returns a dialog result.
 */
#include "common/MultiValuePicker.h"
#include "common/UPatientInfo.h"
#include "platform/ui/MessageService.h"
#include "tests/support/FakeMessageService.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/DetailInfoCommand.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamFormView.h"
#include "workstation/records/ExamRecordController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The registration dialog and the main window's detail command.
class TestRecordsPatientInfo : public QObject
{
    Q_OBJECT

    static constexpr char Exam[] = "20240315-000001";

    struct Fixture : testing::RecordsFixture
    {
        testing::ScopedServices services;
        Fixture()
        {
            addRow(QLatin1String(Exam), QStringLiteral("1"), QStringLiteral("2024-03-15"),
                   QStringLiteral("张三"));
            // "急诊" is not in the visit kinds any more: a removed dictionary entry.
            for (const auto &[dict, value] : std::initializer_list<std::pair<const char *, const char *>>{
                     {"诊别", "门诊"}, {"诊别", "住院"}, {"科别", "内科"}, {"检查医师", "李医生"},
                     {"检查医师", "王医生"}, {"费用类别", "自费"}})
                db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue) VALUES (?, ?)"),
                           {QString::fromUtf8(dict), QString::fromUtf8(value)});
        }
        // Reads the stored row back on each call, so comparisons see what was actually written.
        QVariantMap row() { return ReadPatientInfoRow(db, QLatin1String(Exam)); }
    };

    // The main window's side of the detail command: the examination open on the entry fields.
    struct DetailFixture : Fixture
    {
        // Members are built in declaration order: the view wraps the panel, the controller needs
        // records and the view, and the command needs all of them.
        TEntryPanel panel;
        EntryPanelFormView view{&panel, [] { return EntryDefaults(); }};
        ExamRecordController controller{services.messages, records, view};
        DetailInfoCommand command{db, records, panel, controller, nullptr};
        DetailFixture()
        {
            // qFatal is used instead of a test failure because a constructor cannot use QVERIFY.
            if (!records.OpenPatient(QLatin1String(Exam)))
                qFatal("examination not opened");
            panel.loadPickLists(db);
            // Shows the opened examination's stored fields on the panel, as the main window would.
            panel.loadFields(QLatin1String(Exam), records.currentRecord().fields);
        }
        // A bed number typed on the main window, not saved.
        void typeUnsavedBed()
        {
            panel.EdtCWH->setText(QStringLiteral("床7"));
            // Marks the controller as holding unsaved changes, together with the typed text.
            controller.markChanged();
        }
    };

    // A value for every column that the dialog cannot mistake for its own default.
    static QVariantMap fullRow()
    {
        QVariantMap row;
        // One counter shared by every kind makes each generated value different from all the
        // others.
        int n = 0;
        for (const PatientField &f : PatientInfoFields()) {
            const QString column = QString::fromLatin1(f.column);
            switch (f.kind) {
            case PatientFieldKind::Date:
            case PatientFieldKind::TickDate:
                // For example, the first date field gets 2001-02-04 with n at 1, and each later
                // date moves on by the counter, so no two dates are equal.
                row[column] = QDate(2001, 2, 3).addDays(++n).toString(QStringLiteral("yyyy-MM-dd"));
                break;
            case PatientFieldKind::Age:
            case PatientFieldKind::Integer:
                row[column] = 30 + ++n;
                break;
            case PatientFieldKind::Number:
                // 12.5 plus the counter keeps a fractional part, so a value rounded to an integer
                // would show up in the comparison.
                row[column] = 12.5 + ++n;
                break;
            default:
                row[column] = QStringLiteral("值%1 ").arg(++n); // trailing blank is kept
            }
        }
        // Values the dialog's own lists lack: the main window's sex and age unit, and a removed
        // dictionary entry.
        row[QStringLiteral("xb")] = QStringLiteral("其他");
        row[QStringLiteral("nldw")] = QStringLiteral("天");
        // 急诊 is missing from the seeded 诊别 entries.
        row[QStringLiteral("zb")] = QStringLiteral("急诊");
        row[QStringLiteral("ChuZhen")] = QStringLiteral("复诊");
        return row;
    }

    template <typename T>
    static T *find(TFrmPatientInfo &d, const char *name)
    {
        T *w = d.findChild<T *>(QString::fromLatin1(name));
        // A missing control ends the run at once, rather than letting the caller use a null
        // widget.
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

private slots:
    void fillThenWriteKeepsEveryColumn()
    {
        Fixture f;
        const QVariantMap stored = fullRow();
        // Stores fullRow directly, then round-trips it through fillFrom and values(), and every
        // stored column must come back as the same text.
        QVERIFY(WritePatientInfoRow(f.db, QLatin1String(Exam), stored));
        TFrmPatientInfo dialog;
        dialog.loadPickLists(f.db);
        dialog.fillFrom(f.row());
        QVERIFY(WritePatientInfoRow(f.db, QLatin1String(Exam), dialog.values()));
        const QVariantMap after = f.row();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(after.value(it.key()).toString(), it.value().toString());
        // Unticked dates and a blank age are stored as nothing, not as a date or 0.
        find<QCheckBox>(dialog, "dtpBirthDayTick")->setChecked(false);
        find<QLineEdit>(dialog, "EdtNL")->clear();
        find<QLineEdit>(dialog, "EdtYunCi")->setText(QStringLiteral("两"));
        find<QLineEdit>(dialog, "EdtYSK")->setText(QStringLiteral("1,5"));
        QVERIFY(WritePatientInfoRow(f.db, QLatin1String(Exam), dialog.values()));
        QVERIFY(f.column(QLatin1String(Exam), QStringLiteral("BirthDay")).isNull());
        QVERIFY(f.column(QLatin1String(Exam), QStringLiteral("nl")).isNull());
        // Counts and amounts that are no numbers keep what was stored.
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("YunCi")), stored.value(QStringLiteral("YunCi")));
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("ysk")).toDouble(),
                 stored.value(QStringLiteral("ysk")).toDouble());
    }

    void everyFieldEnablesSaveWhileNameIsThere()
    {
        Fixture f;
        TFrmPatientInfo dialog;
        dialog.loadPickLists(f.db);
        // Only a name, freshly filled, leaves OK disabled, because filling is not a change.
        dialog.fillFrom({{QStringLiteral("xm"), QStringLiteral("张三")}});
        QVERIFY(!dialog.sbOK->isEnabled());
        for (const PatientField &field : PatientInfoFields()) {
            // The dialog is refilled before each field, so only that one edit can have enabled OK.
            dialog.fillFrom({{QStringLiteral("xm"), QStringLiteral("张三")}});
            QVERIFY(!dialog.sbOK->isEnabled());
            QWidget *w = dialog.control(QString::fromLatin1(field.control));
            QVERIFY2(w, field.control);
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->setText(edit->text() + QStringLiteral("1"));
            else if (auto *combo = qobject_cast<QComboBox *>(w))
                combo->isEditable() ? combo->setEditText(QStringLiteral("x"))
                                    : combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
            else if (auto *date = qobject_cast<QDateEdit *>(w)) {
                // A date that has a matching Tick checkbox changes by being ticked, and one
                // without a checkbox changes by moving a day.
                if (auto *tick = dialog.findChild<QCheckBox *>(QString::fromLatin1(field.control) + QStringLiteral("Tick")))
                    tick->setChecked(true);
                else
                    date->setDate(date->date().addDays(1));
            }
            QVERIFY2(dialog.sbOK->isEnabled(), field.control);
        }
        // A name made only of blanks counts as no name and disables OK, even after changes.
        find<QLineEdit>(dialog, "EdtXM")->setText(QStringLiteral("  "));
        QVERIFY(!dialog.sbOK->isEnabled());
    }

    void cancelAsksOnlyAfterAChange()
    {
        testing::ScopedServices services;
        TFrmPatientInfo dialog;
        dialog.fillFrom({{QStringLiteral("xm"), QStringLiteral("张三")}});
        dialog.show();
        // Nothing has changed yet, so Escape closes the dialog without asking.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(services.messages.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());

        dialog.show();
        find<QLineEdit>(dialog, "EdtCWH")->setText(QStringLiteral("12"));
        // Answers are used in order: No to the cancel question keeps the dialog open, and Yes to
        // the question Escape raises closes it.
        services.messages.answers << ui::No << ui::Yes;
        dialog.sbCancel->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown.first().text, QStringLiteral("您真的要取消当前登记的信息吗？"));
        QCOMPARE(services.messages.shown.first().caption, QStringLiteral("请您确认"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void badAgeKeepsTheDialogOpen()
    {
        testing::ScopedServices services;
        TFrmPatientInfo dialog;
        dialog.fillFrom({{QStringLiteral("xm"), QStringLiteral("张三")}});
        dialog.show();
        // "3a" is rejected with a message and the dialog stays open.
        find<QLineEdit>(dialog, "EdtNL")->setText(QStringLiteral("3a"));
        dialog.sbOK->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown.first().text, QStringLiteral("请输入正确的年龄！"));
        // Blanks around a valid age are accepted, and the age is stored as 42.
        find<QLineEdit>(dialog, "EdtNL")->setText(QStringLiteral(" 42 "));
        dialog.sbOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.values().value(QStringLiteral("nl")).toInt(), 42);
    }

    void pickingAppendsAndReadOnlyShowsOnly()
    {
        Fixture f;
        TFrmPatientInfo dialog;
        dialog.loadPickLists(f.db);
        auto *picker = qobject_cast<MultiValuePicker *>(find<QLineEdit>(dialog, "EdtJCYS")->parentWidget());
        QVERIFY(picker);
        picker->appendPicked(QStringLiteral("李医生"));
        picker->appendPicked(QStringLiteral("王医生"));
        // Picked values are joined in picking order with a full-width comma.
        QCOMPARE(picker->text(), QStringLiteral("李医生，王医生"));

        // The second argument opens the dialog read-only: OK is hidden, line edits are read-only
        // and combo boxes are disabled.
        TFrmPatientInfo viewer(nullptr, true);
        viewer.fillFrom(fullRow());
        QVERIFY(viewer.sbOK->isHidden());
        // Line edits inside combo boxes are skipped here, because their combo box is checked as
        // disabled below.
        for (QLineEdit *edit : viewer.findChildren<QLineEdit *>())
            if (!qobject_cast<QComboBox *>(edit->parentWidget()))
                QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
        for (QComboBox *combo : viewer.findChildren<QComboBox *>())
            QVERIFY2(!combo->isEnabled(), qPrintable(combo->objectName()));
        // Setting text from code still works on a read-only edit, yet OK must stay disabled.
        find<QLineEdit>(viewer, "EdtXM")->setText(QStringLiteral("改"));
        QVERIFY(!viewer.sbOK->isEnabled());
    }

    // The detail dialog opens with "保存信息" disabled, also over unsaved entry fields, and the
    // first change typed into it enables it.
    void detailDialogOpensWithSaveDisabled_data()
    {
        QTest::addColumn<bool>("unsavedOnMainWindow");
        QTest::newRow("saved") << false;
        QTest::newRow("unsaved") << true;
    }
    void detailDialogOpensWithSaveDisabled()
    {
        QFETCH(bool, unsavedOnMainWindow);
        DetailFixture f;
        if (unsavedOnMainWindow)
            f.typeUnsavedBed();
        // The starting values are the opposite of the expected ones, so a runner that never ran
        // fails both checks.
        bool enabledAtStart = true, enabledAfterTyping = false;
        f.command.setDialogRunner([&](TFrmPatientInfo &d) {
            d.show();
            // If the window never appears the runner rejects, and run() then fails the test.
            if (!QTest::qWaitForWindowExposed(&d))
                return int(QDialog::Rejected);
            // Lets the events queued by showing the dialog settle before OK's state is read.
            QCoreApplication::processEvents();
            enabledAtStart = d.sbOK->isEnabled();
            QLineEdit *phone = find<QLineEdit>(d, "EdtLXDH");
            phone->setFocus();
            // Typed as key clicks, so the change arrives the way a user's keystrokes would.
            QTest::keyClicks(phone, QStringLiteral("555"));
            enabledAfterTyping = d.sbOK->isEnabled();
            QTest::mouseClick(d.sbOK, Qt::LeftButton);
            return d.result();
        });
        QVERIFY(f.command.run());
        QVERIFY(!enabledAtStart);
        QVERIFY(enabledAfterTyping);
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("lxdh")).toString(), QStringLiteral("555"));
        // The bed typed but not saved on the main window is written together with the dialog's
        // change, and without it the column stays empty.
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("cwh")).toString(),
                 unsavedOnMainWindow ? QStringLiteral("床7") : QString());
    }

    void detailCommandKeepsUnsavedEntryFields()
    {
        DetailFixture f;
        f.typeUnsavedBed();
        DetailInfoCommand &command = f.command;
        TEntryPanel &panel = f.panel;
        ExamRecordController &controller = f.controller;
        QString shownBed;
        command.setDialogRunner([&](TFrmPatientInfo &d) {
            // The dialog shows the panel's unsaved bed, not the empty stored value.
            shownBed = find<QLineEdit>(d, "EdtCWH")->text();
            find<QLineEdit>(d, "EdtLXDH")->setText(QStringLiteral("555"));
            find<QLineEdit>(d, "EdtXM")->setText(QStringLiteral("张三丰"));
            // Accepted is returned without showing the dialog, and the command acts only on the
            // returned result.
            return int(QDialog::Accepted);
        });
        QVERIFY(command.run());
        QCOMPARE(shownBed, QStringLiteral("床7"));
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("cwh")).toString(), QStringLiteral("床7"));
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("lxdh")).toString(), QStringLiteral("555"));
        // The name edited in the dialog is copied back onto the panel.
        QCOMPARE(panel.EdtXM->text(), QStringLiteral("张三丰"));
        // The panel still counts as modified after the command has saved.
        QVERIFY(controller.isModified());

        // Cancel writes nothing.
        command.setDialogRunner([&](TFrmPatientInfo &d) {
            find<QLineEdit>(d, "EdtLXDH")->setText(QStringLiteral("999"));
            return int(QDialog::Rejected);
        });
        // run() returns false for a rejected dialog, and the database keeps 555.
        QVERIFY(!command.run());
        QCOMPARE(f.column(QLatin1String(Exam), QStringLiteral("lxdh")).toString(), QStringLiteral("555"));
    }
};

// A full QApplication is needed because the tests create and show widgets.
QTEST_MAIN(TestRecordsPatientInfo)
#include "tst_records_patient_info.moc"
