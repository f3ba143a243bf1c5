#pragma once

#include "common/BackgroundThreads.h"
#include "workstation/records/ExamRecords.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

// Finishes beside the window what deletions cut short by a crash left behind: the folders of
// deleted examinations waiting aside (hundreds of thousands of files after a large bulk
// deletion) are removed on threads of their own while the operator works, and those of
// examinations whose deletion never committed go back in place. The roots are read on a worker
// as well; only the look at the rows runs on the window's thread.
class LeftoverDeletions final : public QObject
{
    Q_OBJECT
public:
    // How many threads remove side by side: the disk waits at every removed file and a few such
    // waits overlap, while the operator's own work (recording, capture) keeps most of the disk.
    static constexpr int RemovalThreads = 2;

    explicit LeftoverDeletions(ExamRecords &records, QObject *parent = nullptr);
    // Stops removing (what is left waits aside for the next start) and waits for the threads,
    // each of which stops at its next file.
    ~LeftoverDeletions() override;

    // Looks for leftovers under the records' roots; each step follows once the one before is done.
    void start();
    bool isRunning() const { return m_running; }

signals:
    // The folders of these examinations went back in place: a window showing one of them lists
    // its folders again.
    void foldersPutBack(const QStringList &examNumbers);
    // Every leftover found has been dealt with; left: the folders not (fully) removed.
    void finished(int left);

private:
    void found(const QList<ExamRecords::AsideFolder> &folders);
    void remove(const QStringList &folders);
    void finish(int left);

    struct Removal;
    ExamRecords &m_records;
    // Shared with the threads.
    std::shared_ptr<Removal> m_removal;
    bool m_running = false;
    BackgroundThreads m_threads{RemovalThreads};
};
