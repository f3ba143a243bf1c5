/*
 * Exercises the vocabulary store and the editor helpers built on it, each test starting from a
 * blank database: how class numbers are chosen, what deleting a class removes, literal template
 * search, length limits the store enforces, the right-click popup built from classes and terms,
 * how a term goes into a rich text editor, where the floating window is placed, and which photo
 * names are accepted. init builds a new BlankDbFixture before every test and cleanup destroys it
 * afterwards. Data-driven tests pair a _data slot with a test that fetches its columns.
 */
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/BlankDbFixture.h"
#include "workstation/reports/Vocabulary.h"

#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Flattens a menu's actions to their texts, writing "|" for each separator, so a whole menu layout
// can be checked in one QCOMPARE.
QStringList captions(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out.append(a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

// Matches the action text exactly, accelerator ampersands included. Returns null when no action
// matches, and also when the matching action is a plain item without a menu.
QMenu *submenu(QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == caption)
            return a->menu();
    return nullptr;
}

} // namespace

class TestVocabStore : public QObject
{
    Q_OBJECT

private:
    // Replaced before every test by init and released by cleanup, so db() is only valid inside a
    // test slot.
    std::unique_ptr<testing::BlankDbFixture> fixture;
    sql::Database &db() { return fixture->db; }
    // The table name is spliced into the SQL text while the class id is bound, so only the fixed
    // table names used below should be passed in.
    int count(const QString &table, int classId)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ClassID = ?").arg(table),
                           {classId}).toInt();
    }

