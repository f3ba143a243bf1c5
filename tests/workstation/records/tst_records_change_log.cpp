/*
 * Tests the report change log from three sides: the order in which LoadReportChangeLog returns
 * rows, the messages ShowReportChangeLog gives when there is nothing to show, and the
 * TFrmPatientInfoChgLog window. Each test builds its own Fixture on the main window fixture. It
 * fills the log either through real saves or through addLog, which writes rows directly. The
 * window's grid selection drives its two read-only text panes, so tests load rows with setRows and
 * then move the current cell.
 */
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/UPatientInfoChgLog.h"
#include "workstation/reports/UReportPanel.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// The report change log: which rows it lists, in which order, and what it shows of each.
class TestRecordsChangeLog : public QObject
{
    Q_OBJECT

    struct Fixture : testing::MainWindowFixture
    {
        // Writes one log row directly, without a save. The diagnosis column is derived from the
        // user, e.g. user 甲 gives "诊断 甲", so a test can tell which row the diagnosis pane is
        // showing.
        void addLog(const QString &jcbh, const QString &user, const QString &time, const QString &cssj)
        {
            dm->ADOConMain.execute(QStringLiteral("INSERT INTO PatientInfoChgLog (jcbh, UserName, "
                                                  "ChgTime, cssj, csyj) VALUES (?, ?, ?, ?, ?)"),
                                   {jcbh, user, time, cssj, QStringLiteral("诊断 ") + user});
        }
    };

private slots:
    // 乙 and 丙 share 10:30, so the expected order 丙, 乙, 甲 means newest ChgTime first and, at equal
    // times, the later inserted row first.
    void newestFirstAndTieBrokenByInsertion()
    {
        Fixture f;
        const QString exam = QStringLiteral("20240315-000001");
        f.addLog(exam, QStringLiteral("甲"), QStringLiteral("2024-03-15 09:00:00"), QStringLiteral("一"));
        f.addLog(exam, QStringLiteral("乙"), QStringLiteral("2024-03-15 10:30:00"), QStringLiteral("二"));
        f.addLog(exam, QStringLiteral("丙"), QStringLiteral("2024-03-15 10:30:00"), QStringLiteral("三"));
        // This row is the newest of all but belongs to another examination, so it must not appear
        // in the result.
        f.addLog(QStringLiteral("20240315-000002"), QStringLiteral("丁"),
                 QStringLiteral("2024-03-16 08:00:00"), QStringLiteral("其他"));

        const sql::ResultSet rows = LoadReportChangeLog(f.dm->ADOConMain, exam);
        QStringList users;
        for (int r = 0; r < rows.size(); ++r)
            users << rows.value(r, QStringLiteral("UserName")).toString();
        QCOMPARE(users, (QStringList{QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲")}));
    }

    void messagesWhenThereIsNothingToShow()
    {
        Fixture f;
        // No examination open: the command refuses.
        f.main->mxbReportChgLog->click();
        // The click with no open examination gives exactly one message and opens nothing.
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text,
                 QStringLiteral("错误，没有选择患者，此时无法查看患者诊断报告修改记录！"));

        // An open examination saved only once has no log: the message and no window.
        f.services.messages.shown.clear();
        // A freshly registered examination has been written once and has no log row yet.
        f.main->recordCommands->registerExam();
        bool opened = false;
        // The callback receives the window instead of showing it modally, so the test only records
        // whether a window would have opened.
        ShowReportChangeLog(f.dm->ADOConMain, f.main->FCurrentExamNo,
                            [&opened](TFrmPatientInfoChgLog &) { opened = true; });
        QVERIFY(!opened);
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text, QStringLiteral("该患者的诊断报告尚无修改记录！"));

        // An empty number does nothing at all.
        f.services.messages.shown.clear();
        // With an empty number there is neither a message nor a callback.
        ShowReportChangeLog(f.dm->ADOConMain, QString(), [&opened](TFrmPatientInfoChgLog &) { opened = true; });
        QVERIFY(!opened);
        QVERIFY(f.services.messages.shown.isEmpty());
    }

    void savesLeaveEarlierTextsThatTheWindowShows()
    {
        Fixture f;
        // The log row records this user name, which the grid's first column must show.
        f.main->recordCommands->setUserName(QStringLiteral("admin")); // as the login does
        f.main->recordCommands->registerExam();
        // A numeric age lets saveExam pass its age check, which rejects empty or non-numeric ages.
        f.main->entryPanel->EdtNl->setText(QStringLiteral("45"));
        QTextEdit *findings = f.main->reportPanel->reCSSJ();
        findings->setHtml(QStringLiteral("<p><b>第一次</b>所见</p>"));
        f.main->recordCommands->markChanged();
        // The first save has no earlier text to keep.
        QVERIFY(f.main->recordCommands->saveExam());
        findings->setHtml(QStringLiteral("<p>第二次所见</p>"));
        f.main->recordCommands->markChanged();
        // The second save replaces the findings, so exactly one log row appears, holding the
        // first, bold text rather than the current one.
        QVERIFY(f.main->recordCommands->saveExam());

        QStringList seen;
        bool bold = false;
        // Handles the modal dialog that the click opens, inspecting it before it is closed.
        testing::OnNextModal([&](QDialog *d) {
            auto *log = qobject_cast<TFrmPatientInfoChgLog *>(d);
            QVERIFY(log);
            QCOMPARE(log->windowTitle(), QStringLiteral("患者诊断报告修改记录"));
            QCOMPARE(log->DBG1->rowCount(), 1);
            QCOMPARE(log->DBG1->item(0, 0)->text(), QStringLiteral("admin"));
            seen << log->reCSSJ->toPlainText().trimmed();
            // The cursor starts before the first character; after one step charFormat reports the
            // format of 第, which was inside the <b> element.
            QTextCursor c(log->reCSSJ->document());
            c.movePosition(QTextCursor::NextCharacter);
            bold = c.charFormat().fontWeight() == QFont::Bold;
        });
        f.main->mxbReportChgLog->click();
        QCOMPARE(seen, QStringList{QStringLiteral("第一次所见")});
        QVERIFY2(bold, "the earlier text keeps its formatting");
    }

    void movingThroughTheGridShowsEachRow()
    {
        Fixture f;
        const QString exam = QStringLiteral("20240315-000001");
        f.addLog(exam, QStringLiteral("甲"), QStringLiteral("2024-03-15 09:00:00"), QStringLiteral("<p>旧</p>"));
        f.addLog(exam, QStringLiteral("乙"), QStringLiteral("2024-03-15 10:00:00"), QStringLiteral("纯文本"));
        // The window is built directly rather than through the command, so the test can drive its
        // grid.
        TFrmPatientInfoChgLog log;
        log.setRows(LoadReportChangeLog(f.dm->ADOConMain, exam));
        // Row 0 is the newest entry (乙), and its plain-text findings show unchanged.
        QCOMPARE(log.reCSSJ->toPlainText(), QStringLiteral("纯文本"));
        QCOMPARE(log.reCSYJ->toPlainText(), QStringLiteral("诊断 乙"));
        // Selecting row 1 switches both panes to 甲; the stored "<p>旧</p>" is rendered as HTML, so
        // its plain text is 旧.
        log.DBG1->setCurrentCell(1, 0);
        QCOMPARE(log.reCSSJ->toPlainText(), QStringLiteral("旧"));
        QCOMPARE(log.reCSYJ->toPlainText(), QStringLiteral("诊断 甲"));
        QVERIFY(log.reCSSJ->isReadOnly() && log.reCSYJ->isReadOnly());

        // An earlier findings text is read as the report editor shows it, wrapped, not along
        // one line that has to be scrolled sideways.
        f.addLog(exam, QStringLiteral("丙"), QStringLiteral("2024-03-15 11:00:00"),
                 QStringLiteral("双侧乳腺红外图像对称，").repeated(20));
        // Reloading puts the new 11:00 entry for 丙 in row 0, so the findings pane now shows the
        // long text.
        log.setRows(LoadReportChangeLog(f.dm->ADOConMain, exam));
        log.show();
        // Layout and scroll ranges only mean something once the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        // A horizontal maximum of 0 means no sideways scrolling; a document taller than three
        // lines confirms that the text wrapped.
        QCOMPARE(log.reCSSJ->horizontalScrollBar()->maximum(), 0);
        QVERIFY(log.reCSSJ->document()->size().height() > 3 * log.reCSSJ->fontMetrics().height());
    }
};

// QTEST_MAIN provides a QApplication, which the widgets need.
QTEST_MAIN(TestRecordsChangeLog)
#include "tst_records_change_log.moc"
