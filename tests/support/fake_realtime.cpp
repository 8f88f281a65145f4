/*
 * Runs a local WebSocket server that admits clients by token, records what they send and lets a
 * test push frames or break connections. An upgrade first passes the origin check, where it can be
 * refused; onNewConnection then logs the attempt, closes the unauthorized ones and enters the rest
 * in m_clients under a growing id. Receiving, sending, closing and relaying all look connections
 * up in that map, and an entry leaves it when its socket disconnects. listen() must succeed before
 * url() names a reachable address.
 */
#include "tests/support/fake_realtime.h"

#include "tests/support/fake_store.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace zuvaro::testing {

namespace {

// Compared exactly on connect, so even a trailing slash is a wrong path.
const QString kPath = QStringLiteral("/api/v1/ws");

}  // namespace

// The store is kept by reference and asked at each connection and typing frame, so it must outlive
// this object.
FakeRealtime::FakeRealtime(const FakeStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_server(new QWebSocketServer(QStringLiteral("zuvaro-fake-service"), QWebSocketServer::NonSecureMode,
                                    this)) {
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeRealtime::onNewConnection);
    // Asked during every upgrade, before the answer goes out: a refusal answers 403.
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* authenticator) {
                // The authenticator allows by default, so nothing is done once the count is used
                // up. A handshake refused here never reaches onNewConnection and therefore appears
                // in refusedHandshakes(), not in attempts().
                if (m_handshakesToRefuse > 0) {
                    --m_handshakesToRefuse;
                    ++m_refusedHandshakes;
                    authenticator->setAllowed(false);
                    Q_EMIT handshakeRefused();
                }
            });
}

FakeRealtime::~FakeRealtime() {
    // The sockets are our children; drop their signals before they go so no handler runs
    // on a half-destroyed double.
    for (const Client& client : std::as_const(m_clients)) {
        // The QPointer is null if the socket was already deleted. disconnect(this) also cuts the
        // lambdas below, since they use this object as their context.
        if (client.socket) {
            client.socket->disconnect(this);
        }
    }
}

// Port 0 lets the system pick a free port, which port() then reports. Only the loopback interface
// is bound.
bool FakeRealtime::listen(quint16 port) {
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning("fake service: WebSocket listen on port %u failed: %s", unsigned(port),
                 qPrintable(m_server->errorString()));
        return false;
    }
    return true;
}

quint16 FakeRealtime::port() const {
    return m_server->serverPort();
}

QUrl FakeRealtime::url() const {
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(kPath);
    return url;
}

// Copies in id order; a returned list does not follow later subscriptions or disconnects.
QList<FakeRealtime::Connection> FakeRealtime::connections() const {
    QList<Connection> result;
    for (const Client& client : m_clients) {
        result.append(client.info);
    }
    return result;
}

std::optional<FakeRealtime::Connection> FakeRealtime::connection(int connectionId) const {
    const auto it = m_clients.constFind(connectionId);
    if (it == m_clients.cend()) {
        return std::nullopt;
    }
    return it->info;
}

// Returns a separate list, so callers can send to or close these connections while m_clients
// changes.
QList<int> FakeRealtime::connectionIdsOf(qint64 userId) const {
    QList<int> ids;
    for (const Client& client : m_clients) {
        if (client.info.userId == userId) {
            ids.append(client.info.id);
        }
    }
    return ids;
}

QList<FakeRealtime::ReceivedFrame> FakeRealtime::receivedFrames(const QString& type) const {
    QList<ReceivedFrame> result;
    for (const ReceivedFrame& frame : m_frames) {
        if (frame.frame.value(QStringLiteral("type")).toString() == type) {
            result.append(frame);
        }
    }
    return result;
}

// Only the two logs are emptied. Open connections, held pongs and the refusal counters stay as
// they are.
void FakeRealtime::clearLog() {
    m_attempts.clear();
    m_frames.clear();
}

void FakeRealtime::onNewConnection() {
    // Takes every waiting connection, until nextPendingConnection() returns null.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const QUrl requestUrl = socket->requestUrl();
        const QUrlQuery query(requestUrl);

        Attempt attempt;
        attempt.url = requestUrl;
        // Decoded, so a percent-encoded token compares equal to the one in the store.
        attempt.token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        attempt.deviceType = query.queryItemValue(QStringLiteral("device_type"), QUrl::FullyDecoded);
        const std::optional<qint64> userId = m_store.userForToken(attempt.token);
        const bool pathOk = requestUrl.path() == kPath;
        attempt.accepted = pathOk && userId.has_value();
        attempt.userId = attempt.accepted ? *userId : 0;
        // Logged before the outcome is acted on, so refused attempts are listed too.
        m_attempts.append(attempt);

        // Set up before the refusal branch because refused sockets never enter m_clients and
        // nothing else would free them early. Deferred deletion lets the other disconnected
        // handlers finish first.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (!attempt.accepted) {
            // The path is judged first: a wrong path with a bad token closes with 1008, not 4001.
            // The upgrade has already succeeded here, so the client sees an open connection that
            // is then closed.
            if (!pathOk) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not found"));
            } else {
                socket->close(QWebSocketProtocol::CloseCode(kUnauthorizedCloseCode),
                              QStringLiteral("unauthorized"));
            }
            Q_EMIT refused(requestUrl);
            continue;
        }

        // Ids start at 1 and are not reused, so an old id cannot reach a newer connection.
        const int id = ++m_lastConnectionId;
        Client client;
        client.info.id = id;
        client.info.userId = attempt.userId;
        client.info.token = attempt.token;
        client.info.deviceType = attempt.deviceType;
        client.socket = socket;
        m_clients.insert(id, client);

        // Handlers carry the id and look the entry up again, since an iterator or reference would
        // dangle once the entry is removed.
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString& text) { onTextMessage(id, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, id] {
            // The entry goes before the signal, so a slot already finds the connection gone.
            if (m_clients.remove(id) > 0) {
                Q_EMIT disconnected(id);
            }
        });
        Q_EMIT connected(id, attempt.userId);
    }
}

