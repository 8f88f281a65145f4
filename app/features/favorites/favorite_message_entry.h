#pragma once

#include "app/features/chat/models/message_item.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class OrderedJson;
}

namespace zuvaro::app {

// One saved message: a snapshot taken when it was saved, so that it can be shown and opened
// after the message itself is gone.
struct FavoriteMessageEntry {
    QString messageId;
    std::optional<qint64> messageSeq;
    QString chatId;
    QString chatName;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    QString messageType = QStringLiteral("text");  // a MessageItemType name
    QString content;
    std::optional<QString> mediaUrl;
    std::optional<QString> fileName;
    std::optional<qint64> mediaDuration;
    std::optional<double> locationLatitude;
    std::optional<double> locationLongitude;
    std::optional<QString> locationTitle;
    std::optional<QString> locationAddress;
    Timestamp createdAt;
    Timestamp collectedAt;

    // Saved now from a live message.
    static FavoriteMessageEntry fromMessage(const MessageItem& message, const QString& chatName);
    // Lenient: missing texts read as "", numbers may come as text, an unreadable time is now.
    static FavoriteMessageEntry fromJson(const QJsonObject& json);
    // Keys in a fixed order; the optional ones only when set.
    json::OrderedJson toJson() const;

    // The type named by messageType; text for an unknown name.
    MessageItemType type() const;
    // "msg:", "seq:", "time:", "preview:" (a hash for this run only) or "fallback:" key.
    QString storageId() const;
    // The chat id + "::" + storageId; two entries with one dedupe key are one favourite.
    QString dedupeKey() const;
    // The line shown for the entry, in the current interface language.
    QString previewText() const;
    bool canOpenLocation() const;

    friend bool operator==(const FavoriteMessageEntry&, const FavoriteMessageEntry&) = default;
};

// The key of a live message among the favourites; for a message with an id it equals the
// dedupe key of its entry.
QString favoriteMessageKey(const MessageItem& message);

// The name of a message type, as messageType stores it ("redPacket").
QString messageItemTypeName(MessageItemType type);

QDebug operator<<(QDebug debug, const FavoriteMessageEntry& entry);

}  // namespace zuvaro::app
