/*
 * Carries method calls over the messenger as encoded bytes, in both directions. The calling side
 * encodes a call, sends it under the channel's name and suspends until the reply comes back as a
 * signal. The handling side decodes the message, runs the coroutine handler and sends its encoded
 * result.
 */
#include "engine/method_channel.h"

#include "engine/binary_messenger.h"

#include <QCoro/QCoroSignal>

namespace zuvaro::engine {

namespace {

// Turns the messenger's reply into a signal a coroutine can await.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void replied(const QByteArray& bytes);
};

// Takes its parameters by value because the coroutine can outlive the message callback; its own
// copy of the handler also survives a replacement during the call.
QCoro::Task<> answerCall(MethodChannel::Handler handler, MethodCall call, BinaryMessenger::Reply reply) {
    MethodResult result = MethodResult::error(QStringLiteral("handler-failed"));
    try {
        result = co_await handler(std::move(call));
    } catch (const std::exception& e) {
        result = MethodResult::error(QStringLiteral("handler-failed"), QString::fromUtf8(e.what()));
    }
    reply(MethodCodec::encodeResult(result));
}

}  // namespace

// A null messenger selects BinaryMessenger::instance(); a given one is not owned and must outlive
// the channel.
MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger)
    : m_name(std::move(name)), m_messenger(messenger ? messenger : &BinaryMessenger::instance()) {}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, QCborValue arguments) const {
    ReplyWaiter waiter;
    BinaryMessenger* messenger = m_messenger;
    // The waiter lives in the coroutine frame, so a reply that arrives after the frame is gone
    // finds a null guard and is dropped.
    QPointer<ReplyWaiter> guard(&waiter);
    messenger->send(m_name, MethodCodec::encodeCall({std::move(method), std::move(arguments)}),
                    [guard](const QByteArray& bytes) {
                        if (guard)
                            Q_EMIT guard->replied(bytes);
                    });
    const QByteArray bytes = co_await qCoro(&waiter, &ReplyWaiter::replied);
    co_return MethodCodec::decodeResult(bytes);
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::Reply reply) {
            std::optional<MethodCall> call = MethodCodec::decodeCall(message);
            if (!call) {
                // Unreadable bytes still get a reply, otherwise the caller would stay suspended.
                reply(MethodCodec::encodeResult(MethodResult::error(
                    QStringLiteral("bad-call"), QStringLiteral("The call could not be decoded"))));
                return;
            }
            // The task is not awaited: this callback may return while the handler is suspended,
            // and the reply follows when it finishes.
            answerCall(handler, std::move(*call), std::move(reply));
        });
}

}  // namespace zuvaro::engine

#include "method_channel.moc"
