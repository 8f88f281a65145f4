/*
 * Moves a number over time with a repeating timer. Each tick works out the value from the time
 * since the start instead of counting ticks, so late ticks do not stretch a run. animateTo and
 * repeat share the timer and the start time, so starting one replaces the other.
 */
#include "app/shared/views/clock_animation.h"

#include "framework/clock.h"

#include <cmath>

namespace zuvaro::app {

ClockAnimation::ClockAnimation(std::chrono::milliseconds duration, QEasingCurve curve, QObject* parent)
    : QObject(parent), m_duration(duration), m_curve(std::move(curve)), m_timer(new ClockTimer(this)) {
    m_timer->setInterval(kFrameInterval);
    connect(m_timer, &ClockTimer::timeout, this, &ClockAnimation::tick);
}

ClockAnimation::~ClockAnimation() = default;

void ClockAnimation::setValue(qreal value) {
    m_timer->stop();
    m_repeating = false;
    m_from = m_to = value;
    // qFuzzyCompare is unsuitable near zero, so both sides are shifted by one.
    if (!qFuzzyCompare(m_value + 1.0, value + 1.0)) {
        m_value = value;
        Q_EMIT valueChanged(m_value);
    }
}

void ClockAnimation::animateTo(qreal target) {
    m_repeating = false;
    m_from = m_value;
    m_to = target;
    if (m_duration.count() <= 0 || qFuzzyCompare(m_from + 1.0, target + 1.0)) {
        setValue(target);
        Q_EMIT finished();
        return;
    }
    startTicking();
}

void ClockAnimation::repeat(qreal from) {
    m_repeating = true;
    m_repeatOffset = from;
    startTicking();
}

void ClockAnimation::stop() {
    m_timer->stop();
    m_repeating = false;
}

bool ClockAnimation::isRunning() const {
    return m_timer->isActive();
}

void ClockAnimation::startTicking() {
    m_startMs = Clock::current().elapsedMs();
    m_timer->start(kFrameInterval);
}

void ClockAnimation::tick() {
    const qint64 elapsed = Clock::current().elapsedMs() - m_startMs;
    const qreal duration = qMax<qreal>(1.0, qreal(m_duration.count()));
    if (m_repeating) {
        // fmod keeps the fraction: an offset of 0.25 after 1500 ms of a 1000 ms duration gives
        // 1.75, hence 0.75.
        m_value = std::fmod(m_repeatOffset + qreal(elapsed) / duration, 1.0);
        Q_EMIT valueChanged(m_value);
        return;
    }
    const qreal t = qMin<qreal>(1.0, qreal(elapsed) / duration);
    m_value = t >= 1.0 ? m_to : m_from + (m_to - m_from) * m_curve.valueForProgress(t);
    if (t >= 1.0) {
        m_timer->stop();
    } else {
        // The last frame lands on the end of the run.
        const qint64 remaining = m_duration.count() - elapsed;
        // With a duration of 100 ms, the tick at 96 ms leaves 4, so the next comes after 4 ms
        // instead of 16.
        if (remaining < kFrameInterval.count())
            m_timer->start(std::chrono::milliseconds(qMax<qint64>(1, remaining)));
    }
    Q_EMIT valueChanged(m_value);
    if (t >= 1.0)
        Q_EMIT finished();
}

}  // namespace zuvaro::app

#include "moc_clock_animation.cpp"
