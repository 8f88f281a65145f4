/*
 * Maps each wallet operation to one REST call and gives its JSON reply a type. A public method
 * builds the path, query or body and hands the client's task to a helper, which waits for it and
 * runs a reader over the data. Some operations also have the message put in the user's language
 * here; the others pass it on as it came. setPayPassword, acceptTransfer and rejectTransfer use no
 * helper and return the client's task itself. Data of the wrong shape becomes a failure with code
 * -1, the negative range WalletNotifier logs as a client failure.
 */
#include "app/features/wallet/services/wallet_service.h"

#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using Raw = api::ApiResponse<QJsonValue>;

// A plain function pointer, so the static fromJson functions and the readers below fit alike. An
// empty result means the data could not be read; the QString pointer is passed as nullptr here.
template <typename T>
using Reader = std::optional<T> (*)(const QJsonValue&, QString*);

// Data the operation cannot read fails the request as a failing converter does in the client.
template <typename T>
api::ApiResponse<T> unreadable() {
    // The negative code makes WalletNotifier::verifyPayPassword report no verdict instead of a
    // wrong password.
    return api::ApiResponse<T>::failure(-1, api::apiText(api::ApiText::UnexpectedError));
}

bool hasData(const Raw& raw) {
    // A missing value, JSON null and undefined all count as no data: no reader runs on them, and
    // the reply keeps its code and message.
    return raw.data() && !raw.data()->isNull() && !raw.data()->isUndefined();
}

// The reply's data through `read`, whatever the code, as the client applies its converters.
template <typename T>
api::ApiResponse<T> convert(const Raw& raw, Reader<T> read) {
    if (!hasData(raw)) {
        return api::ApiResponse<T>(raw.code(), raw.message());
    }
    // Error replies pass through the reader as well: code 400 with a string where an object is
    // expected comes out as -1 with the general message.
    std::optional<T> value = read(*raw.data(), nullptr);
    if (!value) {
        return unreadable<T>();
    }
    return api::ApiResponse<T>(raw.code(), raw.message(), std::move(value));
}

std::optional<QJsonObject> readObject(const QJsonValue& data, QString*) {
    if (!data.isObject()) {
        return std::nullopt;
    }
    return data.toObject();
}

// Every element through `read`, in order; one that fails fails the list.
template <typename T>
std::optional<QList<T>> readElements(const QJsonArray& array, Reader<T> read) {
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<T> value = read(element, nullptr);
        // One unreadable element gives up the whole list instead of handing on a list with a
        // silent gap.
        if (!value) {
            return std::nullopt;
        }
        out.append(std::move(*value));
    }
    return out;
}

// The element reader is a template argument, not a parameter, which leaves exactly the signature a
// Reader needs; an instance can then be passed by address like any other reader.
template <typename T, Reader<T> read>
std::optional<QList<T>> readArray(const QJsonValue& data, QString*) {
    if (!data.isArray()) {
        return std::nullopt;
    }
    return readElements<T>(data.toArray(), read);
}

// The bare list, or an object with the list under "list"; such an object without one is empty.
std::optional<QList<Transaction>> readTransactionPage(const QJsonValue& data, QString*) {
    if (data.isArray()) {
        return readElements<Transaction>(data.toArray(), &Transaction::fromJson);
    }
    if (!data.isObject()) {
        return std::nullopt;
    }
    const QJsonValue list = data.toObject().value(u"list"_s);
    // An object without "list", or with null there, is an empty page, which also ends the paging
    // in WalletNotifier. A "list" of another type, such as a number, fails the read below.
    if (list.isUndefined() || list.isNull()) {
        return QList<Transaction>();
    }
    if (!list.isArray()) {
        return std::nullopt;
    }
    return readElements<Transaction>(list.toArray(), &Transaction::fromJson);
}

// The task is taken by value, so it stays in this coroutine's frame until the reply is in.
template <typename T>
QCoro::Task<api::ApiResponse<T>> readAs(QCoro::Task<Raw> request, Reader<T> read) {
    const Raw raw = co_await std::move(request);
    api::ApiResponse<T> result = convert<T>(raw, read);
    co_return result;
}

struct Fallbacks {
    QString en;
    QString zhCN;
    QString zhTW;
};

