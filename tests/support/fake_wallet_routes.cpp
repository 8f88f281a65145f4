// The wallet family of the double, on an in-memory wallet per user. Every route needs a token.
//   GET  /api/v1/wallet                          {"id", "balance", "frozen_balance", "has_pay_password",
//                                                "is_locked", "created_at"}
//   GET  /api/v1/wallet/settings                 the settings object (setFakeWalletSettings)
//   GET  /api/v1/wallet/recharge-methods         array; "account_info" is a JSON text
//   GET  /api/v1/wallet/online-pay/options       {"enabled", "wechat_enabled", "alipay_enabled",
//                                                "require_phone_bind"}
//   POST /api/v1/wallet/recharge-order           {"method_id", "amount", "proof_image"?, "remark"?}
//                                                -> the new pending order
//   GET  /api/v1/wallet/recharge-orders          array, newest first
//   POST /api/v1/wallet/online-pay/create        {"amount", "channel", "client_platform"} -> payload
//                                                with "out_trade_no"
//   GET  /api/v1/wallet/online-pay/order/{no}    the order; its status is the test's to set
//   GET  /api/v1/wallet/withdraw/methods         array; "fields" is a JSON text
//   POST /api/v1/wallet/withdraw                 {"method_id", "amount", "form_data", "pay_password"}
//   POST /api/v1/wallet/pay-password             {"password", "old_password"?}, no data
//   POST /api/v1/wallet/verify-password          {"password"} -> {"valid"}
//   GET  /api/v1/wallet/transactions             ?page&page_size -> {"list", "total", "page",
//                                                "page_size"}, newest first
//   GET  /api/v1/wallet/red-packet/{id}          the record with the caller's "is_claimed" and
//                                                "claimed_amount"
//   POST /api/v1/wallet/red-packet/{id}/claim    -> {"amount"}
//   GET  /api/v1/wallet/transfer/{id}            the record
//   POST /api/v1/wallet/transfer/{id}/accept     receiver only; credits the receiver
//   POST /api/v1/wallet/transfer/{id}/reject     receiver only; returns the amount to the sender
// Refusals carry the service's own Chinese messages on HTTP 200.
#include "tests/support/fake_wallet_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Made by walletOf() the first time a user is touched, with a zero balance and no pay password.
struct Wallet {
    qint64 id = 0;
    // A plain amount, not a count of cents; the routes round it with cents() after each change.
    double balance = 0;
    // Empty means none is set: "has_pay_password" is then false, and withdrawing and verifying are
    // refused.
    QString payPassword;
    // Stops withdrawals only; claims, transfers and refunds still credit a locked wallet.
    bool locked = false;
    QList<QJsonObject> transactions;  // oldest first
    // Oldest first as well; the route turns the list round when it answers.
    QList<QJsonObject> rechargeOrders;
    QList<QJsonObject> withdrawRequests;
};

// The packet as the test gave it, with its remaining count and amount updated by claims, and who
// took what. The shares stay out of the record, so each caller can be shown their own.
struct RedPacket {
    QJsonObject record;
    QMap<QString, double> claims;  // wallet key -> share
};

