#pragma once

#include "plugins/channel_plugin.h"

#include <QKeyCombination>
#include <QMap>

class QEvent;

namespace zuvaro::plugins {

// Keyboard combinations that act while a window of this application is active. They are taken
// by an application-wide event filter that sees each key press before the focused widget, so a
// text field never swallows them; while another program is in front they do nothing and stay
// free for it (no key grab on the desktop).
//
// Channel "hotkeys":
//   register {identifier, key, modifiers, scope}  -> null
//       key: the Qt key code (int); modifiers: a list of "control", "shift", "alt", "meta";
//       scope: "application" (the only scope this plug-in offers)
//   unregister {identifier}                       -> null (an unknown identifier is fine)
//   unregisterAll                                 -> null
// Errors: "invalid-argument"; "already-registered" when another identifier holds the same
// combination; "unsupported-scope" for any other scope.
// Events on "hotkeys/events": onKeyDown {identifier}, once for each press (repeats included).
class HotkeyPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    HotkeyPlugin(engine::PluginRegistrar* registrar, QObject* parent);
    ~HotkeyPlugin() override;

    // The combinations held now, by identifier.
    QMap<QString, QKeyCombination> registered() const { return m_registered; }

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    engine::MethodResult handle(const engine::MethodCall& call);

    QMap<QString, QKeyCombination> m_registered;
};

void registerHotkeyPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
