#pragma once

#include "app/core/models/vip_mark.h"
#include "framework/timestamp.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

// Result records of the message search, the media gallery, announcements, scheduled messages
// and the global search. The strict readers give nothing (with the reason in `error`) when a
// value has the wrong kind; ids and the like are read in their text form from any kind.

// One hit of the search inside a conversation.
struct SearchMessageItem {
    QString id;
    std::optional<QString> senderName;
    std::optional<QString> senderAvatar;  // absolute; none when empty
    QJsonObject content;
    Timestamp createdAt;  // the time of reading when the service gave none

    static std::optional<SearchMessageItem> fromJson(const QJsonObject& json, QString* error = nullptr);

    // The content's "text", "" when it has none.
    QString text() const;

    friend bool operator==(const SearchMessageItem&, const SearchMessageItem&) = default;
};

struct SearchMessageResult {
    QList<SearchMessageItem> items;

    static std::optional<SearchMessageResult> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const SearchMessageResult&, const SearchMessageResult&) = default;
};

// How many entries each gallery kind of a chat holds.
struct ChatMediaCounts {
    qint64 media = 0;
    qint64 file = 0;
    qint64 link = 0;
    qint64 voice = 0;

    static std::optional<ChatMediaCounts> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const ChatMediaCounts&, const ChatMediaCounts&) = default;
};

// One gallery entry: a media, file, link or voice message.
struct ChatMediaItem {
    QString id;
    std::optional<QString> senderName;
    qint64 type = 1;  // the message type
    QJsonObject content;
    Timestamp createdAt;

    static std::optional<ChatMediaItem> fromJson(const QJsonObject& json, QString* error = nullptr);

    // The addresses are absolute. A present "media", "voice" or "file" map is looked in first;
    // values of another kind count as missing.
    std::optional<QString> mediaUrl() const;
    // The thumbnail, else mediaUrl().
    std::optional<QString> thumbnailUrl() const;
    std::optional<QString> voiceUrl() const;
    std::optional<QString> fileUrl() const;
    // For these three a present sub-map decides: what it lacks is not looked up further out.
    std::optional<QString> fileName() const;
    std::optional<qint64> fileSize() const;
    std::optional<qint64> duration() const;
    std::optional<QString> text() const;

    friend bool operator==(const ChatMediaItem&, const ChatMediaItem&) = default;
};

struct ChatMediaResult {
    QList<ChatMediaItem> items;
    qint64 total = 0;

    static std::optional<ChatMediaResult> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const ChatMediaResult&, const ChatMediaResult&) = default;
};

// One group announcement.
struct AnnouncementItem {
    qint64 id = 0;
    QString content;
    std::optional<QString> authorName;
    std::optional<QString> authorAvatar;  // absolute; none when empty
    Timestamp createdAt;

    static std::optional<AnnouncementItem> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const AnnouncementItem&, const AnnouncementItem&) = default;
};

struct AnnouncementListResult {
    QList<AnnouncementItem> items;
    qint64 total = 0;

    static std::optional<AnnouncementListResult> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const AnnouncementListResult&, const AnnouncementListResult&) = default;
};

// One scheduled message rule of a group or channel as the service reports it.
struct ChatAutoMessage {
    qint64 id = 0;
    QString title;
    QString content;
    qint64 messageType = 1;  // 1 text, 2 image
    QJsonObject media;
    QString scheduleType = QStringLiteral("once");  // "once", "daily", "interval"
    qint64 intervalSeconds = 0;
    std::optional<Timestamp> sendAt;
    QString dailyTime;
    std::optional<Timestamp> nextRunAt;
    bool enabled = true;

    // Never fails: a value that is no map reads as an empty one, and every key of an unexpected
    // kind falls back to its default. Integers are read from their decimal text form.
    static ChatAutoMessage fromJson(const QJsonValue& json);

    friend bool operator==(const ChatAutoMessage&, const ChatAutoMessage&) = default;
};

// The body of creating or changing a scheduled message rule; only what is set is written.
struct ChatAutoMessagePayload {
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<qint64> messageType;
    std::optional<QJsonObject> media;  // for an image rule: its "url" and the other media keys
    std::optional<QString> scheduleType;
    // The service reports seconds but takes minutes.
    std::optional<qint64> intervalMinutes;
    std::optional<Timestamp> sendAt;  // written in UTC
    std::optional<QString> dailyTime;
    bool enabled = true;  // always written

    QJsonObject toJson() const;

    friend bool operator==(const ChatAutoMessagePayload&, const ChatAutoMessagePayload&) = default;
};

// One hit of the global search: a contact, a chat, a message or a file.
struct GlobalSearchItem {
    QString id;
    QString kind;  // "type"
    QString title;
    QString subtitle;
    std::optional<QString> avatar;  // absolute; none when empty
    std::optional<QString> chatId;
    std::optional<QString> chatName;
    std::optional<qint64> chatType;
    std::optional<QString> messageId;
    QJsonObject content;
    std::optional<Timestamp> createdAt;
    std::optional<QString> highlightText;
    std::optional<qint64> highlightStart;
    std::optional<qint64> highlightEnd;
    std::optional<QString> emojiAvatar;
    VipMark vip;

    // Fails only on a "chat_type" or highlight position that is not a number.
    static std::optional<GlobalSearchItem> fromJson(const QJsonObject& json, QString* error = nullptr);

    // The content's "text" when not empty, else the name of its "file", else "".
    QString text() const;

    friend bool operator==(const GlobalSearchItem&, const GlobalSearchItem&) = default;
};

struct GlobalSearchResult {
    qint64 page = 1;
    // Keys "contacts", "chats", "messages", "files"; true only for a boolean true.
    QHash<QString, bool> hasMore;
    QList<GlobalSearchItem> contacts;
    QList<GlobalSearchItem> chats;
    QList<GlobalSearchItem> messages;
    QList<GlobalSearchItem> files;

    // Fails on a "page" that is not a number and on a failing hit; list elements that are not
    // maps are skipped.
    static std::optional<GlobalSearchResult> fromJson(const QJsonObject& json, QString* error = nullptr);

    bool more(const QString& kind) const { return hasMore.value(kind, false); }

    friend bool operator==(const GlobalSearchResult&, const GlobalSearchResult&) = default;
};

// Whether a title is one of the internal forms of a custom-emoji message, which never show.
bool isGlobalSearchInternalEmojiValue(const QString& text);

QDebug operator<<(QDebug debug, const SearchMessageItem& item);
QDebug operator<<(QDebug debug, const ChatMediaCounts& counts);
QDebug operator<<(QDebug debug, const ChatMediaItem& item);
QDebug operator<<(QDebug debug, const AnnouncementItem& item);
QDebug operator<<(QDebug debug, const ChatAutoMessage& rule);
QDebug operator<<(QDebug debug, const GlobalSearchItem& item);

}  // namespace zuvaro::app
