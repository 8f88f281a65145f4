/*
 * Keeps a map from identifier to key combination and turns matching key presses into channel
 * events. Calls change the map through handle, while the filter installed on the application
 * object reads it at each key press. A match addressed to an active window sends onKeyDown and
 * consumes the press; other events pass on untouched. Both sides use m_registered directly, so a
 * change holds from the next press on.
 */
#include "plugins/hotkey/hotkey_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// Other modifier bits, such as the keypad one, are masked out of a press, so Ctrl with keypad 1
// matches Ctrl+1.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

// An empty list is valid and means no modifiers. A missing list, or one unknown name in it, gives
// nullopt and so refuses the whole registration.
std::optional<Qt::KeyboardModifiers> modifiersArgument(const QCborValue& arguments) {
    const QCborValue value = arguments.toMap().value(QStringLiteral("modifiers"));
    if (!value.isArray())
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    for (const QCborValue& name : value.toArray()) {
        const QString text = name.toString();
        if (text == u"control")
            modifiers |= Qt::ControlModifier;
        else if (text == u"shift")
            modifiers |= Qt::ShiftModifier;
        else if (text == u"alt")
            modifiers |= Qt::AltModifier;
        else if (text == u"meta")
            modifiers |= Qt::MetaModifier;
        else
            return std::nullopt;
    }
    return modifiers;
}

// The window a key event is addressed to, when it is one of ours and active.
bool addressedToActiveWindow(QObject* watched) {
    // A child widget is not itself the active window, so its top-level window is asked.
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget->window() && widget->window()->isActiveWindow();
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window->isActive();
    return false;
}

}  // namespace

HotkeyPlugin::HotkeyPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

HotkeyPlugin::~HotkeyPlugin() {
    // The application object may already be gone when the plug-in is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QCoro::Task<MethodResult> HotkeyPlugin::handleMethodCall(MethodCall call) {
    co_return handle(call);
}

MethodResult HotkeyPlugin::handle(const MethodCall& call) {
    if (call.method == u"unregisterAll") {
        m_registered.clear();
        return MethodResult::success();
    }
    if (call.method == u"unregister") {
        const std::optional<QString> identifier =
            stringArgument(call.arguments, QStringLiteral("identifier"));
        if (!identifier)
            return invalidArgument(QStringLiteral("A text \"identifier\" is required"));
        m_registered.remove(*identifier);
        return MethodResult::success();
    }
    if (call.method != u"register")
        return MethodResult::notImplemented();

    const std::optional<QString> identifier = stringArgument(call.arguments, QStringLiteral("identifier"));
    const std::optional<double> key = numberArgument(call.arguments, QStringLiteral("key"));
    const std::optional<Qt::KeyboardModifiers> modifiers = modifiersArgument(call.arguments);
    const std::optional<QString> scope = stringArgument(call.arguments, QStringLiteral("scope"));
    // 0x7fffffff is the largest int; a greater number would not fit the cast to a key code below.
    // A fraction is cut off, 65.9 becoming 65.
    if (!identifier || identifier->isEmpty() || !key || *key <= 0 || *key > 0x7fffffff || !modifiers ||
        !scope)
        return invalidArgument(
            QStringLiteral("\"identifier\", \"key\", \"modifiers\" and \"scope\" are required"));
    if (*scope != u"application")
        return MethodResult::error(QStringLiteral("unsupported-scope"),
                                   QStringLiteral("Only the application scope is offered"));
    const QKeyCombination combination(*modifiers, Qt::Key(int(*key)));
    // Keeps each combination with one identifier at most, so the filter can stop at its first
    // match. An identifier's own entry is no conflict: if "save" holds Ctrl+S and registers
    // Ctrl+T, the insert replaces the old combination and frees Ctrl+S. A refused call leaves the
    // map as it was.
    for (auto it = m_registered.cbegin(); it != m_registered.cend(); ++it) {
        if (it.value() == combination && it.key() != *identifier)
            return MethodResult::error(QStringLiteral("already-registered"),
                                       QStringLiteral("The combination is registered as ") + it.key());
    }
    m_registered.insert(*identifier, combination);
    return MethodResult::success();
}

bool HotkeyPlugin::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees every event of the application's objects, so the cheap tests come first. The
    // cast below relies on the type test.
    if (event->type() != QEvent::KeyPress || m_registered.isEmpty())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const QKeyCombination pressed(keyEvent->modifiers() & kModifierMask, Qt::Key(keyEvent->key()));
    for (auto it = m_registered.cbegin(); it != m_registered.cend(); ++it) {
        if (it.value() != pressed)
            continue;
        // No other entry can hold this combination, so the search ends and the press goes on to
        // its receiver.
        if (!addressedToActiveWindow(watched))
            return false;
        // Taken here, before the focused widget and its parents see it.
        sendEvent(QStringLiteral("onKeyDown"), QCborMap{{QStringLiteral("identifier"), it.key()}});
        keyEvent->accept();
        // Ends the delivery. Qt hands a press to the native window before the focused widget, so
        // stopping it at the first also keeps one press from sending two events.
        return true;
    }
    return false;
}

void registerHotkeyPlugin(engine::PluginRegistrar* registrar) {
    new HotkeyPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_hotkey_plugin.cpp"
