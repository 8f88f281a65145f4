/*
 * Keeps one record of the current meeting and derives from it whether the meeting shows as
 * minimised and under what title. Changes to a meeting are gathered in a MeetingSessionChanges,
 * merged by copyWith into a copy of the state and handed to setState in one step; clear() instead
 * puts back a default state. The meeting id ties it together: an empty one means no meeting, and
 * updates are checked against it. leaveAfterTeardown stands apart: it sequences a teardown and the
 * server's leave request and leaves the record untouched.
 */
#include "app/features/meeting/services/meeting_session_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/core/services/meeting/meeting_service.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<MeetingSessionService> meetingSessionProvider(
    u"meetingSessionProvider"_s,
    [](ProviderContainer&) { return std::make_unique<MeetingSessionService>(); });

QString _meetingSessionText() {
    return pickText(u"Group meeting"_s, u"群会议"_s, u"群會議"_s);
}

// All three conditions must hold. An active meeting "m1" shows once minimised and hides again when
// restored; the default state fails already on its empty id.
bool MeetingSessionState::isVisible() const {
    return !meetingId.isEmpty() && status == u"active" && isMinimized;
}

// Trimming comes before the emptiness test, so a title of only spaces falls through to the chat
// name.
QString MeetingSessionState::displayTitle() const {
    const QString trimmedTitle = title.trimmed();
    if (!trimmedTitle.isEmpty())
        return trimmedTitle;
    const QString trimmedName = chatName.trimmed();
    if (!trimmedName.isEmpty())
        return trimmedName;
    return _meetingSessionText();
}

MeetingSessionState MeetingSessionState::copyWith(const MeetingSessionChanges& changes) const {
    MeetingSessionState next = *this;
    // Tests whether a value was given, not what it is: an optional holding false, 0 or an empty
    // string still overwrites the field. setMinimized(false) depends on this.
    const auto take = [](auto& field, const auto& change) {
        if (change)
            field = *change;
    };
    take(next.meetingId, changes.meetingId);
    take(next.chatId, changes.chatId);
    take(next.chatName, changes.chatName);
    take(next.title, changes.title);
    take(next.meetingType, changes.meetingType);
    take(next.status, changes.status);
    take(next.participantCount, changes.participantCount);
    take(next.maxParticipants, changes.maxParticipants);
    take(next.isJoined, changes.isJoined);
    take(next.isHost, changes.isHost);
    take(next.isMinimized, changes.isMinimized);
    // The target is itself optional, so the optional is assigned whole. An absent start time keeps
    // the earlier one.
    if (changes.startTime)
        next.startTime = changes.startTime;
    return next;
}

QDebug operator<<(QDebug debug, const MeetingSessionState& state) {
    // Restores the caller's stream settings on return, so nospace() does not leak into what is
    // printed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MeetingSessionState(" << state.meetingId << ", chat " << state.chatId << " "
                    << state.chatName << ", " << state.title << ", " << state.meetingType << ", "
                    << state.status << ", " << state.participantCount << '/' << state.maxParticipants
                    << (state.isJoined ? ", joined" : "") << (state.isHost ? ", host" : "")
                    << (state.isMinimized ? ", minimised" : "") << ')';
    return debug;
}

MeetingSessionService::MeetingSessionService(QObject* parent)
    : Notifier<MeetingSessionState>(MeetingSessionState{}, parent) {}

void MeetingSessionService::syncFromDetail(const MeetingDetail& detail, const QString& chatId,
                                           const QString& chatName, bool isHost, bool isJoined) {
    // Taken before any change, because both the inactive and the active path need to know whether
    // the detail belongs to the meeting already recorded.
    const bool current = state().meetingId == detail.meetingId;
    if (detail.status != u"active") {
        if (current)
            clear();
        return;
    }
    MeetingSessionChanges changes;
    changes.meetingId = detail.meetingId;
    changes.chatId = chatId;
    changes.chatName = chatName;
    changes.title = detail.title;
    changes.meetingType = detail.meetingType;
    changes.status = detail.status;
    // The count is the length of the detail's participant list, narrowed to the int the state
    // holds.
    changes.participantCount = int(detail.participants.size());
    changes.maxParticipants = int(detail.maxParticipants);
    changes.isJoined = isJoined;
    changes.isHost = isHost;
    // Another meeting never starts minimised.
    changes.isMinimized = current && state().isMinimized;
    changes.startTime = detail.startTime;
    // One setState carries the whole detail, so no reader sees the new id beside the old chat or
    // title.
    setState(state().copyWith(changes));
}

// Every field returns to its default, which for meetingType is "video" and not an empty string.
void MeetingSessionService::clear() {
    setState(MeetingSessionState{});
}

void MeetingSessionService::setMinimized(bool minimized) {
    // Without a meeting the flag stays false, so the empty state remains equal to a default one.
    if (state().meetingId.isEmpty())
        return;
    MeetingSessionChanges changes;
    changes.isMinimized = minimized;
    setState(state().copyWith(changes));
}

void MeetingSessionService::updateTitle(const QString& meetingId, const QString& title) {
    // An empty id names no meeting, not the absent one.
    if (meetingId.isEmpty() || meetingId != state().meetingId)
        return;
    MeetingSessionChanges changes;
    // A title that trims to nothing is still a given value: it is stored empty, and displayTitle
    // then falls back to the chat name.
    changes.title = title.trimmed();
    setState(state().copyWith(changes));
}

// The arguments are taken by value because the coroutine suspends twice and its frame must own
// them until the request is built. The teardown is awaited first, so the server hears of the leave
// only after it has ended.
QCoro::Task<api::ApiResponse<QJsonObject>> MeetingSessionService::leaveAfterTeardown(
    QCoro::Task<void> teardown, QPointer<MeetingService> service, QString meetingId, QString reason) {
    // The teardown never throws to its caller; it is awaited here, not by the page.
    co_await whileAlive(this, std::move(teardown));
    // Tested after the teardown, since the service may be destroyed during that wait. The failure
    // carries an empty message, for which friendlyMeetingError returns its caller's fallback.
    if (!service)
        co_return api::ApiResponse<QJsonObject>::failure(-1, QString());
    api::ApiResponse<QJsonObject> reply = co_await whileAlive(this, service->leaveMeeting(meetingId, reason));
    co_return reply;
}

}  // namespace zuvaro::app

#include "moc_meeting_session_service.cpp"
