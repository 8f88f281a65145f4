/*
 * Registers a fixed table of Control shortcuts with the plug-in and runs the matching action when
 * a key-down event comes back. Each registration gets a fresh identifier, which m_handlers maps to
 * a name and a pointer to a callback member. A press goes from the events channel through that map
 * and the optional guard to whatever callback is installed at that moment. Actions can therefore
 * be set, replaced or cleared at any time without registering again.
 */
#include "app/core/services/desktop/hotkey_service.h"

#include "app/core/services/desktop/method_failure_text.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QCborMap>
#include <QKeySequence>
#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The row points to a member of the service rather than holding a callback, which lets the table
// be constexpr and the action be looked up at the press.
struct HotkeyRow {
    const char16_t* name;
    Qt::Key key;
    HotkeyService::Callback HotkeyService::*callback;
};

// Registered in this order, each with Control.
constexpr HotkeyRow kRows[] = {
    {u"new_chat", Qt::Key_N, &HotkeyService::onNewChat},
    {u"search", Qt::Key_K, &HotkeyService::onSearch},
    {u"settings", Qt::Key_Comma, &HotkeyService::onSettings},
    {u"next_chat", Qt::Key_Down, &HotkeyService::onNextChat},
    {u"prev_chat", Qt::Key_Up, &HotkeyService::onPrevChat},
    {u"close_chat", Qt::Key_W, &HotkeyService::onCloseChat},
};

}  // namespace

HotkeyService::HotkeyService() = default;

HotkeyService::~HotkeyService() {
    // The event handler is installed midway through initialize, so it must also be removed when
    // the object goes before initialisation has finished.
    if (m_initialized || m_initializing) {
        engine::MethodChannel(channelName() + u"/events"_s).setMethodCallHandler({});
    }
}

QString HotkeyService::channelName() {
    return u"hotkeys"_s;
}

QString HotkeyService::scopeName() {
    return u"application"_s;
}

// Portable text keeps the spelling independent of platform and language: "search" gives "Ctrl+K",
// "settings" gives "Ctrl+,".
QString HotkeyService::keyText(QStringView name) {
    for (const HotkeyRow& row : kRows) {
        if (name == row.name)
            return QKeySequence(QKeyCombination(Qt::ControlModifier, row.key))
                .toString(QKeySequence::PortableText);
    }
    return {};
}

QCoro::Task<QString> HotkeyService::initialize() {
    // A repeated call also gets an empty text while the first is still registering, so that answer
    // alone does not mean the hotkeys are ready; isInitialized tells.
    if (m_initialized || m_initializing) {
        co_return QString();
    }
    m_initializing = true;
    const QPointer<HotkeyService> self(this);
    const engine::MethodChannel channel(channelName());
    const engine::MethodResult cleared = co_await channel.invokeMethod(u"unregisterAll"_s);
    if (!self) {
        co_return QString();
    }
    // Resetting the flag allows another attempt. Only this step makes initialize return an error;
    // a refused single hotkey goes to m_failed and the rest go on.
    if (!cleared.isSuccess()) {
        m_initializing = false;
        const QString error = methodFailureText(cleared);
        co_return error;
    }
    m_handlers.clear();
    listenToKeyDowns();

    for (const HotkeyRow& row : kRows) {
        HotKey hotKey;
        hotKey.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        hotKey.key = row.key;
        hotKey.modifiers = Qt::ControlModifier;
        hotKey.scope = scopeName();
        co_await registerHotkey(QString::fromUtf16(row.name), hotKey, row.callback);
        if (!self) {
            co_return QString();
        }
    }
    // Reached even if some registrations were refused: with one of the six failing, the line below
    // reports 5.
    m_initializing = false;
    m_initialized = true;
    debugPrint(QString(u"[Hotkey] Registered "_s + QString::number(m_registered.size()) + u" hotkeys"_s));
    co_return QString();
}

QCoro::Task<void> HotkeyService::registerHotkey(QString name, HotKey hotKey,
                                                Callback HotkeyService::*callback) {
    // The modifier is written out as "control" and not derived from hotKey.modifiers, so a row
    // with another modifier would need a change here too.
    const QCborMap arguments{
        {u"identifier"_s, hotKey.identifier},
        {u"key"_s, int(hotKey.key)},
        {u"modifiers"_s, QCborArray{u"control"_s}},
        {u"scope"_s, hotKey.scope},
    };
    // Listening first: a press right after the answer finds its handler.
    m_handlers.insert(hotKey.identifier, {name, callback});
    const QPointer<HotkeyService> self(this);
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"register"_s, arguments);
    if (!self) {
        co_return;
    }
    if (result.isSuccess()) {
        m_registered.insert(name, hotKey);
        m_failed.remove(name);
        co_return;
    }
    // Undoes the early insert, so that only accepted registrations keep a handler.
    m_handlers.remove(hotKey.identifier);
    debugPrint(QString(u"[Hotkey] Failed to register "_s + name + u": "_s + methodFailureText(result)));
    m_failed.insert(name);
}

void HotkeyService::listenToKeyDowns() {
    const QPointer<HotkeyService> self(this);
    engine::MethodChannel(channelName() + u"/events"_s)
        .setMethodCallHandler([self](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // Other methods, and events after the object has gone, are also answered with success
            // and otherwise ignored.
            if (self && call.method == u"onKeyDown"_s) {
                self->onKeyDown(call.arguments.toMap().value(u"identifier"_s).toString());
            }
            co_return engine::MethodResult::success();
        });
}

void HotkeyService::onKeyDown(const QString& identifier) {
    const auto it = m_handlers.constFind(identifier);
    if (it == m_handlers.cend()) {
        return;
    }
    // The guard is asked before the log line, so a blocked press leaves no trace. Without a guard
    // each known press passes.
    if (m_keyDownGuard && !m_keyDownGuard())
        return;
    // The pair is copied out of the map, so name and member stay valid whatever the action does to
    // m_handlers.
    const auto [name, member] = *it;
    debugPrint(QString(u"[Hotkey] Triggered: "_s + name));
    // A copy: the action may replace the callbacks (a shell going away clears them).
    const Callback action = this->*member;
    if (action) {
        action();
    }
}

// Registrations and handlers stay in place: the keys remain taken but do nothing until a new
// callback is assigned.
void HotkeyService::clearCallbacks() {
    onNewChat = nullptr;
    onSearch = nullptr;
    onSettings = nullptr;
    onNextChat = nullptr;
    onPrevChat = nullptr;
    onCloseChat = nullptr;
}

}  // namespace zuvaro::app

#include "moc_hotkey_service.cpp"
