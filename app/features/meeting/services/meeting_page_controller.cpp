// The meeting page's lifecycle, its realtime frames and its meeting actions.
#include "app/features/meeting/services/meeting_page_controller.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QJsonValue>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The frame types of the meeting, in the order their handlers are registered.
const QStringList& meetingFrameTypes() {
    // Built on the first call and shared afterwards. Adding a type here is enough to have it
    // registered; without a branch of its own in _onMeetingWsEvent it leads to a silent reload.
    static const QStringList types{
        u"meeting_invite"_s,       u"meeting_member_joined"_s,
        u"meeting_member_left"_s,  u"meeting_ended"_s,
        u"meeting_member_muted"_s, u"meeting_member_kicked"_s,
        u"meeting_host_changed"_s, u"meeting_title_updated"_s,
        u"meeting_join_request"_s, u"meeting_join_request_reviewed"_s,
    };
    return types;
}

}  // namespace

QString MeetingPageController::keepAwakeHolder(const QString& meetingId) {
    // The id is part of the key so that two meetings have different holders: meeting "42" gives
    // "meeting:42".
    return u"meeting:"_s + meetingId;
}

MeetingPageController::MeetingPageController(ProviderContainer& container, QString meetingId,
                                             std::optional<QString> chatId, std::optional<QString> name,
                                             QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_meetingId(std::move(meetingId))
    , m_chatId(std::move(chatId))
    , m_name(std::move(name)) {}

MeetingPageController::~MeetingPageController() {
    // Covers an owner that did not call dispose() itself; after an earlier call this one returns
    // at its first check.
    dispose();
}

QStringList MeetingPageController::wsHandlerIds() const {
    return _wsHandlerIds;
}

void MeetingPageController::start() {
    // Runs once, and not after dispose(). The constructor just stores its arguments, so the
    // services are looked up here.
    if (m_started || m_disposed)
        return;
    m_started = true;
    _wsService = &m_container.read(webSocketServiceProvider);
    _meetingService = &m_container.read(meetingServiceProvider);
    const std::optional<User>& user = m_container.read(authServiceProvider).state().user;
    // The user is read once, at the start; an empty id stands for nobody signed in.
    _currentUserId = user ? user->id : QString();
    m_session = &m_container.read(meetingSessionProvider);
    m_rtcFactory = &m_container.read(rtcFactoryProvider);
    m_keepAwake = &m_container.read(keepAwakeProvider);
    // The handlers go in before the first load, so a change announced while the detail is being
    // fetched still triggers a reload.
    _registerHandlers();
    fireAndForget(loadMeetingDetail());
}

void MeetingPageController::dispose() {
    if (m_disposed)
        return;
    // Set before the cleanup so that a second call, the destructor's included, does not repeat it.
    // A controller that was not started has nothing to undo.
    m_disposed = true;
    if (!m_started)
        return;
    // A minimised session is the floating chip's and outlives the page.
    if (m_session && m_session->state().meetingId == m_meetingId && !m_session->state().isMinimized)
        m_session->clear();
    // The registrations and their ids are two parallel lists and have to be emptied together, or
    // wsHandlerIds() would go on reporting handlers this object no longer holds.
    m_registrations.clear();
    _wsHandlerIds.clear();
    _cancelRtcReconnect();
    _videoPageController.disposed = true;
    fireAndForget(_teardownRtc());
}

// ---- realtime frames ------------------------------------------------------------------------

void MeetingPageController::_registerHandlers() {
    if (!_wsService)
        return;
    // The callbacks are handed to the socket service, so they hold a QPointer, which turns null
    // when the controller is destroyed, and not a bare this.
    const QPointer<MeetingPageController> self(this);
    for (const QString& type : meetingFrameTypes()) {
        HandlerRegistration registration =
            _wsService->registerHandler(type, [self](const QJsonObject& frame) {
                if (self)
                    self->_onMeetingWsEvent(frame);
            });
        // The id is read before the registration is moved into the list; after the move the local
        // object can no longer be relied on for it.
        _wsHandlerIds.append(registration.id());
        m_registrations.push_back(std::move(registration));
    }
    // Frames sent while the connection was down may have been missed, so a reconnect fetches the
    // whole detail again.
    HandlerRegistration reconnected =
        _wsService->registerHandler(u"reconnected"_s, [self](const QJsonObject&) {
            if (self && self->isOpen())
                self->_silentReload();
        });
    _wsHandlerIds.append(reconnected.id());
    m_registrations.push_back(std::move(reconnected));
}

QString MeetingPageController::_extractEventType(const QJsonValue& frame) {
    if (!frame.isObject())
        return {};
    return meetingFrameText(frame.toObject(), u"type"_s);
}

QJsonObject MeetingPageController::_extractPayload(const QJsonValue& frame) {
    if (!frame.isObject())
        return {};
    const QJsonObject object = frame.toObject();
    const QJsonValue data = object.value(u"data"_s);
    // Accepts both frame shapes. {"type": "meeting_ended", "data": {"meeting_id": "7"}} gives the
    // inner object, while {"type": "meeting_ended", "meeting_id": "7"} gives the frame itself, as
    // does a "data" that is not an object.
    return data.isObject() ? data.toObject() : object;
}

void MeetingPageController::_onMeetingWsEvent(const QJsonObject& frame) {
    if (!isOpen())
        return;
    const QString type = _extractEventType(frame);
    const QJsonObject payload = _extractPayload(frame);
    // The handlers are registered by type and not by meeting, so frames of other meetings arrive
    // here too and are dropped by their id. Past this point, join requests, their reviews and the
    // user's own removal are handled apart; the remaining types end in a silent reload, which
    // makes the server's detail and not the frame the source of the page's state.
    if (meetingFrameText(payload, u"meeting_id"_s) != m_meetingId)
        return;
    // Checked before the comparisons with the user's id, because an empty id would otherwise equal
    // a missing target and a frame naming nobody would seem to be about this user.
    const bool signedIn = !_currentUserId.isEmpty();
    if (type == u"meeting_join_request") {
        _enqueueMeetingJoinRequest(payload);
        return;
    }
    if (type == u"meeting_join_request_reviewed") {
        fireAndForget(_handleJoinRequestReviewed(payload));
        return;
    }
    if (type == u"meeting_member_kicked") {
        // The person removed is looked for in "target_user_id" first and in "user_id" as a
        // fallback. Removing someone else just refreshes the list.
        QString target = meetingFrameText(payload, u"target_user_id"_s);
        if (target.isEmpty())
            target = meetingFrameText(payload, u"user_id"_s);
        // A removal that names nobody is nobody's: taking it as the user's own would end a
        // meeting on a malformed frame.
        if (target.isEmpty())
            return;
        if (signedIn && target == _currentUserId) {
            _handleSelfKickedEvent();
            return;
        }
        _silentReload();
        return;
    }
    const bool aboutMe = signedIn && meetingFrameText(payload, u"target_user_id"_s) == _currentUserId;
    if (type == u"meeting_member_muted") {
        // The user's own mute is applied from the frame at once, without waiting for the reload,
        // which then sets the mute state again from the detail.
        if (aboutMe)
            _applySelfMuteStatus(payload);
        _silentReload();
        return;
    }
    if (type == u"meeting_host_changed") {
        // When the change names this user, both server mutes are lifted straight away; the reload
        // that follows brings the state the server holds.
        if (aboutMe) {
            _serverAudioMuted = false;
            _serverVideoMuted = false;
            _redraw();
        }
        _silentReload();
        return;
    }
    _silentReload();
}

void MeetingPageController::_handleSelfKickedEvent() {
    // The shared session and the media are given up first and the page is closed afterwards, so
    // the user is out of the meeting even if the page stays open.
    if (m_session)
        m_session->clear();
    _rtcAutoReconnect = false;
    _cancelRtcReconnect();
    fireAndForget(_teardownRtc());
    if (!isOpen())
        return;
    _show(meeting_texts::removedByHost());
    const QPointer<MeetingPageController> self(this);
    // The page stays for 250 ms after the message is shown. If no close handler is set, or it
    // returns false, the page remains and reloads to show the new state.
    ClockTimer::singleShot(250ms, this, [self] {
        if (!self || !self->isOpen())
            return;
        const bool closed = self->m_close && self->m_close();
        // The pointer is tested again because the close handler may have destroyed the controller.
        if (!closed && self && self->isOpen())
            self->_silentReload();
    });
}

void MeetingPageController::_silentReload() {
    // Starts the load without waiting for it, so the frame handlers can stay ordinary functions.
    fireAndForget(loadMeetingDetail(true));
}

void MeetingPageController::_redraw() {
    if (isOpen())
        Q_EMIT changed();
}

void MeetingPageController::_show(const QString& text) {
    if (isOpen())
        Q_EMIT messageShown(text);
}

QCoro::Task<bool> MeetingPageController::_ask(Confirmation confirmation) {
    // With no handler to ask, the answer counts as no, so endMeeting() does not go ahead
    // unconfirmed.
    if (!m_confirm)
        co_return false;
    // The copy lives in the coroutine's frame, so replacing m_confirm while the question is open
    // does not destroy the callable being run.
    const ConfirmHandler handler = m_confirm;
    co_return co_await whileAlive(this, handler(std::move(confirmation)));
}

// ---- the detail -----------------------------------------------------------------------------

QCoro::Task<void> MeetingPageController::loadMeetingDetail(bool silent) {
    if (!isOpen() || !_meetingService)
        co_return;
    // A silent load leaves the loading flag and the earlier error alone while it runs, and on
    // failure keeps whatever the page shows. A load that is not silent reports both to the user.
    if (!silent) {
        _loading = true;
        _loadError.reset();
        _redraw();
    }
    const api::ApiResponse<MeetingDetail> reply =
        co_await whileAlive(this, _meetingService->getMeetingDetail(m_meetingId));
    if (!isOpen())
        co_return;
    // Code 0 without data counts as a failure too, since the steps below need the detail.
    if (reply.code() != 0 || !reply.data()) {
        if (silent)
            co_return;
        _loading = false;
        _loadError = friendlyMeetingError(reply.message(), meeting_texts::loadFailed());
        _redraw();
        co_return;
    }
    // A copy local to this coroutine: _detail may be replaced by another load while the media sync
    // below is waiting.
    const MeetingDetail detail = *reply.data();
    const std::optional<MeetingParticipant> me = _findMyParticipant(detail);
    // The names, the mute state and the detail are all in place before the redraw, so listeners to
    // changed() do not see a mix of old and new. The session and the media follow, and a caller
    // that awaits this method goes on after the media sync has ended.
    _rebuildUidNameMap(detail.participants);
    _applyMyServerMuteState(me);
    _detail = detail;
    _loading = false;
    _loadError.reset();
    _redraw();
    _syncSession(detail);
    co_await _syncRtcByDetail(detail);
}

void MeetingPageController::_syncSession(const MeetingDetail& detail) {
    if (!m_session)
        return;
    const std::optional<MeetingParticipant> me = _findMyParticipant(detail);
    QString chatId;
    // The chat the page was opened with wins, and an empty one counts as not given: "" here with
    // "c9" in the detail passes on "c9". With neither, the id stays empty.
    if (m_chatId && !m_chatId->isEmpty())
        chatId = *m_chatId;
    else if (detail.chatId)
        chatId = *detail.chatId;
    // A user who is not among the participants is passed on as neither host nor joined.
    m_session->syncFromDetail(detail, chatId, m_name.value_or(QString()), me && me->role == u"host",
                              me && me->status == u"joined");
}

std::optional<MeetingParticipant> MeetingPageController::_findMyParticipant(
    const MeetingDetail& detail) const {
    for (const MeetingParticipant& participant : detail.participants) {
        if (participant.userId == _currentUserId)
            return participant;
    }
    return std::nullopt;
}

std::optional<MeetingParticipant> MeetingPageController::myParticipant() const {
    // Empty until a detail has been loaded, and also when the user is not in its list;
    // _isCurrentUserHost() then answers false.
    return _detail ? _findMyParticipant(*_detail) : std::nullopt;
}

bool MeetingPageController::_isCurrentUserHost() const {
    const std::optional<MeetingParticipant> me = myParticipant();
    return me && me->role == u"host";
}

void MeetingPageController::_applyMeetingEndedLocally(const std::optional<QString>& endReason) {
    if (!_detail)
        return;
    // Shows the meeting as ended without waiting for the next load. The change is made on a copy
    // of the present detail, so the title, participants and other fields stay.
    MeetingDetail ended = *_detail;
    ended.status = u"ended"_s;
    // A given reason wins even when it is empty; without one the earlier reason is kept. Either
    // way surrounding spaces are cut.
    ended.endReason = endReason.value_or(_detail->endReason).trimmed();
    _detail = ended;
    _loading = false;
    _loadError.reset();
    _redraw();
}

// ---- the meeting actions --------------------------------------------------------------------

QCoro::Task<api::ApiResponse<QJsonObject>> MeetingPageController::_leaveAfterTeardown(QString reason) {
    // The session sends the request once the teardown has ended: it outlives the page, so the
    // others do not go on seeing the user joined when the page closes during the teardown.
    if (m_session)
        return m_session->leaveAfterTeardown(_teardownRtc(), _meetingService, m_meetingId, std::move(reason));
    // Without a session the controller does the same work itself, in the same order.
    return _leaveAfterTeardownHere(std::move(reason));
}

QCoro::Task<api::ApiResponse<QJsonObject>> MeetingPageController::_leaveAfterTeardownHere(QString reason) {
    co_await whileAlive(this, _teardownRtc());
    // The service is checked after the wait. The code of -1 makes callers take the usual failure
    // path, as they test for anything but 0.
    if (!_meetingService)
        co_return api::ApiResponse<QJsonObject>::failure(-1, QString());
    api::ApiResponse<QJsonObject> reply =
        co_await whileAlive(this, _meetingService->leaveMeeting(m_meetingId, reason));
    co_return reply;
}

QCoro::Task<void> MeetingPageController::joinMeeting() {
    // Join, leave and end share one busy flag, so a second press, or a different action, is
    // ignored while one is running. It is set before the first wait, which leaves no gap for
    // another call to slip in.
    if (_actionBusy || !isOpen() || !_meetingService)
        co_return;
    _actionBusy = true;
    _redraw();
    const api::ApiResponse<MeetingJoinResult> reply =
        co_await whileAlive(this, _meetingService->joinMeeting(m_meetingId));
    if (!isOpen())
        co_return;
    _actionBusy = false;
    _redraw();
    if (reply.code() != 0 || !reply.data()) {
        _show(friendlyMeetingError(reply.message(), meeting_texts::joinFailed()));
        co_return;
    }
    if (reply.data()->approvalRequired) {
        // The host's answer comes as "meeting_join_request_reviewed".
        _show(meeting_texts::waitingForApproval());
    } else {
        // The server has accepted the join by now, so the media connection decides whether the
        // user can stay.
        const bool joined = co_await whileAlive(this, _joinRtc(*reply.data()));
        if (!isOpen())
            co_return;
        if (joined) {
            _show(meeting_texts::joinedMeeting());
        } else {
            // The media failed although the server counts the user as joined, so the join is
            // undone by leaving with the reason "rtc_error". Reconnecting is switched off first,
            // because the leave waits and an attempt could otherwise start meanwhile.
            _rtcAutoReconnect = false;
            _cancelRtcReconnect();
            co_await whileAlive(this, _leaveAfterTeardown(u"rtc_error"_s));
            if (!isOpen())
                co_return;
            // Said once, as the message: the reload after it clears the media notice.
            _show(m_insecureServerRefused ? meeting_texts::insecureMediaServer()
                                          : meeting_texts::rtcFailedLeft());
        }
    }
    // Reached after a join, a wait for approval and a media failure alike, as the participants may
    // have changed in each case. A refused request has returned earlier.
    if (isOpen())
        co_await loadMeetingDetail(true);
}

QCoro::Task<void> MeetingPageController::leaveMeeting() {
    if (_actionBusy || !isOpen() || !_meetingService)
        co_return;
    _actionBusy = true;
    _redraw();
    _rtcAutoReconnect = false;
    _cancelRtcReconnect();
    // The flag stays set through both the teardown and the request, so no other action can start
    // between them.
    const api::ApiResponse<QJsonObject> reply = co_await whileAlive(this, _leaveAfterTeardown(QString()));
    if (!isOpen())
        co_return;
    _actionBusy = false;
    _redraw();
    if (reply.code() != 0) {
        _show(friendlyMeetingError(reply.message(), meeting_texts::leaveFailed()));
        co_return;
    }
    // Cleared after the server has confirmed the leave; a failed request returns above and keeps
    // the session.
    if (m_session)
        m_session->clear();
    _show(meeting_texts::leftMeeting());
    co_await loadMeetingDetail(true);
}

QCoro::Task<void> MeetingPageController::endMeeting() {
    if (_actionBusy || !isOpen() || !_meetingService)
        co_return;
    Confirmation question{meeting_texts::endTitle(), meeting_texts::endQuestion(), meeting_texts::cancel(),
                          meeting_texts::end()};
    const bool confirmed = co_await _ask(std::move(question));
    // The question may stay open for a long time and the busy flag is not set meanwhile, so every
    // condition is checked again: the page may have closed or another action may have begun.
    if (!confirmed || !isOpen() || _actionBusy || !_meetingService)
        co_return;
    _actionBusy = true;
    _redraw();
    const api::ApiResponse<QJsonObject> reply =
        co_await whileAlive(this, _meetingService->endMeeting(m_meetingId));
    if (!isOpen())
        co_return;
    _actionBusy = false;
    _redraw();
    // Tells "no reason sent" from "an empty reason". A missing key or {"end_reason": null} gives
    // nullopt, and the page keeps the reason it had; {"end_reason": ""} gives an empty text, which
    // replaces it.
    const auto endReasonOf = [](const api::ApiResponse<QJsonObject>& answer) -> std::optional<QString> {
        if (!answer.data() || !answer.data()->contains(u"end_reason"_s))
            return std::nullopt;
        const QJsonValue value = answer.data()->value(u"end_reason"_s);
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        return meetingFrameText(*answer.data(), u"end_reason"_s);
    };
    if (reply.code() == 0) {
        // The page shows the end first, before the media teardown, which may take a while.
        _applyMeetingEndedLocally(endReasonOf(reply));
        if (m_session)
            m_session->clear();
        _rtcAutoReconnect = false;
        _cancelRtcReconnect();
        co_await whileAlive(this, _teardownRtc());
        if (!isOpen())
            co_return;
        _show(meeting_texts::meetingEnded());
        // The reload waits 600 ms after the message. A false result from the delay ends the action
        // just as a closed page does.
        if (!co_await delay(600ms, this) || !isOpen())
            co_return;
        co_await loadMeetingDetail(true);
        co_return;
    }
    // A negative code together with a cancellation message is tried once more after 300 ms. Any
    // other failure goes straight to the error message at the end, as does a second attempt that
    // fails.
    if (reply.code() < 0 && isCancelledRequestMessage(reply.message())) {
        if (!co_await delay(300ms, this) || !isOpen() || !_meetingService)
            co_return;
        const api::ApiResponse<QJsonObject> again =
            co_await whileAlive(this, _meetingService->endMeeting(m_meetingId));
        if (!isOpen())
            co_return;
        if (again.code() == 0) {
            _applyMeetingEndedLocally(endReasonOf(again));
            if (m_session)
                m_session->clear();
            _show(meeting_texts::meetingEnded());
            if (!co_await delay(600ms, this) || !isOpen())
                co_return;
            co_await loadMeetingDetail(true);
            co_return;
        }
    }
    // The text is built from the first reply, also when a second attempt was made.
    _show(friendlyMeetingError(reply.message(), meeting_texts::endFailed()));
}

}  // namespace zuvaro::app

#include "moc_meeting_page_controller.cpp"