// All wallet state of one FakeService, held as its family state. The defaults let a test use the
// routes with no seeding; the setters below replace a whole member and merge nothing.
struct WalletFamily {
    QHash<QString, Wallet> wallets;  // by wallet key, see walletKey()
    QJsonObject settings{
        {u"wallet_currency"_s, u"¥"_s},     {u"wallet_currency_name"_s, u"人民币"_s},
        {u"red_packet_expire_hours"_s, 24}, {u"transfer_expire_hours"_s, 24},
        {u"wallet_notice"_s, u""_s},        {u"recharge_notice"_s, u""_s},
        {u"withdraw_notice"_s, u""_s},      {u"recharge_review"_s, u"1"_s},
    };
    // Both served to clients and read by createRechargeOrder() for its limits, so changing the
    // list also changes which orders are accepted.
    QJsonArray rechargeMethods{
        QJsonObject{
            {u"id"_s, 1},
            {u"name"_s, u"银行转账"_s},
            {u"type"_s, u"bank"_s},
            {u"icon"_s, u""_s},
            {u"account_info"_s,
             u"{\"bank\":\"招商银行\",\"account\":\"6225 0000 0000 0001\",\"name\":\"张三\"}"_s},
            {u"min_amount"_s, 10},
            {u"max_amount"_s, 50000},
            {u"remark"_s, u"转账时请备注用户名"_s},
            {u"status"_s, 1},
        },
        QJsonObject{
            {u"id"_s, 2},
            {u"name"_s, u"扫码支付"_s},
            {u"type"_s, u"qrcode"_s},
            {u"qrcode_url"_s, u"/uploads/wallet/qrcode.png"_s},
            {u"min_amount"_s, 1},
            {u"max_amount"_s, 5000},
            {u"status"_s, 1},
        },
    };
    // "fee" is a percentage of the amount: with 1, withdrawing 200 costs 2 more.
    QJsonArray withdrawMethods{
        QJsonObject{
            {u"id"_s, 1},
            {u"name"_s, u"银行卡"_s},
            {u"icon"_s, u"/uploads/wallet/bank.png"_s},
            {u"fields"_s,
             u"[{\"key\":\"account_name\",\"label\":\"户名\",\"required\":true},"
             u"{\"key\":\"card_no\",\"label\":\"卡号\",\"required\":true,\"maxLength\":24}]"_s},
            {u"min_amount"_s, 10},
            {u"max_amount"_s, 50000},
            {u"fee"_s, 1},
            {u"status"_s, 1},
            {u"sort"_s, 1},
        },
    };
    // createOnlinePay() finds a channel's flag by adding "_enabled" to its name, so these keys
    // must keep that form.
    QJsonObject onlinePayOptions{
        {u"enabled"_s, true},
        {u"wechat_enabled"_s, true},
        {u"alipay_enabled"_s, true},
        {u"require_phone_bind"_s, false},
    };
    QMap<QString, QJsonObject> onlineOrders;  // out_trade_no -> order ("owner" kept aside)
    // out_trade_no -> wallet key of the user who created the order. Filled together with
    // onlineOrders: it decides who may read the order and whose wallet a payment credits.
    QHash<QString, QString> onlineOrderOwners;
    // Keyed by the record's "id" as text, as are the transfers.
    QMap<QString, RedPacket> redPackets;
    QMap<QString, QJsonObject> transfers;
    qint64 lastWalletId = 0;
    qint64 lastTransactionId = 0;
    // Shared by recharge orders, online orders and withdrawals, so their numbers interleave:
    // RC00000001 may be followed by OP0000000002.
    qint64 lastOrderId = 0;
};

// Bind the result to a reference; changes made to a copy would be lost.
WalletFamily& family(FakeService& service) {
    return service.familyState<WalletFamily>();
}

// Rounds to two decimals, so 33.333 becomes 33.33. Applied after each sum to keep binary rounding
// errors from piling up in balances.
double cents(double amount) {
    return std::round(amount * 100.0) / 100.0;
}

// The store's user a wallet id names: the numeric id, "uuid-<id>" or the user's own "uuid".
std::optional<qint64> userOfWalletId(const FakeStore& store, const QString& userId) {
    // "42" and "uuid-42" both give 42 without asking the store, so such a user need not exist
    // there.
    bool numeric = false;
    const qint64 id = userId.toLongLong(&numeric);
    if (numeric) {
        return id;
    }
    // A "uuid-" name whose rest is no number is not refused here; it goes on to the store lookup
    // as a whole.
    if (userId.startsWith(u"uuid-"_s)) {
        const qint64 suffix = userId.mid(5).toLongLong(&numeric);
        if (numeric) {
            return suffix;
        }
    }
    return store.findUser(u"uuid"_s, userId);
}

// One wallet per user, whichever of its names a caller uses.
QString walletKey(const FakeStore& store, const QString& userId) {
    // A name that cannot be resolved becomes its own key. It still gets a wallet, but no route
    // caller reaches that one, as callers are keyed by their numeric id.
    const std::optional<qint64> id = userOfWalletId(store, userId);
    return id ? QString::number(*id) : userId;
}

// Finds or creates the wallet. `key` must already be in the form walletKey() gives, or one user
// ends up with two wallets. The reference points into a QHash, so do not keep it across a call
// that may create another wallet.
Wallet& walletOf(FakeService& service, const QString& key) {
    WalletFamily& state = family(service);
    auto it = state.wallets.find(key);
    if (it == state.wallets.end()) {
        Wallet wallet;
        // Ids are given on first use, so they follow the order in which a test touches its users.
        wallet.id = ++state.lastWalletId;
        it = state.wallets.insert(key, wallet);
    }
    return *it;
}

// For ids in any form, as tests and transfer records give them; it resolves the name before
// looking up the wallet.
Wallet& walletFor(FakeService& service, const QString& userId) {
    return walletOf(service, walletKey(service.store(), userId));
}

// Reads userId without checking it, so call this only from handlers registered through route(),
// which wraps them in requireAuth().
Wallet& callerWallet(FakeService& service, const FakeRequest& request) {
    return walletOf(service, QString::number(*request.userId));
}

// The names a person goes by in red-packet and transfer records.
bool namesUser(const FakeStore& store, const QJsonValue& id, qint64 userId) {
    // Records may hold the id as text or as a number. For user 7, the values 7, "7" and "uuid-7"
    // all match.
    const QString text = id.isString() ? id.toString() : QString::number(id.toInteger());
    return !text.isEmpty() && walletKey(store, text) == QString::number(userId);
}

