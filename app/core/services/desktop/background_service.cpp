/*
 * Keeps a heartbeat and a foreground notification going on behalf of a host. _onStart creates the
 * run, which listens for the host's events: a new heartbeat policy on every host, stop and update
 * on Android alone. There the run also makes the service a foreground one, and each timer tick
 * sends a keepAlive event while that state lasts. The handlers that do more than stop the run
 * catch their own errors, so one failed step leaves the others working. The run refers to the host
 * without owning it.
 */
#include "app/core/services/desktop/background_service.h"

#include "app/core/i18n/pick_text.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/while_alive.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kBackgroundProductName = u"Zuvaro"_s;

// Throwing the error again is the way to get at its type, as an exception_ptr cannot be read
// directly. The pointer must not be null; the callers pass current_exception() from inside a catch
// block.
QString backgroundFailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

qint64 backgroundNowMs() {
    return Clock::current().now().millisecondsSinceEpoch();
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list's array in a frame.
QJsonObject heartbeatEvent(qint64 intervalMs) {
    return QJsonObject{{u"timestamp"_s, backgroundNowMs()}, {u"interval_ms"_s, intervalMs}};
}

// Carries no interval_ms, unlike the heartbeat's event, so a listener to keepAlive cannot count on
// that key.
QJsonObject foregroundEvent() {
    return QJsonObject{{u"timestamp"_s, backgroundNowMs()}};
}

// One run of the service entry: the heartbeat timer and the event listeners live with it.
class BackgroundServiceRun : public QObject {
public:
    explicit BackgroundServiceRun(BackgroundServiceHost& host) : m_host(host) {
        // A tick does not wait for the one before it; each starts its own coroutine.
        connect(&m_timer, &ClockTimer::timeout, this, [this] { fireAndForget(heartbeat()); });
        m_timer.start(m_interval);
        m_host.on(u"configurePolicy"_s, this,
                  [this](const std::optional<QJsonObject>& data) { configure(data); });
        // What follows is set up on Android only; other hosts get just the timer and the policy
        // listener.
        if (m_host.kind() != BackgroundServiceHost::Kind::android)
            return;
        m_host.on(u"stop"_s, this, [this](const std::optional<QJsonObject>&) {
            // The timer stops first, so that no new tick begins while the host shuts down.
            m_timer.stop();
            m_host.stopSelf();
        });
        m_host.on(u"update"_s, this, [this](const std::optional<QJsonObject>& data) {
            fireAndForget(updateNotification(data));
        });
        // Comes last, so the listeners are in place before the first request to the host.
        fireAndForget(becomeForeground());
    }

private:
    QCoro::Task<void> heartbeat() {
        try {
            if (m_host.kind() != BackgroundServiceHost::Kind::android)
                co_return;
            // The wait is tied to this object, because the run may be destroyed before the host
            // answers and the lines below use its members.
            if (!co_await whileAlive(this, m_host.isForegroundService()))
                co_return;
            // Read after the wait, so an interval that configure() set meanwhile is the one
            // reported.
            const qint64 intervalMs = m_interval.count();
            m_host.invoke(u"keepAlive"_s, heartbeatEvent(intervalMs));
            // Whole seconds for the log only: 1500 ms is logged as 1s, while the event carries
            // 1500.
            debugPrint(u"[BackgroundService] heartbeat "_s + QString::number(intervalMs / 1000) + u's');
        } catch (...) {
            // A missed heartbeat is followed by the next one.
        }
    }

    void configure(const std::optional<QJsonObject>& data) {
        try {
            if (!data || !data->contains(u"heartbeat_ms"_s))
                return;
            const QJsonValue value = data->value(u"heartbeat_ms"_s);
            // An explicit null is treated like a missing key, and the interval stays as it is.
            if (value.isNull())
                return;
            // A string such as "5000" is refused too. The throw ends in the catch below, which
            // logs it and keeps the old interval.
            if (!value.isDouble())
                throw std::invalid_argument("heartbeat_ms is not a number");
            const double ms = value.toDouble();
            // Written as a negation so that NaN is turned away along with zero and negative
            // values, since every comparison with NaN is false.
            if (!(ms > 0))
                return;
            // The cast drops the fraction: 2500.9 becomes 2500 ms. The stored value and the timer
            // change together, because heartbeat() reports the former.
            m_interval = std::chrono::milliseconds(qint64(ms));
            m_timer.start(m_interval);
        } catch (...) {
            debugPrint(u"[BackgroundService] configure policy error: "_s +
                       backgroundFailureText(std::current_exception()));
        }
    }

    // The data is taken by value, as the coroutine may outlive the event that brought it. Missing
    // data acts like an empty map, and each text falls back on its own.
    QCoro::Task<void> updateNotification(std::optional<QJsonObject> data) {
        try {
            const QJsonObject map = data.value_or(QJsonObject());
            const QJsonValue title = map.value(u"title"_s);
            const QJsonValue content = map.value(u"content"_s);
            // Named first: g++ 12 destroys temporaries of an awaited call twice.
            QString titleText = title.isString() ? title.toString() : kBackgroundProductName;
            QString contentText =
                content.isString() ? content.toString() : BackgroundService::_notificationContent();
            QCoro::Task<void> shown =
                m_host.setForegroundNotificationInfo(std::move(titleText), std::move(contentText));
            co_await whileAlive(this, std::move(shown));
        } catch (...) {
            debugPrint(u"[BackgroundService] update notification error: "_s +
                       backgroundFailureText(std::current_exception()));
        }
    }

    // The steps build on each other: foreground state, then notification, then the first
    // keepAlive. An error in one of them skips the rest and is logged.
    QCoro::Task<void> becomeForeground() {
        try {
            co_await whileAlive(this, m_host.setAsForegroundService());
            QCoro::Task<void> shown = m_host.setForegroundNotificationInfo(
                kBackgroundProductName, BackgroundService::_notificationContent());
            co_await whileAlive(this, std::move(shown));
            m_host.invoke(u"keepAlive"_s, foregroundEvent());
        } catch (...) {
            debugPrint(u"[BackgroundService] set foreground error: "_s +
                       backgroundFailureText(std::current_exception()));
        }
    }

    // Only a reference, so the host has to outlive the run.
    BackgroundServiceHost& m_host;
    ClockTimer m_timer;
    std::chrono::milliseconds m_interval = BackgroundService::kDefaultHeartbeat;
};

}  // namespace

BackgroundServiceHost::~BackgroundServiceHost() = default;

QCoro::Task<bool> BackgroundService::isRunning() const {
    co_return false;
}

QCoro::Task<void> BackgroundService::start() {
    co_return;
}

// The caller owns the run; destroying it ends the heartbeat, since the timer is a member.
std::unique_ptr<QObject> BackgroundService::_onStart(BackgroundServiceHost& host) {
    return std::make_unique<BackgroundServiceRun>(host);
}

bool BackgroundService::_onIosBackground(BackgroundServiceHost& host) {
    try {
        host.initialize();
    } catch (...) {
        debugPrint(u"[BackgroundService] iOS background init warning: "_s +
                   backgroundFailureText(std::current_exception()));
    }
    // The answer is true even when initialize() throws; that failure shows only in the log.
    return true;
}

QString BackgroundService::_notificationContent() {
    return pickText(u"Background message service is running."_s, u"后台消息服务运行中。"_s,
                    u"背景消息服務運行中。"_s);
}

}  // namespace zuvaro::app
