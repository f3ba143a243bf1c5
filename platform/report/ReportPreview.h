#pragma once

#include <QString>

#include <functional>

namespace report {

struct PreparedReport;

// Shows a prepared report to the user. The programs use the preview window; tests put in a
// fake that keeps the reports it was given.
class ReportPreview
{
public:
    virtual ~ReportPreview() = default;
    // Modal: returns when the user has closed the preview. The title is the window's caption
    // and the print job's name.
    virtual void show(const PreparedReport &report, const QString &title) = 0;
};

// The preview window: zoom, page navigation, find, printing straight to the default printer
// (no print dialog), page set-up, saving as PDF, exit. A failed print or save is reported
// through onError.
class WindowReportPreview final : public ReportPreview
{
public:
    explicit WindowReportPreview(std::function<void(const QString &)> onError = {})
        : m_onError(std::move(onError))
    {
    }
    void show(const PreparedReport &report, const QString &title) override;

private:
    std::function<void(const QString &)> m_onError;
};

} // namespace report
