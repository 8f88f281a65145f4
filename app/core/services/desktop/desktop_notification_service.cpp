/*
 * Turns message and call events into toast requests on one method channel and carries taps back
 * from a second one to a replaceable callback. initialize comes first: it settles the display
 * name, registers with the plug-in and only then installs the tap handler; until it succeeds, the
 * show and cancel methods return without a request. Message toasts draw ids from a wrapping
 * counter, while the call toast keeps one reserved id so that it can be cancelled later. Requests
 * after initialisation go through one helper that turns failures into log lines.
 */
#include "app/core/services/desktop/desktop_notification_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/desktop/do_not_disturb.h"
#include "app/core/services/desktop/method_failure_text.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_service.h"
#include "engine/method_channel.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QCborMap>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Calls the notification channel; logs `done` (when given) on success and `failed` with the
// reason otherwise. Nothing of a failure reaches the caller.
QCoro::Task<void> invokeNotifications(QString method, QCborMap arguments, QString done, QString failed) {
    // Both ways of failing end here: an answer that reports failure and an exception thrown by the
    // call. The parameters are taken by value because they must still exist after the coroutine
    // has been suspended.
    try {
        const engine::MethodResult result =
            co_await engine::MethodChannel(DesktopNotificationService::channelName())
                .invokeMethod(method, arguments);
        if (!result.isSuccess())
            zuvaro::debugPrint(failed + methodFailureText(result));
        else if (!done.isEmpty())
            zuvaro::debugPrint(done);
    } catch (...) {
        zuvaro::debugPrint(failed + exceptionText(std::current_exception()));
    }
}

}  // namespace

const QString DesktopNotificationService::kAppUserModelId = u"com.zuvaro.app"_s;
const QString DesktopNotificationService::kActivatorGuid = u"6f2d8c3a-41b7-4e0c-9a5d-2b8e7c1f4a90"_s;

