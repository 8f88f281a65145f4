/*
 * Turns elapsed clock time into a frame number and paints that frame of the composition. play()
 * and showEvent() reach startTicking(), which notes the clock time and frame it starts from;
 * tick() computes the frame from those two, and setFrame() stores it, asks for a repaint and
 * reports it. paintEvent() draws what frameImage() holds, which is rendered anew when the frame or
 * the pixel size differs from the kept image. m_playing records the wish to play, the timer
 * whether ticks run, so a hidden view can be playing with its timer stopped.
 */
#include "app/shared/views/lottie_view.h"

#include "app/shared/views/lottie_composition.h"
#include "framework/clock.h"

#include <QPainter>

#include <cmath>

namespace zuvaro::app {

LottieView::LottieView(QWidget* parent) : QWidget(parent), m_timer(new ClockTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_timer, &ClockTimer::timeout, this, &LottieView::tick);
}

LottieView::~LottieView() = default;

void LottieView::setComposition(std::unique_ptr<LottieComposition> composition) {
    m_timer->stop();
    m_composition = std::move(composition);
    m_frame = 0;
    m_imageFrame = -1;
    m_image = QImage();
    // The interval only paces the ticks, since tick() reads the frame from the clock: rounding 60
    // frames a second to 17 ms adds no drift. Very high rates are held at 8 ms.
    if (m_composition)
        m_timer->setInterval(qMax(8, int(std::lround(1000.0 / m_composition->frameRate()))));
    if (m_playing)
        startTicking();
    updateGeometry();
    update();
}

void LottieView::setFit(BoxFit fit) {
    if (fit == m_fit)
        return;
    m_fit = fit;
    m_imageFrame = -1;
    update();
}

void LottieView::setBoxSize(std::optional<qreal> width, std::optional<qreal> height) {
    m_boxWidth = width;
    m_boxHeight = height;
    updateGeometry();
}

void LottieView::play() {
    if (!m_composition) {
        // With nothing loaded only the wish is kept; setComposition() sees it and starts the
        // ticks.
        m_playing = true;
        return;
    }
    if (!m_repeat && m_frame >= m_composition->totalFrames() - 1)
        setFrame(0);
    const bool changed = !m_playing;
    m_playing = true;
    startTicking();
    if (changed)
        Q_EMIT playingChanged(true);
}

void LottieView::stop() {
    m_timer->stop();
    if (m_playing) {
        m_playing = false;
        Q_EMIT playingChanged(false);
    }
}

void LottieView::startTicking() {
    if (!m_composition || !m_playing || !isVisible())
        return;
    // A new base on each start keeps time spent stopped or hidden out of the count.
    m_startMs = Clock::current().elapsedMs();
    m_startFrame = m_frame;
    m_timer->start();
}

void LottieView::tick() {
    if (!m_composition)
        return;
    const int total = m_composition->totalFrames();
    const qint64 elapsed = Clock::current().elapsedMs() - m_startMs;
    // At 30 frames a second, 500 ms give 15 frames; from start frame 50 of 60 that makes 65, which
    // wraps to 5 when repeating and ends on 59 otherwise.
    const qint64 advanced = qint64(std::floor(double(elapsed) * m_composition->frameRate() / 1000.0));
    qint64 frame = m_startFrame + advanced;
    if (m_repeat) {
        frame %= total;
    } else if (frame >= total - 1) {
        setFrame(total - 1);
        stop();
        return;
    }
    setFrame(int(frame));
}

void LottieView::setFrame(int frame) {
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
    Q_EMIT frameChanged(frame);
}

QRectF LottieView::targetRect() const {
    if (!m_composition)
        return {};
    return fittedRect(QSizeF(m_composition->size()), QRectF(rect()), m_fit);
}

const QImage& LottieView::frameImage() {
    const qreal ratio = devicePixelRatioF();
    // A 100 x 50 target at ratio 1.5 is rendered as 150 x 75 pixels; the ratio set on the image
    // makes it draw at 100 x 50 again.
    const QSize pixels = (targetRect().size() * ratio).toSize();
    if (m_imageFrame != m_frame || m_image.size() != pixels) {
        m_image = m_composition->render(m_frame, pixels);
        m_image.setDevicePixelRatio(ratio);
        m_imageFrame = m_frame;
    }
    return m_image;
}

QImage LottieView::renderedFrame() {
    if (!m_composition || rect().isEmpty())
        return {};
    return frameImage();
}

QSize LottieView::sizeHint() const {
    const QSizeF natural = m_composition ? QSizeF(m_composition->size()) : QSizeF();
    if (m_boxWidth && m_boxHeight)
        return QSizeF(*m_boxWidth, *m_boxHeight).toSize();
    // An empty natural size has no ratio to divide by, so a missing side becomes 0.
    if (natural.isEmpty())
        return QSize(qRound(m_boxWidth.value_or(0)), qRound(m_boxHeight.value_or(0)));
    if (m_boxWidth)
        return QSizeF(*m_boxWidth, *m_boxWidth * natural.height() / natural.width()).toSize();
    if (m_boxHeight)
        return QSizeF(*m_boxHeight * natural.width() / natural.height(), *m_boxHeight).toSize();
    return natural.toSize();
}

void LottieView::paintEvent(QPaintEvent*) {
    if (!m_composition)
        return;
    const QRectF target = targetRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(target.topLeft(), frameImage());
}

void LottieView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_playing && !m_timer->isActive())
        startTicking();
}

void LottieView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Keeps its place: shown again, it goes on from this frame.
    m_timer->stop();
}

}  // namespace zuvaro::app

#include "moc_lottie_view.cpp"
