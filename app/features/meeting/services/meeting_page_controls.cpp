// The meeting page's microphone and camera with the host's mute orders, the host's review of
// join requests, the requester's side of that review, and the host transfer.
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/while_alive.h"

#include <QJsonValue>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Both strings are compared with state set elsewhere. A provider other than "livekit" takes the
// engine path, and camera work needs a meeting type of exactly "video".
const QString kControlsLiveKit = u"livekit"_s;
const QString kControlsVideo = u"video"_s;

// Rethrowing is the way to read an exception_ptr. The pointer must not be null, which holds for
// the callers here because they pass std::current_exception() from inside a catch block.
QString controlErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

void logControlError(const QString& what, std::exception_ptr error) {
    zuvaro::debugPrintRedacted(u"[Meeting] "_s + what + controlErrorText(error));
}

// A switch of the host's order, not awaited: its failure is not reported.
QCoro::Task<void> unreportedSwitch(QCoro::Task<void> task) {
    // The task is a by-value parameter, so this coroutine's frame owns it until it finishes. The
    // catch-all matters because the result goes to fireAndForget, where nobody awaits an error.
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The shared pointer is taken by value so that the coroutine keeps the room alive until the switch
// ends, even if a teardown drops the controller's own pointer meanwhile. The two engine helpers
// below do the same for the engine.
QCoro::Task<void> microphoneSwitch(std::shared_ptr<rtc::RtcRoom> room, bool enabled) {
    co_await room->setMicrophoneEnabled(enabled);
}

QCoro::Task<void> audioStreamSwitch(std::shared_ptr<rtc::RtcEngine> engine, bool muted) {
    co_await engine->muteLocalAudioStream(muted);
}

QCoro::Task<void> videoStreamSwitch(std::shared_ptr<rtc::RtcEngine> engine, bool muted) {
    co_await engine->muteLocalVideoStream(muted);
}

// Only a JSON true counts as set.
bool isTrue(const QJsonObject& object, const QString& key) {
    // A missing key, the number 1 and the text "true" all compare unequal and read as false, so a
    // mute frame without "muted_video" counts as one that does not mute the video.
    return object.value(key) == QJsonValue(true);
}

}  // namespace

// The choice handler must return these keys unchanged: _processJoinRequestQueue compares the
// answer with the approve and decline keys and treats every other text like "Later".
QString MeetingPageController::laterKey() {
    return u"laterButton"_s;
}

QString MeetingPageController::declineKey() {
    return u"declineButton"_s;
}

QString MeetingPageController::approveKey() {
    return u"approveButton"_s;
}

QCoro::Task<QString> MeetingPageController::_choose(Choice choice) {
    if (!m_choose)
        co_return QString();
    // The copy keeps the callable, and whatever it captured, alive while the dialog is open, even
    // if setChoiceHandler replaces the member during the wait.
    const ChoiceHandler handler = m_choose;
    co_return co_await whileAlive(this, handler(std::move(choice)));
}

// ---- the host's orders ----------------------------------------------------------------------

void MeetingPageController::_startOrderedSwitches(std::optional<bool> microphoneOn,
                                                  std::optional<bool> cameraOn) {
    // An empty optional leaves that device as it is. Before the media are joined no device is
    // touched; the callers have already stored the order in the mute flags.
    if (!_rtcJoined)
        return;
    if (_rtcProvider == kControlsLiveKit) {
        const std::shared_ptr<rtc::RtcRoom> room = _liveKitRoom;
        if (!room)
            return;
        if (microphoneOn)
            fireAndForget(unreportedSwitch(microphoneSwitch(room, *microphoneOn)));
        // The camera goes through the member function because the local video track has to follow
        // the switch; the microphone has no such track to keep here.
        if (cameraOn)
            fireAndForget(unreportedSwitch(_setLiveKitCameraEnabled(*cameraOn)));
        return;
    }
    const std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine;
    if (!engine)
        return;
    // The engine calls take "muted" where the parameters say "on", hence the negation:
    // microphoneOn = false becomes muteLocalAudioStream(true).
    if (microphoneOn)
        fireAndForget(unreportedSwitch(audioStreamSwitch(engine, !*microphoneOn)));
    if (cameraOn)
        fireAndForget(unreportedSwitch(videoStreamSwitch(engine, !*cameraOn)));
}

