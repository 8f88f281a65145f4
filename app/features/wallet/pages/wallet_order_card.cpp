/*
 * Paints one top-up order as a card that can be dragged left to dismiss it. A press records where
 * the drag began, moves turn the pointer's path into an offset, and the release either springs the
 * offset back to 0 or slides the card out while its height collapses. The widget itself stays in
 * place: the offset shifts what is painted. The card reports the end of the collapse and leaves
 * its own removal to the owner. Badge, subtitle and colour are derived from the order's status
 * whenever they are needed.
 */
#include "app/features/wallet/pages/wallet_order_card.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/clock_animation.h"
#include "framework/json.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kOrderCardHeight = 72;

}  // namespace

WalletOrderCard::WalletOrderCard(const QJsonObject& order, const QString& currency, QWidget* parent)
    : QWidget(parent)
    , m_order(order)
    , m_currency(currency)
    , m_fullHeight(kOrderCardHeight)
    , m_slide(new ClockAnimation(std::chrono::milliseconds(kSpringMs), QEasingCurve::OutCubic, this))
    , m_collapse(new ClockAnimation(std::chrono::milliseconds(kCollapseMs), QEasingCurve::InOutCubic, this)) {
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_fullHeight);
    connect(m_slide, &ClockAnimation::valueChanged, this, [this](qreal value) { setOffset(value); });
    // The collapse value is a share of the full height, 1.0 at rest; at 0.5 a card of 72 is 36
    // high. It is set before the connection, so this start value resizes nothing.
    m_collapse->setValue(1.0);
    connect(m_collapse, &ClockAnimation::valueChanged, this,
            [this](qreal value) { setFixedHeight(qMax(0, int(m_fullHeight * value))); });
    // The collapse is started in one place, the dismissing branch of release(), so its end means
    // the gap has closed.
    connect(m_collapse, &ClockAnimation::finished, this, [this] { Q_EMIT dismissed(); });
}

WalletOrderCard::~WalletOrderCard() = default;

QSize WalletOrderCard::sizeHint() const {
    // The present height, not the full one, so a layout that asks during the collapse closes the
    // gap along with it.
    return {300, height()};
}

// A status other than approved or rejected, or none, gets the pending look. WalletPage filters out
// unknown statuses before it makes cards.
WalletOrderCard::Look WalletOrderCard::lookOf(const QJsonObject& order) {
    const QString status = json::asText(order.value(u"status"_s));
    if (status == u"approved") {
        return {pickText(u"Completed"_s, u"已到账"_s, u"已到帳"_s),
                pickText(u"Top-up completed"_s, u"充值成功"_s, u"充值成功"_s), QColor(0x67, 0xC2, 0x3A),
                int(WalletGlyph::checkCircle)};
    }
    if (status == u"rejected") {
        // The reason given for a rejection replaces the stock subtitle.
        const QString remark = json::asText(order.value(u"remark"_s));
        return {pickText(u"Rejected"_s, u"已拒绝"_s, u"已拒絕"_s),
                remark.isEmpty() ? pickText(u"Top-up rejected"_s, u"充值被拒绝"_s, u"充值被拒絕"_s) : remark,
                QColor(0xF5, 0x6C, 0x6C), int(WalletGlyph::crossedCircle)};
    }
    return {pickText(u"Pending"_s, u"审核中"_s, u"審核中"_s),
            pickText(u"Waiting for admin review"_s, u"等待管理员审核"_s, u"等待管理員審核"_s),
            QColor(0xE6, 0xA2, 0x3C), int(WalletGlyph::clock)};
}

// A missing or null method name falls back to the words for a top-up, and an amount that is not a
// JSON number counts as 0.
QString WalletOrderCard::titleText() const {
    const QJsonValue name = m_order.value(u"method_name"_s);
    const QString method = name.isUndefined() || name.isNull() ? pickText(u"Top Up"_s, u"充值"_s, u"充值"_s)
                                                               : json::asText(name);
    const QJsonValue amount = m_order.value(u"amount"_s);
    return method + u" · "_s + m_currency + formatAmount(amount.isDouble() ? amount.toDouble() : 0.0);
}

QString WalletOrderCard::subtitleText() const {
    return lookOf(m_order).subtitle;
}

QString WalletOrderCard::badgeText() const {
    return lookOf(m_order).badge;
}

QColor WalletOrderCard::badgeColor() const {
    return lookOf(m_order).color;
}

void WalletOrderCard::setOffset(qreal offset) {
    // Values above 0 are cut off, so neither a drag to the right nor an animation can move the
    // card past its resting place.
    m_offset = qMin<qreal>(0, offset);
    update();
}

