/*
 * Builds the modal exit notice: a grey step label in a 16-pixel font above a progress bar, opening
 * on the compacting step with a moving bar. display writes a step's text from ExitStepText and its
 * percentage. report queues display onto the notice's own thread so that worker threads may call
 * it. runOffUiThread centres the notice over its parent and keeps it shown for as long as the work
 * runs through RunOffUiThread, then hides it.
 */
#include "workstation/core/ExitNotice.h"

#include "common/OffUiThread.h"

#include "workstation/core/Shutdown.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TExitNotice::TExitNotice(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ExitNotice"));
    setWindowTitle(QStringLiteral("退出确认"));
    setWindowModality(Qt::ApplicationModal);
    lbStep = new QLabel(this);
    lbStep->setObjectName(QStringLiteral("lbStep"));
    QFont f(QStringLiteral("黑体"));
    f.setPixelSize(16);
    lbStep->setFont(f);
    lbStep->setStyleSheet(QStringLiteral("color: grey;"));
    pbStep = new QProgressBar(this);
    pbStep->setObjectName(QStringLiteral("pbStep"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(lbStep);
    layout->addWidget(pbStep);
    setMinimumWidth(380);
    // Something stands in the window before the first report arrives.
    display(ExitCompacting, -1);
}

void TExitNotice::display(int step, int percent)
{
    lbStep->setText(ExitStepText(step));
    if (percent < 0) {
        pbStep->setRange(0, 0); // moving bar: this step cannot say how far it is
    } else {
        pbStep->setRange(0, 100);
        pbStep->setValue(percent);
    }
}

void TExitNotice::report(int step, int percent)
{
    // The call is queued even from the UI thread, so the label changes only once the event loop
    // runs; step and percent are copied into the lambda, and with this as context the call is
    // dropped if the notice is destroyed first.
    QMetaObject::invokeMethod(this, [this, step, percent] { display(step, percent); },
                              Qt::QueuedConnection);
}

QString TExitNotice::stepText() const
{
    return lbStep->text();
}

int TExitNotice::percent() const
{
    return pbStep->maximum() == 0 ? -1 : pbStep->value();
}

void TExitNotice::runOffUiThread(const std::function<void()> &work)
{
    // sizeHint is used because the widget has not been shown or laid out yet; without a parent the
    // notice keeps its position.
    if (QWidget *host = parentWidget())
        move(host->geometry().center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
    show();
    // Painting and the notice's updates go on; clicks and keys wait, nothing can start anew.
    RunOffUiThread(work);
    hide();
}
