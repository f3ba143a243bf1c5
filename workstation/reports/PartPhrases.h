#pragma once

#include <QString>
#include <QStringList>

namespace sql {
class Database;
}

// Ready-made sentences per examination item (body part), kept apart for the findings and for
// the conclusion. All reading and writing of PartParamList goes through here.

// The kinds of phrase, as ParamType stores them.
inline const QString PhraseKindFindings = QStringLiteral("1");
inline const QString PhraseKindConclusion = QStringLiteral("2");

// The items: the distinct names, sorted.
QStringList LoadPartNames(sql::Database &db);
// The phrases of one item and kind, ordered by SortNo, then text; untrimmed. Item and kind are
// compared exactly, so an item whose name holds "_" or "%" gets no other item's phrases.
QStringList LoadPartPhrases(sql::Database &db, const QString &kind, const QString &item);
// A new item: one row of that kind with an empty phrase, so that the item exists.
void AddPartItem(sql::Database &db, const QString &item, const QString &kind);
// Removes the item with its phrases of both kinds.
void DeletePartItem(sql::Database &db, const QString &item);
// The heading a chosen item adds to a report text.
QString PartHeading(const QString &item);
