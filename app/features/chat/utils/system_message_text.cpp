/*
 * Turns the texts of system messages into sentences in the reader's language. A text that parses
 * as JSON goes to payloadText, which picks the sentence by the payload's "type" and may address
 * the reader directly; other texts go to _resolvePlainSystemMessageText, which tries fixed tables,
 * an English meeting form and a list of Chinese patterns. What nothing recognises is returned
 * trimmed. The two preview functions at the end answer whether a text is such a message, using the
 * same tables but a pattern list of their own, which has to be kept in step.
 */
#include "app/features/chat/utils/system_message_text.h"

#include "app/core/i18n/pick_text.h"
#include "framework/json.h"

#include <QRegularExpression>

namespace zuvaro::app {

namespace {

// Every pattern is built once. Digits are ASCII only; \s takes the ideographic space too, as
// the Chinese texts may hold it.
QRegularExpression pattern(const char16_t* source,
                           QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption) {
    return QRegularExpression(QString::fromUtf16(source),
                              QRegularExpression::UseUnicodePropertiesOption | extra);
}

// The views point at string literals, which live for the whole run, so a row can be handed out by
// pointer.
struct FixedText {
    QStringView key;
    QStringView zhCN;
    QStringView zhTW;
    QStringView en;
};

QString pick(const FixedText& row) {
    // pickText takes English first, while the rows hold it last.
    return pickText(row.en.toString(), row.zhCN.toString(), row.zhTW.toString());
}

constexpr FixedText kEventKeys[] = {
    {u"meeting_started", u"会议已开始", u"會議已開始", u"Meeting started"},
    {u"meeting_invite", u"收到会议邀请", u"收到會議邀請", u"Meeting invitation"},
    {u"meeting_ended", u"会议已经结束", u"會議已經結束", u"Meeting ended"},
    {u"meeting_title_updated", u"会议名称已更新", u"會議名稱已更新", u"Meeting title updated"},
    {u"meeting_member_joined", u"有人加入了会议", u"有人加入了會議", u"Someone joined the meeting"},
    {u"meeting_member_left", u"有人离开了会议", u"有人離開了會議", u"Someone left the meeting"},
};

// The key is the simplified Chinese text itself, so a reader of simplified Chinese gets the
// message back unchanged.
constexpr FixedText kExactLegacyTexts[] = {
    {u"你撤回了一条消息", u"你撤回了一条消息", u"你撤回了一條訊息", u"You revoked a message"},
    {u"有人撤回了一条消息", u"有人撤回了一条消息", u"有人撤回了一條訊息", u"Someone revoked a message"},
    {u"消息已撤回", u"消息已撤回", u"訊息已撤回", u"Message revoked"},
    {u"红包已过期", u"红包已过期", u"紅包已過期", u"Red packet expired"},
    {u"转账已过期", u"转账已过期", u"轉帳已過期", u"Transfer expired"},
    {u"已拒收", u"已拒收", u"已拒收", u"Declined"},
    {u"已退款", u"已退款", u"已退款", u"Refunded"},
};

// Notices the service may write in any of the three languages: each form gives the reader's.
constexpr FixedText kNotices[] = {
    {u"e2ee_notice", u"此聊天中的消息受端到端加密保护", u"此聊天中的訊息受端到端加密保護",
     u"Messages in this chat are end-to-end encrypted"},
};

// The key plays no part here: a notice is found by its own wording, the Chinese forms exactly and
// the English one without regard to case. The row returned belongs to the table; null means no
// match.
const FixedText* findNotice(QStringView text) {
    for (const FixedText& row : kNotices) {
        if (text == row.zhCN || text == row.zhTW || text.compare(row.en, Qt::CaseInsensitive) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// An exact, case-sensitive search from begin up to but not including end, shared by the event keys
// and the exact legacy texts; null when no row has the key.
const FixedText* findRow(QStringView text, const FixedText* begin, const FixedText* end) {
    for (const FixedText* row = begin; row != end; ++row) {
        if (row->key == text) {
            return row;
        }
    }
    return nullptr;
}

QString placeholderText() {
    return pickText(QStringLiteral("[System message]"), QStringLiteral("[系统消息]"),
                    QStringLiteral("[系統訊息]"));
}

QString _systemOtherParty() {
    return pickText(QStringLiteral("Other party"), QStringLiteral("对方"), QStringLiteral("對方"));
}

QString _meetingTypeLabel(bool voice) {
    if (voice) {
        return pickText(QStringLiteral("voice group meeting"), QStringLiteral("语音群会议"),
                        QStringLiteral("語音群會議"));
    }
    return pickText(QStringLiteral("video group meeting"), QStringLiteral("视频群会议"),
                    QStringLiteral("視訊群會議"));
}

// A label without the word for voice counts as video. The patterns that supply it let through just
// the two written forms.
QString _meetingTypeLabelFromCn(const QString& label) {
    return _meetingTypeLabel(label.contains(u"语音") || label.contains(u"語音"));
}

QString _shortenMeetingTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    // The limit counts UTF-16 units: 18 stay as they are, 30 become the first 18 and three dots.
    // Only payload titles come through here; titles taken from legacy texts keep their full
    // length.
    if (trimmed.size() > 18) {
        return trimmed.left(18) + QStringLiteral("...");
    }
    return trimmed;
}

// End reasons the service writes in words: shown in the reader's language. Any other reason (a
// wire word such as "timeout") stays as written.
struct EndReasonText {
    QStringView zhCN;
    QStringView zhTW;
    QStringView en;
};

constexpr EndReasonText kEndReasons[] = {
    {u"无人加入", u"無人加入", u"no one joined"},
};

// Chinese wording must match exactly, English in any case, so a reason written in one language
// reaches a reader of another: "无人加入" gives "no one joined" in English.
QString _localizeEndReason(const QString& reason) {
    for (const EndReasonText& row : kEndReasons) {
        if (reason == row.zhCN || reason == row.zhTW || reason.compare(row.en, Qt::CaseInsensitive) == 0) {
            return pickText(row.en.toString(), row.zhCN.toString(), row.zhTW.toString());
        }
    }
    return reason;
}

// A meeting end's title or reason after the base text, with the marks of the reader's language.
QString meetingEndedWithTitle(const QString& base, const QString& title) {
    return base + pickText(QStringLiteral(": "), QStringLiteral("："), QStringLiteral("：")) + title;
}

QString meetingEndedWithReason(const QString& base, const QString& reason) {
    const QString shown = _localizeEndReason(reason);
    // The English form needs a blank before its bracket; the Chinese ones use full-width brackets,
    // which follow the base directly.
    return base + pickText(QStringLiteral(" (") + shown + u')', u'（' + shown + u'）', u'（' + shown + u'）');
}

std::optional<QString> _serverSystemEventText(const QString& text) {
    if (const FixedText* row = findRow(text, std::begin(kEventKeys), std::end(kEventKeys))) {
        return pick(*row);
    }
    return std::nullopt;
}

const QRegularExpression& legacyEnglishMeetingPattern() {
    // Takes the English sentence in several loose forms: "The video group meeting has ended (no
    // one joined)" captures "no one joined", and "voice group meeting ended: timeout" captures
    // "timeout". The closing bracket is optional and cannot be part of the capture.
    static const QRegularExpression re = pattern(
        u"^(?:the\\s+)?(?:voice|video)\\s+group\\s+meeting\\s+(?:has\\s+)?ended(?:\\s*[:(]\\s*([^)]+)\\)?)?$",
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The result says only that the meeting ended: voice or video is not carried over, and a detail
// written after a colon is shown in brackets too. "Voice group meeting ended: timeout" reads
// "Meeting ended (timeout)" in English.
std::optional<QString> _legacyEnglishMeetingEventText(const QString& text) {
    const QRegularExpressionMatch match = legacyEnglishMeetingPattern().match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString detail = match.captured(1).trimmed();
    const QString base = pickText(QStringLiteral("Meeting ended"), QStringLiteral("会议已经结束"),
                                  QStringLiteral("會議已經結束"));
    // "host_end" is handled as if no detail were written, as payloadText does for its end reason,
    // so this wire word does not reach the reader.
    if (detail.isEmpty() || detail == u"host_end") {
        return base;
    }
    return meetingEndedWithReason(base, detail);
}

// "1 day", "3 hours", ...: the unit's singular for exactly one.
QString countWithUnit(const QString& digits, QStringView singular, QStringView plural) {
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    if (ok && count == 1) {
        return QStringLiteral("1 ") + singular;
    }
    return digits + u' ' + plural;
}

// Used for the English sentence only. "10分钟" gives "10 minutes" and "1小时" gives "1 hour". The
// patterns are anchored at both ends, so a compound such as "1天2小时" fits none and stays as
// written.
QString _localizeMuteDuration(const QString& duration) {
    if (duration == u"永久") {
        return QStringLiteral("permanently");
    }
    static const QRegularExpression days = pattern(u"^([0-9]+)\\s*天$");
    static const QRegularExpression hours = pattern(u"^([0-9]+)\\s*(小时|小時)$");
    static const QRegularExpression minutes = pattern(u"^([0-9]+)\\s*(分钟|分鐘)$");
    if (const QRegularExpressionMatch m = days.match(duration); m.hasMatch()) {
        return countWithUnit(m.captured(1), u"day", u"days");
    }
    if (const QRegularExpressionMatch m = hours.match(duration); m.hasMatch()) {
        return countWithUnit(m.captured(1), u"hour", u"hours");
    }
    if (const QRegularExpressionMatch m = minutes.match(duration); m.hasMatch()) {
        return countWithUnit(m.captured(1), u"minute", u"minutes");
    }
    return duration;
}

// The legacy plain texts, in the order they are tried.
enum class Legacy {
    redPacketClaimed,
    transferReceived,
    contactAdded,
    chatCreated,
    memberInvited,
    membersInvited,
    muted,
    unmuted,
    meetingStarted,
    meetingInvite,
    meetingEnded,
    meetingTitleUpdated,
};

// The kind tells legacyText how to read the groups that the expression captures.
struct LegacyPattern {
    Legacy kind;
    QRegularExpression re;
};

// legacyText reads the groups by number, so a bracket added to or taken from an expression must be
// followed there. Lazy groups end a name at the first place where the rest fits. The two group
// invitations are kept apart by the blank before 加入了群组: "A 邀请 3 位成员加入了群组" has none there, so it
// fails the single-member form and reaches the counted one with 3.
const QList<LegacyPattern>& legacyPatterns() {
    static const QList<LegacyPattern> patterns{
        {Legacy::redPacketClaimed, pattern(u"^(.+?)\\s*领取了红包$")},
        {Legacy::transferReceived, pattern(u"^(.+?)\\s*已收款$")},
        {Legacy::contactAdded, pattern(u"^(.+?)刚刚把(.+?)添加到通讯录，现在可以开始聊天了$")},
        {Legacy::chatCreated, pattern(u"^(.+?)\\s*创建了(群聊|频道)$")},
        {Legacy::memberInvited, pattern(u"^(.+?)\\s+邀请\\s+(.+?)\\s+加入了群组$")},
        {Legacy::membersInvited, pattern(u"^(.+?)\\s+邀请\\s+([0-9]+)\\s+位成员加入了群组$")},
        {Legacy::muted, pattern(u"^(.+?)\\s+已被\\s+(.+?)\\s+禁言\\s+(.+)$")},
        {Legacy::unmuted, pattern(u"^(.+?)\\s+已被\\s+(.+?)\\s+解除禁言$")},
        {Legacy::meetingStarted, pattern(u"^(.+?)发起了(语音群会议|视频群会议)(：(.+))?$")},
        {Legacy::meetingInvite, pattern(u"^(.+?)\\s*邀请([您你])加入(语音群会议|视频群会议)(：(.+))?$")},
        {Legacy::meetingEnded, pattern(u"^(语音群会议|视频群会议)已结束(?:：(.+)|（(.+)）)?$")},
        {Legacy::meetingTitleUpdated, pattern(u"^(.+?)\\s*更新了群会议名称(?:：(.+))?$")},
    };
    return patterns;
}

// The same forms as the legacy patterns, for recognising a preview; the meeting end also with
// an ASCII colon.
const QList<QRegularExpression>& previewPatterns() {
    static const QList<QRegularExpression> patterns{
        pattern(u"^.+?\\s*领取了红包$"),
        pattern(u"^.+?\\s*已收款$"),
        pattern(u"^.+?刚刚把.+?添加到通讯录，现在可以开始聊天了$"),
        pattern(u"^.+?\\s*创建了(群聊|频道)$"),
        pattern(u"^.+?\\s+邀请\\s+.+?\\s+加入了群组$"),
        pattern(u"^.+?\\s+邀请\\s+[0-9]+\\s+位成员加入了群组$"),
        pattern(u"^.+?\\s+已被\\s+.+?\\s+禁言\\s+.+$"),
        pattern(u"^.+?\\s+已被\\s+.+?\\s+解除禁言$"),
        pattern(u"^.+?发起了(语音群会议|视频群会议)(：.+)?$"),
        pattern(u"^.+?\\s*邀请[您你]加入(语音群会议|视频群会议)(：.+)?$"),
        pattern(u"^(语音群会议|视频群会议)已结束([：:].+|（.+）)?$"),
        pattern(u"^.+?\\s*更新了群会议名称(：.+)?$"),
    };
    return patterns;
}

// Rebuilds the sentence from the captured parts in the three languages and lets pickText choose.
// Names and titles go in as written, apart from outer blanks.
QString legacyText(Legacy kind, const QRegularExpressionMatch& m) {
    // A group that took no part in the match gives an empty text, which is why the optional titles
    // and reasons below are tested with isEmpty.
    const auto group = [&m](int n) { return m.captured(n).trimmed(); };
    switch (kind) {
        case Legacy::redPacketClaimed: {
            const QString n = group(1);
            return pickText(n + QStringLiteral(" claimed the red packet"), n + QStringLiteral(" 领取了红包"),
                            n + QStringLiteral(" 領取了紅包"));
        }
        case Legacy::transferReceived: {
            const QString n = group(1);
            return pickText(n + QStringLiteral(" received the transfer"), n + QStringLiteral(" 已收款"),
                            n + QStringLiteral(" 已收款"));
        }
        case Legacy::contactAdded: {
            const QString a = group(1);
            const QString t = group(2);
            return pickText(
                a + QStringLiteral(" just added ") + t +
                    QStringLiteral(" to contacts. You can start chatting now."),
                a + QStringLiteral("刚刚把") + t + QStringLiteral("添加到通讯录，现在可以开始聊天了"),
                a + QStringLiteral("剛剛把") + t + QStringLiteral("加入通訊錄，現在可以開始聊天了"));
        }
        case Legacy::chatCreated: {
            const QString n = group(1);
            const bool channel = group(2) == u"频道";
            const QString k =
                channel ? pickText(QStringLiteral("channel"), QStringLiteral("频道"), QStringLiteral("頻道"))
                        : pickText(QStringLiteral("group"), QStringLiteral("群聊"), QStringLiteral("群聊"));
            return pickText(n + QStringLiteral(" created the ") + k, n + QStringLiteral(" 创建了") + k,
                            n + QStringLiteral(" 建立了") + k);
        }
        case Legacy::memberInvited: {
            const QString a = group(1);
            const QString t = group(2);
            return pickText(a + QStringLiteral(" invited ") + t + QStringLiteral(" to the group"),
                            a + QStringLiteral(" 邀请 ") + t + QStringLiteral(" 加入了群组"),
                            a + QStringLiteral(" 邀請 ") + t + QStringLiteral(" 加入了群組"));
        }
        case Legacy::membersInvited: {
            const QString a = group(1);
            const QString n = group(2);
            // Only English tells one from many: "1" gives "1 member" and "3" gives "3 members",
            // while the Chinese forms take the digits as they are.
            const QString members = countWithUnit(n, u"member", u"members");
            return pickText(a + QStringLiteral(" invited ") + members + QStringLiteral(" to the group"),
                            a + QStringLiteral(" 邀请 ") + n + QStringLiteral(" 位成员加入了群组"),
                            a + QStringLiteral(" 邀請 ") + n + QStringLiteral(" 位成員加入了群組"));
        }
        case Legacy::muted: {
            const QString a = group(1);
            const QString o = group(2);
            const QString d = group(3);
            // Both Chinese forms keep the duration as written.
            const QString chinese = a + QStringLiteral(" 已被 ") + o + QStringLiteral(" 禁言 ") + d;
            // "A 已被 B 禁言 10分钟" reads "A was muted by B for 10 minutes" in English.
            return pickText(
                a + QStringLiteral(" was muted by ") + o + QStringLiteral(" for ") + _localizeMuteDuration(d),
                chinese, chinese);
        }
        case Legacy::unmuted: {
            const QString a = group(1);
            const QString o = group(2);
            const QString chinese = a + QStringLiteral(" 已被 ") + o + QStringLiteral(" 解除禁言");
            return pickText(a + QStringLiteral(" was unmuted by ") + o, chinese, chinese);
        }
        case Legacy::meetingStarted: {
            // The written simplified label stays in both Chinese forms; only English translates it.
            const QString h = group(1);
            const QString written = group(2);
            // Group 3 is the whole optional tail with its colon; group 4 is the title alone.
            const QString title = group(4);
            const QString en = h + QStringLiteral(" started a ") + _meetingTypeLabelFromCn(written);
            const QString cn = h + QStringLiteral("发起了") + written;
            const QString tw = h + QStringLiteral("發起了") + written;
            if (title.isEmpty()) {
                return pickText(en, cn, tw);
            }
            return pickText(en + QStringLiteral(": ") + title, cn + u'：' + title, tw + u'：' + title);
        }
        case Legacy::meetingInvite: {
            const QString i = group(1);
            // Either 您 or 你, kept as written in both Chinese forms.
            const QString pronoun = group(2);
            const QString written = group(3);
            // Group 4 holds the colon as well, so the title is group 5.
            const QString title = group(5);
            const QString en =
                i + QStringLiteral(" invited you to join the ") + _meetingTypeLabelFromCn(written);
            const QString cn = i + QStringLiteral(" 邀请") + pronoun + QStringLiteral("加入") + written;
            const QString tw = i + QStringLiteral(" 邀請") + pronoun + QStringLiteral("加入") + written;
            if (title.isEmpty()) {
                return pickText(en, cn, tw);
            }
            return pickText(en + QStringLiteral(": ") + title, cn + u'：' + title, tw + u'：' + title);
        }
        case Legacy::meetingEnded: {
            const QString written = group(1);
            // The expression allows a title after a colon or a reason in brackets as alternatives,
            // so at most one of these two is filled.
            const QString title = group(2);
            const QString reason = group(3);
            const QString en =
                QStringLiteral("The ") + _meetingTypeLabelFromCn(written) + QStringLiteral(" has ended");
            const QString cn = written + QStringLiteral("已结束");
            const QString tw = written + QStringLiteral("已結束");
            const QString base = pickText(en, cn, tw);
            if (!title.isEmpty()) {
                return meetingEndedWithTitle(base, title);
            }
            if (!reason.isEmpty()) {
                return meetingEndedWithReason(base, reason);
            }
            return base;
        }
        case Legacy::meetingTitleUpdated: {
            const QString o = group(1);
            const QString title = group(2);
            const QString en = o + QStringLiteral(" updated the group meeting title");
            const QString cn = o + QStringLiteral(" 更新了群会议名称");
            const QString tw = o + QStringLiteral(" 更新了群會議名稱");
            if (title.isEmpty()) {
                return pickText(en, cn, tw);
            }
            return pickText(en + QStringLiteral(": ") + title, cn + u'：' + title, tw + u'：' + title);
        }
    }
    return m.captured(0);
}

// The first hit decides: the fixed tables and the English meeting form come before the Chinese
// patterns. A text that nothing recognises comes back trimmed but otherwise untouched, so an
// unfamiliar notice is still shown. "meeting_ended" gives "Meeting ended" in English, and a blank
// text gives the placeholder.
QString _resolvePlainSystemMessageText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return placeholderText();
    }
    if (std::optional<QString> event = _serverSystemEventText(trimmed)) {
        return *event;
    }
    if (std::optional<QString> meeting = _legacyEnglishMeetingEventText(trimmed)) {
        return *meeting;
    }
    if (const FixedText* row = findRow(trimmed, std::begin(kExactLegacyTexts), std::end(kExactLegacyTexts))) {
        return pick(*row);
    }
    if (const FixedText* notice = findNotice(trimmed)) {
        return pick(*notice);
    }
    for (const LegacyPattern& legacy : legacyPatterns()) {
        const QRegularExpressionMatch match = legacy.re.match(trimmed);
        if (match.hasMatch()) {
            return legacyText(legacy.kind, match);
        }
    }
    return trimmed;
}

// ---- payloads ----------------------------------------------------------------------------

// A name, or the other-party word when the payload has none.
QString nameOf(json::JsonReader& payload, QStringView key) {
    // A blank name counts as missing, yet one with content is returned with its own outer spaces.
    const QString name = payload.has(key) ? payload.text(key) : QString();
    return name.trimmed().isEmpty() ? _systemOtherParty() : name;
}

// An id in its text form; "" when absent.
QString idOf(json::JsonReader& payload, QStringView key) {
    return payload.has(key) ? payload.text(key) : QString();
}

// A missing type counts as video, and so does a value other than "voice".
QString meetingLabelOf(json::JsonReader& payload) {
    const QString type =
        payload.has(u"meeting_type") ? payload.text(u"meeting_type") : QStringLiteral("video");
    return _meetingTypeLabel(type == u"voice");
}

// Empty when the title is missing or blank, which is the callers' sign to leave out the colon.
QString meetingTitleOf(json::JsonReader& payload) {
    return _shortenMeetingTitle(idOf(payload, u"title").trimmed());
}

// An empty current user is nobody: it never matches an id the payload lacks.
bool isViewer(const std::optional<QString>& currentUserId, const QString& id) {
    return currentUserId && !currentUserId->isEmpty() && *currentUserId == id;
}

// An empty optional means the type is not one of those below; resolveSystemMessageText then treats
// the text as plain, and isKnownSystemEventPayload answers no. A new type therefore needs a branch
// here to be both translated and known.
std::optional<QString> payloadText(json::JsonReader& payload, const std::optional<QString>& currentUserId) {
    const QString type = payload.text(u"type");
    if (type == u"red_packet_claimed") {
        const QString c = nameOf(payload, u"claimer_name");
        return pickText(c + QStringLiteral(" claimed the red packet"), c + QStringLiteral(" 领取了红包"),
                        c + QStringLiteral(" 領取了紅包"));
    }
    if (type == u"transfer_accepted") {
        const QString r = nameOf(payload, u"receiver_name");
        return pickText(r + QStringLiteral(" received the transfer"), r + QStringLiteral(" 已收款"),
                        r + QStringLiteral(" 已收款"));
    }
    if (type == u"contact_added_system_message") {
        const QString a = nameOf(payload, u"adder_name");
        const QString t = nameOf(payload, u"target_name");
        // The sentence depends on who reads it: the adder sees "You just added", the one added
        // sees "added you", and others see both names, as does a reader whose id is not given. The
        // adder is tested first, so that wording wins when both ids are the reader's.
        if (isViewer(currentUserId, idOf(payload, u"adder_id"))) {
            return pickText(
                QStringLiteral("You just added ") + t +
                    QStringLiteral(" to your contacts. You can start chatting now."),
                QStringLiteral("您刚刚把") + t + QStringLiteral("添加到通讯录，现在可以开始聊天了"),
                QStringLiteral("您剛剛把") + t + QStringLiteral("加入通訊錄，現在可以開始聊天了"));
        }
        if (isViewer(currentUserId, idOf(payload, u"target_id"))) {
            return pickText(a + QStringLiteral(" just added you to contacts. You can start chatting now."),
                            a + QStringLiteral("刚刚把您添加到通讯录，现在可以开始聊天了"),
                            a + QStringLiteral("剛剛把您加入通訊錄，現在可以開始聊天了"));
        }
        return pickText(a + QStringLiteral(" just added ") + t +
                            QStringLiteral(" to contacts. You can start chatting now."),
                        a + QStringLiteral("刚刚把") + t + QStringLiteral("添加到通讯录，现在可以开始聊天了"),
                        a + QStringLiteral("剛剛把") + t + QStringLiteral("加入通訊錄，現在可以開始聊天了"));
    }
    if (type == u"meeting_started") {
        const QString l = meetingLabelOf(payload);
        const QString m = meetingTitleOf(payload);
        QString en;
        QString cn;
        QString tw;
        // The host reads about "you"; the host's name is looked up only for other readers.
        if (isViewer(currentUserId, idOf(payload, u"host_user_id"))) {
            en = QStringLiteral("You started a ") + l;
            cn = QStringLiteral("您发起了") + l;
            tw = QStringLiteral("您發起了") + l;
        } else {
            const QString h = nameOf(payload, u"host_name");
            en = h + QStringLiteral(" started a ") + l;
            cn = h + QStringLiteral("发起了") + l;
            tw = h + QStringLiteral("發起了") + l;
        }
        if (m.isEmpty()) {
            return pickText(en, cn, tw);
        }
        return pickText(en + QStringLiteral(": ") + m, cn + u'：' + m, tw + u'：' + m);
    }
    if (type == u"meeting_invite") {
        // The invitation addresses the reader as "you" without comparing ids, so the current user
        // plays no part here.
        const QString i = nameOf(payload, u"inviter_name");
        const QString l = meetingLabelOf(payload);
        const QString m = meetingTitleOf(payload);
        const QString en = i + QStringLiteral(" invited you to join the ") + l;
        const QString cn = i + QStringLiteral(" 邀请您加入") + l;
        const QString tw = i + QStringLiteral(" 邀請您加入") + l;
        if (m.isEmpty()) {
            return pickText(en, cn, tw);
        }
        return pickText(en + QStringLiteral(": ") + m, cn + u'：' + m, tw + u'：' + m);
    }
    if (type == u"meeting_title_updated") {
        const QString o = nameOf(payload, u"operator_name");
        const QString m = meetingTitleOf(payload);
        if (m.isEmpty()) {
            return pickText(o + QStringLiteral(" updated the group meeting title"),
                            o + QStringLiteral(" 更新了群会议名称"), o + QStringLiteral(" 更新了群會議名稱"));
        }
        return pickText(o + QStringLiteral(" updated the group meeting title: ") + m,
                        o + QStringLiteral(" 更新了群会议名称：") + m,
                        o + QStringLiteral(" 更新了群會議名稱：") + m);
    }
    if (type == u"meeting_ended") {
        const QString l = meetingLabelOf(payload);
        const QString m = meetingTitleOf(payload);
        const QString e = idOf(payload, u"end_reason").trimmed();
        const QString base = pickText(QStringLiteral("The ") + l + QStringLiteral(" has ended"),
                                      l + QStringLiteral("已结束"), l + QStringLiteral("已結束"));
        // The title goes before the reason: when the payload has both, the reason is not shown.
        if (!m.isEmpty()) {
            return meetingEndedWithTitle(base, m);
        }
        if (!e.isEmpty() && e != u"host_end") {
            return meetingEndedWithReason(base, e);
        }
        return base;
    }
    return std::nullopt;
}

}  // namespace

// Parsing is tried on whatever text comes in, without looking for braces first. Text that does not
// parse, or whose type is unknown, goes on to the plain rules, where JSON that matches nothing is
// returned as it is, trimmed.
QString resolveSystemMessageText(const QString& text, const std::optional<QString>& currentUserId) {
    if (text.isEmpty()) {
        return placeholderText();
    }
    if (std::optional<json::JsonReader> payload = json::JsonReader::parse(text.toUtf8())) {
        if (std::optional<QString> resolved = payloadText(*payload, currentUserId)) {
            return *resolved;
        }
    }
    return _resolvePlainSystemMessageText(text);
}

// Differs from resolveSystemMessageText in two ways: a blank text stays empty instead of becoming
// the placeholder, and parsing is tried only on a text enclosed in braces.
QString resolveServerPreviewText(const QString& text, const std::optional<QString>& currentUserId) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    if (trimmed.startsWith(u'{') && trimmed.endsWith(u'}')) {
        return resolveSystemMessageText(trimmed, currentUserId);
    }
    return _resolvePlainSystemMessageText(trimmed);
}

// Builds the sentence just to learn whether there is one. No user is needed for that, as the user
// changes the wording and not whether the type is recognised.
bool isKnownSystemEventPayload(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}')) {
        return false;
    }
    std::optional<json::JsonReader> payload = json::JsonReader::parse(trimmed.toUtf8());
    return payload && payloadText(*payload, std::nullopt).has_value();
}

// Broader than isKnownSystemEventPayload: a text enclosed in braces counts without being parsed,
// so "{}" gives true. The remaining tests are the ones _resolvePlainSystemMessageText uses, except
// that previewPatterns stands in for legacyPatterns.
bool looksLikeServerSystemPreviewText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    if (_serverSystemEventText(trimmed) || _legacyEnglishMeetingEventText(trimmed)) {
        return true;
    }
    if (trimmed.startsWith(u'{') && trimmed.endsWith(u'}')) {
        return true;
    }
    if (findRow(trimmed, std::begin(kExactLegacyTexts), std::end(kExactLegacyTexts)) || findNotice(trimmed)) {
        return true;
    }
    for (const QRegularExpression& re : previewPatterns()) {
        if (re.match(trimmed).hasMatch()) {
            return true;
        }
    }
    return false;
}

}  // namespace zuvaro::app
