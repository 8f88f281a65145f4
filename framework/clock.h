#pragma once

#include "framework/framework_export.h"
#include "framework/timestamp.h"

#include <QObject>

#include <QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {

// One armed-or-idle timer of a clock. Its callback runs on the thread that created it; the
// timer may be destroyed from inside its own callback.
class ZUVARO_FRAMEWORK_EXPORT TimerBackend {
public:
    virtual ~TimerBackend();
    // (Re)arms the timer; a repeating one fires every `interval` until stopped.
    virtual void start(std::chrono::milliseconds interval, bool singleShot) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Time left before the next firing; zero when due or idle.
    virtual std::chrono::milliseconds remainingTime() const = 0;
};

// Where every "now" and every timer of the app comes from.
class ZUVARO_FRAMEWORK_EXPORT Clock {
public:
    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Wall-clock time.
    virtual Timestamp now() const = 0;
    // Monotonic milliseconds since an arbitrary start; not affected by wall-clock changes.
    virtual qint64 elapsedMs() const = 0;
    // A new idle timer that calls `onTimeout` each time it fires. `owner`, if given, becomes
    // the parent of any QObject the timer needs, so that it follows the owner's thread.
    virtual std::unique_ptr<TimerBackend> createTimer(std::function<void()> onTimeout, QObject* owner) = 0;

    // Tells clocks apart even when one is destroyed and another takes its address.
    quint64 serial() const { return m_serial; }

    // The clock in force: the one set with setClock, else the system clock.
    static Clock& current();
    static Clock& system();

private:
    quint64 m_serial;
};

// Makes `clock` the process-wide clock; nullptr restores the system clock. The caller keeps
// ownership and must reset it before the clock dies (ScopedClock does).
ZUVARO_FRAMEWORK_EXPORT void setClock(Clock* clock);

// Real time; timers are QTimers.
class ZUVARO_FRAMEWORK_EXPORT SystemClock final : public Clock {
public:
    SystemClock();
    Timestamp now() const override;
    qint64 elapsedMs() const override;
    std::unique_ptr<TimerBackend> createTimer(std::function<void()> onTimeout, QObject* owner) override;

private:
    std::chrono::steady_clock::time_point m_start;
};

// Time that moves only when a test says so. advance() fires every timer that falls due within
// the span in due order (ties in the order they were started), including timers started by a
// firing one, and never sleeps. A repeating timer with a zero interval repeats every 1 ms here.
// Drive it and use its timers from one thread; now() and elapsedMs() may be read anywhere.
class ZUVARO_FRAMEWORK_EXPORT VirtualClock final : public Clock {
public:
    // 2024-01-01T00:00:00Z unless told otherwise.
    explicit VirtualClock(Timestamp start = Timestamp::fromMillisecondsSinceEpoch(1'704'067'200'000));
    ~VirtualClock() override;

    Timestamp now() const override;
    qint64 elapsedMs() const override;
    std::unique_ptr<TimerBackend> createTimer(std::function<void()> onTimeout, QObject* owner) override;

    // Moves time forward by `span`, firing what falls due; advance(0ms) fires what is due now.
    void advance(std::chrono::milliseconds span);
    // Armed timers.
    int pendingTimerCount() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// Sets a clock for the lifetime of this object, then restores the one before.
class ZUVARO_FRAMEWORK_EXPORT ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

// A QTimer look-alike driven by the clock in force when it is started.
class ZUVARO_FRAMEWORK_EXPORT ClockTimer : public QObject {
    Q_OBJECT

public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    // Changing the interval of an active timer restarts it, as QTimer does.
    void setInterval(int ms);
    void setInterval(std::chrono::milliseconds interval);
    int interval() const { return int(m_interval.count()); }
    std::chrono::milliseconds intervalAsDuration() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const;
    // Milliseconds left, or -1 when idle.
    int remainingTime() const;

    // Calls `functor` once after `delay` on the caller's thread, unless `context` (if given) is
    // destroyed first. `context` must live on the caller's thread.
    static void singleShot(std::chrono::milliseconds delay, const QObject* context,
                           std::function<void()> functor);
    static void singleShot(int ms, const QObject* context, std::function<void()> functor) {
        singleShot(std::chrono::milliseconds(ms), context, std::move(functor));
    }

public Q_SLOTS:
    // (Re)starts the timer.
    void start();
    void start(int ms);
    void start(std::chrono::milliseconds interval);
    void stop();

Q_SIGNALS:
    void timeout();

private:
    void fire();

    std::unique_ptr<TimerBackend> m_backend;
    quint64 m_clockSerial = 0;
    std::chrono::milliseconds m_interval{0};
    bool m_singleShot = false;
};

// Resumes the awaiting coroutine with true after `duration` on the clock in force. With a
// `context`, a context destroyed before then cancels the wait: the awaiting coroutine resumes
// with false at once, from inside the context's destruction, and must return without touching
// the context (nor let its callers touch it). Include <QCoroTask> to await it.
ZUVARO_FRAMEWORK_EXPORT QCoro::Task<bool> delay(std::chrono::milliseconds duration,
                                                QObject* context = nullptr);

}  // namespace zuvaro
