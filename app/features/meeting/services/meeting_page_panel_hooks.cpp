// The media panel's own controls and the host's transfer item, in their plain form: the switch
// applied to the engine or the room, the transfer asked of the server and followed by a reload.
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_texts.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QCoro::Task<void> MeetingPageController::toggleMuteAudio() {
    if (!isOpen())
        co_return;
    // A member the host muted stays muted until the host lifts it.
    if (_serverAudioMuted && !_isCurrentUserHost())
        co_return;
    // The QPointer turns null if the controller is destroyed during the await, so nothing after
    // the suspension touches this object without testing it.
    const QPointer<MeetingPageController> self(this);
    const bool muted = !_localAudioMuted;
    // The flag flips and the page redraws before the media call, so the button answers at once.
    // The engine comes first, the room only when there is no engine, and with neither just the
    // flag changes.
    _localAudioMuted = muted;
    _redraw();
    // The local shared_ptr lives in the coroutine's frame and keeps the engine alive until the
    // call ends, even if the member is reset meanwhile. The engine takes "muted", the room takes
    // "enabled", hence the negation in the other branch.
    if (std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine)
        co_await engine->muteLocalAudioStream(muted);
    else if (std::shared_ptr<rtc::RtcRoom> room = _liveKitRoom)
        co_await room->setMicrophoneEnabled(!muted);
    if (self)
        self->_redraw();
}

QCoro::Task<void> MeetingPageController::toggleMuteVideo() {
    if (!isOpen())
        co_return;
    // Same rule as for audio: the server's mute binds members, while the host passes this check.
    if (_serverVideoMuted && !_isCurrentUserHost())
        co_return;
    const QPointer<MeetingPageController> self(this);
    const bool muted = !_localVideoMuted;
    _localVideoMuted = muted;
    _redraw();
    if (std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine) {
        co_await engine->muteLocalVideoStream(muted);
    } else if (std::shared_ptr<rtc::RtcRoom> room = _liveKitRoom) {
        co_await room->setCameraEnabled(!muted);
        // This branch writes a member after the await, so it needs its own test before the shared
        // one below.
        if (!self)
            co_return;
        // The track is looked up only after the camera call has ended. Muting drops the pointer
        // instead, so the page holds no track for a camera that is off.
        self->_liveKitLocalVideoTrack = muted ? nullptr : self->_findLiveKitLocalVideoTrack();
    }
    if (self)
        self->_redraw();
}

QCoro::Task<void> MeetingPageController::switchCamera() {
    if (!isOpen())
        co_return;
    // Only the engine is asked to switch; in a meeting carried by the room this does nothing.
    if (std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine)
        co_await engine->switchCamera();
}

QCoro::Task<void> MeetingPageController::transferHost(MeetingParticipant participant) {
    if (!isOpen() || !_meetingService)
        co_return;
    const QPointer<MeetingPageController> self(this);
    // A copy in the coroutine's frame, so the request keeps its id whatever happens to the member
    // while it is pending.
    const QString meetingId = m_meetingId;
    api::ApiResponse<QJsonObject> reply = co_await _meetingService->transferHost(meetingId, participant.userId);
    // A page destroyed or closed during the request shows neither the error nor the reload.
    if (!self || !self->isOpen())
        co_return;
    // Code 0 is success. Anything else shows the server's message in friendly form, or "Operation
    // failed" when that message is empty.
    if (reply.code() != 0) {
        self->_show(friendlyMeetingError(reply.message(),
                                         _meetingText(u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s)));
        co_return;
    }
    // No host flag is set here; the new host becomes known through the reload.
    self->_silentReload();
}

}  // namespace zuvaro::app