// Brings the host's orders in line with the user's participant entry. A standing order is sent to
// the device on each call, also when it is already off. In a meeting that is not a video one,
// mutedVideo is still remembered in _serverVideoMuted, but the local camera flag and the camera
// stay untouched.
void MeetingPageController::_applyMyServerMuteState(const std::optional<MeetingParticipant>& participant) {
    // Without an entry no order stands. The local flags and the devices keep their state.
    if (!participant) {
        _serverAudioMuted = false;
        _serverVideoMuted = false;
        return;
    }
    _serverAudioMuted = participant->mutedAudio;
    _serverVideoMuted = participant->mutedVideo;
    const bool videoSession = _rtcMeetingType == kControlsVideo;
    if (_serverAudioMuted)
        _localAudioMuted = true;
    if (_serverVideoMuted && videoSession)
        _localVideoMuted = true;
    // A lifted order only clears the flag: the user switches back on.
    std::optional<bool> microphoneOn;
    std::optional<bool> cameraOn;
    if (_serverAudioMuted)
        microphoneOn = false;
    if (_serverVideoMuted && videoSession)
        cameraOn = false;
    _startOrderedSwitches(microphoneOn, cameraOn);
}

void MeetingPageController::_applySelfMuteStatus(const QJsonObject& payload) {
    // The empty check comes first so that a user id not yet known cannot match a frame whose
    // target is empty too.
    if (_currentUserId.isEmpty() || meetingFrameText(payload, u"target_user_id"_s) != _currentUserId)
        return;
    const bool audio = isTrue(payload, u"muted_audio"_s);
    const bool video = isTrue(payload, u"muted_video"_s);
    if (!isOpen())
        return;
    const bool videoSession = _rtcMeetingType == kControlsVideo;
    // The frame names both flags whatever the host changed: a device is switched only by an
    // order that sets it or lifts a standing one, so that turning the video off never opens a
    // microphone the user muted.
    const bool audioChanges = audio || _serverAudioMuted;
    const bool videoChanges = videoSession && (video || _serverVideoMuted);
    _serverAudioMuted = audio;
    _serverVideoMuted = video;
    // The local flags change at once, without waiting for the devices, so the redraw already shows
    // the ordered state.
    if (audioChanges)
        _localAudioMuted = audio;
    if (videoChanges)
        _localVideoMuted = video;
    _redraw();
    _startOrderedSwitches(audioChanges ? std::optional<bool>(!audio) : std::nullopt,
                          videoChanges ? std::optional<bool>(!video) : std::nullopt);
}

// ---- the buttons ----------------------------------------------------------------------------

QCoro::Task<void> MeetingPageController::toggleMuteAudio() {
    co_await _toggleMuteAudio();
}

QCoro::Task<void> MeetingPageController::toggleMuteVideo() {
    co_await _toggleMuteVideo();
}

QCoro::Task<void> MeetingPageController::switchCamera() {
    co_await _switchCamera();
}

QCoro::Task<void> MeetingPageController::transferHost(MeetingParticipant participant) {
    co_await _transferHost(std::move(participant));
}