// Change wallet.balance before calling this, because "balance_after" is read from it. The routes
// pass positive amounts for money going out too; "type" tells the direction.
void addTransaction(FakeService& service, Wallet& wallet, const QString& type, double amount,
                    const QString& remark) {
    WalletFamily& state = family(service);
    wallet.transactions.append(QJsonObject{
        {u"id"_s, ++state.lastTransactionId},
        {u"type"_s, type},
        {u"amount"_s, cents(amount)},
        {u"balance_after"_s, cents(wallet.balance)},
        {u"remark"_s, remark},
        {u"created_at"_s, nowText()},
    });
}

// For broken business rules; a missing record answers 404 and a wrong party 403 instead.
FakeReply refuse(const QString& message) {
    return FakeReply::failure(400, message);
}

// Only a JSON number above zero counts: "10" as text, a missing amount, 0 and negatives all give
// none.
std::optional<double> positiveAmount(const QJsonObject& body) {
    const QJsonValue amount = body.value(u"amount"_s);
    if (!amount.isDouble() || !(amount.toDouble() > 0)) {
        return std::nullopt;
    }
    return amount.toDouble();
}

// The wanted id must be a JSON number, so the text "1" finds nothing. The first match wins, and
// the result is a copy.
std::optional<QJsonObject> methodById(const QJsonArray& methods, const QJsonValue& id) {
    if (!id.isDouble()) {
        return std::nullopt;
    }
    for (const QJsonValue& method : methods) {
        if (method.toObject().value(u"id"_s).toInteger() == id.toInteger()) {
            return method.toObject();
        }
    }
    return std::nullopt;
}

// The lists grow by appending, so reading them backwards gives newest first without comparing any
// dates.
QJsonArray newestFirst(const QList<QJsonObject>& records) {
    QJsonArray out;
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        out.append(*it);
    }
    return out;
}

// Asking is enough to create the wallet. The pay password itself is never sent, only whether there
// is one.
FakeReply getWallet(FakeService& service, const FakeRequest& request) {
    const Wallet& wallet = callerWallet(service, request);
    return FakeReply::ok(QJsonObject{
        {u"id"_s, wallet.id},
        {u"user_id"_s, *request.userId},
        {u"balance"_s, cents(wallet.balance)},
        {u"frozen_balance"_s, 0},
        {u"has_pay_password"_s, !wallet.payPassword.isEmpty()},
        {u"is_locked"_s, wallet.locked},
        {u"created_at"_s, nowText()},
    });
}

// Only records a pending order: the balance does not move and no transaction is written.
FakeReply createRechargeOrder(FakeService& service, const FakeRequest& request) {
    WalletFamily& state = family(service);
    const QJsonObject body = request.jsonObject();
    const std::optional<QJsonObject> method = methodById(state.rechargeMethods, body.value(u"method_id"_s));
    if (!method) {
        return refuse(u"充值方式不存在"_s);
    }
    const std::optional<double> amount = positiveAmount(body);
    if (!amount) {
        return refuse(u"充值金额无效"_s);
    }
    // Both limits are inclusive: with the default bank method 10 passes and 9.99 does not. A
    // method without limits gets 0 and 50000.
    if (*amount < method->value(u"min_amount"_s).toDouble(0) ||
        *amount > method->value(u"max_amount"_s).toDouble(50000)) {
        return refuse(u"充值金额超出限制"_s);
    }
    // Taken after the checks, so a refused request uses up no number. Id 7 gives the order id
    // RC00000007.
    const qint64 id = ++state.lastOrderId;
    QJsonObject order{
        {u"id"_s, id},
        {u"order_id"_s, u"RC%1"_s.arg(id, 8, 10, QChar(u'0'))},
        {u"uuid"_s, u"recharge-%1"_s.arg(id)},
        {u"status"_s, u"pending"_s},
        {u"amount"_s, cents(*amount)},
        {u"method_id"_s, method->value(u"id"_s)},
        {u"method_name"_s, method->value(u"name"_s)},
        {u"remark"_s, body.value(u"remark"_s).toString()},
        {u"proof_image"_s, body.value(u"proof_image"_s).toString()},
        {u"created_at"_s, nowText()},
    };
    callerWallet(service, request).rechargeOrders.append(order);
    return FakeReply::ok(order);
}

