/*
 * Supplies wall time, elapsed time and timers through one replaceable process-wide clock, so the
 * same code runs on real time or on time moved by hand. ClockTimer takes a backend from the clock
 * in force when it is started, and the backend calls back into fire(), which emits timeout(). On
 * the system clock a QTimer drives that backend; on a virtual clock it waits in an ordered queue
 * that advance() works through. singleShot() and delay() build on ClockTimer and add cancelling
 * when a context object dies.
 */
#include "framework/clock.h"

#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <atomic>
#include <map>

namespace zuvaro {

namespace {

std::atomic<Clock*> g_currentClock{nullptr};
// Starts at 1, so that a fresh ClockTimer, whose stored serial is 0, matches no clock.
std::atomic<quint64> g_nextClockSerial{1};

// Longer intervals tolerate Qt's coarse timers (5% slack) and save wake-ups.
constexpr std::chrono::milliseconds kPreciseTimerLimit{2000};

class QtTimerBackend final : public TimerBackend {
public:
    QtTimerBackend(std::function<void()> onTimeout, QObject* owner)
        : m_onTimeout(std::move(onTimeout)), m_timer(new QTimer(owner)) {
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
    }

    ~QtTimerBackend() override {
        // The owner, as the QTimer's parent, may have deleted it already; the QPointer then reads
        // null.
        if (!m_timer) {
            return;
        }
        m_timer->stop();
        if (m_destroyedWhileFiring) {
            // Destroyed from inside our own timeout: the QTimer is still delivering it.
            *m_destroyedWhileFiring = true;
            // Disconnecting keeps the surviving QTimer from calling into this dead backend, and
            // clearing the parent keeps a dying owner from deleting it in mid-emission.
            m_timer->disconnect();
            m_timer->setParent(nullptr);
            m_timer->deleteLater();
        } else {
            delete m_timer;
        }
    }

    void start(std::chrono::milliseconds interval, bool singleShot) override {
        m_timer->setTimerType(interval < kPreciseTimerLimit ? Qt::PreciseTimer : Qt::CoarseTimer);
        m_timer->setSingleShot(singleShot);
        m_timer->start(interval);
    }
    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }
    std::chrono::milliseconds remainingTime() const override {
        return std::max(m_timer->remainingTimeAsDuration(), std::chrono::milliseconds(0));
    }

private:
    void fire() {
        // The destructor sets this stack flag through the member pointer, so the flag can be read
        // after the callback even when `this` is gone.
        bool destroyed = false;
        m_destroyedWhileFiring = &destroyed;
        // A copy, since the callback may destroy this backend and with it m_onTimeout.
        const auto callback = m_onTimeout;
        callback();
        if (!destroyed) {
            m_destroyedWhileFiring = nullptr;
        }
    }

    std::function<void()> m_onTimeout;
    QPointer<QTimer> m_timer;
    bool* m_destroyedWhileFiring = nullptr;
};

class VirtualTimerBackend;

}  // namespace

struct VirtualClock::Private {
    using Key = std::pair<qint64, quint64>;  // due time, start order

    Timestamp start;
    std::atomic<qint64> elapsedMs{0};
    // Makes every key unique and settles ties: of the keys {100, 3} and {100, 5}, both due at 100
    // ms, the first fires first.
    quint64 nextStartOrder = 0;
    std::map<Key, VirtualTimerBackend*> queue;
    // Every living backend, armed or idle, so that the clock's destructor can detach them; `queue`
    // holds just the armed ones.
    QSet<VirtualTimerBackend*> timers;
};

namespace {

class VirtualTimerBackend final : public TimerBackend {
public:
    VirtualTimerBackend(VirtualClock::Private* clock, std::function<void()> onTimeout)
        : clock(clock), onTimeout(std::move(onTimeout)) {
        clock->timers.insert(this);
    }

    ~VirtualTimerBackend() override {
        if (clock) {
            stop();
            clock->timers.remove(this);
        }
    }

    void start(std::chrono::milliseconds newInterval, bool newSingleShot) override {
        if (!clock) {
            return;
        }
        // Removes the old queue entry before `key` is overwritten; a leftover entry would fire as
        // well and could outlive this timer.
        stop();
        interval = std::max(newInterval, std::chrono::milliseconds(0));
        singleShot = newSingleShot;
        arm(clock->elapsedMs.load() + interval.count());
    }

    void stop() override {
        if (active && clock) {
            clock->queue.erase(key);
        }
        active = false;
    }

    bool isActive() const override { return active; }

    std::chrono::milliseconds remainingTime() const override {
        if (!active || !clock) {
            return std::chrono::milliseconds(0);
        }
        return std::chrono::milliseconds(std::max<qint64>(0, key.first - clock->elapsedMs.load()));
    }