// Computes the wanted state, asks the media layer for it and stores it only after success, so a
// failed switch leaves the button as it was. A second press before the first has finished computes
// the same target, because the flag has not changed yet.
QCoro::Task<void> MeetingPageController::_toggleMuteAudio() {
    if (!isOpen() || !_rtcJoined)
        co_return;
    const bool liveKit = _rtcProvider == kControlsLiveKit;
    // Local copies, because a teardown during the wait below may reset the members.
    const std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine;
    const std::shared_ptr<rtc::RtcRoom> room = _liveKitRoom;
    if (!liveKit && !engine)
        co_return;
    const bool muted = !_localAudioMuted;
    // Only switching on is refused, and only to a member: with _localAudioMuted and
    // _serverAudioMuted both true, muted is false and the message appears. Switching off passes
    // whatever the order, and the host is exempt.
    if (!muted && _serverAudioMuted && !_isCurrentUserHost()) {
        _show(meeting_texts::hostMutedYou());
        co_return;
    }
    try {
        if (liveKit) {
            if (!room)
                co_return;
            // The room takes "enabled" and the engine "muted", so the same target is negated for
            // one and passed as it is to the other.
            co_await whileAlive(this, room->setMicrophoneEnabled(!muted));
        } else {
            co_await whileAlive(this, engine->muteLocalAudioStream(muted));
        }
    } catch (...) {
        logControlError(u"mute audio error: "_s, std::current_exception());
        co_return;
    }
    // The page may have been disposed during the wait; its state is then left alone.
    if (!isOpen())
        co_return;
    _localAudioMuted = muted;
    _redraw();
}

// Works like _toggleMuteAudio, with the flag stored last, but also requires a video meeting.
QCoro::Task<void> MeetingPageController::_toggleMuteVideo() {
    if (!isOpen() || _rtcMeetingType != kControlsVideo || !_rtcJoined)
        co_return;
    const bool liveKit = _rtcProvider == kControlsLiveKit;
    const std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine;
    if (!liveKit && !engine)
        co_return;
    const bool muted = !_localVideoMuted;
    if (!muted && _serverVideoMuted && !_isCurrentUserHost()) {
        _show(meeting_texts::hostTurnedOffVideo());
        co_return;
    }
    try {
        if (liveKit) {
            // No whileAlive is needed around this call, as the callee wraps its own wait on the
            // room.
            co_await _setLiveKitCameraEnabled(!muted);
        } else {
            co_await whileAlive(this, engine->muteLocalVideoStream(muted));
            // Switching on takes three engine calls in turn: the stream is unmuted, video is
            // enabled and the preview is started. Switching off only mutes the stream.
            if (!muted) {
                co_await whileAlive(this, engine->enableVideo());
                co_await whileAlive(this, engine->startPreview());
            }
        }
    } catch (...) {
        logControlError(u"mute video error: "_s, std::current_exception());
        co_return;
    }
    if (!isOpen())
        co_return;
    _localVideoMuted = muted;
    _redraw();
}

// Shared by the user's button and the host's orders. It switches the camera and keeps
// _liveKitLocalVideoTrack in step, but leaves _localVideoMuted to the callers. Errors pass through
// to them as well: the button logs them, an order swallows them.
QCoro::Task<void> MeetingPageController::_setLiveKitCameraEnabled(bool enabled) {
    const std::shared_ptr<rtc::RtcRoom> room = _liveKitRoom;
    if (!room || !room->hasLocalParticipant())
        co_return;
    const std::optional<rtc::TrackPublication> publication =
        co_await whileAlive(this, room->setCameraEnabled(enabled));
    // A room joined meanwhile keeps its own track.
    if (_liveKitRoom != room)
        co_return;
    if (enabled) {
        // The publication may be absent or hold a track of another type; the cast then gives null
        // and the track is looked up through _findLiveKitLocalVideoTrack instead.
        std::shared_ptr<rtc::LocalVideoTrack> track =
            publication ? std::dynamic_pointer_cast<rtc::LocalVideoTrack>(publication->track) : nullptr;
        _liveKitLocalVideoTrack = track ? track : _findLiveKitLocalVideoTrack();
    } else {
        // Dropping the track keeps the screen from drawing a camera that is off.
        _liveKitLocalVideoTrack.reset();
    }
    _redraw();
}

