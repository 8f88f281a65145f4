#pragma once

#include "framework/timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

// What the service gave back for a translation request.
struct MessageTranslationResult {
    QString text;         // "text" in its text form, "" when absent
    QString translation;  // "translation" in its text form, "" when absent

    // Accepts any kind of value under both keys.
    static MessageTranslationResult fromJson(const QJsonObject& json);

    friend bool operator==(const MessageTranslationResult&, const MessageTranslationResult&) = default;
};

QDebug operator<<(QDebug debug, const MessageTranslationResult& result);

// One pending request to join a group or channel.
struct JoinRequest {
    QString id;  // "id" in its text form; the id a review names
    QString nickname;
    std::optional<QString> username;
    std::optional<QString> avatar;   // absolute media address; none when that is empty
    std::optional<QString> message;  // the applicant's note
    Timestamp createdAt;             // the time of reading when the service gave none

    // Texts must be texts (the id may be any value), a present "created_at" an ISO-8601 date-time;
    // otherwise nothing, with the reason in `error`.
    static std::optional<JoinRequest> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
};

QDebug operator<<(QDebug debug, const JoinRequest& request);

// The optional parts of a new chat; a part that is not given is not sent.
struct NewChatOptions {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QStringList> memberIds;  // user ids
    bool isPublic = false;
    std::optional<QString> avatar;
};

// A chat's settings as the editor saves them; the body of a chat update.
struct ChatSettingsUpdate {
    QString name;
    QString description;
    std::optional<QString> avatar;
    std::optional<QString> username;
    bool isPublic = false;
    bool joinApproval = false;
    bool canSendMessage = true;
    bool canSendMedia = true;
    bool canSendLinks = true;
    bool canAddMembers = false;
    bool canPinMessages = false;
    // Only the owner's editor gives these three.
    std::optional<bool> allowAnonymous;
    std::optional<bool> allowForward;
    std::optional<bool> allowViewHistory;
    bool memberProtection = false;

    // "name", "description", "avatar" and "username" when given, the permission flags, the
    // owner's three flags when given, "member_protection".
    QJsonObject toJson() const;

    friend bool operator==(const ChatSettingsUpdate&, const ChatSettingsUpdate&) = default;
};

// Reading rules shared by the chat operation and search result records.
namespace chat_reading {

// "created_at" of a result record: absent or null gives the time of reading; anything else must
// be an ISO-8601 text, or nothing with "<label>created_at: ..." in `error`.
std::optional<Timestamp> createdAt(json::JsonReader& reader, const QString& label, QString* error);
// A media address made absolute; none when absent or when the absolute form is empty.
std::optional<QString> absoluteMedia(const std::optional<QString>& address);

}  // namespace chat_reading

}  // namespace zuvaro::app
