/*
 * Draws the membership ring around an avatar widget and sizes the frame to fit it. `ringsFor`
 * derives the measures from level, size and shape; `relayout` uses them to fix the frame's size,
 * place the child and set the shadow, and `paintRings` uses them to paint. Level is the one input
 * that can change after construction, and `setLevel` then runs `relayout` again. The ring comes
 * from a pixmap cached under its look, while the avatar is a child widget that paints itself on
 * top.
 */
#include "app/features/vip/widgets/vip_avatar_frame.h"

#include "app/core/theme/app_colors.h"
#include "app/features/vip/widgets/vip_shadow.h"

#include <QConicalGradient>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <array>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The four colours of the sweep, in turn order.
std::array<QRgb, 4> sweepColors(VipClass vipClass) {
    if (vipClass == VipClass::svip) {
        return {0xFFFFE7A8, 0xFFB9852D, 0xFFFFF4C8, 0xFFD4A245};
    }
    return {0xFFDDE4EE, 0xFF8EA1B7, 0xFFF5F7FA, 0xFF9AAABD};
}

// The hue is the second colour of the class's sweep, at 16% opacity.
QColor shadowColor(VipClass vipClass) {
    QColor color = QColor::fromRgba(vipClass == VipClass::svip ? 0xFFB9852D : 0xFF8EA1B7);
    color.setAlphaF(0.16f);
    return color;
}

QPainterPath shapeOf(const QRectF& box, qreal radius, bool circle) {
    QPainterPath path;
    if (circle) {
        path.addEllipse(box);
    } else {
        path.addRoundedRect(box, radius, radius);
    }
    return path;
}

// Holds what changes the picture. The measures left out (separator side and radius, outer radius)
// follow from those listed when the rings come from `ringsFor`; a new independent measure would
// have to be added here, or two looks would share one pixmap.
QString ringKey(VipClass vipClass, const VipAvatarFrame::Rings& rings, const QColor& fill, qreal ratio) {
    return u"vip_ring|%1|%2|%3|%4|%5|%6|%7"_s.arg(int(vipClass))
        .arg(rings.outerSide)
        .arg(rings.ringWidth)
        .arg(rings.avatarRadius)
        .arg(rings.circle)
        .arg(fill.rgba(), 0, 16)
        .arg(ratio);
}

// Rounds up so that nothing is cut off, but first takes off a tiny amount, so that a sum such as
// 60.0000000001 stays 60 instead of becoming 61.
int wholePixels(qreal length) {
    return qCeil(length - 1e-9);
}

}  // namespace

VipAvatarFrame::Rings VipAvatarFrame::ringsFor(qint64 level, qreal size, std::optional<qreal> ringWidth,
                                               std::optional<qreal> borderRadius, bool isCircle) {
    const VipClass vipClass = vipClassOf(level);
    Rings rings;
    rings.circle = isCircle;
    if (vipClass == VipClass::none) {
        rings.outerSide = size;
        rings.separatorSide = size;
        // Without a class the ring has no width, so the outer box, the separator and the avatar
        // coincide.
        rings.avatarRadius = isCircle ? size / 2 : qMin(borderRadius.value_or(0.22 * size), 0.28 * size);
        rings.outerRadius = rings.avatarRadius;
        rings.separatorRadius = rings.avatarRadius;
        return rings;
    }
    rings.ringWidth = ringWidth.value_or(vipClass == VipClass::svip ? 6 : 5);
    // The cap holds for a given radius too. An SVIP rounded square of size 48 with nothing given
    // has radius min(10.56, 13.44) = 10.56, outer side 60, outer radius 16.56, separator side 51
    // and separator radius 12.06; a given radius of 20 would become 13.44.
    rings.avatarRadius = isCircle ? size / 2 : qMin(borderRadius.value_or(0.22 * size), 0.28 * size);
    rings.outerSide = size + 2 * rings.ringWidth;
    rings.outerRadius = isCircle ? rings.outerSide / 2 : rings.ringWidth + rings.avatarRadius;
    rings.separatorSide = size + 3;
    rings.separatorRadius = isCircle ? rings.separatorSide / 2 : rings.avatarRadius + 1.5;
    return rings;
}

VipAvatarFrame::VipAvatarFrame(qint64 level, qreal size, QWidget* child, std::optional<qreal> ringWidth,
                               std::optional<qreal> borderRadius, bool isCircle, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
    , m_size(size)
    , m_ringWidth(ringWidth)
    , m_borderRadius(borderRadius)
    , m_circle(isCircle)
    , m_child(child) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_child) {
        // `setParent` hides a widget, so the child must be shown again. Adoption also has to come
        // before `relayout`, which places the child in the frame's own coordinates.
        m_child->setParent(this);
        m_child->show();
    }
    relayout();
}

VipAvatarFrame::~VipAvatarFrame() = default;

QWidget* VipAvatarFrame::wrap(qint64 level, qreal size, QWidget* child, std::optional<qreal> ringWidth,
                              std::optional<qreal> borderRadius, bool isCircle, QWidget* parent) {
    // No frame is made here and `parent` goes unused, so the child keeps the parent it had. If the
    // level rises later, the caller has to wrap the avatar again, as there is no frame to call
    // `setLevel` on.
    if (vipClassOf(level) == VipClass::none) {
        return child;
    }
    return new VipAvatarFrame(level, size, child, ringWidth, borderRadius, isCircle, parent);
}

void VipAvatarFrame::setLevel(qint64 level) {
    if (level != m_level) {
        m_level = level;
        relayout();
    }
}