private slots:
    void init() { fixture = std::make_unique<testing::BlankDbFixture>(); }
    void cleanup() { fixture.reset(); }

    // On an empty table the next id is 1. After row 7 is inserted by hand, addClass returns 7 + 1
    // = 8, so 2 to 6 stay unused. classes() then lists three rows, with id 1 first and id 8 last.
    void newClassTakesGreatestNumberPlusOne()
    {
        QCOMPARE(vocabulary::nextClassId(db()), 1);
        QCOMPARE(vocabulary::addClass(db(), QStringLiteral("  肺部  ")), 1);
        // Numbers left by deleted classes are not reused below the greatest.
        db().execute(QStringLiteral("INSERT INTO ModClassList (ClassID, ClassName) VALUES (7, '乳腺')"));
        QCOMPARE(vocabulary::addClass(db(), QStringLiteral("甲状腺")), 8);
        const QList<VocabularyClass> classes = vocabulary::classes(db());
        QCOMPARE(classes.size(), 3);
        QCOMPARE(classes.first().name, QStringLiteral("肺部")); // trimmed
        QCOMPARE(classes.last().classId, 8);
    }

    // Each class gets one template and one term. Deleting class a must clear a's rows from all
    // three tables and leave exactly one row of b in each.
    void deletingAClassRemovesOnlyItsOwnRows()
    {
        const int a = vocabulary::addClass(db(), QStringLiteral("甲"));
        const int b = vocabulary::addClass(db(), QStringLiteral("乙"));
        for (int c : {a, b}) {
            vocabulary::addTemplate(db(), {0, c, QStringLiteral("模板"), QStringLiteral("所见"),
                                           QStringLiteral("诊断"), {}});
            vocabulary::addTerm(db(), c, QStringLiteral("术语"));
        }
        vocabulary::deleteClass(db(), a);
        QCOMPARE(count(QStringLiteral("ModClassList"), a), 0);
        QCOMPARE(count(QStringLiteral("ModList"), a), 0);
        QCOMPARE(count(QStringLiteral("ModWordList"), a), 0);
        QCOMPARE(count(QStringLiteral("ModClassList"), b), 1);
        QCOMPARE(count(QStringLiteral("ModList"), b), 1);
        QCOMPARE(count(QStringLiteral("ModWordList"), b), 1);
    }

    // A blank search lists every template of the class in insertion order. "%" and "_" match only
    // themselves, so "a_b" does not also return "axb". Surrounding spaces are dropped before
    // matching.
    void searchMatchesLiterally_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank lists all") << QStringLiteral("  ")
                                         << QStringList{"肺炎", "50%以上", "a_b", "axb"};
        QTest::newRow("contains") << QStringLiteral("炎") << QStringList{"肺炎"};
        QTest::newRow("percent is literal") << QStringLiteral("%") << QStringList{"50%以上"};
        QTest::newRow("underscore is literal") << QStringLiteral("a_b") << QStringList{"a_b"};
        QTest::newRow("trimmed") << QStringLiteral(" axb ") << QStringList{"axb"};
    }

    void searchMatchesLiterally()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const int c = vocabulary::addClass(db(), QStringLiteral("类"));
        // A same-named template in another class shows that the search is limited to class c: "炎"
        // finds one row, not two.
        const int other = vocabulary::addClass(db(), QStringLiteral("另类"));
        vocabulary::addTemplate(db(), {0, other, QStringLiteral("肺炎"), QStringLiteral("x"),
                                       QStringLiteral("y"), {}});
        for (const char *name : {"肺炎", "50%以上", "a_b", "axb"})
            vocabulary::addTemplate(db(), {0, c, QString::fromUtf8(name), QStringLiteral("x"),
                                           QStringLiteral("y"), {}});
        QStringList names;
        for (const VocabularyTemplate &t : vocabulary::templates(db(), c, search))
            names.append(t.name);
        QCOMPARE(names, expected);
    }

    // The database refuses a class name of 51 characters and a term of 201 with sql::SqlError. A
    // term of exactly 200 characters is accepted, which marks the boundary.
    void overlongValuesAreRefusedByTheStore()
    {
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 vocabulary::addClass(db(), QString(51, QLatin1Char('x'))));
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 vocabulary::addTerm(db(), 1, QString(201, QLatin1Char('x'))));
        vocabulary::addTerm(db(), 1, QString(200, QLatin1Char('x')));
    }

    // Classes are listed by id from high to low above a separator and the two items already in the
    // menu. Terms within a class are ordered by sID, not by insertion.
    void popupListsClassesDescendingAboveTheFixedItems()
    {
        // Terms are inserted out of class order to show the per-class sID order.
        for (int id : {2, 1, 3})
            db().execute(QStringLiteral("INSERT INTO ModClassList (ClassID, ClassName) VALUES (?, ?)"),
                         {id, QStringLiteral("类%1").arg(id)});
        vocabulary::addTerm(db(), 1, QStringLiteral("第二个"));
        vocabulary::addTerm(db(), 3, QStringLiteral("-"));
        vocabulary::addTerm(db(), 1, QStringLiteral("第一个"));
        vocabulary::addTerm(db(), 3, QStringLiteral("A&B"));
        // "第二个" was added first, but its sID is raised to 100, so it must follow "第一个" in class 1.
        db().execute(QStringLiteral("UPDATE ModWordList SET sID = 100 WHERE ModWord = '第二个'"));

        QMenu menu;
        menu.addAction(QStringLiteral("全选(&A)"));
        menu.addAction(QStringLiteral("复制(&C)"));
        QStringList inserted;
        // Each triggered term calls the callback, which collects the words here in trigger order.
        BuildVocabularyPopup(&menu, vocabulary::menuClasses(db()),
                             [&](const QString &w) { inserted.append(w); });
        QCOMPARE(captions(menu.actions()),
                 (QStringList{"类3", "类2", "类1", "|", "全选(&A)", "复制(&C)"}));
        QMenu *class1 = submenu(&menu, QStringLiteral("类1"));
        QVERIFY(class1);
        QCOMPARE(captions(class1->actions()), (QStringList{"第一个", "第二个"}));
        // Class 2 has no terms: a plain item.
        QVERIFY(!submenu(&menu, QStringLiteral("类2")));

        // Terms show as written: "-" is no separator, "&" no accelerator.
        QMenu *class3 = submenu(&menu, QStringLiteral("类3"));
        QCOMPARE(class3->actions().size(), 2);
        QVERIFY(!class3->actions().at(0)->isSeparator());
        // The "&" is doubled in the caption so that Qt displays it instead of using it as an
        // accelerator, while the callback below still receives the term as stored.
        QCOMPARE(class3->actions().at(1)->text(), QStringLiteral("A&&B"));
        class3->actions().at(1)->trigger();
        class3->actions().at(0)->trigger();
        QCOMPARE(inserted, (QStringList{"A&B", "-"}));

        // Removes only what BuildVocabularyPopup added, so the two original actions are left in
        // place and in order.
        FreeVocabularyPopup(&menu);
        QCOMPARE(captions(menu.actions()), (QStringList{"全选(&A)", "复制(&C)"}));
    }

    // With no classes, the popup adds a disabled hint naming F7 and a separator above the existing
    // item, three actions in all.
    void emptyVocabularyPopupSaysHowToStart()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("全选(&A)"));
        BuildVocabularyPopup(&menu, vocabulary::menuClasses(db()), [](const QString &) {});
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 3);
        QVERIFY(!actions.at(0)->isEnabled());
        QVERIFY(actions.at(0)->text().contains(QStringLiteral("F7")));
        QVERIFY(actions.at(1)->isSeparator());
    }

    // With no selection, the term is appended to the end of the text even though the caret sits at
    // 2. With the selection 0 to 3, the three characters of the first line are replaced.
    void insertedTermKeepsTheEditorsFormatting_data()
    {
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no selection: at the end, not at the caret")
            << 2 << 2 << QStringLiteral("第一行\n第二行术语");
        QTest::newRow("selection replaced") << 0 << 3 << QStringLiteral("术语\n第二行");
    }

    void insertedTermKeepsTheEditorsFormatting()
    {
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(QString, expected);
        QTextEdit editor;
        editor.setHtml(QStringLiteral("<p><b>第一行</b></p><p style='color:#ff0000'>"
                                      "<span style='font-size:20pt; color:#ff0000'>第二行</span></p>"));
        QTextCursor c = editor.textCursor();
        c.setPosition(selStart);
        c.setPosition(selEnd, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
        InsertVocabularyWord(&editor, QStringLiteral("术语"));
        QCOMPARE(editor.toPlainText(), expected);
        // The marks of the text stay: the first line is still bold, the second still large.
        QTextCursor first(editor.document());
        // A cursor's charFormat is that of the character before it, so position 1 samples the
        // first character of the text.
        first.setPosition(1);
        QTextCursor second(editor.document()->findBlockByNumber(1));
        // Samples the first character of the second block, which is still 20 pt in both rows.
        second.setPosition(second.block().position() + 1);
        QCOMPARE(second.charFormat().fontPointSize(), 20.0);
        // Boldness is checked only when nothing was selected, because otherwise the bold first
        // line has been replaced.
        if (selStart == selEnd) {
            QVERIFY(first.charFormat().fontWeight() > QFont::Normal);
            QTextCursor end(editor.document());
            end.movePosition(QTextCursor::End);
            // The cursor at End samples the term's last character, which took the 20 pt format of
            // the text before it.
            QCOMPARE(end.charFormat().fontPointSize(), 20.0); // the term takes the last format
        }
    }

    // The main window spans x 0 to 1016, so "beside" puts the window at x 1017. The top right
    // corner is x 1600 - 280 = 1320. Beside the wide main window would be x 1601, off screen, so
    // the window falls back to 1320. A saved point of (-900, 2000) is brought back to x 0 and y
    // 1000 - 740 = 260. A saved x of -100 means "not placed" whatever the y.
    void floatingWindowPlacement_data()
    {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QPoint>("expected");
        const QRect leftMain(0, 30, 1016, 700);
        // Screen 1600 x 1000, window 280 x 740.
        QTest::newRow("left (2): beside, at the main window's top")
            << QPoint(-100, -100) << leftMain << "2" << QPoint(1017, 30);
        QTest::newRow("1: beside, at the screen top") << QPoint(-100, -100) << leftMain << "1"
                                                      << QPoint(1017, 0);
        QTest::newRow("3: beside, at the screen top") << QPoint(-100, -100) << leftMain << "3"
                                                      << QPoint(1017, 0);
        QTest::newRow("centre (0): top right corner") << QPoint(-100, -100) << leftMain << "0"
                                                      << QPoint(1320, 0);
        QTest::newRow("not a number counts as 0") << QPoint(-100, -100) << leftMain << "左"
                                                  << QPoint(1320, 0);
        QTest::newRow("saved position") << QPoint(400, 50) << leftMain << "2" << QPoint(400, 50);
        QTest::newRow("left edge -100 counts as not placed")
            << QPoint(-100, 50) << leftMain << "2" << QPoint(1017, 30);
        QTest::newRow("beside a wide main window stays on screen")
            << QPoint(-100, -100) << QRect(300, 0, 1300, 1000) << "2" << QPoint(1320, 0);
        QTest::newRow("saved off screen comes back") << QPoint(-900, 2000) << leftMain << "2"
                                                     << QPoint(0, 260);
    }

    void floatingWindowPlacement()
    {
        QFETCH(QPoint, saved);
        QFETCH(QRect, main);
        QFETCH(QString, fixed);
        QFETCH(QPoint, expected);
        // The screen rectangle and the window size are the same for every row, so only the saved
        // point, main rectangle and setting vary.
        QCOMPARE(FloatVocabularyPlacement(saved, main, QRect(0, 0, 1600, 1000), fixed, QSize(280, 740)),
                 expected);
    }

    // Empty and dot names, names with "/" or "\" and drive-prefixed names are all refused.
    // photoPath returns an empty path for such a name instead of joining it to the folder.
    void pictureNames()
    {
        for (const char *bad : {"", ".", "..", "../x.jpg", "a/b.jpg", "a\\b.jpg", "C:x.jpg"})
            QVERIFY2(!vocabulary::isPlainPhotoName(QString::fromUtf8(bad)), bad);
        QVERIFY(vocabulary::isPlainPhotoName(QStringLiteral("20260101120000.jpg")));
        QVERIFY(vocabulary::photoPath(QStringLiteral("/pics"), QStringLiteral("../x.jpg")).isEmpty());

        const QString folder = fixture->folder.file(QStringLiteral("模板图片"));
        QDir().mkpath(folder);
        const QString stamp = QStringLiteral("20260101120000");
        // When the name is free, the stamp is used as it is. Once that file exists, "_2" is added
        // before the extension.
        QCOMPARE(vocabulary::freePhotoName(folder, stamp), stamp + QStringLiteral(".jpg"));
        // Opening for writing creates an empty file, which is enough for freePhotoName to treat
        // the name as taken.
        QFile(QDir(folder).filePath(stamp + QStringLiteral(".jpg"))).open(QIODevice::WriteOnly);
        QCOMPARE(vocabulary::freePhotoName(folder, stamp), stamp + QStringLiteral("_2.jpg"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestVocabStore)
#include "tst_vocab_store.moc"
