#pragma once

#include "app/features/wallet/models/red_packet_records.h"
#include "app/features/wallet/widgets/wallet_card.h"

namespace zuvaro::app {

// The chat card of a red packet: the greeting and the status over the "Red packet" band with
// the user's share once claimed. Red while it can still be claimed, grey once expired; the
// lower band turns grey once the packet is finished or expired. Stateless: a new status
// means a new card.
class RedPacketBubble : public WalletCard {
    Q_OBJECT

public:
    static constexpr auto kPicture = u"assets/stickers/hongbao.png";

    RedPacketBubble(RedPacketInfo info, std::function<void()> onTap, QWidget* parent = nullptr);

    const RedPacketInfo& info() const { return m_info; }

    // "Claimed", "Claim red packet", "Fully claimed" or "Expired", first that holds, in the
    // current language.
    static QString statusText(const RedPacketInfo& info);
    // "¥" and the claimed share with two decimals; empty unless claimed with a known share.
    static QString amountText(const RedPacketInfo& info);

    Look look() const override;

protected:
    void paintUpperContent(QPainter& painter, const QRect& band) const override;
    void paintLowerContent(QPainter& painter, const QRect& band) const override;
    void paintFallbackIcon(QPainter& painter, const QRectF& tile) const override;
    qreal tileOpacity() const override { return 0.15; }

private:
    RedPacketInfo m_info;
};

}  // namespace zuvaro::app
