// System-message texts in the three languages: the payload types, the legacy plain texts and
// patterns, the meeting event keys, server previews and the system-text test.

#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/utils/system_message_text.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// One row: the input, the viewer, and the result in zh-CN, zh-TW and en.
void row(const char* name, const QString& text, const std::optional<QString>& viewer, const QString& zhCN,
         const QString& zhTW, const QString& en) {
    // The values are streamed by position, so their order must match columns(): text, viewer, then
    // zh-CN, zh-TW and en. The viewer column holds std::optional<QString>, and a plain string such
    // as u"u1"_s has already been converted to that type by the parameter when it gets here.
    QTest::newRow(name) << text << viewer << zhCN << zhTW << en;
}

// The same result in every language.
void same(const char* name, const QString& text, const QString& result) {
    // The one result fills all three language columns and no viewer is given, so this suits texts
    // whose output depends neither on the language nor on who is reading.
    row(name, text, std::nullopt, result, result, result);
}

// Must run before the first row() or same() of a data function, because a row can be filled only
// once its columns exist. Names and types here have to agree with the QFETCH lines in
// checkAllLanguages().
void columns() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("viewer");
    QTest::addColumn<QString>("zhCN");
    QTest::addColumn<QString>("zhTW");
    QTest::addColumn<QString>("en");
}

// Runs one row through the given resolver three times, switching the global language before each
// call, so the resolver has to read the language at call time. A failed QCOMPARE returns from this
// helper at once: the remaining languages are then not checked, and the language stays where it
// was until cleanup() resets it.
template <typename Resolve>
void checkAllLanguages(Resolve resolve) {
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, viewer);
    QFETCH(QString, zhCN);
    QFETCH(QString, zhTW);
    QFETCH(QString, en);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(resolve(text, viewer), zhCN);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(resolve(text, viewer), zhTW);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(resolve(text, viewer), en);
}

// Stands for "no viewer id is known". This differs from an empty id, which some rows pass as u""_s
// to check that it matches nobody.
const std::optional<QString> kNobody;

}  // namespace

