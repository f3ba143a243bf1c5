// The booking screen: entry with the slot picker, numbering, search, editing, deletion, and the
// step that turns a booking into an examination.
#include "common/MultiValuePicker.h"
#include "platform/sql/EditableTableModel.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/RecordNavigator.h"
#include "tests/support/FakeMessageService.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/UBookingCheck.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

// Every test builds its own Fixture, so the database, the message log and the screen start fresh
// for each one.
class TestBookingScreen : public QObject
{
    Q_OBJECT

    struct Fixture : testing::RecordsFixture
    {
        // Records every message the screen shows in shown and answers its questions from the
        // queued answers, oldest first.
        testing::ScopedServices services;
        // Collects the number passed to the screen's openExam callback each time it is called.
        QStringList opened;
        // Declared after services and opened, so it is destroyed before them and its callback
        // never writes into a destroyed list.
        std::unique_ptr<TFrmBookingCheck> screen;

        // The defaults are copied and the user name is then forced to admin, which is the value
        // the tests expect for YYUserName and for the examining doctor.
        explicit Fixture(EntryDefaults defaults = {})
        {
            TFrmBookingCheck::Context context;
            context.defaults = defaults;
            context.defaults.userName = QStringLiteral("admin");
            context.openExam = [this](const QString &n) { opened << n; };
            // db and records come from RecordsFixture and are shared with the helper queries the
            // tests run.
            screen = std::make_unique<TFrmBookingCheck>(db, records, context);
        }
        // A booking for 15 March at that slot.
        void booking(const char *jcbh, const QString &xm, const char *slot,
                     const char *day = "2024-03-15")
        {
            // ZT1 '0' marks the row as a booking; rows from addRow default to another state and
            // act as examinations, which the list and the numbering leave out. The default day is
            // the one the screen treats as today, as the expected number YY20240315-0002 in
            // saveNewBooking shows.
            db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, xm, YYRQ, YYSJ) "
                                      "VALUES (?, '0', ?, ?, ?)"),
                       {QLatin1String(jcbh), xm, QLatin1String(day), QLatin1String(slot)});
        }
        // Returns the names in the model's row order, so a comparison also checks the order of the
        // list, for example by slot after a search.
        QStringList listed() const
        {
            QStringList out;
            const sql::EditableTableModel *m = screen->bookings();
            for (int r = 0; r < m->size(); ++r)
                out << m->valueAt(r, QStringLiteral("xm")).toString();
            return out;
        }
        // Returns the message texts in the order shown, questions included.
        QStringList texts() const
        {
            QStringList out;
            for (const auto &m : services.messages.shown)
                out << m.text;
            return out;
        }
        // Picks the slot of that cell for the edit, as a user does: focus, then click the cell.
        void pickSlot(QLineEdit *edit, int column, int row)
        {
            edit->setFocus();
            screen->ShowTimePicker(edit);
            QVERIFY(screen->pnlTime->isVisible());
            QTableWidget *grid = screen->sgTime;
            // Clicking the centre of the cell's visual rectangle hits that cell whatever the
            // grid's column widths are.
            const QRect cell = grid->visualRect(grid->model()->index(row, column));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            // The panel hides once a slot is chosen, so a click that missed a cell would fail
            // here.
            QVERIFY(!screen->pnlTime->isVisible());
        }
    };

