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
// the compression fails or is stopped, the raw file is there and plays.
class CompressionQueue : public QObject
{
    Q_OBJECT
public:
    explicit CompressionQueue(QObject *parent = nullptr);
    // Stops the running compression and drops those waiting: their raw files stay.
    ~CompressionQueue() override;

    // `encoder` is the encoder's pipeline text. A file already waiting or running is not added
    // again.
    void enqueue(const QString &path, const QString &encoder);
    // Takes the file out (before it is deleted or recorded over): a waiting compression is
    // dropped, a running one stopped and waited for. False when the file was not there.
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
    // On the window's thread.
    void progress(const QString &path, int percent, int left);
    // `error` is empty when the file was compressed; a stopped compression reports nothing.
    void finished(const QString &path, const QString &error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace video