// The reply with its message in the user's language, the operation's fallbacks standing in for
// a blank or untranslatable one; the reply itself when that changes nothing.
template <typename T>
api::ApiResponse<T> localizeWalletResponse(api::ApiResponse<T> response, const Fallbacks& fallbacks) {
    const QString localized = localizeServerMessage(
        response.message(), ServerMessageFallbacks{fallbacks.en, fallbacks.zhCN, fallbacks.zhTW});
    if (localized == response.message()) {
        return response;
    }
    // Code and data are carried over unchanged, so only the text differs and callers can still
    // branch on the code.
    return api::ApiResponse<T>(response.code(), localized, response.data());
}

// The fallbacks come by value because the braced lists the callers pass are temporaries, gone
// before a late reply arrives. Localizing follows the conversion, so the text of an unreadable
// reply goes through the localizer too.
template <typename T>
QCoro::Task<api::ApiResponse<T>> readLocalized(QCoro::Task<Raw> request, Reader<T> read,
                                               Fallbacks fallbacks) {
    const Raw raw = co_await std::move(request);
    api::ApiResponse<T> result = localizeWalletResponse(convert<T>(raw, read), fallbacks);
    co_return result;
}

// Does without `convert` so that a failing code keeps its own code and message: its data is
// replaced by false without being looked at, and an odd shape there cannot turn a refusal into -1.
QCoro::Task<api::ApiResponse<bool>> readVerification(QCoro::Task<Raw> request, Fallbacks fallbacks) {
    const Raw reply = co_await std::move(request);
    const Raw raw = localizeWalletResponse(reply, fallbacks);
    if (raw.code() != 0) {
        co_return api::ApiResponse<bool>(raw.code(), raw.message(), false);
    }
    bool valid = false;
    if (hasData(raw)) {
        if (!raw.data()->isObject()) {
            co_return unreadable<bool>();
        }
        // With code 0, a missing or null "valid" means false. No other type is coerced: the string
        // "true" gives -1, not a confirmed password.
        const QJsonValue value = raw.data()->toObject().value(u"valid"_s);
        if (!value.isUndefined() && !value.isNull()) {
            if (!value.isBool()) {
                co_return unreadable<bool>();
            }
            valid = value.toBool();
        }
    }
    co_return api::ApiResponse<bool>(0, raw.message(), valid);
}

QString segment(const QString& id) {
    return api::pathSegment(id);
}

}  // namespace

WalletService::WalletService(api::ApiClient& client) : m_client(client) {}

WalletService::Result<WalletInfo> WalletService::getWallet() {
    return readAs<WalletInfo>(m_client.get(u"/wallet"_s), &WalletInfo::fromJson);
}

WalletService::Result<WalletSettings> WalletService::getWalletSettings() {
    return readAs<WalletSettings>(m_client.get(u"/wallet/settings"_s), &WalletSettings::fromJson);
}

WalletService::Result<QList<RechargeMethod>> WalletService::getRechargeMethods() {
    return readAs<QList<RechargeMethod>>(m_client.get(u"/wallet/recharge-methods"_s),
                                         &readArray<RechargeMethod, &RechargeMethod::fromJson>);
}

WalletService::Result<QJsonObject> WalletService::getOnlinePayOptions() {
    return readAs<QJsonObject>(m_client.get(u"/wallet/online-pay/options"_s), &readObject);
}

WalletService::Result<QJsonObject> WalletService::createRechargeOrder(
    qint64 methodId, double amount, const std::optional<QString>& proofImage, const QString& remark) {
    // A missing proof image and an empty one differ: only the missing one is left out of the body.
    // An empty remark is left out.
    QJsonObject body{{u"method_id"_s, methodId}, {u"amount"_s, amount}};
    if (proofImage) {
        body.insert(u"proof_image"_s, *proofImage);
    }
    if (!remark.isEmpty()) {
        body.insert(u"remark"_s, remark);
    }
    return readLocalized<QJsonObject>(m_client.post(u"/wallet/recharge-order"_s, body), &readObject,
                                      {u"Submit failed"_s, u"提交失败"_s, u"提交失敗"_s});
}

// Checks only that the data is an array of objects; their fields are left for the caller to read.
WalletService::Result<QList<QJsonObject>> WalletService::getRechargeOrders() {
    return readAs<QList<QJsonObject>>(m_client.get(u"/wallet/recharge-orders"_s),
                                      &readArray<QJsonObject, &readObject>);
}

