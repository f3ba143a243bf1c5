#pragma once

#include "common/imaging/ThumbDecoder.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

// Decodes one picture at a time off the UI thread for a view that shows one picture (the hover
// preview, the full-screen viewer), and reduces it there to the size the view shows it at, so
// painting never scales a large picture. A new request supersedes the one before: only the
// result of the latest request is delivered, and a cancelled one never is.
class AsyncImageLoader final : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString path;
        QImage image;      // null when the file could not be decoded
        QSize originalSize; // the picture's own size; invalid when it could not be decoded
    };

    explicit AsyncImageLoader(QObject *parent = nullptr);
    ~AsyncImageLoader() override;

    void setDecoder(ThumbDecoder decoder);
    // The size the view shows a picture of the given own size at, for a request's target (by
    // default: fitted in the target). Called on the worker thread.
    using DisplaySize = std::function<QSize(QSize original, QSize target)>;
    void setDisplaySize(DisplaySize displaySize);
    void load(const QString &path, QSize target);
    void cancel();
    bool isLoading() const { return m_watcher.isRunning(); }

signals:
    void loaded(const AsyncImageLoader::Result &result);

private:
    ThumbDecoder m_decoder;
    DisplaySize m_displaySize;
    QFutureWatcher<Result> m_watcher;
};
