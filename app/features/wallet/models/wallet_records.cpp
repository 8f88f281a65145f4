/*
 * Reads the wallet's records from JSON and turns transaction kinds into wire words and back. The
 * value and text forms open a reader and hand it to the reader form, which takes the fields one
 * after another without checking in between. A field of the wrong kind is remembered by the
 * reader, and finish looks at it once at the end, so a half-read record is dropped there.
 * Transaction also collects a time that does not parse in Problems; the other records have no
 * checks of their own and pass an empty one.
 */
#include "app/features/wallet/models/wallet_records.h"

#include "app/core/i18n/pick_text.h"
#include "app/features/wallet/models/wallet_reading.h"
#include "framework/diagnostics.h"

#include <QDebug>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using wallet_reading::Problems;

// The decimal integer in a value's text form ("36", 36), else the default (36.5, "1.5", "x").
qint64 wholeHoursOrDefault(json::JsonReader& reader, QStringView key, qint64 defaultValue) {
    const std::optional<QString> text = reader.optionalText(key);
    if (!text) {
        return defaultValue;
    }
    bool ok = false;
    // Blanks around the digits are ignored, so " 36 " gives 36. A number too large for 64 bits
    // clears ok and gives the default, while zero and negative numbers pass through unchanged.
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    return ok ? value : defaultValue;
}

// Both directions of the mapping search this table, so a new kind needs one row here and a larger
// array size. Raising the size without adding a row would leave an entry with a null word, which
// equals the empty text and would read it as recharge. The unknown kind has no row on purpose of
// the lookups below: that is how its wire word comes out empty.
constexpr std::array<std::pair<TransactionType, const char16_t*>, 11> kTransactionWords{{
    {TransactionType::recharge, u"recharge"},
    {TransactionType::withdraw, u"withdraw"},
    {TransactionType::transferOut, u"transfer_out"},
    {TransactionType::transferIn, u"transfer_in"},
    {TransactionType::redPacketSend, u"red_packet_send"},
    {TransactionType::redPacketReceive, u"red_packet_receive"},
    {TransactionType::refund, u"refund"},
    {TransactionType::adminRecharge, u"admin_recharge"},
    {TransactionType::adminDeduct, u"admin_deduct"},
    {TransactionType::rechargeRejected, u"recharge_rejected"},
    {TransactionType::vipPurchase, u"vip_purchase"},
}};

}  // namespace

std::optional<WalletInfo> WalletInfo::fromJson(json::JsonReader reader, QString* error) {
    WalletInfo wallet;
    wallet.id = reader.integer(u"id");
    wallet.balance = reader.real(u"balance");
    wallet.has_pay_password = reader.boolean(u"has_pay_password");
    wallet.is_locked = reader.boolean(u"is_locked");
    // The field reads above do not stop at a failure; this is where a wrong kind turns the result
    // into none and `error` gets its text.
    return wallet_reading::finish(reader, Problems{}, wallet, error);
}

std::optional<WalletInfo> WalletInfo::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<WalletInfo>(data, error);
}

std::optional<WalletInfo> WalletInfo::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<WalletInfo>(text, error);
}

std::optional<WalletSettings> WalletSettings::fromJson(json::JsonReader reader, QString* error) {
    WalletSettings settings;
    // The member's initial value is passed as the fallback, so the default is stated once, in the
    // struct.
    settings.wallet_currency = reader.string(u"wallet_currency", settings.wallet_currency);
    // The fallback name is fixed at this moment. The same JSON read under two languages can
    // therefore give records that compare unequal.
    settings.wallet_currency_name =
        reader.string(u"wallet_currency_name", pickText(u"CNY"_s, u"人民币"_s, u"人民幣"_s));
    // The hour counts are lenient where the texts around them are strict: "x" or 36.5 gives 24
    // here, while a number in wallet_notice fails the whole record.
    settings.red_packet_expire_hours = wholeHoursOrDefault(reader, u"red_packet_expire_hours", 24);
    settings.transfer_expire_hours = wholeHoursOrDefault(reader, u"transfer_expire_hours", 24);
    settings.wallet_notice = reader.string(u"wallet_notice");
    settings.recharge_notice = reader.string(u"recharge_notice");
    settings.withdraw_notice = reader.string(u"withdraw_notice");
    // An absent key gives an empty optional, which is unequal to "1", so the switch stays off
    // without a separate test.
    settings.recharge_review = reader.optionalText(u"recharge_review") == u"1"_s;
    return wallet_reading::finish(reader, Problems{}, settings, error);
}

std::optional<WalletSettings> WalletSettings::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<WalletSettings>(data, error);
}

std::optional<WalletSettings> WalletSettings::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<WalletSettings>(text, error);
}

