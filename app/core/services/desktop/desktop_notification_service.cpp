#include "app/core/services/desktop/desktop_notification_service.h"

#include "app/core/i18n/pick_text.h"
#include "engine/method_channel.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QCborMap>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

DesktopNotificationService::DesktopNotificationService() = default;

DesktopNotificationService::~DesktopNotificationService() {
    if (m_initialized)
        engine::MethodChannel(eventsChannelName()).setMethodCallHandler({});
}

QString DesktopNotificationService::channelName() {
    return u"notifications"_s;
}

QString DesktopNotificationService::eventsChannelName() {
    return u"notifications/events"_s;
}

namespace {
QString failureText(const engine::MethodResult& result) {
    return result.isNotImplemented() ? u"not implemented"_s : result.errorMessage();
}
}  // namespace

QCoro::Task<QString> DesktopNotificationService::initialize(QString appName) {
    if (m_initialized || m_initializing)
        co_return QString();
    m_initializing = true;
    const QPointer<DesktopNotificationService> self(this);
    QCborMap arguments;
    arguments.insert(u"appName"_s, appName);
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"initialize"_s, arguments);
    if (!self)
        co_return QString();
    m_initializing = false;
    if (!result.isSuccess())
        co_return failureText(result);
    m_initialized = true;
    engine::MethodChannel(eventsChannelName())
        .setMethodCallHandler([self](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method != u"onTap"_s || !self)
                co_return engine::MethodResult::notImplemented();
            const QCborValue payload = call.arguments.toMap().value(u"payload"_s);
            self->handleTap(payload.isString() ? std::optional<QString>(payload.toString()) : std::nullopt);
            co_return engine::MethodResult::success();
        });
    co_return QString();
}

QCoro::Task<void> DesktopNotificationService::showMessageNotification(QString title, QString body,
                                                                      QString payload) {
    if (!m_initialized)
        co_return;
    QCborMap arguments;
    arguments.insert(u"id"_s, messageToastId(Clock::current().now().millisecondsSinceEpoch()));
    arguments.insert(u"title"_s, title);
    arguments.insert(u"body"_s, body);
    arguments.insert(u"payload"_s, payload);
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"show"_s, arguments);
    if (result.isSuccess())
        zuvaro::debugPrint(u"[DesktopNotification] Message notification shown: "_s + title);
    else
        zuvaro::debugPrint(u"[DesktopNotification] Failed to show notification: "_s + failureText(result));
}

QCoro::Task<void> DesktopNotificationService::showIncomingCallNotification(QString callerName, bool isVideo,
                                                                           QString payload) {
    if (!m_initialized)
        co_return;
    const QString title = isVideo ? pickText(u"Incoming video call"_s, u"视频来电"_s, u"視訊來電"_s)
                                  : pickText(u"Incoming voice call"_s, u"语音来电"_s, u"語音來電"_s);
    const QString body = callerName + pickText(u" is calling you"_s, u" 正在呼叫您"_s, u" 正在呼叫您"_s);
    QCborMap arguments;
    arguments.insert(u"id"_s, kIncomingCallToastId);
    arguments.insert(u"title"_s, title);
    arguments.insert(u"body"_s, body);
    arguments.insert(u"payload"_s, payload);
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"show"_s, arguments);
    if (!result.isSuccess())
        zuvaro::debugPrint(u"[DesktopNotification] Incoming call notification failed: "_s +
                           failureText(result));
}

QCoro::Task<void> DesktopNotificationService::cancelCallNotification() {
    if (!m_initialized)
        co_return;
    QCborMap arguments;
    arguments.insert(u"id"_s, kIncomingCallToastId);
    try {
        const engine::MethodResult result =
            co_await engine::MethodChannel(channelName()).invokeMethod(u"cancel"_s, arguments);
        if (!result.isSuccess())
            zuvaro::debugPrint(u"[DesktopNotification] Failed to cancel call notification: "_s +
                               failureText(result));
    } catch (...) {
        zuvaro::debugPrint(u"[DesktopNotification] Failed to cancel call notification: "_s +
                           exceptionText(std::current_exception()));
    }
}

void DesktopNotificationService::handleTap(const std::optional<QString>& payload) const {
    if (m_onTap)
        m_onTap(payload);
}

}  // namespace zuvaro::app
