#pragma once

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPreviewWindow.h"
#include "platform/report/ReportRenderer.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QString>
#include <QTimer>

namespace testing {

// The programs' own preview window, driven as a user does: once it is open every page is shown
// and painted (grabbed), the report is saved as PDF from it, and the window is closed. What a
// fake preview never does (drawing the laid-out texts on the thread that shows them) happens
// here exactly as for a clinic.
class PaintingPreview final : public report::ReportPreview
{
public:
    explicit PaintingPreview(QString pdfFolder) : m_pdfFolder(std::move(pdfFolder)) {}

    struct Shown
    {
        QString title;
        int pages = 0;
        QList<QImage> pageShots; // the page as the preview's page view painted it, one a page
        QString pdf;             // where the report was saved; empty when saving failed
        bool windowSeen = false; // the preview window was shown and inspected
    };
    QList<Shown> shown;

    void show(const report::PreparedReport &report, const QString &title) override
    {
        shown.append({title, report.pageCount(), {}, {}, false});
        const int index = int(shown.size()) - 1;
        const QString pdf =
            QDir(m_pdfFolder).filePath(QStringLiteral("report-%1.pdf").arg(index + 1));
        // The window is modal: it is looked at from the event loop it runs.
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, index, pdf, &report, &title] {
            auto *window =
                qobject_cast<report::ReportPreviewWindow *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            Shown &s = shown[index];
            s.windowSeen = true;
            auto *scroll = window->findChild<QScrollArea *>();
            for (int p = 0; p < report.pageCount(); ++p) {
                window->setCurrentPage(p);
                QCoreApplication::processEvents();
                s.pageShots.append(scroll && scroll->widget() ? scroll->widget()->grab().toImage()
                                                              : window->grab().toImage());
            }
            if (report::savePdf(pdf, report, title))
                s.pdf = pdf;
            window->accept();
        });
        timer->start();
        m_real.show(report, title);
        delete timer; // still there when no window came
    }

private:
    QString m_pdfFolder;
    report::WindowReportPreview m_real;
};

// Dark pixels of a painted page (text, lines and dark picture parts).
inline int InkOf(const QImage &page)
{
    int ink = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            ink += qGray(page.pixel(x, y)) < 90;
    return ink;
}

