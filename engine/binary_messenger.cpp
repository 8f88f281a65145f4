#include "engine/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace zuvaro::engine {

namespace {
QByteArray ownedCopy(const QByteArray& bytes) {
    // A detached copy: nothing the sender keeps can change what the receiver reads.
    return QByteArray(bytes.constData(), bytes.size());
}
}  // namespace

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

BinaryMessenger& BinaryMessenger::instance() {
    static BinaryMessenger messenger;
    return messenger;
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, Reply reply) {
    QMetaObject::invokeMethod(
        this,
        [this, channel, copy = ownedCopy(message), reply = std::move(reply)] {
            deliver(channel, copy, reply);
        },
        Qt::QueuedConnection);
}

namespace {

// Whether a delivery was answered. A type of this library's own rather than a shared bool:
// Qt WebEngine, which the web view plug-in brings into the process, exports the virtual table
// of std::shared_ptr<bool>'s control block, and the blocks made here would then be built with
// another library's table and type.
struct DeliveryAnswer {
    bool given = false;
};

}  // namespace

void BinaryMessenger::deliver(const QString& channel, const QByteArray& message, const Reply& reply) {
    // The reply is posted too, so the sender always hears back after send() returned,
    // and it is delivered at most once however often a handler calls it.
    auto answered = std::make_shared<DeliveryAnswer>();
    Reply postReply = [self = QPointer<BinaryMessenger>(this), reply, answered](const QByteArray& bytes) {
        if (answered->given || !reply || !self)
            return;
        answered->given = true;
        QMetaObject::invokeMethod(
            self.data(), [reply, copy = ownedCopy(bytes)] { reply(copy); }, Qt::QueuedConnection);
    };

    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        postReply({});
        return;
    }
    const Handler handler = it.value();  // the handler may replace itself while running
    handler(message, std::move(postReply));
}

void BinaryMessenger::setMessageHandler(const QString& channel, Handler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString& channel) const {
    return m_handlers.contains(channel);
}

}  // namespace zuvaro::engine

#include "moc_binary_messenger.cpp"
