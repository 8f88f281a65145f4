#pragma once

#include "tests/support/fake_http.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/fake_rtc_loopback.h"
#include "tests/support/fake_store.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

class QHttpServer;
class QHttpServerRequest;
class QTcpSocket;

namespace zuvaro::testing {

// A scripted answer for requests whose method and path match. The first matching script,
// in the order they were added, wins and uses up one of its `times`.
struct Script {
    static constexpr int kPersistent = -1;

    QByteArray method;               // empty: any method
    QString path;                    // a path pattern, as for routes
    std::optional<FakeReply> reply;  // empty: the route answers as usual
    // Close the connection without an answer. Qt's network stack sends the request once more
    // on a new connection before it reports RemoteHostClosedError, so a drop the client
    // should see needs times >= 2 (or kPersistent).
    bool drop = false;
    int delayMs = 0;  // wait this long before answering or dropping
    int times = 1;    // 1 or more, or kPersistent: until removed
    // The route runs at once (what it stores stays stored, what it pushes goes out), then its
    // answer waits for releaseHeldAnswers() (holdAnswer) or the connection closes without one
    // (dropAnswer; Qt's resend, see `drop`, meets the route again).
    bool holdAnswer = false;
    bool dropAnswer = false;
    // This many matching requests go to the route first, untouched; the script applies after.
    int passThrough = 0;
    // When set, only requests it accepts match (a body field, say), besides method and path.
    std::function<bool(const FakeRequest&)> when = {};
};

// The service double: REST under "/api/v1" over real HTTP on 127.0.0.1, the realtime
// WebSocket (realtime()), the in-memory data (store()), a request log and scripts.
//
// Every answer is the envelope {"code", "message", "data"} unless a reply says otherwise.
// A path no route knows gets HTTP 404 {"code": 404, "message": "not found", "data": null};
// a known path with another method HTTP 405 {"code": 405, "message": "method not allowed"}.
// A route wrapped in requireAuth() answers a missing, unknown or expired bearer token with
// HTTP 401 {"code": 401, "message": "unauthorized", "data": null}.
//
// Routes of its own:
//   GET /api/v1/ping              data {"pong": true, "time": <ISO-8601 UTC>}
//   GET /api/v1/client/bootstrap  data = bootstrapDocument()
class FakeService : public QObject {
    Q_OBJECT

public:
    explicit FakeService(QObject* parent = nullptr);
    ~FakeService() override;

    // Listens on 127.0.0.1; port 0 picks free ports, so tests run side by side.
    bool start(quint16 httpPort = 0, quint16 wsPort = 0);
    quint16 httpPort() const { return m_httpPort; }
    quint16 wsPort() const { return m_realtime->port(); }
    QUrl baseUrl() const;       // http://127.0.0.1:<port>
    QUrl apiBaseUrl() const;    // http://127.0.0.1:<port>/api/v1
    QUrl mediaBaseUrl() const;  // http://127.0.0.1:<port>/media
    QUrl wsUrl() const { return m_realtime->url(); }
    // `path` relative to the API base, its percent escapes kept:
    // url("/ping") -> http://127.0.0.1:<port>/api/v1/ping
    QUrl url(const QString& path) const;

    FakeStore& store() { return m_store; }
    const FakeStore& store() const { return m_store; }
    // The media tests' loopback signalling socket (fake_rtc_loopback.h), listening from the
    // first call.
    QUrl rtcLoopbackUrl();
    FakeRtcLoopback& rtcLoopback();

    FakeRealtime& realtime() { return *m_realtime; }
    const FakeRealtime& realtime() const { return *m_realtime; }

    // Seeding, forwarded to the store.
    qint64 addUser(const QJsonObject& user, const QString& password) {
        return m_store.addUser(user, password);
    }
    QString issueToken(qint64 userId) { return m_store.issueToken(userId); }
    qint64 addChat(const QJsonObject& chat) { return m_store.addChat(chat); }
    qint64 addMessage(qint64 chatId, const QJsonObject& message) {
        return m_store.addMessage(chatId, message);
    }
    // REST (401 on protected routes) and new WebSocket connections refuse the token from now on.
    void expireToken(const QString& token) { m_store.expireToken(token); }

    // The bootstrap document: by default version 1, ttl 3600 s, this double's REST, WS and
    // media addresses and a priority strategy; a test may replace it whole.
    QJsonObject bootstrapDocument() const;
    void setBootstrapDocument(const QJsonObject& document) { m_bootstrap = document; }
    void resetBootstrapDocument() { m_bootstrap.reset(); }

    // Routes. `pattern` is a full path such as "/api/v1/chats/{id}/messages". Registering the
    // same method and pattern again replaces the handler (a test may do so to play a route
    // its own way). Of several matching patterns the one with more literal segments wins.
    // HEAD is served by the GET route, without the body.
    void registerRoute(const QByteArray& method, const QString& pattern, RouteHandler handler);

