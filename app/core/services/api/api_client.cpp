#include "app/core/services/api/api_client.h"

#include "app/core/services/api/api_texts.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api/http_instance.h"
#include "app/core/services/api/repeated_get_hold.h"
#include "app/core/services/api/token_storage.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QCryptographicHash>
#include <QUrl>

namespace zuvaro::api {

namespace {

constexpr int kConnectTimeoutMs = 30'000;
constexpr int kReceiveTimeoutMs = 30'000;
constexpr int kSendTimeoutMs = 60'000;
constexpr int kUploadSendTimeoutMs = 300'000;
constexpr int kMaxRetries = 3;
constexpr auto kPhoneBindInterval = std::chrono::microseconds(1'000'000);

QString apiBase(const QString& apiUrl) {
    return normalizeEndpointUrl(apiUrl) + QStringLiteral("/api/v1");
}

// For lines made only of a method, a status and an address without query, user info or
// fragment: nothing there is secret, so they skip the (costly) redaction.
void logPlain(const QString& line) {
    debugPrint(line);
}

QString loggableUrl(const QUrl& url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

// A request path as it may be logged: a query written into the path (a one-time code) stays out.
QString loggablePath(const QString& path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == u'?' || path.at(i) == u'#')
            return path.left(i);
    }
    return path;
}

// A refusal by the service itself: a 4xx answer.
bool status4xx(const HttpFailure& failure) {
    return failure.kind == HttpFailureKind::BadResponse && failure.response &&
           failure.response->status >= 400 && failure.response->status <= 499;
}

}  // namespace

