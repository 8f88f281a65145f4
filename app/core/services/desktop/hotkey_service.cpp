#include "app/core/services/desktop/hotkey_service.h"

#include "engine/method_channel.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

HotkeyService& HotkeyService::instance() {
    static HotkeyService service;
    return service;
}

QString HotkeyService::channelName() {
    return u"hotkeys"_s;
}

QCoro::Task<QString> HotkeyService::initialize() {
    if (m_initialized)
        co_return QString();
    m_initialized = true;
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"unregisterAll"_s);
    if (!result.isSuccess()) {
        m_initialized = false;
        co_return result.isNotImplemented() ? u"not implemented"_s : result.errorMessage();
    }
    co_return QString();
}

}  // namespace zuvaro::app
