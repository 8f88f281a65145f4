// The user profile's realtime frames, its following of the contact list and the pages it opens.
#include "app/features/profile/pages/user_profile_page.h"

#include "app/core/i18n/keyed_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/features/profile/pages/common_groups_page.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- realtime ----------------------------------------------------------------------------

bool UserProfilePage::frameIsForThisUser(const QJsonObject& frame) const {
    // A frame is taken when its user_id equals m_userId or, once that is set, m_state.loadedId, so
    // a page that knows its user under two ids follows frames for either. Both are compared as
    // text, so a numeric 42 in the frame matches the id "42".
    const QJsonValue value = frame.value(u"user_id"_s);
    // Without this test a frame that names no user would go on to be compared as text; it belongs
    // to nobody and is dropped.
    if (value.isUndefined() || value.isNull())
        return false;
    const QString userId = json::asText(value);
    return userId == m_userId || (m_state.loadedId && userId == *m_state.loadedId);
}

void UserProfilePage::_setupUserStatusListener() {
    // The service keeps the callback and may call it after the page is gone, so it holds a
    // QPointer and not a bare this: the pointer turns null with the page and the frame is ignored.
    QPointer<UserProfilePage> self(this);
    // The returned registration has to be kept in the member, because _removeUserStatusListener()
    // can end only what is stored there.
    m_statusHandler = m_container.read(webSocketServiceProvider)
                          .registerHandler(u"user_status"_s, [self](const QJsonObject& frame) {
                              if (self)
                                  self->onUserStatusFrame(frame);
                          });
}

void UserProfilePage::_setupUserProfileListener() {
    QPointer<UserProfilePage> self(this);
    m_profileHandler = m_container.read(webSocketServiceProvider)
                           .registerHandler(u"user_profile"_s, [self](const QJsonObject& frame) {
                               if (self)
                                   self->onUserProfileFrame(frame);
                           });
}

void UserProfilePage::_removeUserStatusListener() {
    // Only what this screen registered; the registry may already be gone.
    if (!m_statusHandler.id().isEmpty())
        m_statusHandler.reset();
}

void UserProfilePage::_removeUserProfileListener() {
    // A handler with an empty id stands for no registration and is left alone.
    if (!m_profileHandler.id().isEmpty())
        m_profileHandler.reset();
}

void UserProfilePage::onUserStatusFrame(const QJsonObject& frame) {
    if (!frameIsForThisUser(frame))
        return;
    // A missing or non-boolean is_online reads as false, so such a frame marks the user offline
    // and stamps the last-seen time.
    const bool online = frame.value(u"is_online"_s).toBool(false);
    updateState([online](UserProfileState& s) {
        s.online = online;
        // The time is this device's clock when the frame is handled, not a value from the frame.
        // Coming online leaves the old lastSeen in place.
        if (!online)
            s.lastSeen = Clock::current().now().toLocalDateTime();
    });
}

void UserProfilePage::onUserProfileFrame(const QJsonObject& frame) {
    if (!frameIsForThisUser(frame))
        return;
    // The presence of the nickname key decides, not its value: {"nickname": null, "name": "Ann"}
    // gives none and name is not consulted.
    std::optional<QString> nickname =
        frame.contains(u"nickname"_s) ? profileTextOf(frame, u"nickname"_s) : profileTextOf(frame, u"name"_s);
    std::optional<QString> avatar;
    const bool hasAvatar = frame.contains(u"avatar"_s);
    // A present but null avatar becomes an empty string, which clears the picture; an absent key
    // leaves it as it was. The empty string skips getMediaUrl() so that it stays empty.
    if (hasAvatar) {
        avatar = profileTextOf(frame, u"avatar"_s).value_or(QString());
        if (!avatar->isEmpty())
            avatar = api::ApiConfig::getMediaUrl(*avatar);
    }
    // The change refers to locals by reference, so it has to run before this method returns.
    updateState([&](UserProfileState& s) {
        // Unlike the fields below, the nickname cannot be cleared by a frame: an empty or null one
        // keeps the name held so far.
        if (nickname && !nickname->isEmpty())
            s.nickname = nickname;
        // Frames may be partial, so a field changes only when its key is present. {"bio": null}
        // sets bio to an empty string, while a frame without bio leaves the old text.
        const auto take = [&frame](const QString& key, std::optional<QString>& field) {
            if (frame.contains(key))
                field = profileTextOf(frame, key).value_or(QString());
        };
        take(u"username"_s, s.username);
        take(u"bio"_s, s.bio);
        if (hasAvatar)
            s.avatar = avatar;
        take(u"nickname_color"_s, s.nicknameColor);
        take(u"emoji_avatar"_s, s.emojiStatus);
        if (frame.contains(u"vip"_s))
            s.vip = VipProfileSummary::fromJson(frame.value(u"vip"_s));
    });
}

