/*
 * Builds the two item-and-phrase bars inside a report panel and ties each to one editor. The
 * constructor needs the panel's children pnlPartParam1 and pnlPartParam2, which buildBar uses
 * without a check. setUp fills the item lists and must run before any choice. Bar 1 writes into
 * reCSSJ with the findings kind and bar 2 into reCSYJ with the conclusion kind. Choosing an item
 * appends a heading and reloads the phrases; choosing a phrase inserts it at the caret the heading
 * left.
 */
#include "workstation/reports/PartPhraseBars.h"

#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "workstation/reports/PartPhrases.h"
#include "workstation/reports/ReportEditing.h"
#include "workstation/reports/UReportPanel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

PartPhraseBars::PartPhraseBars(TReportPanel &panel, sql::Database &db, QObject *parent)
    : QObject(parent), m_panel(panel), m_db(db)
{
    m_bar1 = panel.findChild<QWidget *>(QStringLiteral("pnlPartParam1"));
    m_bar2 = panel.findChild<QWidget *>(QStringLiteral("pnlPartParam2"));
    buildBar(m_bar1, cmbPart1, cmbPartParam1, "cmbPart1", "cmbPartParam1");
    buildBar(m_bar2, cmbPart2, cmbPartParam2, "cmbPart2", "cmbPartParam2");
    // activated fires on every user choice, also for the item already current, so choosing it
    // again adds another heading.
    connect(cmbPart1, &QComboBox::activated, this, &PartPhraseBars::cmbPart1Change);
    connect(cmbPart2, &QComboBox::activated, this, &PartPhraseBars::cmbPart2Change);
    connect(cmbPartParam1, &QComboBox::textActivated, this, &PartPhraseBars::cmbPartParam1Select);
    connect(cmbPartParam2, &QComboBox::textActivated, this, &PartPhraseBars::cmbPartParam2Select);
}

void PartPhraseBars::buildBar(QWidget *bar, QComboBox *&items, QComboBox *&phrases,
                              const char *itemsName, const char *phrasesName)
{
    auto *layout = qobject_cast<QHBoxLayout *>(bar->layout());
    if (!layout)
        layout = new QHBoxLayout(bar);
    items = new QComboBox(bar);
    items->setObjectName(QString::fromLatin1(itemsName));
    items->setMaxVisibleItems(15);
    items->setFixedWidth(160);
    phrases = new QComboBox(bar);
    phrases->setObjectName(QString::fromLatin1(phrasesName));
    phrases->setEditable(true);
    phrases->setInsertPolicy(QComboBox::NoInsert);
    phrases->setMaxVisibleItems(25);
    // Narrower only when the window is: the item list keeps room to be read.
    phrases->setMinimumWidth(200);
    // The phrase list stands at 200 to 554 pixels while its opened view is at least 800 wide, so
    // long phrases show in full without widening the bar.
    phrases->setMaximumWidth(PhraseListWidth);
    phrases->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    phrases->view()->setMinimumWidth(OpenPhraseListWidth);
    phrases->view()->setTextElideMode(Qt::ElideNone);
    layout->addWidget(new QLabel(QStringLiteral("部位："), bar));
    layout->addWidget(items);
    layout->addWidget(new QLabel(QStringLiteral("词条："), bar));
    // Stretch factor 1 lets the phrase list take spare width up to its maximum; the trailing
    // stretch takes the rest.
    layout->addWidget(phrases, 1);
    layout->addStretch();
}

void PartPhraseBars::setUp(bool usePartParam)
{
    m_bar1->setVisible(usePartParam);
    m_bar2->setVisible(usePartParam);
    if (!usePartParam)
        return;
    // A load error reaches the caller with the bars already shown.
    const QStringList names = LoadPartNames(m_db);
    for (QComboBox *items : {cmbPart1, cmbPart2}) {
        items->clear();
        items->addItems(names);
        // No item is shown as chosen until the user picks one.
        items->setCurrentIndex(-1);
    }
}

void PartPhraseBars::itemChosen(QComboBox *items, QComboBox *phrases, QTextEdit *editor,
                                const QString &kind)
{
    const QString item = items->currentText();
    if (item.isEmpty())
        return;
    // A new last line with the heading; the caret after it, so a phrase chosen next follows.
    QTextCursor at(editor->document());
    // The heading goes on a new block only when the last block holds text, so an empty last line
    // is reused.
    at.movePosition(QTextCursor::End);
    if (!at.block().text().isEmpty())
        at.insertBlock();
    at.insertText(PartHeading(item));
    editor->setTextCursor(at);
    phrases->clear();
    try {
        // On a read error the list stays empty, and the error is shown and not passed on.
        phrases->addItems(LoadPartPhrases(m_db, kind, item));
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("读取部位常用语失败！"), e));
    }
    // No phrase is preselected, and focus moves to the list so the keyboard can pick one next.
    phrases->setCurrentIndex(-1);
    phrases->setFocus();
}

void PartPhraseBars::cmbPart1Change(int)
{
    itemChosen(cmbPart1, cmbPartParam1, m_panel.reCSSJ(), PhraseKindFindings);
}

void PartPhraseBars::cmbPart2Change(int)
{
    itemChosen(cmbPart2, cmbPartParam2, m_panel.reCSYJ(), PhraseKindConclusion);
}

void PartPhraseBars::cmbPartParam1Select(const QString &phrase)
{
    // The empty phrase that makes a new item is no text to put in a report.
    if (!phrase.isEmpty())
        ReplaceSelection(m_panel.reCSSJ(), phrase);
}

void PartPhraseBars::cmbPartParam2Select(const QString &phrase)
{
    if (!phrase.isEmpty())
        ReplaceSelection(m_panel.reCSYJ(), phrase);
}