// Opens a pending order and returns what the client needs to pay it. The wallet is credited later,
// when a test sets the order to paid with setFakeOnlinePayOrderStatus().
FakeReply createOnlinePay(FakeService& service, const FakeRequest& request) {
    WalletFamily& state = family(service);
    const QJsonObject body = request.jsonObject();
    const QString channel = body.value(u"channel"_s).toString();
    if (!state.onlinePayOptions.value(u"enabled"_s).toBool()) {
        return refuse(u"在线支付未开启"_s);
    }
    // The name is checked first because it becomes part of the option key looked up next. A flag
    // missing from the options counts as off.
    if ((channel != u"wechat"_s && channel != u"alipay"_s) ||
        !state.onlinePayOptions.value(channel + u"_enabled"_s).toBool()) {
        return refuse(u"不支持的支付渠道"_s);
    }
    const std::optional<double> amount = positiveAmount(body);
    if (!amount) {
        return refuse(u"充值金额无效"_s);
    }
    const qint64 id = ++state.lastOrderId;
    const QString outTradeNo = u"OP%1"_s.arg(id, 10, 10, QChar(u'0'));
    state.onlineOrders.insert(outTradeNo, QJsonObject{
                                              {u"out_trade_no"_s, outTradeNo},
                                              {u"channel"_s, channel},
                                              {u"amount"_s, cents(*amount)},
                                              {u"status"_s, u"pending"_s},
                                              {u"client_platform"_s, body.value(u"client_platform"_s)},
                                              {u"created_at"_s, nowText()},
                                              {u"paid_at"_s, QJsonValue::Null},
                                          });
    // Must be stored along with the order: without an owner, getOnlinePayOrder() would answer its
    // creator with 404.
    state.onlineOrderOwners.insert(outTradeNo, QString::number(*request.userId));
    QJsonObject payload{{u"out_trade_no"_s, outTradeNo}};
    // Each channel has its own payload key, and only the chosen one is present.
    if (channel == u"wechat"_s) {
        payload.insert(u"wechat_code_url"_s, QString(u"weixin://wxpay/bizpayurl?pr="_s + outTradeNo));
    } else {
        payload.insert(u"alipay_pay_url"_s, QString(u"https://pay.example.com/cashier?no="_s + outTradeNo));
    }
    return FakeReply::ok(payload);
}

FakeReply getOnlinePayOrder(FakeService& service, const FakeRequest& request) {
    WalletFamily& state = family(service);
    const QString outTradeNo = request.pathArg(u"no"_s);
    // Another user's order gets the same answer as an unknown number.
    if (!state.onlineOrders.contains(outTradeNo) ||
        state.onlineOrderOwners.value(outTradeNo) != QString::number(*request.userId)) {
        return FakeReply::failure(404, u"订单不存在"_s);
    }
    return FakeReply::ok(state.onlineOrders.value(outTradeNo));
}

// The checks run in a fixed order, which decides the message when a request has several faults.
// Balance and lists change only after the last check, so a refusal leaves both as they were.
FakeReply createWithdraw(FakeService& service, const FakeRequest& request) {
    WalletFamily& state = family(service);
    Wallet& wallet = callerWallet(service, request);
    const QJsonObject body = request.jsonObject();
    if (wallet.locked) {
        return refuse(u"钱包已锁定"_s);
    }
    // Must come before the comparison: with no password set, a request that leaves "pay_password"
    // out would compare equal to the empty one.
    if (wallet.payPassword.isEmpty()) {
        return refuse(u"请先设置支付密码"_s);
    }
    if (body.value(u"pay_password"_s).toString() != wallet.payPassword) {
        return refuse(u"支付密码错误"_s);
    }
    const std::optional<QJsonObject> method = methodById(state.withdrawMethods, body.value(u"method_id"_s));
    if (!method) {
        return refuse(u"提现方式不存在"_s);
    }
    const std::optional<double> amount = positiveAmount(body);
    if (!amount || *amount < method->value(u"min_amount"_s).toDouble(0) ||
        *amount > method->value(u"max_amount"_s).toDouble(50000)) {
        return refuse(u"提现金额超出限制"_s);
    }
    // The fee is a percentage and comes on top of the amount: 100 at 1 percent takes 101 from the
    // balance.
    const double fee = cents(*amount * method->value(u"fee"_s).toDouble(0) / 100.0);
    // The small margin lets a user withdraw down to exactly zero, where binary rounding could make
    // the sum come out slightly above the balance.
    if (*amount + fee > wallet.balance + 1e-9) {
        return refuse(u"余额不足"_s);
    }
    // "form_data" is JSON text inside the body, not a nested object. A real object reads as empty
    // text here and is refused, as is text holding an array.
    const QJsonDocument form = QJsonDocument::fromJson(body.value(u"form_data"_s).toString().toUtf8());
    if (!form.isObject()) {
        return refuse(u"提现信息格式错误"_s);
    }
    wallet.balance = cents(wallet.balance - *amount - fee);
    const qint64 id = ++state.lastOrderId;
    const QJsonObject withdrawal{
        {u"id"_s, id},
        {u"order_id"_s, u"WD%1"_s.arg(id, 8, 10, QChar(u'0'))},
        {u"method_id"_s, method->value(u"id"_s)},
        {u"amount"_s, cents(*amount)},
        {u"fee"_s, fee},
        {u"form_data"_s, form.object()},
        {u"status"_s, u"pending"_s},
        {u"created_at"_s, nowText()},
    };
    wallet.withdrawRequests.append(withdrawal);
    // One entry covers amount and fee together, and it follows the balance change so that
    // "balance_after" is the new balance.
    addTransaction(service, wallet, u"withdraw"_s, *amount + fee, u"提现申请"_s);
    return FakeReply::ok(withdrawal);
}