void WalletOrderCard::mousePressEvent(QMouseEvent* event) {
    // Once the card is on its way out a press no longer catches it, so a dismissal cannot be
    // undone half way.
    if (event->button() != Qt::LeftButton || m_dismissing) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Stops a spring-back under way; otherwise it would go on setting the offset against the
    // pointer.
    m_slide->stop();
    m_dragging = true;
    m_pressX = event->position().x();
    m_pressOffset = m_offset;
    setCursor(Qt::ClosedHandCursor);
}

// The offset continues from where the card was caught: caught at -40 with the pointer at 200, a
// move to 150 gives -40 + 150 - 200 = -90. It stops at the card's own width.
void WalletOrderCard::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Right to left only.
    setOffset(qMax<qreal>(-width(), m_pressOffset + event->position().x() - m_pressX));
}

void WalletOrderCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    release();
}

// Decides by distance alone, not speed. On a card 300 wide the limit is 90: let go at -100 it
// leaves, at -80 it returns.
void WalletOrderCard::release() {
    if (-m_offset > width() * kDismissShare) {
        m_dismissing = true;
        // The animation has to start where the pointer left the card, not at its own last value,
        // or the card would jump.
        m_slide->setValue(m_offset);
        m_slide->animateTo(-width());
        // Both run at once; the slide takes 200 ms and the collapse 250, so the card is out of
        // view before `dismissed`.
        m_collapse->animateTo(0.0);
        return;
    }
    m_slide->setValue(m_offset);
    m_slide->animateTo(0.0);
}

void WalletOrderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath clip;
    clip.addRoundedRect(area, 14, 14);
    // Clipped before the shift below, so the rounded outline stays with the widget and cuts off
    // the card as it slides out.
    painter.setClipPath(clip);
    // Left out at rest, so no red can show through the smoothed corners.
    if (m_offset < 0) {
        // What shows behind the card while it moves.
        painter.fillRect(area, QColor(0xF5, 0x6C, 0x6C));
        QFont font = this->font();
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QString word = pickText(u"Delete"_s, u"删除"_s, u"刪除"_s);
        const int wordWidth = QFontMetrics(font).horizontalAdvance(word);
        const QRectF text(area.right() - 16 - wordWidth, area.top(), wordWidth, area.height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight, word);
        paintWalletGlyph(painter, QRectF(text.left() - 26, area.center().y() - 10, 20, 20), WalletGlyph::bin,
                         Qt::white);
    }
    // From here on the painting moves with the drag; the red ground and its word above stay still.
    painter.translate(m_offset, 0);
    painter.setBrush(AppColors::cardFor(this));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(area, 14, 14);
    const Look look = lookOf(m_order);
    const QRectF icon(14, (area.height() - 36) / 2, 36, 36);
    QColor tint = look.color;
    tint.setAlphaF(0.12);
    painter.setBrush(tint);
    painter.drawEllipse(icon);
    paintWalletGlyph(painter, icon.adjusted(8, 8, -8, -8), WalletGlyph(look.glyph), look.color);

    QFont badgeFont = font();
    badgeFont.setPixelSize(12);
    badgeFont.setWeight(QFont::DemiBold);
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(look.badge) + 16;
    const QRectF badge(area.right() - 14 - badgeWidth, area.center().y() - 11, badgeWidth, 22);
    painter.setBrush(tint);
    painter.drawRoundedRect(badge, 11, 11);
    painter.setFont(badgeFont);
    painter.setPen(look.color);
    painter.drawText(badge, Qt::AlignCenter, look.badge);

    // The texts get what lies between icon and badge. At a width of 300 with a 60 pixel badge that
    // is 62 to 216, so 154 pixels before they are elided.
    const int left = int(icon.right()) + 12;
    const int right = int(badge.left()) - 10;
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(AppColors::textPrimaryFor(this));
    painter.drawText(QRect(left, int(area.center().y()) - 22, right - left, 20),
                     Qt::AlignBottom | Qt::AlignLeft,
                     QFontMetrics(titleFont).elidedText(titleText(), Qt::ElideRight, right - left));
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(12);
    painter.setFont(subtitleFont);
    painter.setPen(AppColors::textSecondaryFor(this));
    painter.drawText(QRect(left, int(area.center().y()) + 2, right - left, 18), Qt::AlignTop | Qt::AlignLeft,
                     QFontMetrics(subtitleFont).elidedText(look.subtitle, Qt::ElideRight, right - left));
}

}  // namespace zuvaro::app

#include "moc_wallet_order_card.cpp"
