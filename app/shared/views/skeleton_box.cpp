/*
 * Paints a single placeholder shape and supplies the two theme-dependent greys that ShimmerLoading
 * also uses. The constructor turns the width, height and circle flag into size constraints, and
 * sizeHint() and paintEvent() follow the same choice.
 */
#include "app/shared/views/skeleton_box.h"

#include "app/core/theme/app_colors.h"

#include <QPainter>

namespace zuvaro::app {

SkeletonBox::SkeletonBox(std::optional<int> width, int height, bool circle, QWidget* parent)
    : QWidget(parent), m_width(width), m_height(height), m_circle(circle) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_circle) {
        setFixedSize(height, height);  // the width is ignored
    } else if (m_width) {
        setFixedSize(*m_width, height);
    } else {
        // With no width given the parent's layout decides it; the hint then reports a width of 0
        // and the expanding policy claims the free space.
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSize SkeletonBox::sizeHint() const {
    if (m_circle)
        return QSize(m_height, m_height);
    return QSize(m_width.value_or(0), m_height);
}

// The widget passed in only serves to find the brightness in force, so a caller of another class
// gets matching colours.
QColor SkeletonBox::baseColor(const QWidget* context) {
    return QColor::fromRgba(AppColors::brightnessOf(context) == Brightness::dark ? 0xFF424242 : 0xFFE0E0E0);
}

QColor SkeletonBox::highlightColor(const QWidget* context) {
    return QColor::fromRgba(AppColors::brightnessOf(context) == Brightness::dark ? 0xFF616161 : 0xFFF5F5F5);
}

void SkeletonBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(baseColor(this));
    if (m_circle)
        painter.drawEllipse(QRectF(0, 0, m_height, m_height));
    else
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

}  // namespace zuvaro::app

#include "moc_skeleton_box.cpp"
