#include "app/core/services/api/http_instance.h"

#include "framework/clock.h"
#include "framework/shared_flag.h"
#include "framework/while_alive.h"

#include <QCoroFuture>
#include <QCoroSignal>

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace zuvaro::api {

MultipartForm MultipartForm::fromFile(const QString& filePath, const QString& fileName,
                                      const QString& contentType) {
    MultipartFile file;
    file.filePath = filePath;
    file.fileName = fileName;
    file.contentType = contentType;
    return MultipartForm{{file}};
}

MultipartForm MultipartForm::fromBytes(const QByteArray& bytes, const QString& fileName,
                                       const QString& contentType) {
    MultipartFile file;
    file.bytes = bytes;
    file.fileName = fileName;
    file.contentType = contentType;
    return MultipartForm{{file}};
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf(
        [&name](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QString failureKindName(HttpFailureKind kind) {
    switch (kind) {
        case HttpFailureKind::ConnectionTimeout:
            return QStringLiteral("connectionTimeout");
        case HttpFailureKind::SendTimeout:
            return QStringLiteral("sendTimeout");
        case HttpFailureKind::ReceiveTimeout:
            return QStringLiteral("receiveTimeout");
        case HttpFailureKind::BadCertificate:
            return QStringLiteral("badCertificate");
        case HttpFailureKind::BadResponse:
            return QStringLiteral("badResponse");
        case HttpFailureKind::Cancelled:
            return QStringLiteral("cancel");
        case HttpFailureKind::ConnectionError:
            return QStringLiteral("connectionError");
        case HttpFailureKind::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

QJsonValue decodeJsonBody(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return QJsonValue::Undefined;
    }
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    return QJsonValue::Undefined;
}

namespace {

bool isJsonContentType(const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}

// Builds the multipart body; parts read from disk are opened here and owned by the body.
std::unique_ptr<QHttpMultiPart> buildMultipart(const MultipartForm& form, QString* error) {
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const MultipartFile& file : form.files) {
        QHttpPart part;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(file.fieldName);
        if (!file.fileName.isEmpty()) {
            QString name = file.fileName;
            name.remove(u'"').remove(u'\r').remove(u'\n');
            disposition += QStringLiteral("; filename=\"%1\"").arg(name);
        }
        part.setRawHeader("Content-Disposition", disposition.toUtf8());
        part.setRawHeader("Content-Type", file.contentType.toUtf8());
        if (!file.filePath.isEmpty()) {
            auto* device = new QFile(file.filePath, multiPart.get());
            if (!device->open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("Cannot open upload file: ") + device->errorString();
                return nullptr;
            }
            part.setBodyDevice(device);
        } else {
            part.setBody(file.bytes);
        }
        multiPart->append(part);
    }
    return multiPart;
}

enum class Phase { Connecting, Sending, Receiving };

QCoro::Task<QJsonValue> decodeOffThread(QByteArray body) {
    co_return co_await QtConcurrent::run(decodeJsonBody, std::move(body));
}

}  // namespace

HttpInstance::HttpInstance(QString baseUrl, Timeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_timeouts(timeouts)
    , m_nam(new QNetworkAccessManager(this)) {
    m_nam->setProxy(QNetworkProxy::NoProxy);
}

HttpInstance::~HttpInstance() {
    close();
}

QUrl HttpInstance::urlFor(const HttpRequest& request) const {
    QUrl url(m_baseUrl + request.path, QUrl::TolerantMode);
    if (!request.query.isEmpty()) {
        url.setQuery(request.query);
    }
    return url;
}

void HttpInstance::close() {
    m_closed = true;
    const QSet<QNetworkReply*> replies = m_inFlight;
    for (QNetworkReply* reply : replies) {
        reply->abort();
    }
}

namespace {
int g_requestsInFlight = 0;
int g_requestsBeingSent = 0;
int g_answerArrivals = 0;
}  // namespace

int HttpInstance::requestsInFlight() {
    return g_requestsInFlight;
}

int HttpInstance::requestsBeingSent() {
    return g_requestsBeingSent;
}

int HttpInstance::answerArrivals() {
    return g_answerArrivals;
}

QCoro::Task<HttpOutcome> HttpInstance::send(HttpRequest request) {
    if (m_closed) {
        co_return HttpOutcome::fail(HttpFailureKind::Cancelled, QStringLiteral("Client closed"));
    }
    QNetworkRequest networkRequest(urlFor(request));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    if (!request.form) {
        networkRequest.setRawHeader("Content-Type", "application/json");
    } else if (request.onSendProgress) {
        // Qt reports an upload at most every 100 ms by default: a fast upload would show one
        // step. A caller that asks for progress sees each write.
        networkRequest.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
    }
    for (const auto& [name, value] : std::as_const(request.headers)) {
        if (request.form && name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            continue;  // the multipart body sets its own, with the boundary
        }
        networkRequest.setRawHeader(name, value);
    }

    QNetworkReply* reply = nullptr;
    bool hasBody = false;
    if (request.form) {
        QString error;
        std::unique_ptr<QHttpMultiPart> multiPart = buildMultipart(*request.form, &error);
        if (!multiPart) {
            HttpFailure failure;
            failure.kind = HttpFailureKind::Unknown;
            failure.message = error;
            failure.wrappedError = error;
            co_return HttpOutcome::fail(failure);
        }
        reply = m_nam->sendCustomRequest(networkRequest, request.method, multiPart.get());
        multiPart.release()->setParent(reply);
        hasBody = true;
    } else if (request.jsonBody && !request.jsonBody->isUndefined()) {
        const QJsonValue& body = *request.jsonBody;
        QByteArray bytes;
        if (body.isObject()) {
            bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        } else if (body.isArray()) {
            bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        } else {
            // A scalar body: its JSON text, which QJsonDocument cannot write on its own.
            bytes = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
            bytes = bytes.mid(1, bytes.size() - 2);
        }
        reply = m_nam->sendCustomRequest(networkRequest, request.method, bytes);
        hasBody = !bytes.isEmpty();
    } else {
        reply = m_nam->sendCustomRequest(networkRequest, request.method);
    }
    m_inFlight.insert(reply);
    // A request leaves the count once: when this call ends, or when its reply goes without an
    // answer (the instance ended mid-flight and this call never resumes).
    ++g_requestsInFlight;
    ++g_requestsBeingSent;
    const auto counted = std::make_shared<SharedFlag>(true);
    const auto sending = std::make_shared<SharedFlag>(true);
    const auto markSent = [sending] {
        if (std::exchange(*sending, false))
            --g_requestsBeingSent;
    };
    const auto leave = [counted, markSent] {
        markSent();
        if (std::exchange(*counted, false))
            --g_requestsInFlight;
    };
    connect(reply, &QObject::destroyed, leave);
    const auto leaveFlight = qScopeGuard(leave);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    // The three time-outs: connect until the first byte of the request goes out, send while
    // the body goes out (only with a body), receive from then on, restarted by every byte
    // that comes in. One timer, re-armed for each phase.
    const int sendMs = request.sendTimeoutMs.value_or(m_timeouts.sendMs.value_or(0));
    std::optional<HttpFailureKind> timedOut;
    Phase phase = Phase::Connecting;
    HttpFailureKind armed = HttpFailureKind::ConnectionTimeout;
    // The timer goes later, not with this frame: a time-out aborts the reply from inside the
    // timer's own signal, and that resumes this coroutine, which may then end.
    ClockTimer* timer = new ClockTimer;
    timer->setSingleShot(true);
    auto arm = [timer, &armed](HttpFailureKind kind, std::optional<int> ms) {
        armed = kind;
        if (ms && *ms > 0) {
            timer->start(*ms);
        } else {
            timer->stop();
        }
    };
    connect(timer, &ClockTimer::timeout, timer, [&timedOut, &armed, reply] {
        if (!timedOut) {
            timedOut = armed;
            reply->abort();
        }
    });
    auto startSending = [&] {
        phase = Phase::Sending;
        arm(HttpFailureKind::SendTimeout, hasBody ? std::optional<int>(sendMs) : std::nullopt);
    };
    auto startReceiving = [&] {
        phase = Phase::Receiving;
        arm(HttpFailureKind::ReceiveTimeout, m_timeouts.receiveMs);
    };
    arm(HttpFailureKind::ConnectionTimeout, m_timeouts.connectMs);
    const ProgressCallback progress = request.onSendProgress;
    bool uploadDone = false;
    // The request counts as being sent until the client has seen both that it went out and,
    // with a body, its last byte: either can come last and restart the receive time-out.
    bool requestSentSeen = false;
    connect(reply, &QNetworkReply::uploadProgress, timer, [&, progress](qint64 sent, qint64 total) {
        if (sent > 0 && phase == Phase::Connecting) {
            startSending();
        }
        if (progress && (sent > 0 || total > 0)) {
            progress(sent, total);
        }
        uploadDone = total > 0 && sent >= total;
        if (uploadDone && phase == Phase::Sending) {
            startReceiving();
        }
        if (requestSentSeen && phase == Phase::Receiving) {
            markSent();
        }
    });
    // Qt reports the request sent once it is in the socket's buffer; a body counts as sent
    // only when its last byte has gone out.
    connect(reply, &QNetworkReply::requestSent, timer, [&] {
        requestSentSeen = true;
        if (!hasBody || uploadDone) {
            startReceiving();
        } else if (phase == Phase::Connecting) {
            startSending();
        }
        if (phase == Phase::Receiving) {
            markSent();
        }
    });
    // Bytes coming in restart the receive time-out; an answer that starts before the request
    // is out (an early refusal) ends the other two.
    auto received = [&, reply] {
        if (phase == Phase::Receiving ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            startReceiving();
            markSent();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, timer, received);
    // readyRead, not downloadProgress: Qt reports progress at most every 100 ms of real time,
    // and bytes it did not report would not restart the time-out.
    connect(reply, &QNetworkReply::readyRead, timer, [received] {
        ++g_answerArrivals;
        received();
    });
    bool sslFailed = false;
    connect(reply, &QNetworkReply::sslErrors, timer, [&sslFailed] { sslFailed = true; });

    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
    QObject::disconnect(reply, nullptr, timer, nullptr);
    timer->stop();
    timer->disconnect();
    timer->deleteLater();
    m_inFlight.remove(reply);

    if (timedOut) {
        const QString message =
            *timedOut == HttpFailureKind::ConnectionTimeout ? QStringLiteral("Connection timed out")
            : *timedOut == HttpFailureKind::SendTimeout     ? QStringLiteral("Send timed out")
                                                            : QStringLiteral("Receive timed out");
        co_return HttpOutcome::fail(*timedOut, message);
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (statusAttribute.isValid() && error != QNetworkReply::OperationCanceledError) {
        HttpResponse response;
        response.status = statusAttribute.toInt();
        response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        response.body = reply->readAll();
        owned.reset();
        const bool json = isJsonContentType(response.contentType);
        if (json && response.body.size() >= kOffThreadDecodeBytes) {
            // The reply has finished, so close() cannot abort this step: a closed instance's call
            // ends as cancelled once the decode is back, and a destroyed one's never resumes.
            response.json = co_await whileAlive(this, decodeOffThread(response.body));
            if (m_closed) {
                co_return HttpOutcome::fail(HttpFailureKind::Cancelled, QStringLiteral("Client closed"));
            }
        } else if (json) {
            response.json = decodeJsonBody(response.body);
        }
        if (response.status >= 200 && response.status < 300) {
            co_return HttpOutcome::success(std::move(response));
        }
        HttpFailure failure;
        failure.kind = HttpFailureKind::BadResponse;
        failure.message = QStringLiteral("HTTP status %1").arg(response.status);
        failure.response = std::move(response);
        co_return HttpOutcome::fail(std::move(failure));
    }

    const QString errorText = reply->errorString();
    HttpFailure failure;
    failure.message = errorText;
    switch (error) {
        case QNetworkReply::OperationCanceledError:
            failure.kind = HttpFailureKind::Cancelled;
            failure.message = m_closed ? QStringLiteral("Client closed") : errorText;
            break;
        case QNetworkReply::SslHandshakeFailedError:
            failure.kind = HttpFailureKind::BadCertificate;
            break;
        case QNetworkReply::TimeoutError:
            failure.kind = HttpFailureKind::ReceiveTimeout;
            break;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            failure.kind = HttpFailureKind::ConnectionError;
            break;
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::UnknownNetworkError:
            // The connection broke after it was made: a socket failure the layer does not
            // classify.
            failure.kind = HttpFailureKind::Unknown;
            failure.wrappedError = QStringLiteral("SocketException: ") + errorText;
            break;
        default:
            failure.kind = sslFailed ? HttpFailureKind::BadCertificate : HttpFailureKind::Unknown;
            failure.wrappedError = errorText;
            break;
    }
    co_return HttpOutcome::fail(std::move(failure));
}

}  // namespace zuvaro::api

#include "moc_http_instance.cpp"