void UserProfilePage::onContactListChanged() {
    if (m_closing)
        return;
    const std::optional<ContactItem> contact = findContact();
    if (!contact) {
        // Leaving the contact list clears only the contact mark and the remark; name, avatar and
        // colours keep their last values. The test avoids a state update when both are already
        // clear.
        if (m_state.isContact || m_state.remark) {
            updateState([](UserProfileState& s) {
                s.isContact = false;
                s.remark = std::nullopt;
            });
        }
        return;
    }
    // A remark of blanks alone counts as none here. With a real remark the nickname held stays,
    // otherwise the contact's name replaces it.
    const bool hasRemark = contact->remark && !contact->remark->trimmed().isEmpty();
    const std::optional<QString> nickname =
        hasRemark ? m_state.nickname : std::optional<QString>(contact->name);
    // Compares exactly the fields written below, so list changes that do not touch this user cause
    // no update. A field added to one place must be added to the other, or its change is missed.
    if (m_state.isContact && m_state.nickname == nickname && m_state.avatar == contact->avatar &&
        m_state.nicknameColor == contact->nicknameColor && m_state.emojiStatus == contact->emojiAvatar &&
        m_state.vip == contact->vip && m_state.remark == contact->remark)
        return;
    updateState([&](UserProfileState& s) {
        s.isContact = true;
        s.nickname = nickname;
        s.avatar = contact->avatar;
        s.nicknameColor = contact->nicknameColor;
        s.emojiStatus = contact->emojiAvatar;
        s.vip = contact->vip;
        s.remark = contact->remark;
    });
}

// ---- opening pages -----------------------------------------------------------------------

void UserProfilePage::_showMediaList(const QString& title, const QString& kind) {
    // The media pages are looked up by private chat id, so without one there is nothing to open
    // and a bar says so.
    if (!m_state.privateChatId || m_state.privateChatId->isEmpty()) {
        showBar(
            keyedText(u"no_chat_history"_s, u"No chat history yet"_s, u"暂无聊天记录"_s, u"暫無聊天記錄"_s));
        return;
    }
    openMediaList(m_container, ProfileCopy::user, *m_state.privateChatId, kind, title);
}

void UserProfilePage::_showCommonGroups() {
    if (m_state.commonGroups.isEmpty()) {
        showBar(keyedText(u"no_common_groups"_s, u"No common groups yet"_s, u"暂无共同群组"_s,
                          u"暫無共同群組"_s));
        return;
    }
    // The groups and the name are copied into the builder, so the new page does not depend on this
    // page's later state. The container is held by reference and must outlive the opened page.
    const QList<QJsonObject> groups = m_state.commonGroups;
    const QString userName = fallbackName();
    ProviderContainer& container = m_container;
    auto builder = [&container, groups, userName](PageCloser close) -> QWidget* {
        return new CommonGroupsPage(container, groups, userName, [close] { close(std::nullopt); });
    };
    fireAndForget(pushPageForResult(m_container.read(appRouterProvider), u"commonGroups"_s, builder));
}

void UserProfilePage::_onBackPressed() {
    // An embedded profile is closed through its desktop panel and must leave the router alone, as
    // a pop there would remove some other page.
    if (m_embedded) {
        closeDesktopProfilePanel(m_container);
        return;
    }
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

}  // namespace zuvaro::app