    void arm(qint64 due) {
        key = {due, clock->nextStartOrder++};
        clock->queue.emplace(key, this);
        active = true;
    }

    VirtualClock::Private* clock;
    std::function<void()> onTimeout;
    std::chrono::milliseconds interval{0};
    bool singleShot = true;
    bool active = false;
    VirtualClock::Private::Key key{0, 0};
};

}  // namespace

TimerBackend::~TimerBackend() = default;

Clock::Clock() : m_serial(g_nextClockSerial.fetch_add(1)) {}

Clock::~Clock() {
    // A clock that dies while in force leaves the system clock behind, not a dangling one.
    Clock* self = this;
    // Clears the pointer just when it still names this clock; another clock set since then stays
    // in force.
    g_currentClock.compare_exchange_strong(self, nullptr);
}

Clock& Clock::current() {
    Clock* clock = g_currentClock.load(std::memory_order_acquire);
    return clock ? *clock : system();
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

void setClock(Clock* clock) {
    g_currentClock.store(clock == &Clock::system() ? nullptr : clock, std::memory_order_release);
}

SystemClock::SystemClock() : m_start(std::chrono::steady_clock::now()) {}

Timestamp SystemClock::now() const {
    return Timestamp(std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

qint64 SystemClock::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
        .count();
}

std::unique_ptr<TimerBackend> SystemClock::createTimer(std::function<void()> onTimeout, QObject* owner) {
    return std::make_unique<QtTimerBackend>(std::move(onTimeout), owner);
}

VirtualClock::VirtualClock(Timestamp start) : d(std::make_unique<Private>()) {
    d->start = start;
}

VirtualClock::~VirtualClock() {
    // Timers may outlive the clock. With a null `clock` their start() does nothing,
    // remainingTime() gives zero and the destructor leaves the freed queue alone.
    for (VirtualTimerBackend* timer : std::as_const(d->timers)) {
        timer->clock = nullptr;
        timer->active = false;
    }
}

Timestamp VirtualClock::now() const {
    return d->start + std::chrono::milliseconds(d->elapsedMs.load());
}

qint64 VirtualClock::elapsedMs() const {
    return d->elapsedMs.load();
}

std::unique_ptr<TimerBackend> VirtualClock::createTimer(std::function<void()> onTimeout, QObject* owner) {
    Q_UNUSED(owner);
    return std::make_unique<VirtualTimerBackend>(d.get(), std::move(onTimeout));
}

void VirtualClock::advance(std::chrono::milliseconds span) {
    const qint64 target = d->elapsedMs.load() + std::max<qint64>(0, span.count());
    // The head is looked up anew on each pass, since a callback may add or remove entries. From 0,
    // a repeating 40 ms timer under advance(100ms) fires at 40 and 80, leaves an entry for 120,
    // and the clock ends at 100.
    while (!d->queue.empty()) {
        const auto first = d->queue.begin();
        const qint64 due = first->first.first;
        if (due > target) {
            break;
        }
        VirtualTimerBackend* timer = first->second;
        d->queue.erase(first);
        timer->active = false;
        // Time stands at the due moment during the callback, so a timer started there counts from
        // it and not from `target`.
        d->elapsedMs.store(std::max(d->elapsedMs.load(), due));
        if (!timer->singleShot) {
            // Armed again before the callback, so that a stop() from inside it removes the new
            // entry. Counting from `due` avoids drift, and the 1 ms minimum keeps a zero interval
            // from looping forever at one moment.
            timer->arm(due + std::max<qint64>(1, timer->interval.count()));
        }
        // The callback may stop, restart or destroy the timer; it is not touched afterwards.
        const auto callback = timer->onTimeout;
        callback();
    }
    // A callback may itself have called advance(): with a target of 100 here and a nested run that
    // ended at 240, time stays at 240.
    d->elapsedMs.store(std::max(d->elapsedMs.load(), target));
}

int VirtualClock::pendingTimerCount() const {
    return int(d->queue.size());
}

// Null stands for the system clock, and setClock() accepts it back as it is. Nested scopes must
// end in reverse order, or the wrong clock is put back.
ScopedClock::ScopedClock(Clock& clock) : m_previous(g_currentClock.load()) {
    setClock(&clock);
}

ScopedClock::~ScopedClock() {
    setClock(m_previous);
}

ClockTimer::ClockTimer(QObject* parent) : QObject(parent) {}

ClockTimer::~ClockTimer() {
    // Before QObject deletes the children, among them a QTimer the backend owns.
    m_backend.reset();
}

void ClockTimer::setInterval(int ms) {
    setInterval(std::chrono::milliseconds(ms));
}

void ClockTimer::setInterval(std::chrono::milliseconds interval) {
    m_interval = std::max(interval, std::chrono::milliseconds(0));
    if (isActive()) {
        start();
    }
}

bool ClockTimer::isActive() const {
    return m_backend && m_backend->isActive();
}

int ClockTimer::remainingTime() const {
    return isActive() ? int(m_backend->remainingTime().count()) : -1;
}

void ClockTimer::start() {
    Clock& clock = Clock::current();
    // A backend stays tied to the clock that made it: after a clock change, a running timer goes
    // on under the old clock until the next start().
    if (!m_backend || m_clockSerial != clock.serial()) {
        m_backend.reset();
        m_backend = clock.createTimer([this] { fire(); }, this);
        m_clockSerial = clock.serial();
    }
    m_backend->start(m_interval, m_singleShot);
}

void ClockTimer::start(int ms) {
    start(std::chrono::milliseconds(ms));
}

void ClockTimer::start(std::chrono::milliseconds interval) {
    m_interval = std::max(interval, std::chrono::milliseconds(0));
    start();
}

void ClockTimer::stop() {
    if (m_backend) {
        m_backend->stop();
    }
}

void ClockTimer::fire() {
    Q_EMIT timeout();
}

// The timer has no parent and frees itself through deleteLater(), either when it fires or when
// `context` dies first.
void ClockTimer::singleShot(std::chrono::milliseconds delay, const QObject* context,
                            std::function<void()> functor) {
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    auto* timer = new ClockTimer;
    timer->setSingleShot(true);
    // A null guard alone could mean either no context or a destroyed one; this flag tells them
    // apart.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(const_cast<QObject*>(context));
    if (context) {
        QObject::connect(context, &QObject::destroyed, timer, [timer] {
            timer->stop();
            timer->deleteLater();
        });
    }
    QObject::connect(timer, &ClockTimer::timeout, timer,
                     [timer, guard, hasContext, functor = std::move(functor)] {
                         // Deferred, since the timer is still emitting, and scheduled ahead of
                         // both exits so that each of them frees it.
                         timer->deleteLater();
                         if (hasContext && !guard) {
                             return;
                         }
                         functor();
                     });
    timer->start(delay);
}

namespace {

// Copied freely by the coroutine machinery before it suspends; the copies share one state.
class DelayAwaiter {
public:
    DelayAwaiter(std::chrono::milliseconds duration, QObject* context) : m_state(std::make_shared<State>()) {
        m_state->duration = duration;
        m_state->context = context;
        m_state->hasContext = context != nullptr;
    }

    // Even a zero delay suspends and waits for its timer, so on a virtual clock it needs an
    // advance().
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // The state lives in the suspended frame, as long as the timer it owns.
        State* state = m_state.get();
        state->timer = std::make_unique<ClockTimer>();
        state->timer->setSingleShot(true);
        // `state` is captured as a raw pointer, since a shared_ptr would form a cycle through the
        // timer and its lambda, and a frame destroyed while waiting would leave the timer running.
        QObject::connect(state->timer.get(), &ClockTimer::timeout, state->timer.get(), [state, awaiting] {
            state->elapsed = !state->hasContext || state->context;
            // Resuming may end the frame that holds `state`: the context must not reach it later.
            QObject::disconnect(state->contextConnection);
            // Resuming ends this awaiter, and the timer is still emitting.
            state->timer.release()->deleteLater();
            awaiting.resume();
        });
        if (state->context) {
            state->contextConnection =
                QObject::connect(state->context, &QObject::destroyed, state->timer.get(), [state, awaiting] {
                    // The released timer lives on until its deferred deletion, so it is stopped
                    // first; otherwise it could still fire and resume the coroutine a second time.
                    state->timer->stop();
                    state->timer.release()->deleteLater();
                    // Resumed at once, inside the context's destruction, so that the waiter
                    // and those above it end instead of staying suspended for good.
                    state->elapsed = false;
                    awaiting.resume();
                });
        }
        state->timer->start(state->duration);
    }

    bool await_resume() const noexcept { return m_state->elapsed; }

private:
    struct State {
        std::chrono::milliseconds duration{0};
        bool elapsed = false;
        QPointer<QObject> context;
        bool hasContext = false;
        std::unique_ptr<ClockTimer> timer;
        QMetaObject::Connection contextConnection;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace

QCoro::Task<bool> delay(std::chrono::milliseconds duration, QObject* context) {
    // A named awaiter: g++ 12 may destroy a temporary one twice.
    DelayAwaiter awaiter(duration, context);
    const bool elapsed = co_await awaiter;
    co_return elapsed;
}

}  // namespace zuvaro

#include "moc_clock.cpp"
