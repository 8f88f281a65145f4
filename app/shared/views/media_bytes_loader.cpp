/*
 * Fetches the bytes behind a media reference and reports failure as text in the result.
 * loadMediaBytes() first asks MediaSourcePolicy, then hands the allowed location to download(), to
 * decodeDataUrl() or, on a worker thread, to readWholeFile(). A download shares the installed
 * network manager when it runs on that manager's thread and makes its own otherwise.
 */
#include "app/shared/views/media_bytes_loader.h"

#include "app/shared/views/media_source_policy.h"
#include "framework/network_work.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <memory>

namespace zuvaro::app {

namespace {

// The runtime's manager for the UI thread; none outside a running application.
QPointer<QNetworkAccessManager> g_mediaNetworkAccess;

// ok() looks only at the error text, so `why` must not be empty, or the failure would pass as a
// success with no bytes.
MediaBytes failure(QString why) {
    return MediaBytes{{}, std::move(why)};
}

QCoro::Task<MediaBytes> download(QString address, QObject* context) {
    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    // Set on the request itself, so both hold even if the installed manager has a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The installed manager on its own thread; elsewhere, or with none installed, one that
    // lives as long as this download. It goes later, not at once: the download resumes inside
    // its reply's finished signal, and the manager takes the reply with it.
    struct DeletedLater {
        QNetworkAccessManager* manager = nullptr;
        ~DeletedLater() {
            if (manager)
                manager->deleteLater();
        }
    } own;
    QNetworkAccessManager* network = g_mediaNetworkAccess.data();
    // A network manager may be used only on the thread it belongs to.
    if (!network || network->thread() != QThread::currentThread()) {
        own.manager = new QNetworkAccessManager();
        own.manager->setCache(nullptr);
        network = own.manager;
    }
    QNetworkReply* reply = network->get(request);
    countNetworkReply(reply);
    // The reply belongs to its manager and can be deleted with it during the wait, so this weak
    // pointer is tested before the reply is touched again.
    QPointer<QNetworkReply> guard(reply);
    QMetaObject::Connection abortOnDestroy;
    // Queued: the awaiting view must not resume inside its own destructor.
    if (context)
        abortOnDestroy = QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort,
                                          Qt::QueuedConnection);
    co_await reply;
    QObject::disconnect(abortOnDestroy);
    if (!guard)
        co_return failure(QStringLiteral("Download cancelled"));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came, so the network error is the reason to give. A 404 sets
    // error() too but falls through, to be reported as "HTTP 404".
    if (reply->error() != QNetworkReply::NoError && status == 0)
        co_return failure(QStringLiteral("Download failed: ") + reply->errorString());
    if (status != 200)
        co_return failure(QStringLiteral("Download failed: HTTP %1").arg(status));
    co_return MediaBytes{reply->readAll(), {}};
}

MediaBytes readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Cannot read file: ") + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off; error() is what tells the two
    // cases apart.
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("Cannot read file: ") + file.errorString());
    return MediaBytes{std::move(bytes), {}};
}

}  // namespace

void installMediaNetworkAccess(QNetworkAccessManager* manager) {
    g_mediaNetworkAccess = manager;
}

std::optional<QByteArray> decodeDataUrl(QStringView url) {
    if (!url.startsWith(u"data:"))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // For "data:image/png;base64,SGk%3D" the header is "image/png;base64" and the payload,
    // percent-decoded first, is "SGk=", which gives "Hi". Without the base64 mark the
    // percent-decoded payload is the result: "data:,a%20b" gives "a b".
    const QStringView header = url.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(url.mid(comma + 1).toLatin1());
    if (!header.endsWith(u";base64", Qt::CaseInsensitive))
        return payload;
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QCoro::Task<MediaBytes> loadMediaBytes(QString reference, QObject* context) {
    // The decision is kept in the coroutine's frame, so `source` below stays valid across the
    // waits; `reference` is taken by value because the caller's string may be gone by then.
    const MediaSourceDecision decision = MediaSourcePolicy::decide(reference);
    if (!decision.isAllowed())
        co_return failure(decision.error);
    const MediaSource& source = *decision.source;
    switch (source.kind) {
        case MediaSource::Kind::network:
            co_return co_await download(source.location, context);
        case MediaSource::Kind::data: {
            std::optional<QByteArray> bytes = decodeDataUrl(source.location);
            if (!bytes)
                co_return failure(QStringLiteral("Malformed data address"));
            co_return MediaBytes{std::move(*bytes), {}};
        }
        case MediaSource::Kind::file: {
            // Off the UI thread: a slow disk must not stall drawing.
            co_return co_await QtConcurrent::run(readWholeFile, source.location);
        }
    }
    co_return failure(QStringLiteral("Unsupported media reference"));
}

}  // namespace zuvaro::app
