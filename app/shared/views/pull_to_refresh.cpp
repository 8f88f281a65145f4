/*
 * Watches the application's mouse and wheel events and turns a downward pull at the top of a list
 * into a refresh. eventFilter() feeds both kinds of input into beginPull(), updatePull() and
 * release(). Letting go while armed goes through snap to runRefresh(), which awaits the callback;
 * done and canceled both return to no phase through settleToNone(). Snap and settling share
 * m_stepTimer, so its old handler is disconnected before a new one is connected.
 */
#include "app/shared/views/pull_to_refresh.h"

#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace zuvaro::app {

QDebug operator<<(QDebug debug, RefreshPhase phase) {
    QDebugStateSaver saver(debug);
    // Indexed by the enum's value, so the order must follow RefreshPhase.
    constexpr const char* names[] = {"drag", "armed", "snap", "refresh", "done", "canceled"};
    debug.noquote() << names[int(phase)];
    return debug;
}

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, OnRefresh onRefresh, QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_onRefresh(std::move(onRefresh))
    , m_stepTimer(new ClockTimer(this))
    , m_wheelTimer(new ClockTimer(this)) {
    m_stepTimer->setSingleShot(true);
    m_wheelTimer->setSingleShot(true);
    m_wheelTimer->setInterval(kWheelIdle);
    connect(m_wheelTimer, &ClockTimer::timeout, this, [this] {
        // The idle timeout stands in for a release, which a wheel does not have. It also ends
        // gestures that never became a pull, so the next turn counts as a new start.
        m_wheelGesture = false;
        if (m_wheelPull) {
            m_wheelPull = false;
            release();
        }
    });
    // Children of the list take the pointer before its viewport does, so the pull watches
    // the pointer on its way to any of them.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() {
    qApp->removeEventFilter(this);
}

qreal PullToRefresh::armDistance() const {
    const int extent = m_area ? m_area->viewport()->height() : 0;
    // A viewport 600 pixels high arms at 100. The floor of 1 keeps a zero height from giving a
    // zero distance.
    return qMax<qreal>(1.0, extent / 6.0);
}

// Scroll bars are children of the area, not of its viewport, so dragging one is not taken for a
// pull.
bool PullToRefresh::isInsideList(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !m_area)
        return false;
    QWidget* viewport = m_area->viewport();
    return widget == viewport || viewport->isAncestorOf(widget);
}

bool PullToRefresh::atTop() const {
    const QScrollBar* bar = m_area->verticalScrollBar();
    return bar == nullptr || bar->value() <= bar->minimum();
}

bool PullToRefresh::canStartPull() const {
    // One pull at a time; after done a new one may begin at once.
    return !m_phase || m_phase == RefreshPhase::done || m_phase == RefreshPhase::canceled;
}

void PullToRefresh::beginPull() {
    // A pull may begin while the last one is still settling; its pending step must not clear the
    // phase of the new one.
    m_stepTimer->stop();
    m_stepTimer->disconnect(this);
    m_pulling = true;
    m_distance = 0;
}

void PullToRefresh::updatePull(qreal distance) {
    if (distance <= 0) {
        cancelPull();
        return;
    }
    m_distance = distance;
    setPhase(distance >= armDistance() ? RefreshPhase::armed : RefreshPhase::drag);
}

void PullToRefresh::cancelPull() {
    m_pulling = false;
    m_distance = 0;
    if (m_phase == RefreshPhase::drag || m_phase == RefreshPhase::armed) {
        setPhase(RefreshPhase::canceled);
        settleToNone(RefreshPhase::canceled);
    }
}

void PullToRefresh::release() {
    if (!m_pulling)
        return;
    m_pulling = false;
    // Cleared before the phase changes, so slots of phaseChanged() already read a pullDistance()
    // of 0.
    m_distance = 0;
    if (m_phase == RefreshPhase::armed) {
        setPhase(RefreshPhase::snap);
        m_stepTimer->disconnect(this);
        connect(m_stepTimer, &ClockTimer::timeout, this, [this] {
            setPhase(RefreshPhase::refresh);
            fireAndForget(runRefresh());
        });
        m_stepTimer->start(kSnapDuration);
        return;
    }
    if (m_phase == RefreshPhase::drag) {
        setPhase(RefreshPhase::canceled);
        settleToNone(RefreshPhase::canceled);
    }
}