private slots:
    // A new booking: today's next booking number, the date in ISO form, the slot picked.
    void saveNewBooking()
    {
        // A booking YY20240315-0001 already exists, so the new number must take serial 0002.
        Fixture f;
        f.booking("YY20240315-0001", QStringLiteral("先约"), "08:00");
        TFrmBookingCheck &s = *f.screen;
        s.show();
        QCOMPARE(s.windowTitle(), QStringLiteral("患者预约"));
        QCOMPARE(f.listed(), QStringList{"先约"});
        // Save stays disabled until a patient name has been typed.
        QVERIFY(!s.sbSave->isEnabled());
        s.EdtPXM->setText(QStringLiteral("O'Neil"));
        QVERIFY(s.sbSave->isEnabled());
        s.cmbXB->setCurrentIndex(1);
        s.EdtNL->setText(QStringLiteral("35"));
        s.cmbNLDW->setCurrentIndex(0);
        // The booking date is 20 March, but the number at 96 still carries the 15th, so the number
        // comes from today and not from the chosen day.
        s.dtpJCRQ->setDate(QDate(2024, 3, 20));
        f.pickSlot(s.EdtJCSJ, 4, 3);
        QCOMPARE(s.EdtJCSJ->text(), QStringLiteral("16:30"));
        s.sbSave->click();

        // Today's date 20240315 followed by the serial one above the highest existing one, 0001 +
        // 1 = 0002.
        const QString number = QStringLiteral("YY20240315-0002");
        QCOMPARE(f.texts(), QStringList{"患者预约信息保存成功！"});
        QCOMPARE(f.column(number, QStringLiteral("xm")).toString(), QStringLiteral("O'Neil"));
        // Combo index 1 is stored as the second sex value; index 0 of cmbNLDW is stored as the age
        // unit checked below.
        QCOMPARE(f.column(number, QStringLiteral("xb")).toString(), QStringLiteral("女"));
        QCOMPARE(f.column(number, QStringLiteral("nl")).toInt(), 35);
        QCOMPARE(f.column(number, QStringLiteral("nldw")).toString(), QStringLiteral("岁"));
        QCOMPARE(f.column(number, QStringLiteral("YYRQ")).toString(), QStringLiteral("2024-03-20"));
        QCOMPARE(f.column(number, QStringLiteral("YYSJ")).toString(), QStringLiteral("16:30"));
        QCOMPARE(f.column(number, QStringLiteral("ZT1")).toString(), QStringLiteral("0"));
        // Comes from the userName that the Fixture forces into the context.
        QCOMPARE(f.column(number, QStringLiteral("YYUserName")).toString(), QStringLiteral("admin"));
        // The fields start again for the next booking.
        QVERIFY(s.EdtPXM->text().isEmpty());
        QVERIFY(s.EdtJCSJ->text().isEmpty());
        QVERIFY(!s.sbSave->isEnabled());
        // saveTag 0 means new-entry mode; during an edit it is 1, as editAndDelete shows.
        QCOMPARE(s.saveTag(), 0);
    }

    void ageAndNumberFailures_data()
    {
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("lastNumber"); // the day's highest booking before the save
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QVariant>("storedAge");
        // A whole number is stored as typed.
        QTest::newRow("whole age") << "7" << "" << true << QVariant(7);
        // Text that is not a number still saves, with nl stored as 0.
        QTest::newRow("no number: age left out") << "七" << "" << true << QVariant(0);
        // A fraction is refused: the failure text is shown and no row is written.
        QTest::newRow("fraction refused") << "7.5" << "" << false << QVariant();
        // With serial 9999 already taken NewBookingNumber gives an empty number, so the save
        // fails.
        QTest::newRow("no booking number left") << "7" << "YY20240315-9999" << false << QVariant();
    }
    void ageAndNumberFailures()
    {
        QFETCH(QString, age);
        QFETCH(QString, lastNumber);
        QFETCH(bool, saved);
        QFETCH(QVariant, storedAge);
        Fixture f;
        // The extra booking is dated today, so the numbering counts it.
        if (!lastNumber.isEmpty())
            f.booking(qPrintable(lastNumber), QStringLiteral("满"), "09:00");
        TFrmBookingCheck &s = *f.screen;
        s.show();
        s.EdtPXM->setText(QStringLiteral("新"));
        s.EdtNL->setText(age);
        s.sbSave->click();
        QCOMPARE(f.texts(), QStringList{saved ? "患者预约信息保存成功！" : "保存预约信息失败！"});
        // The row is found by name; the QVariant is invalid when nothing was written.
        const QVariant stored = f.db.scalar(QStringLiteral("SELECT nl FROM PatientInfo WHERE xm = '新'"));
        QCOMPARE(stored.isValid(), saved);
        if (saved)
            QCOMPARE(stored.toInt(), storedAge.toInt());
        // The grid is enabled again after a failure as well as after a success.
        QVERIFY(s.DBG1->isEnabled());
    }

    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        // Without a name or range the screen lists today's bookings by slot (08:15, 09:30, 10:00),
        // not in the order they were inserted.
        QTest::newRow("the day, by slot") << "" << "" << "" << QStringList{"甲", "O'Neil", "丙"};
        QTest::newRow("name") << "Neil" << "" << "" << QStringList{"O'Neil"};
        // A search text containing an apostrophe still finds the row.
        QTest::newRow("quote") << "O'N" << "" << "" << QStringList{"O'Neil"};
        // Range 09:00–10:00 includes 10:00 and leaves out 08:15.
        QTest::newRow("slot range") << "" << "09:00" << "10:00" << QStringList{"O'Neil", "丙"};
        QTest::newRow("start alone is no range") << "" << "09:00" << "" << QStringList{"甲", "O'Neil", "丙"};
    }
    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        Fixture f;
        f.booking("YY20240301-0003", QStringLiteral("丙"), "10:00");
        f.booking("YY20240301-0001", QStringLiteral("甲"), "08:15");
        f.booking("YY20240301-0002", QStringLiteral("O'Neil"), "09:30");
        // A booking on the 16th, which no search of today may list.
        f.booking("YY20240301-0004", QStringLiteral("丁"), "09:30", "2024-03-16");
        // An examination on the same day; its state keeps it out of every booking list.
        f.addRow(QStringLiteral("20240315-000001"), QStringLiteral("1"), QStringLiteral("2024-03-15"),
                 QStringLiteral("检查"));
        TFrmBookingCheck &s = *f.screen;
        s.show();
        s.EdtXM->setText(name);
        s.EdtStartTime->setText(from);
        s.EdtEndTime->setText(to);
        s.sbOK->click();
        QCOMPARE(f.listed(), expected);
    }

    // Editing changes the chosen booking in place; the list stays locked until the save ends.
    void editAndDelete()
    {
        Fixture f;
        f.booking("YY20240315-0001", QStringLiteral("甲"), "08:15");
        f.booking("YY20240315-0002", QStringLiteral("乙"), "09:30");
        TFrmBookingCheck &s = *f.screen;
        s.show();
        // Row 1 in slot order is 乙 at 09:30.
        s.bookings()->setCurrentRow(1);
        QCOMPARE(s.detailText(QStringLiteral("jcbh")), QStringLiteral("YY20240315-0002"));
        QCOMPARE(s.detailText(QStringLiteral("YYSJ")), QStringLiteral("09:30"));
        // Editing fills the entry fields from the row, sets saveTag to 1 and locks the grid and
        // navigator so that the chosen row cannot change mid-edit.
        s.sbEdit->click();
        QCOMPARE(s.saveTag(), 1);
        QVERIFY(!s.DBG1->isEnabled());
        QVERIFY(!s.DBN1->isEnabled());
        QCOMPARE(s.EdtPXM->text(), QStringLiteral("乙"));
        QCOMPARE(s.EdtJCSJ->text(), QStringLiteral("09:30"));
        s.EdtPXM->setText(QStringLiteral("乙改"));
        // In edit mode the save updates the row with the same jcbh, so the row count stays 2.
        s.sbSave->click();
        QVERIFY(s.DBG1->isEnabled());
        QCOMPARE(s.saveTag(), 0);
        QCOMPARE(f.column(QStringLiteral("YY20240315-0002"), QStringLiteral("xm")).toString(), QStringLiteral("乙改"));
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 2);
        QCOMPARE(f.listed(), (QStringList{"甲", "乙改"}));

        // Deleting asks with the name; only Yes deletes.
        s.bookings()->setCurrentRow(0);
        // The answers are used in order: the first delete gets No and keeps the row, the second
        // gets Yes.
        f.services.messages.answers << ui::No << ui::Yes;
        s.DBN1->click(ui::RecordNavigator::Delete);
        QCOMPARE(f.listed(), (QStringList{"甲", "乙改"}));
        s.DBN1->click(ui::RecordNavigator::Delete);
        QCOMPARE(f.listed(), QStringList{"乙改"});
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("您真的要删除当前所选的预约信息吗？\r\r患者姓名：甲"));
        QCOMPARE(f.services.messages.shown.last().caption, QStringLiteral("请您确认"));
    }

    // A booking becomes today's examination with its two folders and is opened.
    void toExamination()
    {
        // The existing examination 20240315-000001 means the converted booking must get serial
        // 000002.
        Fixture f;
        f.addRow(QStringLiteral("20240315-000001"));
        f.booking("YY20240314-0001", QStringLiteral("甲"), "08:15");
        // Examination items and department are set so that the test can check they carry over to
        // the examination.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET jcxm = '胸部', sqks = '内科' WHERE jcbh = 'YY20240314-0001'"));
        TFrmBookingCheck &s = *f.screen;
        s.show();
        QVERIFY(s.sbJiuZhen->isEnabled());
        // No leaves the booking untouched and the screen open.
        f.services.messages.answers << ui::No;
        s.sbJiuZhen->click();
        QCOMPARE(f.column(QStringLiteral("YY20240314-0001"), QStringLiteral("ZT1")).toString(), QStringLiteral("0"));
        QVERIFY(s.isVisible());
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("您真的要将当前所选患者更改至就诊状态吗？\r\r姓名：甲"));

        f.services.messages.answers << ui::Yes;
        s.sbJiuZhen->click();
        // Examination numbers are today's date and a six-digit serial, one above 000001.
        const QString number = QStringLiteral("20240315-000002");
        QCOMPARE(f.opened, QStringList{number});
        QVERIFY(!s.isVisible());
        QCOMPARE(f.column(number, QStringLiteral("ZT1")).toString(), QStringLiteral("1"));
        QCOMPARE(f.column(number, QStringLiteral("jcsj")).toString(), QStringLiteral("2024-03-15"));
        QCOMPARE(f.column(number, QStringLiteral("xm")).toString(), QStringLiteral("甲"));
        QCOMPARE(f.column(number, QStringLiteral("jcxm")).toString(), QStringLiteral("胸部"));
        // Each folder column must name an existing directory whose last part is the new number.
        for (const char *folder : {"picdir", "VideoDir"}) {
            const QString path = f.column(number, QLatin1String(folder)).toString();
            QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
            QCOMPARE(QFileInfo(path).fileName(), number);
        }
        // No row in the booking state is left once the conversion is done.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo WHERE ZT1 = '0'")).toInt(), 0);
    }

    // The entry starts with the dictionaries' defaults, the department empty, and the logged-in
    // user as examining doctor when doctors are bound to users.
    void startingFields()
    {
        EntryDefaults defaults;
        // dictDefaults entries have the form dictionary=value; they apply only because
        // useDictDefaults is on.
        defaults.useDictDefaults = true;
        defaults.doctorIsUser = true;
        defaults.dictDefaults = {QStringLiteral("检查室=二室"), QStringLiteral("科别=内科"),
                                 QStringLiteral("检查部位=胸部")};
        Fixture f(defaults);
        f.db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue) VALUES "
                                    "('检查室', '一室'), ('检查室', '二室'), ('科别', '内科'), "
                                    "('检查部位', '胸部'), ('申请医师', '孙医生')"));
        TFrmBookingCheck &s = *f.screen;
        s.show();
        // The default 二室 is chosen even though 一室 comes first in the list.
        QCOMPARE(s.cmbJCS->currentText(), QStringLiteral("二室"));
        // The department stays empty despite the 科别=内科 default.
        QCOMPARE(s.cmbSQKS->currentText(), QString());
        QCOMPARE(s.EdtJCXM->text(), QStringLiteral("胸部"));
        // doctorIsUser makes the logged-in user the examining doctor.
        QCOMPARE(s.EdtJCYS->text(), QStringLiteral("admin"));
        // A single 申请医师 row gives a single entry.
        QCOMPARE(s.cmbSQYS->count(), 1);
        QVERIFY(!s.sbSave->isEnabled());
    }

    // Without a list (a failed search) the commands say the table is not open.
    void commandsWithoutAList()
    {
        Fixture f;
        TFrmBookingCheck &s = *f.screen;
        // Closing the model acts as a failed search that left no list.
        s.bookings()->close();
        s.EdtPXM->setText(QStringLiteral("甲"));
        s.sbSave->click();
        s.sbEditClick();
        s.sbJiuZhenClick();
        // One text for each command, in the order the commands were called.
        QCOMPARE(f.texts(), (QStringList{"数据表没有打开，此时无法保存预约信息！",
                                         "数据表没有打开，此时修改患者预约信息！",
                                         "数据表没有打开，此时无法将患者更改至就诊状态！"}));
        // None of the commands wrote a row.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 0);
    }
};

QTEST_MAIN(TestBookingScreen)
#include "tst_booking_screen.moc"
