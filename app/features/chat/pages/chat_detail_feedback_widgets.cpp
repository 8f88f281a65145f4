/*
 * Paints and times two short-lived overlays on a parent window: a confirmation pill and a burst of
 * shards. Each starts a linear ClockAnimation in its constructor, and painting derives opacity and
 * the shards' positions from the animation's progress, while the toast also moves its whole
 * widget. The end of the animation hides the widget and runs the caller's callback behind a flag,
 * so it runs once. Both filter the parent's events to follow its size. Neither deletes itself
 * here, so removal is left to the callback or to the parent's ownership.
 */
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/clock_animation.h"
#include "framework/clock.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuvaro::app {

namespace {

constexpr int kToastPillHeight = 44;
constexpr int kToastShadow = 8;  // room around the pill for its shadow
constexpr int kToastCheckSize = 22;
constexpr int kToastGap = 10;
constexpr int kToastPadding = 18;

QFont sizedFont(const QWidget* widget, int pixelSize, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Stacks four faint black rounded rectangles, each one pixel larger than the last, so the overlap
// is darkest next to the pill. At opacity 1.0 each has alpha int(255 * 0.06) = 15. The shift of 2
// px makes the largest reach 6 px below the rectangle, 2 px above and 4 px to the sides, which
// stays inside kToastShadow.
void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, qreal opacity) {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 1; i <= 4; ++i) {
        QColor shadow(0, 0, 0, int(255 * opacity * 0.06));
        painter.setBrush(shadow);
        painter.drawRoundedRect(rect.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    painter.restore();
}

}  // namespace

// ---- top toast ----------------------------------------------------------------------------

TopToastWidget::TopToastWidget(const QString& message, bool isDark, std::function<void()> onDismiss,
                               QWidget* parent)
    : QWidget(parent)
    , m_message(message)
    , m_dark(isDark)
    , m_onDismiss(std::move(onDismiss))
    , m_animation(new ClockAnimation(std::chrono::milliseconds(kAnimationMs), QEasingCurve::Linear, this)) {
    setObjectName(QStringLiteral("chat_top_toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent)
        parent->installEventFilter(this);
    // Both the position and the opacity come from the animation's value, so each tick has to move
    // the widget and repaint it.
    connect(m_animation, &ClockAnimation::valueChanged, this, [this] {
        place();
        update();
    });
    connect(m_animation, &ClockAnimation::finished, this, [this] { onAnimationFinished(); });
    // The way out starts two seconds after the start, whatever the way in did.
    ClockTimer::singleShot(kShownMs, this, [this] {
        // Set before the animation turns back, because onAnimationFinished() uses it to tell the
        // end of the way out from the end of the way in.
        m_leaving = true;
        m_animation->animateTo(0.0);
    });
    // The geometry is set before show(), so the toast does not appear first at a default position.
    place();
    show();
    raise();
    m_animation->animateTo(1.0);
}

TopToastWidget::~TopToastWidget() = default;

// The animation itself is linear and the easing is applied here. At half way the curve gives 1 -
// 0.5³ = 0.875, so the slide is -0.125. On the way out the value falls from 1 to 0 along the same
// curve, so the toast leaves slowly and then speeds up.
qreal TopToastWidget::slide() const {
    return -1.0 + QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_animation->value());
}

qreal TopToastWidget::fade() const {
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(m_animation->value());
}

QRect TopToastWidget::pillRect() const {
    // Measured in fractions and rounded up: the whole-pixel advance can fall short of what the
    // text takes when drawn, and the text would then lose its end to an ellipsis.
    const QFontMetricsF metrics(sizedFont(this, 15, QFont::Medium));
    const int contentWidth =
        kToastCheckSize + kToastGap + int(std::ceil(metrics.horizontalAdvance(m_message))) + 1;
    // A long message is capped at the toast's width less the shadow room, and paintEvent() then
    // elides it. With a toast 300 px wide, a content width of 200 gives a pill of 236 at x = 32,
    // while anything longer stops at 284.
    const int width =
        std::min(contentWidth + 2 * kToastPadding, std::max(0, this->width() - 2 * kToastShadow));
    return QRect((this->width() - width) / 2, kToastShadow, width, kToastPillHeight);
}

void TopToastWidget::place() {
    const QWidget* window = parentWidget();
    if (!window)
        return;
    // No safe-area inset on the desktop: the toast settles 60 px below the window's top edge.
    const int top = kTopOffset + int(std::lround(kDropDistance * slide())) - kToastShadow;
    // The shadow room is taken off `top` because pillRect() starts that far down inside the
    // widget. In place, top is 60 - 8 = 52 and the pill sits at 60; at slide -1, top is 2 and the
    // pill sits at 10.
    setGeometry(kSideMargin, top, std::max(0, window->width() - 2 * kSideMargin),
                kToastPillHeight + 2 * kToastShadow);
}

// The end of the way in arrives here as well and is ignored, since m_leaving is still false then.
void TopToastWidget::onAnimationFinished() {
    if (!m_leaving || m_dismissed)
        return;
    m_dismissed = true;
    hide();
    if (m_onDismiss)
        m_onDismiss();
}

bool TopToastWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void TopToastWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set once before any drawing, so shadow, pill, check mark and text fade together.
    painter.setOpacity(std::clamp(fade(), 0.0, 1.0));
    const QRectF pill = pillRect();
    // The shadow goes first so that the pill covers its middle. The radius of 22 is half of
    // kToastPillHeight, which makes the ends full half circles.
    paintSoftShadow(painter, pill, 22, 1.0);
    QColor background = m_dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(Qt::white);
    background.setAlphaF(0.95f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(pill, 22, 22);

    const QFont font = sizedFont(this, 15, QFont::Medium);
    const QFontMetrics metrics(font);
    // Undoes the sum in pillRect(): a pill of 236 leaves 236 - 36 - 22 - 10 = 168 px for the text.
    // A change to the padding, gap or check size has to keep both in step.
    const int textWidth = int(pill.width()) - 2 * kToastPadding - kToastCheckSize - kToastGap;
    const QString text = metrics.elidedText(m_message, Qt::ElideRight, std::max(0, textWidth));
    const qreal contentWidth = kToastCheckSize + kToastGap + metrics.horizontalAdvance(text);
    // Centred from the text as drawn, after any elision, so the circle and the text sit in the
    // pill as one group.
    const qreal left = pill.center().x() - contentWidth / 2;
    const QRectF check(left, pill.center().y() - kToastCheckSize / 2.0, kToastCheckSize, kToastCheckSize);
    painter.setBrush(QColor(0x34, 0xC7, 0x59));
    painter.drawEllipse(check);
    QPen tick(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(check.left() + 6, check.center().y() + 0.5);
    mark.lineTo(check.left() + 9.5, check.center().y() + 4);
    mark.lineTo(check.right() - 5.5, check.center().y() - 3.5);
    painter.drawPath(mark);

    painter.setFont(font);
    painter.setPen(m_dark ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x1E));
    const QRectF textRect(check.right() + kToastGap, pill.top(), contentWidth - kToastCheckSize - kToastGap,
                          pill.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// ---- delete burst -------------------------------------------------------------------------

const QList<QColor>& Particle::palette() {
    static const QList<QColor> colors{QColor::fromRgba(0xFFBDBDBD), QColor::fromRgba(0xFF9E9E9E),
                                      QColor::fromRgba(0xFF757575), QColor::fromRgba(0xFF90A4AE)};
    return colors;
}

// Maps the draws to ranges: the start is spread up to 40 px sideways and 20 px up or down, the
// speed runs from 150 to 350 and the size from 4 to 12. The -100 pushes upwards, as y grows
// downwards. With a = 0.25 and b = 0.5 the speed is 250, vx is about 0 and vy is 150.
Particle Particle::fromDraws(QPointF position, double a, double b, double c, double e, double g, int k,
                             double h, double l) {
    constexpr double kTau = 2 * std::numbers::pi;
    const double speed = 150 + 200 * b;
    Particle particle;
    particle.x = position.x() + (e - 0.5) * 80;
    particle.y = position.y() + (g - 0.5) * 40;
    particle.vx = std::cos(kTau * a) * speed;
    particle.vy = std::sin(kTau * a) * speed - 100;
    particle.size = 4 + 8 * c;
    particle.color = palette().at(std::clamp(k, 0, 3));
    particle.rotation = kTau * h;
    particle.rotationSpeed = (l - 0.5) * 10;
    return particle;
}

// `tau` is the elapsed time in seconds, so its 0.6 has to match kDurationMs. The last term is the
// fall: at progress 0.5, tau is 0.3, a vx of 100 has moved the shard 30 px and the fall adds 36
// px.
QPointF ParticlePainter::centreAt(const Particle& particle, qreal progress) {
    const qreal tau = 0.6 * progress;
    return {particle.x + particle.vx * tau, particle.y + particle.vy * tau + 400 * tau * tau};
}

qreal ParticlePainter::sideAt(const Particle& particle, qreal progress) {
    return particle.size * (1 - 0.5 * progress);
}

qreal ParticlePainter::opacityAt(qreal progress) {
    return std::clamp(1 - progress, 0.0, 1.0);
}

void ParticlePainter::paint(QPainter& painter) const {
    if (!m_particles)
        return;
    painter.setPen(Qt::NoPen);
    const qreal opacity = opacityAt(m_progress);
    for (const Particle& particle : *m_particles) {
        const qreal s = sideAt(particle, m_progress);
        // The corners lie around the origin, so the translation puts the shard on its centre and
        // the rotation turns it about that point. save() and restore() keep these transforms from
        // adding up from shard to shard.
        const QPointF shard[4] = {{-s / 2, -s / 3}, {s / 2, -s / 2}, {s / 3, s / 2}, {-s / 3, s / 3}};
        painter.save();
        painter.translate(centreAt(particle, m_progress));
        painter.rotate(qRadiansToDegrees(particle.rotation + particle.rotationSpeed * m_progress));
        QColor color = particle.color;
        color.setAlphaF(float(opacity));
        painter.setBrush(color);
        painter.drawPolygon(shard, 4);
        painter.restore();
    }
}

MessageDeleteAnimation::MessageDeleteAnimation(QPointF position, std::function<void()> onComplete,
                                               QWidget* parent, std::optional<quint32> seed)
    : QWidget(parent)
    , m_random(seed ? QRandomGenerator(*seed) : QRandomGenerator(QRandomGenerator::global()->generate()))
    , m_animation(new ClockAnimation(std::chrono::milliseconds(kDurationMs), QEasingCurve::Linear, this))
    , m_painter(&m_particles, 0.0)
    , m_onComplete(std::move(onComplete)) {
    setObjectName(QStringLiteral("chat_delete_animation"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_particles.reserve(kParticleCount);
    for (int i = 0; i < kParticleCount; ++i) {
        // The draws in their fixed order: a, b, c, e, g, k, h, l.
        const double a = m_random.generateDouble();
        const double b = m_random.generateDouble();
        const double c = m_random.generateDouble();
        const double e = m_random.generateDouble();
        const double g = m_random.generateDouble();
        const int k = int(m_random.bounded(4));
        const double h = m_random.generateDouble();
        const double l = m_random.generateDouble();
        // The draws are stored in variables first because C++ leaves the evaluation order of
        // arguments open. Drawing inside this call could give other shards for the same seed.
        m_particles.append(Particle::fromDraws(position, a, b, c, e, g, k, h, l));
    }
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    connect(m_animation, &ClockAnimation::valueChanged, this, &MessageDeleteAnimation::onProgress);
    connect(m_animation, &ClockAnimation::finished, this, [this] {
        if (m_completed)
            return;
        // Set before the callback, so a later finished signal cannot run it again.
        m_completed = true;
        hide();
        if (m_onComplete)
            m_onComplete();
    });
    show();
    raise();
    m_animation->animateTo(1.0);
}

MessageDeleteAnimation::~MessageDeleteAnimation() = default;

qreal MessageDeleteAnimation::progress() const {
    return m_painter.progress();
}

// Wraps the new progress in a painter and repaints only when it differs from the current one. The
// assignment copies a pointer and a number; the shards stay in m_particles and are not changed by
// the animation.
void MessageDeleteAnimation::onProgress(qreal value) {
    const ParticlePainter next(&m_particles, value);
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = next;
    update();
}

bool MessageDeleteAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void MessageDeleteAnimation::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_painter.paint(painter);
}

}  // namespace zuvaro::app

#include "moc_chat_detail_feedback_widgets.cpp"
