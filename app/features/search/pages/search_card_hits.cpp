/*
 * Turns messages found by the search into the text a card shows, or nullopt when the message is no
 * card. Stored records and service hits both become a MessageItem and go through messageCardText,
 * so a card reads alike from either source. A text that holds a red packet or transfer record is
 * first given that kind. The last function goes the other way, from a query to the stored kinds
 * whose label contains it.
 */
#include "app/features/search/pages/search_card_hits.h"

#include "app/core/models/message.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "app/features/chat/providers/chat_list_previews.h"
#include "app/features/chat/utils/system_message_text.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A red packet or transfer kept as the text of another kind reads as its record.
std::optional<MessageItemType> walletKindOfText(const QString& text) {
    // Ruled out first, so a known system event's payload is not taken for a wallet card, whatever
    // wire type its record would give.
    if (isKnownSystemEventPayload(text)) {
        return std::nullopt;
    }
    const std::optional<qint64> wire = structuredRecordWireType(text);
    if (wire == MessageWireType::redPacket) {
        return MessageItemType::redPacket;
    }
    if (wire == MessageWireType::transfer) {
        return MessageItemType::transfer;
    }
    return std::nullopt;
}

}  // namespace

std::optional<MessageCardText> storedCardText(const storage::MessageModel& record) {
    MessageItem item = MessageItem::fromMessageModel(record);
    // Only a text is looked at again; an item of another kind keeps it.
    if (item.type == MessageItemType::text) {
        if (const std::optional<MessageItemType> kind = walletKindOfText(item.content)) {
            item.type = *kind;
        }
    }
    return messageCardText(item);
}

std::optional<MessageCardText> remoteCardText(const GlobalSearchItem& hit) {
    const QJsonObject& content = hit.content;
    qint64 wireType = 0;
    // The first object present wins: content with both a file and a location becomes a file. The
    // text is read only when none of the three keys holds an object.
    if (content.value(u"file"_s).isObject()) {
        wireType = MessageWireType::file;
    } else if (content.value(u"location"_s).isObject()) {
        wireType = MessageWireType::location;
    } else if (content.value(u"contact"_s).isObject()) {
        wireType = MessageWireType::contact;
    } else if (const std::optional<MessageItemType> kind =
                   walletKindOfText(content.value(u"text"_s).toString())) {
        wireType =
            *kind == MessageItemType::redPacket ? MessageWireType::redPacket : MessageWireType::transfer;
    } else {
        return std::nullopt;
    }
    // The hit is rebuilt as a wire message so that Message::fromJson does the parsing. Without a
    // message id the hit's own id stands in.
    const QJsonObject wire{{u"msg_id"_s, hit.messageId.value_or(hit.id)},
                           {u"chat_id"_s, hit.chatId.value_or(QString())},
                           {u"sender_name"_s, hit.subtitle},
                           {u"type"_s, wireType},
                           {u"content"_s, content}};
    const std::optional<Message> message = Message::fromJson(wire);
    if (!message) {
        return std::nullopt;
    }
    return messageCardText(MessageItem::fromApiMessage(*message, QString()));
}

QList<storage::MsgType> cardTypesLabelled(const QString& query) {
    struct Labelled {
        const char16_t* key;
        storage::MsgType type;
    };
    static constexpr Labelled kCards[] = {
        {u"file", storage::MsgType::file},         {u"location", storage::MsgType::location},
        {u"contact", storage::MsgType::contact},   {u"red_packet", storage::MsgType::redPacket},
        {u"transfer", storage::MsgType::transfer},
    };
    QList<storage::MsgType> types;
    for (const Labelled& card : kCards) {
        // An empty query is contained in every label and would give all five kinds.
        if (_chatPreviewLabel(QString::fromUtf16(card.key)).contains(query, Qt::CaseInsensitive)) {
            types.append(card.type);
        }
    }
    return types;
}

}  // namespace zuvaro::app
