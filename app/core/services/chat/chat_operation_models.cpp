/*
 * Reads translation results and join requests from the server's JSON and writes the body of a chat
 * settings update. The chat_reading functions hold the shared rules for creation times and media
 * addresses, and the search records use them too. A join request is accepted or refused as a
 * whole, while a translation result is always produced.
 */
#include "app/core/services/chat/chat_operation_models.h"

#include "app/core/services/api/api_config.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>

namespace zuvaro::app {

namespace chat_reading {

std::optional<Timestamp> createdAt(json::JsonReader& reader, const QString& label, QString* error) {
    const std::optional<QString> text = reader.optionalString(u"created_at");
    // This also catches a failure from an earlier read on the same reader. `error` is left
    // untouched then, so callers must look at reader.ok() first and take the message from the
    // reader.
    if (!reader.ok()) {
        return std::nullopt;
    }
    if (!text) {
        return Clock::current().now();
    }
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(*text);
    // The label is put in front as it stands: "list[2]." gives "list[2].created_at: expected
    // date-time", an empty one just "created_at: ...".
    if (!parsed && error) {
        *error = label + QStringLiteral("created_at: expected date-time");
    }
    return parsed;
}

std::optional<QString> absoluteMedia(const std::optional<QString>& address) {
    if (!address) {
        return std::nullopt;
    }
    // An address whose absolute form is empty becomes none, so whoever shows it need only test for
    // presence.
    QString absolute = api::ApiConfig::getMediaUrl(address);
    if (absolute.isEmpty()) {
        return std::nullopt;
    }
    return absolute;
}

}  // namespace chat_reading

// The reader's state is not checked, as text() takes a value of any kind.
MessageTranslationResult MessageTranslationResult::fromJson(const QJsonObject& json) {
    json::JsonReader reader(json);
    MessageTranslationResult result;
    result.text = reader.text(u"text");
    result.translation = reader.text(u"translation");
    return result;
}

QDebug operator<<(QDebug debug, const MessageTranslationResult& result) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageTranslationResult(" << result.text << ", " << result.translation << ')';
    return debug;
}

std::optional<JoinRequest> JoinRequest::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    JoinRequest request;
    request.id = reader.text(u"id");
    request.nickname = reader.string(u"nickname");
    request.username = reader.optionalString(u"username");
    request.avatar = chat_reading::absoluteMedia(reader.optionalString(u"avatar"));
    request.message = reader.optionalString(u"message");
    QString dateError;
    const std::optional<Timestamp> createdAt = chat_reading::createdAt(reader, QString(), &dateError);
    // A missing time has two causes: the reader failed, or the date text could not be parsed. In
    // the second case the reader is still ok, which is how the right message is picked below.
    if (!reader.ok() || !createdAt) {
        if (error) {
            *error = reader.ok() ? dateError : reader.error();
        }
        return std::nullopt;
    }
    request.createdAt = *createdAt;
    return request;
}

QDebug operator<<(QDebug debug, const JoinRequest& request) {
    QDebugStateSaver saver(debug);
    // Texts are printed in quotes, so an absent one shows as "-" in quotes and looks the same as a
    // real dash.
    debug.nospace() << "JoinRequest(" << request.id << ", " << request.nickname << ", "
                    << request.username.value_or(QStringLiteral("-")) << ", "
                    << request.avatar.value_or(QStringLiteral("-")) << ", "
                    << request.message.value_or(QStringLiteral("-")) << ", " << request.createdAt << ')';
    return debug;
}

QJsonObject ChatSettingsUpdate::toJson() const {
    QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("description"), description}};
    // The optionals are tested for presence, not content: an avatar or username that is given but
    // empty is sent as "".
    if (avatar) {
        body.insert(QStringLiteral("avatar"), *avatar);
    }
    if (username) {
        body.insert(QStringLiteral("username"), *username);
    }
    body.insert(QStringLiteral("is_public"), isPublic);
    body.insert(QStringLiteral("join_approval"), joinApproval);
    body.insert(QStringLiteral("can_send_message"), canSendMessage);
    body.insert(QStringLiteral("can_send_media"), canSendMedia);
    body.insert(QStringLiteral("can_send_links"), canSendLinks);
    body.insert(QStringLiteral("can_add_members"), canAddMembers);
    body.insert(QStringLiteral("can_pin_messages"), canPinMessages);
    // This tests whether the flag was given, not whether it is true. A given false is sent as
    // false, while a flag that was not given leaves its key out of the body.
    if (allowAnonymous) {
        body.insert(QStringLiteral("allow_anonymous"), *allowAnonymous);
    }
    if (allowForward) {
        body.insert(QStringLiteral("allow_forward"), *allowForward);
    }
    if (allowViewHistory) {
        body.insert(QStringLiteral("allow_view_history"), *allowViewHistory);
    }
    body.insert(QStringLiteral("member_protection"), memberProtection);
    return body;
}

}  // namespace zuvaro::app