QString pathSegment(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<qint64> parseEnvelopeCode(const QJsonValue& value) {
    if (json::isInteger(value)) {
        return value.toInteger();
    }
    bool ok = false;
    const qint64 parsed = json::asText(value).trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return parsed;
}

namespace detail {
void throwWrongDataType(const char* expected) {
    throw std::runtime_error(std::string("data is not of the expected type: ") + expected);
}
}  // namespace detail

// One GET on its way, and those who wait for its answer.
struct ApiClient::PendingGet {
    HttpOutcome outcome;
    Completion answered;

    void complete(const HttpOutcome& result) {
        if (answered.isDone()) {
            return;
        }
        outcome = result;
        answered.complete();
    }
};

ApiClient::ApiClient(EndpointManager& endpoints, TokenStorage& tokenStorage, QObject* parent)
    : QObject(parent), m_endpoints(endpoints), m_tokenStorage(tokenStorage) {
    m_endpoints.initializeInBackground();
    const QString base = apiBase(m_endpoints.currentApiUrl());
    m_main = new HttpInstance(base, {kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs}, this);
    m_refresh = new HttpInstance(base, {kConnectTimeoutMs, std::nullopt, kReceiveTimeoutMs}, this);
    m_endpointSubscription =
        connect(&m_endpoints, &EndpointManager::changed, this, &ApiClient::applyEndpointBaseUrl);
    // A client that outlives its manager (one made for a single request, its answer still on
    // the way when the container goes) ends with it: an answer must not reach a manager gone.
    connect(&m_endpoints, &QObject::destroyed, this, &ApiClient::dispose);
}

ApiClient::~ApiClient() {
    // Requests still in flight finish here, while the client is whole.
    dispose();
}

QString ApiClient::baseUrl() const {
    return m_main->baseUrl();
}

ApiClient::RawResult ApiClient::fail(qint64 code, QString message) {
    RawResult raw;
    raw.code = code;
    raw.message = std::move(message);
    return raw;
}

QString ApiClient::unexpectedErrorText() {
    return apiText(ApiText::UnexpectedError);
}

void ApiClient::logUnexpected(const char* verb, const QString& path, std::exception_ptr error) {
    debugPrintRedacted(QStringLiteral("[API] Unexpected error in ") + QString::fromLatin1(verb) + u' ' +
                       loggablePath(path) + QStringLiteral(": ") + exceptionText(error));
}

QCoro::Task<ApiResponse<QJsonValue>> ApiClient::upload(QString path, MultipartForm form,
                                                       ProgressCallback onSendProgress) {
    co_return co_await upload(std::move(path), std::move(form), std::move(onSendProgress), RequestOptions());
}

QCoro::Task<ApiResponse<QJsonValue>> ApiClient::upload(QString path, MultipartForm form,
                                                       ProgressCallback onSendProgress,
                                                       RequestOptions options) {
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.path = std::move(path);
    request.form = std::make_shared<const MultipartForm>(std::move(form));
    request.sendTimeoutMs = kUploadSendTimeoutMs;
    request.onSendProgress = std::move(onSendProgress);
    request.repeatAfterTimeout = options.repeatAfterTimeout;
    request.repeatOnPassingFailure = options.repeatOnPassingFailure;
    co_return co_await call<QJsonValue>("UPLOAD", std::move(request), {});
}

QCoro::Task<ApiClient::RawResult> ApiClient::perform(HttpRequest request) {
    if (m_disposed) {
        co_return fail(-1, apiText(ApiText::ClientUnavailable));
    }
    const HttpOutcome outcome = co_await execute(std::move(request));
    if (outcome.ok()) {
        co_return readReply(*outcome.response);
    }
    co_return mapFailure(outcome.failure);
}

QString ApiClient::requestKey(const HttpRequest& request) const {
    // Per session: a GET of one account never shares its answer with the next account's, nor
    // holds it back by the throttle. A digest, so that the token itself is kept nowhere else.
    const QByteArray session =
        m_token ? QCryptographicHash::hash(m_token->toUtf8(), QCryptographicHash::Sha256).toHex().left(16)
                : QByteArray();
    return QString::fromLatin1(request.method.toUpper()) + u':' + QString::fromLatin1(session) + u':' +
           m_main->urlFor(request).toString(QUrl::FullyEncoded);
}

// The answer of an identical GET under way. (A helper of its own: locals of nested blocks
// that live across a suspension are what GCC 12's coroutines get wrong.)
QCoro::Task<HttpOutcome> ApiClient::waitForPending(std::shared_ptr<PendingGet> shared) {
    // The shared pointer keeps the entry alive while this waits.
    Completion::Awaiter answered = shared->answered.wait();
    co_await answered;
    if (shared->outcome.ok() || (shared->outcome.failure.kind == HttpFailureKind::Cancelled &&
                                 shared->outcome.failure.message == u"Client disposed")) {
        co_return shared->outcome;
    }
    HttpFailure wrapped;
    wrapped.kind = HttpFailureKind::Unknown;
    wrapped.message = shared->outcome.failure.message;
    wrapped.wrappedError = shared->outcome.failure.wrappedError.isEmpty()
                               ? shared->outcome.failure.message
                               : shared->outcome.failure.wrappedError;
    co_return HttpOutcome::fail(wrapped);
}

// The final answer of an identical GET sent within the hold, as that request's caller got it
// (after its retries or its token refresh), a refusal included.
QCoro::Task<HttpOutcome> ApiClient::waitForHeld(std::shared_ptr<PendingGet> held) {
    Completion::Awaiter answered = held->answered.wait();
    co_await answered;
    co_return held->outcome;
}

QCoro::Task<HttpOutcome> ApiClient::execute(HttpRequest request) {
    if (m_disposed) {
        co_return HttpOutcome::fail(HttpFailureKind::Cancelled, QStringLiteral("Client disposed"));
    }
    QString key;
    std::shared_ptr<PendingGet> own;
    std::shared_ptr<PendingGet> shared;
    std::shared_ptr<PendingGet> answered;  // the answer of this GET, kept for its hold
    std::shared_ptr<PendingGet> held;      // the kept answer of an identical GET just sent
    if (request.method == "GET") {
        key = requestKey(request);
        // De-duplication: an identical GET under way answers this one too.
        shared = m_pendingGets.value(key);
        // The hold. A resend after a token refresh is the same request going out again, not
        // a new one, so it is not held (it would always fall inside the hold).
        if (!shared && !request.refreshRetried) {
            const Timestamp now = Clock::current().now();
            if (const auto last = m_lastGets.constFind(key);
                last != m_lastGets.cend() && now - last->sentAt < kRepeatedGetHold) {
                held = last->answer;
            } else {
                forgetThrottlesBefore(now);
                answered = std::make_shared<PendingGet>();
                m_lastGets.insert(key, LastGet{now, answered});
            }
        }
        if (!shared && !held) {
            own = std::make_shared<PendingGet>();
            m_pendingGets.insert(key, own);
        }
    }
    if (shared) {
        logPlain(QStringLiteral("[API] Request dedup: waiting for GET:") +
                 loggableUrl(m_main->urlFor(request)));
        co_return co_await waitForPending(shared);
    }
    if (held) {
        // Sent a moment ago: the caller gets the answer that request got (or will get, when
        // it is still being retried), and nothing goes out again.
        logPlain(QStringLiteral("[API] Request repeated within its hold: answered as before, GET:") +
                 loggableUrl(m_main->urlFor(request)));
        co_return co_await waitForHeld(held);
    }
    const HttpOutcome outcome = co_await send(std::move(request), key, own);
    if (answered) {
        answered->complete(outcome);
    }
    co_return outcome;
}

QCoro::Task<HttpOutcome> ApiClient::send(HttpRequest request, QString key, std::shared_ptr<PendingGet> own) {
    // Authorisation.
    if (m_token) {
        request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_token->toUtf8());
    }
    logPlain(QStringLiteral("[API] ") + QString::fromLatin1(request.method) + u' ' +
             loggableUrl(m_main->urlFor(request)));

    const HttpOutcome outcome = co_await m_main->send(request);
    if (!outcome.ok()) {
        co_return co_await onFailure(std::move(request), key, own, outcome.failure);
    }
    completePending(key, own, outcome);
    logPlain(QStringLiteral("[API] Response: ") + QString::number(outcome.response->status) + u' ' +
             loggablePath(request.path));
    if (!m_disposed) {
        fireAndForget(m_endpoints.markApiSuccess(m_endpoints.currentApiUrl()));
    }
    co_return outcome;
}

