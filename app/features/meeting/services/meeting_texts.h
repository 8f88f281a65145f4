#pragma once

#include <QString>

class QJsonObject;

namespace zuvaro::app {

// The meeting page's texts, each chosen from its English, simplified and traditional Chinese
// literal by the interface language.
QString _meetingText(const QString& en, const QString& zhCN, const QString& zhTW);

// The text to show for a failed meeting request: capacity and approval wording first, then the
// server-message localizer, then `fallback` for a Chinese text outside simplified Chinese.
QString friendlyMeetingError(const QString& message, const QString& fallback);

// A member of a frame or reply as text: a string as it is, a number in digits; else empty.
QString meetingFrameText(const QJsonObject& object, const QString& key);

// Whether `message` is the REST client's text for a request it cancelled, in the interface
// language.
bool isCancelledRequestMessage(const QString& message);

namespace meeting_texts {
QString joinedMeeting();
QString leftMeeting();
QString meetingEnded();
QString waitingForApproval();
QString capacityReached();
QString removedByHost();
QString rtcFailedLeft();
QString loadFailed();
QString joinFailed();
QString leaveFailed();
QString endFailed();
QString endTitle();
QString endQuestion();
QString cancel();
QString end();
QString parametersMissing();
QString engineInitFailed();
QString connectionFailedRetrying();
// A LiveKit address that would carry the token in the clear: said once, not retried.
QString insecureMediaServer();
QString networkUnstable();
QString credentialsFailed();
QString renewFailed();
// "Network unstable. Reconnecting in N seconds (attempt K)." and its Chinese forms.
QString reconnectingIn(int seconds, int attempt);

// The microphone and camera buttons, and the host's orders.
QString hostMutedYou();
QString hostTurnedOffVideo();
// Join requests: the host's dialog and its outcome, and the requester's answer.
QString joinRequestTitle();
// `name` followed by " wants to join the meeting. Approve?" and its Chinese forms.
QString joinRequestQuestion(const QString& name);
QString later();
QString decline();
QString approve();
QString reviewFailed();
QString joinRequestApproved();
QString joinRequestRejected();
QString hostApprovedJoining();
QString hostDeclinedRequest();
// Host transfer.
QString transferHostTitle();
QString transferHostQuestion(const QString& name);
QString confirm();
QString transferFailed();
QString hostTransferred();
}  // namespace meeting_texts

}  // namespace zuvaro::app
