/*
 * Lets a user place a picture behind a fixed circle and cut that circle out as PNG bytes.
 * setImageBytes() starts a decode on a worker, and its queued result fills m_image, fits it to the
 * view and moves the status to ready. From then on m_scale and m_offset alone describe the
 * placement: dragging and the wheel change them, clampPlacement() corrects them, and painting and
 * sourceCropRect() read them. crop() passes a copy of the picture and the current source rectangle
 * to a second worker job, whose queued outcome restores ready before it is signalled.
 */
#include "app/shared/widgets/avatar/avatar_crop_view.h"

#include "app/shared/widgets/avatar/progress_ring.h"
#include "framework/async.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>

namespace zuvaro::app {

namespace {

constexpr int kRingDiameter = 36;

// Runs on a worker thread. The bytes come by value because the buffer points into them for the
// whole read.
QImage decodeBytes(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture's metadata, so the sizes used for layout and
    // cropping are those of the upright picture.
    reader.setAutoTransform(true);
    return reader.read();
}

// What the worker hands back: the PNG, or why there is none.
struct CropOutput {
    QByteArray png;
    std::optional<QString> message;
    bool failed = false;
};

// Catches everything, so a failure comes back as a value: an encoding failure carries a message,
// while an exception sets failed and leaves the message empty.
CropOutput cropOnWorker(QImage image, QRectF source) {
    CropOutput output;
    try {
        output.png = AvatarCropView::cropCircle(image, source);
        if (output.png.isEmpty()) {
            output.failed = true;
            output.message = QStringLiteral("Cannot encode the cropped picture");
        }
    } catch (...) {
        output.failed = true;
    }
    return output;
}

}  // namespace

AvatarCropView::AvatarCropView(QWidget* parent)
    : QWidget(parent), m_ring(new ProgressRing(kRingDiameter, Qt::white, this)) {
    // Qt does not erase the background under this attribute, so paintEvent() has to cover the
    // whole widget, which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    m_ring->hide();
}

AvatarCropView::~AvatarCropView() = default;

// The ring is updated before the signal goes out, so a listener sees the view already in its new
// state. Setting the current status again emits nothing.
void AvatarCropView::setStatus(Status status) {
    if (status == m_status)
        return;
    m_status = status;
    m_ring->setVisible(status == Status::loading);
    Q_EMIT statusChanged(status);
}

void AvatarCropView::setImageBytes(const QByteArray& bytes) {
    // Dropping the old picture first makes cropRect() empty and painting plain black while the new
    // one loads.
    m_image = QImage();
    setStatus(Status::loading);
    fireAndForget(decode(bytes));
}

QCoro::Task<void> AvatarCropView::decode(QByteArray bytes) {
    const QPointer<AvatarCropView> self(this);
    // The view may be destroyed while the worker runs, hence the guarded pointer, which is tested
    // before this is touched again.
    QImage image = co_await QtConcurrent::run(decodeBytes, std::move(bytes));
    if (!self)
        co_return;
    // As with the crop: a decode that finishes before the await would resume inside
    // setImageBytes(); the picture always arrives on a later turn, after "loading" was seen.
    QMetaObject::invokeMethod(
        this,
        [this, image = std::move(image)]() mutable {
            if (image.isNull()) {
                setStatus(Status::nothing);
                update();
                return;
            }
            // The picture and its layout are in place before ready is announced, so a listener may
            // call crop() or read the rectangles at once.
            m_image = std::move(image);
            resetLayout();
            setStatus(Status::ready);
            update();
        },
        Qt::QueuedConnection);
}

// The frame depends on the view and picture sizes, not on the current zoom. A 1000x500 picture in
// a 400x600 view has a fit scale of 0.4, so the side is 0.8 * 0.4 * 500 = 160 and the frame starts
// at (120, 220).
QRectF AvatarCropView::cropRect() const {
    if (m_image.isNull())
        return {};
    // The frame takes 80 % of the shorter side of the picture as first fitted into the view.
    const qreal fitScale = std::min(width() / qreal(m_image.width()), height() / qreal(m_image.height()));
    const qreal side = kInitialArea * fitScale * std::min(m_image.width(), m_image.height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QRectF AvatarCropView::imageRect() const {
    return QRectF(m_offset, QSizeF(m_image.size()) * m_scale);
}

// Undoes the placement by subtracting the offset and dividing by the scale. With that picture
// freshly fitted, scale 0.4 and offset (0, 200), the frame maps to (300, 50) with a side of 400
// picture pixels.
QRectF AvatarCropView::sourceCropRect() const {
    const QRectF frame = cropRect();
    if (frame.isEmpty() || m_scale <= 0)
        return {};
    return QRectF((frame.left() - m_offset.x()) / m_scale, (frame.top() - m_offset.y()) / m_scale,
                  frame.width() / m_scale, frame.height() / m_scale);
}

// The scale at which the picture's shorter side just fills the frame: 160 / 500 = 0.32 in the same
// example.
qreal AvatarCropView::minimumScale() const {
    const QRectF frame = cropRect();
    if (m_image.isNull() || frame.isEmpty())
        return 1;
    return frame.width() / std::min(m_image.width(), m_image.height());
}

// Fits the whole picture into the view and centres it, discarding earlier panning and zooming.
void AvatarCropView::resetLayout() {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    m_scale = std::min(width() / qreal(m_image.width()), height() / qreal(m_image.height()));
    m_offset =
        QPointF((width() - m_image.width() * m_scale) / 2, (height() - m_image.height() * m_scale) / 2);
    clampPlacement();
}

void AvatarCropView::clampPlacement() {
    const QRectF frame = cropRect();
    if (frame.isEmpty())
        return;
    // The scale must be raised before the offsets are clamped: std::clamp needs its lower bound
    // not to exceed the upper, which holds once the shown picture is at least as large as the
    // frame. At 400x200 shown, x may run from 280 - 400 = -120 to 120.
    m_scale = std::max(m_scale, minimumScale());
    const QSizeF shown = QSizeF(m_image.size()) * m_scale;
    // The picture always covers the frame.
    m_offset.setX(std::clamp(m_offset.x(), frame.right() - shown.width(), frame.left()));
    m_offset.setY(std::clamp(m_offset.y(), frame.bottom() - shown.height(), frame.top()));
}

// Also allowed while cropping, because the running job holds its own picture and rectangle.
void AvatarCropView::panBy(QPointF delta) {
    if (m_status != Status::ready && m_status != Status::cropping)
        return;
    m_offset += delta;
    clampPlacement();
    update();
}

void AvatarCropView::zoomBy(qreal steps, QPointF focus) {
    if (m_status != Status::ready && m_status != Status::cropping)
        return;
    // The floor keeps the factor positive: at -20 steps the sum would be 0, which would collapse
    // the scale. Two steps forward give 1.1.
    const qreal factor = std::max(0.05, 1.0 + steps * kWheelZoomStep);
    const qreal newScale = std::max(m_scale * factor, minimumScale());
    // The picture point under the focus stays under it.
    const QPointF picturePoint = (focus - m_offset) / m_scale;
    m_scale = newScale;
    m_offset = focus - picturePoint * m_scale;
    clampPlacement();
    update();
}

void AvatarCropView::crop() {
    if (m_status != Status::ready)
        return;
    setStatus(Status::cropping);
    fireAndForget(runCrop(m_image, sourceCropRect()));
}

QCoro::Task<void> AvatarCropView::runCrop(QImage image, QRectF source) {
    const QPointer<AvatarCropView> self(this);
    CropOutput output = co_await QtConcurrent::run(cropOnWorker, std::move(image), source);
    if (!self)
        co_return;
    // A worker that finishes before the await resumes the coroutine inside crop() itself; the
    // outcome always reaches the caller on a later turn of the event loop instead, so a caller
    // never sees its answer before crop() has returned.
    QMetaObject::invokeMethod(
        this,
        [this, output = std::move(output)] {
            // Ready comes before the outcome signal, so a handler of either signal can start
            // another crop straight away.
            setStatus(Status::ready);
            if (output.failed)
                Q_EMIT cropFailed(CropError{output.message});
            else
                Q_EMIT cropped(output.png);
        },
        Qt::QueuedConnection);
}

QByteArray AvatarCropView::cropCircle(const QImage& image, const QRectF& source) {
    // The output keeps the picture's own resolution, one pixel per source pixel, rounded and never
    // below 1. A source width of 400.4 gives 400.
    const int side = std::max(1, int(std::lround(source.width())));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the clip leaves the corners unpainted, so they
    // need clearing here.
    out.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        painter.setClipPath(circle);
        painter.drawImage(QRectF(0, 0, side, side), image, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "PNG"))
        return {};
    return png;
}

void AvatarCropView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    resetLayout();
}

void AvatarCropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(imageRect(), m_image);
    // The dimming is the view's rectangle minus the circle, laid over the picture, so the inside
    // of the circle keeps its full brightness.
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath circle;
    circle.addEllipse(cropRect());
    QColor mask(Qt::black);
    mask.setAlphaF(float(kMaskOpacity));
    painter.fillPath(outside.subtracted(circle), mask);
}

void AvatarCropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void AvatarCropView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragFrom)
        return;
    const QPointF now = event->position();
    panBy(now - *m_dragFrom);
    // Moving the start point along makes each delta the distance since the last event, so movement
    // is not counted twice.
    m_dragFrom = now;
}

void AvatarCropView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        setCursor(Qt::OpenHandCursor);
    }
}

void AvatarCropView::wheelEvent(QWheelEvent* event) {
    // Turns smaller than one notch divide to 0 and count as a single step by their sign: 240 gives
    // 2, 60 gives 1 and -60 gives -1.
    const int notches = event->angleDelta().y() / 120;
    const qreal steps = notches != 0 ? notches
                                     : (event->angleDelta().y() > 0   ? 1
                                        : event->angleDelta().y() < 0 ? -1
                                                                      : 0);
    if (steps != 0)
        zoomBy(steps, event->position());
    event->accept();
}

}  // namespace zuvaro::app

#include "moc_avatar_crop_view.cpp"
