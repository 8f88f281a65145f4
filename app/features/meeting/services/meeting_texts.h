#pragma once

#include <QString>

namespace zuvaro::app {

// The meeting page's texts, each chosen from its English, simplified and traditional Chinese
// literal by the interface language.
QString _meetingText(const QString& en, const QString& zhCN, const QString& zhTW);

// The text to show for a failed meeting request: capacity and approval wording first, then the
// server-message localizer, then `fallback` for a Chinese text outside simplified Chinese.
QString friendlyMeetingError(const QString& message, const QString& fallback);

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
QString networkUnstable();
QString credentialsFailed();
QString renewFailed();
// "Network unstable. Reconnecting in N seconds (attempt K)." and its Chinese forms.
QString reconnectingIn(int seconds, int attempt);
}  // namespace meeting_texts

}  // namespace zuvaro::app
