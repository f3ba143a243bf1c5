#pragma once

#include "common/ReportText.h"
#include "workstation/records/ExamRecords.h"

#include <functional>

class QTextEdit;
class TEntryPanel;
struct EntryDefaults;

// What the examination commands need of the main window: the entry fields and the three report
// editors, to read for a save and to fill on loading and registration.
class ExamFormView
{
public:
    virtual ~ExamFormView() = default;
    virtual ExamEntryFields entryFields() const = 0;
    virtual ExamReportTexts reportTexts() const = 0;
    // Trims the age text in place and returns it.
    virtual QString trimAgeText() = 0;
    // Empties and focuses the age after a refused age.
    virtual void rejectAge() = 0;
    // Fills the fields and editors from a stored examination.
    virtual void showExam(const ExamRecord &record) = 0;
    // Prepares the fields and editors for a new examination with that number.
    virtual void clearForNewExam(const QString &examNumber) = 0;
};

// The view of the main window: the entry panel and the report editors (any of which may be
// absent while the window is being assembled). defaults gives what a new examination starts
// with, asked at each registration so that it follows the logged-in user.
class EntryPanelFormView final : public ExamFormView
{
public:
    EntryPanelFormView(TEntryPanel *panel, std::function<EntryDefaults()> defaults);
    void setReportEditors(QTextEdit *reCSSJ, QTextEdit *reCSYJ, QTextEdit *reJianYi);

    ExamEntryFields entryFields() const override;
    ExamReportTexts reportTexts() const override;
    QString trimAgeText() override;
    void rejectAge() override;
    void showExam(const ExamRecord &record) override;
    void clearForNewExam(const QString &examNumber) override;

private:
    TEntryPanel *m_panel;
    std::function<EntryDefaults()> m_defaults;
    QTextEdit *m_reCSSJ = nullptr;
    QTextEdit *m_reCSYJ = nullptr;
    QTextEdit *m_reJianYi = nullptr;
};