bool isPayPassword(const QString& text) {
    static const QRegularExpression sixDigits(u"^[0-9]{6}$"_s);
    return sixDigits.match(text).hasMatch();
}

// The format is checked before the old password, so a malformed new one is reported first.
FakeReply setPayPassword(FakeService& service, const FakeRequest& request) {
    Wallet& wallet = callerWallet(service, request);
    const QJsonObject body = request.jsonObject();
    const QString password = body.value(u"password"_s).toString();
    if (!isPayPassword(password)) {
        return refuse(u"支付密码必须为6位数字"_s);
    }
    // The old password is asked for only when one is set; the first setting needs none.
    if (!wallet.payPassword.isEmpty() && body.value(u"old_password"_s).toString() != wallet.payPassword) {
        return refuse(u"原支付密码错误"_s);
    }
    wallet.payPassword = password;
    return FakeReply::ok();
}

// A wrong password is a successful answer with "valid" false; only a wallet without a password is
// refused.
FakeReply verifyPayPassword(FakeService& service, const FakeRequest& request) {
    const Wallet& wallet = callerWallet(service, request);
    if (wallet.payPassword.isEmpty()) {
        return refuse(u"请先设置支付密码"_s);
    }
    return FakeReply::ok(QJsonObject{
        {u"valid"_s, request.jsonObject().value(u"password"_s).toString() == wallet.payPassword}});
}

FakeReply getTransactions(FakeService& service, const FakeRequest& request) {
    const Wallet& wallet = callerWallet(service, request);
    bool ok = false;
    int page = request.query.queryItemValue(u"page"_s).toInt(&ok);
    // A page or size that is missing, not a number or below 1 falls back to page 1 and 20 entries.
    page = ok && page > 0 ? page : 1;
    int pageSize = request.query.queryItemValue(u"page_size"_s).toInt(&ok);
    pageSize = ok && pageSize > 0 ? pageSize : 20;
    const QJsonArray all = newestFirst(wallet.transactions);
    QJsonArray list;
    // Page 2 of 20 starts at index 20. A page past the end gives an empty list while "total" still
    // holds the full count. The start is computed in qsizetype because page and size come from the
    // client and their product may not fit an int.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < all.size() && list.size() < pageSize; ++i) {
        list.append(all.at(i));
    }
    return FakeReply::ok(QJsonObject{
        {u"list"_s, list},
        {u"total"_s, all.size()},
        {u"page"_s, page},
        {u"page_size"_s, pageSize},
    });
}

// The record as the caller sees it.
QJsonObject redPacketView(const RedPacket& packet, qint64 userId) {
    // A copy, so one caller's claim fields never get into the stored record.
    QJsonObject view = packet.record;
    const auto claim = packet.claims.constFind(QString::number(userId));
    view.insert(u"is_claimed"_s, claim != packet.claims.cend());
    // Null rather than 0 when the caller has claimed nothing.
    view.insert(u"claimed_amount"_s, claim != packet.claims.cend() ? QJsonValue(*claim) : QJsonValue());
    return view;
}

// Reading changes nothing, and a finished or expired packet is still served.
FakeReply getRedPacket(FakeService& service, const FakeRequest& request) {
    WalletFamily& state = family(service);
    const auto it = state.redPackets.constFind(request.pathArg(u"id"_s));
    if (it == state.redPackets.cend()) {
        return FakeReply::failure(404, u"红包不存在"_s);
    }
    return FakeReply::ok(redPacketView(*it, *request.userId));
}