void ApiClient::forgetThrottlesBefore(Timestamp now) {
    // A GET whose hold has passed answers nothing again: keeping it would grow the table with
    // every distinct address ever asked for, and keep every answer.
    for (auto it = m_lastGets.begin(); it != m_lastGets.end();) {
        if (now - it->sentAt >= kRepeatedGetHold) {
            it = m_lastGets.erase(it);
        } else {
            ++it;
        }
    }
}

void ApiClient::completePending(const QString& key, const std::shared_ptr<PendingGet>& own,
                                const HttpOutcome& outcome) {
    if (!own) {
        return;
    }
    if (const auto it = m_pendingGets.find(key); it != m_pendingGets.end() && *it == own) {
        m_pendingGets.erase(it);
    }
    own->complete(outcome);
}

QCoro::Task<HttpOutcome> ApiClient::onFailure(HttpRequest request, QString key,
                                              std::shared_ptr<PendingGet> own, HttpFailure failure) {
    // Waiters see the first failure of the shared request, before any refresh or retry of it.
    completePending(key, own, HttpOutcome::fail(failure));
    co_return co_await handleAuthFailure(std::move(request), std::move(failure));
}

QCoro::Task<HttpOutcome> ApiClient::handleAuthFailure(HttpRequest request, HttpFailure failure) {
    debugPrintRedacted(QStringLiteral("[API] Error: ") + failure.message + QStringLiteral(" URL: ") +
                       loggableUrl(m_main->urlFor(request)));
    if (m_disposed) {
        co_return HttpOutcome::fail(std::move(failure));
    }

    // Refresh case: one refresh-and-retry per request at most; a 401 on the resend is final.
    const int status = failure.response ? failure.response->status : 0;
    const bool refreshCase = status == 401 && m_token && !request.refreshRetried &&
                             !request.path.contains(u"/auth/refresh") &&
                             !request.path.contains(u"/auth/login");
    if (refreshCase) {
        co_return co_await refreshAndRetry(std::move(request), std::move(failure));
    }
    co_return co_await retryOrFail(std::move(request), std::move(failure));
}

void ApiClient::joinRefreshOf(ApiClient* shared) {
    m_refreshOwner = shared == this ? nullptr : shared;
}

QCoro::Task<ApiClient::SharedRefresh> ApiClient::refreshForMember(QString staleToken) {
    if (m_disposed) {
        co_return SharedRefresh{};
    }
    if (m_token && !m_token->isEmpty() && *m_token != staleToken) {
        // Renewed since the member's request went out (or the shared client holds a newer one).
        co_return SharedRefresh{m_token, false};
    }
    if ((!m_token || m_token->isEmpty()) && !staleToken.isEmpty() && staleToken == m_refusedToken) {
        // Its refresh was refused already and the session ended then.
        co_return SharedRefresh{std::nullopt, true};
    }
    if (!m_token || m_token->isEmpty()) {
        m_token = staleToken;
    }
    const std::optional<QString> renewed = co_await refreshTokenWithLock();
    if (renewed) {
        co_return SharedRefresh{renewed, false};
    }
    if (m_disposed) {
        co_return SharedRefresh{};
    }
    const bool refused = m_finalRefusal;
    if (refused) {
        triggerLogout();
    }
    co_return SharedRefresh{std::nullopt, refused};
}

