/*
 * Shows a row of pictures one page at a time, with zooming, panning, page turning and vertical
 * drags. A mouse press opens a gesture, movement past the drag distance settles its kind, and
 * release ends it with a tap, a signal or an animated turn. Zoom and pan belong to the current
 * page and reset when the index changes; m_pageOffset shifts the whole row during a turn.
 * Painting, pan limits and hit testing share the same fitted rectangle, and zoom changes after
 * construction go through setZoom, apart from the reset on a page change.
 */
#include "app/shared/views/zoomable_gallery.h"

#include "app/shared/views/clock_animation.h"
#include "framework/clock.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

namespace zuvaro::app {

namespace {

constexpr int kGalleryTickMs = 16;
constexpr qreal kGallerySpinnerSize = 36;
constexpr qreal kGalleryTurnFraction = 0.2;
constexpr qreal kGalleryTurnSpeed = 600;  // px/s

// Starts fast and settles gently: half the time, t = 0.5, already gives 1 - 0.125 = 0.875 of the
// way.
qreal galleryEaseOutCubic(qreal t) {
    const qreal u = 1 - t;
    return 1 - u * u * u;
}

// Draws a picture frame with a jagged skyline and a diagonal stroke across it. All measures scale
// with the box width, except that the pen never gets thinner than 1.5: a box of 48 gives 3, a box
// of 16 gives 1.5.
void paintGalleryBrokenPicture(QPainter& painter, const QRectF& box) {
    const qreal s = box.width();
    QPen pen(Qt::white, qMax(1.5, s / 16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF frame = box.adjusted(s * 0.1, s * 0.16, -s * 0.1, -s * 0.16);
    painter.drawRoundedRect(frame, s * 0.08, s * 0.08);
    painter.drawPolyline(QList<QPointF>{{frame.left(), frame.bottom() - s * 0.12},
                                        {frame.left() + frame.width() * 0.35, frame.center().y()},
                                        {frame.left() + frame.width() * 0.6, frame.bottom() - s * 0.2},
                                        {frame.right(), frame.center().y()}});
    painter.drawLine(QPointF(box.left() + s * 0.12, box.top() + s * 0.12),
                     QPointF(box.right() - s * 0.12, box.bottom() - s * 0.12));
}

}  // namespace

ZoomableGallery::ZoomableGallery(int count, int initialIndex, QWidget* parent)
    : QWidget(parent)
    , m_animation(new ClockTimer(this))
    , m_spinner(new ClockAnimation(std::chrono::milliseconds(kSpinnerTurnMs), QEasingCurve::Linear, this)) {
    // A negative count gives an empty gallery. Its index is then 0 with no page behind it, which
    // is why methods test m_pages before using m_index.
    m_pages.resize(qMax(0, count));
    m_index = m_pages.isEmpty() ? 0 : qBound(0, initialIndex, int(m_pages.size()) - 1);
    m_animation->setInterval(kGalleryTickMs);
    connect(m_animation, &ClockTimer::timeout, this, &ZoomableGallery::onAnimationTick);
    connect(m_spinner, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Without this grab Qt delivers no pinch gestures to event().
    grabGesture(Qt::PinchGesture);
    setFocusPolicy(Qt::StrongFocus);
}

ZoomableGallery::~ZoomableGallery() = default;

void ZoomableGallery::setCurrentIndex(int index) {
    if (m_pages.isEmpty())
        return;
    index = qBound(0, index, int(m_pages.size()) - 1);
    if (index == m_index)
        return;
    m_index = index;
    // A new page opens at its fitted size, zoom 1, or at the smallest allowed zoom when that is
    // larger.
    m_zoom = m_minZoom > 1 ? m_minZoom : 1;
    m_pan = QPointF();
    m_pageOffset = 0;
    // The neighbours differ for the new index, so whether a loading page is near has to be worked
    // out again.
    updateSpinner();
    update();
    Q_EMIT currentIndexChanged(m_index);
}

void ZoomableGallery::setPicture(int index, QImage image) {
    if (index < 0 || index >= m_pages.size())
        return;
    m_pages[index].image = std::move(image);
    // Read from the stored image, since the parameter has been moved from. A null image counts as
    // a failed page.
    m_pages[index].state = m_pages[index].image.isNull() ? PageState::failed : PageState::loaded;
    updateSpinner();
    update();
}

void ZoomableGallery::setFailed(int index) {
    if (index < 0 || index >= m_pages.size())
        return;
    m_pages[index].image = QImage();
    m_pages[index].state = PageState::failed;
    updateSpinner();
    update();
}

ZoomableGallery::PageState ZoomableGallery::pageState(int index) const {
    // An index out of range reads as failed, so callers need no check of their own.
    if (index < 0 || index >= m_pages.size())
        return PageState::failed;
    return m_pages.at(index).state;
}

void ZoomableGallery::setZoomRange(qreal smallest, std::optional<qreal> largest) {
    m_minZoom = smallest;
    m_maxZoom = largest;
    // Applies the new limits to the present zoom and pan at once.
    setZoom(m_zoom);
}

qreal ZoomableGallery::maximumZoom() const {
    if (m_maxZoom)
        return *m_maxZoom;
    // Without a picture or an area there are no proportions to compare, and the divisions below
    // would have no valid sizes.
    if (m_pages.isEmpty() || m_pages.at(m_index).image.isNull() || rect().isEmpty())
        return kCoverZoomLimit;
    // Four times the size that covers the page, relative to the fitted size.
    const QSizeF source =
        QSizeF(m_pages.at(m_index).image.size()) / m_pages.at(m_index).image.devicePixelRatio();
    const qreal sx = width() / source.width();
    const qreal sy = height() / source.height();
    // On a 400x800 page a 1000x1000 picture has sx 0.4 and sy 0.8. It fits at 0.4 and covers at
    // 0.8, so with a limit of 4 the result is 4 * 0.8 / 0.4 = 8 times the fitted size.
    return kCoverZoomLimit * qMax(sx, sy) / qMin(sx, sy);
}

void ZoomableGallery::setZoom(qreal zoom, std::optional<QPointF> anchor) {
    // The upper bound is raised to m_minZoom where needed, because qBound requires a range that is
    // not reversed.
    const qreal bounded = qBound(m_minZoom, zoom, qMax(m_minZoom, maximumZoom()));
    if (anchor && m_zoom > 0) {
        // Keep the point under the anchor where it is.
        const QPointF centre = QRectF(rect()).center() + m_pan;
        const QPointF fromCentre = *anchor - centre;
        // Must run before m_zoom changes, as it needs the old value. Going from 1 to 2 with the
        // anchor 100 px right of the centre adds 100 - 200 = -100 to the pan; the point, now 200
        // px from the centre, stays under the anchor.
        m_pan += fromCentre - fromCentre * (bounded / m_zoom);
    }
    m_zoom = bounded;
    // At the picture's limits this can still shift the anchored point, as no gap may open beside a
    // picture larger than the page.
    clampPan();
    update();
}

// Applied only while drawing and hit testing. m_zoom and m_pan stay as they are, so the pan limits
// do not depend on it.
void ZoomableGallery::setPictureTransform(qreal offsetY, qreal scale) {
    m_offsetY = offsetY;
    m_scale = scale;
    update();
}

QRectF ZoomableGallery::fittedRect(int index, const QRectF& page) const {
    const QImage& image = m_pages.at(index).image;
    if (image.isNull() || page.isEmpty())
        return {};
    // Uses logical size: 2000 pixels at a device pixel ratio of 2 count as 1000.
    const QSizeF source = QSizeF(image.size()) / image.devicePixelRatio();
    const qreal scale = qMin(page.width() / source.width(), page.height() / source.height());
    const QSizeF size = source * scale;
    return QRectF(page.center().x() - size.width() / 2, page.center().y() - size.height() / 2, size.width(),
                  size.height());
}

QRectF ZoomableGallery::shownRect(int index, const QRectF& page) const {
    QRectF shown = fittedRect(index, page);
    if (shown.isEmpty())
        return shown;
    // Neighbouring pages stay at their fitted size, while the outside offset and scale below apply
    // to every page.
    const qreal zoom = index == m_index ? m_zoom : 1;
    const QPointF pan = index == m_index ? m_pan : QPointF();
    const QSizeF size = shown.size() * zoom * m_scale;
    const QPointF centre = page.center() + pan + QPointF(0, m_offsetY);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QRectF ZoomableGallery::pictureRect() const {
    if (m_pages.isEmpty())
        return {};
    return shownRect(m_index, QRectF(rect()).translated(m_pageOffset, 0));
}

void ZoomableGallery::clampPan() {
    if (m_pages.isEmpty())
        return;
    const QRectF fitted = fittedRect(m_index, QRectF(rect()));
    const QSizeF size = fitted.size() * m_zoom;
    // Half the overhang may be moved in each direction: a fitted width of 400 at zoom 2 on a 400
    // px page allows 200 px either way. A picture narrower than the page gets 0 and stays centred.
    const qreal maxX = qMax<qreal>(0, (size.width() - width()) / 2);
    const qreal maxY = qMax<qreal>(0, (size.height() - height()) / 2);
    m_pan = QPointF(qBound(-maxX, m_pan.x(), maxX), qBound(-maxY, m_pan.y(), maxY));
}

void ZoomableGallery::paintPage(QPainter& painter, int index, const QRectF& page) {
    const Page& shown = m_pages.at(index);
    switch (shown.state) {
        case PageState::loaded: {
            const QRectF target = shownRect(index, page);
            painter.drawImage(target, shown.image, QRectF(shown.image.rect()));
            break;
        }
        case PageState::loading: {
            const qreal turn = m_spinner->value();
            const QRectF box(page.center().x() - kGallerySpinnerSize / 2,
                             page.center().y() - kGallerySpinnerSize / 2 + m_offsetY, kGallerySpinnerSize,
                             kGallerySpinnerSize);
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at 90 puts the arc's beginning at the top, and subtracting the turn spins
            // it clockwise: a turn of 0.25 begins at three o'clock.
            painter.drawArc(box, int((90 - turn * 360) * 16), -270 * 16);
            break;
        }
        case PageState::failed: {
            const qreal s = m_brokenIconSize;
            paintGalleryBrokenPicture(
                painter, QRectF(page.center().x() - s / 2, page.center().y() - s / 2 + m_offsetY, s, s));
            break;
        }
    }
}

void ZoomableGallery::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF page = QRectF(rect()).translated(m_pageOffset, 0);
    for (int i = qMax(0, m_index - 1); i <= qMin(count() - 1, m_index + 1); ++i) {
        // On a 400 px page with an offset of -100, the current page sits at -100 and the next at
        // 300, so both are painted; the previous one at -500 is skipped.
        const QRectF at = page.translated((i - m_index) * width(), 0);
        if (at.intersects(QRectF(rect())))
            paintPage(painter, i, at);
    }
}

bool ZoomableGallery::isSpinning() const {
    return m_spinner->isRunning();
}

qreal ZoomableGallery::spinnerTurn() const {
    return m_spinner->value();
}

void ZoomableGallery::updateSpinner() {
    // The pages beside the current one come into sight while a page turns.
    bool loading = false;
    for (int i = qMax(0, m_index - 1); i <= qMin(count() - 1, m_index + 1); ++i)
        loading = loading || m_pages.at(i).state == PageState::loading;
    // Hiding the widget stops the spinner, so no repaints are requested for something unseen;
    // showEvent starts it again if a page is still loading.
    if (loading && isVisible()) {
        // A running spinner is left alone, because this method is called on every picture and page
        // change and a restart would disturb the turn.
        if (!m_spinner->isRunning())
            m_spinner->repeat(m_spinner->value());
    } else {
        m_spinner->stop();
    }
}

void ZoomableGallery::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSpinner();
}

void ZoomableGallery::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSpinner();
}

void ZoomableGallery::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page's proportions set both the largest zoom and the pan limits, so both are applied
    // again for the new size.
    setZoom(m_zoom);
}

void ZoomableGallery::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Catches a page turn in mid-flight. m_pageOffset keeps its value, and a paging drag carries
    // on from there.
    m_animation->stop();
    m_drag = Drag::undecided;
    m_pressPosition = event->position();
    m_lastPosition = event->position();
    m_lastMoveMs = Clock::current().elapsedMs();
    m_velocityX = 0;
    m_velocityY = 0;
    event->accept();
}

