/*
 * Lets a second start on the same data folder hand over to the client already running. Both derive
 * the same socket name from the folder; the second writes one line and waits for the
 * acknowledgement, while the first answers and emits activationRequested. Only the holder of the
 * database lock may call listen(), since it removes an existing socket of that name.
 */
#include "app/bootstrap/single_instance.h"

#include "app/core/services/storage/isar_id.h"

#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroLocalSocket>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace zuvaro::app {

namespace {
// The newline is part of both messages: the readers take whole lines and compare them with it
// included.
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAcknowledge = QByteArrayLiteral("ok\n");
}  // namespace

// The absolute path makes a relative and a full spelling of one folder agree. The unsigned cast
// avoids a minus sign: an id of -1 ends the name in sixteen "f".
SingleInstance::SingleInstance(QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_serverName(QStringLiteral("zuvaro-") +
                   QString::number(quint64(storage::isarId(QDir(dataFolder).absolutePath())), 16)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen() {
    // A later call only reports the state; a failed start is not repeated.
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The database lock says no live client owns this name, so a socket file left behind
    // by a crashed one can go.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line can arrive in pieces; wait for the next readyRead until it is complete.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kActivate) {
                    socket->write(kAcknowledge);
                    Q_EMIT activationRequested();
                }
                // One line per connection. Qt writes the pending acknowledgement before it closes.
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

QCoro::Task<bool> SingleInstance::handOver() const {
    QLocalSocket socket;
    auto awaitable = qCoro(socket);
    const bool connected =
        co_await awaitable.connectToServer(m_serverName, QIODevice::ReadWrite, std::chrono::seconds(3));
    // Connecting and reading may each take 3 s, so the caller waits about 6 s at most.
    if (!connected)
        co_return false;
    socket.write(kActivate);
    const QByteArray answer = co_await awaitable.readLine(0, std::chrono::seconds(3));
    co_return answer == kAcknowledge;
}

}  // namespace zuvaro::app

#include "moc_single_instance.cpp"
