/*
 * Interprets incoming values for an open chat and decides what they mean for the rows on screen.
 * One group of functions matches an echo to an optimistic row, by time window or by media address.
 * Another reads ids and sequence numbers from JSON, either falling back to a neutral value or
 * throwing FrameKindError. The wallet functions combine an event's type with a search of its
 * display text. Nothing here keeps state between calls.
 */
#include "app/features/chat/providers/message_list_live_rules.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app::live_rules {

namespace {

qint64 wholeSeconds(Timestamp::Duration duration) {
    // Truncated towards zero, as a count of whole seconds.
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

std::optional<QJsonObject> objectIn(const QString& text) {
    // The test of the first character spares plain text a parse; it also means that text with
    // leading spaces is not read as JSON.
    if (!text.startsWith(u'{'))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

}  // namespace

bool isWithinEchoWindows(Timestamp now, Timestamp rowCreatedAt, Timestamp echoCreatedAt) {
    // Fractions are dropped before comparing: an age of 14.9 seconds counts as 14 and passes,
    // while 15.0 does not.
    const qint64 age = wholeSeconds(now - rowCreatedAt);
    // The difference is truncated as well, so 5.9 seconds apart counts as 5 and passes in either
    // direction, and 6.0 does not.
    const qint64 skew = wholeSeconds(rowCreatedAt - echoCreatedAt);
    return age < wholeSeconds(kEchoMaxAge) && std::abs(skew) <= kEchoMaxSkewSeconds;
}

MessageItemType itemTypeFromWireType(qint64 wireType) {
    switch (wireType) {
        case MessageWireType::image:
            return MessageItemType::image;
        case MessageWireType::video:
            return MessageItemType::video;
        case MessageWireType::voice:
            return MessageItemType::voice;
        case MessageWireType::file:
            return MessageItemType::file;
        case MessageWireType::location:
            return MessageItemType::location;
        case MessageWireType::sticker:
            return MessageItemType::sticker;
        case MessageWireType::contact:
            return MessageItemType::contact;
        case MessageWireType::call:
            return MessageItemType::call;
        case MessageWireType::redPacket:
            return MessageItemType::redPacket;
        case MessageWireType::transfer:
            return MessageItemType::transfer;
        case MessageWireType::system:
            return MessageItemType::system;
        // A wire type not listed above is shown as text.
        default:
            return MessageItemType::text;
    }
}

QString normalizedRealtimeMediaUrl(const MessageItem& row) {
    // Presence decides, not content: a mediaUrl that is present but blank gives an empty result
    // and does not fall through to the thumbnail.
    const std::optional<QString>& first = row.mediaUrl    ? row.mediaUrl
                                          : row.thumbnail ? row.thumbnail
                                                          : row.localPath;
    const QString address = first.value_or(QString()).trimmed();
    if (address.isEmpty())
        return QString();
    return api::ApiConfig::getMediaUrl(address);
}

bool canMergeRealtimeMediaEcho(const QString& echoAddress, const MessageItem& row) {
    // An empty address identifies no upload, so it matches no row.
    if (echoAddress.isEmpty())
        return false;
    const QString own = normalizedRealtimeMediaUrl(row);
    return !own.isEmpty() && !own.startsWith(u"data:image/"_s) && own == echoAddress;
}

bool isWalletStatusChangeText(const QString& text) {
    static const std::array<QString, 13> kMarks{
        u"领取了红包"_s,
        u"領取了紅包"_s,
        u"已收款"_s,
        u"已退款"_s,
        u"已拒收"_s,
        u"红包已过期"_s,
        u"紅包已過期"_s,
        u"转账已过期"_s,
        u"轉帳已過期"_s,
        u"claimed the red packet"_s,
        u"received the transfer"_s,
        u"returned"_s,
        u"expired"_s,
    };
    // The marks are searched as case-sensitive substrings anywhere in the text, so names and
    // amounts around them do not matter.
    for (const QString& mark : kMarks) {
        if (text.contains(mark))
            return true;
    }
    return false;
}

bool shouldRefreshWalletBubbles(const QString& raw) {
    // The raw text stands in until a string is found in the object, so plain text and broken JSON
    // are still searched for the marks.
    QString display = raw;
    std::optional<QString> kind;
    if (raw.startsWith(u'{')) {
        if (const std::optional<QJsonObject> object = objectIn(raw)) {
            const QJsonValue text = object->value(u"text");
            const QJsonValue content = object->value(u"content");
            // The first of the two that is present; one that is not text gives the raw text.
            const QJsonValue shown = !text.isUndefined() ? text : content;
            if (shown.isString())
                display = shown.toString();
            const QJsonValue type = object->value(u"type");
            if (!type.isUndefined())
                kind = json::asText(type);
        }
    }
    // An absent type equals neither name, and the display text then decides.
    if (kind == u"red_packet_claimed"_s || kind == u"transfer_accepted"_s)
        return true;
    return isWalletStatusChangeText(display);
}

qint64 receiptSeq(const QJsonValue& value) {
    if (json::isInteger(value))
        return value.toInteger();
    bool ok = false;
    // The text "42" gives 42, while text that is not a whole number, or is too large for 64 bits,
    // gives 0.
    const qint64 seq = json::asText(value).toLongLong(&ok);
    return ok ? seq : 0;
}

QString requiredStringId(const QJsonValue& value, const char* key) {
    // Absent and null both become an empty id, so a caller has to treat the empty string as no id.
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        throw FrameKindError(std::string("\"") + key + "\" must be a string");
    return value.toString();
}

qint64 burnedSeq(const QJsonValue& value) {
    // Only an absent value gives 0; a JSON null is not a number and throws below.
    if (value.isUndefined())
        return 0;
    if (!value.isDouble())
        throw FrameKindError("\"msg_seq\" must be a number");
    // Integers skip the conversion to double, which cannot hold every whole number above 2^53
    // exactly.
    if (json::isInteger(value))
        return value.toInteger();
    // A fraction is cut off, so 7.9 gives 7; an empty result here means that the number does not
    // fit.
    const std::optional<qint64> seq = json::truncatedInteger(value.toDouble());
    if (!seq)
        throw FrameKindError("\"msg_seq\" is beyond a 64-bit integer");
    return *seq;
}

void logMessage(const QString& line) {
    debugPrint(QString(u"[Message] "_s + line));
}

QString recalledText() {
    // The text is chosen at each call, so it follows a change of language.
    return pickText(u"This message was revoked"_s, u"此消息已撤回"_s, u"此訊息已撤回"_s);
}

}  // namespace zuvaro::app::live_rules
