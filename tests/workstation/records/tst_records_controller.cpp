/*
 * Tests ExamRecordController through registering, saving, stepping, opening, startup loading and
 * deleting examinations. It works against a FakeForm that stands in for the main window's fields
 * and a FakeMessageService that records each shown message and hands back pre-queued answers. Both
 * sit on RecordsFixture's database and records. Each test sets the form and the answers first,
 * calls one controller command, then checks the database rows, the current examination number, the
 * emitted signals and the messages, filtered by kind.
 */
#include "tests/support/FakeMessageService.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/ExamFormView.h"
#include "workstation/records/ExamRecordController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using testing::RecordsFixture;
using Kind = ui::MessageKind;

namespace {

// The main window's fields as a test sets them.
class FakeForm final : public ExamFormView
{
public:
    ExamEntryFields entryFields() const override { return fields; }
    ExamReportTexts reportTexts() const override { return texts; }
    // Trims the stored age in place and returns it, so later reads of entryFields see the trimmed
    // value, e.g. " 12 " becomes "12".
    QString trimAgeText() override { return fields.nl = fields.nl.trimmed(); }
    // Clears the age and counts each call; saveChecksTheAge expects exactly one rejection per
    // failed save.
    void rejectAge() override
    {
        fields.nl.clear();
        ++agesRejected;
    }
    void showExam(const ExamRecord &record) override
    {
        shown = record.jcbh;
        fields = record.fields;
    }
    // Records the number it was given and resets every field, leaving an age of "0".
    void clearForNewExam(const QString &examNumber) override
    {
        cleared = examNumber;
        fields = {};
        fields.nl = QStringLiteral("0");
    }

    ExamEntryFields fields;
    ExamReportTexts texts;
    QString shown;
    QString cleared;
    int agesRejected = 0;
};

struct ControllerFixture : RecordsFixture
{
    // A valid default age lets saves pass the age check unless a test sets another one.
    ControllerFixture() { form.fields.nl = QStringLiteral("30"); }

    // Returns the texts of one kind of message, in the order they were shown.
    QStringList texts(Kind kind) const
    {
        QStringList result;
        for (const auto &shown : messages.shown)
            if (shown.kind == kind)
                result << shown.text;
        return result;
    }
    // Answers are queued in the order the questions are expected to be asked.
    void answer(const QList<int> &answers)
    {
        for (int a : answers)
            messages.answers.enqueue(a);
    }
    int examCount()
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt();
    }
    // An examination is open and the user has typed into it.
    void openModified(const QString &number)
    {
        addRow(number);
        QVERIFY(controller.OpenPatient(number));
        controller.markChanged();
        QVERIFY(controller.isModified());
    }

    // Members are initialised in declaration order, so messages and form exist before the
    // controller is built from them; records comes from the base, which is built before any
    // member.
    testing::FakeMessageService messages;
    FakeForm form;
    ExamRecordController controller{messages, records, form};
};

} // namespace

