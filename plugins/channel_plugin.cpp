#include "plugins/channel_plugin.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace zuvaro::plugins {

ChannelPlugin::ChannelPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : QObject(parent)
    , m_registrar(registrar)
    , m_channel(registrar->pluginName())
    , m_messenger(registrar->messenger()) {
    // Calls arrive on the event loop, so the derived class is complete by then.
    engine::MethodChannel(m_channel, m_messenger.data())
        .setMethodCallHandler([self = QPointer<ChannelPlugin>(this)](engine::MethodCall call) {
            return dispatch(self, std::move(call));
        });
}

ChannelPlugin::~ChannelPlugin() {
    // A channel without its plug-in must not call into a destroyed object.
    if (m_messenger)
        engine::MethodChannel(m_channel, m_messenger.data()).setMethodCallHandler({});
}

QString ChannelPlugin::eventChannelName() const {
    return m_channel + u"/events";
}

QCoro::Task<engine::MethodResult> ChannelPlugin::dispatch(QPointer<ChannelPlugin> self,
                                                          engine::MethodCall call) {
    if (!self)
        co_return engine::MethodResult::notImplemented();
    co_return co_await self->handleMethodCall(std::move(call));
}

void ChannelPlugin::sendEvent(const QString& method, const QCborValue& arguments) const {
    if (!m_messenger)
        return;
    // Fire and forget: the task finishes on its own once the reply (or its absence) arrives.
    engine::MethodChannel(eventChannelName(), m_messenger.data()).invokeMethod(method, arguments);
}

}  // namespace zuvaro::plugins

#include "moc_channel_plugin.cpp"
