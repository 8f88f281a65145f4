// The recording bar: cancel mark and hint, the pulsing timer chip, the level meter and the send
// button, with the slide to cancel.
#include "app/features/chat/widgets/voice_record_overlay.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/services/voice_record_service.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kRecordRed(0xE5, 0x39, 0x35);
constexpr qreal kRestingMark = 44;
constexpr qreal kArmedMark = 56;

// The cancel mark: a faint circle with a left arrow, or, armed, a red one with a white cross.
class CancelMark : public QWidget {
public:
    CancelMark(ClockAnimation* arm, QWidget* parent) : QWidget(parent), m_arm(arm) {
        setObjectName(u"voice_record_cancel_mark"_s);
        // The widget is 64 px wide from the start: the armed circle of 56 plus 4 px of glow on
        // each side. The mark grows inside it, so the rest of the bar does not shift.
        setFixedSize(int(kArmedMark) + 8, int(kArmedMark) + 8);
        // valueChanged carries a number that the slot does not need; qOverload<> picks the
        // update() without arguments, and the paint reads the value itself.
        QObject::connect(arm, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

    // Linear in the animation's value: 0 gives 44, 0.5 gives 50 and 1 gives 56.
    qreal diameter() const { return kRestingMark + (kArmedMark - kRestingMark) * m_arm->value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal t = m_arm->value();
        const qreal d = diameter();
        const QPointF c = QRectF(rect()).center();
        const QRectF circle(c.x() - d / 2, c.y() - d / 2, d, d);
        if (t > 0) {
            // The red glow grows with the mark.
            QColor glow = kRecordRed;
            glow.setAlphaF(0.25 * t);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(circle.adjusted(-4, -4, 4, 4));
        }
        const QColor faint = AppColors::textSecondaryFor(this);
        QColor fill = faint;
        fill.setAlphaF(0.12);
        // Blends the alpha along with the colour channels, so the fill turns from faint to opaque
        // as it turns red. Halfway, the alpha is 0.12 + 0.88 x 0.5 = 0.56.
        const auto mix = [](const QColor& a, const QColor& b, qreal f) {
            return QColor::fromRgbF(
                a.redF() + (b.redF() - a.redF()) * f, a.greenF() + (b.greenF() - a.greenF()) * f,
                a.blueF() + (b.blueF() - a.blueF()) * f, a.alphaF() + (b.alphaF() - a.alphaF()) * f);
        };
        painter.setPen(Qt::NoPen);
        painter.setBrush(mix(fill, kRecordRed, t));
        painter.drawEllipse(circle);
        // The circle blends smoothly, but the pen colour and the symbol both switch at 0.5, so a
        // white arrow or a faint cross never appears.
        QPen pen(t >= 0.5 ? QColor(Qt::white) : faint, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // The symbol scales with the circle: its arm is about 7.9 px at rest and 10.1 px when
        // armed.
        const qreal arm = d * 0.18;
        if (t >= 0.5) {
            painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
            painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
        } else {
            painter.drawLine(c + QPointF(arm, 0), c + QPointF(-arm, 0));
            painter.drawLine(c + QPointF(-arm, 0), c + QPointF(-arm * 0.2, -arm * 0.8));
            painter.drawLine(c + QPointF(-arm, 0), c + QPointF(-arm * 0.2, arm * 0.8));
        }
    }

private:
    ClockAnimation* m_arm;
};

// The timer chip: a red dot and the time on red at the pulse's opacity.
class TimerChip : public QWidget {
public:
    // The chip keeps no pulse value of its own. It asks the function at each paint, so a plain
    // update() is enough to show the next step of the pulse.
    TimerChip(std::function<qreal()> opacity, QWidget* parent)
        : QWidget(parent), m_opacity(std::move(opacity)) {
        setObjectName(u"voice_record_timer_chip"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = kRecordRed;
        background.setAlphaF(m_opacity());
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setBrush(kRecordRed);
        // The dot takes x from 12 to 20; the chip's layout starts the time at 28, which leaves 8
        // px between them.
        painter.drawEllipse(QRectF(12, (height() - 8) / 2.0, 8, 8));
    }

private:
    std::function<qreal()> m_opacity;
};

// The round send button in the primary colour with a white arrow.
class SendCircle : public QAbstractButton {
public:
    explicit SendCircle(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(u"voice_record_send"_s);
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only the look is drawn here; presses and the clicked signal come from QAbstractButton.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryFor(this));
        painter.drawEllipse(QRectF(rect()));
        QPainterPath arrow;
        arrow.moveTo(16, 14);
        arrow.lineTo(35, 24);
        arrow.lineTo(16, 34);
        // This point lies inside the left edge and cuts the notch into the arrow's tail.
        arrow.lineTo(19, 24);
        arrow.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(arrow);
    }
};

}  // namespace

// ---- the level meter ----

WaveformPainter::WaveformPainter(QWidget* parent) : QWidget(parent) {
    setObjectName(u"voice_record_waveform"_s);
    setFixedSize(kWidth, kHeight);
}

void WaveformPainter::setAmplitude(double amplitude) {
    // The recorder's notifications also come for other changes, such as the duration, so an equal
    // level must return here without a repaint. m_repaintRequests counts the calls that got past
    // this check.
    if (amplitude == m_amplitude)
        return;
    m_amplitude = amplitude;
    ++m_repaintRequests;
    update();
}

qreal WaveformPainter::lineX(int i, qreal width) {
    // Five strokes of 3 px take 15, and the rest is split into six equal gaps, one before each
    // line and one after the last. At a width of 60 the gap is 7.5 and the line centres stand at
    // 9, 19.5, 30, 40.5 and 51. The 15 and the 1.5 below depend on kStroke being 3 and must change
    // with it.
    const qreal gap = (width - 15.0) / 6.0;
    return i * (kStroke + gap) + gap + 1.5;
}

qreal WaveformPainter::lineHeight(int i, qreal height, double amplitude) {
    const qreal weight = 1.0 - 0.5 * std::abs(i - 2.5) / 2.5;
    return 0.2 * height + 0.6 * height * amplitude * weight;
}

void WaveformPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppColors::primaryFor(this), kStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal w = width();
    const qreal h = height();
    for (int i = 0; i < 5; ++i) {
        const qreal x = lineX(i, w);
        const qreal line = lineHeight(i, h, m_amplitude);
        // Each line is centred vertically and grows both ways; the round caps add 1.5 px at each
        // end.
        painter.drawLine(QPointF(x, (h - line) / 2), QPointF(x, (h + line) / 2));
    }
}

// ---- the bar ----

VoiceRecordOverlay::VoiceRecordOverlay(VoiceRecordService& recorder, std::function<void()> onSend,
                                       std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_recorder(&recorder)
    , m_onSend(std::move(onSend))
    , m_onCancel(std::move(onCancel))
    , m_pulse(new ClockAnimation(std::chrono::seconds(2), QEasingCurve::Linear, this))
    , m_armAnimation(new ClockAnimation(std::chrono::milliseconds(200), QEasingCurve::OutCubic, this))
    , m_hintAnimation(new ClockAnimation(std::chrono::milliseconds(150), QEasingCurve::Linear, this)) {
    setObjectName(u"voice_record_overlay"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);

    auto* mark = new CancelMark(m_armAnimation, this);
    m_cancelMark = mark;
    row->addWidget(mark);
    m_hint = new QLabel(_voiceRecordText(), this);
    m_hint->setObjectName(u"voice_record_hint"_s);
    QFont small = m_hint->font();
    small.setPixelSize(12);
    m_hint->setFont(small);
    m_hint->setStyleSheet(u"color: %1;"_s.arg(AppColors::textTertiaryFor(this).name()));
    // The label takes ownership of the effect in setGraphicsEffect, so m_hintOpacity is valid only
    // as long as the label is.
    m_hintOpacity = new QGraphicsOpacityEffect(m_hint);
    m_hintOpacity->setOpacity(1.0);
    m_hint->setGraphicsEffect(m_hintOpacity);
    // The hint starts fully visible. Without this value the first fade on arming would not begin
    // at 1, and hintOpacity() would not match the label.
    m_hintAnimation->setValue(1.0);
    connect(m_hintAnimation, &ClockAnimation::valueChanged, this,
            [this](qreal value) { m_hintOpacity->setOpacity(value); });
    row->addWidget(m_hint);
    row->addStretch(1);

    // The chip is a child of the bar, and the function runs only when the chip paints, so the
    // captured pointer is not used after the bar is gone.
    auto* chip = new TimerChip([this] { return chipOpacity(); }, this);
    m_chip = chip;
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(28, 6, 14, 6);
    m_timer = new QLabel(formatDuration(0), chip);
    m_timer->setObjectName(u"voice_record_timer"_s);
    QFont bold = m_timer->font();
    bold.setPixelSize(16);
    bold.setBold(true);
    m_timer->setFont(bold);
    m_timer->setStyleSheet(u"color: %1;"_s.arg(kRecordRed.name()));
    chipRow->addWidget(m_timer);
    row->addWidget(chip);
    row->addStretch(1);

    m_waveform = new WaveformPainter(this);
    row->addWidget(m_waveform);
    auto* send = new SendCircle(this);
    m_send = send;
    connect(send, &QAbstractButton::clicked, this, [this] {
        Haptics::mediumImpact();
        if (m_onSend)
            m_onSend();
    });
    row->addWidget(send);

    // The pulse runs as long as the bar exists.
    connect(m_pulse, &ClockAnimation::valueChanged, m_chip, qOverload<>(&QWidget::update));
    m_pulse->repeat();
    connect(&recorder, &NotifierBase::stateChanged, this, &VoiceRecordOverlay::followRecorder);
    // The signal reports later changes only; this call takes over the duration and level the
    // recorder has already reached.
    followRecorder();
}

VoiceRecordOverlay::~VoiceRecordOverlay() = default;

QString VoiceRecordOverlay::_voiceRecordText() {
    return pickText(u"Slide to cancel"_s, u"← 滑动取消"_s, u"← 左滑取消"_s);
}

QString VoiceRecordOverlay::formatDuration(int seconds) {
    // Negative input counts as 0. Minutes are not carried into hours, so 3725 seconds reads 62:05.
    const int safe = qMax(0, seconds);
    return u"%1:%2"_s.arg(safe / 60, 2, 10, QChar(u'0')).arg(safe % 60, 2, 10, QChar(u'0'));
}

QString VoiceRecordOverlay::timerText() const {
    return m_timer->text();
}

qreal VoiceRecordOverlay::pulse() const {
    // One cycle of the animation is two seconds: up over the first, down over the second.
    const qreal v = m_pulse->value();
    // At 0.25 and at 0.75 the result is 0.5, which chipOpacity() turns into 0.15. The end value 1
    // gives 0 just like the start, so the repeat shows no jump.
    return v < 0.5 ? v * 2 : 2 - v * 2;
}

qreal VoiceRecordOverlay::hintOpacity() const {
    return m_hintAnimation->value();
}

qreal VoiceRecordOverlay::cancelIndicatorSize() const {
    // The cast holds because the constructor stores nothing but a CancelMark in m_cancelMark,
    // which is typed QWidget since the class is local to this source.
    return static_cast<CancelMark*>(m_cancelMark)->diameter();
}

void VoiceRecordOverlay::followRecorder() {
    // m_recorder is a QPointer and turns null when the service is destroyed; the bar then keeps
    // its last values.
    if (!m_recorder)
        return;
    const VoiceRecordState& state = m_recorder->state();
    // The level can change many times within one second, so the label is set only when the
    // duration differs.
    if (state.duration != m_duration || m_timer->text().isEmpty()) {
        m_duration = state.duration;
        m_timer->setText(formatDuration(m_duration));
    }
    m_waveform->setAmplitude(state.amplitude);
}

void VoiceRecordOverlay::setArmed(bool armed) {
    // dragUpdate calls this for every move. Without the check, each move would start both
    // animations again.
    if (armed == m_cancelArmed)
        return;
    m_cancelArmed = armed;
    // The two run in opposite directions: the hint fades out while the mark grows, and comes back
    // when the slide is undone.
    m_armAnimation->animateTo(armed ? 1.0 : 0.0);
    m_hintAnimation->animateTo(armed ? 0.0 : 1.0);
}

void VoiceRecordOverlay::dragUpdate(qreal dx) {
    m_dragOffset += dx;
    // The sum of all moves decides, and the limit itself does not arm: -50 and then -30 gives -80,
    // still unarmed, and one more pixel to the left arms it. Sliding back to -80 or beyond disarms
    // again, so the user can change their mind before letting go.
    setArmed(m_dragOffset < kCancelThreshold);
    if (m_cancelArmed)
        Haptics::selectionClick();
}

void VoiceRecordOverlay::dragEnd() {
    // Read first, because setArmed(false) below clears the flag. The bar returns to rest whether
    // or not the slide cancels.
    const bool cancel = m_cancelArmed;
    m_dragOffset = 0;
    setArmed(false);
    // The callback comes last since it may destroy the bar; no member may be used after it.
    if (cancel && m_onCancel)
        m_onCancel();
}

void VoiceRecordOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only a left press starts a slide, and the move and release handlers ignore the mouse without
    // one. The send button handles its own presses, so no slide begins there.
    m_dragging = true;
    m_lastX = event->position().x();
    event->accept();
}

void VoiceRecordOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qreal x = event->position().x();
    const qreal dx = x - m_lastX;
    // dragUpdate takes differences, so the last position moves along with every event; otherwise
    // the same distance would be added again.
    m_lastX = x;
    if (dx != 0)
        dragUpdate(dx);
    event->accept();
}

void VoiceRecordOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The drag flag and the event are settled before dragEnd, while the bar and its members surely
    // still exist.
    m_dragging = false;
    event->accept();
    dragEnd();  // may end the bar
}

void VoiceRecordOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::surfaceFor(this));
    painter.setPen(QPen(AppColors::dividerFor(this), 1));
    // A 1 px pen centred on y = 0.5 covers exactly the top pixel row; at y = 0 half of it would
    // fall outside the widget.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

}  // namespace zuvaro::app

#include "moc_voice_record_overlay.cpp"
