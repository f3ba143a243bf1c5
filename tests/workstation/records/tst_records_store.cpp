/*
 * Exercises ExamRecords over a RecordsFixture database whose today, judging by the expected
 * numbers, is 2024-03-15. The tests cover per-day examination numbers, registration of rows with
 * picture and video folders, refusals to insert, saves by registration style, the change log of
 * report texts, deletion, numbers that are not given out again, and moving between examinations.
 * Each test builds its own fixture, seeds rows with addRow and reads results straight from the
 * database through column, count and scalar. The helpers create a file on disk, entry fields
 * padded with spaces, and matching HTML and plain report texts.
 */
#include "platform/sql/SqlError.h"
#include "tests/workstation/records/RecordsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

using testing::RecordsFixture;

namespace {

// Writes one byte so the path exists as a file; QVERIFY here returns only from touch, so a failed
// open marks the test failed while the caller runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Name, ward and age carry surrounding spaces so that saves can be checked for trimming; jcsj is
// the 14th, a day before today.
ExamEntryFields someFields()
{
    ExamEntryFields f;
    f.zb = QStringLiteral(" 门诊 ");
    f.zyh = QStringLiteral("A-17");
    f.xm = QStringLiteral(" 张三 ");
    f.xb = QStringLiteral("女");
    f.nl = QStringLiteral(" 42 ");
    f.nldw = QStringLiteral("岁");
    f.fb = QStringLiteral("自费");
    f.jcys = QStringLiteral("王医生，李医生");
    f.sqks = QStringLiteral("外科");
    f.sqys = QStringLiteral("赵医生");
    f.jcxm = QStringLiteral("乳腺");
    f.lczd = QStringLiteral("乳腺增生");
    f.cwh = QStringLiteral("12");
    f.jcsj = QDate(2024, 3, 14);
    return f;
}

// Builds the report texts in both forms, HTML wrapped in <p> and plain text ending in \r\n; an
// empty argument yields null strings in both forms.
ExamReportTexts texts(const QString &findings, const QString &diagnosis)
{
    ExamReportTexts t;
    t.cssj = findings.isEmpty() ? QString() : QStringLiteral("<p>") + findings + QStringLiteral("</p>");
    t.csyj = diagnosis.isEmpty() ? QString() : QStringLiteral("<p>") + diagnosis + QStringLiteral("</p>");
    t.cssjTxt = findings.isEmpty() ? QString() : findings + QStringLiteral("\r\n");
    t.csyjTxt = diagnosis.isEmpty() ? QString() : diagnosis + QStringLiteral("\r\n");
    // JianYi is the same in every call.
    t.jianYi = QStringLiteral("<p>复查</p>");
    return t;
}

} // namespace

