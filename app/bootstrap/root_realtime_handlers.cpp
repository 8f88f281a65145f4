/*
 * Turns realtime frames from the web socket into dialogs on the root and into updates of the
 * meeting session and the discover entries. The setup methods register their frame types through
 * one helper that leaves an existing registration alone, and a frame then reaches its private
 * member function through a weak pointer. The two meeting dialogs share their gates: a meeting id
 * must be present, the frame's chat must not be the open one, and the same meeting and user must
 * not have been shown before. Missing names and titles get localized defaults.
 */
#include "app/bootstrap/root_realtime_handlers.h"

#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/discover/providers/discover_providers.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

namespace {

// Every value by its text form, so numbers are accepted as ids; missing is empty.
QString text(const QJsonObject& frame, const QString& key) {
    // JSON null is treated like a missing key. A "meeting_id" sent as the number 42 gives the same
    // text as one sent as the string "42", so ids compare equal whichever way they arrive.
    const QJsonValue value = frame.value(key);
    return value.isUndefined() || value.isNull() ? QString() : json::asText(value);
}

// Differs from a check for empty text: a key sent with an empty string counts as present, so its
// default is not used.
bool has(const QJsonObject& frame, const QString& key) {
    const QJsonValue value = frame.value(key);
    return !value.isUndefined() && !value.isNull();
}

// The ids are taken by value and live in the coroutine's frame while the request runs, even when
// the dialog and its button callback are gone by then.
QCoro::Task<void> review(QPointer<ProviderContainer> container, bool approve, QString meetingId,
                         QString userId) {
    // Any length of time can pass between the dialog and the button press, so the container may
    // have gone.
    if (!container)
        co_return;
    // The answer is not shown.
    co_await container->read(meetingServiceProvider).reviewJoinRequest(approve, meetingId, userId);
}

}  // namespace

// As a child of the root this object is deleted along with it, which is why the root can be held
// by reference. The web socket service is held weakly and checked before each registration.
RootRealtimeHandlers::RootRealtimeHandlers(ZuvaroApp& root)
    : QObject(&root), m_root(root), m_webSocket(&root.container().read(webSocketServiceProvider)) {}

RootRealtimeHandlers::~RootRealtimeHandlers() = default;

// An empty id marks a registration not made yet, so calling a setup method again keeps the first
// handler instead of adding a second one. When the service is gone nothing is registered and the
// returned id stays empty.
QString RootRealtimeHandlers::registerOnce(HandlerRegistration& registration, const QString& type,
                                           void (RootRealtimeHandlers::*handler)(const QJsonObject&)) {
    if (registration.id().isEmpty() && m_webSocket) {
        registration = m_webSocket->registerHandler(
            type, [self = QPointer<RootRealtimeHandlers>(this), handler](const QJsonObject& frame) {
                // A frame delivered after this object is gone is dropped here.
                if (self)
                    (self.data()->*handler)(frame);
            });
    }
    return registration.id();
}

void RootRealtimeHandlers::setupAnnouncementHandler() {
    registerOnce(m_announcementRegistration, u"system_announcement"_s, &RootRealtimeHandlers::onAnnouncement);
}

void RootRealtimeHandlers::setupMeetingInviteHandler() {
    registerOnce(m_inviteRegistration, u"meeting_invite"_s, &RootRealtimeHandlers::onMeetingInvite);
}

void RootRealtimeHandlers::setupMeetingJoinRequestHandler() {
    registerOnce(m_joinRequestRegistration, u"meeting_join_request"_s,
                 &RootRealtimeHandlers::onMeetingJoinRequest);
}

// Each of the two frame types has its own registration, because the empty id that guards against a
// second handler is kept per registration.
void RootRealtimeHandlers::setupMeetingStateHandlers() {
    registerOnce(m_endedRegistration, u"meeting_ended"_s, &RootRealtimeHandlers::onMeetingEnded);
    registerOnce(m_titleRegistration, u"meeting_title_updated"_s,
                 &RootRealtimeHandlers::onMeetingTitleUpdated);
}

void RootRealtimeHandlers::setupDiscoverSync() {
    registerOnce(m_discoverRegistration, u"discover_items_updated"_s,
                 &RootRealtimeHandlers::onDiscoverItemsUpdated);
}

// Read at each call, so a dialog is worded in the language in force when its frame arrives.
AppLanguage RootRealtimeHandlers::language() const {
    return m_root.container().read(languageProvider).state();
}

