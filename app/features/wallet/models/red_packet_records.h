#pragma once

#include "app/features/wallet/models/wallet_time.h"
#include "framework/json.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

// The JSON of red-packet and transfer messages, of the service's replies about them and of
// the chat's stored status of each card.
//
// Reading is strict: ids, names, greetings, remarks and times must be texts, counts integers,
// flags booleans, amounts any number (kept as reals); a value of another kind, or a time that
// does not parse, fails the whole record. Avatars take any value's text form through the media
// address rule; an empty result is absent. Read from text, a count written as a real ("2.0")
// fails; from a QJsonValue it cannot be told from 2.
//
// toJson writes every key in the fixed order below, null for an absent value, amounts as reals
// (8 is written 8.0 by json::writeJson), so its text is stable for storing and comparing.

enum class RedPacketType { normal, lucky };
enum class RedPacketStatus { active, finished, expired };
enum class TransferStatus { pending, accepted, rejected, expired };

// Exact words (case counts); an unknown word reads as the first value.
RedPacketType redPacketTypeFromWire(const QString& word);
RedPacketStatus redPacketStatusFromWire(const QString& word);
TransferStatus transferStatusFromWire(const QString& word);
QString wireWord(RedPacketType type);
QString wireWord(RedPacketStatus status);
QString wireWord(TransferStatus status);

struct RedPacketInfo {
    QString id;
    QString sender_id;
    QString sender_name;
    std::optional<QString> sender_avatar;  // absolute
    QString chat_id;
    RedPacketType type = RedPacketType::normal;
    double total_amount = 0;
    qint64 total_count = 1;
    double remaining_amount = 0;
    qint64 remaining_count = 0;
    // Absent: the greeting of the language current when the record is read, kept from then on.
    QString message;
    RedPacketStatus status = RedPacketStatus::active;
    bool is_claimed = false;               // by the signed-in user
    std::optional<double> claimed_amount;  // the user's share
    std::optional<WalletTime> expired_at;
    WalletTime created_at;  // absent: the moment of reading

    static std::optional<RedPacketInfo> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<RedPacketInfo> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<RedPacketInfo> fromJsonText(const QByteArray& text, QString* error = nullptr);

    // The 16 keys "id", "sender_id", "sender_name", "sender_avatar", "chat_id", "type",
    // "total_amount", "total_count", "remaining_amount", "remaining_count", "message", "status",
    // "is_claimed", "claimed_amount", "expired_at", "created_at".
    json::OrderedJson toJson() const;

    friend bool operator==(const RedPacketInfo&, const RedPacketInfo&) = default;
};

struct TransferInfo {
    QString id;
    QString sender_id;
    QString sender_name;
    std::optional<QString> sender_avatar;
    QString receiver_id;
    QString receiver_name;
    std::optional<QString> receiver_avatar;
    double amount = 0;
    std::optional<QString> remark;
    TransferStatus status = TransferStatus::pending;
    std::optional<WalletTime> expired_at;
    WalletTime created_at;  // absent: the moment of reading

    static std::optional<TransferInfo> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<TransferInfo> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<TransferInfo> fromJsonText(const QByteArray& text, QString* error = nullptr);

    // The 12 keys "id", "sender_id", "sender_name", "sender_avatar", "receiver_id",
    // "receiver_name", "receiver_avatar", "amount", "remark", "status", "expired_at",
    // "created_at".
    json::OrderedJson toJson() const;

    friend bool operator==(const TransferInfo&, const TransferInfo&) = default;
};

QDebug operator<<(QDebug debug, const RedPacketInfo& redPacket);
QDebug operator<<(QDebug debug, const TransferInfo& transfer);

}  // namespace zuvaro::app
