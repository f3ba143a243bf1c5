#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

// The notice shown while leaving compacts, checks and copies the database: which step runs and,
// for the copy, how far it is. It takes no input; the work cannot be cancelled.
class TExitNotice : public QWidget
{
    Q_OBJECT
public:
    explicit TExitNotice(QWidget *parent = nullptr);

    // May be called from any thread.
    void report(int step, int percent);
    // Runs work on a worker thread, shows the notice over the parent and keeps every window
    // painting until the work is done.
    void runOffUiThread(const std::function<void()> &work);

    QString stepText() const;
    int percent() const;

private:
    void display(int step, int percent);

    QLabel *lbStep = nullptr;
    QProgressBar *pbStep = nullptr;
};
