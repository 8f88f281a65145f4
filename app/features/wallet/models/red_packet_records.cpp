/*
 * Turns the JSON of red packets and transfers into records and writes the records back as JSON or
 * debug text. Both types work alike: the reader overload of fromJson fills each field in turn,
 * while the QJsonValue and text overloads pass their input to shared wallet_reading helpers.
 * Status and type words go through a pair of functions, one for each direction, in which an
 * unknown word becomes a default value.
 */
#include "app/features/wallet/models/red_packet_records.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "app/features/wallet/models/wallet_reading.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using json::OrderedJson;
using wallet_reading::Problems;

// Any value's text form as an absolute media address; empty is absent.
std::optional<QString> avatar(json::JsonReader& reader, QStringView key) {
    const std::optional<QString> text = reader.optionalText(key);
    if (!text) {
        return std::nullopt;
    }
    QString address = api::ApiConfig::getMediaUrl(*text);
    if (address.isEmpty()) {
        return std::nullopt;
    }
    return address;
}

// Only for times that may be missing, such as expired_at; created_at always has a value and is
// written directly.
OrderedJson timeJson(const std::optional<WalletTime>& time) {
    return time ? OrderedJson(time->toIso8601()) : OrderedJson();
}

// Chosen when a packet is read and stored in its message, so toJson writes the greeting out as if
// it had been received, in the language picked at that moment.
QString defaultGreeting() {
    return pickText(u"Wishing you prosperity and good fortune"_s, u"恭喜发财，大吉大利"_s,
                    u"恭喜發財，大吉大利"_s);
}

}  // namespace

// The match is exact and case-sensitive: "lucky" gives lucky, while "Lucky", an empty word or an
// unknown one gives normal.
RedPacketType redPacketTypeFromWire(const QString& word) {
    return word == u"lucky"_s ? RedPacketType::lucky : RedPacketType::normal;
}

// An unknown word counts as active and is not kept, so wireWord later writes "active" in its
// place.
RedPacketStatus redPacketStatusFromWire(const QString& word) {
    if (word == u"finished"_s) {
        return RedPacketStatus::finished;
    }
    if (word == u"expired"_s) {
        return RedPacketStatus::expired;
    }
    return RedPacketStatus::active;
}

// As with packets, an unknown word falls back to the open state, here pending, and no error is
// raised for it.
TransferStatus transferStatusFromWire(const QString& word) {
    if (word == u"accepted"_s) {
        return TransferStatus::accepted;
    }
    if (word == u"rejected"_s) {
        return TransferStatus::rejected;
    }
    if (word == u"expired"_s) {
        return TransferStatus::expired;
    }
    return TransferStatus::pending;
}

QString wireWord(RedPacketType type) {
    return type == RedPacketType::lucky ? u"lucky"_s : u"normal"_s;
}

// The inverse of redPacketStatusFromWire; the two must change together. With no default label, a
// compiler that checks switches can point out an enumerator added later, which would otherwise be
// written as "active".
QString wireWord(RedPacketStatus status) {
    switch (status) {
        case RedPacketStatus::finished:
            return u"finished"_s;
        case RedPacketStatus::expired:
            return u"expired"_s;
        case RedPacketStatus::active:
            break;
    }
    return u"active"_s;
}

QString wireWord(TransferStatus status) {
    switch (status) {
        case TransferStatus::accepted:
            return u"accepted"_s;
        case TransferStatus::rejected:
            return u"rejected"_s;
        case TransferStatus::expired:
            return u"expired"_s;
        case TransferStatus::pending:
            break;
    }
    return u"pending"_s;
}

// Has no early return: even with fields missing it reads on to the end and leaves the verdict to
// finish.
std::optional<RedPacketInfo> RedPacketInfo::fromJson(json::JsonReader reader, QString* error) {
    Problems problems;
    RedPacketInfo packet;
    packet.id = reader.string(u"id");
    packet.sender_id = reader.string(u"sender_id");
    packet.sender_name = reader.string(u"sender_name");
    packet.sender_avatar = avatar(reader, u"sender_avatar");
    packet.chat_id = reader.string(u"chat_id");
    packet.type = redPacketTypeFromWire(reader.string(u"type"));
    packet.total_amount = reader.real(u"total_amount");
    packet.total_count = reader.integer(u"total_count", 1);
    packet.remaining_amount = reader.real(u"remaining_amount");
    packet.remaining_count = reader.integer(u"remaining_count");
    packet.message = reader.optionalString(u"message").value_or(defaultGreeting());
    packet.status = redPacketStatusFromWire(reader.string(u"status"));
    packet.is_claimed = reader.boolean(u"is_claimed");
    // Kept optional, so that "no amount given" stays distinct from an amount of 0.
    packet.claimed_amount = reader.optionalReal(u"claimed_amount");
    packet.expired_at = wallet_reading::time(reader, u"expired_at", problems);
    // Unlike expired_at, which may stay empty, a missing creation time becomes the moment of
    // reading, so reading the same data twice can give two different times.
    packet.created_at = wallet_reading::time(reader, u"created_at", problems).value_or(WalletTime::now());
    // Must come last, since it takes the reader and the list of problems as the reads above have
    // left them.
    return wallet_reading::finish(reader, problems, packet, error);
}

