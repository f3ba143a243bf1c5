/*
 * Reads and writes the diagnosis vocabulary through sql::Database. Classes live in ModClassList,
 * templates in ModList and terms in ModWordList. menuClasses joins each class to its terms for
 * BuildVocabularyPopup. That function tags every action it adds to a context menu, so
 * FreeVocabularyPopup can later remove exactly those and leave the menu's fixed items. The photo
 * helpers limit template photo names to bare file names inside one folder.
 * FloatVocabularyPlacement computes a window position and keeps it on the screen.
 */
#include "workstation/reports/Vocabulary.h"

#include "platform/sql/Database.h"
#include "workstation/records/LikePattern.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

QString DraftModText;
QString DraftModZD;

namespace {

// Marks the actions the vocabulary put into a menu, so that freeing it leaves the fixed ones.
const char *const kVocabularyItem = "vocabularyItem";

QString menuText(const QString &text)
{
    QString shown = text;
    // Doubles each ampersand so it shows literally instead of marking a mnemonic: "A&B" becomes
    // "A&&B".
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

namespace vocabulary {

QList<VocabularyClass> classes(sql::Database &db)
{
    QList<VocabularyClass> out;
    const sql::ResultSet rs =
        db.select(QStringLiteral("SELECT ClassID, ClassName FROM ModClassList ORDER BY ClassID"));
    for (const QVariantList &r : rs.rows)
        out.append({r.at(0).toInt(), r.at(1).toString()});
    return out;
}

QList<VocabularyTemplate> templates(sql::Database &db, int classId, const QString &search)
{
    QString text = QStringLiteral("SELECT sID, ClassID, ModName, ModText, ModZD, Photo1 FROM ModList"
                                  " WHERE ClassID = ?");
    QVariantList params{classId};
    // A blank or whitespace-only search adds no filter and returns every template of the class.
    // Otherwise the trimmed text goes through ContainsLikePattern, with backslash as the escape
    // character.
    if (!search.trimmed().isEmpty()) {
        text += QStringLiteral(" AND ModName LIKE ? ESCAPE '\\'");
        params.append(ContainsLikePattern(search.trimmed()));
    }
    text += QStringLiteral(" ORDER BY sID");
    QList<VocabularyTemplate> out;
    for (const QVariantList &r : db.select(text, params).rows)
        out.append({r.at(0).toLongLong(), r.at(1).toInt(), r.at(2).toString(), r.at(3).toString(),
                    r.at(4).toString(), r.at(5).toString()});
    return out;
}

QList<VocabularyTerm> terms(sql::Database &db, int classId)
{
    QList<VocabularyTerm> out;
    const sql::ResultSet rs = db.select(
        QStringLiteral("SELECT sID, ClassID, ModWord FROM ModWordList WHERE ClassID = ? ORDER BY sID"),
        {classId});
    for (const QVariantList &r : rs.rows)
        out.append({r.at(0).toLongLong(), r.at(1).toInt(), r.at(2).toString()});
    return out;
}

QList<VocabularyMenuClass> menuClasses(sql::Database &db)
{
    QList<VocabularyMenuClass> out;
    // Issues one query for the classes plus one terms query per class.
    for (const VocabularyClass &c : classes(db)) {
        VocabularyMenuClass m{c.name, {}};
        for (const VocabularyTerm &t : terms(db, c.classId))
            m.words.append(t.word);
        out.append(m);
    }
    return out;
}

int nextClassId(sql::Database &db)
{
    const QVariant top = db.scalar(QStringLiteral("SELECT MAX(ClassID) FROM ModClassList"));
    // An empty table yields NULL, so numbering starts at 1; otherwise, a largest ClassID of 7
    // gives 8.
    return top.isNull() ? 1 : top.toInt() + 1;
}

int addClass(sql::Database &db, const QString &name)
{
    // Reading the next id and inserting with it run inside one transaction.
    sql::Transaction tx(db);
    const int id = nextClassId(db);
    db.execute(QStringLiteral("INSERT INTO ModClassList (ClassID, ClassName) VALUES (?, ?)"),
               {id, name.trimmed()});
    tx.commit();
    return id;
}

void renameClass(sql::Database &db, int classId, const QString &name)
{
    db.execute(QStringLiteral("UPDATE ModClassList SET ClassName = ? WHERE ClassID = ?"),
               {name.trimmed(), classId});
}

void deleteClass(sql::Database &db, int classId)
{
    sql::Transaction tx(db);
    // Templates and terms of the class go before the class row itself, all inside one transaction.
    db.execute(QStringLiteral("DELETE FROM ModList WHERE ClassID = ?"), {classId});
    db.execute(QStringLiteral("DELETE FROM ModWordList WHERE ClassID = ?"), {classId});
    db.execute(QStringLiteral("DELETE FROM ModClassList WHERE ClassID = ?"), {classId});
    tx.commit();
}

qint64 addTemplate(sql::Database &db, const VocabularyTemplate &t)
{
    db.execute(QStringLiteral("INSERT INTO ModList (ClassID, ModName, ModText, ModZD, Photo1)"
                              " VALUES (?, ?, ?, ?, ?)"),
               {t.classId, t.name.trimmed(), t.findings, t.diagnosis,
                t.photo.isEmpty() ? QVariant() : QVariant(t.photo)});
    // Returns the sID generated for the new row.
    return db.lastInsertId();
}

void updateTemplate(sql::Database &db, const VocabularyTemplate &t)
{
    db.execute(QStringLiteral("UPDATE ModList SET ModName = ?, ModText = ?, ModZD = ?, Photo1 = ?"
                              " WHERE sID = ?"),
               {t.name.trimmed(), t.findings, t.diagnosis, t.photo, t.sID});
}

void deleteTemplate(sql::Database &db, qint64 sID)
{
    db.execute(QStringLiteral("DELETE FROM ModList WHERE sID = ?"), {sID});
}

qint64 addTerm(sql::Database &db, int classId, const QString &word)
{
    db.execute(QStringLiteral("INSERT INTO ModWordList (ClassID, ModWord) VALUES (?, ?)"),
               {classId, word.trimmed()});
    return db.lastInsertId();
}

void updateTerm(sql::Database &db, qint64 sID, const QString &word)
{
    db.execute(QStringLiteral("UPDATE ModWordList SET ModWord = ? WHERE sID = ?"),
               {word.trimmed(), sID});
}

void deleteTerm(sql::Database &db, qint64 sID)
{
    db.execute(QStringLiteral("DELETE FROM ModWordList WHERE sID = ?"), {sID});
}

bool isPlainPhotoName(const QString &name)
{
    // Accepts only a single entry directly inside the folder: no empty name, no "." or "..", and
    // no slash, backslash or drive colon.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

QString photoPath(const QString &folder, const QString &name)
{
    // A rejected name yields an empty path.
    return isPlainPhotoName(name) ? QDir(folder).filePath(name) : QString();
}

QString freePhotoName(const QString &folder, const QString &stamp)
{
    const QDir dir(folder);
    QString name = stamp + QStringLiteral(".jpg");
    // Tries stamp.jpg, then stamp_2.jpg, stamp_3.jpg, … and returns the first name not present in
    // the folder.
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1_%2.jpg").arg(stamp).arg(n);
    return name;
}

} // namespace vocabulary

void BuildVocabularyPopup(QMenu *menu, const QList<VocabularyMenuClass> &classes,
                          const std::function<void(const QString &)> &insert)
{
    // Earlier vocabulary items are removed first, so rebuilding never duplicates classes.
    FreeVocabularyPopup(menu);
    // With an empty menu this gives null, and insertAction then appends.
    auto top = [menu] { return menu->actions().value(0, nullptr); };
    QAction *separator = new QAction(menu);
    separator->setSeparator(true);
    separator->setProperty(kVocabularyItem, true);
    // The separator goes in first, so every later top insert lands above it, between the
    // vocabulary and the fixed items.
    menu->insertAction(top(), separator);
    if (classes.isEmpty()) {
        // A new database holds no vocabulary; the menu says where to start one.
        auto *hint = new QAction(QStringLiteral("诊断词库中尚无疾病分类（按F7打开诊断词库，增加疾病分类）"), menu);
        hint->setEnabled(false);
        hint->setProperty(kVocabularyItem, true);
        menu->insertAction(top(), hint);
    }
    // Each class goes to the top, so the last class read (the greatest number) ends up first.
    for (const VocabularyMenuClass &c : classes) {
        QAction *item = nullptr;
        if (c.words.isEmpty()) {
            // A class without terms appears as a plain item with nothing connected.
            item = new QAction(menuText(c.name), menu);
        } else {
            auto *sub = new QMenu(menuText(c.name), menu);
            for (const QString &word : c.words) {
                QAction *w = sub->addAction(menuText(word));
                // Each word is captured by value; with the menu as context, the connection ends
                // when the menu is destroyed.
                QObject::connect(w, &QAction::triggered, menu, [insert, word] { insert(word); });
            }
            item = sub->menuAction();
        }
        // The tag goes on the submenu's own action, which is what the menu lists.
        item->setProperty(kVocabularyItem, true);
        menu->insertAction(top(), item);
    }
}

void FreeVocabularyPopup(QMenu *menu)
{
    if (!menu)
        return;
    const QList<QAction *> actions = menu->actions();
    // Works on a copy of the action list, so removing items does not disturb the loop.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        QAction *a = *it;
        if (!a->property(kVocabularyItem).toBool())
            continue;
        menu->removeAction(a);
        if (QMenu *sub = a->menu())
            delete sub;
        else
            delete a;
    }
}

void InsertVocabularyWord(QTextEdit *editor, const QString &word)
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection())
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(word);
    // Setting the cursor back leaves the caret just after the inserted word.
    editor->setTextCursor(cursor);
}