QString RootRealtimeHandlers::localizedText(const QString& en, const QString& zhCN,
                                            const QString& zhTW) const {
    return pickText(language(), en, zhCN, zhTW);
}

// An empty id never matches. Otherwise a frame without "chat_id" would be held back whenever the
// active chat id is empty too.
bool RootRealtimeHandlers::isOpenChat(const QString& chatId) const {
    if (chatId.isEmpty())
        return false;
    return m_root.container().read(chatListProvider).activeChatId() == chatId;
}

RootDialog* RootRealtimeHandlers::showAnnouncementDialog(const QString& title, const QString& content) {
    auto* dialog = new RootDialog(
        title, content, {{u"gotItButton"_s, localizedText(u"Got it"_s, u"我知道了"_s, u"我知道了"_s), {}}},
        false, &m_root);
    dialog->setObjectName(u"announcementDialog"_s);
    dialog->open();
    return dialog;
}

// Unlike the meeting dialogs, announcements are not checked for repeats: each frame opens a dialog
// of its own.
void RootRealtimeHandlers::onAnnouncement(const QJsonObject& frame) {
    QString title = text(frame, u"title"_s);
    // The default replaces a missing or null title only; a title sent as an empty string stays
    // empty.
    if (!has(frame, u"title"_s)) {
        const std::optional<SystemSettings> settings =
            m_root.container().read(systemSettingsProvider).state().settings;
        // The built-in name stands in until the settings are loaded. The localized suffix starts
        // with a space, so the name "Demo" gives "Demo Announcement".
        const QString name = settings ? settings->displayName() : defaultAppDisplayName();
        title = name + localizedText(u" Announcement"_s, u" 系统公告"_s, u" 系統公告"_s);
    }
    showAnnouncementDialog(title, text(frame, u"content"_s));
}

void RootRealtimeHandlers::onMeetingInvite(const QJsonObject& frame) {
    const QString meetingId = text(frame, u"meeting_id"_s);
    // This return comes before the key is stored, so an invitation held back because its chat was
    // open can still be shown when the frame arrives again after the user has left that chat.
    if (meetingId.isEmpty() || isOpenChat(text(frame, u"chat_id"_s)))
        return;
    // Kept before anything is shown, so an invitation that could not be shown stays unshown.
    const QString key = meetingId + u':' + text(frame, u"inviter_id"_s);
    // Meeting 42 and inviter 7 give the key "42:7": a second such frame is dropped, while inviter
    // 8 gives "42:8" and gets a dialog.
    if (m_shownInvitations.contains(key))
        return;
    m_shownInvitations.insert(key);

    const QString inviter = has(frame, u"inviter_name"_s) ? text(frame, u"inviter_name"_s)
                                                          : localizedText(u"Member"_s, u"成员"_s, u"成員"_s);
    // A missing type counts as video, and below so does any value other than "voice".
    const QString type = has(frame, u"meeting_type"_s) ? text(frame, u"meeting_type"_s) : u"video"_s;
    const QString kind = type == u"voice"_s
                             ? localizedText(u"Voice Group Meeting"_s, u"语音群会议"_s, u"語音群會議"_s)
                             : localizedText(u"Video Group Meeting"_s, u"视频群会议"_s, u"視頻群會議"_s);
    const QString title = text(frame, u"title"_s);
    // A title of blanks only counts as none, so the text does not end in a bare colon. Inviter
    // "Member" with the title "Plan" gives "Member invited you to join Video Group Meeting: Plan";
    // without a title it stops after "Meeting".
    const QString body =
        title.trimmed().isEmpty()
            ? localizedText(inviter + u" invited you to join "_s + kind, inviter + u" 邀请你加入"_s + kind,
                            inviter + u" 邀請你加入"_s + kind)
            : localizedText(inviter + u" invited you to join "_s + kind + u": "_s + title,
                            inviter + u" 邀请你加入"_s + kind + u"："_s + title,
                            inviter + u" 邀請你加入"_s + kind + u"："_s + title);
    // The callback runs on a later button press, so it keeps a weak pointer to the root and its
    // own copy of the id.
    QPointer<ZuvaroApp> root(&m_root);
    const auto join = [root, meetingId] {
        // The page is pushed 200 ms after the press, and the root is checked again because it can
        // go during that wait. Encoding keeps an id that contains a slash within one path segment.
        ClockTimer::singleShot(kJoinMeetingDelay, root, [root, meetingId] {
            if (root)
                root->router().push(u"/meeting/"_s + router::encodePathSegment(meetingId));
        });
    };
    auto* dialog =
        new RootDialog(localizedText(u"Group Meeting Invitation"_s, u"群会议邀请"_s, u"群會議邀請"_s), body,
                       {{u"laterButton"_s, localizedText(u"Later"_s, u"稍后"_s, u"稍後"_s), {}},
                        {u"joinButton"_s, localizedText(u"Join"_s, u"加入"_s, u"加入"_s), join}},
                       true, &m_root);
    dialog->setObjectName(u"meetingInviteDialog"_s);
    dialog->open();
}