VipAvatarFrame::Rings VipAvatarFrame::rings() const {
    return ringsFor(m_level, m_size, m_ringWidth, m_borderRadius, m_circle);
}

void VipAvatarFrame::relayout() {
    const VipClass vipClass = vipClassOf(m_level);
    const Rings r = rings();
    if (vipClass == VipClass::none) {
        // Only the avatar, at its own size.
        if (m_shadow) {
            m_shadow->setStyle(std::nullopt);
        }
        // A child without a layout may hint an invalid size of -1 × -1, which is raised to 0 × 0,
        // counts as empty and falls back to `m_size`. A missing child takes the same path.
        const QSize own = m_child ? m_child->sizeHint().expandedTo(QSize(0, 0)) : QSize();
        const QSize box = own.isEmpty() ? QSize(wholePixels(m_size), wholePixels(m_size)) : own;
        setFixedSize(box);
        if (m_child) {
            m_child->setGeometry(QRect(QPoint(0, 0), box));
        }
    } else {
        const int side = wholePixels(r.outerSide);
        setFixedSize(side, side);
        if (m_child) {
            const int inner = wholePixels(m_size);
            // Size 48 with a ring of 6 gives side 60, inner 48 and offset 6. Integer division
            // leaves the spare pixel of an odd difference at the right and bottom.
            const int offset = (side - inner) / 2;
            m_child->setGeometry(offset, offset, inner, inner);
        }
        if (!m_shadow) {
            m_shadow = new VipShadowEffect(this);
            setGraphicsEffect(m_shadow);
        }
        VipShadowStyle style;
        // The shadow takes the unrounded side, the same one the ring is painted with.
        style.size = QSizeF(r.outerSide, r.outerSide);
        style.radius = r.circle ? r.outerSide / 2 : r.outerRadius;
        style.color = shadowColor(vipClass);
        style.offset = QPointF(0, 4);
        style.blurRadius = 12;
        m_shadow->setStyle(style);
    }
    updateGeometry();
    update();
}

void VipAvatarFrame::paintRings(QPainter& painter, qint64 level, const Rings& rings,
                                const QColor& separatorFill) {
    const VipClass vipClass = vipClassOf(level);
    if (vipClass == VipClass::none) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QString key = ringKey(vipClass, rings, separatorFill, ratio);
    QPixmap ring;
    if (!QPixmapCache::find(key, &ring)) {
        // The image is sized in physical pixels: side 60 at ratio 1.5 needs 90. Setting the ratio
        // before the painter starts lets the drawing below stay in logical units.
        const int pixels = qCeil(rings.outerSide * ratio);
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        {
            // The enclosing block ends this painter before the image is moved into the pixmap.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF outer(0, 0, rings.outerSide, rings.outerSide);
            // One turn from 3 o'clock, clockwise; Qt's conical gradient runs the other way.
            QConicalGradient sweep(outer.center(), 0);
            const std::array<QRgb, 4> colors = sweepColors(vipClass);
            for (int i = 0; i < 4; ++i) {
                // Positions run backwards to turn the sweep clockwise: the first colour sits at 1,
                // the second at 2/3, the third at 1/3 and the last at 0. First and last therefore
                // meet in a hard edge at 3 o'clock.
                sweep.setColorAt(1.0 - i / 3.0, QColor::fromRgba(colors[i]));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(sweep);
            p.drawPath(shapeOf(outer, rings.outerRadius, rings.circle));

            const qreal inset = (rings.outerSide - rings.separatorSide) / 2;
            const QRectF separator(inset, inset, rings.separatorSide, rings.separatorSide);
            // Painted over the middle of the gradient shape, leaving its rim as the ring. With
            // outer side 60 and separator side 51 the inset is 4.5, so 4.5 of the ring's 6 stay
            // coloured.
            p.setBrush(separatorFill);
            p.drawPath(shapeOf(separator, rings.separatorRadius, rings.circle));
            // The 2-wide white border inside the separator's box.
            QColor white(Qt::white);
            white.setAlphaF(0.96f);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(white, 2));
            // A pen is centred on its path, so moving the path in by half the pen width keeps the
            // border within the separator, and the radius shrinks by the same 1 to stay
            // concentric.
            p.drawPath(shapeOf(separator.adjusted(1, 1, -1, -1), rings.separatorRadius - 1, rings.circle));
        }
        ring = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, ring);
    }
    painter.drawPixmap(QPointF(0, 0), ring);
}

void VipAvatarFrame::paintEvent(QPaintEvent*) {
    if (vipClassOf(m_level) == VipClass::none) {
        return;
    }
    QPainter painter(this);
    // The background colour is part of the cache key, so a changed background gets its own ring.
    paintRings(painter, m_level, rings(), AppColors::backgroundFor(this));
}

bool VipAvatarFrame::event(QEvent* event) {
    // The child's own size decides the box below level 1.
    if (event->type() == QEvent::LayoutRequest && vipClassOf(m_level) == VipClass::none) {
        // The frame has no layout object, so it answers a changed child hint itself. With a ring
        // the box depends on `m_size` alone and the request needs no work.
        relayout();
    }
    return QWidget::event(event);
}

QSize VipAvatarFrame::sizeHint() const {
    if (vipClassOf(m_level) == VipClass::none) {
        // `relayout` has already fixed this size from the child's hint.
        return size();
    }
    const int side = wholePixels(rings().outerSide);
    return QSize(side, side);
}

QSize VipAvatarFrame::minimumSizeHint() const {
    return sizeHint();
}

}  // namespace zuvaro::app

#include "moc_vip_avatar_frame.cpp"
