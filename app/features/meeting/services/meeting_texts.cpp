/*
 * Supplies the meeting's user-visible wording and turns server messages and JSON members into
 * text. The fixed texts go through _meetingText, which picks one of three literals by the current
 * language at the moment of the call, so a returned string does not follow a later language
 * change. friendlyMeetingError maps raw messages onto those same texts where it recognises the
 * wording, and otherwise chooses between a localized form, the message itself and the caller's
 * fallback.
 */
#include "app/features/meeting/services/meeting_texts.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"

#include <QJsonObject>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// All three strings are built before one is picked, so texts with a name or number in them compose
// every language on each call.
QString _meetingText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return pickText(AppLocalizations::currentLanguage(), en, zhCN, zhTW);
}

// An absent key, null, a boolean, an array or an object all fall through to the empty string, so
// callers cannot tell these cases from an empty text.
QString meetingFrameText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers take the integer route because QString::number(double) keeps six
        // significant digits: 12345678 would read "1.23457e+07" instead of "12345678". A fraction
        // such as 1.5 fails the comparison and is printed as a double.
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number);
    }
    return {};
}

namespace {

// One character from U+4E00 to U+9FFF is enough. Kana, Chinese punctuation and ideographs stored
// as surrogate pairs lie outside the range and do not count.
bool holdsCjkIdeograph(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

}  // namespace

// The order matters: known meeting wording is matched before the general localizer sees the
// message, and the raw text is the last resort. An empty or blank message gives the fallback at
// once.
QString friendlyMeetingError(const QString& message, const QString& fallback) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // Lower case serves the English phrases only; the Chinese ones are sought in the trimmed text.
    // Matching is by substring, so "Error: Meeting is FULL" still gives the capacity text.
    const QString lower = trimmed.toLower();
    if (lower.contains(u"meeting is full"_s) || lower.contains(u"meeting capacity reached"_s) ||
        trimmed.contains(u"会议人数已满"_s))
        return meeting_texts::capacityReached();
    // Only the host-approval wording reads as a submitted request: another text that asks to
    // wait ("请等待 3 秒后重试") is an error like any other.
    if (lower.contains(u"approval required"_s) || lower.contains(u"join approval"_s) ||
        trimmed.contains(u"等待主持人"_s))
        return meeting_texts::waitingForApproval();
    const QString localized = localizeServerMessage(trimmed);
    // A result equal to the input is taken to mean that the localizer had no translation, and the
    // checks go on.
    if (localized != trimmed)
        return localized;
    // Any ideograph marks the text as Chinese. An untranslated "参数错误" is shown as it is in
    // simplified Chinese but replaced by the fallback in English or traditional Chinese.
    if (holdsCjkIdeograph(trimmed) && AppLocalizations::currentLanguage() != AppLanguage::zhCN)
        return fallback;
    // What remains is shown trimmed but otherwise unchanged, so an unrecognised English message
    // appears in English under every interface language.
    return trimmed;
}

// The whole string must match, without trimming, and in the language in force now; a text composed
// under another language is not recognised.
bool isCancelledRequestMessage(const QString& message) {
    return message == _meetingText(u"Request was cancelled."_s, u"请求已取消"_s, u"請求已取消"_s);
}