void PullToRefresh::settleToNone(RefreshPhase from) {
    m_stepTimer->disconnect(this);
    connect(m_stepTimer, &ClockTimer::timeout, this, [this, from] {
        // The phase is cleared only if it is still the one this settling began from.
        if (m_phase == from)
            setPhase(std::nullopt);
    });
    m_stepTimer->start(kSettleDuration);
}

QCoro::Task<void> PullToRefresh::runRefresh() {
    // The object may be destroyed during the wait. `self` has to be tested before m_phase, which
    // lives in the object.
    const QPointer<PullToRefresh> self(this);
    if (m_onRefresh) {
        try {
            co_await m_onRefresh();
        } catch (const std::exception& error) {
            debugPrint(
                QString(QStringLiteral("[Refresh] refresh failed: ") + QString::fromUtf8(error.what())));
        }
    }
    if (!self || m_phase != RefreshPhase::refresh)
        co_return;
    setPhase(RefreshPhase::done);
    settleToNone(RefreshPhase::done);
}

void PullToRefresh::setPhase(std::optional<RefreshPhase> phase) {
    if (phase == m_phase)
        return;
    // Stored before the signal, so a slot that calls phase() sees the new value.
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::Wheel) {
        return false;
    }
    if (!m_area || !isInsideList(watched))
        return false;

    if (type == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Pixel deltas are used where the device gives them; otherwise an angle of 240, two
        // notches, becomes 80 pixels.
        const qreal delta = wheel->pixelDelta().y() != 0 ? qreal(wheel->pixelDelta().y())
                                                         : wheel->angleDelta().y() * kPixelsPerNotch / 120.0;
        const bool gestureStart = !m_wheelGesture;
        m_wheelGesture = true;
        // Restarted by each wheel event over the list, even one that does not pull, so scrolling
        // up into the top remains one gesture until the wheel rests.
        m_wheelTimer->start();
        if (!m_wheelPull) {
            // Only a wheel turn that begins with the list at its top pulls; scrolling up into
            // the top does not.
            if (!(gestureStart && delta > 0 && atTop() && canStartPull() && !m_pulling))
                return false;
            beginPull();
            m_wheelPull = true;
        }
        updatePull(m_distance + delta);
        // updatePull() cancels the pull when the wheel has been turned back to 0 or beyond.
        if (!m_pulling)
            m_wheelPull = false;
        return true;
    }

    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton) {
            // Tracking only marks a possible pull. The press itself goes on to the list, so plain
            // clicks keep working.
            m_pressTracking = atTop() && canStartPull() && !m_pulling;
            m_pressGlobal = mouse->globalPosition();
            m_pressTarget = qobject_cast<QWidget*>(watched);
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton) || (!m_pressTracking && !m_pulling) || m_wheelPull)
            return false;
        const qreal dy = mouse->globalPosition().y() - m_pressGlobal.y();
        if (!m_pulling) {
            if (dy < -kDragSlop)
                m_pressTracking = false;  // dragged up: not a pull
            if (dy <= kDragSlop || !atTop() || !canStartPull())
                return false;
            beginPull();
        }
        // The slop is taken off so that the pull grows from 0: with an arm distance of 100, the
        // pointer has to move 102 pixels.
        updatePull(dy - kDragSlop);
        if (!m_pulling)
            m_pressTracking = false;  // pushed back up: the list has the pointer again
        return true;
    }
    // Release.
    if (mouse->button() != Qt::LeftButton)
        return false;
    m_pressTracking = false;
    if (!m_pulling || m_wheelPull)
        return false;
    // This has to come before the event sent below, which passes through this filter again: with
    // m_pulling false it is let through to its target.
    release();
    // The widget that took the press lets go outside itself, so it does not click.
    if (QWidget* target = m_pressTarget.data()) {
        const QPointF away(-1e6, -1e6);
        QMouseEvent outside(QEvent::MouseButtonRelease, away, target->mapToGlobal(away), Qt::LeftButton,
                            mouse->buttons(), mouse->modifiers());
        QCoreApplication::sendEvent(target, &outside);
    }
    return true;
}

}  // namespace zuvaro::app

#include "moc_pull_to_refresh.cpp"