void ZoomableGallery::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag == Drag::none)
        return;
    const QPointF position = event->position();
    const QPointF delta = position - m_lastPosition;
    const qint64 now = Clock::current().elapsedMs();
    const qint64 span = now - m_lastMoveMs;
    // Two events in the same millisecond would divide by zero, so the last speed stands. A move of
    // 12 px in 16 ms gives 750 px/s.
    if (span > 0) {
        m_velocityX = delta.x() * 1000.0 / span;
        m_velocityY = delta.y() * 1000.0 / span;
    }
    m_lastMoveMs = now;
    m_lastPosition = position;
    if (m_drag == Drag::undecided) {
        const QPointF moved = position - m_pressPosition;
        // Below the drag distance the gesture stays undecided, and a release then counts as a tap.
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        // The small margin keeps rounding in a zoom of 1 from being taken for enlargement. An
        // enlarged picture pans and does not turn pages.
        if (m_zoom > 1.001)
            m_drag = Drag::panning;
        else if (std::abs(moved.x()) > std::abs(moved.y()))
            m_drag = Drag::paging;
        else {
            m_drag = Drag::vertical;
            Q_EMIT verticalDragStarted();
            // The first report carries the whole way since the press, and later ones only the step
            // since the last event, so a receiver can add them up. Returning here keeps the
            // current step from being reported twice.
            Q_EMIT verticalDragMoved(moved.y());
            return;
        }
    }
    switch (m_drag) {
        case Drag::paging: {
            // There is no page before the first or after the last, so a pull beyond either end
            // moves by a scaled step.
            const bool atEdge = (m_index == 0 && m_pageOffset + delta.x() > 0) ||
                                (m_index == count() - 1 && m_pageOffset + delta.x() < 0);
            m_pageOffset += atEdge ? delta.x() * kEdgeResistance : delta.x();
            update();
            break;
        }
        case Drag::vertical:
            Q_EMIT verticalDragMoved(delta.y());
            break;
        case Drag::panning:
            m_pan += delta;
            clampPan();
            update();
            break;
        default:
            break;
    }
}

