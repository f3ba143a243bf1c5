#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QTextEdit;

namespace sql {
class Database;
}

// The diagnosis vocabulary: classes of disease, their templates (findings and diagnosis texts
// with an optional case picture) and their short terms. All reading and writing of the three
// tables goes through here, so the screens hold no SQL of their own.

// Lengths the columns accept; checked before writing so the user sees a message, not an error.
constexpr int ClassNameMaxLength = 50;
constexpr int TemplateNameMaxLength = 100;
constexpr int TermMaxLength = 200;
constexpr int VocabularySearchMaxLength = 20;

struct VocabularyClass
{
    int classId = 0;
    QString name;
};

struct VocabularyTemplate
{
    qint64 sID = 0;
    int classId = 0;
    QString name;
    QString findings;  // ModText
    QString diagnosis; // ModZD
    QString photo;     // Photo1: a file name inside the template-picture folder, or empty
};

struct VocabularyTerm
{
    qint64 sID = 0;
    int classId = 0;
    QString word;
};

// One class with its terms, as the editors' context menu lists it.
struct VocabularyMenuClass
{
    QString name;
    QStringList words;
};

namespace vocabulary {

QList<VocabularyClass> classes(sql::Database &db);
// Templates of a class in sID order; a non-blank search keeps those whose name contains it
// literally ("%" and "_" are no wildcards).
QList<VocabularyTemplate> templates(sql::Database &db, int classId, const QString &search = {});
QList<VocabularyTerm> terms(sql::Database &db, int classId);
// Classes in ClassID order, each with its terms in sID order.
QList<VocabularyMenuClass> menuClasses(sql::Database &db);

// The number a new class takes: the greatest ClassID + 1, or 1 for the first.
int nextClassId(sql::Database &db);
// Adds a class under the trimmed name; returns its ClassID.
int addClass(sql::Database &db, const QString &name);
void renameClass(sql::Database &db, int classId, const QString &name);
// Deletes the class with its templates and terms in one transaction. Case pictures stay.
void deleteClass(sql::Database &db, int classId);

qint64 addTemplate(sql::Database &db, const VocabularyTemplate &t);
void updateTemplate(sql::Database &db, const VocabularyTemplate &t);
void deleteTemplate(sql::Database &db, qint64 sID);

qint64 addTerm(sql::Database &db, int classId, const QString &word);
void updateTerm(sql::Database &db, qint64 sID, const QString &word);
void deleteTerm(sql::Database &db, qint64 sID);

// Whether a stored picture name is a plain file name: not empty, no folder separators, not "."
// or "..". Any other value is never opened, copied over or deleted.
bool isPlainPhotoName(const QString &name);
// The full path of a template's picture, or empty when the name is not a plain file name.
QString photoPath(const QString &folder, const QString &name);
// A file name "yyyyMMddhhmmss.jpg" for a picture copied now, with "_2", "_3" ... added when that
// name is taken in the folder, so a new picture never replaces another template's.
QString freePhotoName(const QString &folder, const QString &stamp);

} // namespace vocabulary

// Puts one submenu per class (terms as its items) and a separator above the menu's fixed items;
// the classes come out in descending ClassID. A term's text is shown as written ("-" and "&"
// included). Choosing a term calls insert with it. A class without terms is a plain item.
void BuildVocabularyPopup(QMenu *menu, const QList<VocabularyMenuClass> &classes,
                          const std::function<void(const QString &)> &insert);
// Removes what BuildVocabularyPopup added; the fixed items stay.
void FreeVocabularyPopup(QMenu *menu);

// Inserts a term picked from the context menu: with a selection the selection is replaced; with
// none the term goes after the last character of the text. The text's formatting is kept.
void InsertVocabularyWord(QTextEdit *editor, const QString &word);

// Where the floating vocabulary window goes. saved: its last position when hidden ((-100, y)
// when not placed yet); mainFrame: the main window's frame; screen: the available screen area;
// fixedPosition: the FixedScreenPosition setting. The result always lies on the screen.
QPoint FloatVocabularyPlacement(QPoint saved, const QRect &mainFrame, const QRect &screen,
                                const QString &fixedPosition, QSize windowSize);

// Report text handed by "存" to the next template editor shown; cleared when it takes them.
extern QString DraftModText;
extern QString DraftModZD;
