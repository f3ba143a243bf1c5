/*
 * Adapts the entry panel and the three report editors to the form interface that the examination
 * commands use. Reads take the panel's fields and the editors' documents; showExam and
 * clearForNewExam write back into the same widgets. The editors arrive later through
 * setReportEditors, and each may be null, so every editor access checks its pointer or passes it
 * on. The defaults callback is called at every clearForNewExam, never cached.
 */
#include "workstation/records/ExamFormView.h"

#include "workstation/records/EntryPanel.h"

#include <QTextEdit>

EntryPanelFormView::EntryPanelFormView(TEntryPanel *panel, std::function<EntryDefaults()> defaults)
    : m_panel(panel), m_defaults(std::move(defaults))
{
}

void EntryPanelFormView::setReportEditors(QTextEdit *reCSSJ, QTextEdit *reCSYJ, QTextEdit *reJianYi)
{
    m_reCSSJ = reCSSJ;
    m_reCSYJ = reCSYJ;
    m_reJianYi = reJianYi;
}

ExamEntryFields EntryPanelFormView::entryFields() const
{
    return m_panel->fields();
}

ExamReportTexts EntryPanelFormView::reportTexts() const
{
    ExamReportTexts texts;
    // An editor not yet set leaves its texts empty in the result; rich and plain forms are both
    // taken from the same document.
    if (m_reCSSJ) {
        texts.cssj = StoredRichText(*m_reCSSJ->document());
        texts.cssjTxt = StoredPlainText(*m_reCSSJ->document());
    }
    if (m_reCSYJ) {
        texts.csyj = StoredRichText(*m_reCSYJ->document());
        texts.csyjTxt = StoredPlainText(*m_reCSYJ->document());
    }
    // Only the rich form is kept for this editor; the record has no plain-text field for it.
    if (m_reJianYi)
        texts.jianYi = StoredRichText(*m_reJianYi->document());
    return texts;
}

QString EntryPanelFormView::trimAgeText()
{
    return m_panel->trimAgeText();
}

void EntryPanelFormView::rejectAge()
{
    m_panel->rejectAge();
}

void EntryPanelFormView::showExam(const ExamRecord &record)
{
    m_panel->loadFields(record.jcbh, record.fields);
    LoadStoredRichText(m_reCSSJ, record.texts.cssj);
    LoadStoredRichText(m_reCSYJ, record.texts.csyj);
    LoadStoredRichText(m_reJianYi, record.texts.jianYi);
}

void EntryPanelFormView::clearForNewExam(const QString &examNumber)
{
    // Without a defaults callback, the new examination starts from a default-constructed
    // EntryDefaults.
    m_panel->ClearEntryFields(examNumber, m_defaults ? m_defaults() : EntryDefaults{});
    for (QTextEdit *editor : {m_reCSSJ, m_reCSYJ, m_reJianYi})
        if (editor)
            editor->clear();
}
