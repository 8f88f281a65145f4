#pragma once

#include "app/core/services/api/api_response.h"
#include "app/core/services/api/http_types.h"
#include "framework/single_flight.h"
#include "framework/timestamp.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace zuvaro::api {

class EndpointManager;
class HttpInstance;
class TokenStorage;

// Percent-encodes an id from outside as one path segment ("a/b" -> "a%2Fb").
QString pathSegment(const QString& id);

// What a caller may change about one request (ApiClient::RequestOptions). Outside the class:
// clang reads a default argument `= {}` of a nested class's type only once the enclosing
// class is complete.
struct ApiRequestOptions {
    // Off for an action that must not happen twice (a toggle, a creation): a time-out
    // after the request went out is answered as a failure, not sent again.
    bool repeatAfterTimeout = true;
    // Off where the caller has its own retry (the voice upload's two attempts): no passing
    // failure, a dropped connection included, is sent again by this client.
    bool repeatOnPassingFailure = true;
};

// The one REST client. Every call goes to a path under "/api/v1" on the current API
// endpoint and comes back as an ApiResponse; nothing throws. GETs are de-duplicated, and a
// GET repeated within its hold gets the answer the first one got; the bearer token is sent, a 401 starts one
// shared token refresh, passing failures are retried with back-off and count against the endpoint.
class ApiClient : public QObject {
    Q_OBJECT

public:
    ApiClient(EndpointManager& endpoints, TokenStorage& tokenStorage, QObject* parent = nullptr);
    ~ApiClient() override;

    template <typename T = QJsonValue>
    using Converter = typename ApiResponse<T>::Converter;

    template <typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> get(QString path, QUrlQuery queryParameters = {}, Converter<T> fromJson = {});
    using RequestOptions = ApiRequestOptions;

    template <typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> post(QString path, std::optional<QJsonValue> data = std::nullopt,
                                     Converter<T> fromJson = {}, RequestOptions options = {});
    template <typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> put(QString path, QJsonValue body, Converter<T> fromJson = {});
    // DELETE; the envelope's "data" as it came.
    template <typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> del(QString path);
    // POSTs a multipart form (send time-out 300 s); `onSendProgress` sees the bytes go out.
    QCoro::Task<ApiResponse<QJsonValue>> upload(QString path, MultipartForm form,
                                                ProgressCallback onSendProgress = {});
    QCoro::Task<ApiResponse<QJsonValue>> upload(QString path, MultipartForm form,
                                                ProgressCallback onSendProgress, RequestOptions options);

    std::optional<QString> token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // The renewed token, or none: when not disposed and a token is set, runs the shared refresh.
    QCoro::Task<std::optional<QString>> refreshTokenSilently();

    // A client made for one request joins the refresh of the process's shared client: a 401 it
    // meets waits for that client's one refresh and takes its token, so the new token reaches
    // the shared client, the store and whoever listens to it once, and a refused refresh signs
    // out once, through the shared client. Held weakly; without it the client refreshes alone.
    void joinRefreshOf(ApiClient* shared);

    struct SharedRefresh {
        std::optional<QString> token;
        bool refused = false;  // the service refused: the session has ended
    };
    // For a member that met a 401 with `staleToken`: the token renewed since, or the result of
    // this client's own single refresh (which signs out on a refusal).
    QCoro::Task<SharedRefresh> refreshForMember(QString staleToken);

    // Ends the client: requests in flight are aborted and every later call answers
    // "Client unavailable." without touching the network.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // The GETs whose answers are kept for their hold (tests: the table stays within it).
    int throttleEntryCount() const { return int(m_lastGets.size()); }

    QString baseUrl() const;

Q_SIGNALS:
    // The session has ended: the refresh was refused. The token is gone and the stored
    // credentials are being cleared; `message` is "Session expired. Please log in again.".
    void sessionExpired(const QString& message);
    // The server demands a bound phone number; at most once a second.
    void phoneBindRequired();
    // After every successful refresh.
    void accessTokenRefreshed(const QString& token);

private:
    struct PendingGet;
    // A GET sent within the hold, and its answer (once it has one).
    struct LastGet {
        Timestamp sentAt;
        std::shared_ptr<PendingGet> answer;
    };
    // What the pipeline gives a request operation before its converter runs.
    struct RawResult {
        qint64 code = -1;
        QString message;
        QJsonValue data = QJsonValue::Undefined;  // undefined: absent
        bool convert = false;                     // from a 2xx envelope: data goes through the converter
    };