class TestRecordsStore : public QObject
{
    Q_OBJECT

private slots:
    void newExamNumber_data()
    {
        QTest::addColumn<QStringList>("rows"); // "jcbh" or "jcbh|state", state "NULL" for none
        QTest::addColumn<QString>("expected");
        // Yesterday's 000007 does not count for today, so today starts at 000001.
        QTest::newRow("none today") << QStringList{QStringLiteral("20240314-000007")}
                                    << QStringLiteral("20240315-000001");
        // Today's highest serial is 9, so 10 follows; tomorrow's 000050 does not count.
        QTest::newRow("highest nine") << QStringList{QStringLiteral("20240315-000003"),
                                                     QStringLiteral("20240315-000009"),
                                                     QStringLiteral("20240316-000050")}
                                      << QStringLiteral("20240315-000010");
        // Rows with state "0" are bookings, so neither 000050 nor the YY number counts; 000002 is
        // the highest and 000003 follows.
        QTest::newRow("bookings ignored")
            << QStringList{QStringLiteral("20240315-000002"), QStringLiteral("20240315-000050|0"),
                           QStringLiteral("YY20240315-0001|0")}
            << QStringLiteral("20240315-000003");
        // A null state counts as an examination, so 000004 leads to 000005.
        QTest::newRow("empty state counts") << QStringList{QStringLiteral("20240315-000004|NULL")}
                                            << QStringLiteral("20240315-000005");
        // As text, 20240315-99 sorts after 20240315-000100, yet the serial's value decides: 100
        // beats 99, so 101 follows.
        QTest::newRow("short serial sorting last as text is not the highest")
            << QStringList{QStringLiteral("20240315-99"), QStringLiteral("20240315-000100")}
            << QStringLiteral("20240315-000101");
        // 00001x sorts above 000001 as text and cannot be read, so no number is given and the
        // result is an empty string.
        QTest::newRow("bad serial") << QStringList{QStringLiteral("20240315-000001"),
                                                   QStringLiteral("20240315-00001x")}
                                    << QString();
        // A serial with no digits at all also gives no number.
        QTest::newRow("empty serial") << QStringList{QStringLiteral("20240315-")} << QString();
        // Only the number that sorts highest must be readable: a bad one below it cannot be the
        // day's highest and does not stop registration.
        QTest::newRow("empty serial below the highest")
            << QStringList{QStringLiteral("20240315-"), QStringLiteral("20240315-000003")}
            << QStringLiteral("20240315-000004");
        // '+' sorts below '0', so this serial lies under 000003 and the next number is 000004.
        QTest::newRow("signed serial below the highest")
            << QStringList{QStringLiteral("20240315-+00007"), QStringLiteral("20240315-000003")}
            << QStringLiteral("20240315-000004");
        // The space also sorts below '0', which gives the same result.
        QTest::newRow("spaced serial below the highest")
            << QStringList{QStringLiteral("20240315-0 0009"), QStringLiteral("20240315-000003")}
            << QStringLiteral("20240315-000004");
        // A booking's unreadable serial is not considered, even when it sorts above the day's
        // highest.
        QTest::newRow("bad serial of a booking above the highest")
            << QStringList{QStringLiteral("20240315-000003"), QStringLiteral("20240315-0000zz|0")}
            << QStringLiteral("20240315-000004");
        // 999999 + 1 needs seven digits; NewExamNumber still returns it, 16 characters long,
        // although insertRefusals shows that inserting such a number is refused.
        QTest::newRow("past six digits") << QStringList{QStringLiteral("20240315-999999")}
                                         << QStringLiteral("20240315-1000000");
    }
    void newExamNumber()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        RecordsFixture f;
        // Each row is "jcbh" or "jcbh|state": with no state the row gets "1", and the text NULL
        // gives a null value.
        for (const QString &row : rows) {
            const QStringList parts = row.split(QLatin1Char('|'));
            const QVariant state = parts.size() < 2 ? QVariant(QStringLiteral("1"))
                                   : parts.at(1) == QLatin1String("NULL") ? QVariant()
                                                                          : QVariant(parts.at(1));
            f.addRow(parts.at(0), state);
        }
        QCOMPARE(f.records.NewExamNumber(), expected);
    }

    void registrationStoresRowAndFolders()
    {
        // Two registrations in a row get consecutive serials for today.
        RecordsFixture f;
        QString first, second;
        QCOMPARE(f.records.RegisterNewExam(&first), ExamRecords::RegisterResult::Registered);
        QCOMPARE(f.records.RegisterNewExam(&second), ExamRecords::RegisterResult::Registered);
        QCOMPARE(first, QStringLiteral("20240315-000001"));
        QCOMPARE(second, QStringLiteral("20240315-000002"));
        for (const QString &number : {first, second}) {
            // Each registration records its folders as the root folders plus the number, and
            // creates both of them.
            const QString pic = f.column(number, QStringLiteral("picdir")).toString();
            const QString video = f.column(number, QStringLiteral("VideoDir")).toString();
            QCOMPARE(pic, f.folder.file(QStringLiteral("病人图片资料/") + number));
            QCOMPARE(video, f.folder.file(QStringLiteral("病人录像资料/") + number));
            QVERIFY(QFileInfo(pic).isDir());
            QVERIFY(QFileInfo(video).isDir());
            // New rows start as examinations (ZT1 "1"), not examined, with 岁 as the age unit.
            QCOMPARE(f.column(number, QStringLiteral("ZT1")).toString(), QStringLiteral("1"));
            QCOMPARE(f.column(number, QStringLiteral("jcf")).toString(), NotExaminedMark());
            QCOMPARE(f.column(number, QStringLiteral("nldw")).toString(), QStringLiteral("岁"));
        }
        // The last registration becomes the current examination, its folders included.
        QCOMPARE(f.records.currentExamNo(), second);
        QCOMPARE(f.records.currentPicDir(), f.column(second, QStringLiteral("picdir")).toString());
        QCOMPARE(f.records.currentVideoDir(), f.column(second, QStringLiteral("VideoDir")).toString());
    }

    void insertRefusals_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("rootIsAFile");
        // Each row names a case InsertNewExam must refuse: no number, a 16-character number, a
        // number already in the table, and a video folder that cannot be made.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("sixteen characters") << QStringLiteral("20240315-1000000") << false;
        QTest::newRow("already taken") << QStringLiteral("20240315-000001") << false;
        QTest::newRow("folder cannot be made") << QStringLiteral("20240315-000002") << true;
    }
    void insertRefusals()
    {
        QFETCH(QString, number);
        QFETCH(bool, rootIsAFile);
        RecordsFixture f;
        f.addRow(QStringLiteral("20240315-000001"));
        // An examination is opened first so the test can check that a refusal leaves it current.
        QVERIFY(f.records.OpenPatient(QStringLiteral("20240315-000001")));
        // A file placed where the video root should be stops the folder from being created.
        if (rootIsAFile)
            touch(f.folder.file(QStringLiteral("病人录像资料")));
        const int before = f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt();

        // A refusal adds no row and keeps the open examination.
        QVERIFY(!f.records.InsertNewExam(number));
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), before);
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240315-000001"));
    }

    void serialPastSixDigitsIsNotRegistered()
    {
        RecordsFixture f;
        // Today's highest serial is 999999, so the next number would have seven digits, which
        // insertion refuses.
        f.addRow(QStringLiteral("20240315-999999"));
        QString number;
        // RegisterNewExam reports InsertFailed, and the seeded row stays the only one.
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::InsertFailed);
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 1);
        QVERIFY(!QFileInfo::exists(f.folder.file(QStringLiteral("病人图片资料/") + number)));
    }

    void saveWritesByRegistrationStyle_data()
    {
        // Style 0 is registration on the main window and 1 in the registered list, as the row
        // names say.
        QTest::addColumn<int>("style");
        QTest::newRow("on the main window") << 0;
        QTest::newRow("in the registered list") << 1;
    }
    void saveWritesByRegistrationStyle()
    {
        QFETCH(int, style);
        RecordsFixture f;
        const QString number = QStringLiteral("20240315-000001");
        // The row starts with the list's own name and date, so the test can see that style 1 keeps
        // them.
        f.addRow(number, QStringLiteral("1"), QStringLiteral("2024-03-01"), QStringLiteral("列表姓名"));
        QVERIFY(f.records.OpenPatient(number));

        // In both styles, saving marks the examination examined and writes the date and the report
        // texts.
        QCOMPARE(f.records.SavePatient(number, someFields(), texts(QStringLiteral("所见"), QStringLiteral("意见")),
                                       style, QStringLiteral("doc")),
                 ExamRecords::SaveResult::Saved);

        // The date comes from the fields (the 14th) rather than from the row's 1 March, in both
        // styles.
        QCOMPARE(f.column(number, QStringLiteral("jcsj")).toString(), QStringLiteral("2024-03-14"));
        QCOMPARE(f.column(number, QStringLiteral("jcf")).toString(), ExaminedMark());
        QCOMPARE(f.column(number, QStringLiteral("cssjTxt")).toString(), QStringLiteral("所见\r\n"));
        QCOMPARE(f.column(number, QStringLiteral("csyjTxt")).toString(), QStringLiteral("意见\r\n"));
        QCOMPARE(f.column(number, QStringLiteral("cssj")).toString(), QStringLiteral("<p>所见</p>"));
        QCOMPARE(f.column(number, QStringLiteral("JianYi")).toString(), QStringLiteral("<p>复查</p>"));
        // Style 0 also writes the entry fields, trimmed: " 张三 " becomes 张三 and " 42 " becomes 42.
        if (style == 0) {
            QCOMPARE(f.column(number, QStringLiteral("xm")).toString(), QStringLiteral("张三"));
            QCOMPARE(f.column(number, QStringLiteral("zb")).toString(), QStringLiteral("门诊"));
            QCOMPARE(f.column(number, QStringLiteral("nl")).toInt(), 42);
            QCOMPARE(f.column(number, QStringLiteral("jcys")).toString(), QStringLiteral("王医生，李医生"));
            QCOMPARE(f.column(number, QStringLiteral("cwh")).toString(), QStringLiteral("12"));
        } else {
            // Style 1 leaves the registered name and the null jcys as they were.
            QCOMPARE(f.column(number, QStringLiteral("xm")).toString(), QStringLiteral("列表姓名"));
            QVERIFY(f.column(number, QStringLiteral("jcys")).isNull());
        }
        // The in-memory record follows the saved mark.
        QCOMPARE(f.records.currentRecord().jcf, ExaminedMark());
    }

    void saveRefusals()
    {
        RecordsFixture f;
        const QString number = QStringLiteral("20240315-000001");
        // Before anything is open, the save is refused with NotOpen.
        QCOMPARE(f.records.SavePatient(number, someFields(), {}, 0, {}), ExamRecords::SaveResult::NotOpen);
        f.addRow(number);
        QVERIFY(f.records.OpenPatient(number));
        // Once a record is open, an empty number is refused with NoNumber.
        QCOMPARE(f.records.SavePatient({}, someFields(), {}, 0, {}), ExamRecords::SaveResult::NoNumber);
        ExamEntryFields badAge = someFields();
        badAge.nl = QStringLiteral("12.5");
        // An age that is not a whole number is refused, and the row stays not examined.
        QCOMPARE(f.records.SavePatient(number, badAge, {}, 0, {}), ExamRecords::SaveResult::BadAge);
        QCOMPARE(f.column(number, QStringLiteral("jcf")).toString(), NotExaminedMark());
        // Another workstation deleted it meanwhile.
        f.db.execute(QStringLiteral("DELETE FROM PatientInfo"));
        // With the row gone, the save reports NoRow.
        QCOMPARE(f.records.SavePatient(number, someFields(), {}, 0, {}), ExamRecords::SaveResult::NoRow);
    }

    void emptyDateSavesToday()
    {
        RecordsFixture f;
        const QString number = QStringLiteral("20240315-000001");
        f.addRow(number, QStringLiteral("1"), QStringLiteral("2023-01-01"));
        QVERIFY(f.records.OpenPatient(number));
        ExamEntryFields fields = someFields();
        // A null date saves today, 2024-03-15, over the row's 2023 date.
        fields.jcsj = QDate();
        QCOMPARE(f.records.SavePatient(number, fields, {}, 0, {}), ExamRecords::SaveResult::Saved);
        QCOMPARE(f.column(number, QStringLiteral("jcsj")).toString(), QStringLiteral("2024-03-15"));
    }

    void changeLogHoldsTheTextsBeforeEachSave()
    {
        RecordsFixture f;
        const QString number = QStringLiteral("20240315-000001");
        f.addRow(number);
        QVERIFY(f.records.OpenPatient(number));
        const auto save = [&](const QString &findings, const QString &diagnosis) {
            QCOMPARE(f.records.SavePatient(number, someFields(), texts(findings, diagnosis), 0,
                                           QStringLiteral("doc")),
                     ExamRecords::SaveResult::Saved);
        };
        // Trace: the first save finds no stored texts and logs nothing; the second stores 一 and
        // still logs nothing, because the texts before it were empty.
        save(QString(), QString());
        QCOMPARE(f.count(QStringLiteral("PatientInfoChgLog"), number), 0);
        save(QStringLiteral("一"), QString());
        QCOMPARE(f.count(QStringLiteral("PatientInfoChgLog"), number), 0);
        // The third save logs the stored 一 with an empty diagnosis; the fourth logs the stored 二
        // even though the new text is the same.
        save(QString(), QStringLiteral("二"));
        save(QString(), QStringLiteral("二"));
        // rowid order is the order in which the log rows were added.
        const sql::ResultSet log = f.db.select(
            QStringLiteral("SELECT UserName, cssj, csyj, ChgTime FROM PatientInfoChgLog ORDER BY rowid"));
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.value(0, QStringLiteral("cssj")).toString(), QStringLiteral("<p>一</p>"));
        QCOMPARE(log.value(0, QStringLiteral("csyj")).toString(), QString());
        QCOMPARE(log.value(1, QStringLiteral("csyj")).toString(), QStringLiteral("<p>二</p>"));
        // UserName is the user passed to SavePatient, and ChgTime is filled in.
        QCOMPARE(log.value(1, QStringLiteral("UserName")).toString(), QStringLiteral("doc"));
        QVERIFY(!log.value(1, QStringLiteral("ChgTime")).toString().isEmpty());
    }

    void failedSaveLogsNothing()
    {
        RecordsFixture f;
        const QString number = QStringLiteral("20240315-000001");
        f.addRow(number);
        QVERIFY(f.records.OpenPatient(number));
        // Findings already on the row, which a save that went through would have logged.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssj = 'old'"));
        // The trigger aborts any update of jcf, so the save's update of the row fails.
        f.db.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF jcf ON PatientInfo "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        // The failure reaches the caller as sql::SqlError.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 f.records.SavePatient(number, someFields(), texts(QStringLiteral("new"), {}),
                                                       0, {}));
        // No log row, no written name, the old findings kept and no open transaction: the log and
        // the update are undone together.
        QCOMPARE(f.count(QStringLiteral("PatientInfoChgLog"), number), 0);
        QCOMPARE(f.column(number, QStringLiteral("xm")).toString(), QString());
        QCOMPARE(f.column(number, QStringLiteral("cssj")).toString(), QStringLiteral("old"));
        QVERIFY(!f.db.inTransaction());
    }

    void deleteRemovesRowsAndOwnFolders()
    {
        RecordsFixture f;
        QString number, other;
        // Two registrations, so the test can check that deleting the second leaves the first
        // alone.
        QCOMPARE(f.records.RegisterNewExam(&other), ExamRecords::RegisterResult::Registered);
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        const QString pic = f.records.currentPicDir();
        const QString video = f.records.currentVideoDir();
        // These files, one of them hidden, make both folders non-empty, so the folders must be
        // removed with their contents.
        touch(pic + QStringLiteral("/a.jpg"));
        touch(pic + QStringLiteral("/.hidden.jpg"));
        touch(video + QStringLiteral("/v.avi"));
        // Each side table gets one row for each number.
        for (const char *table : {"PatientImageFlag", "PatientImagePos", "PatientInfoChgLog",
                                  "PatientSelectedImg"})
            for (const QString &n : {number, other})
                f.db.execute(QStringLiteral("INSERT INTO %1 (jcbh) VALUES (?)").arg(QLatin1String(table)), {n});

        QVERIFY(f.records.DeleteExamRecord(number));

        // Only the deleted number's rows go, both in PatientInfo and in the four side tables.
        for (const char *table : {"PatientInfo", "PatientImageFlag", "PatientImagePos",
                                  "PatientInfoChgLog", "PatientSelectedImg"}) {
            QCOMPARE(f.count(QLatin1String(table), number), 0);
            QCOMPARE(f.count(QLatin1String(table), other), 1);
        }
        // Both of its folders are gone, while the other examination's picture folder remains.
        QVERIFY(!QFileInfo::exists(pic));
        QVERIFY(!QFileInfo::exists(video));
        QVERIFY(QFileInfo(f.column(other, QStringLiteral("picdir")).toString()).isDir());
        // Deleting the current examination clears the current number and folders.
        QCOMPARE(f.records.currentExamNo(), QString());
        QCOMPARE(f.records.currentPicDir(), QString());
        // A second delete of the same number, or a delete of no number, returns false.
        QVERIFY(!f.records.DeleteExamRecord(number));
        QVERIFY(!f.records.DeleteExamRecord(QString()));
    }

    // A number once given is never given again: not after its examination is deleted, not after
    // a restart, not on a database from before the serials were kept. A registration that was
    // taken back gave nothing. Steps: "R" register, "F" a registration whose row cannot be
    // completed, "B" a booking turned into an examination, "A:<number>" a row an older build
    // left, "D" delete the newest row, "X" restart, "O" a database from before the serials were
    // kept.
    void numbersAreNeverGivenTwice_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("register, delete") << "R D" << "20240315-000002";
        // Serials 1 to 3 are given and 3 and 2 are deleted, yet the next number is 4.
        QTest::newRow("the day's two newest deleted") << "R R R D D" << "20240315-000004";
        // The remembered serial survives reopening the database, so 3 follows the deleted 2.
        QTest::newRow("deleted, then a restart") << "R R D X" << "20240315-000003";
        QTest::newRow("deleted after a restart") << "R R X D" << "20240315-000003";
        // A booking turned into an examination takes serial 1, which is not given again after it
        // is deleted.
        QTest::newRow("booking turned, then deleted") << "B D" << "20240315-000002";
        // F's row fails after serial 2 was drawn; the step is taken back, so 2 is given next.
        QTest::newRow("registration taken back") << "R F" << "20240315-000002";
        QTest::newRow("only a registration taken back") << "F" << "20240315-000001";
        // Without the table ExamSerialIssued, the existing rows decide: 5 leads to 6.
        QTest::newRow("older database, its rows count") << "O A:20240315-000005" << "20240315-000006";
        QTest::newRow("older database, its newest deleted")
            << "O A:20240315-000005 D X" << "20240315-000006";
        // Trace: 6 is given and deleted, 7 is given and deleted, and after the restart 8 follows.
        QTest::newRow("older database, then registrations")
            << "O A:20240315-000005 R D R D X" << "20240315-000008";
        // Deleting yesterday's 000009 leaves today starting at 000001.
        QTest::newRow("another day's deletion") << "A:20240314-000009 D" << "20240315-000001";
        // A row added above the remembered serial 1 raises the next number to 8.
        QTest::newRow("a row above the remembered serial") << "R D A:20240315-000007" << "20240315-000008";
    }
    void numbersAreNeverGivenTwice()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        RecordsFixture f;
        ExamRecords *records = &f.records;
        // Created at the first X step; the new ExamRecords is built on this cursor, so the cursor
        // must outlive it.
        std::unique_ptr<sql::QueryCursor> cursor;
        std::unique_ptr<ExamRecords> restarted;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            QString number;
            if (step == QLatin1String("R")) {
                QCOMPARE(records->RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
            } else if (step == QLatin1String("F")) {
                // The completion callback throws, so the row drawn for this registration cannot be
                // finished.
                QCOMPARE(records->RegisterExamRow(&number, [](const QString &) {
                    throw std::runtime_error("row not completed");
                }), ExamRecords::RegisterResult::InsertFailed);
            } else if (step == QLatin1String("B")) {
                // Added with state "0", that is as a booking, and then turned into an examination
                // by its row id.
                const qint64 booking = f.addRow(QStringLiteral("YY20240315-0001"), QStringLiteral("0"));
                QCOMPARE(records->BookingToExam(booking, &number), ExamRecords::RegisterResult::Registered);
            } else if (step.startsWith(QLatin1String("A:"))) {
                f.addRow(step.mid(2));
            } else if (step == QLatin1String("D")) {
                // The row with the highest sID.
                const QString newest =
                    f.db.scalar(QStringLiteral("SELECT jcbh FROM PatientInfo ORDER BY sID DESC LIMIT 1")).toString();
                QVERIFY(records->DeleteExamRecord(newest));
            } else if (step == QLatin1String("O")) {
                f.db.execute(QStringLiteral("DROP TABLE ExamSerialIssued"));
            } else if (step == QLatin1String("X")) {
                // The current record is closed and the records object released before its cursor;
                // then the database is reopened from its file with the same key bytes.
                records->CloseCurrent();
                restarted.reset();
                cursor.reset();
                f.db.close();
                f.db.open(f.folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
                cursor = std::make_unique<sql::QueryCursor>();
                // A fresh ExamRecords over the reopened database, given the same today and folder
                // roots as the fixture's records.
                restarted = std::make_unique<ExamRecords>(f.db, *cursor);
                restarted->setToday(&RecordsFixture::fixedToday);
                restarted->setFolderRoots(f.records.picBaseDir(), f.records.videoBaseDir());
                records = restarted.get();
            } else {
                QFAIL(qPrintable(step));
            }
        }
        // The predicted number must match what registration actually gives, and no transaction may
        // be left open.
        QCOMPARE(records->NewExamNumber(), expected);
        QString number;
        QCOMPARE(records->RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        QCOMPARE(number, expected);
        QVERIFY(!f.db.inTransaction());
    }

    void deleteTouchesOnlyFoldersNamedAfterTheNumber_data()
    {
        QTest::addColumn<QString>("storedPicDir"); // relative to the test folder; "" stays empty
        // Each stored picture path either does not end in the examination's own number or only
        // seems to, as in the last row, where .. climbs back to the root.
        QTest::newRow("empty path") << QString();
        QTest::newRow("the root itself") << QStringLiteral("病人图片资料");
        QTest::newRow("another examination") << QStringLiteral("病人图片资料/20240315-000009");
        QTest::newRow("climbs out") << QStringLiteral("病人图片资料/20240315-000001/..");
    }
    void deleteTouchesOnlyFoldersNamedAfterTheNumber()
    {
        QFETCH(QString, storedPicDir);
        RecordsFixture f;
        const QString number = QStringLiteral("20240315-000001");
        // The row is inserted with both folders made; its picdir is then overwritten below.
        QVERIFY(f.records.InsertNewExam(number));
        const QString keep = f.folder.file(QStringLiteral("病人图片资料/20240315-000009"));
        QVERIFY(QDir().mkpath(keep));
        touch(keep + QStringLiteral("/keep.jpg"));
        touch(f.folder.file(QStringLiteral("病人图片资料/root.jpg")));
        // The empty case stores a null picdir.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET picdir = ? WHERE jcbh = ?"),
                     {storedPicDir.isEmpty() ? QString() : f.folder.file(storedPicDir), number});
        // The working directory must not be what an empty path would mean either.
        QDir::setCurrent(f.folder.path());

        // The deletion succeeds, but the kept folder's file, the file at the root and the database
        // file all remain, while the video folder named after the number is removed.
        QVERIFY(f.records.DeleteExamRecord(number));
        QVERIFY(QFileInfo::exists(keep + QStringLiteral("/keep.jpg")));
        QVERIFY(QFileInfo::exists(f.folder.file(QStringLiteral("病人图片资料/root.jpg"))));
        QVERIFY(QFileInfo::exists(f.folder.file(QStringLiteral("DATA/DATA.qvd"))));
        QVERIFY(!QFileInfo::exists(f.folder.file(QStringLiteral("病人录像资料/") + number)));
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("expected"); // "" = nothing found
        // next from the 10th finds the 12th, whose state is null.
        QTest::newRow("next") << "next" << "20240310-000001" << "20240312-000001";
        // The 13th is a booking and is skipped.
        QTest::newRow("next skips a booking") << "next" << "20240312-000001" << "20240315-000001";
        // After the 16th only the YY booking follows, so nothing is found.
        QTest::newRow("next from the newest") << "next" << "20240316-000001" << "";
        // prev from the 15th also skips the booking on the 13th.
        QTest::newRow("previous") << "prev" << "20240315-000001" << "20240312-000001";
        QTest::newRow("previous from the oldest") << "prev" << "20240310-000001" << "";
        // An empty starting number makes prev land on the first examination.
        QTest::newRow("previous from nothing is the first") << "prev" << "" << "20240310-000001";
        // The 16th lies after today, so start-up picks the 15th.
        QTest::newRow("start-up: highest dated today or earlier") << "start" << "" << "20240315-000001";
        QTest::newRow("open an examination with empty state") << "open" << "20240312-000001"
                                                              << "20240312-000001";
        // Opening a booking or an unknown number finds nothing.
        QTest::newRow("open a booking") << "open" << "20240313-000001" << "";
        QTest::newRow("open an unknown number") << "open" << "20240313-000009" << "";
    }
    void navigation()
    {
        QFETCH(QString, op);
        QFETCH(QString, from);
        QFETCH(QString, expected);
        RecordsFixture f;
        // Rows: examinations on the 10th, the 12th (null state), the 15th and the 16th; bookings
        // on the 13th and the 17th.
        f.addRow(QStringLiteral("20240310-000001"), QStringLiteral("1"), QStringLiteral("2024-03-10"));
        f.addRow(QStringLiteral("20240312-000001"), QVariant(), QStringLiteral("2024-03-12"));
        f.addRow(QStringLiteral("20240313-000001"), QStringLiteral("0"), QStringLiteral("2024-03-13"));
        f.addRow(QStringLiteral("20240315-000001"), QStringLiteral("1"), QStringLiteral("2024-03-15"));
        f.addRow(QStringLiteral("20240316-000001"), QStringLiteral("1"), QStringLiteral("2024-03-16"));
        f.addRow(QStringLiteral("YY20240317-0001"), QStringLiteral("0"), QStringLiteral("2024-03-17"));
        // Something is open before the step, and stays open when the step finds nothing.
        QVERIFY(f.records.OpenPatient(QStringLiteral("20240315-000001")));

        bool found = false;
        if (op == QLatin1String("next"))
            found = f.records.ShowNextPatient(from);
        else if (op == QLatin1String("prev"))
            found = f.records.ShowPrevPatient(from);
        else if (op == QLatin1String("start"))
            found = f.records.ShowStartupPatient();
        else
            found = f.records.OpenPatient(from);

        // A failed step returns false and leaves the 15th open, in the records, in the current
        // record and in the fixture's current row.
        QCOMPARE(found, !expected.isEmpty());
        const QString open = expected.isEmpty() ? QStringLiteral("20240315-000001") : expected;
        QCOMPARE(f.records.currentExamNo(), open);
        QCOMPARE(f.records.currentRecord().jcbh, open);
        QCOMPARE(f.current.value(QStringLiteral("jcbh")).toString(), open);
    }

    void startupWithOnlyFutureOrBookingsFindsNothing()
    {
        RecordsFixture f;
        // Only a future examination and an earlier booking exist, so start-up finds nothing and no
        // examination is current.
        f.addRow(QStringLiteral("20240316-000001"), QStringLiteral("1"), QStringLiteral("2024-03-16"));
        f.addRow(QStringLiteral("20240314-000001"), QStringLiteral("0"), QStringLiteral("2024-03-14"));
        QVERIFY(!f.records.ShowStartupPatient());
        QCOMPARE(f.records.currentExamNo(), QString());
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRecordsStore)
#include "tst_records_store.moc"
