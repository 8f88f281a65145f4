/*
 * Turns a wallet transaction into what a list row shows: a label with glyph and colour, an amount
 * text and a relative time. The three functions are independent and keep no state. Labels and day
 * words are picked by language on each call, so texts stored by a caller do not follow a later
 * language change.
 */
#include "app/features/wallet/utils/transaction_display.h"

#include "app/core/i18n/pick_text.h"
#include "app/shared/utils/money_text.h"
#include "framework/timestamp.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// The switch has no default, so compilers can warn when a new type lacks a case. Such a value,
// like unknown, ends at the grey question mark.
TransactionLook transactionLook(TransactionType type) {
    const QColor green(0x07, 0xC1, 0x60);
    const QColor blue(0x4A, 0x90, 0xD9);
    const QColor orange(0xFF, 0xA9, 0x40);
    const QColor red(0xE8, 0x4C, 0x3D);
    const QColor grey(0x8E, 0x8E, 0x93);
    switch (type) {
        case TransactionType::recharge:
            return {pickText(u"Recharge"_s, u"充值"_s, u"充值"_s), WalletGlyph::plusCircle, green};
        case TransactionType::withdraw:
            return {pickText(u"Withdraw"_s, u"提现"_s, u"提現"_s), WalletGlyph::minusCircle, blue};
        case TransactionType::transferOut:
            return {pickText(u"Transfer Out"_s, u"转账-转出"_s, u"轉帳-轉出"_s), WalletGlyph::arrowOut,
                    orange};
        case TransactionType::transferIn:
            return {pickText(u"Transfer In"_s, u"转账-转入"_s, u"轉帳-轉入"_s), WalletGlyph::arrowIn, orange};
        case TransactionType::redPacketSend:
            return {pickText(u"Sent Red Packet"_s, u"发出红包"_s, u"發出紅包"_s), WalletGlyph::gift, red};
        case TransactionType::redPacketReceive:
            return {pickText(u"Received Red Packet"_s, u"收到红包"_s, u"收到紅包"_s), WalletGlyph::gift, red};
        case TransactionType::refund:
            return {pickText(u"Refund"_s, u"退款"_s, u"退款"_s), WalletGlyph::replay, grey};
        case TransactionType::adminRecharge:
            return {pickText(u"System Recharge"_s, u"系统充值"_s, u"系統充值"_s), WalletGlyph::plusCircle,
                    green};
        case TransactionType::adminDeduct:
            return {pickText(u"System Deduction"_s, u"系统扣减"_s, u"系統扣減"_s), WalletGlyph::minusCircle,
                    blue};
        case TransactionType::rechargeRejected:
            return {pickText(u"Recharge Rejected"_s, u"充值被拒绝"_s, u"充值被拒絕"_s),
                    WalletGlyph::crossedCircle, QColor(0xF4, 0x43, 0x36)};
        case TransactionType::vipPurchase:
            return {pickText(u"VIP Purchase"_s, u"购买会员"_s, u"購買會員"_s), WalletGlyph::minusCircle,
                    blue};
        case TransactionType::unknown:
            break;
    }
    return {pickText(u"Unknown Type"_s, u"未知类型"_s, u"未知類型"_s), WalletGlyph::questionCircle, grey};
}

// Only income gets a sign added here; any other amount is shown just as formatAmount writes it.
QString transactionAmountText(const Transaction& transaction) {
    const QString amount = formatAmount(transaction.amount);
    return transaction.isIncome() ? u"+"_s + amount : amount;
}

QString transactionTimeText(const WalletTime& time, Timestamp now) {
    // Microseconds in 24 hours, 86,400,000,000. That exceeds 32 bits, hence the LL on the first
    // factor.
    constexpr qint64 kDayUs = 24LL * 60 * 60 * 1000 * 1000;
    // Whole days, cut toward zero (C++ integer division does).
    qint64 days = (now - time.instant).count() / kDayUs;
    // A time more than a day ahead of now would count as negative; it is treated as today and
    // shows the clock.
    if (days < 0) {
        days = 0;
    }
    const DateTimeFields local = time.instant.toLocalFields();
    const QString clock =
        u"%1:%2"_s.arg(local.hour, 2, 10, QLatin1Char('0')).arg(local.minute, 2, 10, QLatin1Char('0'));
    // Days are elapsed 24-hour spans, not calendar dates: 5 hours give 0 and the clock alone, 30
    // hours give 1, 50 hours give 2.
    if (days == 0) {
        return clock;
    }
    if (days == 1) {
        return pickText(u"Yesterday "_s, u"昨天 "_s, u"昨天 "_s) + clock;
    }
    if (days < 7) {
        return QString::number(days) + pickText(u" day(s) ago"_s, u"天前"_s, u"天前"_s);
    }
    // From seven days on, the local month and day without padding or year, such as "3/7".
    return u"%1/%2"_s.arg(local.month).arg(local.day);
}

}  // namespace zuvaro::app
