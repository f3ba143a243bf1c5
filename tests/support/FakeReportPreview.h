#pragma once

#include <functional>

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportPreview.h"

#include <QList>
#include <QString>

namespace testing {

// Keeps every report the code under test would have previewed, with its title.
class FakeReportPreview final : public report::ReportPreview
{
public:
    void show(const report::PreparedReport &report, const QString &title) override
    {
        // As a window draws it: with the pictures it waited for in place.
        report::PreparedReport drawn = report;
        if (drawn.picturesWhenDrawn)
            report::placePictures(drawn, *drawn.picturesWhenDrawn);
        shown.append({drawn, title});
        if (onShow)
            onShow();
    }

    // Runs while the preview is "open" (to press keys meanwhile, say).
    std::function<void()> onShow;

    struct Shown
    {
        report::PreparedReport report;
        QString title;
    };
    QList<Shown> shown;
};

} // namespace testing
