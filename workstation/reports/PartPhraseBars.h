#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QTextEdit;
class QWidget;
class TReportPanel;

namespace sql {
class Database;
}

// The per-item phrase bars above the findings and the diagnosis editors: choosing an item adds a
// heading line for it to that report text and lists the item's phrases of that kind; choosing a
// phrase inserts it at the editor's caret. The lists are read once, when the window is made; the
// phrases each time an item is chosen. The phrase lists open wider than they stand, so long
// phrases can be read.
class PartPhraseBars final : public QObject
{
    Q_OBJECT
public:
    PartPhraseBars(TReportPanel &panel, sql::Database &db, QObject *parent = nullptr);

    QComboBox *cmbPart1 = nullptr, *cmbPartParam1 = nullptr;
    QComboBox *cmbPart2 = nullptr, *cmbPartParam2 = nullptr;

    // With the option on the bars are shown and the item lists filled; otherwise they stay
    // hidden and nothing is read. Database errors reach the caller.
    void setUp(bool usePartParam);

    // The width a phrase list stands at and the width its open list takes.
    static constexpr int PhraseListWidth = 554;
    static constexpr int OpenPhraseListWidth = 800;

public slots:
    void cmbPart1Change(int index);
    void cmbPart2Change(int index);
    void cmbPartParam1Select(const QString &phrase);
    void cmbPartParam2Select(const QString &phrase);

private:
    void buildBar(QWidget *bar, QComboBox *&items, QComboBox *&phrases, const char *itemsName,
                  const char *phrasesName);
    void itemChosen(QComboBox *items, QComboBox *phrases, QTextEdit *editor, const QString &kind);

    TReportPanel &m_panel;
    sql::Database &m_db;
    QWidget *m_bar1 = nullptr, *m_bar2 = nullptr;
};
