// The registered-patient list: its search, its status texts and colours, and the registration and
// editing of examinations through the registration dialog.
#include "common/UPatientInfo.h"
#include "tests/support/FakeMessageService.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/UShowRegedPatient.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

class TestRecordsRegisteredList : public QObject
{
    Q_OBJECT

    struct Fixture : testing::RecordsFixture
    {
        // A member of the fixture, so it lives as long as each test's Fixture; texts() reads the
        // messages it recorded as shown.
        testing::ScopedServices services;

        // An examination with its name and examined mark.
        void exam(const char *jcbh, const char *jcsj, const QString &xm, const char *jcf,
                  const char *zt1 = "1")
        {
            // addRow takes no mark, so jcf is written afterwards by number; zt1 defaults to "1",
            // and fill passes "0" for its booking row.
            addRow(QLatin1String(jcbh), QString::fromLatin1(zt1), QLatin1String(jcsj), xm);
            db.execute(QStringLiteral("UPDATE PatientInfo SET jcf = ? WHERE jcbh = ?"),
                       {QString::fromUtf8(jcf), QLatin1String(jcbh)});
        }
        // Texts of all messages recorded so far, in stored order; tests compare the whole list, so
        // an extra or a missing message fails them.
        QStringList texts() const
        {
            QStringList out;
            for (const auto &m : services.messages.shown)
                out << m.text;
            return out;
        }
    };

    // Takes jcbh of each grid row from top to bottom, so comparisons check the order of the list
    // as well as its rows.
    static QStringList listed(const TFrmShowRegedPatient &list)
    {
        QStringList out;
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.gridValue(r, QStringLiteral("jcbh")).toString();
        return out;
    }