    // Scripts. Each returns an id for removeScript().
    int addScript(const Script& script);
    void removeScript(int scriptId);
    void clearScripts();
    // How many more requests the script takes (Script::kPersistent), 0 once used up or removed.
    int scriptRemaining(int scriptId) const;
    int scriptCode(const QString& path, int code, const QString& message, int times = 1);
    // Lets the first `passThrough` matching requests through, then refuses the next one.
    int scriptCodeAfter(const QString& path, int passThrough, int code, const QString& message);
    // The envelope {"code": httpStatus, "message": <reason phrase>} on that HTTP status.
    int scriptHttpStatus(const QString& path, int httpStatus, int times = 1);
    int scriptRaw(const QString& path, int httpStatus, const QByteArray& body,
                  const QByteArray& contentType = QByteArrayLiteral("text/plain"), int times = 1);
    int scriptDelay(const QString& path, int delayMs, int times = 1);
    int scriptDrop(const QString& path, int times = 1);
    int scriptHoldAnswer(const QString& path, int times = 1);
    int scriptDropAnswer(const QString& path, int times = 1);

    // Answers that holdAnswer scripts keep, oldest first: written now; returns how many were
    // still deliverable.
    int releaseHeldAnswers();
    int heldAnswerCount() const { return int(m_held.size()); }
    // Requests received and not answered yet: held ones and those waiting on a delay.
    int pendingRequestCount() const { return int(m_pending.size()); }
    // Of the requests whose answers are still to reach the client, those the double keeps back
    // on purpose: held, delayed, or answered slowly chunk by chunk on the virtual clock, once
    // the client has seen the chunk sent last (see setArrivalProbe).
    int requestsHeldOnPurpose() const;
    // How the double learns that the client has seen bytes of an answer arrive: a count that
    // grows with each arrival (the REST client's own). Without one, a slow answer is never
    // counted as held.
    void setArrivalProbe(std::function<int()> probe) { m_arrivalProbe = std::move(probe); }
    // Whether the double still has work of its own under way: an answer or a frame not yet
    // handed to the network, or a push it has scheduled (runSoon) and not yet sent.
    bool isBusy() const;
    // Runs `work` once the event loop turns, counted as the double's own work until then (a
    // push that follows an answer, say).
    void runSoon(std::function<void()> work);
    // Cuts one user's realtime connections and every request of theirs still unanswered
    // (held or delayed): the client sees its connections end. Returns how many were cut.
    int dropClient(qint64 userId);

    // The state a route family keeps beside the store (its own record kinds), made on first
    // use and kept as long as the double.
    template <typename State>
    State& familyState() {
        auto& slot = m_familyStates[std::type_index(typeid(State))];
        if (!slot.has_value()) {
            slot = std::make_shared<State>();
        }
        return *std::any_cast<std::shared_ptr<State>&>(slot);
    }

    // The request log, oldest first.
    QList<RecordedRequest> requests() const { return m_requests; }
    // Requests whose decoded path equals `path` (and method, when given).
    QList<RecordedRequest> requestsTo(const QString& path, const QByteArray& method = {}) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const zuvaro::testing::RecordedRequest& request);

private:
    struct Route {
        QByteArray method;
        PathPattern pattern;
        RouteHandler handler;
    };
    struct ActiveScript {
        int id = 0;
        Script script;
        PathPattern pattern;
    };

    void handle(const QHttpServerRequest& request, QTcpSocket* socket);
    FakeReply dispatch(FakeRequest request, const QStringList& segments) const;
    void answer(QTcpSocket* socket, const QByteArray& method, const FakeReply& reply, bool closeAfter);

    // Declared before the servers, which go first.
    FakeStore m_store;
    std::unique_ptr<QHttpServer> m_http;
    std::unique_ptr<FakeRealtime> m_realtime;
    std::unique_ptr<FakeRtcLoopback> m_rtcLoopback;
    quint16 m_httpPort = 0;
    std::optional<QJsonObject> m_bootstrap;
    QList<Route> m_routes;
    QList<ActiveScript> m_scripts;
    int m_lastScriptId = 0;
    QList<RecordedRequest> m_requests;
    // Requests not answered yet, by the user of their token.
    struct PendingRequest {
        int id = 0;
        QPointer<QTcpSocket> socket;
        std::optional<qint64> userId;
    };
    QList<PendingRequest> m_pending;
    QList<std::pair<int, std::function<void()>>> m_held;  // pending id, writes the answer
    int m_lastPendingId = 0;
    int m_pacedAnswers = 0;     // slow answers still sending, chunk by chunk
    int m_arrivalsAtChunk = 0;  // the probe's count when the last chunk went out
    std::function<int()> m_arrivalProbe;
    int m_soon = 0;                         // runSoon() work not yet run
    QList<QPointer<QTcpSocket>> m_sockets;  // every HTTP connection that brought a request
    std::unordered_map<std::type_index, std::any> m_familyStates;
};

}  // namespace zuvaro::testing