// No flag changes here, so an error is logged and nothing has to be put back.
QCoro::Task<void> MeetingPageController::_switchCamera() {
    if (!isOpen() || !_rtcJoined || _rtcMeetingType != kControlsVideo)
        co_return;
    try {
        if (_rtcProvider == kControlsLiveKit) {
            co_await _switchLiveKitCamera();
        } else if (const std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine) {
            co_await whileAlive(this, engine->switchCamera());
        }
    } catch (...) {
        logControlError(u"switch camera error: "_s, std::current_exception());
    }
}

QCoro::Task<void> MeetingPageController::_switchLiveKitCamera() {
    const std::shared_ptr<rtc::RtcRoom> room = _liveKitRoom;
    if (!room)
        co_return;
    const QList<rtc::MediaDeviceInfo> devices = co_await whileAlive(this, room->videoInputs());
    // With one camera or none there is nothing to switch to.
    if (devices.size() < 2)
        co_return;
    // Without a selection the id is empty, so the loop takes the first device with a non-empty id.
    // Otherwise it takes the first one in list order that is not selected: with cameras A and B, A
    // leads to B and B back to A.
    const QString selected = room->selectedVideoInput().value_or(QString());
    for (const rtc::MediaDeviceInfo& device : devices) {
        if (device.deviceId == selected)
            continue;
        co_await whileAlive(this, room->selectVideoInput(device.deviceId));
        break;
    }
    // If the room was replaced or dropped during the waits, its track must not overwrite the
    // current one. Otherwise the track is looked up again, as selecting another device can change
    // it.
    if (_liveKitRoom != room)
        co_return;
    _liveKitLocalVideoTrack = _findLiveKitLocalVideoTrack();
    _redraw();
}

// ---- join requests --------------------------------------------------------------------------

void MeetingPageController::_enqueueMeetingJoinRequest(const QJsonObject& payload) {
    // A request that reaches a member (or a page that does not know yet) is dropped.
    if (!isOpen() || !_isCurrentUserHost())
        return;
    // The request is queued before a pass starts, so it is not lost when a dialog is already open:
    // the new pass returns at once and the running one takes the request later. Repeated requests
    // of one user are not merged.
    _pendingJoinRequests.append(payload);
    fireAndForget(_processJoinRequestQueue());
}

// Asks the host about one request at a time, sends the decision and reloads the detail. Example: B
// arrives while A's dialog is open. B waits in the list; once A is answered, reviewed and the
// detail reloaded, the loop takes B.
QCoro::Task<void> MeetingPageController::_processJoinRequestQueue() {
    if (!isOpen() || _joinRequestDialogOpen || !_isCurrentUserHost())
        co_return;
    // A pass stops at its next check when another pass has a dialog open; that one goes on
    // with the rest of the queue.
    while (isOpen() && !_joinRequestDialogOpen && !_pendingJoinRequests.isEmpty()) {
        // Set before the first wait of the round, so no other pass can get between the check and
        // the dialog. Each way on from here has to clear it again, or later requests would stay
        // queued.
        _joinRequestDialogOpen = true;
        const QJsonObject request = _pendingJoinRequests.takeFirst();
        const QString requester = meetingFrameText(request, u"request_user_id"_s);
        // A request without a user id cannot be reviewed, so it is dropped without a dialog.
        if (requester.isEmpty()) {
            _joinRequestDialogOpen = false;
            continue;
        }
        const QString requestName = meetingFrameText(request, u"request_name"_s);
        // A name of blanks only, such as "  ", is replaced by the user id so that the host sees
        // whom the question is about.
        const QString shownName = requestName.trimmed().isEmpty() ? requester : requestName;
        Choice dialog{meeting_texts::joinRequestTitle(),
                      meeting_texts::joinRequestQuestion(shownName),
                      {{laterKey(), meeting_texts::later(), false},
                       {declineKey(), meeting_texts::decline(), false},
                       {approveKey(), meeting_texts::approve(), true}}};
        _redraw();
        const QString answer = co_await _choose(std::move(dialog));
        // Cleared before the review is sent: the flag covers only the visible dialog, so a request
        // arriving during the review or the reload may open its own.
        _joinRequestDialogOpen = false;
        _redraw();
        // "Later" and a dismissed dialog answer nothing: the request is not queued again.
        if (!isOpen() || (answer != approveKey() && answer != declineKey()))
            continue;
        // The service is held by a QPointer, which turns null when the service is destroyed. The
        // pass ends then, and the remaining requests stay in the list.
        if (!_meetingService)
            co_return;
        const bool approve = answer == approveKey();
        const api::ApiResponse<QJsonObject> reply =
            co_await whileAlive(this, _meetingService->reviewJoinRequest(approve, m_meetingId, requester));
        if (!isOpen())
            co_return;
        if (reply.code() != 0)
            _show(friendlyMeetingError(reply.message(), meeting_texts::reviewFailed()));
        else
            _show(approve ? meeting_texts::joinRequestApproved() : meeting_texts::joinRequestRejected());
        // The reload follows a failed review too, so the page shows the server's current state
        // either way.
        co_await loadMeetingDetail(true);
    }
}

