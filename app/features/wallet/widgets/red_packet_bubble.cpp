/*
 * Paints the content of one red packet's chat card and chooses its colours and wording. The base
 * card draws the shadow and both bands in the colours look() returns, then calls the two content
 * methods here, the upper band first. Status and amount texts come from static functions of the
 * info alone, so the painted card and its accessible description share one wording. m_info is set
 * at construction and only read afterwards.
 */
#include "app/features/wallet/widgets/red_packet_bubble.h"

#include "app/core/i18n/pick_text.h"
#include "app/features/wallet/widgets/wallet_card_painting.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/money_text.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

RedPacketBubble::RedPacketBubble(RedPacketInfo info, std::function<void()> onTap, QWidget* parent)
    : WalletCard(std::move(onTap), QString::fromUtf16(kPicture), parent), m_info(std::move(info)) {
    // The texts are built from m_info because `info` has already been moved into it.
    setAccessibleName(pickText(u"Red packet"_s, u"红包"_s, u"紅包"_s));
    // What the card shows, the claimed amount of its lower band included.
    setAccessibleDescription(joinAccessibleParts({m_info.message, statusText(m_info), amountText(m_info)}));
}

// The claim flag is tested before the status and wins over it: a packet that is both claimed and
// expired reads "Claimed". An active one leaves the switch for the last return.
QString RedPacketBubble::statusText(const RedPacketInfo& info) {
    if (info.is_claimed) {
        return pickText(u"Claimed"_s, u"已领取"_s, u"已領取"_s);
    }
    switch (info.status) {
        case RedPacketStatus::active:
            break;
        case RedPacketStatus::finished:
            return pickText(u"Fully claimed"_s, u"已领完"_s, u"已領完"_s);
        case RedPacketStatus::expired:
            return pickText(u"Expired"_s, u"已过期"_s, u"已過期"_s);
    }
    return pickText(u"Claim red packet"_s, u"领取红包"_s, u"領取紅包"_s);
}

// The share is optional, so it is read only after both tests. paintLowerContent takes the empty
// result as a sign to draw no amount.
QString RedPacketBubble::amountText(const RedPacketInfo& info) {
    if (!info.is_claimed || !info.claimed_amount) {
        return QString();
    }
    // The cards always name the yuan, whatever the wallet's currency setting.
    return formatMoney(*info.claimed_amount, u"\u00a5");
}

// The two bands follow different tests, so a finished packet has a red gradient over a grey lower
// band.
WalletCard::Look RedPacketBubble::look() const {
    const bool expired = m_info.status == RedPacketStatus::expired;
    Look out;
    out.gradientStart = expired ? QColor(0xBE, 0xBE, 0xBE) : QColor(0xE8, 0x4C, 0x3D);
    out.gradientEnd = expired ? QColor(0x9E, 0x9E, 0x9E) : QColor(0xC0, 0x39, 0x2B);
    out.lowerBand =
        m_info.status == RedPacketStatus::active ? QColor(0xD4, 0x43, 0x3E) : QColor(0x8E, 0x8E, 0x8E);
    out.shadow = out.gradientStart;
    out.shadow.setAlphaF(0.2f);
    return out;
}

void RedPacketBubble::paintUpperContent(QPainter& painter, const QRect& band) const {
    const QRectF tile = paintTile(painter, band);
    const qreal left = tile.right() + 10;
    // QRect::right() is one less than the true edge, hence the + 1. With the band from 10 to 240
    // and the tile ending at 62, the text starts at 72 and is 240 - 12 - 72 = 156 wide.
    const qreal width = band.right() + 1 - 12 - left;

    const QFont greetingFont = font(14);
    const QFont statusFont = font(11);
    const QFontMetricsF greetingMetrics(greetingFont);
    const QFontMetricsF statusMetrics(statusFont);
    const qreal gap = 3;
    const qreal total = greetingMetrics.height() + gap + statusMetrics.height();
    // The two lines and their gap are centred in the band as one block.
    const qreal top = band.top() + (band.height() - total) / 2.0;

    painter.setFont(greetingFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, top, width, greetingMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     greetingMetrics.elidedText(m_info.message, Qt::ElideRight, width));
    painter.setFont(statusFont);
    painter.setPen(wallet_card::white(0.75));
    painter.drawText(QRectF(left, top + greetingMetrics.height() + gap, width, statusMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     statusMetrics.elidedText(statusText(m_info), Qt::ElideRight, width));
}

void RedPacketBubble::paintLowerContent(QPainter& painter, const QRect& band) const {
    const QRectF inner = QRectF(band).adjusted(12, 0, -12, 0);
    painter.setFont(font(10));
    painter.setPen(wallet_card::white(0.8));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                     pickText(u"Red packet"_s, u"红包"_s, u"紅包"_s));
    const QString amount = amountText(m_info);
    if (!amount.isEmpty()) {
        painter.setFont(font(10, QFont::Medium));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, amount);
    }
}

void RedPacketBubble::paintFallbackIcon(QPainter& painter, const QRectF& tile) const {
    wallet_card::paintGiftIcon(painter, QRectF(tile.center() - QPointF(12, 12), QSizeF(24, 24)), Qt::white);
}

}  // namespace zuvaro::app

#include "moc_red_packet_bubble.cpp"