void ZoomableGallery::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = m_drag;
    // Reset before any signal goes out, so receivers run with the gesture already over.
    m_drag = Drag::none;
    switch (drag) {
        case Drag::undecided:
            Q_EMIT tapped(pictureRect().contains(event->position()));
            break;
        case Drag::vertical:
            Q_EMIT verticalDragEnded(m_velocityY);
            break;
        case Drag::paging: {
            // On a 400 px page the turn needs more than 80 px of travel or more than 600 px/s. The
            // sign of the offset alone picks the direction: a row pulled left leads to the next
            // page.
            const bool far = std::abs(m_pageOffset) > width() * kGalleryTurnFraction ||
                             std::abs(m_velocityX) > kGalleryTurnSpeed;
            if (far && m_pageOffset < 0 && m_index < count() - 1)
                animatePageTo(-width(), m_index + 1);
            else if (far && m_pageOffset > 0 && m_index > 0)
                animatePageTo(width(), m_index - 1);
            else
                animatePageTo(0, -1);  // back, the bounce at an edge included
            break;
        }
        default:
            break;
    }
    event->accept();
}

void ZoomableGallery::animatePageTo(qreal target, int nextIndex) {
    // Starts from wherever the drag left the row, so the page does not jump on release. A
    // nextIndex of -1 means the row only slides back.
    m_animationFrom = m_pageOffset;
    m_animationTo = target;
    m_animationNextIndex = nextIndex;
    m_animationStartMs = Clock::current().elapsedMs();
    m_animation->start();
}

