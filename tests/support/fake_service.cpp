/*
 * Runs a local HTTP and realtime server for tests: handlers registered per route family answer
 * requests, and scripts added by a test can replace, delay, hold or cut those answers. handle()
 * logs a request, takes the first script that matches, then uses the script's reply or lets
 * dispatch() pick a route, and answer() writes the result to the socket by hand. Requests kept
 * waiting are listed in m_pending under an id, through which releaseHeldAnswers() and dropClient()
 * finish or cancel them. The URLs built here carry the port stored by start(), so they are of use
 * once it has succeeded.
 */
#include "tests/support/fake_service.h"
#include "tests/support/fake_device_session_routes.h"
#include "tests/support/fake_profile_editor_routes.h"

#include "tests/support/fake_routes.h"

#include "framework/clock.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace zuvaro::testing {

namespace {

// The names are upper case because registerRoute() and addScript() store methods that way and the
// comparisons are exact.
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return QByteArrayLiteral("GET");
        case QHttpServerRequest::Method::Put:
            return QByteArrayLiteral("PUT");
        case QHttpServerRequest::Method::Delete:
            return QByteArrayLiteral("DELETE");
        case QHttpServerRequest::Method::Post:
            return QByteArrayLiteral("POST");
        case QHttpServerRequest::Method::Head:
            return QByteArrayLiteral("HEAD");
        case QHttpServerRequest::Method::Options:
            return QByteArrayLiteral("OPTIONS");
        case QHttpServerRequest::Method::Patch:
            return QByteArrayLiteral("PATCH");
        case QHttpServerRequest::Method::Connect:
            return QByteArrayLiteral("CONNECT");
        case QHttpServerRequest::Method::Trace:
            return QByteArrayLiteral("TRACE");
        default:
            return QByteArrayLiteral("UNKNOWN");
    }
}

// The scheme is matched in any letter case, and "Bearer abc" gives "abc". The value is trimmed
// first, so a bare "Bearer " shrinks to six bytes, fails the size test against the seven of
// "bearer " and gives an empty token.
QString bearerToken(const RecordedRequest& request) {
    const QByteArray value = request.header(QByteArrayLiteral("Authorization")).trimmed();
    const QByteArray scheme = QByteArrayLiteral("bearer ");
    if (value.size() <= scheme.size() || !value.left(scheme.size()).toLower().startsWith(scheme)) {
        return {};
    }
    return QString::fromLatin1(value.mid(scheme.size()).trimmed());
}

QJsonObject endpoint(const QUrl& url) {
    return QJsonObject{
        {QStringLiteral("url"), url.toString()},
        {QStringLiteral("priority"), 1},
        {QStringLiteral("weight"), 100},
        {QStringLiteral("region"), QStringLiteral("local")},
        {QStringLiteral("health_path"), QStringLiteral("/api/v1/ping")},
    };
}

}  // namespace

// The order of the register calls matters: registerRoute() replaces the handler of a route with
// the same method and pattern text, so a later family wins over an earlier one.
FakeService::FakeService(QObject* parent)
    : QObject(parent)
    , m_http(std::make_unique<QHttpServer>())
    , m_realtime(std::make_unique<FakeRealtime>(m_store)) {
    // Every request comes through the missing handler: the double routes by itself, so that
    // scripts, the request log and the auth check see all of them in one place.
    m_http->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        handle(request, responder.socket());
    });
    // One call per route family; a new family adds its own fake_<family>_routes.cpp.
    registerCoreRoutes(*this);
    registerAuthRoutes(*this);
    registerUploadRoutes(*this);
    registerUploadMediaRoutes(*this);
    registerSettingsRoutes(*this);
    registerAccountRoutes(*this);
    registerPrivacyRoutes(*this);
    registerChatRoutes(*this);
    registerChatOperationRoutes(*this);
    registerSearchRoutes(*this);
    registerMeetingRoutes(*this);
    registerE2eeRoutes(*this);
    registerMessageSendRoutes(*this);
    registerSignInScreenRoutes(*this);
    registerCallRoutes(*this);
    registerWalletRoutes(*this);
    registerVipRoutes(*this);
    registerMomentRoutes(*this);
    registerDiscoverRoutes(*this);
    registerEmojiStoreRoutes(*this);
    registerStickerMediaRoutes(*this);
    registerVoiceRoutes(*this);
    registerContactRoutes(*this);
    registerPeopleSearchRoutes(*this);
    registerChatListPushRoutes(*this);
    registerUserProfileRoutes(*this);
    registerGroupProfileRoutes(*this);
    registerQrScanRoutes(*this);
    registerReportRoutes(*this);
    registerProfileEditorRoutes(*this);
    // After the account and sign-in screen families: it takes over their device and QR routes.
    registerDeviceSessionRoutes(*this);
}