// The next share: an even split, or for a lucky packet one and a half of the even share,
// leaving a cent for everyone after; the last share takes what remains.
double nextShare(const QJsonObject& record) {
    const double remaining = record.value(u"remaining_amount"_s).toDouble();
    const qint64 count = record.value(u"remaining_count"_s).toInteger();
    // The last share also takes up the rounding: 10 split evenly among 3 gives 3.33, 3.33 and
    // 3.34.
    if (count <= 1) {
        return cents(remaining);
    }
    if (record.value(u"type"_s).toString() == u"lucky"_s) {
        // For 10 among 3 the shares are 5.00, 3.75 and 1.25. The second term is the cap that
        // leaves a cent for each later claimer: with 0.03 left for 3 it holds the share at 0.01.
        return std::min(cents(remaining / double(count) * 1.5), cents(remaining - 0.01 * double(count - 1)));
    }
    // Uses the original totals, so the even share stays the same from claim to claim. The lower
    // bound of 1 avoids dividing by a zero count.
    return cents(record.value(u"total_amount"_s).toDouble() /
                 double(std::max<qint64>(1, record.value(u"total_count"_s).toInteger(1))));
}

// A share of packet `id` for the user `key` names, as the claim route gives it.
FakeReply claimShare(FakeService& service, const QString& id, const QString& key) {
    WalletFamily& state = family(service);
    const auto it = state.redPackets.find(id);
    if (it == state.redPackets.end()) {
        return FakeReply::failure(404, u"红包不存在"_s);
    }
    // Tested before the status, so someone who has claimed is told so even when the packet has
    // since finished or expired.
    if (it->claims.contains(key)) {
        return refuse(u"您已领取过该红包"_s);
    }
    const QString status = it->record.value(u"status"_s).toString();
    if (status == u"expired"_s) {
        return refuse(u"红包已过期"_s);
    }
    // Either sign is enough, since a test may seed a packet with no shares left but another
    // status.
    if (status == u"finished"_s || it->record.value(u"remaining_count"_s).toInteger() <= 0) {
        return refuse(u"红包已领完"_s);
    }
    // Compute the share before touching the record: nextShare() reads the remaining count and
    // amount that the next lines lower.
    const double share = nextShare(it->record);
    it->claims.insert(key, share);
    const qint64 left = it->record.value(u"remaining_count"_s).toInteger() - 1;
    it->record.insert(u"remaining_count"_s, left);
    it->record.insert(u"remaining_amount"_s,
                      cents(it->record.value(u"remaining_amount"_s).toDouble() - share));
    // The claim that takes the last share also closes the packet.
    if (left <= 0) {
        it->record.insert(u"status"_s, u"finished"_s);
    }
    Wallet& wallet = walletOf(service, key);
    wallet.balance = cents(wallet.balance + share);
    addTransaction(service, wallet, u"red_packet_receive"_s, share, u"领取红包"_s);
    return FakeReply::ok(QJsonObject{{u"amount"_s, share}});
}

// The caller's id as text is the same key walletKey() gives, so claims by route and by
// claimFakeRedPacket() count against each other.
FakeReply claimRedPacket(FakeService& service, const FakeRequest& request) {
    return claimShare(service, request.pathArg(u"id"_s), QString::number(*request.userId));
}

// The status is what the test stored or settle() wrote; no code here expires a transfer by time.
FakeReply getTransfer(FakeService& service, const FakeRequest& request) {
    WalletFamily& state = family(service);
    const auto it = state.transfers.constFind(request.pathArg(u"id"_s));
    if (it == state.transfers.cend()) {
        return FakeReply::failure(404, u"转账不存在"_s);
    }
    return FakeReply::ok(*it);
}

// The receiver `userId` accepts or rejects transfer `id`, as the two routes do it.
FakeReply settle(FakeService& service, const QString& id, qint64 userId, bool accept) {
    WalletFamily& state = family(service);
    const auto it = state.transfers.find(id);
    if (it == state.transfers.end()) {
        return FakeReply::failure(404, u"转账不存在"_s);
    }
    // Comes before the status checks, so anyone but the receiver gets 403 whatever state the
    // transfer is in.
    if (!namesUser(service.store(), it->value(u"receiver_id"_s), userId)) {
        return FakeReply::failure(403, u"无权操作此转账"_s);
    }
    // A record seeded without a status counts as pending.
    const QString status = it->value(u"status"_s).toString(u"pending"_s);
    if (status == u"expired"_s) {
        return refuse(u"转账已过期"_s);
    }
    // Only a pending transfer can be settled, which keeps a second accept or reject from paying
    // the amount out again.
    if (status != u"pending"_s) {
        return refuse(u"转账已处理"_s);
    }
    const double amount = it->value(u"amount"_s).toDouble();
    it->insert(u"status"_s, accept ? u"accepted"_s : u"rejected"_s);
    if (accept) {
        Wallet& wallet = walletOf(service, QString::number(userId));
        wallet.balance = cents(wallet.balance + amount);
        addTransaction(service, wallet, u"transfer_in"_s, amount, u"收到转账"_s);
    } else {
        // The sender's id comes from the seeded record in whatever form the test used, so
        // walletFor() resolves it; the receiver's is already numeric.
        const QJsonValue sender = it->value(u"sender_id"_s);
        Wallet& wallet =
            walletFor(service, sender.isString() ? sender.toString() : QString::number(sender.toInteger()));
        wallet.balance = cents(wallet.balance + amount);
        addTransaction(service, wallet, u"refund"_s, amount, u"转账退还"_s);
    }
    return FakeReply::ok();
}

