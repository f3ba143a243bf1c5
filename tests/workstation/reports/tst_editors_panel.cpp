/*
 * Qt Test suite for TReportPanel. It puts the panel in a window beside a plain line edit and
 * installs fake colour-dialog and input-method services through Services(). It then drives the
 * panel's buttons, combos, keys and context menu, and checks the three editors' text, character
 * formats, selection and focus. init builds a fresh window and service set for each test, and
 * cleanup destroys them, so no editor text or focus carries between tests. The data-driven tests
 * pair each _data table with the test of the same name that fetches its columns.
 */
#include "platform/sql/Database.h"
#include "platform/system/InputMethodService.h"
#include "tests/support/FakeColorDialogService.h"
#include "tests/support/FakeMessageService.h"
#include "workstation/reports/UReportPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Reports two installed methods and a default, and records every name passed to activate, so a
// test can check which switch the panel asked for; init clears the record before each test.
class FakeInputMethods final : public sys::InputMethodService
{
public:
    QStringList installed() override { return {QStringLiteral("键盘"), QStringLiteral("拼音")}; }
    QString defaultMethod() override { return QStringLiteral("键盘"); }
    void activate(const QString &name) override { activated.append(name); }
    QStringList activated;
};

// The format of the character at pos (a cursor reports the character before it).
QTextCharFormat formatAt(QTextEdit *editor, int pos)
{
    QTextCursor cursor(editor->document());
    cursor.setPosition(pos + 1);
    return cursor.charFormat();
}

// The point size of the character at pos, the editor's own size when the text has none.
qreal pointSizeAt(QTextEdit *editor, int pos)
{
    const QTextCharFormat f = formatAt(editor, pos);
    return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                     : editor->document()->defaultFont().pointSizeF();
}

void select(QTextEdit *editor, int start, int end)
{
    // The anchor goes at start and the caret at end, so the selection is [start, end), e.g.
    // select(e, 1, 3) on "甲乙丙丁" covers 乙丙; the copy has to be set back because the cursor is taken
    // by value.
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

} // namespace

class TestEditorsPanel : public QObject
{
    Q_OBJECT

private:
    // Owns the line edit and the panel through Qt parenting, so resetting host deletes both along
    // with their editors.
    std::unique_ptr<QWidget> host;
    TReportPanel *panel = nullptr;
    QLineEdit *elsewhere = nullptr; // a field of the main window outside the report area
    // cleanup resets host before this, so the panel is destroyed while the fake services are still
    // installed.
    std::unique_ptr<testing::ScopedServices> services;
    // A test enqueues the colours the dialog should answer and reads asked, the colours the panel
    // offered; with nothing queued, the dialog is taken as cancelled, as the end of
    // htmlRoundTripKeepsBoldColourAndSize relies on.
    testing::FakeColorDialogService colours;
    FakeInputMethods inputMethods;

    QToolButton *button(const char *name) { return panel->findChild<QToolButton *>(name); }
    QComboBox *combo(const char *name) { return panel->findChild<QComboBox *>(name); }
    QTextEdit *editorOfPage(int page)
    {
        // Page 0 and 1 map to their editors, and any other number maps to the advice editor.
        return page == 0 ? panel->reCSSJ() : page == 1 ? panel->reCSYJ() : panel->reJianYi();
    }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Clicking the current page's own button changes nothing, because that button is disabled (see
    // the "disabled button" row).
    void showPage(int page) { click(page == 0 ? "sbCSSJ" : page == 1 ? "sbCSYJ" : "sbJianYi"); }

private slots:
    void init()
    {
        services = std::make_unique<testing::ScopedServices>();
        // The fakes are members that live across tests, so their queues and records are cleared
        // here, not rebuilt.
        colours.answers.clear();
        colours.asked.clear();
        inputMethods.activated.clear();
        Services().colorDialog = &colours;
        Services().inputMethods = &inputMethods;

        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        elsewhere = new QLineEdit(host.get());
        panel = new TReportPanel(host.get());
        layout->addWidget(elsewhere);
        layout->addWidget(panel);
        host->resize(900, 700);
        host->show();
        host->activateWindow();
        // hasFocus checks below only hold in the active window, so the test stops here if the
        // window never becomes active.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
    }
    void cleanup()
    {
        host.reset();
        services.reset();
    }

