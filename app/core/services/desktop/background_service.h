#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zuvaro::app {

// The process a background message service runs in, as the service entry sees it. The
// desktop build never starts such a host; the entries below are written against it alone.
// Any operation may throw.
class BackgroundServiceHost {
public:
    enum class Kind { android, ios, other };
    using Listener = std::function<void(const std::optional<QJsonObject>& data)>;

    virtual ~BackgroundServiceHost();

    virtual Kind kind() const = 0;
    // Whether the service runs in the foreground (with its notification).
    virtual QCoro::Task<bool> isForegroundService() = 0;
    // Sends `event` with `data` to whoever listens on the host's side.
    virtual void invoke(const QString& event, const QJsonObject& data) = 0;
    // Calls `listener` with every `event` until `context` goes.
    virtual void on(const QString& event, QObject* context, Listener listener) = 0;
    virtual QCoro::Task<void> setAsForegroundService() = 0;
    virtual QCoro::Task<void> setForegroundNotificationInfo(QString title, QString content) = 0;
    virtual void stopSelf() = 0;
    // Starts the UI binding and registers the plug-ins in a background isolate.
    virtual void initialize() = 0;
};

// Keeps a process running in the background on platforms that stop it; the desktop process
// runs anyway, so it never runs and starting it does nothing. One per container
// (backgroundServiceProvider).
class BackgroundService {
public:
    static constexpr std::chrono::milliseconds kDefaultHeartbeat{60000};

    QCoro::Task<bool> isRunning() const;
    QCoro::Task<void> start();

    // The service entry inside a background-service host: a heartbeat to the host every 60 s
    // (or as "configurePolicy" says), and on an Android-type host the foreground service with
    // its notification and the "stop" and "update" events. Runs until the returned object
    // goes.
    static std::unique_ptr<QObject> _onStart(BackgroundServiceHost& host);
    // The entry of a background fetch on the other mobile platform; answers true.
    static bool _onIosBackground(BackgroundServiceHost& host);
    // The foreground notification's default text in the interface language.
    static QString _notificationContent();
};

}  // namespace zuvaro::app
