#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace video {

// Compresses finished raw recordings one after another on a thread of its own, so that neither
// the window nor the next part of a long recording waits for it. Each file keeps its name: the
// compressed file takes its place only when it is complete (CompressAvi); until then, and when
// the compression fails or is stopped, the raw file is there and plays. Recordings cut off by a
// crash are repaired on the same thread (RepairAvi), to their end however long they are, before
// any compression of theirs.
class CompressionQueue : public QObject
{
    Q_OBJECT
public:
    explicit CompressionQueue(QObject *parent = nullptr);
    // Stops the running compression and drops those waiting: their raw files stay, and so do
    // their marks.
    ~CompressionQueue() override;

    // `encoder` is the encoder's pipeline text. A file already waiting or running is not added
    // again.
    void enqueue(const QString &path, const QString &encoder);
    // Repairs an unfinished recording and then, when `encoder` is given, compresses it as enqueue
    // does. A file already waiting or running is not added again.
    void enqueueRepair(const QString &path, const QString &encoder = QString());
    // The file's repair waits or runs.
    bool repairs(const QString &path) const;
    // For a file whose repair waits or runs: a waiting one is taken out and run on the calling
    // thread, a running one is waited for; `progress` hears its percent (-1 while unknown) on
    // whichever thread repairs. False, with the reason, when the file was not repaired (also when
    // it had no repair waiting). Never call it from the window's thread: it blocks.
    bool repairNow(const QString &path, QString *error = nullptr,
                   const std::function<void(int percent)> &progress = {});
    // Stops the running repair and drops those waiting, with any compression to follow them: the
    // files stay as they were, unfinished and marked, to be taken up when next listed.
    void dropRepairs();
    // Takes the file out (before it is deleted or recorded over): a waiting compression is
    // dropped, a running one stopped and waited for, and its mark removed. False when the file
    // was not there.
    bool cancel(const QString &path);
    // Waiting or running.
    bool contains(const QString &path) const;
    QStringList files() const;
    bool isIdle() const;
    // Blocks the calling thread until every compression has ended; `progress` hears, on the
    // compressing thread, the running file's percent (-1 while unknown) and how many are left.
    // For leaving the program: call it from a worker thread, never the window's.
    void waitUntilIdle(const std::function<void(int percent, int left)> &progress = {});

signals:
    // On the window's thread; `repairing` while the file is being repaired, not compressed.
    void progress(const QString &path, int percent, int left, bool repairing);
    // `error` is empty when the file was compressed; a stopped compression reports nothing.
    void finished(const QString &path, const QString &error);
    // The same for a repair run by the queue (repairNow's caller hears its own result).
    void repaired(const QString &path, const QString &error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A raw recording whose compression is still to come carries a mark beside it naming the encoder
// (a name of VideoCompressors(), never pipeline text). It is made when the recording starts and
// outlives a crash, so that the compression is taken up again when the folder is next listed; it
// goes once the compression has ended (done or failed) or the file was taken out of the queue.
QString CompressionMarkFile(const QString &path);
bool MarkForCompression(const QString &path, const QString &encoderName);
// The encoder named by the recording's mark; empty without a mark.
QString CompressionMarkEncoder(const QString &path);
void RemoveCompressionMark(const QString &path);

} // namespace video
