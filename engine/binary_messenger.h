#pragma once

#include "engine/engine_export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace zuvaro::engine {

// Carries bytes between the application and the host's plug-ins over named channels.
// Every message is delivered later on the event loop, never inside send(), and the
// receiver gets its own copy of the bytes. A channel without a handler answers with an
// empty reply, which a method channel reads as "not implemented".
class ZUVARO_ENGINE_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // The messenger of this process, shared by host and application.
    static BinaryMessenger& instance();

    void send(const QString& channel, const QByteArray& message, Reply reply = {});
    // An empty handler removes the channel's handler.
    void setMessageHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const;

private:
    void deliver(const QString& channel, const QByteArray& message, const Reply& reply);

    QHash<QString, Handler> m_handlers;
};

}  // namespace zuvaro::engine