// The requester's side: tells the user the host's decision, then reloads the detail silently after
// an approval and a refusal alike.
QCoro::Task<void> MeetingPageController::_handleJoinRequestReviewed(QJsonObject payload) {
    if (!isOpen())
        co_return;
    // "target_user_id" wins when both fields are filled; "request_user_id" counts only when it is
    // empty. A frame that names another user, or nobody, is ignored.
    QString target = meetingFrameText(payload, u"target_user_id"_s);
    if (target.isEmpty())
        target = meetingFrameText(payload, u"request_user_id"_s);
    if (_currentUserId.isEmpty() || target.isEmpty() || target != _currentUserId)
        co_return;
    if (isTrue(payload, u"approved"_s)) {
        _show(meeting_texts::hostApprovedJoining());
        // The reload waits 250 ms after an approval, and is skipped if the delay reports false or
        // the page is disposed by then.
        if (!co_await delay(250ms, this) || !isOpen())
            co_return;
    } else {
        // The host's reason is shown in place of the standard text unless it is blank after
        // trimming.
        const QString reason = meetingFrameText(payload, u"reason"_s).trimmed();
        _show(reason.isEmpty() ? meeting_texts::hostDeclinedRequest() : reason);
    }
    // The reloaded detail shows the user joined once approved; the media follow from it.
    co_await loadMeetingDetail(true);
}

// ---- host transfer --------------------------------------------------------------------------

QCoro::Task<void> MeetingPageController::_transferHost(MeetingParticipant participant) {
    if (!isOpen() || !_meetingService)
        co_return;
    const QString name = participant.userName.isEmpty() ? participant.userId : participant.userName;
    Confirmation question{meeting_texts::transferHostTitle(), meeting_texts::transferHostQuestion(name),
                          meeting_texts::cancel(), meeting_texts::confirm()};
    const bool confirmed = co_await _ask(std::move(question));
    // The page and the service are checked a second time, since either may have gone while the
    // dialog was open.
    if (!confirmed || !isOpen() || !_meetingService)
        co_return;
    const api::ApiResponse<QJsonObject> reply =
        co_await whileAlive(this, _meetingService->transferHost(m_meetingId, participant.userId));
    if (!isOpen())
        co_return;
    // Unlike a join review, a failed transfer ends without a reload. After a success the reload
    // brings the new host role into the detail.
    if (reply.code() != 0) {
        _show(friendlyMeetingError(reply.message(), meeting_texts::transferFailed()));
        co_return;
    }
    _show(meeting_texts::hostTransferred());
    co_await loadMeetingDetail(true);
}

}  // namespace zuvaro::app
