/*
 * Tests the main window's part-phrase bars, the command that opens the phrase setup screen, and
 * the image comparison screen that brings a vocabulary template's findings into the report. Each
 * test builds its own MainWindowFixture and seeds the database. Settings written with
 * WriteSysParam take effect only after f.restart(), so that call always comes after the write.
 * Dialogs opened by button clicks run modally, so their checks are registered first, through
 * OnNextModal or a zero-delay timer, and run inside the dialog's event loop. The click that opens
 * the dialog then returns once the dialog has closed.
 */
#include "common/AppPaths.h"
#include "common/imaging/FittedImageView.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/sql/Database.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/reports/PartPhraseBars.h"
#include "workstation/reports/UBLDZ.h"
#include "workstation/reports/UPartParamSetup.h"
#include "workstation/reports/UReportPanel.h"
#include "workstation/reports/Vocabulary.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Seeds PartParamList with three phrase rows under two distinct items, with SortNo stored as an
// integer. The tests below expect ParamType 1 phrases in the first bar's phrase list and type 2
// phrases in the second bar's, so one item gets both kinds and the other gets only type 1.
void storePhrases(sql::Database &db)
{
    const QList<QStringList> rows = {
        {"乳腺", "双乳对称。", "1", "1"}, {"乳腺", "未见异常。", "2", "1"}, {"腋窝", "淋巴结未见肿大。", "1", "1"}};
    for (const QStringList &r : rows)
        db.execute(QStringLiteral("INSERT INTO PartParamList (ParamName, ParamValue, ParamType, SortNo)"
                                  " VALUES (?, ?, ?, ?)"),
                   {r[0], r[1], r[2], r[3].toInt()});
}

// setCurrentIndex on its own does not emit activated or textActivated, because Qt sends those only
// for user interaction. Both are emitted by hand so that handlers connected to either signal run
// as if the item had been picked. A text that is not in the combo fails the check, with the text
// as the message.
void choose(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    emit combo->textActivated(text);
}

// Returns the combo's item texts in display order; an empty combo gives an empty list.
QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// A window on an examination whose strip holds `images` pictures.
struct ExamWindow
{
    testing::MainWindowFixture f;
    ThumbStripModel *strip = nullptr;
    // Registers a new exam before asking for CurrentPicDir, then writes `images` JPEGs of 160x120
    // (p0.jpg, p1.jpg, …) into that folder before loadExamination is given it. The strip pointer
    // is taken afterwards, from the loaded viewer.
    explicit ExamWindow(int images)
    {
        f.main->show();
        f.main->recordCommands->registerExam();
        const QString picDir = f.main->CurrentPicDir();
        for (int i = 0; i < images; ++i)
            testing::writeJpeg(picDir + QStringLiteral("/p%1.jpg").arg(i), QSize(160, 120));
        f.main->imgEMV1->loadExamination(f.main->FCurrentExamNo, picDir);
        strip = f.main->imgEMV1->strip();
    }
};

} // namespace

