#pragma once

#include <QEasingCurve>
#include <QObject>

#include <chrono>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// A value that moves over time on the app's clock, so that animations run in virtual time in
// tests. animateTo() eases from the current value to a target; repeat() runs 0 to 1 again and
// again without end. Frames come every 16 ms while it runs; nothing ticks when it is idle.
class ClockAnimation : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    explicit ClockAnimation(std::chrono::milliseconds duration, QEasingCurve curve = QEasingCurve::Linear,
                            QObject* parent = nullptr);
    ~ClockAnimation() override;

    std::chrono::milliseconds duration() const { return m_duration; }
    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }

    qreal value() const { return m_value; }
    // Jumps to `value` and stops.
    void setValue(qreal value);
    // Eases from the current value to `target`; a running animation is replaced.
    void animateTo(qreal target);
    // Loops linearly from 0 to 1, starting at `from` (0 to 1).
    void repeat(qreal from = 0.0);
    void stop();
    bool isRunning() const;
    // The target of the last animateTo (or the value set).
    qreal target() const { return m_to; }

Q_SIGNALS:
    void valueChanged(qreal value);
    // When an animateTo run reaches its target.
    void finished();

private:
    void tick();
    void startTicking();

    std::chrono::milliseconds m_duration;
    QEasingCurve m_curve;
    ClockTimer* m_timer;
    qreal m_value = 0.0;
    qreal m_from = 0.0;
    qreal m_to = 0.0;
    qreal m_repeatOffset = 0.0;
    qint64 m_startMs = 0;
    bool m_repeating = false;
};

}  // namespace zuvaro::app
