/*
 * Mirrors the host's light or dark scheme into a state holder. Construction installs a handler for
 * change events and then asks for the current scheme; both results pass through
 * brightnessFromName() and apply(). An event sets m_changeReceived, which makes a late answer to
 * the first question be dropped.
 */
#include "app/core/theme/system_color_scheme.h"

#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QCoroTask>
#include <QPointer>

namespace zuvaro::app {

namespace {
// The instance whose handler is installed on the events channel.
SystemColorScheme* g_listener = nullptr;
}  // namespace

QString SystemColorScheme::channelName() {
    return QStringLiteral("system_appearance");
}

QString SystemColorScheme::eventsChannelName() {
    return QStringLiteral("system_appearance/events");
}

Brightness SystemColorScheme::brightnessFromName(const QString& name) {
    return name == u"dark" ? Brightness::dark : Brightness::light;
}

SystemColorScheme::SystemColorScheme(engine::BinaryMessenger* messenger, QObject* parent)
    : Notifier<Brightness>(Brightness::light, parent), m_messenger(messenger) {
    g_listener = this;
    // The handler holds a QPointer because a call may reach it after the instance is gone; it then
    // answers success without touching any state.
    engine::MethodChannel(eventsChannelName(), m_messenger)
        .setMethodCallHandler([self = QPointer<SystemColorScheme>(this)](
                                  engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method != u"onColorSchemeChanged") {
                co_return engine::MethodResult::notImplemented();
            }
            if (self) {
                self->m_changeReceived = true;
                self->apply(brightnessFromName(call.arguments.toString()));
            }
            co_return engine::MethodResult::success();
        });
    // Asked only after the handler is in place, so a change reported while the answer is pending
    // is still received.
    fireAndForget(readCurrent());
}

SystemColorScheme::~SystemColorScheme() {
    // A newer instance replaces both g_listener and the handler. Without this test, destroying the
    // older one afterwards would remove the newer one's handler.
    if (g_listener == this) {
        g_listener = nullptr;
        engine::MethodChannel(eventsChannelName(), m_messenger).setMethodCallHandler({});
    }
}

QCoro::Task<void> SystemColorScheme::readCurrent() {
    // Taken before the coroutine suspends, since the object may be destroyed during the wait. The
    // condition below tests it first because m_changeReceived is a member.
    const QPointer<SystemColorScheme> self(this);
    const engine::MethodResult result = co_await engine::MethodChannel(channelName(), m_messenger)
                                            .invokeMethod(QStringLiteral("getColorScheme"));
    // An answer that arrives after a change event is older than that event.
    if (!self || m_changeReceived || !result.isSuccess()) {
        co_return;
    }
    apply(brightnessFromName(result.value().toString()));
}

void SystemColorScheme::apply(Brightness brightness) {
    setState(brightness);
}

const Provider<SystemColorScheme> systemColorSchemeProvider(QStringLiteral("systemColorSchemeProvider"),
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<SystemColorScheme>();
                                                            });

}  // namespace zuvaro::app
