#pragma once

// Feedback shown above the conversation page: the top toast that confirms an action, the
// particle burst of a local deletion and the page's plain floating snack bar. None of them reads
// the page state; callers pass everything in. All timing runs on the app's clock.

#include "app/shared/widgets/plain_snack_bar.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class ClockAnimation;

// A confirmation that drops in below the top edge, stays two seconds from its start and rises
// away; `onDismiss` runs once after the way out, never when the toast was removed before.
class TopToastWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 300;
    static constexpr int kShownMs = 2000;
    static constexpr int kSideMargin = 16;
    static constexpr int kTopOffset = 60;
    static constexpr int kDropDistance = 50;

    // `parent` is the top-level window the toast spans.
    TopToastWidget(const QString& message, bool isDark, std::function<void()> onDismiss, QWidget* parent);
    ~TopToastWidget() override;

    const QString& message() const { return m_message; }
    bool isDark() const { return m_dark; }
    // -1 (above its place) to 0 (in place), eased out cubically.
    qreal slide() const;
    // 0 to 1, eased out.
    qreal fade() const;
    // The pill's rectangle in the toast's coordinates.
    QRect pillRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void onAnimationFinished();

    QString m_message;
    bool m_dark;
    std::function<void()> m_onDismiss;
    ClockAnimation* m_animation;
    bool m_leaving = false;
    bool m_dismissed = false;
};

// One shard of the burst.
struct Particle {
    qreal x = 0;
    qreal y = 0;
    qreal vx = 0;
    qreal vy = 0;
    qreal size = 0;
    QColor color;
    qreal rotation = 0;       // start angle, radians
    qreal rotationSpeed = 0;  // radians per unit of progress

    // A shard from its eight draws (a, b, c in [0, 1), e, g, h, l reals, k from 0 to 3),
    // starting around `position`.
    static Particle fromDraws(QPointF position, double a, double b, double c, double e, double g, int k,
                              double h, double l);
    // The four shard colours.
    static const QList<QColor>& palette();
};

// Draws the shards at one progress (0 to 1).
class ParticlePainter {
public:
    ParticlePainter(const QList<Particle>* particles, qreal progress)
        : m_particles(particles), m_progress(progress) {}

    qreal progress() const { return m_progress; }
    void paint(QPainter& painter) const;
    // Only a change of progress needs a new frame.
    bool shouldRepaint(const ParticlePainter& previous) const { return previous.m_progress != m_progress; }

    // A shard's centre, side and opacity at a progress.
    static QPointF centreAt(const Particle& particle, qreal progress);
    static qreal sideAt(const Particle& particle, qreal progress);
    static qreal opacityAt(qreal progress);

private:
    const QList<Particle>* m_particles;
    qreal m_progress;
};

// The burst played when a message is deleted locally: 25 shards fly from `position` for 600 ms
// over the whole window, then `onComplete` runs once (never when it was removed before).
class MessageDeleteAnimation : public QWidget {
    Q_OBJECT

public:
    static constexpr int kParticleCount = 25;
    static constexpr int kDurationMs = 600;

    // `parent` is the top-level window; `seed` fixes the draws (tests), else they are random.
    MessageDeleteAnimation(QPointF position, std::function<void()> onComplete, QWidget* parent,
                           std::optional<quint32> seed = std::nullopt);
    ~MessageDeleteAnimation() override;

    const QList<Particle>& particles() const { return m_particles; }
    qreal progress() const;
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onProgress(qreal value);

    QRandomGenerator m_random;
    QList<Particle> m_particles;
    ClockAnimation* m_animation;
    ParticlePainter m_painter;
    std::function<void()> m_onComplete;
    bool m_completed = false;
    int m_paints = 0;
};

// The page's floating bar at the bottom: the shared plain snack bar, in the page's own times.
using FloatingSnackBar = PlainSnackBar;

}  // namespace zuvaro::app
