#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

// The notice that stands while the user's command waits for work on the database file that
// cannot be hurried (the check of every page before the first write, the check of a copy): what
// is awaited and, where it can tell, how far it is. It takes no input; nothing can be cancelled.
class TDatabaseWaitNotice : public QWidget
{
    Q_OBJECT
public:
    explicit TDatabaseWaitNotice(QWidget *parent = nullptr);

    // percent, when given, is asked a few times a second while the notice stands: 0 to 100, or
    // -1 when it cannot tell (a moving bar).
    void display(const QString &text, std::function<int()> percent = {});
    // Shows the notice over the active window. Nested calls count: the last end hides it.
    void begin();
    void end();

    QString text() const;
    int percent() const;

    // Runs work on a worker thread and the event loop meanwhile, keeping every window painting;
    // a standing notice keeps clicks and keys from the windows beneath it. Returns once the work
    // is done.
    static void runAside(const std::function<void()> &work);

private:
    void showProgress();

    QLabel *lbText = nullptr;
    QProgressBar *pbProgress = nullptr;
    QTimer *tmProgress = nullptr;
    std::function<int()> m_percent;
    int m_shown = 0;
};