// The output of a poppler tool on a PDF; empty when it failed.
inline QString PopplerOutput(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF's page count as its reader sees it; -1 when it cannot be read.
inline int PdfPageCount(const QString &pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(PopplerOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A PDF's text without white space (a reader breaks lines where the layout did).
inline QString PdfTextWithoutSpace(const QString &pdf)
{
    QString text = PopplerOutput(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                  QStringLiteral("-")});
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Report texts that have brought printing down or that a layout easily gets wrong, each with a
// piece of it that the written PDF must hold.
struct ReportTextCase
{
    const char *name;
    QString findings, diagnosis, advice;
    QString probe;    // found in the PDF's text (without white space)
    int minPages = 1; // pages the plain A4 report takes at least
    // The hospital's name in the report's header; none set when empty.
    QString hospital = {};
    // Every text typed (the three texts and the hospital's name) reads back from the PDF as it
    // was typed, white space aside: what a search of archived reports finds.
    bool readsBack = false;
};

inline QList<ReportTextCase> ReportTextCases()
{
    QString fourPages;
    for (int i = 1; i <= 130; ++i)
        fourPages += QStringLiteral("第%1段：双乳皮温基本对称，血管走行自然，左乳外上象限见片状稍高温区，边界欠清。\n").arg(i);
    QString asciiRun;
    for (char c = '!'; c <= '~'; ++c)
        asciiRun += QLatin1Char(c);
    return {
        {"space between hanzi", QStringLiteral("左乳外上象限见异常高温区___，右乳___正常。"),
         QStringLiteral("右乳 高温区"), QStringLiteral("建议 三个月后 复查"),
         QStringLiteral("右乳高温区"), 1},
        {"line break", QStringLiteral("左乳外上象限见异常高温区。\n右乳未见异常。"),
         QStringLiteral("左乳增生\n右乳正常"), QStringLiteral("定期复查。\n\n如有不适随诊。"),
         QStringLiteral("右乳未见异常"), 1},
        {"Latin and digits", QStringLiteral("ΔT=1.5℃ at 10:30, BI-RADS 3 (IR-2024/07)"),
         QStringLiteral("Grade II 2级"), QStringLiteral("Recheck in 3 months"),
         QStringLiteral("ΔT=1.5℃at10:30,BI-RADS3(IR-2024/07)"), 1},
        // Digits after Latin letters, full-width forms and the tilde are where a face's glyphs
        // for a Latin run or for characters sharing one outline read back as something else.
        {"digits after letters read back",
         QStringLiteral("左乳外上象限见高温区3cm×4cm，T=36.5℃，ΔT=1.25℃\nTest line 1\n"
                        "（ＲＯＩ－1）～（ＲＯＩ－12）：2～3 cm／s, office profile 2024-07-15 10:30"),
         QStringLiteral("ROI 7 BI-RADS 4a, Grade II 2级 ～ 3级"), QStringLiteral("T2 0.5℃ in 3 months"),
         QStringLiteral("Test line 1"), 1, QStringLiteral("Tarnix Clinic 3 IR-2024 No.17"), true},
        {"every printable ASCII character", asciiRun, asciiRun.mid(40) + asciiRun.left(40),
         QStringLiteral("0123456789 ~ {|}"), QStringLiteral("0123456789"), 1, asciiRun.left(30), true},
        {"full-width punctuation", QStringLiteral("左乳：高温区（外上象限），“待复查”；右乳正常！"),
         QStringLiteral("【印象】乳腺增生？"), QStringLiteral("——三个月后复查。"),
         QStringLiteral("“待复查”；右乳正常！"), 1},
        {"characters the report font lacks", QStringLiteral("罕见字𠀀与编号①②③，右乳 正常"),
         QStringLiteral("①左乳 ②右乳"), QStringLiteral("𠀀"), QStringLiteral("右乳正常"), 1},
        {"four pages of findings", fourPages, QStringLiteral("右乳 高温区"), QString(),
         QStringLiteral("第130段"), 4},
    };
}

// The rows of a test over every text case with 0, 1 and 16 chosen photos: the columns
// "textCase" (an index into ReportTextCases()) and "photos".
inline void AddReportTextRows()
{
    QTest::addColumn<int>("textCase");
    QTest::addColumn<int>("photos");
    const QList<ReportTextCase> cases = ReportTextCases();
    for (int c = 0; c < cases.size(); ++c)
        for (int photos : {0, 1, 16})
            QTest::addRow("%s, %d photos", cases[c].name, photos) << c << photos;
}

// What is wrong with a report shown through the painting preview: not shown in the window,
// fewer pages than the text needs, a page painted blank, no PDF, a PDF of other pages or without
// the text. Empty when nothing is.
inline QString PaintedReportProblem(const PaintingPreview::Shown &s, const ReportTextCase &text)
{
    const QString what = s.title + QStringLiteral(": ");
    if (!s.windowSeen)
        return what + QStringLiteral("the preview window was not shown");
    if (s.pages < text.minPages || s.pageShots.size() != s.pages)
        return what + QStringLiteral("%1 pages, %2 painted").arg(s.pages).arg(s.pageShots.size());
    for (int p = 0; p < s.pages; ++p)
        if (InkOf(s.pageShots[p]) <= 200)
            return what + QStringLiteral("page %1 painted blank").arg(p + 1);
    if (s.pdf.isEmpty())
        return what + QStringLiteral("not saved as PDF");
    if (PdfPageCount(s.pdf) != s.pages)
        return what + QStringLiteral("the PDF has %1 pages").arg(PdfPageCount(s.pdf));
    const QString pdfText = PdfTextWithoutSpace(s.pdf);
    QStringList typed{text.probe};
    if (text.readsBack)
        typed << text.findings << text.diagnosis << text.advice << text.hospital;
    for (QString t : typed) {
        t.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!pdfText.contains(t))
            return what + QStringLiteral("the PDF lacks “%1”: %2").arg(t, pdfText.left(600));
    }
    return {};
}

} // namespace testing
