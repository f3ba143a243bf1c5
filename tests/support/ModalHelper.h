#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace testing {

// Handles the next modal dialog a command opens: once it is shown, `inspect` sees it, and the
// dialog is then rejected unless `inspect` closed it. Call before the command that opens it.
inline void OnNextModal(std::function<void(QDialog *)> inspect)
{
    // Owned by the application, so a timer still looking when the test ends is freed with it.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect, ticks] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            // No dialog came within five seconds: stop looking, so no later one is caught.
            if (++*ticks > 500) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        inspect(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

} // namespace testing