void FakeRealtime::onTextMessage(int connectionId, const QString& text) {
    const auto it = m_clients.find(connectionId);
    if (it == m_clients.end()) {
        return;
    }
    ReceivedFrame received;
    received.connectionId = connectionId;
    received.userId = it->info.userId;
    received.text = text;
    // Text that is not a JSON object becomes an empty frame: it is still recorded, but its empty
    // type matches no branch below.
    received.frame = QJsonDocument::fromJson(text.toUtf8()).object();
    m_frames.append(received);

    const QString type = received.frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("ping") && m_pongEnabled) {
        QJsonObject pong{{QStringLiteral("type"), QStringLiteral("pong")}};
        // The value is echoed with the JSON type it came in; a ping without "seq" gets a pong
        // without one.
        if (received.frame.contains(QStringLiteral("seq"))) {
            pong.insert(QStringLiteral("seq"), received.frame.value(QStringLiteral("seq")));
        }
        // Reached only while pongs are enabled, so a disabled pong is dropped rather than held.
        if (m_holdPongs) {
            m_heldPongs.append({connectionId, pong});
        } else {
            send(connectionId, pong);
        }
    } else if (type == QLatin1String("subscribe")) {
        const QJsonArray chatIds = received.frame.value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("chat_ids"))
                                       .toArray();
        // Ids may be numbers or text: [5, "6", "x"] adds 5 and 6 and skips "x". Repeats vanish in
        // the set.
        for (const QJsonValue& chatId : chatIds) {
            if (chatId.isDouble()) {
                it->info.subscribedChats.insert(chatId.toInteger());
            } else if (chatId.isString()) {
                bool ok = false;
                const qint64 value = chatId.toString().toLongLong(&ok);
                if (ok) {
                    it->info.subscribedChats.insert(value);
                }
            }
        }
    } else if (type == QLatin1String("typing")) {
        relayTyping(it->info.userId, received.frame.value(QStringLiteral("data")).toObject());
    }
    // Signalled last, so a test woken by it already sees the pong sent and the chats stored.
    Q_EMIT frameReceived(connectionId, received.frame);
}

// Recipients come from the chat's member list in the store, not from subscribedChats, so a client
// need not subscribe to get typing frames.
void FakeRealtime::relayTyping(qint64 senderId, const QJsonObject& data) {
    const QJsonValue chatValue = data.value(QStringLiteral("chat_id"));
    bool ok = chatValue.isDouble();
    qint64 chatId = chatValue.toInteger();
    if (chatValue.isString()) {
        chatId = chatValue.toString().toLongLong(&ok);
    }
    // A missing chat_id, or text that is not a whole number, is dropped silently.
    if (!ok) {
        return;
    }
    QList<qint64> members;
    // A member is either an object with "user_id" or a bare id, each as number or text. Unreadable
    // ids become 0 and are skipped, and repeats are dropped so nobody gets the frame twice:
    // [{"user_id": "7"}, 7, "x"] gives just 7.
    for (const QJsonValue& member : m_store.chat(chatId).value(QStringLiteral("members")).toArray()) {
        const QJsonValue id = member.isObject() ? member.toObject().value(QStringLiteral("user_id")) : member;
        const qint64 userId = id.isString() ? id.toString().toLongLong() : id.toInteger();
        if (userId != 0 && !members.contains(userId)) {
            members.append(userId);
        }
    }
    // A sender outside the chat reaches nobody, and neither does one in a chat without members.
    if (!members.contains(senderId)) {
        return;
    }
    const QJsonObject sender = m_store.user(senderId);
    const QString uuid = sender.value(QStringLiteral("uuid")).toString();
    const QString nickname = sender.value(QStringLiteral("nickname")).toString();
    const QJsonObject frame{
        {QStringLiteral("type"), QStringLiteral("typing")},
        {QStringLiteral("chat_id"), QString::number(chatId)},
        {QStringLiteral("user_id"), uuid.isEmpty() ? QString::number(senderId) : uuid},
        {QStringLiteral("user_name"),
         nickname.isEmpty() ? sender.value(QStringLiteral("username")).toString() : nickname},
        {QStringLiteral("action"), data.value(QStringLiteral("action"))},
    };
    for (const qint64 member : std::as_const(members)) {
        // Skips by user, not by connection, so the sender's other devices get nothing either.
        if (member == senderId) {
            continue;
        }
        for (const int id : connectionIdsOf(member)) {
            send(id, frame);
        }
    }
}