    void startsOnFindingsWithFindingsCurrent()
    {
        QCOMPARE(panel->objectName(), QStringLiteral("Panel2"));
        QCOMPARE(panel->currentPage(), 0);
        QCOMPARE(panel->currentReportEdit(), panel->reCSSJ());
        QVERIFY(!button("sbCSSJ")->isEnabled());
        QVERIFY(button("sbCSYJ")->isEnabled() && button("sbJianYi")->isEnabled());
        // The size list has 13 entries starting on 12, and there are 18 symbol buttons named sbFH
        // followed by digits.
        QCOMPARE(combo("scmbFontSize")->count(), 13);
        QCOMPARE(combo("scmbFontSize")->currentText(), QStringLiteral("12"));
        QCOMPARE(panel->findChildren<QToolButton *>(QRegularExpression("^sbFH\\d+$")).size(), 18);
    }

    // F1 in an editor (with any modifier) jumps in that editor; "→" in the current one.
    void placeholderJump_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedStart");
        QTest::addColumn<int>("expectedEnd");
        QTest::newRow("empty text: unchanged") << QString() << 0 << 0;
        QTest::newRow("none: unchanged") << QStringLiteral("abc__d") << 1 << 2;
        QTest::newRow("first of two") << QStringLiteral("a___b___") << 1 << 4;
        QTest::newRow("after line breaks")
            << QStringLiteral("左乳：\n右乳：\n结节___个") << 10 << 13;
        QTest::newRow("four underscores") << QStringLiteral("____") << 0 << 3;
    }
    void placeholderJump()
    {
        QFETCH(QString, text);
        QFETCH(int, expectedStart);
        QFETCH(int, expectedEnd);
        // A jump always selects exactly three underscores, so a width of 3 marks rows with a
        // placeholder. The other rows expect the preset 1..2 selection to stay, or 0..0 for empty
        // text. E.g. "a___b___" gives 1..4, and "____" gives its first three, 0..3.
        const bool found = expectedEnd - expectedStart == 3;

        // F1 acts on the editor that has the key, not on the current one.
        QTextEdit *advice = panel->reJianYi();
        advice->setPlainText(text);
        // Empty text cannot hold a 1..2 selection, so the caret stays at 0.
        if (!text.isEmpty())
            select(advice, 1, 2);
        // The same range is expected after the plain press and after the Shift press, so a second
        // jump from a found placeholder must leave it selected.
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            QTest::keyClick(advice, Qt::Key_F1, mods);
            QCOMPARE(advice->textCursor().selectionStart(), expectedStart);
            QCOMPARE(advice->textCursor().selectionEnd(), expectedEnd);
            if (found)
                QCOMPARE(advice->textCursor().selectedText(), QStringLiteral("___"));
        }
        // F1 in the advice editor does not make it current; the findings editor on page 0 stays
        // current.
        QCOMPARE(panel->currentReportEdit(), panel->reCSSJ());

        QTextEdit *findings = panel->reCSSJ();
        findings->setPlainText(text);
        if (!text.isEmpty())
            select(findings, 1, 2);
        // Focus is moved away first, so the click shows sbGoNext acts on the current editor
        // without taking the focus (checked below).
        elsewhere->setFocus();
        click("sbGoNext");
        QCOMPARE(findings->textCursor().selectionStart(), expectedStart);
        QCOMPARE(findings->textCursor().selectionEnd(), expectedEnd);
        QVERIFY(elsewhere->hasFocus());
    }

    // Steps: S/Y/J click the three buttons, > and < the page control's next and previous
    // keys (Ctrl+PgDown / Ctrl+PgUp), T and B Ctrl+Tab / Ctrl+Shift+Tab.
    void pageButtonsStayInStep_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("finalPage");
        QTest::newRow("buttons") << QStringLiteral("YJSJ") << 2;
        QTest::newRow("disabled button") << QStringLiteral("SSY") << 1;
        QTest::newRow("keys forward wrap") << QStringLiteral(">>>") << 0;
        QTest::newRow("keys back wrap") << QStringLiteral("<") << 2;
        // Trace: J goes to 2, > wraps to 0, Y to 1, < to 0, T to 1, < to 0, B wraps back to 2, Y
        // to 1.
        QTest::newRow("mixed") << QStringLiteral("J>Y<T<BY") << 1;
    }
    void pageButtonsStayInStep()
    {
        QFETCH(QString, steps);
        QFETCH(int, finalPage);
        const char *names[] = {"sbCSSJ", "sbCSYJ", "sbJianYi"};
        for (QChar step : steps) {
            // Keys are sent to the shown editor, because that is where the focus should be after
            // every step.
            QTextEdit *shown = editorOfPage(panel->currentPage());
            switch (step.unicode()) {
            case 'S': click("sbCSSJ"); break;
            case 'Y': click("sbCSYJ"); break;
            case 'J': click("sbJianYi"); break;
            case '>': QTest::keyClick(shown, Qt::Key_PageDown, Qt::ControlModifier); break;
            case '<': QTest::keyClick(shown, Qt::Key_PageUp, Qt::ControlModifier); break;
            case 'T': QTest::keyClick(shown, Qt::Key_Tab, Qt::ControlModifier); break;
            case 'B':
                QTest::keyClick(shown, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            }
            const int page = panel->currentPage();
            // After each step exactly one button is disabled, and it is the one for the current
            // page.
            int disabled = 0;
            for (int i = 0; i < 3; ++i) {
                if (!button(names[i])->isEnabled()) {
                    ++disabled;
                    QCOMPARE(i, page);
                }
            }
            QCOMPARE(disabled, 1);
            QCOMPARE(panel->currentReportEdit(), editorOfPage(page));
            // Every page change must also hand the focus to that page's editor.
            QVERIFY(editorOfPage(page)->hasFocus());
        }
        QCOMPARE(panel->currentPage(), finalPage);
    }

    void styleButtonsToggleOneBit_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("bit"); // 0 bold, 1 italic, 2 underline
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::newRow("B on plain") << "sbFSBold" << 0 << false << false << false;
        QTest::newRow("B off, italic kept") << "sbFSBold" << 0 << true << true << false;
        QTest::newRow("I on, underline kept") << "sbFSItalic" << 1 << false << false << true;
        QTest::newRow("I off, bold kept") << "sbFSItalic" << 1 << true << true << false;
        QTest::newRow("U on, bold and italic kept") << "sbFSUnderLine" << 2 << true << true << false;
        QTest::newRow("U off") << "sbFSUnderLine" << 2 << false << false << true;
    }
    void styleButtonsToggleOneBit()
    {
        QFETCH(QString, button);
        QFETCH(int, bit);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QTextEdit *editor = panel->reCSSJ();
        editor->setPlainText(QStringLiteral("甲乙丙丁"));
        QTextCharFormat initial;
        // The start format is merged over the whole text, then only the middle two characters are
        // selected.
        initial.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        initial.setFontItalic(italic);
        initial.setFontUnderline(underline);
        QTextCursor all(editor->document());
        all.select(QTextCursor::Document);
        all.mergeCharFormat(initial);
        select(editor, 1, 3);
        elsewhere->setFocus();

        click(button.toLatin1().constData());

        // Only the clicked button's bit flips. E.g. "B off, italic kept" starts bold and italic,
        // and should end with positions 1 and 2 italic only, while 0 and 3 keep the start format.
        bool expected[] = {bold, italic, underline};
        expected[bit] = !expected[bit];
        for (int pos = 0; pos < 4; ++pos) {
            const QTextCharFormat f = formatAt(editor, pos);
            const bool inside = pos == 1 || pos == 2;
            // Any weight above Normal counts as bold.
            QCOMPARE(f.fontWeight() > QFont::Normal, inside ? expected[0] : bold);
            QCOMPARE(f.fontItalic(), inside ? expected[1] : italic);
            QCOMPARE(f.fontUnderline(), inside ? expected[2] : underline);
        }
    }

    void styleWithoutSelectionAppliesToTextTypedNext()
    {
        QTextEdit *editor = panel->reCSSJ();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("ab"));
        click("sbFSBold");
        QComboBox *sizes = combo("scmbFontSize");
        sizes->setCurrentText(QStringLiteral("18")); // no command: only a choice applies
        QTest::keyClick(sizes, Qt::Key_Down);       // the user picks "20"
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("c"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
        // "ab" was typed before the bold click and the size choice, so it stays normal at 12; "c",
        // typed after them, is bold at 20. With no selection, the format applies to what is typed
        // next.
        QVERIFY(formatAt(editor, 1).fontWeight() == QFont::Normal);
        QCOMPARE(pointSizeAt(editor, 1), 12.0);
        QVERIFY(formatAt(editor, 2).fontWeight() == QFont::Bold);
        QCOMPARE(pointSizeAt(editor, 2), 20.0);
    }

    // Symbols and the blank go to the editor that last had the focus, replacing its selection,
    // even when the focus is now on another widget.
    void insertsGoToLastFocusedEditor_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focusHolder");
        for (int page = 0; page < 3; ++page) {
            QTest::addRow("page %d, field elsewhere", page) << page << QStringLiteral("elsewhere");
            QTest::addRow("page %d, font list", page) << page << QStringLiteral("scmbFontName");
        }
    }
    void insertsGoToLastFocusedEditor()
    {
        QFETCH(int, page);
        QFETCH(QString, focusHolder);
        for (int i = 0; i < 3; ++i)
            editorOfPage(i)->setPlainText(QStringLiteral("abc"));
        // Page 0 starts from page 1, and the others start from page 0, so showPage(page) always
        // changes page and hands the target the focus.
        showPage(page == 0 ? 1 : 0); // start from another page, then enter the target
        showPage(page);
        QTextEdit *target = editorOfPage(page);
        QVERIFY(target->hasFocus());
        select(target, 1, 2);

        // The cast gives both branches of the conditional one pointer type.
        QWidget *holder = focusHolder == QStringLiteral("elsewhere")
                              ? static_cast<QWidget *>(elsewhere)
                              : combo(focusHolder.toLatin1().constData());
        holder->setFocus();
        QVERIFY(holder->hasFocus());
        // The selection must survive the focus loss, and the inactive highlight must match the
        // active one so the selection stays visible.
        QVERIFY2(target->textCursor().hasSelection(), "the selection is lost on focus out");
        const QPalette pal = target->palette();
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight),
                 pal.color(QPalette::Active, QPalette::Highlight));

        click("sbFH5"); // "×"
        click("sbBlank");
        QCOMPARE(target->toPlainText(), QStringLiteral("a×\u3000c"));
        for (int i = 0; i < 3; ++i)
            if (i != page)
                QCOMPARE(editorOfPage(i)->toPlainText(), QStringLiteral("abc"));
        QVERIFY(holder->hasFocus());
    }

    void enteringAnEditorSwitchesToTheFavouriteInputMethod()
    {
        QString favourite;
        // The lambda captures favourite by reference, so a later assignment is seen at the next
        // focus-in; an empty name switches nothing.
        panel->setFavorIMESource([&favourite] { return favourite; });
        // Focus leaves and re-enters each time so the editor gets a fresh focus-in.
        elsewhere->setFocus();
        panel->reCSSJ()->setFocus();
        QVERIFY(inputMethods.activated.isEmpty()); // none set: nothing switched

        favourite = QStringLiteral("拼音");
        elsewhere->setFocus();
        panel->reCSSJ()->setFocus();
        QCOMPARE(inputMethods.activated, QStringList{QStringLiteral("拼音")});
    }

    // The main window's save button, wired as the main window wires it.
    void textChangesMarkTheExaminationOnlyWhenOneIsOpen_data()
    {
        QTest::addColumn<bool>("examOpen");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabled");
        for (const QString &action : {QStringLiteral("type"), QStringLiteral("symbol"),
                                     QStringLiteral("bold"), QStringLiteral("advice")}) {
            QTest::addRow("%s, open", qPrintable(action)) << true << action << true;
            QTest::addRow("%s, none open", qPrintable(action)) << false << action << false;
        }
        QTest::newRow("loading is no change") << true << QStringLiteral("load") << false;
        // Loading and clearing texts must not count as an edit, even with an examination open.
        QTest::newRow("clearing is no change") << true << QStringLiteral("clear") << false;
    }
    void textChangesMarkTheExaminationOnlyWhenOneIsOpen()
    {
        QFETCH(bool, examOpen);
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        // The text is set before the connection below, so it cannot enable the button.
        panel->reCSSJ()->setPlainText(QStringLiteral("xyz"));
        QToolButton mxbSavePatient;
        mxbSavePatient.setEnabled(false);
        // Starts disabled; only the panel's changed signal can enable it.
        connect(panel, &TReportPanel::changed, &mxbSavePatient, [&] { mxbSavePatient.setEnabled(true); });
        panel->setExamOpen(examOpen);

        if (action == QStringLiteral("type")) {
            QTest::keyClicks(panel->reCSSJ(), QStringLiteral("d"));
        } else if (action == QStringLiteral("symbol")) {
            click("sbFH1");
        } else if (action == QStringLiteral("bold")) {
            select(panel->reCSSJ(), 0, 2);
            click("sbFSBold");
        } else if (action == QStringLiteral("advice")) {
            QTest::keyClicks(panel->reJianYi(), QStringLiteral("d"));
        } else if (action == QStringLiteral("load")) {
            panel->loadReportTexts(QStringLiteral("<b>x</b>"), QStringLiteral("y"), QString());
        } else {
            panel->clearReportTexts();
        }
        QCOMPARE(mxbSavePatient.isEnabled(), enabled);
    }

    void htmlRoundTripKeepsBoldColourAndSize()
    {
        QTextEdit *findings = panel->reCSSJ();
        findings->insertPlainText(QStringLiteral("甲乙丙"));
        select(findings, 1, 2);
        click("sbFSBold");
        QComboBox *sizes = combo("scmbFontSize");
        sizes->setCurrentText(QStringLiteral("18"));
        QTest::keyClick(sizes, Qt::Key_Down); // "20"
        colours.answers.enqueue(QColor(Qt::red));
        QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("pnlFontColor")), Qt::LeftButton);
        // The dialog was offered the selection's current colour, black, before answering red.
        QCOMPARE(colours.asked, QList<QColor>{QColor(Qt::black)});
        panel->reJianYi()->setPlainText(QStringLiteral("多饮水"));

        const ReportTexts texts = panel->reportTexts();
        // The plain copy ends its line with CRLF; the empty second editor stores empty strings for
        // both forms.
        QCOMPARE(texts.cssjTxt, QStringLiteral("甲乙丙\r\n"));
        QCOMPARE(texts.csyj, QString()); // empty editor stores ''
        QCOMPARE(texts.csyjTxt, QString());
        QVERIFY(!texts.JianYi.isEmpty());

        // A second panel loads the stored rich texts. Only the middle character should come back
        // bold, red and 20 point, and its neighbours plain at 12.
        TReportPanel other;
        other.loadReportTexts(texts.cssj, texts.csyj, texts.JianYi);
        QTextEdit *loaded = other.reCSSJ();
        QCOMPARE(loaded->toPlainText(), QStringLiteral("甲乙丙"));
        const QTextCharFormat marked = formatAt(loaded, 1);
        QCOMPARE(marked.fontWeight(), int(QFont::Bold));
        QCOMPARE(marked.foreground().color(), QColor(Qt::red));
        QCOMPARE(pointSizeAt(loaded, 1), 20.0);
        for (int pos : {0, 2}) {
            const QTextCharFormat plain = formatAt(loaded, pos);
            QVERIFY(plain.fontWeight() <= QFont::Normal);
            QVERIFY(plain.foreground().color() != QColor(Qt::red));
            QCOMPARE(pointSizeAt(loaded, pos), 12.0);
        }
        QVERIFY(other.reCSYJ()->toPlainText().isEmpty());
        QCOMPARE(other.reJianYi()->toPlainText(), QStringLiteral("多饮水"));

        // A cancelled dialog changes nothing.
        select(findings, 0, 1);
        QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("pnlFontColor")), Qt::LeftButton);
        QVERIFY(formatAt(findings, 0).foreground().color() != QColor(Qt::red));
    }

    void plainCopyEndsEveryLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one line") << QStringLiteral("甲") << QStringLiteral("甲\r\n");
        QTest::newRow("two lines") << QStringLiteral("甲\n乙") << QStringLiteral("甲\r\n乙\r\n");
        QTest::newRow("empty line kept") << QStringLiteral("甲\n\n乙") << QStringLiteral("甲\r\n\r\n乙\r\n");
    }
    void plainCopyEndsEveryLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        // Every line gets CRLF, the last one too, e.g. "甲\n乙" becomes "甲\r\n乙\r\n"; empty text
        // stays empty, and so does the rich copy.
        panel->reCSYJ()->setPlainText(text);
        QCOMPARE(panel->reportTexts().csyjTxt, stored);
        QCOMPARE(panel->reportTexts().csyj.isEmpty(), text.isEmpty());
    }

    // What is typed into the advice box shows in the advice editor as it is typed, replacing the
    // editor's selection; Enter keeps it, and a chosen entry goes in after it. Keys go to the box
    // as the window hands them over (to the box, not to its line edit).
    void adviceBoxPutsTypedAndChosenText()
    {
        sql::Database db;
        db.open(QStringLiteral(":memory:"), {}, sql::Database::Mode::ReadWriteCreate);
        // Only rows named 建议 should load, with their values trimmed: ' 定期复查 ' becomes '定期复查' and
        // the 科别 row is left out, giving 2 entries.
        db.execScript(QStringLiteral(
            "CREATE TABLE OtherParam (sID INTEGER PRIMARY KEY AUTOINCREMENT, ParamName, ParamValue,"
            " ParamDesc, IsDefault, SortNo);"
            "INSERT INTO OtherParam (ParamName, ParamValue) VALUES"
            " ('建议', ' 定期复查 '), ('科别', '外科'), ('建议', '多饮水');"));
        panel->loadAdviceItems(db);
        QComboBox *advice = combo("scmbJianYi");
        QCOMPARE(advice->count(), 2);
        QCOMPARE(advice->itemText(0), QStringLiteral("定期复查"));
        QVERIFY(advice->currentText().isEmpty());

        showPage(2);
        QTextEdit *editor = panel->reJianYi();
        editor->setPlainText(QStringLiteral("前文旧"));
        select(editor, 2, 3);
        // Typed text replaces the selected "旧": "前文旧" becomes "前文ab", and Backspace in the box
        // gives "前文a".
        QTest::keyClicks(advice, QStringLiteral("ab"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("前文ab"));
        QTest::keyClick(advice, Qt::Key_Backspace);
        QCOMPARE(editor->toPlainText(), QStringLiteral("前文a"));
        QTest::keyClick(advice, Qt::Key_Return);
        QCOMPARE(editor->toPlainText(), QStringLiteral("前文a"));
        QCOMPARE(advice->count(), 2); // what was typed does not join the list
        // After Enter the next typing follows what is there.
        advice->clearEditText();
        QTest::keyClicks(advice, QStringLiteral("c"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("前文ac"));
        // Typing after a change made in the editor itself starts anew at the editor's caret.
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClicks(advice, QStringLiteral("d"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("cd前文ac"));

        editor->selectAll();
        // With no entry current, the first Down chooses entry 0. It replaces the whole selected
        // text, and the next Down appends entry 1.
        advice->setCurrentIndex(-1);
        QTest::keyClick(advice, Qt::Key_Down); // chooses the first entry
        QCOMPARE(editor->toPlainText(), QStringLiteral("定期复查"));
        QTest::keyClick(advice, Qt::Key_Down); // and the next goes in after it
        QCOMPARE(editor->toPlainText(), QStringLiteral("定期复查多饮水"));
        // The findings editor stays untouched throughout.
        QCOMPARE(panel->reCSSJ()->toPlainText(), QString());
    }

    void contextMenuCommands()
    {
        QTextEdit *findings = panel->reCSSJ();
        findings->setPlainText(QStringLiteral("abc"));
        QMenu *menu = panel->popMMod();
        const auto action = [menu](const char *name) { return menu->findChild<QAction *>(name); };
        QCOMPARE(menu->actions().first(), action("miSelAll"));

        // aboutToShow is emitted by hand so the menu updates its enabled actions without being
        // opened.
        emit menu->aboutToShow();
        QVERIFY(!action("miCut")->isEnabled() && !action("miCopy")->isEnabled()
                && !action("miDelete")->isEnabled());
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        // With nothing selected, cut and delete leave the text as it is and the clipboard still
        // holds "XY".
        action("miCut")->trigger(); // nothing selected: nothing happens
        action("miDelete")->trigger();
        QCOMPARE(findings->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("XY"));

        select(findings, 1, 2);
        emit menu->aboutToShow();
        QVERIFY(action("miCut")->isEnabled() && action("miCopy")->isEnabled()
                && action("miDelete")->isEnabled());
        // Delete removes "b", giving "ac"; paste at caret 1 gives "aXYc"; select all plus cut
        // empties the editor and puts "aXYc" on the clipboard.
        action("miDelete")->trigger();
        QCOMPARE(findings->toPlainText(), QStringLiteral("ac"));
        action("miPaste")->trigger();
        QCOMPARE(findings->toPlainText(), QStringLiteral("aXYc"));
        action("miSelAll")->trigger();
        action("miCut")->trigger();
        QCOMPARE(findings->toPlainText(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("aXYc"));

        QSignalSpy vocabulary(panel, &TReportPanel::vocabularyRequested);
        // This action emits vocabularyRequested exactly once.
        action("miZDCK")->trigger();
        QCOMPARE(vocabulary.size(), 1);
    }
};

QTEST_MAIN(TestEditorsPanel)
#include "tst_editors_panel.moc"