    QCoro::Task<RawResult> perform(HttpRequest request);
    // The hook pipeline: de-duplication, the hold of a repeated GET and authorisation, then
    // the send.
    QCoro::Task<HttpOutcome> execute(HttpRequest request);
    QCoro::Task<HttpOutcome> send(HttpRequest request, QString key, std::shared_ptr<PendingGet> own);
    QCoro::Task<HttpOutcome> onFailure(HttpRequest request, QString key, std::shared_ptr<PendingGet> own,
                                       HttpFailure failure);
    QCoro::Task<HttpOutcome> waitForPending(std::shared_ptr<PendingGet> shared);
    QCoro::Task<HttpOutcome> waitForHeld(std::shared_ptr<PendingGet> held);
    QCoro::Task<HttpOutcome> handleAuthFailure(HttpRequest request, HttpFailure failure);
    QCoro::Task<HttpOutcome> refreshAndRetry(HttpRequest request, HttpFailure failure);
    QCoro::Task<HttpOutcome> retryOrFail(HttpRequest request, HttpFailure failure);
    QCoro::Task<HttpOutcome> retryRequest(HttpRequest request, QString token);
    QCoro::Task<std::optional<QString>> refreshTokenWithLock();
    QCoro::Task<std::optional<QString>> runRefresh();
    void triggerLogout();
    void applyEndpointBaseUrl();
    void completePending(const QString& key, const std::shared_ptr<PendingGet>& own,
                         const HttpOutcome& outcome);
    void forgetThrottlesBefore(Timestamp now);

    RawResult readReply(const HttpResponse& response);
    RawResult mapFailure(const HttpFailure& failure);
    RawResult readRefusal(const HttpResponse& response);
    void offerPhoneBind(qint64 code, const QString& message);
    QString requestKey(const HttpRequest& request) const;

    static RawResult fail(qint64 code, QString message);
    static QString unexpectedErrorText();
    static void logUnexpected(const char* verb, const QString& path, std::exception_ptr error);

    template <typename T>
    static ApiResponse<T> finish(RawResult raw, const char* verb, const QString& path,
                                 const Converter<T>& fromJson);
    template <typename T>
    QCoro::Task<ApiResponse<T>> call(const char* verb, HttpRequest request, Converter<T> fromJson);

    EndpointManager& m_endpoints;
    TokenStorage& m_tokenStorage;
    HttpInstance* m_main;
    HttpInstance* m_refresh;
    QMetaObject::Connection m_endpointSubscription;
    std::optional<QString> m_token;
    // The token whose refresh was refused and ended the session: a member still holding it is
    // told so, and never brings it back.
    QString m_refusedToken;
    SingleFlight<std::optional<QString>> m_refreshFlight;
    bool m_finalRefusal = true;
    bool m_disposed = false;
    QPointer<ApiClient> m_refreshOwner;
    std::optional<Timestamp> m_lastPhoneBind;
    QHash<QString, std::shared_ptr<PendingGet>> m_pendingGets;
    QHash<QString, LastGet> m_lastGets;
    // The context of the pauses between retries: it goes in dispose(), which ends them.
    std::unique_ptr<QObject> m_retryPauses = std::make_unique<QObject>();
};

template <typename T>
ApiResponse<T> ApiClient::finish(RawResult raw, const char* verb, const QString& path,
                                 const Converter<T>& fromJson) {
    try {
        if (raw.convert) {
            QJsonObject envelope{{QStringLiteral("code"), raw.code},
                                 {QStringLiteral("message"), raw.message}};
            if (!raw.data.isUndefined()) {
                envelope.insert(QStringLiteral("data"), raw.data);
            }
            return ApiResponse<T>::fromJson(envelope, fromJson, QString());
        }
        return ApiResponse<T>::failure(raw.code, raw.message);
    } catch (...) {
        logUnexpected(verb, path, std::current_exception());
        return ApiResponse<T>::failure(-1, unexpectedErrorText());
    }
}

template <typename T>
QCoro::Task<ApiResponse<T>> ApiClient::call(const char* verb, HttpRequest request, Converter<T> fromJson) {
    const QString path = request.path;
    RawResult raw;
    try {
        raw = co_await perform(std::move(request));
    } catch (...) {
        logUnexpected(verb, path, std::current_exception());
        raw = fail(-1, unexpectedErrorText());
    }
    co_return finish<T>(std::move(raw), verb, path, fromJson);
}

template <typename T>
QCoro::Task<ApiResponse<T>> ApiClient::get(QString path, QUrlQuery queryParameters, Converter<T> fromJson) {
    HttpRequest request;
    request.method = QByteArrayLiteral("GET");
    request.path = std::move(path);
    request.query = std::move(queryParameters);
    co_return co_await call<T>("GET", std::move(request), std::move(fromJson));
}

template <typename T>
QCoro::Task<ApiResponse<T>> ApiClient::post(QString path, std::optional<QJsonValue> data,
                                            Converter<T> fromJson, RequestOptions options) {
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.path = std::move(path);
    request.jsonBody = std::move(data);
    request.repeatAfterTimeout = options.repeatAfterTimeout;
    request.repeatOnPassingFailure = options.repeatOnPassingFailure;
    co_return co_await call<T>("POST", std::move(request), std::move(fromJson));
}

template <typename T>
QCoro::Task<ApiResponse<T>> ApiClient::put(QString path, QJsonValue body, Converter<T> fromJson) {
    HttpRequest request;
    request.method = QByteArrayLiteral("PUT");
    request.path = std::move(path);
    request.jsonBody = std::move(body);
    co_return co_await call<T>("PUT", std::move(request), std::move(fromJson));
}

template <typename T>
QCoro::Task<ApiResponse<T>> ApiClient::del(QString path) {
    HttpRequest request;
    request.method = QByteArrayLiteral("DELETE");
    request.path = std::move(path);
    co_return co_await call<T>("DELETE", std::move(request), Converter<T>{});
}

}  // namespace zuvaro::api
