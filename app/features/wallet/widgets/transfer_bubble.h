#pragma once

#include "app/features/wallet/models/red_packet_records.h"
#include "app/features/wallet/widgets/wallet_card.h"

namespace zuvaro::app {

// The chat card of a transfer: the amount and the status as the sender or the receiver sees
// it, over the "Transfer" band with the status icon and the remark. Orange, grey once expired.
// Stateless: a new status means a new card.
class TransferBubble : public WalletCard {
    Q_OBJECT

public:
    static constexpr auto kPicture = u"assets/stickers/zhuanzhang.png";

    // `isSender`: the signed-in user sent the transfer.
    TransferBubble(TransferInfo info, bool isSender, std::function<void()> onTap, QWidget* parent = nullptr);

    const TransferInfo& info() const { return m_info; }
    bool isSender() const { return m_isSender; }

    // The status for the side, in the current language.
    static QString statusText(const TransferInfo& info, bool isSender);
    // "¥" and the amount with two decimals.
    static QString amountText(const TransferInfo& info);
    // The remark shown at the right of the lower band; empty when there is none.
    static QString remarkText(const TransferInfo& info);

    Look look() const override;

protected:
    void paintUpperContent(QPainter& painter, const QRect& band) const override;
    void paintLowerContent(QPainter& painter, const QRect& band) const override;
    void paintFallbackIcon(QPainter& painter, const QRectF& tile) const override;
    qreal tileOpacity() const override { return 0.2; }

private:
    QColor mainColor() const;

    TransferInfo m_info;
    bool m_isSender;
};

}  // namespace zuvaro::app
