#pragma once

#include "engine/method_codec.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

namespace zuvaro::engine {
class BinaryMessenger;
class PluginRegistrar;
}  // namespace zuvaro::engine

namespace zuvaro::plugins {

// Base of a host plug-in that answers calls on the channel named after its registration
// and sends events to the application on "<name>/events". The plug-in lives as long as
// the engine (its parent); destroying it removes its handler from the messenger.
class ChannelPlugin : public QObject {
    Q_OBJECT

public:
    ~ChannelPlugin() override;

    const QString& channelName() const { return m_channel; }
    QString eventChannelName() const;

protected:
    ChannelPlugin(engine::PluginRegistrar* registrar, QObject* parent);

    // Called on the event loop for every call on the channel; a method the plug-in
    // does not know answers notImplemented.
    virtual QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) = 0;

    engine::PluginRegistrar* registrar() const { return m_registrar; }

    // Nobody listening on the event channel is fine: the event is dropped.
    void sendEvent(const QString& method, const QCborValue& arguments) const;

private:
    static QCoro::Task<engine::MethodResult> dispatch(QPointer<ChannelPlugin> self, engine::MethodCall call);

    engine::PluginRegistrar* m_registrar;
    QString m_channel;
    QPointer<engine::BinaryMessenger> m_messenger;
};

}  // namespace zuvaro::plugins
