#pragma once

#include "app/features/wallet/models/wallet_time.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

// The records of the wallet family. Fields carry their JSON keys as names. Each record is read
// by a pure function in three forms: from a reader (strict about kinds, see json::JsonReader),
// from a value the REST client gives, and from text. An absent key or null takes the default;
// a present value of the wrong JSON kind fails the whole record, giving nothing with the
// reason in `error`. Read from text, an integer field written as a real ("3.0") is the wrong
// kind; a QJsonValue cannot tell "3.0" from "3", so from a value it reads.

// The user's wallet (GET "/wallet").
struct WalletInfo {
    qint64 id = 0;
    double balance = 0;
    bool has_pay_password = false;
    bool is_locked = false;

    static std::optional<WalletInfo> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<WalletInfo> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<WalletInfo> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const WalletInfo&, const WalletInfo&) = default;
};

// The wallet's switches and texts (GET "/wallet/settings").
struct WalletSettings {
    QString wallet_currency = QStringLiteral("\u00a5");
    // Absent: "CNY", "人民币" or "人民幣" by the current language at the time of reading.
    QString wallet_currency_name;
    // A number or a text whose text form is a decimal integer; anything else gives 24.
    qint64 red_packet_expire_hours = 24;
    qint64 transfer_expire_hours = 24;
    QString wallet_notice;
    QString recharge_notice;
    QString withdraw_notice;
    // On exactly when the value's text form is "1" (the JSON true is off).
    bool recharge_review = false;

    static std::optional<WalletSettings> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<WalletSettings> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<WalletSettings> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const WalletSettings&, const WalletSettings&) = default;
};

// One way to top up by hand (GET "/wallet/recharge-methods").
struct RechargeMethod {
    qint64 id = 0;
    QString name;
    QString type = QStringLiteral("manual");  // "manual", "qrcode" or "bank"
    std::optional<QString> qrcode_url;
    // A JSON object written as text: "bank", "account", "name", "address", "network", "chain",
    // "remark", "branch".
    std::optional<QString> account_info;
    double min_amount = 0;
    double max_amount = 50000;
    std::optional<QString> remark;

    static std::optional<RechargeMethod> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<RechargeMethod> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<RechargeMethod> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const RechargeMethod&, const RechargeMethod&) = default;
};

// One way to withdraw (GET "/wallet/withdraw/methods").
struct WithdrawMethod {
    qint64 id = 0;
    QString name;
    std::optional<QString> icon;
    QString fields = QStringLiteral("[]");  // the form's field definitions, a JSON array as text
    double min_amount = 0;
    double max_amount = 50000;
    double fee = 0;     // a percentage of the amount
    qint64 status = 1;  // 1: enabled

    static std::optional<WithdrawMethod> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<WithdrawMethod> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<WithdrawMethod> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const WithdrawMethod&, const WithdrawMethod&) = default;
};

// The kinds of movement, in the order the transaction list uses.
enum class TransactionType {
    recharge,
    withdraw,
    transferOut,
    transferIn,
    redPacketSend,
    redPacketReceive,
    refund,
    adminRecharge,
    adminDeduct,
    rechargeRejected,
    vipPurchase,
    unknown,
};

// The exact wire word ("transfer_out"); case counts. Any other word, the empty text included,
// is unknown and is logged as "[Wallet] Unknown transaction type: <word>".
TransactionType transactionTypeFromWire(const QString& word);
// The wire word of a known type; "" for unknown.
QString transactionTypeWire(TransactionType type);
// Points come in: recharge, transfer in, red packet received, refund, recharge by an admin.
bool isIncomeType(TransactionType type);

// One movement of points (GET "/wallet/transactions").
struct Transaction {
    qint64 id = 0;
    TransactionType type = TransactionType::unknown;
    double amount = 0;  // a magnitude; isIncome gives the sign
    std::optional<QString> remark;
    WalletTime created_at;  // absent: the moment of reading

    bool isIncome() const { return isIncomeType(type); }

    static std::optional<Transaction> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<Transaction> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<Transaction> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const Transaction&, const Transaction&) = default;
};

QDebug operator<<(QDebug debug, const WalletInfo& wallet);
QDebug operator<<(QDebug debug, const WalletSettings& settings);
QDebug operator<<(QDebug debug, TransactionType type);
QDebug operator<<(QDebug debug, const Transaction& transaction);

}  // namespace zuvaro::app
