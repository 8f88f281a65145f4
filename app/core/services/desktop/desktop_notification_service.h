#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::app {

// Desktop notifications (toasts) through the "notifications" plug-in. Message toasts carry
// the chat id as payload, incoming-call toasts "call:" and the call id; the plug-in reports
// a tapped toast with "onTap" {"payload"} on "notifications/events". One per container
// (desktopNotificationServiceProvider); it stops following taps when it goes. UI thread only.
class DesktopNotificationService : public QObject {
    Q_OBJECT

public:
    static constexpr int kIncomingCallToastId = 9999;
    using TapCallback = std::function<void(const std::optional<QString>& payload)>;

    DesktopNotificationService();
    ~DesktopNotificationService() override;

    static QString channelName();
    static QString eventsChannelName();

    // Once: prepares the plug-in with the app's name and starts following taps. The plug-in's
    // error text, or empty.
    QCoro::Task<QString> initialize(QString appName);
    bool isInitialized() const { return m_initialized; }

    // When initialised: a message toast with the chat id as payload; its id is the current
    // time in milliseconds modulo 100000. Errors are logged.
    QCoro::Task<void> showMessageNotification(QString title, QString body, QString payload);
    static int messageToastId(qint64 msSinceEpoch) { return int(msSinceEpoch % 100000); }

    // When initialised: the incoming-call toast; errors are logged.
    QCoro::Task<void> showIncomingCallNotification(QString callerName, bool isVideo, QString payload);
    // When initialised: removes the incoming-call toast; errors are logged.
    QCoro::Task<void> cancelCallNotification();

    void setTapCallback(TapCallback callback) { m_onTap = std::move(callback); }
    // What the plug-in reports for a tapped toast.
    void handleTap(const std::optional<QString>& payload) const;

private:
    bool m_initialized = false;
    bool m_initializing = false;
    TapCallback m_onTap;
};

}  // namespace zuvaro::app
