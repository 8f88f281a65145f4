/*
 * Keeps a zoom scale and an offset of the picture's centre, and derives the child image widget's
 * geometry from those two alone. The wheel, the pinch and a drag change them and then call
 * layoutPicture, the one place that moves the image. Press, move and release share a small state:
 * a press starts a possible tap, moving too far turns it into a drag for good, and the release
 * reports the tap or a sideways swipe.
 */
#include "app/shared/views/zoomable_picture_page.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zuvaro::app {

namespace {

// Moves shorter than this are still a tap.
constexpr qreal kZoomableTapSlop = 8;

}  // namespace

ZoomablePicturePage::ZoomablePicturePage(const QString& url, CachedImageOptions options, QWidget* parent)
    : QWidget(parent), m_image(new CachedNetworkImage(url, std::move(options), this)) {
    // The page takes the pointer: taps, drags and the wheel are its own.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    layoutPicture();
}

void ZoomablePicturePage::zoomTo(qreal scale, QPointF anchor) {
    const qreal next = std::clamp(scale, kMinScale, kMaxScale);
    // At a limit the clamp gives back the current scale, so further wheel steps neither shift the
    // picture nor lay it out again.
    if (qFuzzyCompare(next, m_scale)) {
        return;
    }
    // Keep the picture's point under the anchor where it is.
    const QPointF centre = QPointF(width(), height()) / 2 + m_offset;
    // In a page 400 wide with no offset, zooming from 1 to 2 at x 300 adds (300 - 200) * (1 - 2) =
    // -100. The centre moves to 100, and the point that was 100 right of it is now 200 right,
    // still at 300.
    m_offset += (anchor - centre) * (1 - next / m_scale);
    m_scale = next;
    layoutPicture();
}

void ZoomablePicturePage::resetZoom() {
    m_scale = 1;
    m_offset = {};
    layoutPicture();
}

void ZoomablePicturePage::layoutPicture() {
    const QSizeF size = QSizeF(this->size()) * m_scale;
    const QPointF centre = QPointF(width(), height()) / 2 + m_offset;
    m_image->setGeometry(QRectF(centre - QPointF(size.width(), size.height()) / 2, size).toRect());
}

void ZoomablePicturePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Decoded once at the page's size; zooming scales that picture.
    m_image->setDecodeSize(size());
    layoutPicture();
}

bool ZoomablePicturePage::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomTo(m_scale * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomablePicturePage::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        // The factor is exponential so that equal turns up and down cancel out: a delta of 120
        // multiplies by about 1.2 and -120 divides by the same.
        zoomTo(m_scale * std::pow(1.0015, delta), event->position());
    }
    event->accept();
}

void ZoomablePicturePage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QWidget::mousePressEvent(event);
    }
    m_pressed = true;
    m_dragged = false;
    m_pressAt = m_lastAt = event->position();
    event->accept();
}

void ZoomablePicturePage::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) {
        return QWidget::mouseMoveEvent(event);
    }
    if ((event->position() - m_pressAt).manhattanLength() > kZoomableTapSlop) {
        // Stays set until the next press, so a pointer that wanders back to its start is not taken
        // for a tap.
        m_dragged = true;
    }
    if (m_dragged && m_scale > 1) {
        m_offset += event->position() - m_lastAt;
        layoutPicture();
    }
    // Updated before the drag begins too, so the picture does not jump by the slop distance on the
    // first panned move.
    m_lastAt = event->position();
    event->accept();
}

void ZoomablePicturePage::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed || event->button() != Qt::LeftButton) {
        return QWidget::mouseReleaseEvent(event);
    }
    m_pressed = false;
    event->accept();
    if (!m_dragged) {
        Q_EMIT tapped();
        return;
    }
    const QPointF moved = event->position() - m_pressAt;
    // A page 400 wide needs more than 80 pixels sideways, and more sideways than up or down. A
    // zoomed picture was panned by the same drag, so it reports no swipe.
    if (m_scale <= 1 && std::abs(moved.x()) > width() / 5.0 && std::abs(moved.x()) > std::abs(moved.y())) {
        Q_EMIT swiped(moved.x() < 0 ? 1 : -1);
    }
}

}  // namespace zuvaro::app

#include "moc_zoomable_picture_page.cpp"
