/*
 * Turns call failures and refusals into the text a user reads, with pickText choosing among
 * English, simplified and traditional Chinese. A sorted failure is judged by its kind first, then
 * by its media code or by words in its message. Server messages go through the localizer instead,
 * with an English fallback. The functions keep no state of their own.
 */
#include "app/features/call/services/call_texts.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Media client codes that mean the call cannot go on, whatever the user does: an invalid
// argument, an engine not initialised, a refused channel join and an invalid token.
constexpr qint64 kGenericMediaCodes[] = {-2, -7, -17, 110};

}  // namespace

QString classifyError(const CallError& error, const QString& action) {
    // Any action other than "answer" is worded as a call.
    const bool answer = action == u"answer"_s;
    const QString en = answer ? u"Answer"_s : u"Call"_s;
    const QString zhTW = answer ? u"接聽"_s : u"通話"_s;
    const QString zhCN = answer ? u"接听"_s : u"通话"_s;
    switch (error.kind) {
        case CallError::Kind::timeout:
            return pickText(en + u" timed out. Please try again."_s, zhCN + u"超时，请重试"_s,
                            zhTW + u"逾時，請重試"_s);
        case CallError::Kind::media: {
            for (const qint64 code : kGenericMediaCodes) {
                // These codes hide the number from the user: 110 gives the general text, while -3
                // gives "Call failed (error code: -3)". The general text says "Call" for an answer
                // too.
                if (error.code == code)
                    return genericCallFailureText();
            }
            const QString code = QString::number(error.code);
            return pickText(en + u" failed (error code: "_s + code + u')',
                            zhCN + u"失败（错误码: "_s + code + u"）"_s,
                            zhTW + u"失敗（錯誤碼: "_s + code + u"）"_s);
        }
        case CallError::Kind::other:
            break;
    }
    // Timeouts and media errors have returned by now, so the words are searched only in other
    // errors. "Network unreachable" gives the general text, without naming the action.
    const QString lowered = error.text.toLower();
    if (lowered.contains(u"socket"_s) || lowered.contains(u"network"_s) || lowered.contains(u"connection"_s))
        return genericCallFailureText();
    return pickText(en + u" failed. Please try again."_s, zhCN + u"失败，请重试"_s, zhTW + u"失敗，請重試"_s);
}

QString genericCallFailureText() {
    return pickText(u"Call failed. Please try again."_s, u"通话失败，请重试"_s, u"通話失敗，請重試"_s);
}

QString mediaServiceUnavailableText() {
    return pickText(u"Audio and video service is not enabled"_s, u"音视频服务未启用"_s,
                    u"音訊與視訊服務未啟用"_s);
}

QString callConnectionNotReadyText() {
    return pickText(u"Call connection is not ready. Please try again later."_s,
                    u"通话连接未就绪，请稍后重试"_s, u"通話連線未就緒，請稍後重試"_s);
}

QString callAlreadyInProgressText() {
    return pickText(u"A call is already in progress."_s, u"已在通话中"_s, u"已在通話中"_s);
}

QString blockedCallText() {
    return pickText(u"This user is blocked. Unable to start a call."_s, u"已屏蔽该用户，无法发起通话"_s,
                    u"已封鎖該用戶，無法發起通話"_s);
}

QString callServerMessage(const std::optional<QString>& message) {
    ServerMessageFallbacks fallbacks;
    // Only the English fallback is set here; the other fields keep their defaults.
    fallbacks.fallbackEn = u"Call failed. Please try again."_s;
    return localizeServerMessage(message, fallbacks);
}

}  // namespace zuvaro::app