FakeReply settleTransfer(FakeService& service, const FakeRequest& request, bool accept) {
    return settle(service, request.pathArg(u"id"_s), *request.userId, accept);
}

using Handler = FakeReply (*)(FakeService&, const FakeRequest&);

// Paths are given without "/api/v1". Handlers are plain function pointers, so a lambda passed here
// cannot capture; it gets the service as an argument. The registered closure keeps a reference to
// the service.
void route(FakeService& service, const QByteArray& method, const QString& path, Handler handler) {
    service.registerRoute(
        method, u"/api/v1"_s + path,
        requireAuth([&service, handler](const FakeRequest& request) { return handler(service, request); }));
}

}  // namespace

// The names in braces must match what the handlers pass to pathArg(). The handlers look up the
// family state on each request, so tests may change settings, methods and options after
// registration.
void registerWalletRoutes(FakeService& service) {
    route(service, "GET", u"/wallet"_s, &getWallet);
    route(service, "GET", u"/wallet/settings"_s,
          [](FakeService& s, const FakeRequest&) { return FakeReply::ok(family(s).settings); });
    route(service, "GET", u"/wallet/recharge-methods"_s,
          [](FakeService& s, const FakeRequest&) { return FakeReply::ok(family(s).rechargeMethods); });
    route(service, "GET", u"/wallet/online-pay/options"_s,
          [](FakeService& s, const FakeRequest&) { return FakeReply::ok(family(s).onlinePayOptions); });
    route(service, "POST", u"/wallet/recharge-order"_s, &createRechargeOrder);
    route(service, "GET", u"/wallet/recharge-orders"_s, [](FakeService& s, const FakeRequest& request) {
        return FakeReply::ok(newestFirst(callerWallet(s, request).rechargeOrders));
    });
    route(service, "POST", u"/wallet/online-pay/create"_s, &createOnlinePay);
    route(service, "GET", u"/wallet/online-pay/order/{no}"_s, &getOnlinePayOrder);
    route(service, "GET", u"/wallet/withdraw/methods"_s,
          [](FakeService& s, const FakeRequest&) { return FakeReply::ok(family(s).withdrawMethods); });
    route(service, "POST", u"/wallet/withdraw"_s, &createWithdraw);
    route(service, "POST", u"/wallet/pay-password"_s, &setPayPassword);
    route(service, "POST", u"/wallet/verify-password"_s, &verifyPayPassword);
    route(service, "GET", u"/wallet/transactions"_s, &getTransactions);
    route(service, "GET", u"/wallet/red-packet/{id}"_s, &getRedPacket);
    route(service, "POST", u"/wallet/red-packet/{id}/claim"_s, &claimRedPacket);
    route(service, "GET", u"/wallet/transfer/{id}"_s, &getTransfer);
    route(service, "POST", u"/wallet/transfer/{id}/accept"_s,
          [](FakeService& s, const FakeRequest& request) { return settleTransfer(s, request, true); });
    route(service, "POST", u"/wallet/transfer/{id}/reject"_s,
          [](FakeService& s, const FakeRequest& request) { return settleTransfer(s, request, false); });
}

// Like the other per-user helpers, accepts any form of the user's id and creates the wallet if
// there is none yet.
double fakeWalletBalance(FakeService& service, const QString& userId) {
    return walletFor(service, userId).balance;
}

// Sets the value as given, with no rounding and no transaction, so the history does not show the
// change.
void setFakeWalletBalance(FakeService& service, const QString& userId, double balance) {
    walletFor(service, userId).balance = balance;
}

bool fakeWalletLocked(FakeService& service, const QString& userId) {
    return walletFor(service, userId).locked;
}

void setFakeWalletLocked(FakeService& service, const QString& userId, bool locked) {
    walletFor(service, userId).locked = locked;
}

QString fakeWalletPayPassword(FakeService& service, const QString& userId) {
    return walletFor(service, userId).payPassword;
}

// Skips the six-digit rule of the route. An empty text removes the password.
void setFakeWalletPayPassword(FakeService& service, const QString& userId, const QString& password) {
    walletFor(service, userId).payPassword = password;
}

void setFakeWalletSettings(FakeService& service, const QJsonObject& settings) {
    family(service).settings = settings;
}

// Give each method a numeric "id", or orders cannot select it.
void setFakeRechargeMethods(FakeService& service, const QJsonArray& methods) {
    family(service).rechargeMethods = methods;
}