FakeService::~FakeService() = default;

// Port 0 lets the system choose a free port. m_httpPort keeps the port really bound, which is 0
// when listening failed, and the realtime side is started after HTTP is up.
bool FakeService::start(quint16 httpPort, quint16 wsPort) {
    m_httpPort = m_http->listen(QHostAddress::LocalHost, httpPort);
    if (m_httpPort == 0) {
        qWarning("fake service: HTTP listen on port %u failed", unsigned(httpPort));
        return false;
    }
    return m_realtime->listen(wsPort);
}

QUrl FakeService::rtcLoopbackUrl() {
    return rtcLoopback().url();
}

// Created on first use, so tests without calls don't pay for it; later calls return the same
// object.
FakeRtcLoopback& FakeService::rtcLoopback() {
    if (!m_rtcLoopback)
        m_rtcLoopback = std::make_unique<FakeRtcLoopback>();
    return *m_rtcLoopback;
}

QUrl FakeService::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_httpPort);
    return url;
}

QUrl FakeService::apiBaseUrl() const {
    QUrl url = baseUrl();
    url.setPath(QStringLiteral("/api/v1"));
    return url;
}

QUrl FakeService::mediaBaseUrl() const {
    QUrl url = baseUrl();
    url.setPath(QStringLiteral("/media"));
    return url;
}

// The path needs its own leading slash: "/search/global" becomes "/api/v1/search/global". In
// tolerant mode an escape such as "%2F" in the path stays an escape, where the default mode would
// take its percent sign literally.
QUrl FakeService::url(const QString& path) const {
    QUrl url = apiBaseUrl();
    url.setPath(url.path() + path, QUrl::TolerantMode);
    return url;
}

// A document set by the test wins as a whole and is not merged with the default. The default is
// built anew on each call, because its addresses depend on the bound ports.
QJsonObject FakeService::bootstrapDocument() const {
    if (m_bootstrap) {
        return *m_bootstrap;
    }
    return QJsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("ttl_seconds"), 3600},
        // The client appends "/api/v1" itself: an API entry is the service's origin.
        {QStringLiteral("api_endpoints"), QJsonArray{endpoint(baseUrl())}},
        {QStringLiteral("ws_endpoints"), QJsonArray{endpoint(wsUrl())}},
        {QStringLiteral("media_base_urls"), QJsonArray{mediaBaseUrl().toString()}},
        {QStringLiteral("strategy"),
         QJsonObject{
             {QStringLiteral("mode"), QStringLiteral("priority")},
             {QStringLiteral("failover"), true},
             {QStringLiteral("timeout_ms"), 5000},
         }},
    };
}

void FakeService::registerRoute(const QByteArray& method, const QString& pattern, RouteHandler handler) {
    const QByteArray upper = method.toUpper();
    for (Route& route : m_routes) {
        // Patterns are compared by their text, so two spellings that match the same paths stay two
        // routes, and dispatch() chooses between them. A replaced route keeps its place in the
        // list.
        if (route.method == upper && route.pattern.text() == pattern) {
            route.handler = std::move(handler);
            return;
        }
    }
    m_routes.append(Route{upper, PathPattern(pattern), std::move(handler)});
}

// Scripts are tried in the order they were added, so an earlier script on the same path hides a
// later one until it is used up or removed. The returned id is the handle for removeScript() and
// scriptRemaining().
int FakeService::addScript(const Script& script) {
    Script stored = script;
    stored.method = stored.method.toUpper();
    const int id = ++m_lastScriptId;
    m_scripts.append(ActiveScript{id, stored, PathPattern(stored.path)});
    return id;
}

// A request that has already picked this script works on its own copy, so a delay under way still
// runs to its end. An unknown id changes nothing.
void FakeService::removeScript(int scriptId) {
    m_scripts.removeIf([scriptId](const ActiveScript& active) { return active.id == scriptId; });
}