WalletService::Result<QJsonObject> WalletService::createOnlinePay(const QString& channel, double amount) {
    const QJsonObject body{
        {u"amount"_s, amount}, {u"channel"_s, channel}, {u"client_platform"_s, u"windows"_s}};
    return readLocalized<QJsonObject>(m_client.post(u"/wallet/online-pay/create"_s, body), &readObject,
                                      {u"Failed to start payment"_s, u"支付发起失败"_s, u"支付發起失敗"_s});
}

WalletService::Result<QJsonObject> WalletService::getOnlinePayOrder(const QString& outTradeNo) {
    // The order number goes through `segment` before it is joined to the path, as the red packet
    // and transfer ids below do.
    return readLocalized<QJsonObject>(m_client.get(u"/wallet/online-pay/order/"_s + segment(outTradeNo)),
                                      &readObject,
                                      {u"Failed to query order"_s, u"订单查询失败"_s, u"訂單查詢失敗"_s});
}

WalletService::Result<QList<WithdrawMethod>> WalletService::getWithdrawMethods() {
    return readAs<QList<WithdrawMethod>>(m_client.get(u"/wallet/withdraw/methods"_s),
                                         &readArray<WithdrawMethod, &WithdrawMethod::fromJson>);
}

WalletService::Result<QJsonObject> WalletService::createWithdrawRequest(qint64 methodId, double amount,
                                                                        const QString& formData,
                                                                        const QString& payPassword) {
    // "form_data" is sent as one string, so JSON inside it stays text and does not become nested
    // objects. The reply's message is not localized here; WalletNotifier::runGuarded does that
    // with its own fallbacks.
    const QJsonObject body{
        {u"method_id"_s, methodId},
        {u"amount"_s, amount},
        {u"form_data"_s, formData},
        {u"pay_password"_s, payPassword},
    };
    return readAs<QJsonObject>(m_client.post(u"/wallet/withdraw"_s, body), &readObject);
}

WalletService::Result<QJsonValue> WalletService::setPayPassword(const QString& password,
                                                                const std::optional<QString>& oldPassword) {
    QJsonObject body{{u"password"_s, password}};
    // Without an old password the key is absent from the body; an empty string that was given is
    // still sent.
    if (oldPassword) {
        body.insert(u"old_password"_s, *oldPassword);
    }
    return m_client.post(u"/wallet/pay-password"_s, body);
}

WalletService::Result<bool> WalletService::verifyPayPassword(const QString& password) {
    return readVerification(
        m_client.post(u"/wallet/verify-password"_s, QJsonObject{{u"password"_s, password}}),
        {u"Payment password verification failed"_s, u"支付密码验证失败"_s, u"支付密碼驗證失敗"_s});
}

WalletService::Result<QList<Transaction>> WalletService::getTransactions(int page) {
    QUrlQuery query;
    query.addQueryItem(u"page"_s, QString::number(page));
    // Must stay equal to kWalletPageSize in the wallet providers, which tells from a shorter page
    // that the history has ended.
    query.addQueryItem(u"page_size"_s, u"20"_s);
    return readAs<QList<Transaction>>(m_client.get(u"/wallet/transactions"_s, query), &readTransactionPage);
}

WalletService::Result<RedPacketInfo> WalletService::getRedPacket(const QString& id) {
    return readAs<RedPacketInfo>(m_client.get(u"/wallet/red-packet/"_s + segment(id)),
                                 &RedPacketInfo::fromJson);
}

WalletService::Result<QJsonObject> WalletService::claimRedPacket(const QString& id) {
    return readAs<QJsonObject>(m_client.post(u"/wallet/red-packet/"_s + segment(id) + u"/claim"_s),
                               &readObject);
}

WalletService::Result<TransferInfo> WalletService::getTransfer(const QString& id) {
    return readAs<TransferInfo>(m_client.get(u"/wallet/transfer/"_s + segment(id)), &TransferInfo::fromJson);
}

// No reader runs on the reply, here or in rejectTransfer, so the shape of its data cannot turn an
// accepted call into a failure; callers get the raw JSON value.
WalletService::Result<QJsonValue> WalletService::acceptTransfer(const QString& id) {
    return m_client.post(u"/wallet/transfer/"_s + segment(id) + u"/accept"_s);
}

WalletService::Result<QJsonValue> WalletService::rejectTransfer(const QString& id) {
    return m_client.post(u"/wallet/transfer/"_s + segment(id) + u"/reject"_s);
}

}  // namespace zuvaro::app
