/*
 * Turns a stored call record into what the chat shows: a voice or video title, a duration or
 * outcome word, and a failure flag. formatChatCallPreview first mends garbled Chinese, because the
 * later steps search the mended text. It then settles the kind, takes the duration from the
 * arguments or from a clock time in the text, and lets _detectOutcome weigh status, words and
 * duration. The outcome finally picks both the detail and the flag.
 */
#include "app/features/chat/utils/chat_call_preview.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"

#include <QDebug>
#include <QRegularExpression>

namespace zuvaro::app {

namespace {

// Older clients stored "语音通话" and "视频通话" as their UTF-8 bytes read as GB18030.
constexpr char16_t kVoiceMojibakeUnits[] = {0x7487, 0xE162, 0x7176, 0x95AB, 0x6C33, 0x763D};
// Both arrays end in the same three units, which therefore tell that a text is a call but not
// which kind; the first three differ between voice and video.
constexpr char16_t kVideoMojibakeUnits[] = {0x7459, 0x55DB, 0xE576, 0x95AB, 0x6C33, 0x763D};

// Single units of those forms that survive when a title is only partly damaged.
constexpr QChar _legacyCallRequiredMarkerA{char16_t(0x95AB)};
constexpr QChar _legacyCallRequiredMarkerB{char16_t(0x763D)};
constexpr QChar _legacyVoiceCallMarkerA{char16_t(0x7487)};
constexpr QChar _legacyVoiceCallMarkerB{char16_t(0x7176)};
constexpr QChar _legacyVideoCallMarker{char16_t(0x7459)};
constexpr QChar _legacyVideoCallMarkerB{char16_t(0x55DB)};
constexpr QChar _legacyVideoCallMarkerAlt{char16_t(0xE576)};

template <std::size_t N>
QString fromUnits(const char16_t (&units)[N]) {
    return QString(reinterpret_cast<const QChar*>(units), qsizetype(N));
}

const QString& _legacyVoiceCallMojibake() {
    static const QString text = fromUnits(kVoiceMojibakeUnits);
    return text;
}

const QString& _legacyVideoCallMojibake() {
    static const QString text = fromUnits(kVideoMojibakeUnits);
    return text;
}

// "1:05", "01:05" or "1:02:05".
const QRegularExpression& durationPattern() {
    // Unanchored, so the time is found inside a longer text such as "Voice call 01:05". The hours
    // group is optional but tried first, so "1:02:05" is taken whole and not as "1:02".
    static const QRegularExpression pattern(QStringLiteral("([0-9]{1,2}:)?[0-9]{1,2}:[0-9]{2}"));
    return pattern;
}

bool containsAny(const QString& text, std::initializer_list<QStringView> needles) {
    for (QStringView needle : needles) {
        if (text.contains(needle)) {
            return true;
        }
    }
    return false;
}

bool isOneOf(const QString& value, std::initializer_list<QStringView> options) {
    for (QStringView option : options) {
        if (value == option) {
            return true;
        }
    }
    return false;
}

// Both units shared by the two garbled titles must be present, plus at least one that belongs to a
// single kind, so a text that merely holds one of these characters is not rewritten.
bool _looksLikeLegacyMojibakeCall(const QString& text) {
    return text.contains(_legacyCallRequiredMarkerA) && text.contains(_legacyCallRequiredMarkerB) &&
           (text.contains(_legacyVoiceCallMarkerA) || text.contains(_legacyVoiceCallMarkerB) ||
            text.contains(_legacyVideoCallMarker) || text.contains(_legacyVideoCallMarkerB) ||
            text.contains(_legacyVideoCallMarkerAlt));
}

// Whole garbled titles are replaced in place, which keeps what follows them: the garbled voice
// title with " 01:05" behind it becomes "语音通话 01:05". Marker units still present after that mean a
// damaged title, and the text is then rebuilt from scratch.
QString _repairMojibakeCallPreview(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    QString repaired = text;
    repaired.replace(_legacyVoiceCallMojibake(), QStringLiteral("语音通话"));
    repaired.replace(_legacyVideoCallMojibake(), QStringLiteral("视频通话"));
    if (!_looksLikeLegacyMojibakeCall(repaired)) {
        return repaired;
    }
    // Too damaged to replace: rebuild the title from the surviving units and the words around.
    const bool video =
        repaired.contains(_legacyVideoCallMarker) || repaired.contains(_legacyVideoCallMarkerAlt);
    QString rebuilt = video ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
    const QString lower = repaired.toLower();
    // From here only the kind and one detail survive. The Chinese words added below must stay
    // among those _detectOutcome searches for, since the English words they replace are dropped
    // from the result.
    if (containsAny(lower, {u"cancelled", u"canceled"})) {
        rebuilt += QStringLiteral(" 已取消");
    } else if (containsAny(lower, {u"declined", u"rejected"})) {
        rebuilt += QStringLiteral(" 已拒绝");
    } else if (lower.contains(u"busy")) {
        rebuilt += QStringLiteral(" 对方忙");
    } else if (containsAny(lower, {u"missed", u"no answer"})) {
        rebuilt += QStringLiteral(" 未接");
    } else {
        static const QRegularExpression clock(QStringLiteral("[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?"));
        const QRegularExpressionMatch match = clock.match(lower);
        if (match.hasMatch()) {
            rebuilt += u' ' + match.captured(0);
        }
    }
    return rebuilt;
}

// A call type of "video" decides at once; another value, or none, leaves it to the words and
// marker units of the text, and voice is the answer when nothing there says video.
ChatCallKind _detectKind(const std::optional<QString>& callType, const QString& text, const QString& lower) {
    if (callType && callType->trimmed().toLower() == u"video") {
        return ChatCallKind::video;
    }
    if (lower.contains(u"video") ||
        containsAny(text, {u"视频通话", u"視訊通話", _legacyVideoCallMojibake()}) ||
        text.contains(_legacyVideoCallMarker) || text.contains(_legacyVideoCallMarkerAlt)) {
        return ChatCallKind::video;
    }
    return ChatCallKind::voice;
}

// Reads the first clock time as seconds: "1:02:05" gives 1 * 3600 + 2 * 60 + 5 = 3725. Minutes are
// not capped, so "75:30" gives 4530. The parts are views into the match, which has to stay alive
// while they are read.
std::optional<qint64> _durationSecondsFromText(const QString& text) {
    const QRegularExpressionMatch match = durationPattern().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QList<QStringView> parts = match.capturedView(0).split(u':');
    if (parts.size() == 3) {
        return parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60 + parts[2].toLongLong();
    }
    return parts[0].toLongLong() * 60 + parts[1].toLongLong();
}

bool _hasDurationText(const QString& text) {
    return durationPattern().match(text).hasMatch();
}

bool _containsCallType(const QString& lower, const QString& text) {
    return lower.contains(u"voice") || lower.contains(u"video") ||
           containsAny(text, {u"语音通话", u"語音通話", u"视频通话", u"視訊通話", _legacyVoiceCallMojibake(),
                              _legacyVideoCallMojibake()}) ||
           _looksLikeLegacyMojibakeCall(text);
}

// The first rule that fits wins, so the order matters. The failure rules look at the status and
// the words together: a text saying "declined" beats a status of "busy", and a text saying
// "missed" beats a status of "completed". The duration counts only after the declined, busy,
// cancelled and unanswered rules have passed.
ChatCallOutcome _detectOutcome(std::optional<qint64> duration, bool isOutgoing, const QString& lower,
                               const QString& text, const QString& status) {
    if (isOneOf(status, {u"decline", u"declined", u"reject", u"rejected"}) ||
        containsAny(lower, {u"declined", u"rejected"}) ||
        containsAny(text, {u"已拒绝", u"已拒絕", u"拒绝", u"拒絕"})) {
        return ChatCallOutcome::declined;
    }
    if (status == u"busy" || lower.contains(u"busy") || containsAny(text, {u"对方忙", u"對方忙"})) {
        return ChatCallOutcome::busy;
    }
    if (isOneOf(status, {u"cancelled", u"canceled", u"cancel"}) ||
        containsAny(lower, {u"cancelled", u"canceled"}) || containsAny(text, {u"已取消", u"取消"})) {
        return ChatCallOutcome::cancelled;
    }
    // The same unanswered call is noAnswer for the caller and missed for the person called.
    const ChatCallOutcome unanswered = isOutgoing ? ChatCallOutcome::noAnswer : ChatCallOutcome::missed;
    if (isOneOf(status, {u"timeout", u"missed", u"no_answer"}) ||
        containsAny(lower, {u"no answer", u"missed"}) || text.contains(u"未接")) {
        return unanswered;
    }
    if (isOneOf(status, {u"hangup", u"remote_hangup", u"completed", u"ended"})) {
        // A status that only says the call is over needs at least one second of talk to count as
        // completed; with a zero or absent duration it is ended.
        return duration.value_or(0) >= 1 ? ChatCallOutcome::completed : ChatCallOutcome::ended;
    }
    if (duration && *duration > 0) {
        return ChatCallOutcome::completed;
    }
    // Without a positive duration, a text that names a call gives ended and one that does not
    // gives unknown, which later shows no detail.
    const ChatCallOutcome withoutTime =
        _containsCallType(lower, text) ? ChatCallOutcome::ended : ChatCallOutcome::unknown;
    if (!duration) {
        return withoutTime;
    }
    // The duration is zero here: the caller drops negative ones, and positive ones returned above.
    // A clock time in the text, as in "语音通话 00:00", then means an unanswered call.
    return _hasDurationText(text) ? unanswered : withoutTime;
}

QString _callTitle(ChatCallKind kind, AppLanguage language) {
    if (kind == ChatCallKind::video) {
        return pickText(language, QStringLiteral("Video call"), QStringLiteral("视频通话"),
                        QStringLiteral("視訊通話"));
    }
    return pickText(language, QStringLiteral("Voice call"), QStringLiteral("语音通话"),
                    QStringLiteral("語音通話"));
}

QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// 65 gives "01:05" and 3725 gives "01:02:05". Hours appear only when there are some, and 100 or
// more are written in full, since two digits is the least width and not a limit.
QString _formatDuration(qint64 seconds) {
    const qint64 total = std::max<qint64>(seconds, 0);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 rest = total % 60;
    if (hours == 0) {
        return twoDigits(minutes) + u':' + twoDigits(rest);
    }
    return twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(rest);
}

std::optional<QString> _detailForOutcome(ChatCallOutcome outcome, std::optional<qint64> duration,
                                         AppLanguage language) {
    switch (outcome) {
        case ChatCallOutcome::completed:
            return _formatDuration(duration.value_or(0));
        case ChatCallOutcome::missed:
            return pickText(language, QStringLiteral("Missed"), QStringLiteral("未接听"),
                            QStringLiteral("未接聽"));
        case ChatCallOutcome::noAnswer:
            return pickText(language, QStringLiteral("No answer"), QStringLiteral("未接通"),
                            QStringLiteral("未接通"));
        case ChatCallOutcome::declined:
            return pickText(language, QStringLiteral("Declined"), QStringLiteral("已拒绝"),
                            QStringLiteral("已拒絕"));
        case ChatCallOutcome::cancelled:
            return pickText(language, QStringLiteral("Cancelled"), QStringLiteral("已取消"),
                            QStringLiteral("已取消"));
        case ChatCallOutcome::busy:
            return pickText(language, QStringLiteral("Busy"), QStringLiteral("对方忙"),
                            QStringLiteral("對方忙"));
        case ChatCallOutcome::ended:
            return pickText(language, QStringLiteral("Ended"), QStringLiteral("已结束"),
                            QStringLiteral("已結束"));
        case ChatCallOutcome::unknown:
            break;
    }
    return std::nullopt;
}

// A range test over the enumerator values: reordering ChatCallOutcome, or inserting a value
// between missed and busy, changes the answer without a compile error.
bool isFailureOutcome(ChatCallOutcome outcome) {
    const int index = int(outcome);
    return index >= int(ChatCallOutcome::missed) && index <= int(ChatCallOutcome::busy);
}

}  // namespace

QString ChatCallPreview::summary() const {
    const QString trimmed = detail ? detail->trimmed() : QString();
    return trimmed.isEmpty() ? title : title + u' ' + trimmed;
}

ChatCallPreview formatChatCallPreview(const std::optional<QString>& text, const ChatCallPreviewArgs& args) {
    const AppLanguage language = args.language.value_or(AppLocalizations::currentLanguage());
    // Missing text is treated as empty. The mending comes before lower-casing and the searches
    // below, so that they see readable Chinese.
    const QString repaired = _repairMojibakeCallPreview(text ? text->trimmed() : QString());
    const QString lower = repaired.toLower();
    const QString status = args.status ? args.status->trimmed().toLower() : QString();
    const ChatCallKind kind = _detectKind(args.callType, repaired, lower);
    // A negative duration counts as absent; the text is consulted only when none was given.
    std::optional<qint64> duration =
        args.durationSeconds ? args.durationSeconds : _durationSecondsFromText(repaired);
    if (duration && *duration < 0) {
        duration.reset();
    }
    const ChatCallOutcome outcome = _detectOutcome(duration, args.isOutgoing, lower, repaired, status);
    return ChatCallPreview{kind, _callTitle(kind, language), _detailForOutcome(outcome, duration, language),
                           isFailureOutcome(outcome)};
}

QDebug operator<<(QDebug debug, ChatCallKind kind) {
    QDebugStateSaver saver(debug);
    debug.nospace() << (kind == ChatCallKind::video ? "video" : "voice");
    return debug;
}

QDebug operator<<(QDebug debug, ChatCallOutcome outcome) {
    // Indexed by the enumerator's value, so the entries must follow the order of ChatCallOutcome
    // and grow with it.
    static constexpr const char* names[] = {"completed", "missed", "noAnswer", "declined",
                                            "cancelled", "busy",   "ended",    "unknown"};
    QDebugStateSaver saver(debug);
    debug.nospace() << names[int(outcome)];
    return debug;
}

QDebug operator<<(QDebug debug, const ChatCallPreview& preview) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatCallPreview(" << preview.kind << ", " << preview.title << ", "
                    << preview.detail.value_or(QStringLiteral("<none>"))
                    << (preview.isFailure ? ", failure" : "") << ')';
    return debug;
}

}  // namespace zuvaro::app