std::optional<RedPacketInfo> RedPacketInfo::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<RedPacketInfo>(data, error);
}

std::optional<RedPacketInfo> RedPacketInfo::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<RedPacketInfo>(text, error);
}

// Writes the values as the record holds them, not as they arrived: avatars are the addresses from
// getMediaUrl, and type and status are the words of the values chosen on reading.
OrderedJson RedPacketInfo::toJson() const {
    return OrderedJson::object({
        {u"id"_s, id},
        {u"sender_id"_s, sender_id},
        {u"sender_name"_s, sender_name},
        {u"sender_avatar"_s, OrderedJson::optional(sender_avatar)},
        {u"chat_id"_s, chat_id},
        {u"type"_s, wireWord(type)},
        {u"total_amount"_s, total_amount},
        {u"total_count"_s, total_count},
        {u"remaining_amount"_s, remaining_amount},
        {u"remaining_count"_s, remaining_count},
        {u"message"_s, message},
        {u"status"_s, wireWord(status)},
        {u"is_claimed"_s, is_claimed},
        {u"claimed_amount"_s, OrderedJson::optional(claimed_amount)},
        {u"expired_at"_s, timeJson(expired_at)},
        {u"created_at"_s, created_at.toIso8601()},
    });
}

// Follows the same steps as the packet's reader, with two avatars and one amount. Both time reads
// add to the same `problems`, which finish then receives.
std::optional<TransferInfo> TransferInfo::fromJson(json::JsonReader reader, QString* error) {
    Problems problems;
    TransferInfo transfer;
    transfer.id = reader.string(u"id");
    transfer.sender_id = reader.string(u"sender_id");
    transfer.sender_name = reader.string(u"sender_name");
    transfer.sender_avatar = avatar(reader, u"sender_avatar");
    transfer.receiver_id = reader.string(u"receiver_id");
    transfer.receiver_name = reader.string(u"receiver_name");
    transfer.receiver_avatar = avatar(reader, u"receiver_avatar");
    transfer.amount = reader.real(u"amount");
    // Has no default text, unlike a packet's message: a missing remark stays absent, and toJson
    // passes it through OrderedJson::optional.
    transfer.remark = reader.optionalString(u"remark");
    transfer.status = transferStatusFromWire(reader.string(u"status"));
    transfer.expired_at = wallet_reading::time(reader, u"expired_at", problems);
    transfer.created_at = wallet_reading::time(reader, u"created_at", problems).value_or(WalletTime::now());
    return wallet_reading::finish(reader, problems, transfer, error);
}

std::optional<TransferInfo> TransferInfo::fromJson(const QJsonValue& data, QString* error) {
    return wallet_reading::fromValue<TransferInfo>(data, error);
}

std::optional<TransferInfo> TransferInfo::fromJsonText(const QByteArray& text, QString* error) {
    return wallet_reading::fromText<TransferInfo>(text, error);
}

OrderedJson TransferInfo::toJson() const {
    return OrderedJson::object({
        {u"id"_s, id},
        {u"sender_id"_s, sender_id},
        {u"sender_name"_s, sender_name},
        {u"sender_avatar"_s, OrderedJson::optional(sender_avatar)},
        {u"receiver_id"_s, receiver_id},
        {u"receiver_name"_s, receiver_name},
        {u"receiver_avatar"_s, OrderedJson::optional(receiver_avatar)},
        {u"amount"_s, amount},
        {u"remark"_s, OrderedJson::optional(remark)},
        {u"status"_s, wireWord(status)},
        {u"expired_at"_s, timeJson(expired_at)},
        {u"created_at"_s, created_at.toIso8601()},
    });
}

QDebug operator<<(QDebug debug, const RedPacketInfo& redPacket) {
    // Gives the caller's stream its spacing and quoting back on return; without it nospace and
    // noquote would also affect what is printed next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "RedPacketInfo(" << json::writeJson(redPacket.toJson()) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const TransferInfo& transfer) {
    QDebugStateSaver saver(debug);
    // Prints the whole record, so names, amount and remark all end up in the debug output.
    debug.nospace().noquote() << "TransferInfo(" << json::writeJson(transfer.toJson()) << ')';
    return debug;
}

}  // namespace zuvaro::app
