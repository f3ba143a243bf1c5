/*
 * Qt tests for the records entry panel and the helpers around it. One group of tests covers how
 * the panel behaves: the order of its controls, editability for each registration style, and Enter
 * and Down navigation. It also checks how requesting-doctor lists follow the department, when the
 * changed signal fires, and loading and clearing fields with dictionary defaults. Dictionary rows
 * are inserted into OtherParam with addDict before loadPickLists reads them. The rest checks how
 * report text is stored and shown: rich and plain copies, detection of plain text, and the
 * shortened read-only view of oversized text that still saves the original unchanged.
 */
#include "common/Dictionaries.h"
#include "common/MultiValuePicker.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamFormView.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

class TestRecordsEntryPanel : public QObject
{
    Q_OBJECT

private:
    // Each call adds one dictionary row. ParamDesc carries the department of a requesting doctor.
    // An IsDefault of "1" marks the value used when fields are cleared with defaults.
    static void addDict(sql::Database &db, const QString &name, const QString &value,
                        const QString &desc = {}, const QString &isDefault = {})
    {
        db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue, ParamDesc, IsDefault) "
                                  "VALUES (?, ?, ?, ?)"),
                   {name, value, desc, isDefault});
    }

private slots:
    // Entries are joined with a full-width comma, and an entry already present is not added again.
    // The match is by whole entry, so "胃" is still added to "胃炎" only if no entry equals it; here
    // the expected text shows it counts as present.
    void appendEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");
        QTest::newRow("into empty") << "" << "A" << "A";
        QTest::newRow("second entry") << "A" << "B" << QStringLiteral("A，B");
        QTest::newRow("already there") << QStringLiteral("A，B") << "A" << QStringLiteral("A，B");
        QTest::newRow("part of a longer entry") << QStringLiteral("胃炎") << QStringLiteral("胃")
                                                << QStringLiteral("胃炎");
    }
    void appendEntry()
    {
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(QString, expected);
        QCOMPARE(MultiValuePicker::AppendEntry(text, item), expected);

        // The same through a pick in the widget, which leaves the caret at the end.
        MultiValuePicker picker(QStringLiteral("EdtLCZD"), QStringLiteral("cmbLCZD"));
        picker.setItems({QStringLiteral("x"), item});
        picker.setText(text);
        // The caret is put at the start so the check below proves that a pick moves it to the end.
        picker.edit()->setCursorPosition(0);
        // Emitting activated(1) stands in for the user choosing item, since index 0 holds a filler
        // value.
        emit picker.picker()->activated(1);
        QCOMPARE(picker.text(), expected);
        QCOMPARE(picker.edit()->cursorPosition(), int(expected.size()));
        QVERIFY(!picker.edit()->hasSelectedText());
    }

    void controlsInEntryOrder()
    {
        TEntryPanel panel;
        QStringList names;
        for (QWidget *w : panel.entryOrder())
            names << w->objectName();
        // The expected order runs from the first field to the detail button, which is last.
        QCOMPARE(names, (QStringList{"cmbZB", "edtZYH", "EdtXM", "cmbXB", "EdtNl", "cmbNLDW", "cmbFB",
                                     "dtpJCRQ", "EdtJCBH", "cmbSQKS", "cmbSQYS", "EdtCWH", "EdtJCYS",
                                     "cmbJCYS", "EdtJCXM", "cmbJCXM", "EdtLCZD", "cmbLCZD",
                                     "sbDetailInfo"}));
        QCOMPARE(panel.findChild<QLineEdit *>(QStringLiteral("EdtJCYS")), panel.EdtJCYS);
        QCOMPARE(panel.cmbXB->currentText(), QStringLiteral("男"));
        // A new panel starts with four age units and with "男" and "自费" preselected.
        QCOMPARE(panel.cmbNLDW->count(), 4);
        QCOMPARE(panel.cmbFB->currentText(), QStringLiteral("自费"));
    }

    void editableByRegistrationStyle_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("registration on the main window") << true;
        QTest::newRow("registration in the list") << false;
    }
    // With registration on the main window, the listed controls are enabled and the line edits are
    // writable. Otherwise they are disabled and read-only. Either way the examination number stays
    // read-only, the date stays enabled, and the detail button is shown only when editing is on.
    void editableByRegistrationStyle()
    {
        QFETCH(bool, on);
        TEntryPanel panel;
        panel.SetEntryFieldsEditable(on);
        for (QWidget *w : std::initializer_list<QWidget *>{panel.cmbZB, panel.edtZYH, panel.EdtXM,
                 panel.cmbXB, panel.EdtNl, panel.cmbNLDW, panel.cmbFB, panel.cmbSQKS, panel.cmbSQYS,
                 panel.EdtCWH, panel.cmbJCYS, panel.EdtLCZD, panel.cmbLCZD, panel.EdtJCXM, panel.cmbJCXM})
            QVERIFY2(w->isEnabled() == on, qPrintable(w->objectName()));
        for (QLineEdit *e : {panel.edtZYH, panel.EdtXM, panel.EdtNl, panel.EdtCWH, panel.EdtLCZD,
                             panel.EdtJCXM, panel.EdtJCYS})
            QVERIFY2(e->isReadOnly() == !on, qPrintable(e->objectName()));
        QVERIFY(panel.EdtJCBH->isReadOnly());
        QVERIFY(panel.dtpJCRQ->isEnabled());
        QCOMPARE(panel.sbDetailInfo->isVisibleTo(&panel), on);
    }

    void enterMovesThroughTheFields()
    {
        TEntryPanel panel;
        panel.SetEntryFieldsEditable(true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // The key goes to whatever holds focus after setFocus, which may be a child widget, and
        // the widget focused afterwards is returned.
        const auto press = [](QWidget *w, Qt::Key key) {
            w->setFocus();
            QTest::keyClick(QApplication::focusWidget(), key);
            return QApplication::focusWidget();
        };
        QCOMPARE(press(panel.edtZYH, Qt::Key_Return), panel.EdtXM);
        QCOMPARE(press(panel.EdtXM, Qt::Key_Down), panel.cmbXB);
        QCOMPARE(press(panel.cmbXB, Qt::Key_Return), panel.EdtNl);
        QCOMPARE(press(panel.dtpJCRQ, Qt::Key_Return), panel.cmbSQKS);
        QCOMPARE(press(panel.EdtJCYS, Qt::Key_Return), panel.EdtLCZD);
        // In the two multi-value edits, Return keeps focus where it is instead of moving on.
        QCOMPARE(press(panel.EdtJCXM, Qt::Key_Return), panel.EdtJCXM);
        QCOMPARE(press(panel.EdtLCZD, Qt::Key_Return), panel.EdtLCZD);
        // Focus colour of the plain edits.
        panel.EdtCWH->setFocus();
        // A focused plain edit takes the tooltip base colour and returns to white when focus
        // leaves.
        QCOMPARE(panel.EdtCWH->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::ToolTipBase));
        panel.EdtXM->setFocus();
        QCOMPARE(panel.EdtCWH->palette().color(QPalette::Base), QColor(Qt::white));
        // Down in a multi-value edit whose picker is disabled does nothing.
        panel.cmbJCXM->setEnabled(false);
        // With its picker disabled, Down in a multi-value edit leaves focus unchanged.
        QCOMPARE(press(panel.EdtJCXM, Qt::Key_Down), panel.EdtJCXM);
    }

    void requestingDoctorsFollowTheDepartment()
    {
        testing::RecordsFixture f;
        addDict(f.db, QStringLiteral("科别"), QStringLiteral("外科"));
        addDict(f.db, QStringLiteral("科别"), QStringLiteral("内科"));
        addDict(f.db, QStringLiteral("申请医师"), QStringLiteral("王医生"), QStringLiteral("外科"));
        addDict(f.db, QStringLiteral("申请医师"), QStringLiteral("李医生"), QStringLiteral("内科"));
        TEntryPanel panel;
        panel.SetEntryFieldsEditable(true);
        panel.loadPickLists(f.db);
        // With no department chosen yet, every requesting doctor is listed.
        QCOMPARE(panel.cmbSQYS->count(), 2);

        panel.cmbSQKS->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is emitted to act as the user's
        // choice of 内科, the second department inserted. This narrows the doctors to that
        // department's one.
        emit panel.cmbSQKS->activated(1);
        QCOMPARE(panel.cmbSQYS->count(), 1);
        QCOMPARE(panel.cmbSQYS->itemText(0), QStringLiteral("李医生"));

        // Typed text that matches no department brings back the full doctor list.
        QTest::keyClicks(panel.cmbSQKS->lineEdit(), QStringLiteral("x"));
        QCOMPARE(panel.cmbSQKS->currentText(), QStringLiteral("内科x"));
        QCOMPARE(panel.cmbSQYS->count(), 2);
    }

    void changedOnlyForTheUsersChanges()
    {
        TEntryPanel panel;
        panel.SetEntryFieldsEditable(true);
        QSignalSpy changed(&panel, &TEntryPanel::changed);
        ExamEntryFields fields;
        fields.xm = QStringLiteral("张三");
        fields.sqks = QStringLiteral("外科");
        fields.jcsj = QDate(2024, 3, 1);
        panel.loadFields(QStringLiteral("20240301-000001"), fields);
        // Loading and clearing are done by code and emit nothing; only typing and a picked entry
        // raise changed.
        panel.ClearEntryFields(QStringLiteral("20240315-000001"), {});
        QCOMPARE(changed.size(), 0);
        QTest::keyClicks(panel.EdtXM, QStringLiteral("a"));
        QVERIFY(changed.size() >= 1);
        const int before = changed.size();
        panel.pickJCXM->appendPicked(QStringLiteral("乳腺"));
        QVERIFY(changed.size() > before);
    }

    void loadAndGiveBack()
    {
        TEntryPanel panel;
        panel.SetEntryFieldsEditable(true);
        ExamEntryFields fields;
        // A value outside the combo's items is kept and given back as typed.
        fields.zb = QStringLiteral("急诊"); // not one of the items: shown as typed
        fields.xm = QStringLiteral("张三");
        fields.nl = QStringLiteral("42");
        fields.jcys = QStringLiteral("王医生，李医生");
        fields.jcsj = QDate(2024, 3, 1);
        panel.loadFields(QStringLiteral("20240301-000001"), fields);
        const ExamEntryFields back = panel.fields();
        QCOMPARE(back.zb, fields.zb);
        QCOMPARE(back.xm, fields.xm);
        QCOMPARE(back.jcys, fields.jcys);
        QCOMPARE(back.jcsj, fields.jcsj);
        QCOMPARE(panel.EdtJCBH->text(), QStringLiteral("20240301-000001"));

        // A row without a date shows today, never the date left from the previous examination.
        fields.jcsj = QDate();
        panel.loadFields(QStringLiteral("20240301-000002"), fields);
        QCOMPARE(panel.fields().jcsj, QDate::currentDate());
    }

    void clearingForANewExamination()
    {
        testing::RecordsFixture f;
        addDict(f.db, QStringLiteral("费用类别"), QStringLiteral("医保"), {}, QStringLiteral("1"));
        addDict(f.db, QStringLiteral("诊别"), QStringLiteral("门诊"));
        addDict(f.db, QStringLiteral("诊别"), QStringLiteral("住院"), {}, QStringLiteral("1"));
        addDict(f.db, QStringLiteral("检查部位"), QStringLiteral("双乳"), {}, QStringLiteral("1"));
        addDict(f.db, QStringLiteral("科别"), QStringLiteral("外科"), {}, QStringLiteral("1"));
        addDict(f.db, QStringLiteral("申请医师"), QStringLiteral("王医生"), QStringLiteral("外科"));
        addDict(f.db, QStringLiteral("申请医师"), QStringLiteral("赵医生"), {}, QStringLiteral("1"));
        TEntryPanel panel;
        panel.SetEntryFieldsEditable(true);
        panel.loadPickLists(f.db);
        panel.EdtXM->setText(QStringLiteral("旧"));

        // Clearing with these defaults fills the fee type, visit type, body part, department and
        // requesting doctor from the dictionary rows marked "1". It also puts "doc" in the
        // examining-doctor edit and disables its picker.
        EntryDefaults defaults{true, LoadDictDefaultValues(f.db), true, QStringLiteral("doc")};
        panel.ClearEntryFields(QStringLiteral("20240315-000001"), defaults);
        QCOMPARE(panel.EdtXM->text(), QString());
        QCOMPARE(panel.cmbXB->currentText(), QString());
        QCOMPARE(panel.cmbFB->currentText(), QStringLiteral("医保"));
        QCOMPARE(panel.cmbZB->currentText(), QStringLiteral("住院"));
        QCOMPARE(panel.cmbSQKS->currentText(), QStringLiteral("外科"));
        // The default requesting doctor, although not one of the default department's.
        QCOMPARE(panel.cmbSQYS->currentText(), QStringLiteral("赵医生"));
        QCOMPARE(panel.EdtJCXM->text(), QStringLiteral("双乳"));
        QCOMPARE(panel.EdtJCYS->text(), QStringLiteral("doc"));
        QVERIFY(!panel.cmbJCYS->isEnabled());
        QCOMPARE(panel.EdtJCBH->text(), QStringLiteral("20240315-000001"));

        // Clearing with empty defaults leaves those combos and the body part blank.
        panel.ClearEntryFields(QStringLiteral("20240315-000002"), {});
        QCOMPARE(panel.cmbFB->currentText(), QString());
        QCOMPARE(panel.EdtJCXM->text(), QString());
    }

    void reportTextCopies()
    {
        QTextDocument empty;
        // An empty document is stored as empty strings, not as an HTML skeleton.
        QCOMPARE(StoredRichText(empty), QString());
        QCOMPARE(StoredPlainText(empty), QString());
        QTextDocument two;
        two.setPlainText(QStringLiteral("第一行\n第二行"));
        // The plain copy ends every line, including the last, with CRLF.
        QCOMPARE(StoredPlainText(two), QStringLiteral("第一行\r\n第二行\r\n"));
        QTextDocument back;
        back.setHtml(StoredRichText(two));
        // The rich copy loaded as HTML gives back the same plain text.
        QCOMPARE(back.toPlainText(), two.toPlainText());
    }

    // A stored text is shown as rich text only when it is rich text: plain text left by older
    // tools keeps its line breaks and its "<" instead of being parsed as HTML.
    void loadStoredReportText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("bold");
        QTest::newRow("empty column") << QString() << QString() << false;
        QTest::newRow("rich text") << QStringLiteral("<html><body><p><b>结节</b></p></body></html>")
                                   << QStringLiteral("结节") << true;
        QTest::newRow("plain lines") << QStringLiteral("第一行\n第二行")
                                     << QStringLiteral("第一行\n第二行") << false;
        QTest::newRow("plain with a less-than sign")
            << QStringLiteral("大小 3<5 cm & 边界清") << QStringLiteral("大小 3<5 cm & 边界清") << false;
    }
    void loadStoredReportText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, bold);
        QTextEdit editor;
        // The editor starts with another patient's text, so each row proves the old text is
        // replaced, even by an empty column.
        editor.setPlainText(QStringLiteral("上一位患者"));
        LoadStoredRichText(&editor, stored);
        QCOMPARE(editor.toPlainText(), shown);
        QTextCursor cursor(editor.document());
        // charFormat reports the character before the cursor, so moving one step reads the first
        // character's weight.
        cursor.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(cursor.charFormat().fontWeight() >= QFont::Bold, bold);
        // A null editor is accepted and ignored.
        LoadStoredRichText(nullptr, stored); // an editor not built yet is passed over
    }

    // A text no report holds (one word of megabytes, from a damaged or crafted file) is shown
    // without freezing the window: a long word wraps anywhere, a huge text is shown shortened and
    // read-only. Saving gives back the stored text unchanged, and the next examination's text
    // finds the editor as it was. The editor is shown and painted, which is where the layout
    // work is done.
    void oversizedReportText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shortened");
        QTest::addColumn<bool>("wrapsAnywhere");
        // One unbroken 6 MiB word, given both inside HTML and as plain text, is long enough to be
        // shortened.
        const QString word(6 * 1024 * 1024, QLatin1Char('x'));
        QTest::newRow("6 MB word, rich text")
            << QStringLiteral("<html><body><p><b>") + word + QStringLiteral("</b></p></body></html>") << true << true;
        QTest::newRow("6 MB word, plain") << word << true << true;
        // A 30000-letter word is shown in full but still wraps anywhere.
        QTest::newRow("30000-letter word") << QString(30000, QLatin1Char('y')) << false << true;
        QString sentences;
        for (int i = 0; i < 20000; ++i)
            sentences += QStringLiteral("左乳外上象限 见片状高温区，");
        // Twenty thousand 14-character sentences make 280,000 characters with spaces and commas.
        // That is shortened, but word-boundary wrapping is kept.
        QTest::newRow("long ordinary text") << sentences << true << false;
    }
    void oversizedReportText()
    {
        QFETCH(QString, stored);
        QFETCH(bool, shortened);
        QFETCH(bool, wrapsAnywhere);
        QTextEdit editor;
        editor.resize(400, 300);
        LoadStoredRichText(&editor, stored);
        // The extra 100 characters leave room for the note appended to a shortened view.
        QVERIFY2(editor.document()->characterCount() <= ReportShownLimit + 100,
                 qPrintable(QString::number(editor.document()->characterCount())));
        QCOMPARE(editor.wordWrapMode() == QTextOption::WrapAnywhere, wrapsAnywhere);
        QCOMPARE(editor.isReadOnly(), shortened);
        QCOMPARE(editor.toPlainText().endsWith(QStringLiteral("只显示了前100000个字）")), shortened);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Grabbing paints the editor, which forces the layout work to run.
        QVERIFY(!editor.grab().isNull());

        QTextDocument original;
        // The reference document is built the same way the loader decides between rich and plain
        // text.
        if (Qt::mightBeRichText(stored))
            original.setHtml(stored);
        else
            original.setPlainText(stored);
        // A shortened view saves the stored string unchanged instead of the shortened text; an
        // unshortened one shows the whole text.
        if (shortened)
            QCOMPARE(StoredRichText(*editor.document()), stored);
        else
            QCOMPARE(editor.toPlainText(), original.toPlainText());
        // The plain copy always comes from the full original text.
        QCOMPARE(StoredPlainText(*editor.document()), StoredPlainText(original));

        // The next load restores word-boundary wrapping and an editable editor.
        LoadStoredRichText(&editor, QStringLiteral("<p>下一位</p>"));
        QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QVERIFY(!editor.isReadOnly());
        QCOMPARE(StoredPlainText(*editor.document()), QStringLiteral("下一位\r\n"));
    }

    // A shortened view replaced by other means (cleared for a new examination) leaves an editor
    // the user can type in, whose text is what is saved.
    void shortenedViewReplaced()
    {
        QTextEdit editor;
        LoadStoredRichText(&editor, QString(ReportShownLimit + 10, QLatin1Char('z')));
        QVERIFY(editor.isReadOnly());
        // Clearing a shortened view makes it editable again, and its saved rich text is then empty
        // rather than the hidden original.
        editor.clear();
        QVERIFY(!editor.isReadOnly());
        QCOMPARE(StoredRichText(*editor.document()), QString());
        editor.insertPlainText(QStringLiteral("新的所见"));
        QCOMPARE(StoredPlainText(*editor.document()), QStringLiteral("新的所见\r\n"));
    }
};

QTEST_MAIN(TestRecordsEntryPanel)
#include "tst_records_entry_panel.moc"
