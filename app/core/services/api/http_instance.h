#pragma once

#include "app/core/services/api/http_types.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zuvaro::api {

// One HTTP client instance: a base URL, the default "Content-Type: application/json"
// header and its own connect, send and receive time-outs, measured on the app's clock
// (Qt's transfer time-out cannot tell the three apart). It sends, classifies the outcome
// into the eight failure kinds and decodes JSON bodies, large ones off the UI thread. It
// runs no hooks: ApiClient's pipeline sits on top.
class HttpInstance : public QObject {
    Q_OBJECT

public:
    struct Timeouts {
        std::optional<int> connectMs;
        std::optional<int> sendMs;
        std::optional<int> receiveMs;
    };

    HttpInstance(QString baseUrl, Timeouts timeouts, QObject* parent = nullptr);
    ~HttpInstance() override;

    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl) { m_baseUrl = baseUrl; }
    // The request's full address: base URL, path and query.
    QUrl urlFor(const HttpRequest& request) const;

    QCoro::Task<HttpOutcome> send(HttpRequest request);

    // Aborts every request in flight (they fail as cancelled; one whose answer is still being
    // decoded, once the decode is back) and refuses later ones.
    void close();
    // Requests of every instance in this process that were sent and have not yet been fully
    // handled (answer read and decoded). UI thread only; for diagnostics and test pumps.
    static int requestsInFlight();
    // Of those, the ones this client has not yet seen go out whole (still connecting or
    // sending): their next time-out starts only once it does.
    static int requestsBeingSent();
    // How many times bytes of an answer have come in, over every request so far: a test pump
    // that knows an answer is coming slowly waits until the client has seen its latest bytes.
    static int answerArrivals();
    bool isClosed() const { return m_closed; }

private:
    QString m_baseUrl;
    Timeouts m_timeouts;
    QNetworkAccessManager* m_nam;
    QSet<QNetworkReply*> m_inFlight;
    bool m_closed = false;
};

// Decodes a JSON body: a document's object or array, undefined when it does not parse.
QJsonValue decodeJsonBody(const QByteArray& body);

}  // namespace zuvaro::api