class TestVocabPartPhrasesWindow : public QObject
{
    Q_OBJECT

private slots:
    void barsFollowTheSetting_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("shown");
        QTest::newRow("on") << "1" << true;
        QTest::newRow("off") << "0" << false;
        // A value that is not a number is expected to count as off, like "0".
        QTest::newRow("not a number") << "是" << false;
    }
    // The window is not shown here, so visibility is judged with isHidden rather than isVisible.
    // With the setting on, each item combo lists every distinct item name once, so the three
    // seeded rows give two entries; with it off, both combos are empty.
    void barsFollowTheSetting()
    {
        QFETCH(QString, use);
        QFETCH(bool, shown);
        testing::MainWindowFixture f;
        storePhrases(f.dm->ADOConMain);
        WriteSysParam(QStringLiteral("UsePartParam"), use);
        f.restart();
        PartPhraseBars &bars = *f.main->partPhrases;
        for (const char *bar : {"pnlPartParam1", "pnlPartParam2"})
            QCOMPARE(!f.main->reportPanel->findChild<QWidget *>(QLatin1String(bar))->isHidden(), shown);
        const QStringList expected = shown ? QStringList{"乳腺", "腋窝"} : QStringList{};
        QCOMPARE(items(bars.cmbPart1), expected);
        QCOMPARE(items(bars.cmbPart2), expected);
    }

    // An item adds its heading line and lists its phrases; a phrase goes in after the heading.
    void itemsAndPhrasesGoIntoTheirReportText()
    {
        testing::MainWindowFixture f;
        storePhrases(f.dm->ADOConMain);
        WriteSysParam(QStringLiteral("UsePartParam"), QStringLiteral("1"));
        f.restart();
        f.main->show();
        PartPhraseBars &bars = *f.main->partPhrases;
        QTextEdit *findings = f.main->reportPanel->reCSSJ();
        QTextEdit *diagnosis = f.main->reportPanel->reCSYJ();
        // The findings editor starts with a heading text. Picking an item then appends a line
        // break, the item and a colon, and picking a phrase appends the phrase after that heading.
        findings->setPlainText(QStringLiteral("检查所见："));
        choose(bars.cmbPart1, QStringLiteral("乳腺"));
        QCOMPARE(items(bars.cmbPartParam1), QStringList{"双乳对称。"});
        choose(bars.cmbPartParam1, QStringLiteral("双乳对称。"));
        // Because choose emits activated even when the current index does not change, re-picking
        // the current item still adds a new heading.
        choose(bars.cmbPart1, QStringLiteral("乳腺")); // the same item again: another heading
        QCOMPARE(findings->toPlainText(), QStringLiteral("检查所见：\n乳腺：双乳对称。\n乳腺："));

        // The second bar writes into the diagnosis editor. That editor is empty, so its first
        // heading goes in without a leading line break.
        choose(bars.cmbPart2, QStringLiteral("腋窝")); // findings phrases only
        QCOMPARE(items(bars.cmbPartParam2), QStringList{});
        choose(bars.cmbPart2, QStringLiteral("乳腺"));
        choose(bars.cmbPartParam2, QStringLiteral("未见异常。"));
        QCOMPARE(diagnosis->toPlainText(), QStringLiteral("腋窝：\n乳腺：未见异常。"));
        // The findings text is the same as before, so the second bar never touched the findings
        // editor.
        QCOMPARE(findings->toPlainText(), QStringLiteral("检查所见：\n乳腺：双乳对称。\n乳腺："));
    }

    // The phrase list opens wide enough for long phrases and stands no wider than its place.
    void phraseListOpensWide()
    {
        testing::MainWindowFixture f;
        storePhrases(f.dm->ADOConMain);
        WriteSysParam(QStringLiteral("UsePartParam"), QStringLiteral("1"));
        f.restart();
        f.main->show();
        QComboBox *phrases = f.main->partPhrases->cmbPartParam1;
        choose(f.main->partPhrases->cmbPart1, QStringLiteral("乳腺"));
        // The combo stays within 554 pixels both before and after the popup, while the popup's
        // window must be at least 800 wide. QTRY_VERIFY waits for the popup view to become
        // visible.
        QVERIFY(phrases->width() <= 554);
        phrases->showPopup();
        QTRY_VERIFY(phrases->view()->isVisible());
        QVERIFY(phrases->view()->window()->width() >= 800);
        phrases->hidePopup();
        QVERIFY(phrases->width() <= 554);
    }

    // The phrase screen opens from the command bar.
    void phraseScreenCommand()
    {
        testing::MainWindowFixture f;
        f.main->show();
        // The setup command must be present on the command bar even without seeded phrases or
        // settings.
        QVERIFY(!f.main->mxbPartParmSetup->isHidden());
        QString seen;
        // Registered before the click, because the click blocks in the dialog's own event loop;
        // the dialog's object name identifies which screen opened.
        testing::OnNextModal([&](QDialog *d) { seen = d->objectName(); });
        f.main->mxbPartParmSetup->click();
        QCOMPARE(seen, QStringLiteral("FrmPartParamSetup"));
    }

    // Anything but exactly one selected image is refused and leaves none selected.
    void comparisonNeedsExactlyOneImage_data()
    {
        QTest::addColumn<int>("selected");
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
    }
    // Starts from an exam with two images and selects the first `selected` of them: none, or both.
    void comparisonNeedsExactlyOneImage()
    {
        QFETCH(int, selected);
        ExamWindow w(2);
        w.strip->deselectAll();
        for (int i = 0; i < selected; ++i)
            w.strip->select(i);
        // Looks once, so that nothing is left looking for the next test's screen.
        auto opened = std::make_shared<bool>(false);
        QTimer::singleShot(0, [opened] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                *opened = true;
                d->reject();
            }
        });
        w.f.main->mxbBLDZ->click();
        // The short wait lets the zero-delay timer run. If no dialog opened, the refusal message
        // is the last one shown and the selection is cleared.
        QTest::qWait(20);
        QVERIFY(!*opened);
        QCOMPARE(w.f.services.messages.shown.last().text, QStringLiteral("请您先选择一幅用于对比的图片！"));
        QCOMPARE(w.strip->selectedCount(), 0);
    }

    // The selected image beside a template's case picture; the template's findings, taken into
    // the description, go in at the findings editor's caret on "保存退出(&S)" and nowhere on
    // "取消退出(&X)" or with an empty description.
    void comparisonTakesTheTemplateIntoTheFindings_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("useTemplate");
        QTest::addColumn<QString>("findings");
        QTest::newRow("save") << "btnSaveExit" << true << "所见：边界清楚\n形态规则\n。";
        QTest::newRow("cancel") << "btnCancelExit" << true << "所见：。";
        QTest::newRow("save nothing") << "btnSaveExit" << false << "所见：。";
    }
    // The case picture is written into ModPicBaseDir, resolved against AppDir. There are two
    // classes, one of them empty, and two templates in the first class share the same findings;
    // one template's picture file does not exist.
    void comparisonTakesTheTemplateIntoTheFindings()
    {
        QFETCH(QString, button);
        QFETCH(bool, useTemplate);
        QFETCH(QString, findings);
        ExamWindow w(2);
        sql::Database &db = w.f.dm->ADOConMain;
        const QString pictures = QDir(AppDir()).absoluteFilePath(w.f.main->settings.ModPicBaseDir);
        QVERIFY(testing::writeJpeg(pictures + QStringLiteral("/case.jpg"), QSize(200, 100), Qt::red));
        const int c = vocabulary::addClass(db, QStringLiteral("乳腺"));
        vocabulary::addClass(db, QStringLiteral("空类"));
        VocabularyTemplate t;
        t.classId = c;
        t.name = QStringLiteral("纤维瘤");
        t.findings = QStringLiteral("边界清楚\n形态规则");
        t.photo = QStringLiteral("case.jpg");
        vocabulary::addTemplate(db, t);
        t.name = QStringLiteral("增生");
        t.photo = QStringLiteral("missing.jpg");
        vocabulary::addTemplate(db, t);

        QTextEdit *editor = w.f.main->reportPanel->reCSSJ();
        editor->setPlainText(QStringLiteral("所见：。"));
        QTextCursor caret = editor->textCursor();
        // Position 3 falls just after the three-character prefix and before the final full stop.
        // In the save row the template text plus a line break goes in there, which gives the
        // expected text ending in a newline before the full stop.
        caret.setPosition(3);
        editor->setTextCursor(caret);
        // Focus moves to the diagnosis editor so the test can show that the insertion still
        // targets the findings editor's saved caret rather than the current editor.
        w.f.main->reportPanel->reCSYJ()->setFocus(); // another editor is current
        w.strip->deselectAll();
        w.strip->select(1);

        bool seen = false;
        testing::OnNextModal([&](QDialog *d) {
            auto *screen = qobject_cast<TFrmBLDZ *>(d);
            QVERIFY(screen);
            seen = true;
            QVERIFY(!screen->imgCur->image().isNull());
            QTreeWidget *tree = screen->tvModClass;
            // Both classes appear, the empty one included, and the templates come sorted by name,
            // so the one with the missing picture comes first.
            QCOMPARE(tree->topLevelItemCount(), 2);
            QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("乳腺"));
            QTreeWidgetItem *cls = tree->topLevelItem(0);
            QCOMPARE(cls->childCount(), 2);
            QCOMPARE(cls->child(0)->text(0), QStringLiteral("增生")); // by name
            tree->setCurrentItem(cls->child(0));
            QCOMPARE(screen->mmModBody->toPlainText(), QStringLiteral("边界清楚\n形态规则"));
            QVERIFY(screen->imgStd->image().isNull()); // its picture is missing
            tree->setCurrentItem(cls->child(1));
            QVERIFY(!screen->imgStd->image().isNull());
            // Selecting the class node clears the template body but leaves the last template's
            // picture shown.
            tree->setCurrentItem(cls);
            QVERIFY(screen->mmModBody->toPlainText().isEmpty());
            QVERIFY(!screen->imgStd->image().isNull());
            // Only when this branch runs does mmContent get the template body. In the other rows
            // the description stays empty, so even saving inserts nothing.
            if (useTemplate) {
                tree->setCurrentItem(cls->child(1));
                screen->btnUseTemplate->click();
                QCOMPARE(screen->mmContent->toPlainText(), QStringLiteral("边界清楚\n形态规则"));
            }
            screen->findChild<QPushButton *>(button)->click();
        });
        w.f.main->mxbBLDZ->click();
        QVERIFY(seen);
        QCOMPARE(editor->toPlainText(), findings);
    }

    // A template text of spaces is not taken; clearing the description asks first.
    void descriptionButtons()
    {
        testing::MainWindowFixture f;
        // The screen is built on its own with an empty second argument, outside any main window
        // command.
        TFrmBLDZ screen(f.dm->ADOConMain, QString());
        screen.mmContent->setPlainText(QStringLiteral("原有描述"));
        screen.mmModBody->setPlainText(QStringLiteral("   "));
        screen.btnUseTemplate->click();
        QCOMPARE(screen.mmContent->toPlainText(), QStringLiteral("原有描述"));
        // The queued answers are used one per confirmation: the first clear is declined and leaves
        // the text, and the second is accepted and empties it.
        f.services.messages.answers << ui::No << ui::Yes;
        screen.btnClearContent->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("您真的要清除当前描述内容吗？"));
        QCOMPARE(screen.mmContent->toPlainText(), QStringLiteral("原有描述"));
        screen.btnClearContent->click();
        QVERIFY(screen.mmContent->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TestVocabPartPhrasesWindow)
#include "tst_vocab_part_phrases_window.moc"