void FakeService::clearScripts() {
    m_scripts.clear();
}

// Returns 0 for a script that is used up, removed or was never added, and Script::kPersistent for
// one without a limit. Requests still to be let through by passThrough are not part of the number.
int FakeService::scriptRemaining(int scriptId) const {
    for (const ActiveScript& active : m_scripts) {
        if (active.id == scriptId) {
            return active.script.times;
        }
    }
    return 0;
}

int FakeService::scriptCode(const QString& path, int code, const QString& message, int times) {
    Script script;
    script.path = path;
    script.reply = FakeReply::failure(code, message);
    script.times = times;
    return addScript(script);
}

// With passThrough 2 the first two matching requests reach the route and the third gets the
// failure.
int FakeService::scriptCodeAfter(const QString& path, int passThrough, int code, const QString& message) {
    Script script;
    script.path = path;
    script.reply = FakeReply::failure(code, message);
    script.passThrough = passThrough;
    return addScript(script);
}

// The number serves both as the HTTP status and as the code in the failure reply, unlike
// scriptCode(), which sets the code and leaves the status to the default.
int FakeService::scriptHttpStatus(const QString& path, int httpStatus, int times) {
    Script script;
    script.path = path;
    script.reply =
        FakeReply::failure(httpStatus, QString::fromLatin1(httpReasonPhrase(httpStatus)), httpStatus);
    script.times = times;
    return addScript(script);
}

int FakeService::scriptRaw(const QString& path, int httpStatus, const QByteArray& body,
                           const QByteArray& contentType, int times) {
    Script script;
    script.path = path;
    script.reply = FakeReply::raw(httpStatus, body, contentType);
    script.times = times;
    return addScript(script);
}

// The script has no reply of its own, so the route answers once the delay is over, with the state
// of the store at that moment.
int FakeService::scriptDelay(const QString& path, int delayMs, int times) {
    Script script;
    script.path = path;
    script.delayMs = delayMs;
    script.times = times;
    return addScript(script);
}

// The connection is cut before any route runs, so the request has no effect on the store. Use
// scriptDropAnswer() for a request that takes effect but whose answer is lost.
int FakeService::scriptDrop(const QString& path, int times) {
    Script script;
    script.path = path;
    script.drop = true;
    script.times = times;
    return addScript(script);
}

// The route runs at once and its finished reply is kept, so later changes to the store don't alter
// what releaseHeldAnswers() writes.
int FakeService::scriptHoldAnswer(const QString& path, int times) {
    Script script;
    script.path = path;
    script.holdAnswer = true;
    script.times = times;
    return addScript(script);
}

int FakeService::scriptDropAnswer(const QString& path, int times) {
    Script script;
    script.path = path;
    script.dropAnswer = true;
    script.times = times;
    return addScript(script);
}

int FakeService::releaseHeldAnswers() {
    // The list is emptied before the first write, so an answer that becomes held during the loop
    // waits for the next release.
    const auto held = std::exchange(m_held, {});
    int written = 0;
    for (const auto& [id, write] : held) {
        const bool stillPending = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                              [id = id](const PendingRequest& p) { return p.id == id; });
        // Taken off before the write, so that requestsHeldOnPurpose() no longer counts a request
        // whose answer is going out.
        m_pending.removeIf([id = id](const PendingRequest& p) { return p.id == id; });
        if (stillPending) {
            write();
            ++written;
        }
    }
    return written;
}

// Acts like a lost network for one user: realtime connections and waiting HTTP requests are both
// cut, and the result is the sum of the two.
int FakeService::dropClient(qint64 userId) {
    int cut = 0;
    for (const int connectionId : m_realtime->connectionIdsOf(userId)) {
        cut += m_realtime->dropConnection(connectionId) ? 1 : 0;
    }
    // The loop removes entries from m_pending, so it walks over a copy.
    const QList<PendingRequest> pending = m_pending;
    for (const PendingRequest& request : pending) {
        // A request without a user has an empty id, which is unequal to any number, so it is left
        // alone.
        if (request.userId != userId) {
            continue;
        }
        if (request.socket) {
            request.socket->abort();
            ++cut;
        }
        // Removing the id is also what cancels a delayed request: its timer still fires, but finds
        // the id gone and stops before the route runs.
        m_pending.removeIf([id = request.id](const PendingRequest& p) { return p.id == id; });
        m_held.removeIf([id = request.id](const auto& held) { return held.first == id; });
    }
    return cut;
}

