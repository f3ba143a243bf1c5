/*
 * Runs the modal preview of a prepared report: the dialog builds a toolbar of zoom choices, page
 * navigation, find, print, page set-up, save as PDF and exit, over a scroll area that holds a
 * PageView drawing the current page. The PageView refers to the dialog's own copy of the report,
 * so it can only live as long as the dialog. The zoom is worked out again whenever the dialog or
 * the scroll area's viewport is resized. Every page change goes through setCurrentPage, which
 * clamps the page and refreshes the view and the label. Printing and saving go through
 * ReportRenderer, and their failures go to the optional error callback.
 */
#include "platform/report/ReportPreviewWindow.h"

#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRenderer.h"
#include "platform/system/Folders.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

// Draws the current page on white paper with a grey surround.
class PageView : public QWidget
{
public:
    // Holds the report by reference; the dialog passes its own member, which outlives this child
    // widget.
    PageView(const PreparedReport &report, QWidget *parent) : QWidget(parent), m_report(report) {}

    void setPage(int page)
    {
        m_page = page;
        update();
    }
    // Pixels per millimetre of the shown sheet.
    void setScale(double pixelsPerMm)
    {
        m_scale = pixelsPerMm;
        const QSizeF s = m_report.sheetSize * m_scale;
        // Fixing the widget's size to the scaled sheet plus a margin on each side lets the scroll
        // area scroll when the sheet is larger than the viewport; e.g. 210 mm at 3 pixels per mm
        // gives 630 + 24 = 654 pixels wide.
        setFixedSize(int(s.width()) + 2 * kMargin, int(s.height()) + 2 * kMargin);
        update();
    }

    static constexpr int kMargin = 12;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QRectF sheet(kMargin, kMargin, m_report.sheetSize.width() * m_scale, m_report.sheetSize.height() * m_scale);
        // A dark copy of the sheet, offset 3 pixels right and down and drawn first, shows as a
        // shadow.
        p.fillRect(sheet.translated(3, 3), QColor(0x40, 0x40, 0x40));
        p.fillRect(sheet, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // renderPage maps the report's millimetres into the sheet rectangle, so the zoom lives
        // only in m_scale.
        renderPage(p, m_report, m_page, sheet);
    }

private:
    const PreparedReport &m_report;
    int m_page = 0;
    double m_scale = 1;
};

namespace {

// Stored as item data next to the percentages 50 to 200, so the negative values mark the two
// fitted modes.
enum ZoomMode { WholePage = -2, PageWidth = -1 };

} // namespace

ReportPreviewWindow::ReportPreviewWindow(const PreparedReport &report, const QString &title,
                                         std::function<void(const QString &)> onError, QWidget *parent)
    : QDialog(parent), m_report(report), m_title(title), m_onError(std::move(onError)),
      m_printer(QPrinter::HighResolution)
{
    setWindowTitle(title);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setObjectName(QStringLiteral("ReportPreviewWindow"));
    // Done once here: the page set-up dialog edits this same printer, so its changes hold for
    // every later print from this window.
    configurePrinter(m_printer, m_report);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_zoom = new QComboBox(bar);
    m_zoom->addItem(QStringLiteral("整页"), int(WholePage));
    m_zoom->addItem(QStringLiteral("页宽"), int(PageWidth));
    for (int percent : {50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    // Index 1 is the page-width mode, the default.
    m_zoom->setCurrentIndex(1);
    bar->addWidget(m_zoom);
    bar->addSeparator();
    bar->addAction(QStringLiteral("首页"), this, &ReportPreviewWindow::firstPage);
    bar->addAction(QStringLiteral("上页"), this, &ReportPreviewWindow::previousPage);
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(m_pageLabel);
    bar->addAction(QStringLiteral("下页"), this, &ReportPreviewWindow::nextPage);
    bar->addAction(QStringLiteral("末页"), this, &ReportPreviewWindow::lastPage);
    bar->addSeparator();
    bar->addAction(QStringLiteral("查找"), this, &ReportPreviewWindow::findText);
    bar->addAction(QStringLiteral("打印"), this, &ReportPreviewWindow::printStraight);
    bar->addAction(QStringLiteral("页面设置"), this, &ReportPreviewWindow::pageSetup);
    bar->addAction(QStringLiteral("保存PDF"), this, &ReportPreviewWindow::saveAsPdf);
    bar->addSeparator();
    bar->addAction(QStringLiteral("退出"), this, &QDialog::accept);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(m_report, m_scroll);
    m_scroll->setWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_zoom, &QComboBox::currentIndexChanged, this, &ReportPreviewWindow::applyZoom);
    // The zoom follows the room the page really has: the viewport gets its size only when the
    // window has been shown and laid out, after the window's own resize.
    m_scroll->viewport()->installEventFilter(this);
    resize(900, 1000);
    // Sets the view's page and the label before the window is first shown.
    setCurrentPage(0);
}

ReportPreviewWindow::~ReportPreviewWindow() = default;

void ReportPreviewWindow::setCurrentPage(int page)
{
    // Clamps into 0..pageCount-1; with no pages, qMax keeps page 0, for which renderPage draws
    // nothing.
    m_page = qBound(0, page, qMax(0, m_report.pageCount() - 1));
    m_view->setPage(m_page);
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page + 1).arg(m_report.pageCount()));
    // Each page change starts at the top of the new page.
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreviewWindow::applyZoom()
{
    // An empty sheet would divide by zero below; the view then keeps its last scale.
    if (m_report.sheetSize.isEmpty())
        return;
    // The mode is -2, -1 or a percentage. Page width leaves room for the vertical scroll bar that
    // a long page shows. A percentage converts through the screen's dpi: 100% at 96 dpi gives 96 /
    // 25.4 = 3.78 pixels per mm.
    const int mode = m_zoom->currentData().toInt();
    const QSize room = m_scroll->viewport()->size() - QSize(2 * PageView::kMargin, 2 * PageView::kMargin);
    double scale;
    // Whole page takes the smaller of the two ratios; e.g. room of 852 x 952 for a 210 x 297 mm
    // sheet gives min(4.06, 3.21) = 3.21 pixels per mm.
    if (mode == WholePage)
        scale = qMin(room.width() / m_report.sheetSize.width(), room.height() / m_report.sheetSize.height());
    else if (mode == PageWidth)
        scale = (room.width() - m_scroll->verticalScrollBar()->sizeHint().width()) / m_report.sheetSize.width();
    else
        scale = mode / 100.0 * logicalDpiX() / 25.4;
    // A floor of 0.5 pixels per mm keeps the view from shrinking to nothing in a tiny viewport.
    m_view->setScale(qMax(0.5, scale));
}

void ReportPreviewWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Covers the dialog's own resizes; the viewport's later sizes come through eventFilter.
    applyZoom();
}

bool ReportPreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        applyZoom();
    // Only watches: the event still goes on to the viewport as usual.
    return QDialog::eventFilter(watched, event);
}

void ReportPreviewWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: nextPage(); return;
    case Qt::Key_PageUp: previousPage(); return;
    case Qt::Key_Home: firstPage(); return;
    case Qt::Key_End: lastPage(); return;
    // Keys not used for paging keep the dialog's own handling, such as Escape.
    default: QDialog::keyPressEvent(event);
    }
}

void ReportPreviewWindow::findText()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容："),
                                               QLineEdit::Normal, m_lastSearch, &ok);
    // A cancelled or empty search leaves the last search and the page as they are.
    if (!ok || text.isEmpty())
        return;
    m_lastSearch = text;
    const QList<int> pages = m_report.findText(text);
    if (pages.isEmpty()) {
        // The message replaces the page label until the next page change writes it again.
        m_pageLabel->setText(QStringLiteral("未找到“%1”").arg(text));
        return;
    }
    // The next page after the current one that holds the text, wrapping round.
    int target = pages.first();
    // E.g. found on pages 2, 5 and 9: from page 5 this goes to 9, and from page 9 it wraps back to
    // 2.
    for (int p : pages)
        if (p > m_page) {
            target = p;
            break;
        }
    setCurrentPage(target);
}

void ReportPreviewWindow::printStraight()
{
    // printReport names the print job after the title and draws every page on the configured
    // printer.
    if (!printReport(m_printer, m_report, m_title))
        reportError(QStringLiteral("打印报告失败，请检查打印机！"));
}

void ReportPreviewWindow::pageSetup()
{
    QPageSetupDialog dialog(&m_printer, this);
    dialog.exec();
}

void ReportPreviewWindow::saveAsPdf()
{
    // The save dialog starts in the folder that sys::WritableStartFolder picks from the current
    // directory and the documents location, and it proposes the title as the file name.
    const QString folder =
        sys::WritableStartFolder(QDir::currentPath(), QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存为PDF文件"),
        QDir(folder).filePath(m_title + QStringLiteral(".pdf")), QStringLiteral("PDF文件 (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (!savePdf(path, m_report, m_title))
        reportError(QStringLiteral("保存PDF文件失败！"));
}

void ReportPreviewWindow::reportError(const QString &text)
{
    // Without a callback, failures go unreported.
    if (m_onError)
        m_onError(text);
}

void WindowReportPreview::show(const PreparedReport &report, const QString &title)
{
    // exec blocks until the user closes the window, which is then destroyed with this stack frame.
    ReportPreviewWindow window(report, title, m_onError);
    window.exec();
}

} // namespace report
