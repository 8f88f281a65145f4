#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

// The typed body of a chat message and its records, as the service sends and takes them.
//
// Readers: fromJson takes an object and gives the record, or none with the first problem in
// `error` (a value of the wrong kind). read() takes a reader over the object instead, so that
// nested records share its errors and a reader over the original text keeps reals such as
// 3.0 apart from integers. Readers never look at keys other than their own.
//
// Writers give a QJsonObject, whose keys Qt keeps sorted: the order of keys carries no
// meaning on the wire, and no writer here produces text that is compared or stored as text.
namespace zuvaro::app {

namespace wire {
struct ReadErrors;
}

// An image or a video.
struct MediaInfo {
    QString url;
    std::optional<QString> thumbnail;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> duration;
    qint64 size = 0;
    QString mimeType;
    // Images sent together as an album share it.
    std::optional<QString> mediaGroupId;

    static std::optional<MediaInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static MediaInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    // "url", "size", "mime_type" always; the optional ones when present; "media_group_id"
    // only when not empty.
    QJsonObject toJson() const;

    friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};

// A voice note.
struct VoiceInfo {
    QString url;
    qint64 duration = 0;
    qint64 size = 0;
    std::optional<QString> transcript;

    static std::optional<VoiceInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static VoiceInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    // "transcript" only when not empty.
    QJsonObject toJson() const;

    friend bool operator==(const VoiceInfo&, const VoiceInfo&) = default;
};

struct FileInfo {
    QString url;
    QString name;
    QString mimeType;
    qint64 size = 0;

    static std::optional<FileInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static FileInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    QJsonObject toJson() const;

    friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// A shared location. Coordinates never fail to read: a number, else a number in a text,
// else 0.
struct LocationInfo {
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> title;
    std::optional<QString> address;

    static std::optional<LocationInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static LocationInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    // "title" and "address" only when not empty.
    QJsonObject toJson() const;

    friend bool operator==(const LocationInfo&, const LocationInfo&) = default;
};

// A shared user card.
struct ContactCardInfo {
    QString userId;
    QString nickname;
    std::optional<QString> username;
    std::optional<QString> avatar;  // a full media address; absent when it would be empty
    std::optional<QString> bio;
    std::optional<QString> nicknameColor;
    std::optional<QString> emojiAvatar;

    static std::optional<ContactCardInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static ContactCardInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    QJsonObject toJson() const;

    friend bool operator==(const ContactCardInfo&, const ContactCardInfo&) = default;
};

struct StickerInfo {
    QString packId;
    QString stickerId;
    QString url;
    std::optional<QString> emoji;

    static std::optional<StickerInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static StickerInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    QJsonObject toJson() const;

    friend bool operator==(const StickerInfo&, const StickerInfo&) = default;
};

// The body of a message; which parts are set follows the message's wire type.
struct MessageContent {
    std::optional<QString> text;
    std::optional<MediaInfo> media;
    std::optional<VoiceInfo> voice;
    std::optional<FileInfo> file;
    std::optional<LocationInfo> location;
    std::optional<ContactCardInfo> contact;
    std::optional<StickerInfo> sticker;
    // Call records.
    std::optional<QString> callType;
    std::optional<QString> status;
    // Seconds; a number is truncated, a text parsed, anything else leaves it absent.
    std::optional<qint64> duration;

    static std::optional<MessageContent> fromJson(const QJsonObject& json, QString* error = nullptr);
    static MessageContent read(json::JsonReader& reader, wire::ReadErrors& errors);
    // Each set part under its key, records by their own writers.
    QJsonObject toJson() const;

    friend bool operator==(const MessageContent&, const MessageContent&) = default;
};

QDebug operator<<(QDebug debug, const MediaInfo& media);
QDebug operator<<(QDebug debug, const VoiceInfo& voice);
QDebug operator<<(QDebug debug, const FileInfo& file);
QDebug operator<<(QDebug debug, const LocationInfo& location);
QDebug operator<<(QDebug debug, const ContactCardInfo& contact);
QDebug operator<<(QDebug debug, const StickerInfo& sticker);
QDebug operator<<(QDebug debug, const MessageContent& content);

}  // namespace zuvaro::app
