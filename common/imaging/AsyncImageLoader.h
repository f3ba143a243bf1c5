#pragma once

#include "common/imaging/ThumbDecoder.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Decodes one picture at a time off the UI thread for a view that shows one picture (the hover
// preview, the full-screen viewer). A new request supersedes the one before: only the result of
// the latest request is delivered, and a cancelled one never is.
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
    void load(const QString &path, QSize target);
    void cancel();
    bool isLoading() const { return m_watcher.isRunning(); }

signals:
    void loaded(const AsyncImageLoader::Result &result);

private:
    ThumbDecoder m_decoder;
    QFutureWatcher<Result> m_watcher;
};