int FakeRealtime::releaseHeldPongs() {
    int sent = 0;
    // The queue is emptied before sending, so a second release repeats nothing. Holding itself
    // stays on until setHoldPongs(false).
    const QList<QPair<int, QJsonObject>> held = std::exchange(m_heldPongs, {});
    for (const auto& [connectionId, pong] : held) {
        // A connection gone meanwhile gets nothing.
        sent += send(connectionId, pong) ? 1 : 0;
    }
    return sent;
}

bool hasBytesOnTheWay(const QAbstractSocket* socket) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Bytes still in Qt's buffer are unknown to the kernel, so they are checked before asking it.
    if (socket->bytesToWrite() > 0)
        return true;
    int unacknowledged = 0;
    // On Linux, SIOCOUTQ gives the bytes in the TCP send queue that the peer has not acknowledged.
    // A failed call counts as nothing on the way.
    return ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0;
}

bool FakeRealtime::isWriting() const {
    return std::any_of(m_clients.cbegin(), m_clients.cend(), [](const Client& client) {
        // A closing or deleted socket is left out, so waiting on this cannot hang on a connection
        // that will not drain.
        if (!client.socket || !client.socket->isValid())
            return false;
        // The connection underneath the WebSocket, which it owns.
        return client.socket->bytesToWrite() > 0 ||
               hasBytesOnTheWay(client.socket->findChild<QAbstractSocket*>());
    });
}

// True means the frame was handed to the socket, not that it arrived; isWriting() tells when the
// bytes have left. A connection that is gone or no longer valid yields false.
bool FakeRealtime::send(int connectionId, const QJsonObject& frame) {
    const auto it = m_clients.constFind(connectionId);
    if (it == m_clients.cend() || !it->socket || !it->socket->isValid()) {
        return false;
    }
    it->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return true;
}

int FakeRealtime::pushFrame(const QJsonObject& frame) {
    int sent = 0;
    // keys() is a copy, so the loop holds even if an entry is removed while sending.
    for (const int id : m_clients.keys()) {
        sent += send(id, frame) ? 1 : 0;
    }
    return sent;
}

int FakeRealtime::pushFrameToUser(qint64 userId, const QJsonObject& frame) {
    int sent = 0;
    for (const int id : connectionIdsOf(userId)) {
        sent += send(id, frame) ? 1 : 0;
    }
    return sent;
}

bool FakeRealtime::pushFrameTo(int connectionId, const QJsonObject& frame) {
    return send(connectionId, frame);
}

bool FakeRealtime::closeSocket(int connectionId, int closeCode, const QString& reason) {
    const auto it = m_clients.constFind(connectionId);
    if (it == m_clients.cend() || !it->socket) {
        return false;
    }
    // The code is passed on as any number, so application codes such as 4001 work. The
    // disconnected handler can remove the entry during this call, so the iterator must not be used
    // afterwards.
    it->socket->close(QWebSocketProtocol::CloseCode(closeCode), reason);
    return true;
}

int FakeRealtime::closeAllSockets(int closeCode, const QString& reason) {
    int closed = 0;
    for (const int id : m_clients.keys()) {
        closed += closeSocket(id, closeCode, reason) ? 1 : 0;
    }
    return closed;
}

bool FakeRealtime::dropConnection(int connectionId) {
    const auto it = m_clients.constFind(connectionId);
    if (it == m_clients.cend() || !it->socket) {
        return false;
    }
    // As with close(), the entry may be gone when abort() returns.
    it->socket->abort();
    return true;
}

int FakeRealtime::dropAllConnections() {
    int dropped = 0;
    // Iterating over copied ids matters here: dropping a connection can erase its entry from
    // m_clients at once.
    for (const int id : m_clients.keys()) {
        dropped += dropConnection(id) ? 1 : 0;
    }
    return dropped;
}

// Skips the JSON step of send(), so a test can deliver malformed text; the conditions for false
// are the same.
bool FakeRealtime::pushTextTo(int connectionId, const QString& text) {
    const auto it = m_clients.constFind(connectionId);
    if (it == m_clients.cend() || !it->socket || !it->socket->isValid()) {
        return false;
    }
    it->socket->sendTextMessage(text);
    return true;
}

int FakeRealtime::pushText(const QString& text) {
    int sent = 0;
    for (const int id : m_clients.keys()) {
        sent += pushTextTo(id, text) ? 1 : 0;
    }
    return sent;
}

// Returns 0 for a user with no open connection; other users' sockets are untouched.
int FakeRealtime::closeUserSockets(qint64 userId, int closeCode, const QString& reason) {
    int closed = 0;
    for (const int id : connectionIdsOf(userId)) {
        closed += closeSocket(id, closeCode, reason) ? 1 : 0;
    }
    return closed;
}

}  // namespace zuvaro::testing

#include "moc_fake_realtime.cpp"