namespace meeting_texts {

QString joinedMeeting() {
    return _meetingText(u"Joined the meeting"_s, u"已加入会议"_s, u"已加入會議"_s);
}
QString leftMeeting() {
    return _meetingText(u"Left the meeting"_s, u"已离开会议"_s, u"已離開會議"_s);
}
QString meetingEnded() {
    return _meetingText(u"Meeting ended"_s, u"会议已结束"_s, u"會議已結束"_s);
}
// Also the answer of friendlyMeetingError to approval wording, so such a reply reads as a request
// under way and not as a failure.
QString waitingForApproval() {
    return _meetingText(u"Request submitted. Waiting for host approval."_s, u"已提交申请，等待主持人确认"_s,
                        u"已提交申請，等待主持人確認"_s);
}
// friendlyMeetingError searches for the English and simplified wording used here, so in those two
// languages this text passes through it unchanged. Keep the two in step when rewording.
QString capacityReached() {
    return _meetingText(u"Meeting capacity reached"_s, u"会议人数已满"_s, u"會議人數已滿"_s);
}
QString removedByHost() {
    return _meetingText(u"You were removed from the meeting by the host"_s, u"你已被主持人移出会议"_s,
                        u"你已被主持人移出會議"_s);
}
QString rtcFailedLeft() {
    return _meetingText(u"Audio/video connection failed. Left the meeting."_s,
                        u"音视频连接失败，已退出会议"_s, u"音視訊連線失敗，已退出會議"_s);
}
QString loadFailed() {
    return _meetingText(u"Failed to load meeting"_s, u"加载会议失败"_s, u"載入會議失敗"_s);
}
QString joinFailed() {
    return _meetingText(u"Failed to join meeting"_s, u"加入会议失败"_s, u"加入會議失敗"_s);
}
QString leaveFailed() {
    return _meetingText(u"Failed to leave meeting"_s, u"离开会议失败"_s, u"離開會議失敗"_s);
}
QString endFailed() {
    return _meetingText(u"Failed to end meeting"_s, u"结束会议失败"_s, u"結束會議失敗"_s);
}
QString endTitle() {
    return _meetingText(u"End Meeting"_s, u"结束会议"_s, u"結束會議"_s);
}
QString endQuestion() {
    return _meetingText(u"End this meeting now?"_s, u"确认结束当前会议吗？"_s, u"確認結束目前會議嗎？"_s);
}
QString cancel() {
    return _meetingText(u"Cancel"_s, u"取消"_s, u"取消"_s);
}
QString end() {
    return _meetingText(u"End"_s, u"结束"_s, u"結束"_s);
}
QString parametersMissing() {
    return _meetingText(u"Audio/video parameters are missing. Please try again later."_s,
                        u"音视频参数缺失，请稍后重试"_s, u"音訊與視訊參數缺失，請稍後重試"_s);
}
QString engineInitFailed() {
    return _meetingText(u"Failed to initialize the audio/video engine."_s, u"音视频引擎初始化失败"_s,
                        u"音訊與視訊引擎初始化失敗"_s);
}
QString connectionFailedRetrying() {
    return _meetingText(u"Audio/video connection failed. Retrying."_s, u"音视频连接失败，正在重试"_s,
                        u"音訊與視訊連線失敗，正在重試"_s);
}
QString insecureMediaServer() {
    return _meetingText(u"The media server's address is not secure, so audio and video cannot connect."_s,
                        u"媒体服务器地址不安全，无法连接音视频"_s,
                        u"媒體伺服器位址不安全，無法連線音訊與視訊"_s);
}
QString networkUnstable() {
    return _meetingText(u"Network unstable. Reconnecting audio and video."_s, u"网络波动，音视频重连中"_s,
                        u"網路波動，音訊與視訊重新連線中"_s);
}
QString credentialsFailed() {
    return _meetingText(u"Failed to get audio/video credentials. Retrying."_s,
                        u"音视频凭证获取失败，正在重试"_s, u"音訊與視訊憑證取得失敗，正在重試"_s);
}
QString renewFailed() {
    return _meetingText(u"Failed to renew audio/video credentials. Retrying."_s,
                        u"音视频凭证续期失败，正在重试"_s, u"音訊與視訊憑證續期失敗，正在重試"_s);
}
// Seconds come before the attempt in all three languages, though the sentence around them differs:
// (5, 2) gives "Reconnecting in 5 seconds (attempt 2)."
QString reconnectingIn(int seconds, int attempt) {
    const QString n = QString::number(seconds);
    const QString k = QString::number(attempt);
    return _meetingText(u"Network unstable. Reconnecting in "_s + n + u" seconds (attempt "_s + k + u")."_s,
                        u"网络波动，"_s + n + u" 秒后第 "_s + k + u" 次重连"_s,
                        u"網路波動，"_s + n + u" 秒後第 "_s + k + u" 次重新連線"_s);
}

// toggleMuteAudio returns without showing anything when the host's mute holds; this is the wording
// for that state.
QString hostMutedYou() {
    return _meetingText(u"The host muted you. You cannot unmute yourself right now."_s,
                        u"你已被主持人静音，暂时不能自行解除"_s, u"你已被主持人靜音，暫時無法自行解除"_s);
}
// The video counterpart: toggleMuteVideo likewise refuses silently while the server's video mute
// applies to a member.
QString hostTurnedOffVideo() {
    return _meetingText(u"The host turned off your video. You cannot enable it right now."_s,
                        u"你已被主持人关闭视频，暂时不能自行开启"_s,
                        u"你已被主持人關閉視訊，暫時無法自行開啟"_s);
}
QString joinRequestTitle() {
    return _meetingText(u"Join Request"_s, u"入会申请"_s, u"入會申請"_s);
}
// The name opens the sentence in every language, so it is joined once outside the choice. The
// separating space belongs to the literals and must stay there.
QString joinRequestQuestion(const QString& name) {
    return name + _meetingText(u" wants to join the meeting. Approve?"_s, u" 申请加入会议，是否同意？"_s,
                               u" 申請加入會議，是否同意？"_s);
}
QString later() {
    return _meetingText(u"Later"_s, u"稍后处理"_s, u"稍後處理"_s);
}
QString decline() {
    return _meetingText(u"Decline"_s, u"拒绝"_s, u"拒絕"_s);
}
QString approve() {
    return _meetingText(u"Approve"_s, u"同意"_s, u"同意"_s);
}
QString reviewFailed() {
    return _meetingText(u"Failed to review the request"_s, u"处理申请失败"_s, u"處理申請失敗"_s);
}
QString joinRequestApproved() {
    return _meetingText(u"Join request approved"_s, u"已同意入会申请"_s, u"已同意入會申請"_s);
}
QString joinRequestRejected() {
    return _meetingText(u"Join request rejected"_s, u"已拒绝入会申请"_s, u"已拒絕入會申請"_s);
}
QString hostApprovedJoining() {
    return _meetingText(u"The host approved your request. Joining the meeting now."_s,
                        u"主持人已同意，正在加入会议"_s, u"主持人已同意，正在加入會議"_s);
}
QString hostDeclinedRequest() {
    return _meetingText(u"The host declined your join request"_s, u"主持人已拒绝你的入会申请"_s,
                        u"主持人已拒絕你的入會申請"_s);
}
QString transferHostTitle() {
    return _meetingText(u"Transfer Host"_s, u"转移主持人"_s, u"轉移主持人"_s);
}
// Here the name stands inside the sentence, so each language builds its own string around it:
// "Ana" gives "Transfer host privileges to Ana?".
QString transferHostQuestion(const QString& name) {
    return _meetingText(u"Transfer host privileges to "_s + name + u"?"_s,
                        u"确认将主持人转移给 "_s + name + u" 吗？"_s,
                        u"確認將主持人轉移給 "_s + name + u" 嗎？"_s);
}
QString confirm() {
    return _meetingText(u"Confirm"_s, u"确认"_s, u"確認"_s);
}
QString transferFailed() {
    return _meetingText(u"Failed to transfer host"_s, u"转移失败"_s, u"轉移失敗"_s);
}
QString hostTransferred() {
    return _meetingText(u"Host transferred"_s, u"主持人已转移"_s, u"主持人已轉移"_s);
}

}  // namespace meeting_texts

}  // namespace zuvaro::app