// The remainder is taken on the 64-bit time before narrowing to int, so the cast cannot overflow:
// 1700000012345 ms gives a first id of 12345. The default display name stands until initialize
// finds cached settings.
DesktopNotificationService::DesktopNotificationService(Preferences* preferences,
                                                       const DoNotDisturb* doNotDisturb, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_doNotDisturb(doNotDisturb)
    , m_displayName(defaultAppDisplayName()) {
    setNextMessageToastId(int(Clock::current().now().millisecondsSinceEpoch() % kMessageToastIdRange));
}

DesktopNotificationService::~DesktopNotificationService() {
    // The tap handler is installed only once m_initialized is set, so an object that goes earlier
    // has nothing to remove.
    if (m_initialized)
        engine::MethodChannel(eventsChannelName()).setMethodCallHandler({});
}

QString DesktopNotificationService::channelName() {
    return u"notifications"_s;
}

QString DesktopNotificationService::eventsChannelName() {
    return u"notifications/events"_s;
}

void DesktopNotificationService::setNextMessageToastId(int id) {
    // The double remainder also brings negative values into range: -1 becomes 99999, and 100000
    // wraps to 0. An id of 9999 moves on to 10000, because a message toast under the call toast's
    // id would be hit by cancelCallNotification.
    id = ((id % kMessageToastIdRange) + kMessageToastIdRange) % kMessageToastIdRange;
    m_nextMessageId = id == kIncomingCallToastId ? id + 1 : id;
}

// Advancing through the setter applies the wrap and the skip to each step: after 9998 comes 10000,
// after 99999 comes 0.
int DesktopNotificationService::takeMessageToastId() {
    const int id = m_nextMessageId;
    setNextMessageToastId(id + 1);
    return id;
}

QCoro::Task<bool> DesktopNotificationService::initialize() {
    // A call made while the first one is still waiting does not wait for it; it answers false at
    // once. After a failure m_initializing is reset, so a later call may try again.
    if (m_initialized || m_initializing)
        co_return m_initialized;
    m_initializing = true;
    // The object may be destroyed during either co_await below. Members may be touched after a
    // wait only once this pointer has been checked.
    const QPointer<DesktopNotificationService> self(this);
    try {
        if (m_preferences) {
            const std::optional<SystemSettings> cached = co_await loadCachedSystemSettings(*m_preferences);
            if (!self)
                co_return false;
            if (cached)
                m_displayName = cached->displayName();
        }
        // The name is read before this request because registration passes it to the plug-in;
        // settings cached later do not change it here.
        QCborMap arguments;
        arguments.insert(u"appName"_s, m_displayName);
        arguments.insert(u"appUserModelId"_s, kAppUserModelId);
        arguments.insert(u"guid"_s, kActivatorGuid);
        const engine::MethodResult result =
            co_await engine::MethodChannel(channelName()).invokeMethod(u"initialize"_s, arguments);
        if (!self)
            co_return false;
        m_initializing = false;
        if (!result.isSuccess()) {
            zuvaro::debugPrint(u"[DesktopNotification] Failed to initialize: "_s + methodFailureText(result));
            co_return false;
        }
    } catch (...) {
        // The exception may arrive after the object has gone, so the flag is reset only if it
        // still exists; the log line needs no member.
        if (self)
            m_initializing = false;
        zuvaro::debugPrint(u"[DesktopNotification] Failed to initialize: "_s +
                           exceptionText(std::current_exception()));
        co_return false;
    }
    // Set before the handler goes in, with no wait between the two, so the destructor clears any
    // handler installed here.
    m_initialized = true;
    engine::MethodChannel(eventsChannelName())
        .setMethodCallHandler([self](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // The handler can be called after the object has gone, hence the weak pointer; it then
            // answers as for an unknown method.
            if (call.method != u"onTap"_s || !self)
                co_return engine::MethodResult::notImplemented();
            // Arguments that are not a map, a missing payload and a payload that is not text all
            // end up as nullopt, so the callback still learns of the tap.
            const QCborValue payload = call.arguments.toMap().value(u"payload"_s);
            self->_onNotificationResponse(payload.isString() ? std::optional<QString>(payload.toString())
                                                             : std::nullopt);
            co_return engine::MethodResult::success();
        });
    zuvaro::debugPrint(u"[DesktopNotification] Initialized successfully"_s);
    co_return true;
}

QCoro::Task<void> DesktopNotificationService::showMessageNotification(QString title, QString body,
                                                                      QString payload) {
    // Checked before an id is taken, so a toast held back does not advance the counter. Without a
    // DoNotDisturb object message toasts are not held back.
    if (!m_initialized || (m_doNotDisturb && m_doNotDisturb->isOn()))
        co_return;
    QCborMap arguments;
    arguments.insert(u"id"_s, takeMessageToastId());
    arguments.insert(u"title"_s, title);
    arguments.insert(u"body"_s, body);
    arguments.insert(u"payload"_s, payload);
    co_await invokeNotifications(u"show"_s, arguments,
                                 u"[DesktopNotification] Message notification shown: "_s + title,
                                 u"[DesktopNotification] Failed to show notification: "_s);
}

QCoro::Task<void> DesktopNotificationService::showIncomingCallNotification(QString callerName, bool isVideo,
                                                                           QString payload) {
    // Do Not Disturb is deliberately absent from this check, since incoming calls still toast
    // while it is on.
    if (!m_initialized)
        co_return;
    const QString title = isVideo ? pickText(u"Incoming video call"_s, u"视频来电"_s, u"視訊來電"_s)
                                  : pickText(u"Incoming voice call"_s, u"语音来电"_s, u"語音來電"_s);
    const QString body = callerName + pickText(u" is calling you"_s, u" 正在呼叫您"_s, u" 正在呼叫您"_s);
    QCborMap arguments;
    // The fixed id lets cancelCallNotification address the toast without remembering anything
    // about the call.
    arguments.insert(u"id"_s, kIncomingCallToastId);
    arguments.insert(u"title"_s, title);
    arguments.insert(u"body"_s, body);
    arguments.insert(u"payload"_s, payload);
    co_await invokeNotifications(u"show"_s, arguments,
                                 u"[DesktopNotification] Call notification shown: "_s + callerName,
                                 u"[DesktopNotification] Failed to show call notification: "_s);
}

QCoro::Task<void> DesktopNotificationService::cancelCallNotification() {
    if (!m_initialized)
        co_return;
    QCborMap arguments;
    arguments.insert(u"id"_s, kIncomingCallToastId);
    // The empty success text makes a successful removal silent; only a failure is logged.
    co_await invokeNotifications(u"cancel"_s, arguments, {},
                                 u"[DesktopNotification] Failed to cancel call notification: "_s);
}

void DesktopNotificationService::_onNotificationResponse(const std::optional<QString>& payload) const {
    // A missing payload is logged as empty text, but the callback receives the nullopt itself and
    // can tell the two apart.
    zuvaro::debugPrint(u"[DesktopNotification] Notification tapped: "_s + payload.value_or(QString()));
    if (m_onTap)
        m_onTap(payload);
}

}  // namespace zuvaro::app

#include "moc_desktop_notification_service.cpp"