// Limits and "fee" apply from the next withdrawal; a method without "fee" charges nothing.
void setFakeWithdrawMethods(FakeService& service, const QJsonArray& methods) {
    family(service).withdrawMethods = methods;
}

// Replaces all flags, so leaving out "enabled" refuses online payment altogether.
void setFakeOnlinePayOptions(FakeService& service, const QJsonObject& options) {
    family(service).onlinePayOptions = options;
}

// Adds to the history only; the balance stays as it is. The record becomes the newest, whatever
// its "created_at" says.
void addFakeWalletTransaction(FakeService& service, const QString& userId, const QJsonObject& transaction) {
    QJsonObject record = transaction;
    // An id given by the test is kept and does not move the counter, so later generated ids may
    // repeat it.
    if (!record.contains(u"id"_s)) {
        record.insert(u"id"_s, ++family(service).lastTransactionId);
    }
    walletFor(service, userId).transactions.append(record);
}

// Oldest first, the reverse of what the route serves.
QList<QJsonObject> fakeWalletTransactions(FakeService& service, const QString& userId) {
    return walletFor(service, userId).transactions;
}

// Stored as given: no id, status or date is filled in.
void addFakeRechargeOrder(FakeService& service, const QString& userId, const QJsonObject& order) {
    walletFor(service, userId).rechargeOrders.append(order);
}

QList<QJsonObject> fakeRechargeOrders(FakeService& service, const QString& userId) {
    return walletFor(service, userId).rechargeOrders;
}

QList<QJsonObject> fakeWithdrawRequests(FakeService& service, const QString& userId) {
    return walletFor(service, userId).withdrawRequests;
}

// An empty object when the number is unknown.
QJsonObject fakeOnlinePayOrder(FakeService& service, const QString& outTradeNo) {
    return family(service).onlineOrders.value(outTradeNo);
}

// Setting "paid" also credits the owner, as a completed payment would. Other statuses move no
// money, and leaving "paid" does not take the credit back. An unknown number is ignored.
void setFakeOnlinePayOrderStatus(FakeService& service, const QString& outTradeNo, const QString& status) {
    WalletFamily& state = family(service);
    const auto it = state.onlineOrders.find(outTradeNo);
    if (it == state.onlineOrders.end()) {
        return;
    }
    // Worked out before the status is overwritten, so setting "paid" twice in a row credits once.
    const bool newlyPaid = status == u"paid"_s && it->value(u"status"_s).toString() != u"paid"_s;
    it->insert(u"status"_s, status);
    if (newlyPaid) {
        it->insert(u"paid_at"_s, nowText());
        Wallet& wallet = walletOf(service, state.onlineOrderOwners.value(outTradeNo));
        const double amount = it->value(u"amount"_s).toDouble();
        wallet.balance = cents(wallet.balance + amount);
        addTransaction(service, wallet, u"recharge"_s, amount, u"在线充值"_s);
    }
}

// "id" must be text, because any other type reads as an empty key. Adding the same id again
// replaces the packet and forgets its claims.
void addFakeRedPacket(FakeService& service, const QJsonObject& redPacket) {
    RedPacket packet;
    packet.record = redPacket;
    family(service).redPackets.insert(redPacket.value(u"id"_s).toString(), packet);
}

// The stored record, without the per-caller claim fields; empty for an unknown id.
QJsonObject fakeRedPacket(FakeService& service, const QString& id) {
    return family(service).redPackets.value(id).record;
}

// Takes nothing from the sender's balance, though a rejection will pay the amount into it; a test
// that checks the sender's total must lower the balance itself. "id" must be text here too.
void addFakeTransfer(FakeService& service, const QJsonObject& transfer) {
    family(service).transfers.insert(transfer.value(u"id"_s).toString(), transfer);
}

QJsonObject fakeTransfer(FakeService& service, const QString& id) {
    return family(service).transfers.value(id);
}

// Runs the same code as the route, so all its refusals apply and give false.
bool claimFakeRedPacket(FakeService& service, const QString& id, const QString& userId) {
    return claimShare(service, id, walletKey(service.store(), userId)).code == 0;
}

// Acts as the receiver named in the record, so the party check in settle() passes for a known
// user.
bool settleFakeTransfer(FakeService& service, const QString& id, bool accept) {
    const QJsonObject transfer = family(service).transfers.value(id);
    const QJsonValue receiver = transfer.value(u"receiver_id"_s);
    const QString key = walletKey(
        service.store(), receiver.isString() ? receiver.toString() : QString::number(receiver.toInteger()));
    bool numeric = false;
    const qint64 userId = key.toLongLong(&numeric);
    // A receiver that resolves to no numeric id gives false before settle() runs, leaving the
    // transfer as it was. An unknown transfer gives false through the 404.
    return numeric && settle(service, id, userId, accept).code == 0;
}

}  // namespace zuvaro::testing
