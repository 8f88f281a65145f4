/*
 * Paints a six-pointed star filled with a turning colour sweep, up to three pulsing sparkles and a
 * white check mark. A repeating animation delivers t to onValue, which stores it and asks for a
 * repaint; paintEvent then derives the whole picture from t and the size. The animation is started
 * by the show event and stopped by the hide event, so a hidden badge causes no repaints.
 */
#include "app/shared/widgets/avatar/official_badge.h"

#include "app/shared/views/clock_animation.h"

#include <QConicalGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace zuvaro::app {

namespace {

constexpr qreal kInnerRatio = 0.75;
constexpr qreal kSparkleOrbit = 0.7;
constexpr qreal kSparkleMaxRatio = 0.12;
constexpr qreal kSparkleMinRadius = 0.5;
constexpr qreal kCheckRatio = 0.55;

// The first and last colours are equal, so the sweep closes without a visible seam.
const QColor kSheen[] = {QColor(0xFF3390EC), QColor(0xFF50A8EB), QColor(0xFF69BFF8), QColor(0xFF50A8EB),
                         QColor(0xFF3390EC)};

// The sweep of the rosette. Angles run clockwise on screen from the +x axis. The whole sweep is
// turned by 2πt; inside it, the five colours spread evenly from 2πt to 2π, and the part before
// 2πt keeps the first colour. QConicalGradient runs counter-clockwise, so positions are
// mirrored: position s stands for the sweep's own angle 2π(1 - s).
QConicalGradient sheenGradient(QPointF centre, qreal t) {
    const qreal turnDegrees = 360.0 * t;
    QConicalGradient gradient(centre, -turnDegrees);
    const qreal span = 1.0 - t;
    const int last = int(std::size(kSheen)) - 1;
    // At t = 0.25 the span is 0.75 and the colours land at 0.75, 0.5625, 0.375, 0.1875 and 0. The
    // stop at 1.0 repeats the first colour, which keeps the stretch from 0.75 to 1 plain.
    for (int k = 0; k <= last; ++k)
        gradient.setColorAt(span * (1.0 - qreal(k) / last), kSheen[k]);
    gradient.setColorAt(1.0, kSheen[0]);
    return gradient;
}

void paintCheck(QPainter& painter, QSizeF size) {
    // The check mark glyph in a box of 0.55 x size, centred, as two strokes.
    const qreal box = size.width() * kCheckRatio;
    const QPointF origin((size.width() - box) / 2, (size.height() - box) / 2);
    QPainterPath check;
    check.moveTo(origin + QPointF(box * 0.18, box * 0.53));
    check.lineTo(origin + QPointF(box * 0.40, box * 0.74));
    check.lineTo(origin + QPointF(box * 0.83, box * 0.30));
    // A badge of 20 has a box of 11 and a stroke of 1.54; small badges keep at least 1 pixel.
    QPen pen(Qt::white, std::max<qreal>(box * 0.14, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

}  // namespace

OfficialBadge::OfficialBadge(qreal size, QWidget* parent)
    : QWidget(parent), m_size(size), m_animation(new ClockAnimation(kCycle, QEasingCurve::Linear, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(m_animation, &ClockAnimation::valueChanged, this, &OfficialBadge::onValue);
}

OfficialBadge::~OfficialBadge() = default;

bool OfficialBadge::isAnimating() const {
    return m_animation->isRunning();
}

QSize OfficialBadge::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void OfficialBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing begins at the start of the cycle, not at the frame where the badge was hidden.
    m_t = 0;
    m_animation->repeat(0.0);
    update();
}

void OfficialBadge::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_animation->stop();
}

void OfficialBadge::onValue(qreal t) {
    // Repaint only when the value moved.
    if (t == m_t)
        return;
    m_t = t;
    update();
}

QPainterPath OfficialBadge::starPath(QSizeF size) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal outer = size.width() / 2;
    QPainterPath path;
    for (int i = 0; i < 12; ++i) {
        // Twelve points, 30 degrees apart, alternate between tip and notch; the -90 puts the first
        // tip at the top. For size 20, i = 0 gives (10, 0) and i = 3 gives (17.5, 10).
        const qreal angle = (i * 30.0 - 90.0) * std::numbers::pi / 180.0;
        const qreal radius = i % 2 == 0 ? outer : outer * kInnerRatio;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QList<OfficialBadge::Sparkle> OfficialBadge::sparkles(QSizeF size, qreal t) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal outer = size.width() / 2;
    constexpr qreal pi = std::numbers::pi;
    QList<Sparkle> result;
    for (int i = 0; i < 3; ++i) {
        // The radius pulses twice per cycle, shifted by i radians for each sparkle. For size 16 it
        // swings between 0 and 0.96, and the sparkle is left out while at 0.5 or less.
        const qreal radius = kSparkleMaxRatio * outer * (std::sin(4 * pi * t + i) * 0.5 + 0.5);
        if (radius <= kSparkleMinRadius)
            continue;
        // The sparkles keep a third of a turn apart and circle twice per cycle. Whole turns make t
        // = 1 meet t = 0 without a jump.
        const qreal angle = (i / 3.0 + 2 * t) * 2 * pi;
        result.append(
            Sparkle{centre + kSparkleOrbit * outer * QPointF(std::cos(angle), std::sin(angle)), radius});
    }
    return result;
}

void OfficialBadge::paintBadge(QPainter& painter, QSizeF size, qreal t) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheenGradient(centre, t));
    painter.drawPath(starPath(size));
    QColor sparkleColor(Qt::white);
    sparkleColor.setAlphaF(0.8f);
    painter.setBrush(sparkleColor);
    for (const Sparkle& sparkle : sparkles(size, t))
        painter.drawEllipse(sparkle.centre, sparkle.radius, sparkle.radius);
}

void OfficialBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size(m_size, m_size);
    paintBadge(painter, size, m_t);
    // Drawn last so that no sparkle covers it; it sets its own pen, since paintBadge leaves the
    // painter with none.
    paintCheck(painter, size);
}

}  // namespace zuvaro::app

#include "moc_official_badge.cpp"