void RootRealtimeHandlers::onMeetingJoinRequest(const QJsonObject& frame) {
    const QString meetingId = text(frame, u"meeting_id"_s);
    if (meetingId.isEmpty() || isOpenChat(text(frame, u"chat_id"_s)))
        return;
    const QString userId = text(frame, u"request_user_id"_s);
    // Keyed by the requesting user, so two users asking for one meeting get a dialog each. The key
    // stays after any answer, "Later" included, so the same user's next request for that meeting
    // opens no dialog.
    const QString key = meetingId + u':' + userId;
    if (m_shownJoinRequests.contains(key))
        return;
    m_shownJoinRequests.insert(key);

    const QString name = has(frame, u"request_name"_s) ? text(frame, u"request_name"_s)
                                                       : localizedText(u"Member"_s, u"成员"_s, u"成員"_s);
    const QPointer<ProviderContainer> container(&m_root.container());
    // Builds the callback of one button: the outer call fixes the answer when the dialog is made,
    // the inner one sends it on the press. "Later" has no callback and so sends no answer.
    const auto decide = [container, meetingId, userId](bool approve) {
        return [container, meetingId, userId, approve] {
            // Without a user id there is nobody to decide about, so the press sends no request.
            if (!userId.isEmpty())
                fireAndForget(review(container, approve, meetingId, userId));
        };
    };
    auto* dialog = new RootDialog(
        localizedText(u"Join Request"_s, u"入会申请"_s, u"入會申請"_s),
        localizedText(name + u" requested to join the group meeting. Approve?"_s,
                      name + u" 申请加入群会议，是否同意？"_s, name + u" 申請加入群會議，是否同意？"_s),
        {{u"laterButton"_s, localizedText(u"Later"_s, u"稍后"_s, u"稍後"_s), {}},
         {u"declineButton"_s, localizedText(u"Decline"_s, u"拒绝"_s, u"拒絕"_s), decide(false)},
         {u"approveButton"_s, localizedText(u"Approve"_s, u"同意"_s, u"同意"_s), decide(true)}},
        true, &m_root);
    dialog->setObjectName(u"joinRequestDialog"_s);
    dialog->open();
}

void RootRealtimeHandlers::onMeetingEnded(const QJsonObject& frame) {
    const QString meetingId = text(frame, u"meeting_id"_s);
    // Only the end of the meeting the session holds clears it. The check for an empty id keeps a
    // frame without one from matching a session whose own id is empty.
    MeetingSessionService& session = m_root.container().read(meetingSessionProvider);
    if (!meetingId.isEmpty() && meetingId == session.state().meetingId)
        session.clear();
}

void RootRealtimeHandlers::onMeetingTitleUpdated(const QJsonObject& frame) {
    const QString meetingId = text(frame, u"meeting_id"_s);
    const QString title = text(frame, u"title"_s);
    // A blank title is ignored, so it cannot replace a real one; an accepted title is passed on
    // untrimmed. The id goes along, since this method does not compare it with the current
    // meeting.
    if (!meetingId.isEmpty() && !title.trimmed().isEmpty())
        m_root.container().read(meetingSessionProvider).updateTitle(meetingId, title);
}

// The frame only signals that something changed: its content is not read, and the entries are
// fetched anew.
void RootRealtimeHandlers::onDiscoverItemsUpdated(const QJsonObject& /*frame*/) {
    zuvaro::debugPrint(u"[Discover] Received discover_items_updated, refreshing"_s);
    fireAndForget(refreshDiscoverEntries(m_root.container()));
}

}  // namespace zuvaro::app

#include "moc_root_realtime_handlers.cpp"
