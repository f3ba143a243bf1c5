/*
 * Decodes one picture on the global thread pool and reports it through the loaded signal. Each
 * load cancels the request before it, creates a shared promise, points the watcher at that
 * promise's future and hands a worker copies of the decoder, the display-size function, the path
 * and the target. The worker decodes the picture, reduces it to its display size and finishes the
 * promise. The watcher's finished handler emits only when that future was not cancelled and holds
 * a result.
 */
#include "common/imaging/AsyncImageLoader.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

AsyncImageLoader::AsyncImageLoader(QObject *parent)
    : QObject(parent), m_decoder(&DecodeScaledImage)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        const QFuture<Result> future = m_watcher.future();
        if (future.isCanceled() || future.resultCount() == 0)
            return;
        emit loaded(future.result());
    });
}

AsyncImageLoader::~AsyncImageLoader()
{
    // The decode may still run; its result goes nowhere, nothing here waits for it.
    cancel();
}

void AsyncImageLoader::setDecoder(ThumbDecoder decoder)
{
    // An empty decoder falls back to DecodeScaledImage, so m_decoder is never empty when a worker
    // calls it.
    m_decoder = decoder ? std::move(decoder) : ThumbDecoder(&DecodeScaledImage);
}

void AsyncImageLoader::setDisplaySize(DisplaySize displaySize)
{
    m_displaySize = std::move(displaySize);
}

void AsyncImageLoader::load(const QString &path, QSize target)
{
    cancel();
    auto promise = std::make_shared<QPromise<Result>>();
    const QFuture<Result> future = promise->future();
    promise->start();
    // The watcher follows only this future from now on: an earlier result still on its way is
    // not delivered.
    m_watcher.setFuture(future);
    // The worker captures the decoder and the display function by value, so a later setDecoder or
    // setDisplaySize does not change a decode that is already running.
    QThreadPool::globalInstance()->start([promise, decoder = m_decoder, display = m_displaySize,
                                          path, target] {
        if (!promise->isCanceled()) {
            Result result;
            result.path = path;
            result.image = decoder(path, target, &result.originalSize);
            // A failed decode leaves the image null and the original size invalid, and the result
            // is still delivered.
            if (result.image.isNull())
                result.originalSize = QSize();
            else
                result.image = FitImage(result.image, display ? display(result.originalSize, target)
                                                              : target);
            promise->addResult(std::move(result));
        }
        promise->finish();
    });
}

void AsyncImageLoader::cancel()
{
    if (!m_watcher.future().isFinished())
        m_watcher.future().cancel();
    // Resetting to an empty future detaches the watcher from the old request.
    m_watcher.setFuture(QFuture<Result>());
}