class TestRecordsController : public QObject
{
    Q_OBJECT

private slots:
    // style 1 requests the registered list instead of registering; confirm adds the "add a new
    // patient?" question; modified adds the "save first?" question, which is asked first. With
    // askOnRegister off, no question is asked at all.
    void registration_data()
    {
        QTest::addColumn<bool>("askOnRegister");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("listRequested");
        QTest::addColumn<bool>("saved");

        const QString saveFirst = QStringLiteral(
            "当前患者的资料还未保存，您要保存吗？\r\r是 - 保存；否 - 不保存；取消 -取消操作");
        const QString confirmNew =
            QStringLiteral("您真的确定要增加新患者吗？\r\r此提示信息为防止您误操作而增加垃圾数据！");
        const QStringList none;
        const QStringList save{saveFirst};
        const QStringList confirmOnly{confirmNew};
        const QStringList both{saveFirst, confirmNew};
        QTest::newRow("plain") << true << false << 0 << false << QList<int>{} << none << true << false << false;
        QTest::newRow("confirm yes") << true << false << 0 << true << QList<int>{ui::Yes} << confirmOnly << true << false << false;
        // Only Yes to the confirmation registers; both No and Cancel stop it.
        QTest::newRow("confirm no") << true << false << 0 << true << QList<int>{ui::No} << confirmOnly << false << false << false;
        QTest::newRow("confirm cancel") << true << false << 0 << true << QList<int>{ui::Cancel} << confirmOnly << false << false << false;
        // Cancel on the save question stops the whole command; No goes on without saving; Yes
        // saves, which is why saved is true only for these rows.
        QTest::newRow("unsaved cancel") << true << true << 0 << false << QList<int>{ui::Cancel} << save << false << false << false;
        QTest::newRow("unsaved no") << true << true << 0 << false << QList<int>{ui::No} << save << true << false << false;
        QTest::newRow("unsaved yes") << true << true << 0 << false << QList<int>{ui::Yes} << save << true << false << true;
        QTest::newRow("unsaved yes, confirm yes") << true << true << 0 << true << QList<int>{ui::Yes, ui::Yes} << both << true << false << true;
        QTest::newRow("unsaved no, confirm no") << true << true << 0 << true << QList<int>{ui::No, ui::No} << both << false << false << false;
        QTest::newRow("automatic asks nothing") << false << true << 0 << true << QList<int>{} << none << true << false << false;
        // List style asks no confirmation even with confirm on, and never registers.
        QTest::newRow("list style") << true << false << 1 << true << QList<int>{} << none << false << true << false;
        QTest::newRow("list style, unsaved no") << true << true << 1 << true << QList<int>{ui::No} << save << false << true << false;
        // Cancel on the save question also suppresses the list request.
        QTest::newRow("list style, unsaved cancel") << true << true << 1 << false << QList<int>{ui::Cancel} << save << false << false << false;
    }
    void registration()
    {
        QFETCH(bool, askOnRegister);
        QFETCH(bool, modified);
        QFETCH(int, style);
        QFETCH(bool, confirm);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, registered);
        QFETCH(bool, listRequested);
        QFETCH(bool, saved);
        ControllerFixture f;
        const QString open = QStringLiteral("20240314-000001");
        if (modified)
            f.openModified(open);
        // The third setting stays off here; registrationMarksDefaultsAsUnsaved shows that, when
        // on, it leaves a new registration marked modified.
        f.controller.setSettings({style, confirm, false});
        f.controller.setAskOnRegister(askOnRegister ? QStringLiteral("1") : QStringLiteral("0"));
        f.answer(answers);
        QSignalSpy list(&f.controller, &ExamRecordController::registeredListRequested);
        QSignalSpy opened(&f.controller, &ExamRecordController::examOpened);
        const int before = f.examCount();

        f.controller.registerExam();

