/*
 * Declares the preview dialog, which keeps its own PreparedReport and QPrinter and shows the
 * current page through a PageView.
 */
#pragma once

#include "platform/report/PreparedReport.h"

#include <QDialog>
#include <QPrinter>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;

namespace report {

class PageView;

// The modal, read-only window of a prepared report.
class ReportPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    ReportPreviewWindow(const PreparedReport &report, const QString &title,
                        std::function<void(const QString &)> onError, QWidget *parent = nullptr);
    ~ReportPreviewWindow() override;

    int currentPage() const { return m_page; }
    void setCurrentPage(int page);

public slots:
    // Each of these goes through setCurrentPage, which clamps, so stepping past either end stays
    // on the first or the last page.
    void firstPage() { setCurrentPage(0); }
    void previousPage() { setCurrentPage(m_page - 1); }
    void nextPage() { setCurrentPage(m_page + 1); }
    void lastPage() { setCurrentPage(m_report.pageCount() - 1); }
    void findText();
    void printStraight();
    void pageSetup();
    void saveAsPdf();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyZoom();
    void reportError(const QString &text);

    // The PageView draws from this member by reference, so it must stay where it is while the view
    // lives.
    PreparedReport m_report;
    QString m_title;
    std::function<void(const QString &)> m_onError;
    QPrinter m_printer;
    // Zero-based; the label shows it plus one.
    int m_page = 0;
    QString m_lastSearch;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QComboBox *m_zoom = nullptr;
    QLabel *m_pageLabel = nullptr;
};

} // namespace report
