/*
 * Relays WebRTC signalling between WebSocket clients on this machine and filters ICE candidates on
 * the way. url() starts the server, onConnection() lists an accepted socket in m_peers, a join
 * frame fills in its room and id, and a signal frame goes to the peer with the wanted id in the
 * sender's room. onClosed() removes the entry and tells the room. Everything after url() is driven
 * by Qt signals, so it needs a running event loop.
 */
#include "tests/support/fake_rtc_loopback.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

QString loopbackFrame(const QJsonObject& frame) {
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// A host candidate on this machine ("candidate:1 1 udp 2122 127.0.0.1 5000 typ host"): on
// 127.0.0.1, or on an address of one of this machine's own interfaces, since Chromium gathers
// none on the loopback interface where the system lists it apart (Linux).
bool isLocalCandidate(const QString& line) {
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 8 || fields.at(6) != u"typ"_s || fields.at(7) != u"host"_s)
        return false;
    // A host name, such as an mDNS name ending in .local, does not parse and gives a null address,
    // so it counts as not local.
    const QHostAddress address(fields.at(4));
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.cbegin(), own.cend(), [&address](const QHostAddress& mine) {
        return mine.isEqual(address, QHostAddress::TolerantConversion);
    });
}

}  // namespace

FakeRtcLoopback::FakeRtcLoopback(QObject* parent) : QObject(parent) {}

FakeRtcLoopback::~FakeRtcLoopback() {
    // Cut while m_peers still exists, so that the closing of a socket cannot call onClosed()
    // during destruction.
    for (const Peer& peer : std::as_const(m_peers))
        peer.socket->disconnect(this);
}

QUrl FakeRtcLoopback::url() {
    if (!m_server) {
        m_server = std::make_unique<QWebSocketServer>(u"rtc-loopback"_s, QWebSocketServer::NonSecureMode);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server.get(), &QWebSocketServer::newConnection, this, &FakeRtcLoopback::onConnection);
    }
    return QUrl(u"ws://127.0.0.1:"_s + QString::number(m_server->serverPort()) + u"/rtc-loopback"_s);
}

void FakeRtcLoopback::onConnection() {
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (socket->requestUrl().path() != u"/rtc-loopback"_s) {
            socket->close();
            socket->deleteLater();
            continue;
        }
        // The id stays empty until the join frame; until then the peer is not listed to others and
        // its closing is not announced.
        m_peers.append(Peer{socket, QString(), QString()});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    }
}

// The pointer reaches into m_peers and holds only until that list next changes.
FakeRtcLoopback::Peer* FakeRtcLoopback::peerOf(QWebSocket* socket) {
    for (Peer& peer : m_peers) {
        if (peer.socket == socket)
            return &peer;
    }
    return nullptr;
}

void FakeRtcLoopback::onText(QWebSocket* socket, const QString& text) {
    Peer* self = peerOf(socket);
    if (!self)
        return;
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(u"type"_s).toString();
    if (type == u"join"_s) {
        self->room = frame.value(u"room"_s).toString();
        self->id = frame.value(u"peer"_s).toString();
        QJsonArray others;
        const QString joined = loopbackFrame({{u"type"_s, u"joined"_s}, {u"peer"_s, self->id}});
        for (const Peer& peer : std::as_const(m_peers)) {
            // With A already in room r, B joining r is sent peers ["A"] and A is sent joined "B".
            if (peer.socket == socket || peer.room != self->room || peer.id.isEmpty())
                continue;
            others.append(peer.id);
            peer.socket->sendTextMessage(joined);
        }
        socket->sendTextMessage(loopbackFrame({{u"type"_s, u"peers"_s}, {u"peers"_s, others}}));
        return;
    }
    if (type != u"signal"_s)
        return;
    QJsonObject data = frame.value(u"data"_s).toObject();
    if (data.contains(u"candidate"_s)) {
        const QString line = data.value(u"candidate"_s).toObject().value(u"candidate"_s).toString();
        // An empty line is the browser's end-of-candidates mark; it passes but is not recorded.
        if (!line.isEmpty() && !isLocalCandidate(line)) {
            m_dropped.append(line);
            return;
        }
        if (!line.isEmpty())
            m_passed.append(line);
    }
    if (data.contains(u"sdp"_s)) {
        // Candidates that a description carries are sorted the same way.
        QJsonObject sdp = data.value(u"sdp"_s).toObject();
        QStringList kept;
        for (const QString& line : sdp.value(u"sdp"_s).toString().split(u"\r\n"_s)) {
            if (line.startsWith(u"a=candidate:"_s)) {
                // Cutting "a=" leaves "candidate:...", the same form as a trickled line, so one
                // check and one record format serve both.
                const QString candidate = line.mid(2);
                if (!isLocalCandidate(candidate)) {
                    m_dropped.append(candidate);
                    continue;
                }
                m_passed.append(candidate);
            }
            kept.append(line);
        }
        // value() returned copies, so the edited description has to be put back at both levels.
        sdp.insert(u"sdp"_s, kept.join(u"\r\n"_s));
        data.insert(u"sdp"_s, sdp);
    }
    const QString to = frame.value(u"to"_s).toString();
    for (const Peer& peer : std::as_const(m_peers)) {
        if (peer.room == self->room && peer.id == to) {
            peer.socket->sendTextMessage(
                loopbackFrame({{u"type"_s, u"signal"_s}, {u"from"_s, self->id}, {u"data"_s, data}}));
            return;
        }
    }
}

void FakeRtcLoopback::onClosed(QWebSocket* socket) {
    Peer* self = peerOf(socket);
    if (!self)
        return;
    // Copied first, because self points into the list that the next line shrinks.
    const Peer gone = *self;
    m_peers.removeIf([socket](const Peer& peer) { return peer.socket == socket; });
    socket->deleteLater();
    if (gone.id.isEmpty())
        return;
    const QString left = loopbackFrame({{u"type"_s, u"left"_s}, {u"peer"_s, gone.id}});
    for (const Peer& peer : std::as_const(m_peers)) {
        if (peer.room == gone.room)
            peer.socket->sendTextMessage(left);
    }
}

}  // namespace zuvaro::testing

#include "moc_fake_rtc_loopback.cpp"
