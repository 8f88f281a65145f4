// The group's running meeting: loaded from the server, and reloaded by the meeting frames.
#include "app/features/chat/pages/chat_detail_meetings.h"

#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Keeps the controller's copy of the group's running meeting in step with the server and turns
// invitation frames into a prompt. start() registers one handler for four frame types; frames that
// name another chat are dropped, and the others lead to loadActiveMeeting(), so a frame is only a
// trigger and the meeting's data comes from the service's reply. Loads do not overlap: a request
// made during one sets a flag that causes another run afterwards. dispose() lowers the mounted
// flag, which handlers and resumed coroutines test before they act.
void ChatMeetingController::start() {
    if (!m_mounted)
        return;
    WebSocketService& socket = m_container.read(webSocketServiceProvider);
    const QPointer<ChatMeetingController> self(this);
    const auto handler = [self](const QJsonObject& frame) {
        if (self && self->m_mounted)
            self->_handleMeetingWsChanged(frame);
    };
    _meetingStartedHandler = socket.registerHandler(u"meeting_started"_s, handler);
    _meetingEndedHandler = socket.registerHandler(u"meeting_ended"_s, handler);
    _meetingInviteHandler = socket.registerHandler(u"meeting_invite"_s, handler);
    _meetingTitleHandler = socket.registerHandler(u"meeting_title_updated"_s, handler);
}

void ChatMeetingController::dispose() {
    // Lowered before the handlers are released, so that a queued prompt or a load still awaiting
    // its reply stops at its own check.
    m_mounted = false;
    for (HandlerRegistration* registration :
         {&_meetingStartedHandler, &_meetingEndedHandler, &_meetingInviteHandler, &_meetingTitleHandler}) {
        registration->reset();
    }
}

QStringList ChatMeetingController::registeredFrameTypes() const {
    QStringList types;
    for (const HandlerRegistration* registration :
         {&_meetingStartedHandler, &_meetingEndedHandler, &_meetingInviteHandler, &_meetingTitleHandler}) {
        if (!registration->isActive())
            continue;
        const QString& id = registration->id();
        // Takes the type back out of the registration id by cutting at the last underscore, so
        // underscores within the type survive: an id "meeting_title_updated_7" would give
        // "meeting_title_updated".
        types.append(id.left(id.lastIndexOf(u'_')));
    }
    return types;
}

void ChatMeetingController::loadActiveMeeting() {
    if (!m_mounted || m_page.chatType() != ChatType::group)
        return;
    if (_isLoadingActiveMeeting) {
        // Run once more after the one in flight, so that its answer cannot be stale.
        _activeMeetingLoadAgain = true;
        return;
    }
    // When the load is put off, the lambda comes back through this method, so the mounted, chat
    // type and in-flight checks are made afresh at that time.
    if (_meetingLoadSpacing.deferWithinHold(this, [this] { loadActiveMeeting(); }))
        return;
    fireAndForget(_runLoadActiveMeeting());
}

QCoro::Task<void> ChatMeetingController::_runLoadActiveMeeting() {
    const QPointer<ChatMeetingController> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    // A QCoro task runs at once up to its first suspension, so the flag is already up when the
    // caller continues, and a second call finds it.
    _isLoadingActiveMeeting = true;
    // Requests made up to here are answered by the call about to be sent; only later ones need
    // another run.
    _activeMeetingLoadAgain = false;
    try {
        const api::ApiResponse<MeetingActiveInfo> reply =
            co_await container.read(meetingServiceProvider).getActiveMeeting(chatId);
        if (!self)
            co_return;
        if (!self->m_mounted) {
            self->_isLoadingActiveMeeting = false;
            co_return;
        }
        // A request that got no answer says nothing about the meeting: the banner stays.
        if (reply.code() >= 0) {
            std::optional<MeetingActiveInfo> active;
            // Code 0 with a running meeting stores it. Code 0 without one, or a positive code,
            // leaves `active` empty and so clears the meeting; code -1 never gets here and keeps
            // the old one.
            if (reply.code() == 0 && reply.data() && reply.data()->hasActive)
                active = *reply.data();
            self->_updateState([&self, &active] { self->_activeMeeting = active; });
        }
    } catch (const std::exception& error) {
        // The exception is only logged, and control goes on to lower the loading flag. If it
        // stayed up, every later call would just mark itself as pending.
        zuvaro::debugPrint(u"[Meeting] _loadActiveMeeting error: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    self->_isLoadingActiveMeeting = false;
    if (self->_activeMeetingLoadAgain && self->m_mounted) {
        // However many requests came in during the load, they fold into this one rerun, which
        // passes the spacing check again.
        self->_activeMeetingLoadAgain = false;
        self->loadActiveMeeting();
    }
}

QString ChatMeetingController::_extractWsType(const QJsonObject& frame) {
    return json::asText(frame.value(u"type"));
}

QJsonObject ChatMeetingController::_extractWsPayload(const QJsonObject& frame) {
    const QJsonValue data = frame.value(u"data");
    // Fields may be nested under "data" or lie at the top level; a missing, null or non-object
    // "data" falls back to the frame itself.
    return data.isObject() ? data.toObject() : frame;
}

void ChatMeetingController::_handleMeetingWsChanged(const QJsonObject& frame) {
    if (!m_mounted || m_page.chatType() != ChatType::group)
        return;
    const QString type = _extractWsType(frame);
    const QJsonObject payload = _extractWsPayload(frame);
    const QString chatId = json::asText(payload.value(u"chat_id")).trimmed();
    // A frame that names no chat passes; only one that names a different chat is dropped.
    if (!chatId.isEmpty() && chatId != m_page.chatId())
        return;
    if (type == u"meeting_invite") {
        // An invitation that names no chat is the root's to prompt.
        if (!chatId.isEmpty())
            _handleMeetingInviteEvent(payload);
        loadActiveMeeting();
    } else if (type == u"meeting_started" || type == u"meeting_title_updated" || type == u"meeting_ended") {
        loadActiveMeeting();
    }
}

void ChatMeetingController::_handleMeetingInviteEvent(const QJsonObject& payload) {
    const QString meetingId = json::asText(payload.value(u"meeting_id")).trimmed();
    if (meetingId.isEmpty())
        return;
    QString inviter = json::asText(payload.value(u"inviter_name")).trimmed();
    if (inviter.isEmpty())
        inviter = chat_texts::localized(u"Group Member"_s, u"群成员"_s, u"群成員"_s);
    // A meeting is prompted once per inviter: "m1" from "u7" gives "m1:u7", and a repeat stops
    // below, while an invitation from "u8" to the same meeting prompts again.
    const QString key = meetingId + u':' + json::asText(payload.value(u"inviter_id"));
    if (_promptedMeetingInvites.contains(key))
        return;
    _promptedMeetingInvites.insert(key);
    const QString title = json::asText(payload.value(u"title"));
    const QString meetingType = json::asText(payload.value(u"meeting_type"));
    const QPointer<ChatMeetingController> self(this);
    // After the next frame.
    QMetaObject::invokeMethod(
        this,
        [self, inviter, meetingId, title, meetingType] {
            if (!self || !self->m_mounted)
                return;
            // A blank title falls back to the chat's name as it is now, not as it was when the
            // frame came; a blank type falls back to "video".
            const QString shownTitle = title.trimmed().isEmpty() ? self->_chatDisplayName() : title;
            fireAndForget(self->_showMeetingInvitePromptCompact(
                inviter, meetingId, meetingType.trimmed().isEmpty() ? u"video"_s : meetingType, shownTitle));
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app