// The path is compared exactly with the decoded URL path, not as a pattern. An empty method
// accepts all methods.
QList<RecordedRequest> FakeService::requestsTo(const QString& path, const QByteArray& method) const {
    QList<RecordedRequest> result;
    for (const RecordedRequest& request : m_requests) {
        if (request.path == path && (method.isEmpty() || request.method == method.toUpper())) {
            result.append(request);
        }
    }
    return result;
}

// Counts requests that wait because a test asked for it. If the probe stood at 5 when the last
// chunk was written, slow answers count from 6 on; at 5 that chunk is still travelling. Without a
// probe they are not counted at all.
int FakeService::requestsHeldOnPurpose() const {
    // A chunk just written is still on its way until the client has seen bytes arrive.
    const bool chunkSeen = m_arrivalProbe && m_arrivalProbe() > m_arrivalsAtChunk;
    return int(m_pending.size()) + (chunkSeen ? m_pacedAnswers : 0);
}

bool FakeService::isBusy() const {
    if (m_soon > 0 || m_realtime->isWriting()) {
        return true;
    }
    return std::any_of(m_sockets.cbegin(), m_sockets.cend(),
                       [](const QPointer<QTcpSocket>& socket) { return hasBytesOnTheWay(socket); });
}

// Runs the work from the event loop, not inside this call. isBusy() stays true from here until the
// work starts.
void FakeService::runSoon(std::function<void()> work) {
    ++m_soon;
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        // Lowered before the work runs, so the work doesn't see itself as pending, while anything
        // it schedules raises the count again.
        --m_soon;
        work();
    });
}

