#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace zuvaro::testing {

// The media tests' loopback signalling: pages that join one channel or room name meet here and
// pass their offers, answers and ICE candidates between them. Only host candidates on this
// machine pass (127.0.0.1, or an address of one of its own interfaces: Chromium gathers none on
// the loopback interface on Linux); the others are dropped, trickled or inside a description,
// so no media packet leaves the machine. It records what it passed and dropped. Frames (JSON text):
// {"type":"join","room","peer"} -> {"type":"peers","peers":[...]} to the joiner and {"type":"joined","peer"}
// to the others; {"type":"signal","to","data"} ->
// {"type":"signal","from","data"} to that peer; a closed socket -> {"type":"left","peer"}.
class FakeRtcLoopback : public QObject {
    Q_OBJECT

public:
    explicit FakeRtcLoopback(QObject* parent = nullptr);
    ~FakeRtcLoopback() override;

    // ws://127.0.0.1:<port>/rtc-loopback; listens from the first call.
    QUrl url();

    // The candidate lines passed on and dropped, in order.
    QStringList passedCandidates() const { return m_passed; }
    QStringList droppedCandidates() const { return m_dropped; }

private:
    struct Peer {
        QWebSocket* socket = nullptr;
        QString room;
        QString id;
    };

    void onConnection();
    void onText(QWebSocket* socket, const QString& text);
    void onClosed(QWebSocket* socket);
    Peer* peerOf(QWebSocket* socket);

    std::unique_ptr<QWebSocketServer> m_server;
    QList<Peer> m_peers;
    QStringList m_passed;
    QStringList m_dropped;
};

}  // namespace zuvaro::testing