std::optional<RechargeMethod> RechargeMethod::fromJson(json::JsonReader reader, QString* error) {
    // The fresh record supplies the fallbacks below: an object with just an id and a name becomes
    // a "manual" method with limits 0 and 50000.
    RechargeMethod method;
    method.id = reader.integer(u"id");
    method.name = reader.string(u"name");
    method.type = reader.string(u"type", method.type);
    method.qrcode_url = reader.optionalString(u"qrcode_url");
    method.account_info = reader.optionalString(u"account_info");
    method.min_amount = reader.real(u"min_amount", method.min_amount);
    method.max_amount = reader.real(u"max_amount", method.max_amount);
    method.remark = reader.optionalString(u"remark");
    return wallet_reading::finish(reader, Problems{}, method, error);
}

std::optional<RechargeMethod> RechargeMethod::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<RechargeMethod>(data, error);
}

std::optional<RechargeMethod> RechargeMethod::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<RechargeMethod>(text, error);
}

std::optional<WithdrawMethod> WithdrawMethod::fromJson(json::JsonReader reader, QString* error) {
    WithdrawMethod method;
    method.id = reader.integer(u"id");
    method.name = reader.string(u"name");
    method.icon = reader.optionalString(u"icon");
    // The definitions stay unparsed text. A real JSON array under this key is the wrong kind and
    // fails the record.
    method.fields = reader.string(u"fields", method.fields);
    method.min_amount = reader.real(u"min_amount", method.min_amount);
    method.max_amount = reader.real(u"max_amount", method.max_amount);
    method.fee = reader.real(u"fee", method.fee);
    method.status = reader.integer(u"status", method.status);
    return wallet_reading::finish(reader, Problems{}, method, error);
}

std::optional<WithdrawMethod> WithdrawMethod::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<WithdrawMethod>(data, error);
}

std::optional<WithdrawMethod> WithdrawMethod::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<WithdrawMethod>(text, error);
}

TransactionType transactionTypeFromWire(const QString& word) {
    for (const auto& [type, wire] : kTransactionWords) {
        if (word == QStringView(wire)) {
            return type;
        }
    }
    // An unknown word is logged but is no failure, so a transaction of a kind this table lacks
    // still reads, with its amount and time.
    debugPrint(QString(u"[Wallet] Unknown transaction type: "_s + word));
    return TransactionType::unknown;
}

QString transactionTypeWire(TransactionType type) {
    for (const auto& [known, wire] : kTransactionWords) {
        if (known == type) {
            return QString::fromUtf16(wire);
        }
    }
    return QString();
}

bool isIncomeType(TransactionType type) {
    switch (type) {
        case TransactionType::recharge:
        case TransactionType::transferIn:
        case TransactionType::redPacketReceive:
        case TransactionType::refund:
        case TransactionType::adminRecharge:
            return true;
        // Whatever is not listed above counts as not incoming, unknown and rechargeRejected
        // included. A new incoming kind must be added to the list, since this default hides its
        // absence from the compiler.
        default:
            return false;
    }
}

std::optional<Transaction> Transaction::fromJson(json::JsonReader reader, QString* error) {
    Problems problems;
    Transaction transaction;
    transaction.id = reader.integer(u"id");
    // A missing type reads as the empty text, finds no row and becomes unknown, with a line in the
    // log.
    transaction.type = transactionTypeFromWire(reader.string(u"type"));
    transaction.amount = reader.real(u"amount");
    transaction.remark = reader.optionalString(u"remark");
    // The present moment fills in for an absent time and for one that does not parse, but the
    // second has also left an entry in `problems`, so finish rejects that record and the
    // substitute is not seen.
    transaction.created_at =
        wallet_reading::time(reader, u"created_at", problems).value_or(WalletTime::now());
    return wallet_reading::finish(reader, problems, transaction, error);
}

std::optional<Transaction> Transaction::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<Transaction>(data, error);
}

std::optional<Transaction> Transaction::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<Transaction>(text, error);
}

QDebug operator<<(QDebug debug, const WalletInfo& wallet) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "WalletInfo(id " << wallet.id << ", balance " << wallet.balance << ", password "
                    << wallet.has_pay_password << ", locked " << wallet.is_locked << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const WalletSettings& settings) {
    // Puts the caller's stream settings back on return, so nospace below does not leak into what
    // is printed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "WalletSettings(" << settings.wallet_currency << ", " << settings.wallet_currency_name
                    << ", red packets " << settings.red_packet_expire_hours << " h, transfers "
                    << settings.transfer_expire_hours << " h, review " << settings.recharge_review << ')';
    return debug;
}

QDebug operator<<(QDebug debug, TransactionType type) {
    QDebugStateSaver saver(debug);
    const QString wire = transactionTypeWire(type);
    // The empty wire word stands for unknown here; noquote keeps the word free of quotation marks.
    debug.nospace().noquote() << "TransactionType(" << (wire.isEmpty() ? u"unknown"_s : wire) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const Transaction& transaction) {
    QDebugStateSaver saver(debug);
    // The type goes through the operator above, whose own state saver undoes its noquote, so the
    // remark after it is still printed in quotes.
    debug.nospace() << "Transaction(" << transaction.id << ", " << transaction.type << ", "
                    << transaction.amount << ", " << transaction.remark.value_or(u"<none>"_s) << ", "
                    << transaction.created_at << ')';
    return debug;
}

}  // namespace zuvaro::app