void FakeService::handle(const QHttpServerRequest& httpRequest, QTcpSocket* socket) {
    // A kept-alive connection brings many requests, so a socket is listed once, and sockets
    // destroyed since the last request are dropped here.
    m_sockets.removeIf([](const QPointer<QTcpSocket>& known) { return known.isNull(); });
    if (!m_sockets.contains(socket)) {
        m_sockets.append(socket);
    }
    FakeRequest request;
    request.method = methodName(httpRequest.method());
    request.path = httpRequest.url().path(QUrl::FullyDecoded);
    request.encodedPath = httpRequest.url().path(QUrl::FullyEncoded);
    request.query = httpRequest.query();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    // Logged before scripts and routes are looked at, so requests that are dropped, held or
    // refused appear as well. A slot called directly by the signal can still add a script that
    // applies to this very request.
    m_requests.append(request);
    Q_EMIT requestReceived(m_requests.constLast());

    // The path is split while still encoded: once decoded, a "%2F" inside an argument would look
    // like a separator.
    const QStringList segments =
        PathPattern::splitEncoded(httpRequest.url().path(QUrl::FullyEncoded).toLatin1());
    request.bearerToken = bearerToken(request);
    // A body that is empty or not JSON is no error here; the json field is left untouched and the
    // handler can still read the raw body.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        request.json = document.object();
    } else if (parseError.error == QJsonParseError::NoError && document.isArray()) {
        request.json = document.array();
    }
    const bool closeAfter = request.header(QByteArrayLiteral("Connection")).toLower() == "close";

    std::optional<Script> script;
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        ActiveScript& active = m_scripts[i];
        // The `when` test comes last, so it runs just for requests whose method and path fit. It
        // sees the token and the parsed JSON, but userId is not filled in yet.
        if ((active.script.method.isEmpty() || active.script.method == request.method) &&
            active.pattern.match(segments) && (!active.script.when || active.script.when(request))) {
            // The first `passThrough` matching requests meet the route as usual.
            if (active.script.passThrough > 0) {
                // Leaving the loop here means that no later script gets a chance at this request
                // either.
                --active.script.passThrough;
                break;
            }
            // Copied before the entry may be removed below, which would leave `active` dangling.
            // With times 2 the first use leaves 1, and the second leaves 0 and removes the script.
            script = active.script;
            if (active.script.times != Script::kPersistent && --active.script.times <= 0) {
                m_scripts.removeAt(i);
            }
            break;
        }
    }

    // Qt 6.4's responder writes straight to the socket and its destructor does nothing, so
    // the double answers on the socket itself: any status code (the responder throws on codes
    // outside its table), answers after a delay, and connections closed without an answer.
    QPointer<QTcpSocket> target(socket);
    // Kept apart because the request is moved into the handler before answer() needs the method.
    const QByteArray method = request.method;
    // Both kinds let the route do its work first and differ in what becomes of the reply.
    if (script && (script->holdAnswer || script->dropAnswer)) {
        request.userId = m_store.userForToken(request.bearerToken);
        const std::optional<qint64> userId = request.userId;
        const FakeReply reply = dispatch(std::move(request), segments);
        // The handler may have ended the connection itself, so the socket is checked again after
        // it.
        if (!target || target->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (script->dropAnswer) {
            target->abort();
            return;
        }
        const int id = ++m_lastPendingId;
        m_pending.append(PendingRequest{id, target, userId});
        // Stored under the same id as the pending entry, which lets releaseHeldAnswers() and
        // dropClient() match the two lists. The socket is checked once more at release, since the
        // client may have left by then.
        m_held.append({id, [this, target, method, reply, closeAfter] {
                           if (target && target->state() == QAbstractSocket::ConnectedState) {
                               answer(target, method, reply, closeAfter);
                           }
                       }});
        return;
    }
    // A delayed request is in flight until its answer: dropClient may cut it.
    int pendingId = 0;
    if (script && script->delayMs > 0) {
        pendingId = ++m_lastPendingId;
        // The user is looked up on arrival so that dropClient() can find the request while it
        // waits; the lookup for the route is made separately later.
        m_pending.append(PendingRequest{pendingId, target, m_store.userForToken(request.bearerToken)});
    }
    // Moves the request out when it calls the route, so it must run no more than once.
    auto respond = [this, target, method, closeAfter, script, segments, pendingId,
                    request = std::move(request)]() mutable {
        if (pendingId != 0) {
            // The id is missing when dropClient() has already cut this request. The check has to
            // come before the removal below, which would make every delayed request look cut.
            const bool cut = std::none_of(m_pending.cbegin(), m_pending.cend(),
                                          [pendingId](const PendingRequest& p) { return p.id == pendingId; });
            m_pending.removeIf([pendingId](const PendingRequest& p) { return p.id == pendingId; });
            if (cut) {
                return;
            }
        }
        if (!target || target->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (script && script->drop) {
            target->abort();
            return;
        }
        FakeReply reply;
        // A scripted reply replaces the route completely: no handler runs and the token is not
        // checked.
        if (script && script->reply) {
            reply = *script->reply;
        } else {
            // The token is checked when the answer is made, so a delayed request sees a token
            // expired in the meantime.
            request.userId = m_store.userForToken(request.bearerToken);
            reply = dispatch(std::move(request), segments);
        }
        answer(target, method, reply, closeAfter);
    };
    if (script && script->delayMs > 0) {
        // This delay runs in real time, unlike the pauses between chunks in answer(). With the
        // service as context, the timer doesn't fire after the service is destroyed.
        QTimer::singleShot(script->delayMs, this, std::move(respond));
    } else {
        respond();
    }
}

// Among routes that fit path and method, the one with the most literal parts wins: a fixed path
// with two literals beats one literal followed by an argument. On a tie the route registered first
// is kept.
FakeReply FakeService::dispatch(FakeRequest request, const QStringList& segments) const {
    const Route* best = nullptr;
    bool pathKnown = false;
    QHash<QString, QString> bestArgs;
    for (const Route& route : m_routes) {
        QHash<QString, QString> args;
        if (!route.pattern.match(segments, &args)) {
            continue;
        }
        pathKnown = true;
        // HEAD is answered as GET; answer() leaves the body out.
        const QByteArray method = request.method == "HEAD" ? QByteArrayLiteral("GET") : request.method;
        if (route.method != method) {
            continue;
        }
        if (!best || route.pattern.literalCount() > best->pattern.literalCount()) {
            best = &route;
            bestArgs = std::move(args);
        }
    }
    if (!best) {
        // A path known under another method gives 405, an unknown path gives not found.
        return pathKnown ? FakeReply::failure(405, QStringLiteral("method not allowed"), 405)
                         : FakeReply::notFound();
    }
    request.pathArgs = std::move(bestArgs);
    // A copy, so a handler that registers routes does not pull its own function from under it.
    const RouteHandler handler = best->handler;
    return handler(request);
}

// Writes the whole reply in one piece, or the head first and then the body for replies that are
// cut, lack a length or come in chunks.
void FakeService::answer(QTcpSocket* socket, const QByteArray& method, const FakeReply& reply,
                         bool closeAfter) {
    const int status = reply.httpStatus;
    // HTTP allows no body with these statuses, so the content headers are left out too.
    const bool bodyless = (status >= 100 && status < 200) || status == 204 || status == 304;
    const QByteArray body = bodyless ? QByteArray() : reply.body();

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    const bool paced = reply.omitContentLength || reply.cutAfterBytes || reply.chunkBytes > 0;
    if (!bodyless) {
        head += "Content-Type: " + reply.contentType + "\r\n";
        if (!reply.omitContentLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // Without a length the end of the body is the end of the connection.
    if (closeAfter || reply.omitContentLength || reply.cutAfterBytes) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    // One segment without Nagle's delay: a reply waiting on the client's delayed ACK would
    // add 40 ms to every request of a benchmark.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // HEAD keeps the Content-Length of the body it leaves out, as a GET would have sent it.
    if (!paced || method == "HEAD" || bodyless) {
        if (method != "HEAD") {
            head += body;
        }
        socket->write(head);
        if (closeAfter) {
            socket->disconnectFromHost();
        }
        return;
    }
    socket->write(head);
    // The length in the head is still that of the full body. With 100 bytes and a cut after 40,
    // the client is promised 100, receives 40 and sees the connection break.
    QByteArray sent = reply.cutAfterBytes ? body.left(*reply.cutAfterBytes) : body;
    const bool cut = reply.cutAfterBytes.has_value();
    const bool closeAtEnd = closeAfter || reply.omitContentLength;
    if (reply.chunkBytes <= 0) {
        socket->write(sent);
        if (cut) {
            // abort() throws away bytes not yet written, so they are pushed out first.
            // disconnectFromHost() needs no flush, as it waits for pending data.
            socket->flush();
            socket->abort();
        } else if (closeAtEnd) {
            socket->disconnectFromHost();
        }
        return;
    }
    // A slow body: one chunk now, the next after each interval of the virtual clock.
    const QPointer<QTcpSocket> target(socket);
    auto offset = std::make_shared<qint64>(0);
    // The function lives in shared storage that it also captures, so a timer can call it again.
    // That cycle keeps it alive until its last run clears it, so each way out must do so.
    auto step = std::make_shared<std::function<void()>>();
    const qint64 chunk = reply.chunkBytes;
    const int interval = reply.chunkIntervalMs;
    // Raised once per slow answer and lowered on both ways out: the client is gone, or the last
    // chunk is written.
    ++m_pacedAnswers;
    *step = [target, sent, offset, step, chunk, interval, cut, closeAtEnd, this]() {
        if (!target || target->state() != QAbstractSocket::ConnectedState) {
            --m_pacedAnswers;
            *step = nullptr;
            return;
        }
        if (m_arrivalProbe) {
            // Read before the write, so that the arrival of this chunk pushes the probe above the
            // stored number.
            m_arrivalsAtChunk = m_arrivalProbe();
        }
        // mid() stops at the end of the data: 10 bytes in chunks of 4 go out as 4, 4 and 2, after
        // which the offset is 12 and the answer ends. An empty body ends in the first step.
        target->write(sent.mid(*offset, chunk));
        *offset += chunk;
        if (*offset >= sent.size()) {
            --m_pacedAnswers;
            if (cut) {
                target->flush();
                target->abort();
            } else if (closeAtEnd) {
                target->disconnectFromHost();
            }
            *step = nullptr;
            return;
        }
        // The next chunk waits for the test to move the clock, so a test can stop between two
        // chunks for as long as it likes.
        ClockTimer::singleShot(interval, this, [step] {
            if (*step)
                (*step)();
        });
    };
    (*step)();
}

}  // namespace zuvaro::testing

#include "moc_fake_service.cpp"
