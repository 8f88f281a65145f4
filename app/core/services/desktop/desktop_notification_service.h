#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

class DoNotDisturb;

// Desktop notifications (toasts) through the "notifications" plug-in. Message toasts carry
// the chat id as payload, the incoming-call toast "call:" and the call id; the plug-in reports
// a tapped toast with "onTap" {"payload"} on "notifications/events". Every toast carries the
// display name of the cached settings as it stood at initialisation. Nothing is shown before
// initialize has succeeded, and no operation throws. One per container
// (desktopNotificationServiceProvider); it stops following taps when it goes. UI thread only.
class DesktopNotificationService : public QObject {
    Q_OBJECT

public:
    static constexpr int kIncomingCallToastId = 9999;
    // Message toasts take their ids from 0..kMessageToastIdRange-1, skipping the call toast's.
    static constexpr int kMessageToastIdRange = 100000;
    static const QString kAppUserModelId;  // "com.zuvaro.app"
    static const QString kActivatorGuid;   // identifies our toast activator
    using TapCallback = std::function<void(const std::optional<QString>& payload)>;

    // `preferences` holds the cached server settings; `doNotDisturb` (may be null) holds back
    // message toasts while it is on.
    explicit DesktopNotificationService(Preferences* preferences = nullptr,
                                        const DoNotDisturb* doNotDisturb = nullptr,
                                        QObject* parent = nullptr);
    ~DesktopNotificationService() override;

    static QString channelName();
    static QString eventsChannelName();

    // Once: reads the display name, registers with the plug-in and starts following taps.
    // True when initialised; a failure is logged.
    QCoro::Task<bool> initialize();
    bool isInitialized() const { return m_initialized; }
    const QString& displayName() const { return m_displayName; }

    // A message toast with the chat id as payload, under the next message id; held back while
    // Do Not Disturb is on. Errors are logged.
    QCoro::Task<void> showMessageNotification(QString title, QString body, QString payload);
    // The id the next message toast takes, and where the count goes on from. It starts from the
    // clock's milliseconds modulo the range, so ids differ from run to run.
    int nextMessageToastId() const { return m_nextMessageId; }
    void setNextMessageToastId(int id);

    // The incoming-call toast (id 9999); errors are logged.
    QCoro::Task<void> showIncomingCallNotification(QString callerName, bool isVideo, QString payload);
    // Removes the incoming-call toast, waiting for the plug-in; errors are logged.
    QCoro::Task<void> cancelCallNotification();

    void setTapCallback(TapCallback callback) { m_onTap = std::move(callback); }

private:
    // What the plug-in reports for a tapped toast: the line, then the callback.
    void _onNotificationResponse(const std::optional<QString>& payload) const;
    int takeMessageToastId();

    Preferences* m_preferences;
    const DoNotDisturb* m_doNotDisturb;
    bool m_initialized = false;
    bool m_initializing = false;
    QString m_displayName;
    int m_nextMessageId = 0;
    TapCallback m_onTap;
};

}  // namespace zuvaro::app