void ZoomableGallery::onAnimationTick() {
    // Progress comes from the clock and not from a count of ticks, so late ticks do not lengthen
    // the turn. From -100 to -400, half the time gives -100 - 300 * 0.875 = -362.5.
    const qreal t =
        qBound<qreal>(0, qreal(Clock::current().elapsedMs() - m_animationStartMs) / kPageTurnMs, 1);
    m_pageOffset = m_animationFrom + (m_animationTo - m_animationFrom) * galleryEaseOutCubic(t);
    if (t >= 1) {
        m_animation->stop();
        // At the target the next page exactly fills the widget. Clearing the offset and changing
        // the index before the repaint therefore shows no jump.
        m_pageOffset = 0;
        if (m_animationNextIndex >= 0)
            setCurrentIndex(m_animationNextIndex);
    }
    update();
}

void ZoomableGallery::wheelEvent(QWheelEvent* event) {
    const qreal steps = event->angleDelta().y() / 120.0;
    // An ignored wheel event goes on to the parent, which can use it for scrolling.
    if (steps == 0 || m_pages.isEmpty() || m_pages.at(m_index).state != PageState::loaded) {
        event->ignore();
        return;
    }
    // One wheel notch is 120 units and multiplies the zoom by 1.2, two notches by 1.44, and a
    // notch back divides by 1.2. Finer devices send fractions of a step, which the power handles
    // smoothly.
    setZoom(m_zoom * std::pow(1.2, steps), event->position());
    event->accept();
}

bool ZoomableGallery::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted)
                m_pinchStartZoom = m_zoom;
            // totalScaleFactor counts from the start of the pinch, so it multiplies the zoom held
            // at that moment: 2 with a factor of 1.5 gives 3. Using the current zoom would
            // compound the factor on every update.
            setZoom(m_pinchStartZoom * pinch->totalScaleFactor(),
                    mapFromGlobal(pinch->centerPoint().toPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace zuvaro::app

#include "moc_zoomable_gallery.cpp"