// Each test slot reads the table of the slot with the same name plus _data, and QtTest pairs the
// two by that name. Renaming one without the other leaves the test without its rows.
class SystemMessageTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each data row, also after a failed one. The language is shared by
    // the whole process and checkAllLanguages() ends in English, so without the reset it would
    // carry over into the next row.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    // Payload rows are JSON objects whose "type" picks the sentence. The remaining fields fill it
    // in, and the rows cover what happens when they are missing, null, blank or of another JSON
    // type.
    void payloads_data() {
        columns();
        row("red packet", uR"({"type":"red_packet_claimed","claimer_name":"Lina"})"_s, kNobody,
            u"Lina 领取了红包"_s, u"Lina 領取了紅包"_s, u"Lina claimed the red packet"_s);
        // A missing name becomes a placeholder in the current language, and the next row expects
        // the same for an explicit null.
        row("red packet without a name", uR"({"type":"red_packet_claimed"})"_s, kNobody, u"对方 领取了红包"_s,
            u"對方 領取了紅包"_s, u"Other party claimed the red packet"_s);
        row("red packet, null name", uR"({"type":"red_packet_claimed","claimer_name":null})"_s, kNobody,
            u"对方 领取了红包"_s, u"對方 領取了紅包"_s, u"Other party claimed the red packet"_s);
        // A name sent as a JSON number is shown as its digits and does not fall back to the
        // placeholder.
        row("red packet, number as name", uR"({"type":"red_packet_claimed","claimer_name":10086})"_s, kNobody,
            u"10086 领取了红包"_s, u"10086 領取了紅包"_s, u"10086 claimed the red packet"_s);
        // The number keeps the form it has in the payload. Reading 3.0 as a double and printing it
        // in the shortest form would give "3" and fail here.
        row("red packet, real as name, written as such",
            uR"({"type":"red_packet_claimed","claimer_name":3.0})"_s, kNobody, u"3.0 领取了红包"_s,
            u"3.0 領取了紅包"_s, u"3.0 claimed the red packet"_s);
        row("transfer", uR"({"type":"transfer_accepted","receiver_name":"Bo"})"_s, kNobody, u"Bo 已收款"_s,
            u"Bo 已收款"_s, u"Bo received the transfer"_s);
        row("transfer without a name", uR"({"type":"transfer_accepted"})"_s, kNobody, u"对方 已收款"_s,
            u"對方 已收款"_s, u"Other party received the transfer"_s);

        // Adder u1 and target u2 serve the next four rows. The viewer's id is compared with both,
        // which gives three wordings: the viewer added someone, the viewer was added, or two other
        // people are named.
        const QString contact =
            uR"({"type":"contact_added_system_message","adder_id":"u1","adder_name":"Al","target_id":"u2","target_name":"Bo"})"_s;
        row("contact, the viewer added", contact, u"u1"_s, u"您刚刚把Bo添加到通讯录，现在可以开始聊天了"_s,
            u"您剛剛把Bo加入通訊錄，現在可以開始聊天了"_s,
            u"You just added Bo to your contacts. You can start chatting now."_s);
        // The viewer u2 equals target_id, so the target's name Bo gives way to the pronoun while
        // the adder Al is still named.
        row("contact, the viewer was added", contact, u"u2"_s,
            u"Al刚刚把您添加到通讯录，现在可以开始聊天了"_s, u"Al剛剛把您加入通訊錄，現在可以開始聊天了"_s,
            u"Al just added you to contacts. You can start chatting now."_s);
        row("contact, someone else", contact, u"u3"_s, u"Al刚刚把Bo添加到通讯录，现在可以开始聊天了"_s,
            u"Al剛剛把Bo加入通訊錄，現在可以開始聊天了"_s,
            u"Al just added Bo to contacts. You can start chatting now."_s);
        // Without a viewer the sentence is the same as for an outsider such as u3: both people are
        // named.
        row("contact, no viewer", contact, kNobody, u"Al刚刚把Bo添加到通讯录，现在可以开始聊天了"_s,
            u"Al剛剛把Bo加入通訊錄，現在可以開始聊天了"_s,
            u"Al just added Bo to contacts. You can start chatting now."_s);
        // Both ids are missing and the viewer is empty. Treating a missing id as an empty string
        // and comparing it with the viewer would wrongly produce the "You just added" wording, so
        // an empty viewer must match nothing.
        row("contact, empty viewer and no ids", uR"({"type":"contact_added_system_message"})"_s, u""_s,
            u"对方刚刚把对方添加到通讯录，现在可以开始聊天了"_s,
            u"對方剛剛把對方加入通訊錄，現在可以開始聊天了"_s,
            u"Other party just added Other party to contacts. You can start chatting now."_s);
        // The ids are JSON numbers while the viewer is text, so they have to be compared as text:
        // 10001 matches "10001" and the viewer counts as the adder. No adder_name is needed, since
        // that wording says "You".
        row("contact, ids as numbers",
            uR"({"type":"contact_added_system_message","adder_id":10001,"target_id":10002,"target_name":"Bo"})"_s,
            u"10001"_s, u"您刚刚把Bo添加到通讯录，现在可以开始聊天了"_s,
            u"您剛剛把Bo加入通訊錄，現在可以開始聊天了"_s,
            u"You just added Bo to your contacts. You can start chatting now."_s);

        // The title has a blank on each side, and the expected results show it trimmed. The type
        // "voice" picks the voice wording.
        const QString started =
            uR"({"type":"meeting_started","host_user_id":"u1","host_name":"Han","title":" Weekly sync ","meeting_type":"voice"})"_s;
        row("meeting started by the viewer", started, u"u1"_s, u"您发起了语音群会议：Weekly sync"_s,
            u"您發起了語音群會議：Weekly sync"_s, u"You started a voice group meeting: Weekly sync"_s);
        row("meeting started by another", started, u"u2"_s, u"Han发起了语音群会议：Weekly sync"_s,
            u"Han發起了語音群會議：Weekly sync"_s, u"Han started a voice group meeting: Weekly sync"_s);
        // A missing meeting_type reads as a video meeting. Without a title the sentence ends
        // before the colon, so no separator is left hanging.
        row("meeting started, video by default, no title",
            uR"({"type":"meeting_started","host_user_id":"u1","host_name":"Han"})"_s, u"u1"_s,
            u"您发起了视频群会议"_s, u"您發起了視訊群會議"_s, u"You started a video group meeting"_s);
        // A title of blanks counts as no title once trimmed, so no colon appears. The missing host
        // name gets the placeholder.
        row("meeting started, blank title, no host name", uR"({"type":"meeting_started","title":"   "})"_s,
            kNobody, u"对方发起了视频群会议"_s, u"對方發起了視訊群會議"_s,
            u"Other party started a video group meeting"_s);
        // The payload has no host_user_id and the viewer is empty. As with the contact rows, the
        // two must not be taken as equal, so Han is named as the host.
        row("meeting started, empty viewer is no host", uR"({"type":"meeting_started","host_name":"Han"})"_s,
            u""_s, u"Han发起了视频群会议"_s, u"Han發起了視訊群會議"_s,
            u"Han started a video group meeting"_s);
        // Upper edge of the title limit: a to r are 18 units, and they appear without dots.
        row("meeting title of 18 units stays whole",
            uR"({"type":"meeting_started","host_name":"Han","title":"abcdefghijklmnopqr"})"_s, kNobody,
            u"Han发起了视频群会议：abcdefghijklmnopqr"_s, u"Han發起了視訊群會議：abcdefghijklmnopqr"_s,
            u"Han started a video group meeting: abcdefghijklmnopqr"_s);
        // The title is trimmed before it is measured. With its blanks it has 23 units and without
        // them 19, one over the limit, so the first 18 are kept and three dots are added; the s is
        // lost.
        row("meeting title of 19 units is cut",
            uR"({"type":"meeting_started","host_name":"Han","title":"  abcdefghijklmnopqrs  "})"_s, kNobody,
            u"Han发起了视频群会议：abcdefghijklmnopqr..."_s, u"Han發起了視訊群會議：abcdefghijklmnopqr..."_s,
            u"Han started a video group meeting: abcdefghijklmnopqr..."_s);
        // Each of these characters is one UTF-16 unit, so the limit is the same 18 as for Latin
        // letters. A limit counted in UTF-8 bytes would cut this title far earlier.
        row("meeting title of 19 Chinese units is cut",
            uR"({"type":"meeting_started","host_name":"Han","title":"一二三四五六七八九十一二三四五六七八九"})"_s,
            kNobody, u"Han发起了视频群会议：一二三四五六七八九十一二三四五六七八..."_s,
            u"Han發起了視訊群會議：一二三四五六七八九十一二三四五六七八..."_s,
            u"Han started a video group meeting: 一二三四五六七八九十一二三四五六七八..."_s);

        // An invite speaks to its reader, so it says "you" even though no viewer is given.
        row("meeting invite",
            uR"({"type":"meeting_invite","inviter_name":"Wu","title":"Plan","meeting_type":"voice"})"_s,
            kNobody, u"Wu 邀请您加入语音群会议：Plan"_s, u"Wu 邀請您加入語音群會議：Plan"_s,
            u"Wu invited you to join the voice group meeting: Plan"_s);
        // All three optional fields are missing at once: the inviter becomes the placeholder, the
        // kind becomes video and the colon is dropped.
        row("meeting invite, no title, no inviter", uR"({"type":"meeting_invite"})"_s, kNobody,
            u"对方 邀请您加入视频群会议"_s, u"對方 邀請您加入視訊群會議"_s,
            u"Other party invited you to join the video group meeting"_s);
        row("meeting title updated",
            uR"({"type":"meeting_title_updated","operator_name":"Ou","title":"Q3"})"_s, kNobody,
            u"Ou 更新了群会议名称：Q3"_s, u"Ou 更新了群會議名稱：Q3"_s,
            u"Ou updated the group meeting title: Q3"_s);
        // As with the other meeting sentences, a missing title also removes the colon.
        row("meeting title updated, no title", uR"({"type":"meeting_title_updated","operator_name":"Ou"})"_s,
            kNobody, u"Ou 更新了群会议名称"_s, u"Ou 更新了群會議名稱"_s,
            u"Ou updated the group meeting title"_s);

        // Title and reason compete for the end of the sentence. With both present only the title
        // Q3 is shown and "timeout" is dropped.
        row("meeting ended, title wins over the reason",
            uR"({"type":"meeting_ended","title":"Q3","meeting_type":"voice","end_reason":"timeout"})"_s,
            kNobody, u"语音群会议已结束：Q3"_s, u"語音群會議已結束：Q3"_s,
            u"The voice group meeting has ended: Q3"_s);
        // With no title the trimmed reason follows in brackets, full-width in Chinese and ASCII
        // after a space in English. A reason without a known translation, such as "timeout", is
        // shown as it came.
        row("meeting ended with a reason", uR"({"type":"meeting_ended","end_reason":" timeout "})"_s, kNobody,
            u"视频群会议已结束（timeout）"_s, u"視訊群會議已結束（timeout）"_s,
            u"The video group meeting has ended (timeout)"_s);
        // This reason does have a translation, so it follows the current language although the
        // payload carries it in simplified Chinese.
        row("meeting ended, no one joined", uR"({"type":"meeting_ended","end_reason":"无人加入"})"_s, kNobody,
            u"视频群会议已结束（无人加入）"_s, u"視訊群會議已結束（無人加入）"_s,
            u"The video group meeting has ended (no one joined)"_s);
        // The reason host_end is an internal word for the ordinary end of a meeting, so it is left
        // out and the bare sentence remains.
        row("meeting ended by the host", uR"({"type":"meeting_ended","end_reason":"host_end"})"_s, kNobody,
            u"视频群会议已结束"_s, u"視訊群會議已結束"_s, u"The video group meeting has ended"_s);
        row("meeting ended, nothing more", uR"({"type":"meeting_ended","meeting_type":"voice"})"_s, kNobody,
            u"语音群会议已结束"_s, u"語音群會議已結束"_s, u"The voice group meeting has ended"_s);

        // An unknown type falls back to the raw payload in every language. Only the blanks around
        // it are trimmed; the JSON itself is not reformatted.
        same("unknown type shows its own text", uR"(  {"type":"poll_closed","id":3}  )"_s,
             uR"({"type":"poll_closed","id":3})"_s);
        // A "type" that is not a string selects no sentence, so the number 5 is handled like an
        // unknown type.
        same("type that is no text", uR"({"type":5})"_s, uR"({"type":5})"_s);
        // The object is cut off after the comma, so it does not parse. The known type name inside
        // it must not be enough to trigger the red packet sentence.
        same("payload that fails to decode", uR"({"type":"red_packet_claimed",)"_s,
             uR"({"type":"red_packet_claimed",)"_s);
        // An array is valid JSON but no payload, since fields can be looked up only in an object.
        // It passes through as text.
        same("array", u"[1,2]"_s, u"[1,2]"_s);
        // With nothing to show, the resolver returns a generic label in the current language. The
        // preview function differs here: serverPreviews_data() expects an empty string for the
        // same input.
        row("empty text", QString(), kNobody, u"[系统消息]"_s, u"[系統訊息]"_s, u"[System message]"_s);
        row("blank text", u"  \t "_s, kNobody, u"[系统消息]"_s, u"[系統訊息]"_s, u"[System message]"_s);
    }
    void payloads() {
        checkAllLanguages([](const QString& text, const std::optional<QString>& viewer) {
            return resolveSystemMessageText(text, viewer);
        });
    }

    // Plain texts: event keys, English meeting ends, the exact legacy texts and the patterns.
    void plainTexts_data() {
        columns();
        // Here the whole text is a bare event key. It carries no names or title, so it maps to a
        // fixed general sentence for each language.
        row("key meeting_started", u"meeting_started"_s, kNobody, u"会议已开始"_s, u"會議已開始"_s,
            u"Meeting started"_s);
        row("key meeting_invite", u"meeting_invite"_s, kNobody, u"收到会议邀请"_s, u"收到會議邀請"_s,
            u"Meeting invitation"_s);
        // Blanks around a key are trimmed before it is compared.
        row("key meeting_ended", u" meeting_ended "_s, kNobody, u"会议已经结束"_s, u"會議已經結束"_s,
            u"Meeting ended"_s);
        row("key meeting_title_updated", u"meeting_title_updated"_s, kNobody, u"会议名称已更新"_s,
            u"會議名稱已更新"_s, u"Meeting title updated"_s);
        row("key meeting_member_joined", u"meeting_member_joined"_s, kNobody, u"有人加入了会议"_s,
            u"有人加入了會議"_s, u"Someone joined the meeting"_s);
        row("key meeting_member_left", u"meeting_member_left"_s, kNobody, u"有人离开了会议"_s,
            u"有人離開了會議"_s, u"Someone left the meeting"_s);
        // Keys are compared with their letter case, so this one counts as ordinary text and comes
        // back unchanged.
        same("key with other letter case is text", u"Meeting_Started"_s, u"Meeting_Started"_s);

        // An English end sentence is reduced to the general "meeting ended" line, without the
        // voice or video kind. The detail host_end is dropped, as it is for the payloads.
        row("english end, host_end", u"The voice group meeting has ended (host_end)"_s, kNobody,
            u"会议已经结束"_s, u"會議已經結束"_s, u"Meeting ended"_s);
        // Both the leading "The" and the "has" may be missing.
        row("english end, short", u"video group meeting ended"_s, kNobody, u"会议已经结束"_s,
            u"會議已經結束"_s, u"Meeting ended"_s);
        // Letter case does not matter for this sentence, unlike for the event keys above.
        row("english end, upper case", u"THE VIDEO GROUP MEETING HAS ENDED"_s, kNobody, u"会议已经结束"_s,
            u"會議已經結束"_s, u"Meeting ended"_s);
        // A detail may follow a colon. "no one joined" is a known one and is translated, so the
        // Chinese results show it in their own script.
        row("english end with a detail", u"voice group meeting ended: no one joined"_s, kNobody,
            u"会议已经结束（无人加入）"_s, u"會議已經結束（無人加入）"_s, u"Meeting ended (no one joined)"_s);
        // The detail may also stand in brackets. It is trimmed inside them, and an unknown one
        // such as "timeout" is kept as written.
        row("english end with a detail in brackets", u"Video group meeting has ended ( timeout )"_s, kNobody,
            u"会议已经结束（timeout）"_s, u"會議已經結束（timeout）"_s, u"Meeting ended (timeout)"_s);

        // These rows match the complete text against fixed sentences, so a result can use
        // different words for each language, such as 消息 in zh-CN and 訊息 in zh-TW.
        row("exact you revoked", u"你撤回了一条消息"_s, kNobody, u"你撤回了一条消息"_s, u"你撤回了一條訊息"_s,
            u"You revoked a message"_s);
        row("exact someone revoked", u"有人撤回了一条消息"_s, kNobody, u"有人撤回了一条消息"_s,
            u"有人撤回了一條訊息"_s, u"Someone revoked a message"_s);
        row("exact revoked", u"消息已撤回"_s, kNobody, u"消息已撤回"_s, u"訊息已撤回"_s,
            u"Message revoked"_s);
        row("exact red packet expired", u"红包已过期"_s, kNobody, u"红包已过期"_s, u"紅包已過期"_s,
            u"Red packet expired"_s);
        row("exact transfer expired", u" 转账已过期 "_s, kNobody, u"转账已过期"_s, u"轉帳已過期"_s,
            u"Transfer expired"_s);
        row("exact declined", u"已拒收"_s, kNobody, u"已拒收"_s, u"已拒收"_s, u"Declined"_s);
        row("exact refunded", u"已退款"_s, kNobody, u"已退款"_s, u"已退款"_s, u"Refunded"_s);
        // The notice is recognised in English and, in the next row, in simplified Chinese. Either
        // way it is translated to the current language, so the reader does not depend on the
        // language it was written in.
        row("encryption notice, written in English", u"Messages in this chat are end-to-end encrypted"_s,
            kNobody, u"此聊天中的消息受端到端加密保护"_s, u"此聊天中的訊息受端到端加密保護"_s,
            u"Messages in this chat are end-to-end encrypted"_s);
        row("encryption notice, written in Chinese", u" 此聊天中的消息受端到端加密保护 "_s, kNobody,
            u"此聊天中的消息受端到端加密保护"_s, u"此聊天中的訊息受端到端加密保護"_s,
            u"Messages in this chat are end-to-end encrypted"_s);

        // From here on the leading number in a row name groups the rows by pattern. The name is
        // cut out of the sentence and put into a new one; the source has no space after Lina,
        // while the Chinese results add one.
        row("1 red packet claimed", u"Lina领取了红包"_s, kNobody, u"Lina 领取了红包"_s, u"Lina 領取了紅包"_s,
            u"Lina claimed the red packet"_s);
        row("2 transfer received", u"Bo 已收款"_s, kNobody, u"Bo 已收款"_s, u"Bo 已收款"_s,
            u"Bo received the transfer"_s);
        // Plain text carries no ids, so there is nothing to compare a viewer with, and both people
        // are always named in this wording.
        row("3 contact added", u"Al刚刚把Bo添加到通讯录，现在可以开始聊天了"_s, kNobody,
            u"Al刚刚把Bo添加到通讯录，现在可以开始聊天了"_s, u"Al剛剛把Bo加入通訊錄，現在可以開始聊天了"_s,
            u"Al just added Bo to contacts. You can start chatting now."_s);
        // The space between the name and the verb is optional in the source: this row has one and
        // the channel row below has none, yet both results are spaced alike.
        row("4 group created", u"Al 创建了群聊"_s, kNobody, u"Al 创建了群聊"_s, u"Al 建立了群聊"_s,
            u"Al created the group"_s);
        row("4 channel created", u"Al创建了频道"_s, kNobody, u"Al 创建了频道"_s, u"Al 建立了頻道"_s,
            u"Al created the channel"_s);
        row("5 member invited", u"Al 邀请 Bo 加入了群组"_s, kNobody, u"Al 邀请 Bo 加入了群组"_s,
            u"Al 邀請 Bo 加入了群組"_s, u"Al invited Bo to the group"_s);
        // The ideographic space U+3000 separates the parts just as an ASCII space does, and the
        // result is written with ASCII spaces.
        row("5 member invited, ideographic spaces", u"Al\u3000邀请\u3000Bo\u3000加入了群组"_s, kNobody,
            u"Al 邀请 Bo 加入了群组"_s, u"Al 邀請 Bo 加入了群組"_s, u"Al invited Bo to the group"_s);
        // This sentence carries a count where the row above has a name. The English result needs
        // it as a number to choose between "members" and, for 1 in the next row, "member".
        row("6 members invited", u"Al 邀请 3 位成员加入了群组"_s, kNobody, u"Al 邀请 3 位成员加入了群组"_s,
            u"Al 邀請 3 位成員加入了群組"_s, u"Al invited 3 members to the group"_s);
        row("6 one member invited", u"Demo 邀请 1 位成员加入了群组"_s, kNobody,
            u"Demo 邀请 1 位成员加入了群组"_s, u"Demo 邀請 1 位成員加入了群組"_s,
            u"Demo invited 1 member to the group"_s);
        // The duration is kept as written in both Chinese results, while English splits it into
        // count and unit: 3天 becomes "3 days".
        row("7 muted for days", u"A 已被 B 禁言 3天"_s, kNobody, u"A 已被 B 禁言 3天"_s,
            u"A 已被 B 禁言 3天"_s, u"A was muted by B for 3 days"_s);
        // A space between count and unit is allowed and survives in the Chinese results. The count
        // 1 gives the English singular.
        row("7 muted for a day", u"A 已被 B 禁言 1 天"_s, kNobody, u"A 已被 B 禁言 1 天"_s,
            u"A 已被 B 禁言 1 天"_s, u"A was muted by B for 1 day"_s);
        row("7 muted for an hour", u"A 已被 B 禁言 1小时"_s, kNobody, u"A 已被 B 禁言 1小时"_s,
            u"A 已被 B 禁言 1小时"_s, u"A was muted by B for 1 hour"_s);
        // The unit is recognised in traditional script too. The zh-CN result still shows 小時,
        // because the duration is copied from the source and not converted.
        row("7 muted for hours, traditional unit", u"A 已被 B 禁言 12小時"_s, kNobody,
            u"A 已被 B 禁言 12小時"_s, u"A 已被 B 禁言 12小時"_s, u"A was muted by B for 12 hours"_s);
        row("7 muted for minutes", u"A 已被 B 禁言 30分钟"_s, kNobody, u"A 已被 B 禁言 30分钟"_s,
            u"A 已被 B 禁言 30分钟"_s, u"A was muted by B for 30 minutes"_s);
        row("7 muted for a minute, traditional unit", u"A 已被 B 禁言 1分鐘"_s, kNobody,
            u"A 已被 B 禁言 1分鐘"_s, u"A 已被 B 禁言 1分鐘"_s, u"A was muted by B for 1 minute"_s);
        row("7 muted permanently", u"A 已被 B 禁言 永久"_s, kNobody, u"A 已被 B 禁言 永久"_s,
            u"A 已被 B 禁言 永久"_s, u"A was muted by B for permanently"_s);
        // Seconds are not among the translated units, so the whole duration stays as written, even
        // inside the English sentence.
        row("7 muted, unknown duration kept", u"A 已被 B 禁言 10秒"_s, kNobody, u"A 已被 B 禁言 10秒"_s,
            u"A 已被 B 禁言 10秒"_s, u"A was muted by B for 10秒"_s);
        // The full-width ３ is a Unicode digit but no ASCII one. It must not be read as a count, so
        // the duration is treated like an unknown one.
        row("7 muted, full-width digits are no count", u"A 已被 B 禁言 ３天"_s, kNobody,
            u"A 已被 B 禁言 ３天"_s, u"A 已被 B 禁言 ３天"_s, u"A was muted by B for ３天"_s);
        row("8 unmuted", u"A 已被 B 解除禁言"_s, kNobody, u"A 已被 B 解除禁言"_s, u"A 已被 B 解除禁言"_s,
            u"A was unmuted by B"_s);
        // In Chinese the part after the verb is copied from the source, so zh-TW changes the verb
        // alone. English rebuilds the sentence and has to translate the kind; the title 周会 stays
        // as it is.
        row("9 meeting started with title", u"Han发起了语音群会议：周会"_s, kNobody,
            u"Han发起了语音群会议：周会"_s, u"Han發起了语音群会议：周会"_s,
            u"Han started a voice group meeting: 周会"_s);
        row("9 meeting started", u"Han发起了视频群会议"_s, kNobody, u"Han发起了视频群会议"_s,
            u"Han發起了视频群会议"_s, u"Han started a video group meeting"_s);
        // The pronoun is kept as the source has it, 你 here and 您 in the next row, while payload
        // invites use 您. A space is added after the name W.
        row("10 invited, written pronoun", u"W邀请你加入视频群会议"_s, kNobody, u"W 邀请你加入视频群会议"_s,
            u"W 邀請你加入视频群会议"_s, u"W invited you to join the video group meeting"_s);
        row("10 invited with title", u"W 邀请您加入语音群会议：周会"_s, kNobody,
            u"W 邀请您加入语音群会议：周会"_s, u"W 邀請您加入语音群会议：周会"_s,
            u"W invited you to join the voice group meeting: 周会"_s);
        row("11 meeting ended with title", u"语音群会议已结束：周会"_s, kNobody, u"语音群会议已结束：周会"_s,
            u"语音群会议已結束：周会"_s, u"The voice group meeting has ended: 周会"_s);
        // The reason is translated separately from the rest: zh-TW shows 無人加入 although the meeting
        // kind before it keeps the source's script.
        row("11 meeting ended with reason", u"视频群会议已结束（无人加入）"_s, kNobody,
            u"视频群会议已结束（无人加入）"_s, u"视频群会议已結束（無人加入）"_s,
            u"The video group meeting has ended (no one joined)"_s);
        row("11 meeting ended", u"视频群会议已结束"_s, kNobody, u"视频群会议已结束"_s, u"视频群会议已結束"_s,
            u"The video group meeting has ended"_s);
        // Here the whole phrase around the name is replaced for zh-TW, and the new title alone is
        // copied as written.
        row("12 title updated", u"Ou 更新了群会议名称：新名字"_s, kNobody, u"Ou 更新了群会议名称：新名字"_s,
            u"Ou 更新了群會議名稱：新名字"_s, u"Ou updated the group meeting title: 新名字"_s);
        row("12 title updated without title", u"Ou更新了群会议名称"_s, kNobody, u"Ou 更新了群会议名称"_s,
            u"Ou 更新了群會議名稱"_s, u"Ou updated the group meeting title"_s);
        // Text that matches nothing is returned trimmed, in each language alike.
        same("ordinary text, trimmed", u"  see you at eight  "_s, u"see you at eight"_s);
        // The pattern wants the full-width colon, so this text comes back as it is.
        // looksLikeSystemText_data() expects true for the same form, so detecting a text and
        // rewriting it do not accept exactly the same set.
        same("ASCII colon after the end is no pattern", u"视频群会议已结束:无人"_s,
             u"视频群会议已结束:无人"_s);
    }
    void plainTexts() {
        checkAllLanguages([](const QString& text, const std::optional<QString>& viewer) {
            return resolveSystemMessageText(text, viewer);
        });
    }

    // Previews take the same kinds of input as the two tables above. These rows sample each kind
    // once, then cover what happens to ordinary, malformed and empty text.
    void serverPreviews_data() {
        columns();
        row("payload with blanks", uR"(   {"type":"transfer_accepted","receiver_name":"Bo"}  )"_s, kNobody,
            u"Bo 已收款"_s, u"Bo 已收款"_s, u"Bo received the transfer"_s);
        // There is no host_name, but none is needed: the viewer u1 is the host and the sentence
        // says "You".
        row("payload with viewer", uR"({"type":"meeting_started","host_user_id":"u1","title":"Sync"})"_s,
            u"u1"_s, u"您发起了视频群会议：Sync"_s, u"您發起了視訊群會議：Sync"_s,
            u"You started a video group meeting: Sync"_s);
        row("event key", u" meeting_member_left "_s, kNobody, u"有人离开了会议"_s, u"有人離開了會議"_s,
            u"Someone left the meeting"_s);
        row("legacy pattern", u"Lina 领取了红包"_s, kNobody, u"Lina 领取了红包"_s, u"Lina 領取了紅包"_s,
            u"Lina claimed the red packet"_s);
        same("ordinary text", u" hello "_s, u"hello"_s);
        same("ASCII colon end stays", u"视频群会议已结束:detail"_s, u"视频群会议已结束:detail"_s);
        // Outer braces alone do not make a payload. When the content does not parse, the text
        // itself is shown.
        same("braces that are no JSON", u"{not json}"_s, u"{not json}"_s);
        // A blank preview resolves to an empty string, where resolveSystemMessageText() returns
        // its generic label. A caller can therefore still tell that there is nothing to preview.
        same("blank", u"   "_s, QString());
        same("empty", QString(), QString());
    }
    void serverPreviews() {
        checkAllLanguages([](const QString& text, const std::optional<QString>& viewer) {
            return resolveServerPreviewText(text, viewer);
        });
    }

    // This table has its own columns because the check takes neither a viewer nor an expected
    // text. It lists ordinary texts first, then at least one text for each kind the resolvers
    // know.
    void looksLikeSystemText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("system");
        QTest::newRow("ordinary text") << u"see you at eight"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << u"  "_s << false;
        // A key has to be the whole text; one extra character makes it ordinary.
        QTest::newRow("near an event key") << u"meeting_started!"_s << false;
        QTest::newRow("half a brace") << u"{ not closed"_s << false;
        // System wording inside a longer sentence must not count, or a chat message that quotes it
        // would be taken for a system text.
        QTest::newRow("pattern inside a sentence") << u"he said Lina 领取了红包 today"_s << false;
        QTest::newRow("event key") << u"meeting_member_joined"_s << true;
        QTest::newRow("english meeting end") << u"the video group meeting has ended (host_end)"_s << true;
        // Braces at both ends of the trimmed text are enough here, with no check that the content
        // is JSON. The resolvers do parse it, and show such a text as it is.
        QTest::newRow("braces") << u" {anything} "_s << true;
        QTest::newRow("exact legacy text") << u"消息已撤回"_s << true;
        QTest::newRow("encryption notice") << u"Messages in this chat are end-to-end encrypted"_s << true;
        QTest::newRow("red packet") << u"Lina领取了红包"_s << true;
        QTest::newRow("transfer") << u"Bo 已收款"_s << true;
        QTest::newRow("contact added") << u"Al刚刚把Bo添加到通讯录，现在可以开始聊天了"_s << true;
        QTest::newRow("chat created") << u"Al 创建了频道"_s << true;
        QTest::newRow("member invited") << u"Al 邀请 Bo 加入了群组"_s << true;
        QTest::newRow("members invited") << u"Al 邀请 3 位成员加入了群组"_s << true;
        QTest::newRow("muted") << u"A 已被 B 禁言 3天"_s << true;
        QTest::newRow("unmuted") << u"A 已被 B 解除禁言"_s << true;
        QTest::newRow("meeting started") << u"Han发起了语音群会议：周会"_s << true;
        QTest::newRow("meeting invite") << u"W邀请你加入视频群会议"_s << true;
        QTest::newRow("meeting ended, full-width colon") << u"语音群会议已结束：周会"_s << true;
        // Accepted although the resolvers leave this form untouched: the answer says that the text
        // looks like a system text, not that it can be translated.
        QTest::newRow("meeting ended, ASCII colon") << u"视频群会议已结束:detail"_s << true;
        QTest::newRow("meeting ended, reason") << u"视频群会议已结束（无人）"_s << true;
        QTest::newRow("title updated") << u"Ou 更新了群会议名称"_s << true;
    }
    void looksLikeSystemText() {
        QFETCH(QString, text);
        QFETCH(bool, system);
        QCOMPARE(looksLikeServerSystemPreviewText(text), system);
    }
};

ZUVARO_TEST_MAIN(SystemMessageTextTest)
#include "tst_system_message_text.moc"