QPoint FloatVocabularyPlacement(QPoint saved, const QRect &mainFrame, const QRect &screen,
                                const QString &fixedPosition, QSize windowSize)
{
    QPoint at = saved;
    // An x of -100 replaces the saved point with a placement chosen from fixedPosition; text that
    // is not a number counts as 0.
    if (saved.x() == -100) {
        bool ok = false;
        int position = fixedPosition.trimmed().toInt(&ok);
        if (!ok)
            position = 0;
        // The x just past the main frame's right edge.
        const int besideMain = mainFrame.left() + mainFrame.width() + 1;
        if (position == 1 || position == 3)
            at = QPoint(besideMain, screen.top());
        else if (position == 2)
            at = QPoint(besideMain, mainFrame.top());
        else
            at = QPoint(screen.left() + screen.width() - windowSize.width(), screen.top());
    }
    // Beside a main window that fills the screen, or at a position saved on a screen since
    // removed, the window would be out of reach; it is kept whole on the screen.
    const int maxX = screen.left() + std::max(0, screen.width() - windowSize.width());
    const int maxY = screen.top() + std::max(0, screen.height() - windowSize.height());
    // Worked case: on a 1920×1080 screen with a full-screen main frame and a 400×600 window,
    // position 1 gives (1921, 0). That is clamped to maxX = 1520, giving (1520, 0).
    return {std::clamp(at.x(), screen.left(), maxX), std::clamp(at.y(), screen.top(), maxY)};
}
