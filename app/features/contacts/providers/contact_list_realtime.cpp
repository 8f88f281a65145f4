// Presence and profile frames applied to the contact list. Both frames carry their fields at
// the top level. A value of the wrong kind ends the handler's run without a change; the
// realtime dispatcher logs what it throws and goes on with the next handler.
#include "app/core/services/api/api_config.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Builds a message such as "is_online: expected boolean" and never returns, so code after a call
// may assume the value has the right kind.
[[noreturn]] void wrongKind(const char* key, const char* expected) {
    throw std::runtime_error(std::string(key) + ": expected " + expected);
}

// A missing key reads as undefined, and an explicit null is treated the same, so both mean that
// the frame says nothing about the field.
bool holdsValue(const QJsonObject& frame, QStringView key) {
    const QJsonValue value = frame.value(key);
    return !value.isUndefined() && !value.isNull();
}

// The value as text when the key holds one.
std::optional<QString> textOf(const QJsonObject& frame, QStringView key) {
    if (!holdsValue(frame, key)) {
        return std::nullopt;
    }
    return json::asText(frame.value(key));
}

}  // namespace

void ContactListNotifier::setupWebSocketHandlers() {
    if (!m_wsService) {
        return;
    }
    // The lambda holds a bare this, so the registration must not outlive the notifier; it is kept
    // in a member for dispose() to end.
    m_userStatusHandler = m_wsService->registerHandler(
        u"user_status"_s, [this](const QJsonObject& frame) { onUserStatus(frame); });
    m_userProfileHandler = m_wsService->registerHandler(
        u"user_profile"_s, [this](const QJsonObject& frame) { onUserProfile(frame); });
}

void ContactListNotifier::onUserStatus(const QJsonObject& frame) {
    if (m_isDisposed) {
        return;
    }
    const std::optional<QString> userId = textOf(frame, u"user_id");
    if (!userId) {
        return;
    }
    // A frame without "is_online", or with null there, counts as offline: {"user_id": "7"} marks
    // contact 7 offline and stamps its last-seen time.
    bool online = false;
    if (holdsValue(frame, u"is_online")) {
        if (!frame.value(u"is_online").isBool()) {
            wrongKind("is_online", "boolean");
        }
        online = frame.value(u"is_online").toBool();
    }
    // Read once before the loop, so all contacts matched by one frame get the same last-seen time,
    // taken from the local clock and not from the frame.
    const Timestamp now = Clock::current().now();
    // Works on a copy: the published list stays as it is until publish() replaces it whole.
    QList<ContactItem> next = contacts();
    for (ContactItem& contact : next) {
        if (!contact.isNamedBy(*userId)) {
            continue;
        }
        ContactChange change;
        change.isOnline = online;
        if (!online) {
            change.lastSeen = now;
        }
        contact = contact.copyWith(change);
    }
    publish(std::move(next));
}

void ContactListNotifier::onUserProfile(const QJsonObject& frame) {
    if (m_isDisposed) {
        return;
    }
    const std::optional<QString> userId = textOf(frame, u"user_id");
    if (!userId) {
        return;
    }
    // Stays unset when the frame has no avatar, which is distinct from an empty string; that one
    // is passed on as it is and not turned into a media URL.
    std::optional<QString> avatar;
    if (holdsValue(frame, u"avatar")) {
        if (!frame.value(u"avatar").isString()) {
            wrongKind("avatar", "string");
        }
        avatar = frame.value(u"avatar").toString();
        if (!avatar->isEmpty()) {
            avatar = api::ApiConfig::getMediaUrl(avatar);
        }
    }
    std::optional<QString> name = textOf(frame, u"nickname");
    // "name" is consulted only when "nickname" is missing or null. An empty nickname therefore
    // blocks the fallback, and the emptiness check in the loop then leaves the name alone.
    if (!name) {
        name = textOf(frame, u"name");
    }
    std::optional<VipProfileSummary> vip;
    if (frame.contains(u"vip")) {
        vip = VipProfileSummary::fromJson(frame.value(u"vip"));
    }

    // Holds what is the same for every match. All fields are parsed before the list is touched, so
    // a throw on a bad one publishes nothing. The name is left out because it depends on each
    // contact's remark.
    ContactChange change;
    change.username = textOf(frame, u"username");
    change.bio = textOf(frame, u"bio");
    change.nicknameColor = textOf(frame, u"nickname_color");
    change.emojiAvatar = textOf(frame, u"emoji_avatar");
    change.avatar = avatar;
    change.vip = vip;

    QList<ContactItem> next = contacts();
    for (ContactItem& contact : next) {
        if (!contact.isNamedBy(*userId)) {
            continue;
        }
        // A fresh copy for each contact, so a name set for one match cannot carry over to a later
        // match that has a remark.
        ContactChange own = change;
        // A remark the user gave outranks the name the contact chose.
        const bool hasRemark = contact.remark && !contact.remark->isEmpty();
        if (name && !name->isEmpty() && !hasRemark) {
            own.name = name;
        }
        contact = contact.copyWith(own);
    }
    publish(std::move(next));
}

}  // namespace zuvaro::app
