/*
 * Paints the content of one transfer's chat card and chooses its colours and wording. The status
 * picks the colours, the text and the small icon, while the side, sender or receiver, changes only
 * the wording and the direction of the fallback arrow. The base card calls look() first, fills the
 * bands, then asks for the content of the upper and the lower band. Both members are set at
 * construction and only read afterwards.
 */
#include "app/features/wallet/widgets/transfer_bubble.h"

#include "app/core/i18n/pick_text.h"
#include "app/features/wallet/widgets/wallet_card_painting.h"
#include "app/shared/utils/money_text.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

TransferBubble::TransferBubble(TransferInfo info, bool isSender, std::function<void()> onTap, QWidget* parent)
    : WalletCard(std::move(onTap), QString::fromUtf16(kPicture), parent)
    , m_info(std::move(info))
    , m_isSender(isSender) {
    setAccessibleName(pickText(u"Transfer"_s, u"转账"_s, u"轉帳"_s));
    // m_info is used because `info` has already been moved from. The description has the same
    // amount and status as the upper band.
    setAccessibleDescription(amountText(m_info) + u' ' + statusText(m_info, m_isSender));
}

// A rejected transfer reads the same on both sides; the other states differ. Expired breaks out of
// the switch to the last return, so the function returns a text for a value outside the
// enumerators too.
QString TransferBubble::statusText(const TransferInfo& info, bool isSender) {
    switch (info.status) {
        case TransferStatus::pending:
            return isSender ? pickText(u"Waiting for recipient"_s, u"待对方收款"_s, u"待對方收款"_s)
                            : pickText(u"Please accept"_s, u"请收款"_s, u"請收款"_s);
        case TransferStatus::accepted:
            return isSender ? pickText(u"Received by recipient"_s, u"已被收款"_s, u"已被收款"_s)
                            : pickText(u"Received"_s, u"已收款"_s, u"已收款"_s);
        case TransferStatus::rejected:
            return pickText(u"Returned"_s, u"已退还"_s, u"已退還"_s);
        case TransferStatus::expired:
            break;
    }
    return isSender ? pickText(u"Expired and returned"_s, u"已过期退还"_s, u"已過期退還"_s)
                    : pickText(u"Expired"_s, u"已过期"_s, u"已過期"_s);
}

QString TransferBubble::amountText(const TransferInfo& info) {
    // The cards always name the yuan, whatever the wallet's currency setting.
    return formatMoney(info.amount, u"\u00a5");
}

QString TransferBubble::remarkText(const TransferInfo& info) {
    return info.remark.value_or(QString());
}

// look() uses this one colour for both ends of the gradient and for the shadow, so they change
// together when the transfer expires.
QColor TransferBubble::mainColor() const {
    return m_info.status == TransferStatus::expired ? QColor(0xBE, 0xBE, 0xBE) : QColor(0xFF, 0xA9, 0x40);
}

WalletCard::Look TransferBubble::look() const {
    Look out;
    out.gradientStart = mainColor();
    out.gradientEnd = mainColor();
    // Both ends have the same hue, and only the opacity falls, from 1 to 0.85 at the lower right
    // corner. The shadow painted earlier lies under that corner and shows through a little.
    out.gradientEnd.setAlphaF(0.85f);
    out.lowerBand =
        m_info.status == TransferStatus::expired ? QColor(0x9E, 0x9E, 0x9E) : QColor(0xE6, 0x93, 0x30);
    out.shadow = mainColor();
    out.shadow.setAlphaF(0.15f);
    return out;
}

void TransferBubble::paintUpperContent(QPainter& painter, const QRect& band) const {
    const QRectF tile = paintTile(painter, band);
    const qreal left = tile.right() + 10;
    // The + 1 makes up for QRect::right() being one short of the true edge. For the standard card
    // the text runs from 72 to 228, which is 156 pixels, and longer text is elided.
    const qreal width = band.right() + 1 - 12 - left;

    const QFont amountFont = font(18, QFont::DemiBold);
    const QFont statusFont = font(11);
    const QFontMetricsF amountMetrics(amountFont);
    const QFontMetricsF statusMetrics(statusFont);
    const qreal gap = 2;
    const qreal total = amountMetrics.height() + gap + statusMetrics.height();
    // Amount, gap and status are centred in the band as one block, whatever heights the font
    // gives.
    const qreal top = band.top() + (band.height() - total) / 2.0;

    painter.setFont(amountFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, top, width, amountMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     amountMetrics.elidedText(amountText(m_info), Qt::ElideRight, width));
    painter.setFont(statusFont);
    painter.setPen(wallet_card::white(0.8));
    painter.drawText(QRectF(left, top + amountMetrics.height() + gap, width, statusMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     statusMetrics.elidedText(statusText(m_info, m_isSender), Qt::ElideRight, width));
}

void TransferBubble::paintLowerContent(QPainter& painter, const QRect& band) const {
    // The QRectF is built from the band's position and size, so its right edge is the true one and
    // needs no + 1 here: a band from 10 to 240 gives 22 to 228.
    const QRectF inner = QRectF(band).adjusted(12, 0, -12, 0);
    const QColor soft = wallet_card::white(0.8);
    // A 12-pixel square centred on the band's height; the label starts 4 pixels to its right.
    const QRectF icon(inner.left(), inner.center().y() - 6, 12, 12);
    switch (m_info.status) {
        case TransferStatus::pending:
            wallet_card::paintClockIcon(painter, icon, soft);
            break;
        case TransferStatus::accepted:
            wallet_card::paintCheckCircleIcon(painter, icon, soft);
            break;
        case TransferStatus::rejected:
            wallet_card::paintCrossedCircleIcon(painter, icon, soft);
            break;
        case TransferStatus::expired:
            wallet_card::paintLapsedClockIcon(painter, icon, soft);
            break;
    }
    const QFont labelFont = font(10);
    const QFontMetricsF labelMetrics(labelFont);
    const QString label = pickText(u"Transfer"_s, u"转账"_s, u"轉帳"_s);
    const qreal labelLeft = icon.right() + 4;
    painter.setFont(labelFont);
    painter.setPen(soft);
    painter.drawText(QRectF(labelLeft, inner.top(), inner.right() - labelLeft, inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label);

    const QString remark = remarkText(m_info);
    if (remark.isEmpty()) {
        return;
    }
    // The remark gets what the label leaves, and the label's width depends on the language. With
    // the label starting at 38 and 40 pixels wide, the remark starts at 90 and has 228 - 90 = 138
    // pixels.
    const qreal remarkLeft = labelLeft + labelMetrics.horizontalAdvance(label) + 12;
    const qreal width = inner.right() - remarkLeft;
    // A long label can use up the line; the remark is then left out.
    if (width <= 0) {
        return;
    }
    painter.setPen(wallet_card::white(0.7));
    painter.drawText(QRectF(remarkLeft, inner.top(), width, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     labelMetrics.elidedText(remark, Qt::ElideRight, width));
}

// The side decides the arrow: up and right for the sender, down and left for the receiver.
void TransferBubble::paintFallbackIcon(QPainter& painter, const QRectF& tile) const {
    wallet_card::paintArrowIcon(painter, QRectF(tile.center() - QPointF(11, 11), QSizeF(22, 22)), Qt::white,
                                m_isSender);
}

}  // namespace zuvaro::app

#include "moc_transfer_bubble.cpp"
