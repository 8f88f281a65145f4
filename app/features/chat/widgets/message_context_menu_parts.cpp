// The pieces of the message context menu: the backdrop blur, the cards, the reaction and "+"
// buttons, the action rows and their icons.
#include "app/features/chat/widgets/message_context_menu_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/visible_lottie.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace zuvaro::app {

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxesForGauss(qreal sigma) {
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One box pass along rows (or columns, with the strides swapped), edges clamped.
void boxPass(const QRgb* source, QRgb* target, int lines, int length, int lineStride, int step, int radius) {
    if (radius <= 0) {
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < length; ++i)
                target[line * lineStride + i * step] = source[line * lineStride + i * step];
        return;
    }
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const QRgb* in = source + line * lineStride;
        QRgb* out = target + line * lineStride;
        const auto at = [&](int i) { return in[std::clamp(i, 0, length - 1) * step]; };
        int a = 0, r = 0, g = 0, b = 0;
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = at(i);
            a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            out[i * step] = qRgba(r / window, g / window, b / window, a / window);
            const QRgb add = at(i + radius + 1);
            const QRgb drop = at(i - radius);
            a += qAlpha(add) - qAlpha(drop);
            r += qRed(add) - qRed(drop);
            g += qGreen(add) - qGreen(drop);
            b += qBlue(add) - qBlue(drop);
        }
    }
}

}  // namespace

QImage blurMenuBackdrop(const QImage& image, qreal sigma) {
    if (image.isNull() || sigma < 0.5)
        return image;
    // Reduce first: the passes then stay short, and a smooth scale back hides the steps.
    const int factor = sigma >= 6 ? 4 : (sigma >= 3 ? 2 : 1);
    const QSize full = image.size();
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = small.devicePixelRatio();
    small.setDevicePixelRatio(1);
    if (factor > 1)
        small = small.scaled(std::max(1, full.width() / factor), std::max(1, full.height() / factor),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const qreal reduced = sigma * ratio / factor;
    const int width = small.width();
    const int height = small.height();
    QImage scratch(small.size(), small.format());
    auto* data = reinterpret_cast<QRgb*>(small.bits());
    auto* temp = reinterpret_cast<QRgb*>(scratch.bits());
    const int stride = int(small.bytesPerLine() / 4);
    for (const int box : boxesForGauss(reduced)) {
        const int radius = (box - 1) / 2;
        boxPass(data, temp, height, width, stride, 1, radius);
        boxPass(temp, data, width, height, 1, stride, radius);
    }
    QImage result = factor > 1 ? small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : small;
    result.setDevicePixelRatio(ratio);
    return result;
}

void drawMessageMenuIcon(QPainter& painter, const QRectF& box, MessageMenuAction action,
                         const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (action) {
        case MessageMenuAction::reply:
            path.moveTo(10, 5);
            path.lineTo(4, 11);
            path.lineTo(10, 17);
            path.moveTo(4, 11);
            path.cubicTo(12, 11, 20, 11, 20, 19);
            break;
        case MessageMenuAction::copy:
            path.addRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            path.moveTo(16, 5);
            path.lineTo(16, 4);
            path.lineTo(5, 4);
            path.lineTo(5, 17);
            path.lineTo(6, 17);
            break;
        case MessageMenuAction::translate:
            path.moveTo(3, 6);
            path.lineTo(13, 6);
            path.moveTo(8, 4);
            path.lineTo(8, 6);
            path.moveTo(11, 6);
            path.cubicTo(10, 11, 7, 14, 4, 15);
            path.moveTo(6, 9);
            path.cubicTo(7, 12, 9, 14, 12, 15);
            path.moveTo(12, 20);
            path.lineTo(16, 10);
            path.lineTo(20, 20);
            path.moveTo(13.5, 17);
            path.lineTo(18.5, 17);
            break;
        case MessageMenuAction::forward:
            path.moveTo(14, 5);
            path.lineTo(20, 11);
            path.lineTo(14, 17);
            path.moveTo(20, 11);
            path.cubicTo(12, 11, 4, 11, 4, 19);
            break;
        case MessageMenuAction::favorite:
            path.moveTo(12, 20);
            path.cubicTo(4, 14, 2, 10, 4, 7);
            path.cubicTo(6, 4, 10, 4, 12, 8);
            path.cubicTo(14, 4, 18, 4, 20, 7);
            path.cubicTo(22, 10, 20, 14, 12, 20);
            break;
        case MessageMenuAction::saveAs:
            path.addRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
            path.addRect(QRectF(8, 4, 8, 5));
            path.addRect(QRectF(7, 13, 10, 7));
            break;
        case MessageMenuAction::showInFolder:
            path.moveTo(3, 7);
            path.lineTo(3, 19);
            path.lineTo(21, 19);
            path.lineTo(21, 8);
            path.lineTo(11, 8);
            path.lineTo(9, 5);
            path.lineTo(3, 5);
            path.closeSubpath();
            break;
        case MessageMenuAction::openFile:
            path.moveTo(11, 4);
            path.lineTo(4, 4);
            path.lineTo(4, 20);
            path.lineTo(20, 20);
            path.lineTo(20, 13);
            path.moveTo(14, 4);
            path.lineTo(20, 4);
            path.lineTo(20, 10);
            path.moveTo(20, 4);
            path.lineTo(11, 13);
            break;
        case MessageMenuAction::edit:
            path.moveTo(4, 20);
            path.lineTo(4, 16);
            path.lineTo(15, 5);
            path.lineTo(19, 9);
            path.lineTo(8, 20);
            path.closeSubpath();
            path.moveTo(13, 7);
            path.lineTo(17, 11);
            break;
        case MessageMenuAction::revoke:
            path.moveTo(9, 4);
            path.lineTo(4, 9);
            path.lineTo(9, 14);
            path.moveTo(4, 9);
            path.lineTo(14, 9);
            path.cubicTo(18, 9, 20, 12, 20, 14.5);
            path.cubicTo(20, 17, 18, 20, 14, 20);
            path.lineTo(8, 20);
            break;
        case MessageMenuAction::pin:
            path.moveTo(9, 3);
            path.lineTo(15, 3);
            path.moveTo(10, 3);
            path.lineTo(10, 10);
            path.lineTo(6, 14);
            path.lineTo(18, 14);
            path.lineTo(14, 10);
            path.lineTo(14, 3);
            path.moveTo(12, 14);
            path.lineTo(12, 21);
            break;
        case MessageMenuAction::select:
            path.addEllipse(QPointF(12, 12), 8.5, 8.5);
            path.moveTo(8, 12);
            path.lineTo(11, 15);
            path.lineTo(16, 9);
            break;
        case MessageMenuAction::delete_:
            path.moveTo(4, 6);
            path.lineTo(20, 6);
            path.moveTo(9, 6);
            path.lineTo(9, 3.5);
            path.lineTo(15, 3.5);
            path.lineTo(15, 6);
            path.moveTo(6, 6);
            path.lineTo(7, 20);
            path.lineTo(17, 20);
            path.lineTo(18, 6);
            path.moveTo(10, 10);
            path.lineTo(10, 16);
            path.moveTo(14, 10);
            path.lineTo(14, 16);
            break;
    }
    painter.drawPath(path);
    painter.restore();
}

MessageMenuCard::MessageMenuCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(kShadow, kShadow, kShadow, kShadow);
}

void MessageMenuCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(contentsRect());
    // A soft shadow: a few widening translucent outlines below the card.
    painter.setPen(Qt::NoPen);
    for (int i = kShadow; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
    }
    painter.setBrush(AppColors::cardFor(this));
    painter.drawRoundedRect(card, 8, 8);
}

void MessageMenuCard::mousePressEvent(QMouseEvent*) {}

MessageReactionButton::MessageReactionButton(const QString& emoji, const QString& animationPath,
                                             QWidget* parent)
    : QAbstractButton(parent), m_emoji(emoji) {
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(emoji);
    auto* animation = new VisibleLottie(animationPath, kBox, kBox, this);
    animation->setAttribute(Qt::WA_TransparentForMouseEvents);
    animation->setGeometry(0, 0, kBox, kBox);
}

void MessageReactionButton::paintEvent(QPaintEvent*) {
    if (!isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.08));
    painter.drawEllipse(QRectF(rect()));
}

MessageMenuPlusButton::MessageMenuPlusButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(MessageReactionButton::kBox, MessageReactionButton::kBox);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("+"));
}

void MessageMenuPlusButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(4, 4, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::inputBackgroundFor(this));
    painter.drawEllipse(circle);
    painter.setPen(QPen(AppColors::textSecondaryFor(this), 1.8, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = circle.center();
    painter.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
    painter.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
}

MessageMenuRow::MessageMenuRow(MessageMenuAction action, const QString& label, bool separatorAbove,
                               bool separatorBelow, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(action)
    , m_separatorAbove(separatorAbove)
    , m_separatorBelow(separatorBelow) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("message_menu_") + messageMenuLabelKey(action));
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    setFont(labelFont);
}

QSize MessageMenuRow::sizeHint() const {
    return {220, kHeight};
}

void MessageMenuRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MessageMenuRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MessageMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isDestructive() ? QColor(0xFF, 0x3B, 0x30) : AppColors::textPrimaryFor(this);
    if (m_hovered || isDown()) {
        painter.fillRect(rect(), AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.06));
    }
    const QColor line = AppColors::dividerFor(this);
    painter.setPen(QPen(line, 0.5));
    if (m_separatorAbove)
        painter.drawLine(QPointF(kSeparatorInset, 0.25), QPointF(width() - kSeparatorInset, 0.25));
    if (m_separatorBelow)
        painter.drawLine(QPointF(kSeparatorInset, height() - 0.25),
                         QPointF(width() - kSeparatorInset, height() - 0.25));
    const int left = 14;
    const QRectF icon(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    drawMessageMenuIcon(painter, icon, m_action, ink);
    painter.setPen(ink);
    painter.setFont(font());
    const QRect label(left + kIconSize + kIconGap, 0, width() - left - kIconSize - kIconGap - 12, height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}

}  // namespace zuvaro::app
