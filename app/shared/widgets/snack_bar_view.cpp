/*
 * Paints one snack bar and lays out its message. The background and icon are drawn in paintEvent,
 * while a child QLabel shows the text as rich text. The constructor takes font, text colour and
 * line height from the theme once, and nothing here reads them again. heightForWidth tells a
 * parent how tall the bar must be, and layoutContent places the label on each resize; both must
 * subtract the same paddings, icon and gap, or the text wraps differently from what was measured.
 */
#include "app/shared/widgets/snack_bar_view.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 14;
const QColor kForeground = QColor::fromRgba(0xFFFFFFFF);

// The message as rich text, so that the line height follows the theme; the message itself is
// escaped and keeps its line breaks.
QString messageHtml(const QString& message, const TextStyle& style) {
    // The message is filled in last, so a %1 typed by a user stays as it is. The height is a
    // factor turned into a percentage: 1.4 gives 140%.
    return QStringLiteral("<p style=\"margin:0; white-space:pre-wrap; line-height:%1%;\">%2</p>")
        .arg(qRound(style.height * 100))
        .arg(message.toHtmlEscaped());
}

void drawIcon(QPainter& painter, const QRectF& box, SnackBarType type) {
    // Outlined icons on a 24-unit grid, scaled into the box.
    painter.save();
    painter.translate(box.topLeft());
    // Every coordinate below is in grid units. In a 20 pixel box the scale is 20/24, so the 2.0
    // pen comes out about 1.67 pixels wide.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(kForeground, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Filled without a pen, since the outline would add to the 1.3 radius; restore brings the
    // outline pen back for the next stroke.
    const auto dot = [&painter](QPointF centre) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(kForeground);
        painter.drawEllipse(centre, 1.3, 1.3);
        painter.restore();
    };
    switch (type) {
        case SnackBarType::info:
            painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            painter.drawLine(QPointF(12, 11), QPointF(12, 17));
            dot(QPointF(12, 7.5));
            break;
        case SnackBarType::success:
            painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            painter.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.6, 15.4), QPointF(16.5, 9.2)}));
            break;
        case SnackBarType::warning: {
            QPainterPath triangle;
            triangle.moveTo(12, 3);
            triangle.lineTo(22, 20.5);
            triangle.lineTo(2, 20.5);
            triangle.closeSubpath();
            painter.drawPath(triangle);
            painter.drawLine(QPointF(12, 9.5), QPointF(12, 14.5));
            dot(QPointF(12, 17.5));
            break;
        }
        case SnackBarType::error:
            painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            painter.drawLine(QPointF(12, 7), QPointF(12, 13));
            dot(QPointF(12, 16.5));
            break;
    }
    painter.restore();
}

}  // namespace

SnackBarView::SnackBarView(const QString& message, SnackBarType type, QWidget* parent)
    : QWidget(parent), m_message(message), m_type(type), m_label(new QLabel(this)) {
    const TextStyle style = AppTheme::forBrightness(AppColors::brightnessOf(parent)).snackBar.contentText;
    m_lineHeight = style.height;
    // Leaves the corners outside the rounded rectangle see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(message);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    palette.setColor(QPalette::Text, style.color);
    m_label->setPalette(palette);
    // Style sheets of the page must not restyle the bar's text.
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(style.color.name()));
    m_label->setFont(style.font());
    m_label->setTextFormat(Qt::RichText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_label->setText(messageHtml(message, style));
    // Without text the label is hidden and both layout methods count its height as 0, so the bar
    // is 20 + 2 * 14 = 48 pixels tall.
    m_label->setVisible(!message.isEmpty());
}

QRect SnackBarView::iconRect() const {
    return QRect(kHorizontalPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

int SnackBarView::heightForWidth(int width) const {
    // A width of 360 leaves 360 - 32 - 20 - 12 = 296 for the text. At 64 or less nothing is left,
    // and the height falls back to that of the icon.
    const int textWidth = width - 2 * kHorizontalPadding - kIconSize - kIconGap;
    const int textHeight = m_message.isEmpty() || textWidth <= 0 ? 0 : m_label->heightForWidth(textWidth);
    return qMax(kIconSize, textHeight) + 2 * kVerticalPadding;
}

QSize SnackBarView::sizeHint() const {
    // Without a parent there is no width to fill, so a fixed one stands in.
    const int width = parentWidget() != nullptr ? parentWidget()->width() : 360;
    return QSize(width, heightForWidth(width));
}

void SnackBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void SnackBarView::layoutContent() {
    const int left = kHorizontalPadding + kIconSize + kIconGap;
    const int textWidth = qMax(0, width() - left - kHorizontalPadding);
    const int textHeight = m_message.isEmpty() ? 0 : m_label->heightForWidth(textWidth);
    // Rich text puts a line's extra height below it; half of it moves above, as the theme's
    // text styles spread it.
    const int leading = qRound(m_label->fontMetrics().lineSpacing() * (m_lineHeight - 1.0) / 2.0);
    // With a line spacing of 20 and a height factor of 1.5 the extra is 10 pixels, so the label
    // moves down by 5 from its centred place.
    m_label->setGeometry(left, (height() - textHeight) / 2 + leading, textWidth, textHeight);
}

void SnackBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppSnackBar::backgroundFor(m_type));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    drawIcon(painter, iconRect(), m_type);
}

}  // namespace zuvaro::app

#include "moc_snack_bar_view.cpp"