        QCOMPARE(f.texts(Kind::Question), questions);
        for (const auto &shown : f.messages.shown)
            if (shown.kind == Kind::Question)
                QCOMPARE(shown.caption, QStringLiteral("请您确认"));
        QCOMPARE(f.examCount(), before + (registered ? 1 : 0));
        QCOMPARE(list.size(), listRequested ? 1 : 0);
        // The flag reads back "1" in every row, including rows that set it to "0".
        QCOMPARE(f.controller.askOnRegister(), QStringLiteral("1"));
        // The jcf mark shows whether the open examination was saved before the command went on.
        if (modified)
            QCOMPARE(f.column(open, QStringLiteral("jcf")).toString(),
                     saved ? ExaminedMark() : NotExaminedMark());
        if (registered) {
            // 20240314-000001 exists, yet the new number is 20240315-000001, because the serial
            // counts within its date prefix.
            QCOMPARE(f.form.cleared, QStringLiteral("20240315-000001"));
            QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000001"));
            QCOMPARE(opened.size(), 1);
            // The second argument of examOpened is the new examination's picture folder.
            QCOMPARE(opened.first().at(1).toString(), f.records.currentPicDir());
            QVERIFY(!f.controller.isModified());
        } else if (modified) {
            // A refused registration leaves the open examination current.
            QCOMPARE(f.records.currentExamNo(), open);
        }
    }

    void registrationMarksDefaultsAsUnsaved()
    {
        ControllerFixture f;
        f.controller.setSettings({0, false, true});
        QSignalSpy mark(&f.controller, &ExamRecordController::modifiedChanged);
        f.controller.registerExam();
        QVERIFY(f.controller.isModified());
        // Exactly one modifiedChanged emission, for the switch to modified.
        QCOMPARE(mark.size(), 1);
    }

    void registrationFailures_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        // The stored serial has a non-digit, so no next number can be derived.
        QTest::newRow("bad serial") << "20240315-0000x1"
                                    << QStringLiteral("错误，获取新的检查编号失败，无法新增患者。");
        // The next serial after 999999 would need seven digits, so the insert fails with a
        // different message.
        QTest::newRow("serial past six digits") << "20240315-999999"
                                                << QStringLiteral("错误，保存新患者信息失败！");
    }
    void registrationFailures()
    {
        QFETCH(QString, stored);
        QFETCH(QString, message);
        ControllerFixture f;
        f.addRow(stored);
        f.controller.registerExam();
        QCOMPARE(f.texts(Kind::Info), QStringList{message});
        QCOMPARE(f.messages.shown.first().caption, QStringLiteral("提示信息"));
        // Only the stored row remains, and the form was never cleared for a new examination.
        QCOMPARE(f.examCount(), 1);
        QCOMPARE(f.form.cleared, QString());
    }

    void saveChecksTheAge_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("age");
        QTest::addColumn<bool>("saved");
        // Surrounding blanks are trimmed, and the value is stored as 12.
        QTest::newRow("padded") << 0 << " 12 " << true;
        QTest::newRow("empty") << 0 << "" << false;
        QTest::newRow("fraction") << 0 << "12.5" << false;
        QTest::newRow("letters") << 0 << "abc" << false;
        // In list style the age is not checked, so even letters save.
        QTest::newRow("list style checks no age") << 1 << "abc" << true;
    }
    void saveChecksTheAge()
    {
        QFETCH(int, style);
        QFETCH(QString, age);
        QFETCH(bool, saved);
        ControllerFixture f;
        f.controller.setSettings({style, false, false});
        f.openModified(QStringLiteral("20240315-000001"));
        f.form.fields.nl = age;

        QCOMPARE(f.controller.saveExam(), saved);

        QCOMPARE(f.column(QStringLiteral("20240315-000001"), QStringLiteral("jcf")).toString(),
                 saved ? ExaminedMark() : NotExaminedMark());
        // Only a successful save clears the modified state.
        QCOMPARE(f.controller.isModified(), !saved);
        if (saved) {
            QCOMPARE(f.texts(Kind::Info), QStringList{QStringLiteral("患者信息保存成功！")});
            if (style == 0)
                QCOMPARE(f.column(QStringLiteral("20240315-000001"), QStringLiteral("nl")).toInt(), 12);
        } else {
            QCOMPARE(f.texts(Kind::Error), QStringList{QStringLiteral("请输入正确的年龄！")});
            QCOMPARE(f.form.agesRejected, 1);
        }
    }

    void aFailedSaveStopsTheCommandThatAsked_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("register") << "register";
        QTest::newRow("next") << "next";
        QTest::newRow("previous") << "prev";
        QTest::newRow("open") << "open";
    }
    void aFailedSaveStopsTheCommandThatAsked()
    {
        QFETCH(QString, command);
        ControllerFixture f;
        // Rows on both sides of the open 20240314-000001 give stepNext and stepPrev somewhere to
        // go.
        f.addRow(QStringLiteral("20240313-000001"));
        f.addRow(QStringLiteral("20240315-000001"));
        f.openModified(QStringLiteral("20240314-000001"));
        f.form.fields.nl = QStringLiteral("abc");
        // Yes to the save question triggers a save, which fails on the age "abc".
        f.answer({ui::Yes});

        if (command == QLatin1String("register"))
            f.controller.registerExam();
        else if (command == QLatin1String("next"))
            f.controller.stepNext();
        else if (command == QLatin1String("prev"))
            f.controller.stepPrev();
        else
            QVERIFY(!f.controller.OpenPatient(QStringLiteral("20240315-000001")));

        // Every command stops: no move, no new row (three in all), still modified, and one age
        // error.
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240314-000001"));
        QCOMPARE(f.examCount(), 3);
        QVERIFY(f.controller.isModified());
        QCOMPARE(f.texts(Kind::Error), QStringList{QStringLiteral("请输入正确的年龄！")});
    }

    void noSaveRightAsksNothing()
    {
        ControllerFixture f;
        f.addRow(QStringLiteral("20240315-000001"));
        f.openModified(QStringLiteral("20240314-000001"));
        // Without the right to save, the modified examination is left behind silently and keeps
        // its unexamined mark.
        f.controller.setCanSave(false);
        f.controller.stepNext();
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000001"));
        QCOMPARE(f.column(QStringLiteral("20240314-000001"), QStringLiteral("jcf")).toString(),
                 NotExaminedMark());
    }

    void navigationMessages_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("next from the newest") << "next" << QStringLiteral("很抱歉，后面已经没有患者资料！\r\r（这已经是最后一位患者的资料）");
        QTest::newRow("previous from the oldest") << "prev" << QStringLiteral("很抱歉，前面已经没有患者资料！\r\r（这已经是第一位患者的资料）");
        QTest::newRow("open a booking") << "open" << QStringLiteral("打开检查编号为： 20240316-000001 的患者失败！");
    }
    void navigationMessages()
    {
        QFETCH(QString, command);
        QFETCH(QString, message);
        ControllerFixture f;
        // Added with "0", the row the data calls a booking; OpenPatient refuses it, and stepping
        // next from 000001 finds nothing after it.
        f.addRow(QStringLiteral("20240316-000001"), QStringLiteral("0"));
        f.openModified(QStringLiteral("20240315-000001"));
        // No to the save question discards the changes, which is why the controller is no longer
        // modified afterwards.
        f.answer({ui::No});
        QSignalSpy opened(&f.controller, &ExamRecordController::examOpened);

        if (command == QLatin1String("next"))
            f.controller.stepNext();
        else if (command == QLatin1String("prev"))
            f.controller.stepPrev();
        else
            QVERIFY(!f.controller.OpenPatient(QStringLiteral("20240316-000001")));

        QCOMPARE(f.texts(Kind::Info), QStringList{message});
        QCOMPARE(opened.size(), 0);
        QVERIFY(!f.controller.isModified());
        // The examination still shown stays the one a save writes.
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000001"));
        // The failed move left 20240315-000001 current, so this save writes that row.
        QVERIFY(f.controller.saveExam());
        QCOMPARE(f.column(QStringLiteral("20240315-000001"), QStringLiteral("jcf")).toString(),
                 ExaminedMark());
    }

    void loadingShowsTheRowAndAnnouncesItsFolders()
    {
        ControllerFixture f;
        f.addRow(QStringLiteral("20240314-000001"));
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET picdir = 'p', VideoDir = 'v', xm = '李四'"));
        QSignalSpy opened(&f.controller, &ExamRecordController::examOpened);
        f.controller.showStartupExam();
        QCOMPARE(f.form.shown, QStringLiteral("20240314-000001"));
        QCOMPARE(f.form.fields.xm, QStringLiteral("李四"));
        QCOMPARE(opened.size(), 1);
        // examOpened carries the number, the picture folder and the video folder, in that order.
        QCOMPARE(opened.first(), (QVariantList{QStringLiteral("20240314-000001"), QStringLiteral("p"),
                                                QStringLiteral("v")}));
    }

    void startupWithoutExaminationsRegistersWithoutQuestions()
    {
        ControllerFixture f;
        f.controller.setSettings({0, true, false});
        // The only stored row, flagged "1" and dated 2024-03-16, is not opened at startup.
        f.addRow(QStringLiteral("20240316-000001"), QStringLiteral("1"), QStringLiteral("2024-03-16"));
        f.controller.showStartupExam();
        QVERIFY(f.messages.shown.isEmpty());
        // Startup registers 20240315-000001 instead, and asks nothing even with confirmation on.
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000001"));
        QCOMPARE(f.controller.askOnRegister(), QStringLiteral("1"));
    }

    void deletion()
    {
        ControllerFixture f;
        f.controller.deleteExam();
        // With no current examination, deletion is refused with an info message.
        QCOMPARE(f.texts(Kind::Info), QStringList{QStringLiteral("无当前患者，此时无法执行删除操作！")});

        f.addRow(QStringLiteral("20240314-000001"));
        f.addRow(QStringLiteral("20240315-000002"), QStringLiteral("1"), QStringLiteral("2024-03-15"),
                 QStringLiteral("王五"));
        QVERIFY(f.controller.OpenPatient(QStringLiteral("20240315-000002")));
        f.messages.shown.clear();
        f.answer({ui::No});
        f.controller.deleteExam();
        // The question names both the number and the patient; No leaves both rows.
        QCOMPARE(f.texts(Kind::Question),
                 QStringList{QStringLiteral("您真的要删除当前患者吗？请注意，此操作不可恢复！\r\r检查编号："
                                            "20240315-000002\r\r患者姓名：王五")});
        QCOMPARE(f.examCount(), 2);

        QSignalSpy closed(&f.controller, &ExamRecordController::examClosed);
        f.answer({ui::Yes});
        f.controller.deleteExam();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.count(QStringLiteral("PatientInfo"), QStringLiteral("20240315-000002")), 0);
        // After the deletion, the remaining row becomes current.
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240314-000001"));

        // Deleting the last one registers a new examination at once, without questions, under
        // a number after the deleted ones of the day.
        f.messages.shown.clear();
        f.answer({ui::Yes});
        f.controller.deleteExam();
        QCOMPARE(f.messages.shown.size(), 1);
        // 000002 was deleted that day, so the new number continues at 000003 rather than reusing a
        // freed one; the only message shown is the delete question.
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000003"));
        QCOMPARE(f.examCount(), 1);
    }

    // Deleting the only examination registers the next one at once: under a number of its own,
    // never the deleted one's, which its printed report or CD still carries.
    void deletedNumberIsNotGivenAgain()
    {
        ControllerFixture f;
        f.controller.setSettings({0, false, false});
        f.controller.registerExam();
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000001"));
        f.answer({ui::Yes});
        f.controller.deleteExam();
        QCOMPARE(f.count(QStringLiteral("PatientInfo"), QStringLiteral("20240315-000001")), 0);
        // The new examination takes 000002, not the deleted 000001.
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000002"));
        QCOMPARE(f.form.cleared, QStringLiteral("20240315-000002"));
        QCOMPARE(f.examCount(), 1);
    }

    // A stored folder outside the image root, even one named after the number, is never
    // emptied: the row goes, the folder stays and the user is told which one.
    void deletionLeavesFolderOutsideItsRoot()
    {
        ControllerFixture f;
        const QString number = QStringLiteral("20240314-000005");
        // The folder's last part is the examination number, so a match on the name alone would
        // find it; only its place outside the root keeps it.
        const QString outside = f.folder.file(QStringLiteral("elsewhere/") + number);
        QVERIFY(QDir().mkpath(outside));
        QFile photo(outside + QStringLiteral("/a.jpg"));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.close();
        f.addRow(number);
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET picdir = ? WHERE jcbh = ?"), {outside, number});
        QVERIFY(f.controller.OpenPatient(number));
        f.messages.shown.clear();

        f.answer({ui::Yes});
        f.controller.deleteExam();
        QCOMPARE(f.count(QStringLiteral("PatientInfo"), number), 0);
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/a.jpg")));
        const QStringList told = f.texts(Kind::Info);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(outside), qPrintable(told.first()));
    }
};

// The form is a fake, so no widgets and no QApplication are needed.
QTEST_GUILESS_MAIN(TestRecordsController)
#include "tst_records_controller.moc"