    // Four days of examinations, a booking, and names a quoted or pasted SQL text would break on.
    static void fill(Fixture &f)
    {
        // Rows dated the 9th and the 13th lie one day outside the 10–12 range that the search
        // tests use; the 11th holds two examinations and a booking (state "0") that no search row
        // expects to see.
        f.exam("20240309-000001", "2024-03-09", QStringLiteral("早一天"), "已检");
        f.exam("20240310-000001", "2024-03-10", QStringLiteral("O'Neil"), "未检");
        f.exam("20240311-000001", "2024-03-11", QStringLiteral("王小明"), "已检");
        f.exam("20240312-000001", "2024-03-12", QStringLiteral("小王"), "未检");
        f.exam("20240313-000001", "2024-03-13", QStringLiteral("晚一天"), "未检");
        f.exam("YY20240311-0001", "2024-03-11", QStringLiteral("王预约"), "未检", "0");
        // Added last, so it is the newest registration and heads the sorted lists although it is
        // dated the 11th; its name holds the % and _ characters.
        f.exam("20240311-000002", "2024-03-11", QStringLiteral("100%_王"), "已检");
    }

private slots:
    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mark"); // 0 全部, 1 未检, 2 已检
        QTest::addColumn<QStringList>("expected");
        // The end day is included whole, the day after it is not; newest registration first.
        QTest::newRow("range") << "" << 0
            << QStringList{"20240311-000002", "20240312-000001", "20240311-000001", "20240310-000001"};
        // Mark 1 keeps the rows marked 未检 within the range; the booking is also 未检 but is still
        // absent.
        QTest::newRow("not examined") << "" << 1 << QStringList{"20240312-000001", "20240310-000001"};
        QTest::newRow("examined") << "" << 2 << QStringList{"20240311-000002", "20240311-000001"};
        // 王 matches at the end of 100%_王 and 小王 and at the start of 王小明; 王预约 is a booking and
        // stays out.
        QTest::newRow("name anywhere") << "王" << 0
            << QStringList{"20240311-000002", "20240312-000001", "20240311-000001"};
        // Expects the surrounding spaces to be dropped and the apostrophe to be matched as a plain
        // character.
        QTest::newRow("quote in the name") << " O'Neil " << 0 << QStringList{"20240310-000001"};
        // % and _ are expected to match only themselves, so only 100%_王 holds the text 0%_.
        QTest::newRow("wildcards are letters") << "0%_" << 0 << QStringList{"20240311-000002"};
        QTest::newRow("name and mark") << "王" << 1 << QStringList{"20240312-000001"};
        // No match gives an empty list plus the one message that search() checks.
        QTest::newRow("nothing") << "张" << 0 << QStringList{};
    }
    void search()
    {
        QFETCH(QString, name);
        QFETCH(int, mark);
        QFETCH(QStringList, expected);
        Fixture f;
        fill(f);
        // Empty defaults, so no entry defaults apply to the list.
        TFrmShowRegedPatient list(f.db, f.records, {});
        list.dtpStartTime->setDate(QDate(2024, 3, 10));
        list.dtpEndTime->setDate(QDate(2024, 3, 12));
        list.EdtXM->setText(name);
        // The index follows the mapping noted at the mark column.
        list.cmbJCF->setCurrentIndex(mark);
        list.sbOK->click();
        QCOMPARE(listed(list), expected);
        // Exactly one message, and only when nothing is found; a hit shows none.
        QCOMPARE(f.texts(), expected.isEmpty()
                                ? QStringList{"查询不到您指定的患者登记信息，请您修改查询条件！"}
                                : QStringList{});
    }

    void showingListsTodayWithStatusAndColours()
    {
        Fixture f;
        fill(f);
        f.exam("20240315-000001", "2024-03-15", QStringLiteral("今天甲"), "未检");
        f.exam("20240315-000002", "2024-03-15", QStringLiteral("今天乙"), "已检");
        f.exam("20240316-000001", "2024-03-16", QStringLiteral("明天"), "未检");
        // With no search run, show() is expected to list today's rows only: today is the 15th, so
        // 今天甲 and 今天乙 are listed while 明天 and the fill rows are not.
        TFrmShowRegedPatient list(f.db, f.records, {});
        list.show();
        QCOMPARE(list.windowTitle(), QStringLiteral("已登记患者信息"));
        QCOMPARE(listed(list).size(), 2);
        QCOMPARE(list.statusText(), QStringLiteral("共查找到2位符合条件的患者"));
        // Moving the current row changes the status text to the row's position, counted from 1.
        list.DBG1->setCurrentIndex(list.DBG1->model()->index(1, 1));
        QCOMPARE(list.statusText(), QStringLiteral("第2位患者,共2位。"));

        // Fifty-two columns, titled where a title is given, the column name elsewhere.
        QAbstractItemModel *model = list.DBG1->model();
        // Hidden columns are skipped, so the indices below count visible columns only.
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            if (!list.DBG1->isColumnHidden(c))
                titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles.size(), 52);
        QCOMPARE(titles.mid(0, 4), (QStringList{"编号", "检查号", "检查否", "姓名"}));
        // Visible column 10 is expected to have an empty title.
        QCOMPARE(titles.at(10), QString());
        QCOMPARE(titles.at(13), QStringLiteral("送检医院"));
        // A column without a title is headed by its own name, as jcys and YaoWu show.
        QCOMPARE(titles.at(21), QStringLiteral("jcys"));
        QCOMPARE(titles.last(), QStringLiteral("YaoWu"));

        // Names never saved on the main window are red and bold; every second row is shaded.
        int nameColumn = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("姓名"))
                nameColumn = c;
        for (int r = 0; r < 2; ++r) {
            const QModelIndex name = model->index(r, nameColumn);
            const bool notExamined = list.gridValue(r, QStringLiteral("jcf")).toString() == QStringLiteral("未检");
            // Colour and weight follow each row's jcf value, whichever of the two rows holds which
            // mark.
            QCOMPARE(name.data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), notExamined);
            QCOMPARE(name.data(Qt::FontRole).value<QFont>().bold(), notExamined);
            // Row 1 gets the light grey, row 0 gets no background, which reads back as an invalid
            // QColor.
            QCOMPARE(model->index(r, 1).data(Qt::BackgroundRole).value<QColor>(),
                     r == 1 ? QColor(238, 238, 238) : QColor());
        }

        // An empty list chooses nothing.
        list.dtpStartTime->setDate(QDate(2020, 1, 1));
        // A 2020 range matches none of the rows, so the list is empty.
        list.dtpEndTime->setDate(QDate(2020, 1, 1));
        list.sbOK->click();
        list.sbSelect->click();
        // Choosing on an empty list is expected to leave the window open.
        QVERIFY(list.isVisible());
    }

    // A new registration takes today's number, its folders and the dialog's fields; a failure to
    // number it stores nothing.
    void newRegistration()
    {
        Fixture f;
        fill(f);
        // Two choices for 检查室, only one of them flagged with IsDefault '1'.
        f.db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue, IsDefault) VALUES "
                                    "('检查室', '一室', '1'), ('检查室', '二室', '0')"));
        EntryDefaults defaults;
        defaults.useDictDefaults = true;
        // Both this name=value entry and the IsDefault flag point at 一室, which the dialog's room
        // box is expected to show.
        defaults.dictDefaults = {QStringLiteral("检查室=一室")};
        // With doctorIsUser set, the doctor field is expected to take userName and be read-only.
        defaults.doctorIsUser = true;
        defaults.userName = QStringLiteral("李医生");
        TFrmShowRegedPatient list(f.db, f.records, defaults);
        list.show();
        QString caption, room;
        bool doctorLocked = false;
        // Runs in place of the modal dialog: it records what the dialog shows, fills in name and
        // age, and accepts without user input.
        list.setDialogRunner([&](TFrmPatientInfo &d) {
            caption = d.windowTitle();
            room = qobject_cast<QComboBox *>(d.control(QStringLiteral("cmbJCS")))->currentText();
            doctorLocked = qobject_cast<QLineEdit *>(d.control(QStringLiteral("EdtJCYS")))->isReadOnly();
            qobject_cast<QLineEdit *>(d.control(QStringLiteral("EdtXM")))->setText(QStringLiteral("赵六"));
            qobject_cast<QLineEdit *>(d.control(QStringLiteral("EdtNL")))->setText(QStringLiteral("40"));
            return int(QDialog::Accepted);
        });
        // Opens the registration dialog through the runner and stores the result once it is
        // accepted.
        list.sbNewPatient->click();
        QCOMPARE(caption, QStringLiteral("患者资料登记"));
        QCOMPARE(room, QStringLiteral("一室"));
        QVERIFY(doctorLocked);

        // No fill row is dated the 15th, so today's first serial is expected.
        const QString number = QStringLiteral("20240315-000001");
        QCOMPARE(f.column(number, QStringLiteral("xm")).toString(), QStringLiteral("赵六"));
        QCOMPARE(f.column(number, QStringLiteral("nl")).toInt(), 40);
        QCOMPARE(f.column(number, QStringLiteral("jcs")).toString(), QStringLiteral("一室"));
        // jcys is filled from userName although the runner never typed it.
        QCOMPARE(f.column(number, QStringLiteral("jcys")).toString(), QStringLiteral("李医生"));
        QCOMPARE(f.column(number, QStringLiteral("jcsj")).toString(), QStringLiteral("2024-03-15"));
        QCOMPARE(f.column(number, QStringLiteral("ZT1")).toString(), QStringLiteral("1"));
        QCOMPARE(f.column(number, QStringLiteral("jcf")).toString(), QStringLiteral("未检"));
        for (const char *folder : {"picdir", "VideoDir"})
            QVERIFY(QFileInfo(f.column(number, QLatin1String(folder)).toString()).isDir());
        // Listed (today's list), and the main window's examination is untouched.
        QCOMPARE(listed(list), QStringList{number});
        // Registering from the list leaves the records' current examination unset and shows no
        // message.
        QVERIFY(f.records.currentExamNo().isEmpty());
        QVERIFY(f.texts().isEmpty());

        // The day's highest number cannot be read: no number, nothing stored.
        f.addRow(QStringLiteral("20240315-00000x"));
        list.sbNewPatient->click();
        QCOMPARE(f.texts(), QStringList{"错误，获取检查编号失败，无法保存预约登记记录。"});
        // Still only one 赵六 row, because the failed attempt stored nothing.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo WHERE xm = '赵六'")).toInt(), 1);
    }

    void editKeepsTheRow()
    {
        Fixture f;
        fill(f);
        TFrmShowRegedPatient list(f.db, f.records, {});
        list.dtpStartTime->setDate(QDate(2024, 3, 10));
        list.dtpEndTime->setDate(QDate(2024, 3, 12));
        list.sbOK->click();
        // Row 2 of the range's newest-first order (20240311-000002, 20240312-000001,
        // 20240311-000001, 20240310-000001).
        list.DBG1->setCurrentIndex(list.DBG1->model()->index(2, 1));
        QCOMPARE(list.currentExamNumber(), QStringLiteral("20240311-000001"));
        QString caption, shownName;
        list.setDialogRunner([&](TFrmPatientInfo &d) {
            caption = d.windowTitle();
            auto *name = qobject_cast<QLineEdit *>(d.control(QStringLiteral("EdtXM")));
            shownName = name->text();
            name->setText(QStringLiteral("王大明"));
            return int(QDialog::Accepted);
        });
        // Editing opens the same dialog with the chosen row's data and a different title.
        list.sbEditPatient->click();
        QCOMPARE(caption, QStringLiteral("请您修改患者资料"));
        QCOMPARE(shownName, QStringLiteral("王小明"));
        QCOMPARE(f.column(QStringLiteral("20240311-000001"), QStringLiteral("xm")).toString(),
                 QStringLiteral("王大明"));
        // After saving, the selection stays on the edited number and row 2 shows the new name, so
        // the refresh keeps the row in its place.
        QCOMPARE(list.currentExamNumber(), QStringLiteral("20240311-000001"));
        QCOMPARE(list.gridValue(2, QStringLiteral("xm")).toString(), QStringLiteral("王大明"));
        QVERIFY(f.texts().isEmpty());
    }
};

// QTEST_MAIN provides the application object that the list widget needs.
QTEST_MAIN(TestRecordsRegisteredList)
#include "tst_records_registered_list.moc"