QCoro::Task<HttpOutcome> ApiClient::refreshAndRetry(HttpRequest request, HttpFailure failure) {
    if (const QPointer<ApiClient> owner = m_refreshOwner; owner && !owner->isDisposed()) {
        const QString stale = m_token.value_or(QString());
        const SharedRefresh shared = co_await owner->refreshForMember(stale);
        if (m_disposed) {
            co_return HttpOutcome::fail(std::move(failure));
        }
        if (shared.token) {
            m_token = shared.token;
            co_return co_await retryRequest(std::move(request), *shared.token);
        }
        if (!shared.refused) {
            co_return HttpOutcome::fail(HttpFailureKind::ConnectionError,
                                        QStringLiteral("Token refresh temporarily unavailable"));
        }
        // Signed out by the shared client; this one only forgets its copy.
        m_token.reset();
        co_return co_await retryOrFail(std::move(request), std::move(failure));
    }
    std::optional<QString> renewed;
    if (request.header(QByteArrayLiteral("Authorization")) !=
        "Bearer " + m_token.value_or(QString()).toUtf8()) {
        // The token was renewed while this request was on its way: resend with it, no new refresh.
        renewed = m_token;
    } else {
        renewed = co_await refreshTokenWithLock();
    }
    if (renewed && !m_disposed) {
        // Whatever the resend gives is this request's answer; only a refused refresh signs out.
        co_return co_await retryRequest(std::move(request), *renewed);
    }
    if (m_disposed) {
        co_return HttpOutcome::fail(std::move(failure));
    }
    if (!m_finalRefusal) {
        co_return HttpOutcome::fail(HttpFailureKind::ConnectionError,
                                    QStringLiteral("Token refresh temporarily unavailable"));
    }
    triggerLogout();
    co_return co_await retryOrFail(std::move(request), std::move(failure));
}

// Retry case: passing failures, with back-off, each counting against the endpoint.
QCoro::Task<HttpOutcome> ApiClient::retryOrFail(HttpRequest request, HttpFailure failure) {
    const HttpFailureKind kind = failure.kind;
    const int status = failure.response ? failure.response->status : 0;
    const bool clientRefusal = status >= 400 && status <= 499 && status != 408 && status != 429;
    const bool retryable = kind == HttpFailureKind::ConnectionTimeout ||
                           kind == HttpFailureKind::SendTimeout || kind == HttpFailureKind::ReceiveTimeout ||
                           kind == HttpFailureKind::ConnectionError || kind == HttpFailureKind::Unknown;
    if (!retryable || clientRefusal) {
        co_return HttpOutcome::fail(std::move(failure));
    }
    const bool afterSending = kind == HttpFailureKind::SendTimeout || kind == HttpFailureKind::ReceiveTimeout;
    if (afterSending && !request.repeatAfterTimeout) {
        co_return HttpOutcome::fail(std::move(failure));
    }
    if (m_disposed) {
        co_return HttpOutcome::fail(std::move(failure));  // its endpoint manager may be gone
    }
    bool switched = false;
    try {
        switched = co_await m_endpoints.markApiFailure(m_endpoints.currentApiUrl());
    } catch (...) {
        debugPrintRedacted(QStringLiteral("[API] Endpoint switch failed: ") +
                           exceptionText(std::current_exception()));
    }
    if (switched) {
        applyEndpointBaseUrl();
    }
    const int attempt = request.retryCount.value_or(0);
    // The failure still counts against the endpoint; a caller with its own retry repeats it.
    if (attempt >= kMaxRetries || !request.repeatOnPassingFailure) {
        co_return HttpOutcome::fail(std::move(failure));
    }
    debugPrintRedacted(
        QStringLiteral("[API] Retrying request (attempt %1/%2): ").arg(attempt + 1).arg(kMaxRetries) +
        loggablePath(request.path));
    if (m_disposed) {
        co_return HttpOutcome::fail(std::move(failure));
    }
    // Cancelled by dispose(), while the client is still whole for the callers above.
    if (!co_await delay(std::chrono::milliseconds(500 * (attempt + 1)), m_retryPauses.get())) {
        co_return HttpOutcome::fail(std::move(failure));
    }
    request.retryCount = attempt + 1;
    co_return co_await execute(std::move(request));
}

QCoro::Task<HttpOutcome> ApiClient::retryRequest(HttpRequest request, QString token) {
    request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    request.refreshRetried = true;
    co_return co_await execute(std::move(request));
}

