#pragma once

#include "app/core/services/api/api_response.h"
#include "app/features/wallet/models/red_packet_records.h"
#include "app/features/wallet/models/wallet_records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The client of the "/wallet" REST family. It keeps no state: each operation sends one request
// on the client it was made with and reads the reply's data into records. Nothing throws; a
// failure is a non-zero code with a message ready to show. Data that cannot be read (a field of
// the wrong kind, a list element that is no object) gives code -1 with the client's "Unknown
// error occurred." text. Ids and order numbers go into the path as one percent-encoded segment.
//
// The chat's card views make instances of their own; an operation's result does not depend on
// the instance outliving it.
class WalletService {
public:
    template <typename T>
    using Result = QCoro::Task<api::ApiResponse<T>>;

    explicit WalletService(api::ApiClient& client);

    // GET "/wallet".
    Result<WalletInfo> getWallet();
    // GET "/wallet/settings".
    Result<WalletSettings> getWalletSettings();

    // GET "/wallet/recharge-methods", in the server's order.
    Result<QList<RechargeMethod>> getRechargeMethods();
    // GET "/wallet/online-pay/options".
    Result<QJsonObject> getOnlinePayOptions();
    // POST "/wallet/recharge-order" {"method_id", "amount", "proof_image"?, "remark"?}: the proof
    // only when given, the remark only when not empty. Message localized.
    Result<QJsonObject> createRechargeOrder(qint64 methodId, double amount,
                                            const std::optional<QString>& proofImage, const QString& remark);
    // GET "/wallet/recharge-orders".
    Result<QList<QJsonObject>> getRechargeOrders();
    // POST "/wallet/online-pay/create" {"amount", "channel", "client_platform": "windows"}, the
    // wire value the service expects of this client. Message localized.
    Result<QJsonObject> createOnlinePay(const QString& channel, double amount);
    // GET "/wallet/online-pay/order/<order number>". Message localized.
    Result<QJsonObject> getOnlinePayOrder(const QString& outTradeNo);

    // GET "/wallet/withdraw/methods".
    Result<QList<WithdrawMethod>> getWithdrawMethods();
    // POST "/wallet/withdraw" {"method_id", "amount", "form_data", "pay_password"}; the message
    // is left to the wallet state.
    Result<QJsonObject> createWithdrawRequest(qint64 methodId, double amount, const QString& formData,
                                              const QString& payPassword);

    // POST "/wallet/pay-password" {"password", "old_password"?}: the old one only when given.
    Result<QJsonValue> setPayPassword(const QString& password, const std::optional<QString>& oldPassword);
    // POST "/wallet/verify-password" {"password"}. Message localized; a refusal carries false,
    // success the reply's "valid" (false when missing).
    Result<bool> verifyPayPassword(const QString& password);

    // GET "/wallet/transactions" ?page=<from 1>&page_size=20. The data is the list itself or an
    // object holding it under "list" (none there: an empty list).
    Result<QList<Transaction>> getTransactions(int page);

    // GET "/wallet/red-packet/<id>".
    Result<RedPacketInfo> getRedPacket(const QString& id);
    // POST "/wallet/red-packet/<id>/claim" without a body; the data as it came ({"amount"}).
    Result<QJsonObject> claimRedPacket(const QString& id);
    // GET "/wallet/transfer/<id>".
    Result<TransferInfo> getTransfer(const QString& id);
    // POST "/wallet/transfer/<id>/accept" and ".../reject" without a body.
    Result<QJsonValue> acceptTransfer(const QString& id);
    Result<QJsonValue> rejectTransfer(const QString& id);

private:
    api::ApiClient& m_client;
};

}  // namespace zuvaro::app
