#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QAbstractSocket;
class QWebSocket;
class QWebSocketServer;

namespace zuvaro::testing {

class FakeStore;

// The realtime side of the double: a WebSocket server at "/api/v1/ws" on its own port.
//
// A connection must carry "token" in its query, an access token the store knows and has not
// expired; otherwise the double closes it with code 4001 and reason "unauthorized" (a wrong
// path gets 1008 "not found"). "device_type" is recorded. Every attempt is logged.
//
// Client frames are JSON text {"type", "seq", "data"}. "ping" is answered with
// {"type": "pong", "seq": <the ping's seq>}; "subscribe" {"data": {"chat_ids": [...]}} adds
// to the connection's chats; "typing" {"data": {"chat_id", "action"}} is relayed to the open
// connections of the chat's other members as {"type": "typing", "chat_id", "user_id" (the
// sender's uuid, its numeric id as text when it has none), "user_name" (nickname, else
// username), "action"}. Every received frame is recorded. Server frames are sent as
// the test builds them (pushFrame takes the whole object; pushText sends any text as it is).
//
// Misbehaviour on purpose: setPongEnabled(false) stops the pongs; closeSocket closes with a
// code; dropConnection cuts the TCP connection without a close frame; refuseNextHandshakes
// answers the next upgrade requests with HTTP 403 instead of switching protocols.
// Whether bytes written to `socket` have not all reached its peer: still in the socket's
// buffer, or sent and not yet acknowledged. Once they have, a client in this process sees
// them on its next turn of the event loop.
bool hasBytesOnTheWay(const QAbstractSocket* socket);

class FakeRealtime : public QObject {
    Q_OBJECT

public:
    static constexpr int kUnauthorizedCloseCode = 4001;

    struct Attempt {
        QUrl url;  // as requested, query included
        QString token;
        QString deviceType;
        bool accepted = false;
        qint64 userId = 0;  // 0 when refused
    };
    struct Connection {
        int id = 0;
        qint64 userId = 0;
        QString token;
        QString deviceType;
        QSet<qint64> subscribedChats;
    };
    struct ReceivedFrame {
        int connectionId = 0;
        qint64 userId = 0;
        QString text;       // the frame as it came
        QJsonObject frame;  // empty when the text is not a JSON object
    };

    explicit FakeRealtime(const FakeStore& store, QObject* parent = nullptr);
    ~FakeRealtime() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // "ws://127.0.0.1:<port>/api/v1/ws"
    QUrl url() const;

    QList<Attempt> attempts() const { return m_attempts; }
    QList<Connection> connections() const;
    std::optional<Connection> connection(int connectionId) const;
    QList<int> connectionIdsOf(qint64 userId) const;
    QList<ReceivedFrame> receivedFrames() const { return m_frames; }
    QList<ReceivedFrame> receivedFrames(const QString& type) const;
    void clearLog();

    // When off, pings get no pong (a server that stopped answering).
    void setPongEnabled(bool enabled) { m_pongEnabled = enabled; }
    // While on, pongs wait for releaseHeldPongs(): a test moves its clock between the ping and
    // the release, and the client measures that much latency.
    void setHoldPongs(bool hold) { m_holdPongs = hold; }
    // Sends the held pongs to the connections still open; how many went out.
    int releaseHeldPongs();
    int heldPongCount() const { return int(m_heldPongs.size()); }
    // Whether a frame sent to a connection has not yet reached the client's side of the
    // connection.
    bool isWriting() const;

    // Sends to every open connection; returns how many got it.
    int pushFrame(const QJsonObject& frame);
    // Sends to the open connections of one user; returns how many got it.
    int pushFrameToUser(qint64 userId, const QJsonObject& frame);
    bool pushFrameTo(int connectionId, const QJsonObject& frame);

    // Sends `text` unchanged (not necessarily JSON) as one text frame.
    bool pushTextTo(int connectionId, const QString& text);
    int pushText(const QString& text);

    // Closes with a close frame carrying `closeCode` and `reason`.
    bool closeSocket(int connectionId, int closeCode = 1000, const QString& reason = {});
    int closeUserSockets(qint64 userId, int closeCode = 1000, const QString& reason = {});
    int closeAllSockets(int closeCode = 1000, const QString& reason = {});

    // Cuts the TCP connection at once: no close frame, the client sees an abnormal end.
    bool dropConnection(int connectionId);
    int dropAllConnections();

    // The next `count` upgrade requests are refused with HTTP 403 before any WebSocket
    // exists (0 ends it); each refusal counts in refusedHandshakes() and signals
    // handshakeRefused().
    void refuseNextHandshakes(int count) { m_handshakesToRefuse = count; }
    int refusedHandshakes() const { return m_refusedHandshakes; }
    // Ids of the connections open now, oldest first.
    QList<int> openConnectionIds() const { return m_clients.keys(); }

Q_SIGNALS:
    void connected(int connectionId, qint64 userId);
    void disconnected(int connectionId);
    void refused(const QUrl& url);
    void frameReceived(int connectionId, const QJsonObject& frame);
    void handshakeRefused();

private:
    struct Client {
        Connection info;
        QPointer<QWebSocket> socket;
    };

    void onNewConnection();
    void onTextMessage(int connectionId, const QString& text);
    bool send(int connectionId, const QJsonObject& frame);
    void relayTyping(qint64 senderId, const QJsonObject& data);

    const FakeStore& m_store;
    QWebSocketServer* m_server = nullptr;
    QMap<int, Client> m_clients;
    QList<Attempt> m_attempts;
    QList<ReceivedFrame> m_frames;
    int m_lastConnectionId = 0;
    bool m_pongEnabled = true;
    bool m_holdPongs = false;
    QList<QPair<int, QJsonObject>> m_heldPongs;  // connection id, pong
    int m_handshakesToRefuse = 0;
    int m_refusedHandshakes = 0;
};

}  // namespace zuvaro::testing