QCoro::Task<std::optional<QString>> ApiClient::refreshTokenSilently() {
    if (m_disposed || !m_token || m_token->isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await refreshTokenWithLock();
}

QCoro::Task<std::optional<QString>> ApiClient::refreshTokenWithLock() {
    if (m_refreshFlight.isRunning()) {
        debugPrintRedacted(QStringLiteral("[API] Waiting for existing token refresh..."));
        co_return co_await m_refreshFlight.run({});
    }
    if (!m_token || m_disposed) {
        debugPrintRedacted(QStringLiteral("[API] Cannot refresh: token is null or disposed"));
        co_return std::nullopt;
    }
    co_return co_await m_refreshFlight.run([this] { return runRefresh(); });
}

QCoro::Task<std::optional<QString>> ApiClient::runRefresh() {
    m_finalRefusal = true;
    debugPrintRedacted(QStringLiteral("[API] Starting token refresh..."));
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.path = QStringLiteral("/auth/refresh");
    request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_token.value_or(QString()).toUtf8());
    const HttpOutcome outcome = co_await m_refresh->send(request);
    const std::optional<HttpResponse>& response = outcome.ok() ? outcome.response : outcome.failure.response;
    if (response) {
        debugPrintRedacted(QStringLiteral("[API] Refresh response status: ") +
                           QString::number(response->status));
    }
    if (!outcome.ok()) {
        // Only a refusal by the service ends the session; anything passing keeps it.
        m_finalRefusal = status4xx(outcome.failure);
        debugPrintRedacted(QStringLiteral("[API] Token refresh error: ") + outcome.failure.message);
        co_return std::nullopt;
    }

    std::optional<QString> renewed;
    if (response->status == 200 && response->json.isObject()) {
        const QJsonObject body = response->json.toObject();
        const QJsonValue code = body.value(QStringLiteral("code"));
        const QJsonValue data = body.value(QStringLiteral("data"));
        if (json::isInteger(code) && code.toInteger() == 0 && data.isObject()) {
            const QJsonValue token = data.toObject().value(QStringLiteral("token"));
            if (token.isString() && !token.toString().isEmpty()) {
                renewed = token.toString();
            }
        }
    }
    if (!renewed) {
        debugPrintRedacted(QStringLiteral("[API] Token refresh failed: could not extract token"));
        co_return std::nullopt;
    }
    if (m_disposed) {
        co_return std::nullopt;
    }
    m_token = renewed;
    try {
        co_await m_tokenStorage.saveToken(*renewed);
    } catch (...) {
        m_finalRefusal = false;
        debugPrintRedacted(QStringLiteral("[API] Token refresh error: ") +
                           exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
    debugPrintRedacted(QStringLiteral("[API] Token refreshed successfully"));
    Q_EMIT accessTokenRefreshed(*renewed);
    co_return renewed;
}

void ApiClient::triggerLogout() {
    // Several requests may share one refused refresh; the session ends once.
    if (m_disposed || !m_token) {
        return;
    }
    debugPrintRedacted(QStringLiteral("[API] Token expired, triggering logout"));
    m_refusedToken = *m_token;
    m_token.reset();
    fireAndForget(m_tokenStorage.clear());
    Q_EMIT sessionExpired(apiText(ApiText::SessionExpired));
}

void ApiClient::applyEndpointBaseUrl() {
    const QString target = apiBase(m_endpoints.currentApiUrl());
    if (m_main->baseUrl() == target && m_refresh->baseUrl() == target) {
        return;
    }
    debugPrintRedacted(QStringLiteral("[API] Switching baseUrl to: ") + target);
    m_main->setBaseUrl(target);
    m_refresh->setBaseUrl(target);
}

void ApiClient::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    const auto pending = std::move(m_pendingGets);
    m_pendingGets.clear();
    const auto lastGets = std::move(m_lastGets);
    m_lastGets.clear();
    const HttpOutcome disposed =
        HttpOutcome::fail(HttpFailureKind::Cancelled, QStringLiteral("Client disposed"));
    for (const std::shared_ptr<PendingGet>& entry : pending) {
        entry->complete(disposed);
    }
    for (const LastGet& entry : lastGets) {
        entry.answer->complete(disposed);
    }
    // Aborts what is in flight, the refresh too, which then completes with no token.
    m_main->close();
    m_refresh->close();
    m_retryPauses.reset();
    disconnect(m_endpointSubscription);
    disconnect(this, &ApiClient::sessionExpired, nullptr, nullptr);
    disconnect(this, &ApiClient::phoneBindRequired, nullptr, nullptr);
    disconnect(this, &ApiClient::accessTokenRefreshed, nullptr, nullptr);
}

ApiClient::RawResult ApiClient::readReply(const HttpResponse& response) {
    if (!response.json.isObject()) {
        return fail(-1, apiText(ApiText::InvalidFormat));
    }
    // A copy: the shared answer of a de-duplicated GET stays as it came.
    QJsonObject envelope = response.json.toObject();
    const QJsonValue messageValue = envelope.value(QStringLiteral("message"));
    const QString message = sanitizeServerMessage(
        messageValue.isUndefined() || messageValue.isNull() ? QString() : json::asText(messageValue));
    envelope.insert(QStringLiteral("message"), message);

    qint64 code = 0;
    const QJsonValue codeValue = envelope.value(QStringLiteral("code"));
    if (!codeValue.isUndefined() && !codeValue.isNull()) {
        const std::optional<qint64> parsed = parseEnvelopeCode(codeValue);
        if (!parsed) {
            return fail(-1, apiText(ApiText::InvalidFormat));
        }
        code = *parsed;
    }
    RawResult raw;
    raw.code = code;
    raw.message = message;
    raw.data = envelope.value(QStringLiteral("data"));
    raw.convert = true;
    offerPhoneBind(code, message);
    return raw;
}

ApiClient::RawResult ApiClient::mapFailure(const HttpFailure& failure) {
    switch (failure.kind) {
        case HttpFailureKind::ConnectionTimeout:
            return fail(-1, apiText(ApiText::ConnectionTimeout));
        case HttpFailureKind::SendTimeout:
            return fail(-1, apiText(ApiText::SendTimeout));
        case HttpFailureKind::ReceiveTimeout:
            return fail(-1, apiText(ApiText::ReceiveTimeout));
        case HttpFailureKind::BadCertificate:
            return fail(-1, apiText(ApiText::BadCertificate));
        case HttpFailureKind::Cancelled:
            return fail(-1, apiText(ApiText::Cancelled));
        case HttpFailureKind::ConnectionError:
            return fail(-1, apiText(ApiText::ConnectionError));
        case HttpFailureKind::BadResponse:
            if (failure.response) {
                return readRefusal(*failure.response);
            }
            break;
        case HttpFailureKind::Unknown:
            return fail(-1,
                        apiText(failure.wrappedError.contains(u"SocketException") ? ApiText::ServerUnreachable
                                                                                  : ApiText::NetworkError));
    }
    return fail(-1, apiText(ApiText::UnknownKind));
}

ApiClient::RawResult ApiClient::readRefusal(const HttpResponse& response) {
    RawResult raw;
    if (response.json.isObject()) {
        const QJsonObject body = response.json.toObject();
        const QJsonValue messageValue = body.value(QStringLiteral("message"));
        raw.message = sanitizeServerMessage(messageValue.isUndefined() || messageValue.isNull()
                                                ? apiText(ApiText::ServerError)
                                                : json::asText(messageValue));
        const QJsonValue codeValue = body.value(QStringLiteral("code"));
        const std::optional<qint64> parsed =
            codeValue.isUndefined() || codeValue.isNull() ? std::nullopt : parseEnvelopeCode(codeValue);
        raw.code = parsed ? *parsed : (response.status > 0 ? response.status : -1);
    } else {
        raw.code = response.status;
        if (response.status == 401) {
            raw.message = apiText(ApiText::SessionExpired);
        } else if (response.status == 403) {
            raw.message = apiText(ApiText::PermissionDenied);
        } else if (response.status == 404) {
            raw.message = apiText(ApiText::NotFound);
        } else if (response.status < 500) {
            raw.message = apiText(ApiText::RequestFailed);
        } else {
            raw.message = apiText(ApiText::ServerBusy);
        }
    }
    offerPhoneBind(raw.code, raw.message);
    return raw;
}

void ApiClient::offerPhoneBind(qint64 code, const QString& message) {
    const QString lower = message.toLower();
    const bool applies =
        code == 1002 || (code == 403 && (message.contains(QStringLiteral("绑定手机号")) ||
                                         lower.contains(u"bind phone") || lower.contains(u"phone bind")));
    if (!applies) {
        return;
    }
    const Timestamp now = Clock::current().now();
    if (m_lastPhoneBind && now - *m_lastPhoneBind < kPhoneBindInterval) {
        return;
    }
    m_lastPhoneBind = now;
    Q_EMIT phoneBindRequired();
}

}  // namespace zuvaro::api

#include "moc_api_client.cpp"
