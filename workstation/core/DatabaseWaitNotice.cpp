/*
 * Builds a modal notice window with only a title bar: a wrapped text label over a progress bar,
 * and a 200 ms timer that asks the caller's callback for progress while the notice stands. display
 * sets the text and callback and draws the bar at once. begin and end keep a nesting count, so
 * only the outermost pair shows and centres the window, runs the timer and hides it again. text
 * and percent read back what the widgets show, and runAside hands work to RunOffUiThread with
 * every kind of event processed meanwhile.
 */
#include "workstation/core/DatabaseWaitNotice.h"

#include "common/OffUiThread.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TDatabaseWaitNotice::TDatabaseWaitNotice(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DatabaseWaitNotice"));
    setWindowTitle(QStringLiteral("请稍候"));
    // Application modal: while it is shown, input to every other window of the program is blocked.
    setWindowModality(Qt::ApplicationModal);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setWordWrap(true);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(lbText);
    layout->addWidget(pbProgress);
    setMinimumWidth(420);
    tmProgress = new QTimer(this);
    // The callback is asked five times a second on this widget's thread.
    tmProgress->setInterval(200);
    connect(tmProgress, &QTimer::timeout, this, &TDatabaseWaitNotice::showProgress);
}

void TDatabaseWaitNotice::display(const QString &text, std::function<int()> percent)
{
    lbText->setText(text);
    m_percent = std::move(percent);
    showProgress();
}

void TDatabaseWaitNotice::showProgress()
{
    // With no callback the bar is the moving one, as for -1.
    const int p = m_percent ? m_percent() : -1;
    if (p < 0) {
        pbProgress->setRange(0, 0); // moving bar: the work cannot say how far it is
    } else {
        pbProgress->setRange(0, 100);
        // Out-of-range answers are clamped: 130 shows 100.
        pbProgress->setValue(qBound(0, p, 100));
    }
}

void TDatabaseWaitNotice::begin()
{
    // Post-increment: only the call that finds the count at 0 shows the window; a nested begin
    // just raises it to 2.
    if (m_shown++ > 0)
        return;
    adjustSize();
    const QWidget *host = QApplication::activeWindow();
    // Centred over the active window, else over the available area of this widget's screen; with
    // neither, the position stays as it is.
    const QRect over = host ? host->geometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (!over.isNull())
        move(over.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    tmProgress->start();
}

void TDatabaseWaitNotice::end()
{
    // An end with no begin does nothing, so the count never drops below 0; with the count at 2,
    // end only lowers it to 1.
    if (m_shown == 0 || --m_shown > 0)
        return;
    tmProgress->stop();
    hide();
}

QString TDatabaseWaitNotice::text() const
{
    return lbText->text();
}

int TDatabaseWaitNotice::percent() const
{
    // A maximum of 0 marks the moving bar that showProgress sets, read back as -1.
    return pbProgress->maximum() == 0 ? -1 : pbProgress->value();
}

void TDatabaseWaitNotice::runAside(const std::function<void()> &work)
{
    // The notice, application modal, takes the clicks and keys meant for the windows beneath it
    // (held back instead, they would start the same command again once the wait is over).
    RunOffUiThread(work, {}, QEventLoop::AllEvents);
}
