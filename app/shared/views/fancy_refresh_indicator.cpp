/*
 * Connects a pull gesture on a scroll area to a small round indicator drawn above it. Phase
 * changes enter handleStatusChange, which decides on the haptic tick and the hide timer, and
 * applyPhase passes the result to the indicator. The indicator turns phases into animation
 * targets, and paintEvent draws whatever the animations hold at that moment. A finished refresh
 * stays shown until the hide timer clears the phase.
 */
#include "app/shared/views/fancy_refresh_indicator.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "framework/clock.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>

namespace zuvaro::app {

FancyRefreshIndicator::FancyRefreshIndicator(QAbstractScrollArea* child, PullToRefresh::OnRefresh onRefresh,
                                             qreal indicatorTop, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_gesture(new PullToRefresh(child, std::move(onRefresh), this))
    , m_indicator(new PullRefreshIndicator(this))
    , m_indicatorTop(indicatorTop)
    , m_hideTimer(new ClockTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout reparents it to this widget, which then deletes it.
    layout->addWidget(child);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(kHideDelay);
    // The phase is checked again so that a timeout clears nothing but a finished refresh.
    connect(m_hideTimer, &ClockTimer::timeout, this, [this] {
        if (m_phase == RefreshPhase::done)
            applyPhase(std::nullopt);
    });
    connect(m_gesture, &PullToRefresh::phaseChanged, this, &FancyRefreshIndicator::handleStatusChange);
    // The child joined this widget after the indicator was created and would otherwise lie above
    // it.
    m_indicator->raise();
    placeIndicator();
}

FancyRefreshIndicator::~FancyRefreshIndicator() {
    // The timer is a child object and is deleted later, in the base destructor, so it is stopped
    // before this object's own members go.
    m_hideTimer->stop();
}

bool FancyRefreshIndicator::isIndicatorShown() const {
    return m_indicator->isShown();
}

// A repeated phase is ignored, so it neither restarts the hide delay nor gives a tick. For a new
// one the pending hide is stopped first; otherwise a pull begun within 120 ms of the last refresh
// could meet the old timer.
void FancyRefreshIndicator::handleStatusChange(std::optional<RefreshPhase> phase) {
    if (phase == m_phase)
        return;
    m_hideTimer->stop();
    // Stored as no phase, so m_phase never holds canceled.
    if (phase == RefreshPhase::canceled) {
        m_armedTickGiven = false;
        applyPhase(std::nullopt);
        return;
    }
    // Moving back and forth over the arming point in one pull gives one tick. The flag is cleared
    // when the pull is canceled, done or back to no phase.
    if (phase == RefreshPhase::armed && !m_armedTickGiven) {
        m_armedTickGiven = true;
        GlobalHaptics::selection();
    }
    applyPhase(phase);
    // The indicator is still shown in this phase; the timer hides it after kHideDelay.
    if (phase == RefreshPhase::done) {
        m_armedTickGiven = false;
        m_hideTimer->start();
    } else if (!phase) {
        m_armedTickGiven = false;
    }
}

void FancyRefreshIndicator::applyPhase(std::optional<RefreshPhase> phase) {
    m_phase = phase;
    m_indicator->setPhase(phase);
    m_indicator->setShown(phase.has_value() && phase != RefreshPhase::canceled);
}

void FancyRefreshIndicator::placeIndicator() {
    // The disc plus its margin on both sides: 30 + 2 * 14 = 58. In a widget 400 wide, x is (400 -
    // 58) / 2 = 171. Subtracting the margin from the top puts the disc itself, not its shadow, at
    // m_indicatorTop.
    const int side = PullRefreshIndicator::kDiameter + 2 * PullRefreshIndicator::kMargin;
    m_indicator->setGeometry((width() - side) / 2, qRound(m_indicatorTop) - PullRefreshIndicator::kMargin,
                             side, side);
}

void FancyRefreshIndicator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeIndicator();
}

PullRefreshIndicator::PullRefreshIndicator(QWidget* parent)
    : QWidget(parent)
    , m_opacity(new ClockAnimation(FancyRefreshIndicator::kOpacityDuration, QEasingCurve::OutCubic, this))
    , m_shift(new ClockAnimation(FancyRefreshIndicator::kShiftDuration, QEasingCurve::OutCubic, this))
    , m_content(new ClockAnimation(kLookDuration, QEasingCurve::OutCubic, this))
    , m_rotation(new ClockAnimation(std::chrono::milliseconds(1000), QEasingCurve::Linear, this)) {
    // Clicks on the indicator's place belong to the list below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_shift->setValue(1.0);  // hidden: moved up
    // paintEvent reads the current values of all four animations, so a change in one of them
    // repaints the widget. qOverload<> picks the update() without arguments.
    for (ClockAnimation* animation : {m_opacity, m_shift, m_content, m_rotation})
        connect(animation, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// The spinner belongs to snap and refresh; other phases, done included, show the arrow. The
// cross-fade starts only when that choice changes.
void PullRefreshIndicator::setPhase(std::optional<RefreshPhase> phase) {
    const bool spinner = phase == RefreshPhase::snap || phase == RefreshPhase::refresh;
    if (spinner != m_spinner) {
        m_spinner = spinner;
        m_content->animateTo(spinner ? 1.0 : 0.0);
    }
    // Snap followed by refresh calls this twice; passing the current value hands on the turn
    // already reached.
    if (spinner)
        m_rotation->repeat(m_rotation->value());
    else
        m_rotation->stop();
    update();
}

void PullRefreshIndicator::setShown(bool shown) {
    // Going from one visible phase to another must not start the fade and slide again.
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_opacity->animateTo(shown ? 1.0 : 0.0);
    m_shift->animateTo(shown ? 0.0 : 1.0);
}

qreal PullRefreshIndicator::opacity() const {
    return m_opacity->value();
}

qreal PullRefreshIndicator::shift() const {
    // Fully hidden this is 1.0 * 0.16 * 30 = 4.8 pixels; fully shown it is 0.
    return m_shift->value() * FancyRefreshIndicator::kHiddenShift * kDiameter;
}

QColor PullRefreshIndicator::fillColor(const QWidget* context) {
    // fromRgba reads the alpha from the top byte: 0xCC is 204 of 255, so the dark disc is 80%
    // opaque and the light one 72%.
    return AppColors::brightnessOf(context) == Brightness::dark ? QColor::fromRgba(0xCC1C1C1E)
                                                                : AppColors::withOpacity(Qt::white, 0.72);
}

QColor PullRefreshIndicator::shadowColor(const QWidget* context) {
    return AppColors::withOpacity(Qt::black,
                                  AppColors::brightnessOf(context) == Brightness::dark ? 0.1 : 0.04);
}

QColor PullRefreshIndicator::contentColor(const QWidget* context) {
    return QColor::fromRgba(AppColors::brightnessOf(context) == Brightness::dark ? 0xFFE5E7EB : 0xFF6B7280);
}

void PullRefreshIndicator::paintEvent(QPaintEvent*) {
    const qreal opacity = m_opacity->value();
    if (opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    // Negative, because a hidden indicator sits higher and slides down into place.
    painter.translate(0, -shift());
    const qreal radius = kDiameter / 2.0;
    const QPointF centre(width() / 2.0, kMargin + radius);

    // Shadow: 4 down, blurred over 10.
    const QPointF shadowCentre = centre + QPointF(0, 4);
    // The shadow's radius is 15 + 10 = 25 around y = 14 + 15 + 4 = 33, so it ends at 58, exactly
    // the widget's lower edge. A larger blur or offset needs a larger kMargin.
    QRadialGradient shadow(shadowCentre, radius + 10);
    const QColor shade = shadowColor(this);
    QColor clear = shade;
    clear.setAlpha(0);
    shadow.setColorAt(0.0, shade);
    // Full shade up to 15 / 25 = 0.6 of the radius, the size of the disc, then a fade to clear at
    // the rim.
    shadow.setColorAt(radius / (radius + 10), shade);
    shadow.setColorAt(1.0, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, radius + 10, radius + 10);

    painter.setBrush(fillColor(this));
    painter.drawEllipse(centre, radius, radius);

    // At 0.25 the arrow is drawn at 0.75 and the spinner at 0.25; at either end one of them is
    // skipped.
    const qreal spinnerShare = m_content->value();
    if (spinnerShare < 1.0)
        drawArrow(painter, centre, 1.0 - spinnerShare);
    if (spinnerShare > 0.0)
        drawSpinner(painter, centre, spinnerShare);
}

void PullRefreshIndicator::drawArrow(QPainter& painter, const QPointF& centre, qreal alpha) const {
    // A downward arrow of 17 with rounded ends.
    constexpr qreal size = 17;
    QColor color = contentColor(this);
    color.setAlphaF(color.alphaF() * alpha);
    QPen pen(color, size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The shaft is 17 * 0.64 = 10.88 long, and both sides of the head start 4.76 above its lower
    // end, where the strokes meet.
    const qreal top = centre.y() - size * 0.32;
    const qreal bottom = centre.y() + size * 0.32;
    painter.drawLine(QPointF(centre.x(), top), QPointF(centre.x(), bottom));
    painter.drawPolyline(
        QPolygonF({QPointF(centre.x() - size * 0.28, bottom - size * 0.28), QPointF(centre.x(), bottom),
                   QPointF(centre.x() + size * 0.28, bottom - size * 0.28)}));
}

void PullRefreshIndicator::drawSpinner(QPainter& painter, const QPointF& centre, qreal alpha) const {
    // Eight ticks around a radius of 7.5; the bright one goes round once a second.
    constexpr int ticks = 8;
    constexpr qreal radius = 7.5;
    constexpr int alphas[ticks] = {47, 47, 47, 47, 72, 97, 122, 147};
    // A rotation of 0.4 gives floor(3.2) = step 3. The modulo turns a value of exactly 1.0, which
    // would give 8, back to 0.
    const int step = int(std::floor(m_rotation->value() * ticks)) % ticks;
    painter.save();
    painter.translate(centre);
    painter.setPen(Qt::NoPen);
    const QColor base = contentColor(this);
    for (int i = 0; i < ticks; ++i) {
        QColor color = base;
        // At step 3, tick 2 gets index 7, the brightest, ticks 1 and 0 get 122 and 97, and tick 3
        // gets 47, so the fading tail follows the clockwise motion. Adding ticks keeps the index
        // from going negative.
        color.setAlpha(qRound(alphas[(i - step + ticks) % ticks] * alpha * base.alphaF()));
        painter.setBrush(color);
        const qreal tick = radius / 5.0;
        painter.drawRoundedRect(QRectF(-tick / 2, -radius, tick, radius * 2 / 3), tick / 2, tick / 2);
        // The rotations add up, 45 degrees per tick; restore() undoes them together with the
        // translation.
        painter.rotate(360.0 / ticks);
    }
    painter.restore();
}

}  // namespace zuvaro::app

#include "moc_fancy_refresh_indicator.cpp"
