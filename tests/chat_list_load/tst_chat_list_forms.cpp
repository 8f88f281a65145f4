// The chat list's rows in their other forms, on their own: previews of server entries and
// stored rows in the three languages, sender names, the JSON cache text, the change test and
// the split into pinned and regular rows.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "framework/clock.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/storage_message_type_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// 2024-03-09 16:00 UTC, later than the times parsed in cacheTimes, so a value that fell back to
// the clock cannot be mistaken for a parsed one.
const Timestamp kNow = Timestamp::fromMillisecondsSinceEpoch(1'710'000'000'000);

Timestamp atMinute(int minute) {
    // The base is 2024-01-01 08:00 UTC, so minute 30 is 08:30. The cast widens before multiplying;
    // in int the product would overflow beyond 35791 minutes.
    return Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + qint64(minute) * 60'000);
}

ChatItem timedRow(const QString& id, std::optional<int> minute, bool pinned = false) {
    ChatItem item;
    item.id = id;
    item.name = u"Chat "_s + id;
    item.isPinned = pinned;
    // Without a minute the row has no last message time at all, which is how the tests get rows
    // that sort to the end.
    if (minute) {
        item.lastMessageTime = atMinute(*minute);
    }
    // The same creation time for each row, so that it cannot be what orders them.
    item.createdAt = atMinute(0);
    return item;
}

// A row with a value in every field the cache keeps.
ChatItem rowWithEveryCachedField() {
    ChatItem item;
    item.id = u"42"_s;
    // The quotes in the name make the cache writer escape them; cacheKeysInOrder checks the
    // escaped form.
    item.name = u"Team \"Blue\""_s;
    item.avatar = u"http://media.test/a.png"_s;
    item.lastMessage = u"see you"_s;
    // Carries microseconds (.123456), so a cache that kept only milliseconds would fail the round
    // trip.
    item.lastMessageTime = Timestamp::fromMicrosecondsSinceEpoch(1'704'096'000'123'456);
    item.unreadCount = 3;
    item.isPinned = true;
    item.isMuted = true;
    item.pendingJoinRequestCount = 2;
    item.hasPendingJoinRequests = true;
    item.type = ChatItemType::channel;
    item.draft = u"half a thought"_s;
    item.lastMessageSender = u"Bob"_s;
    item.lastMessageType = MessageContentType::sticker;
    item.lastMessageMediaUrl = u"http://media.test/s.webp"_s;
    item.isSentByMe = true;
    item.isRead = true;
    // Two ids against a real member count of 12 below: the difference shows which of the two the
    // cache writes.
    item.memberIds = {u"7"_s, u"8"_s};
    item.description = u"about"_s;
    item.createdAt = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'654'321);
    item.targetUserId = u"9"_s;
    item.targetUserUuid = u"uuid-9"_s;
    item.username = u"team_blue"_s;
    item.realMemberCount = 12;
    item.emojiAvatar = u"🐳"_s;
    item.nicknameColor = u"#ff0000"_s;
    item.lastMessageSeq = 77;
    item.hasMention = true;
    return item;
}

}  // namespace

// Qt Test calls a slot ending in _data first and then runs its namesake once per row, with cleanup
// after each run. The test bodies turn the markers used in the tables, such as a null string or
// -1, into absent optionals before calling the code under test.
class TstChatListForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The current language is shared by the whole process. Putting it back keeps a test that sets
    // none from inheriting the language of the one before.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    // Covers how a preview is chosen from a server entry: by its wire type where there is one,
    // otherwise by the shape of the text. A null text stands for an entry without any text.
    void serverPreview_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("wireType");  // -1: none
        QTest::addColumn<QString>("expected");
        const QString callText = u"Missed voice call"_s;
        // The whole set of rows is added once per language, and the language name goes into the
        // tag to keep the tags distinct.
        for (const auto& [language, name] :
             {std::pair{AppLanguage::en, "en"}, std::pair{AppLanguage::zhCN, "zh-CN"},
              std::pair{AppLanguage::zhTW, "zh-TW"}}) {
            // Any language other than en and zhCN takes the third text, so a fourth language in
            // the loop would need its own branch here.
            const auto pick = [language](const char16_t* en, const char16_t* cn, const char16_t* tw) {
                return QString::fromUtf16(language == AppLanguage::en     ? en
                                          : language == AppLanguage::zhCN ? cn
                                                                          : tw);
            };
            // The spelled-out return type forces a real QByteArray even where + yields a lazy
            // string builder that would refer to dead temporaries. The buffer lives to the end of
            // the statement, and newRow copies the tag.
            const auto tag = [name](const char* what) -> QByteArray {
                return QByteArray(what) + " (" + name + ")";
            };
            // For a media type the text, here a file name, is replaced by the label and does not
            // show.
            QTest::newRow(tag("photo").constData())
                << language << u"img.png"_s << 2 << pick(u"[Photo]", u"[图片]", u"[圖片]");
            // A null text: the label must come from the type alone.
            QTest::newRow(tag("voice").constData())
                << language << QString() << 4 << pick(u"[Voice message]", u"[语音]", u"[語音]");
            QTest::newRow(tag("location").constData())
                << language << u"x"_s << 6 << pick(u"[Location]", u"[位置]", u"[位置]");
            QTest::newRow(tag("contact").constData())
                << language << u"x"_s << 10 << pick(u"[Contact card]", u"[联系人名片]", u"[聯絡人名片]");
            // The greeting is dropped as well; the list shows the label and not what the sender
            // wrote.
            QTest::newRow(tag("red packet with a text").constData())
                << language << u"Happy new year"_s << 12 << pick(u"[Red packet]", u"[红包]", u"[紅包]");
            QTest::newRow(tag("transfer").constData())
                << language << u"100"_s << 13 << pick(u"[Transfer]", u"[转账]", u"[轉帳]");
            // This type gets no label, so the text itself is the preview, with the spaces around
            // it trimmed.
            QTest::newRow(tag("type 7 keeps its text").constData())
                << language << u"  plain words "_s << 7 << u"plain words"_s;
            QTest::newRow(tag("no type keeps its text").constData())
                << language << u" hello"_s << -1 << u"hello"_s;
            // Two spaces count as no text: after trimming nothing is left to summarise, so the
            // plain call label is used.
            QTest::newRow(tag("call without a text").constData())
                << language << u"  "_s << 11 << pick(u"[Call]", u"[通话]", u"[通話]");
            // The expected value comes from the formatter itself, so this row checks that call
            // texts are routed to it, not how it words them. The language is passed explicitly
            // because rows are built before serverPreview sets the current one.
            QTest::newRow(tag("call summary").constData())
                << language << callText << 11
                << formatChatCallPreview(callText, {.language = language}).summary();
            // The "type" inside the JSON picks the sentence, and the raw payload must not reach
            // the list.
            QTest::newRow(tag("system payload").constData())
                << language << u"{\"type\":\"meeting_ended\"}"_s << 99
                << pick(u"The video group meeting has ended", u"视频群会议已结束", u"視訊群會議已結束");
            // A global search hit carries no type: a record is told from its text.
            QTest::newRow(tag("no type: transfer record").constData())
                << language
                << uR"({"amount":120,"created_at":"2026-12-17T18:09:19.764Z","remark":"Train tickets","status":"accepted"})"_s
                << -1 << pick(u"[Transfer]", u"[转账]", u"[轉帳]");
            // The record has its own "message", yet the preview is the label, as for a red packet
            // that comes with its type.
            QTest::newRow(tag("no type: red packet record").constData())
                << language
                << uR"({"chat_id":"1","id":"rp-1","message":"Happy Friday!","total_amount":8.88,"total_count":1})"_s
                << -1 << pick(u"[Red packet]", u"[红包]", u"[紅包]");
            QTest::newRow(tag("no type: contact card").constData())
                << language << uR"({"user_id":"9","nickname":"Bo","username":"bo"})"_s << -1
                << pick(u"[Contact card]", u"[联系人名片]", u"[聯絡人名片]");
            QTest::newRow(tag("no type: location").constData())
                << language << uR"({"latitude":31.2,"longitude":121.5,"title":"The Bund"})"_s << -1
                << pick(u"[Location]", u"[位置]", u"[位置]");
            // The spaces around the object are deliberate: the text must still be recognised as a
            // record with whitespace at both ends.
            QTest::newRow(tag("no type: file record").constData())
                << language << uR"( {"file":{"name":"itinerary.pdf","url":"/u/i.pdf"}} )"_s << -1
                << pick(u"[File]", u"[文件]", u"[檔案]");
            // Here the formatter gets no text, just the fields read from the record, so the row
            // fails if call_type, status or duration is lost on the way.
            QTest::newRow(tag("no type: call record").constData())
                << language << uR"({"call_type":"video","status":"timeout","duration":0})"_s << -1
                << formatChatCallPreview(std::nullopt, {.callType = u"video"_s,
                                                        .status = u"timeout"_s,
                                                        .durationSeconds = 0,
                                                        .language = language})
                       .summary();
            // Being valid JSON is not enough: an object of no known shape is shown as it was
            // written.
            QTest::newRow(tag("no type: other JSON keeps its text").constData())
                << language << uR"({"greeting":"hi"})"_s << -1 << uR"({"greeting":"hi"})"_s;
            // Nearly the same record as in the row without a type; with type 13 given it must end
            // in the same label.
            QTest::newRow(tag("transfer record under its type").constData())
                << language
                << uR"({"amount":120,"created_at":"2026-12-17T18:09:19.764Z","remark":"Train tickets"})"_s
                << 13 << pick(u"[Transfer]", u"[转账]", u"[轉帳]");
            // The payload has an amount and could pass for a transfer record, but its event type
            // has to win, or the sentence with the receiver's name would be replaced by a bare
            // label.
            QTest::newRow(tag("no type: a system event naming an amount stays the event").constData())
                << language << uR"({"type":"transfer_accepted","receiver_name":"Lina","amount":5})"_s << -1
                << pick(u"Lina received the transfer", u"Lina 已收款", u"Lina 已收款");
            // With wire type 1 the sender typed these characters, so the text is not examined for
            // a record and stays as it is.
            QTest::newRow(tag("typed text keeps a record-like text").constData())
                << language << uR"({"amount":5})"_s << 1 << uR"({"amount":5})"_s;
            // A system sentence may arrive marked as plain text. It is matched after trimming and
            // then translated, so the Chinese input reads "Message revoked" in English.
            QTest::newRow(tag("server system text under a text type").constData())
                << language << u" 消息已撤回 "_s << 1
                << pick(u"Message revoked", u"消息已撤回", u"訊息已撤回");
        }
    }

    void serverPreview() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, text);
        QFETCH(int, wireType);
        QFETCH(QString, expected);
        // Must come before the call: the function gets no language argument, so it can only take
        // the labels from the current one.
        AppLocalizations::setCurrentLanguage(language);
        // Tests for null, not for empty: the two-space text of the call row is passed on as a
        // given text, while QString() becomes no text.
        const std::optional<QString> given = text.isNull() ? std::nullopt : std::optional<QString>(text);
        const std::optional<qint64> type = wireType < 0 ? std::nullopt : std::optional<qint64>(wireType);
        QCOMPARE(normalizeServerChatPreview(given, type, u"uuid-ann"_s), expected);
    }

    // The same labels reached from database rows, whose type is the storage enum. A stored row has
    // a type each time, so there is no marker for a missing one here.
    void storedPreview_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<storage::MessageType>("type");
        QTest::addColumn<QString>("expected");
        using storage::MessageType;
        const QString callText = u"Missed voice call"_s;
        for (const auto& [language, name] :
             {std::pair{AppLanguage::en, "en"}, std::pair{AppLanguage::zhCN, "zh-CN"},
              std::pair{AppLanguage::zhTW, "zh-TW"}}) {
            const auto pick = [language](const char16_t* en, const char16_t* cn, const char16_t* tw) {
                return QString::fromUtf16(language == AppLanguage::en     ? en
                                          : language == AppLanguage::zhCN ? cn
                                                                          : tw);
            };
            const auto tag = [name](const char* what) -> QByteArray {
                return QByteArray(what) + " (" + name + ")";
            };
            QTest::newRow(tag("text").constData())
                << language << u" words "_s << MessageType::text << u"words"_s;
            QTest::newRow(tag("image").constData())
                << language << u"a.png"_s << MessageType::image << pick(u"[Photo]", u"[图片]", u"[圖片]");
            // The storage name differs from the label: audio must read like the server's voice
            // message (type 4), or a chat's preview would change between stored and loaded data.
            QTest::newRow(tag("audio reads as voice").constData())
                << language << u"a.m4a"_s << MessageType::audio
                << pick(u"[Voice message]", u"[语音]", u"[語音]");
            QTest::newRow(tag("sticker").constData())
                << language << u"s"_s << MessageType::sticker << pick(u"[Sticker]", u"[表情]", u"[貼圖]");
            QTest::newRow(tag("file").constData())
                << language << u"f"_s << MessageType::file << pick(u"[File]", u"[文件]", u"[檔案]");
            // Uses a null text where the server table uses blanks; both must end in the plain call
            // label.
            QTest::newRow(tag("call without a text").constData())
                << language << QString() << MessageType::call << pick(u"[Call]", u"[通话]", u"[通話]");
            // As in the server table, this checks the routing to the formatter and leaves its
            // wording to the formatter's own result.
            QTest::newRow(tag("call summary").constData())
                << language << callText << MessageType::call
                << formatChatCallPreview(callText, {.language = language}).summary();
            // The payload does not say who started the meeting, and the sentence expected then
            // speaks of the other party.
            QTest::newRow(tag("system payload").constData())
                << language << u"{\"type\":\"meeting_started\"}"_s << MessageType::system
                << pick(u"Other party started a video group meeting", u"对方发起了视频群会议",
                        u"對方發起了視訊群會議");
            // The stored type says text, but the known system sentence is still translated into
            // the current language.
            QTest::newRow(tag("server system text stored as text").constData())
                << language << u"消息已撤回"_s << MessageType::text
                << pick(u"Message revoked", u"消息已撤回", u"訊息已撤回");
        }
    }

    void storedPreview() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, text);
        QFETCH(storage::MessageType, type);
        QFETCH(QString, expected);
        AppLocalizations::setCurrentLanguage(language);
        const std::optional<QString> given = text.isNull() ? std::nullopt : std::optional<QString>(text);
        // The last argument is the uuid of the viewing account, the same one in both preview
        // tests.
        QCOMPARE(normalizeStoredChatPreview(given, type, u"uuid-ann"_s), expected);
    }

    // Sender names are trimmed, and one old marker text is swapped for the localised word for the
    // system.
    void senderName_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("name");  // null: none
        QTest::addColumn<QString>("expected");
        const QString marker = legacySystemSenderMojibake();
        QTest::newRow("spaces around") << AppLanguage::en << u"  Bob "_s << u"Bob"_s;
        // Trimming would leave nothing here, so the name is kept untouched instead of becoming
        // empty.
        QTest::newRow("spaces only stay") << AppLanguage::en << u"   "_s << u"   "_s;
        QTest::newRow("none stays none") << AppLanguage::en << QString() << QString();
        QTest::newRow("legacy marker (en)") << AppLanguage::en << marker << u"System"_s;
        // A space is put before the marker to show that trimming happens before the comparison.
        QTest::newRow("legacy marker (zh-CN)")
            << AppLanguage::zhCN << QString(u" "_s + marker) << u"系统消息"_s;
        QTest::newRow("legacy marker (zh-TW)") << AppLanguage::zhTW << marker << u"系統消息"_s;
        // The marker has to be the whole name. With one more character it is an ordinary name and
        // stays unchanged.
        QTest::newRow("marker inside a longer name")
            << AppLanguage::en << QString(marker + u"x"_s) << QString(marker + u"x"_s);
    }

    void senderName() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        AppLocalizations::setCurrentLanguage(language);
        // size() counts UTF-16 units, so this fails if the marker text ever comes out longer or
        // shorter than the six that the comparison expects.
        QCOMPARE(legacySystemSenderMojibake().size(), 6);
        const std::optional<QString> given = name.isNull() ? std::nullopt : std::optional<QString>(name);
        // The expected value gets the same null mapping as the input, so the "none" row compares
        // two absent optionals and not two empty strings.
        const std::optional<QString> wanted =
            expected.isNull() ? std::nullopt : std::optional<QString>(expected);
        QCOMPARE(normalizePreviewSenderName(given), wanted);
    }

    // Fills a stored row with values that must change on the way to a list row: a media text, the
    // old sender marker, a placeholder time and a draft.
    void storedRowConversion() {
        // The expected label and sender are English, so the language has to be set before the
        // conversion.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        storage::ChatModel model;
        model.accountId = u"uuid-ann"_s;
        model.id = u"5"_s;
        model.name = u"Stored"_s;
        model.type = storage::ChatType::group;
        model.lastMessage = u"x.png"_s;
        model.lastMessageType = storage::MessageType::image;
        model.lastMessageSender = legacySystemSenderMojibake();
        model.lastMessageTime = Timestamp::parseIso8601(u"0001-01-01T00:00:00Z");
        model.unreadCount = 4;
        model.isPinned = true;
        model.memberCount = 9;
        model.peerUserId = u"77"_s;
        model.lastMessageSeq = 31;
        // Set so that the check below means something: the conversion must leave the draft out
        // even though the stored row has one.
        model.draft = u"never shown"_s;
        const ChatItem item = chatItemFromModel(model, u"uuid-ann"_s);
        QCOMPARE(item.lastMessage, u"[Photo]"_s);
        QCOMPARE(item.lastMessageType, MessageContentType::photo);
        QCOMPARE(item.lastMessageSender, u"System"_s);
        QCOMPARE(item.lastMessageTime, std::nullopt);  // a year-1 time shows no time
        QCOMPARE(item.type, ChatItemType::group);
        // The peer of the stored row turns into the target user of the list row.
        QCOMPARE(item.targetUserId, u"77"_s);
        QCOMPARE(item.realMemberCount, 9);
        QCOMPARE(item.draft, std::nullopt);
        QCOMPARE(item.lastMessageSeq, 31);

        // Without a time it sorts after every timed row of its list.
        const ChatLists lists = splitChatLists({item.copyWith({.isPinned = false}), timedRow(u"a"_s, 1)});
        // The pin was cleared in the copy so that both rows land in the regular list; there "a",
        // with a time, goes before "5", which has none.
        QCOMPARE(idsOf(lists.regular), (QStringList{u"a"_s, u"5"_s}));
    }

    // Repeats are removed first and the rows split afterwards, the order this test relies on.
    void splitKeepsPinnedFirstWhateverTheirTime() {
        const QList<ChatItem> rows = uniqueChatRows(
            {timedRow(u"old-pin"_s, 1, true), timedRow(u"r1"_s, 5), timedRow(u"r2"_s, 9),
             timedRow(u"r1"_s, 30), timedRow(u"pin"_s, 3, true), timedRow(u"none"_s, std::nullopt)});
        const ChatLists lists = splitChatLists(rows);
        // Pinned rows are ordered among themselves, newest first: minute 3 before minute 1.
        // Regular rows at minutes 5 and 9 are newer than both and still do not move ahead of them.
        QCOMPARE(idsOf(lists.pinned), (QStringList{u"pin"_s, u"old-pin"_s}));
        // The first r1 won: its minute 5 places it after r2.
        QCOMPARE(idsOf(lists.regular), (QStringList{u"r2"_s, u"r1"_s, u"none"_s}));
    }

    // Lists which fields make a row count as changed and which do not. Each name needs its branch
    // in changeTest; without one the row stays equal to the old one and the field is not tested at
    // all.
    void changeTest_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("changed");
        for (const char* field : {"id", "lastMessage", "lastMessageMediaUrl", "lastMessageTime",
                                  "unreadCount", "hasMention", "isPinned", "isMuted", "name", "avatar"}) {
            QTest::newRow(field) << QString::fromLatin1(field) << true;
        }
        // A row that differs in just one of these is reported as unchanged, so on its own such a
        // difference does not make the list count as changed.
        for (const char* field :
             {"lastMessageType", "lastMessageSender", "lastMessageSeq", "type", "realMemberCount",
              "pendingJoinRequestCount", "memberIds", "isOnline", "vipLevel", "draft"}) {
            QTest::newRow(field) << QString::fromLatin1(field) << false;
        }
    }

    void changeTest() {
        QFETCH(QString, field);
        QFETCH(bool, changed);
        ChatListState state;
        state.pinnedChats = {timedRow(u"p"_s, 4, true)};
        state.regularChats = {timedRow(u"a"_s, 3), timedRow(u"b"_s, 2)};
        // A copy of "b" at minute 2; exactly one field of it is altered below, so the result can
        // be put down to that field.
        ChatItem next = state.regularChats.at(1);
        if (field == u"id")
            next.id = u"c"_s;
        if (field == u"lastMessage")
            next.lastMessage = u"new"_s;
        if (field == u"lastMessageMediaUrl")
            next.lastMessageMediaUrl = u"http://m/x.png"_s;
        if (field == u"lastMessageTime")
            next.lastMessageTime = atMinute(50);
        if (field == u"unreadCount")
            next.unreadCount = 1;
        if (field == u"hasMention")
            next.hasMention = true;
        if (field == u"isPinned")
            next.isPinned = true;
        if (field == u"isMuted")
            next.isMuted = true;
        if (field == u"name")
            next.name = u"renamed"_s;
        if (field == u"avatar")
            next.avatar = u"http://m/a.png"_s;
        if (field == u"lastMessageType")
            next.lastMessageType = MessageContentType::photo;
        if (field == u"lastMessageSender")
            next.lastMessageSender = u"Bob"_s;
        if (field == u"lastMessageSeq")
            next.lastMessageSeq = 99;
        if (field == u"type")
            next.type = ChatItemType::channel;
        if (field == u"realMemberCount")
            next.realMemberCount = 40;
        if (field == u"pendingJoinRequestCount")
            next.pendingJoinRequestCount = 2;
        if (field == u"memberIds")
            next.memberIds = {u"1"_s};
        if (field == u"isOnline")
            next.isOnline = true;
        if (field == u"vipLevel")
            next.vipLevel = 3;
        if (field == u"draft")
            next.draft = u"d"_s;
        // The same answer is expected for the single row and, below, for the whole list.
        QCOMPARE(chatItemChanged(state.regularChats.at(1), next), changed);
        // The altered row is put back by hand at its old index, without sorting or splitting
        // again. So "b" at minute 50 stays second and a newly pinned "b" stays in the regular
        // list, and it is the field that is tested, not a move.
        const ChatLists lists{state.pinnedChats, {state.regularChats.at(0), next}};
        QCOMPARE(hasChatListChanges(state, lists), changed);
        // A list of another length always counts.
        QVERIFY(hasChatListChanges(state, ChatLists{state.pinnedChats, {state.regularChats.at(0)}}));
    }

    // Encodes a row to the cache text, reads it back and compares the whole item, so a field lost
    // on either side shows up.
    void cacheRoundTrip() {
        const ChatItem item = rowWithEveryCachedField();
        const std::optional<QList<ChatItem>> back = decodeChatListCache(encodeChatListCache({item}));
        QVERIFY(back);
        QCOMPARE(back->size(), 1);
        // Presence, the official mark and the VIP mark are not kept.
        ChatItem withVip = item;
        // These four are set on a copy, and the decoded row must equal `item`, which never had
        // them.
        withVip.isOnline = true;
        withVip.isOfficial = true;
        withVip.vipLevel = 3;
        withVip.vipBadge = u"gold"_s;
        QCOMPARE(decodeChatListCache(encodeChatListCache({withVip}))->constFirst(), item);
        QCOMPARE(back->constFirst(), item);

        // The member count written is the computed one.
        ChatItem counted = item;
        // With the real count at 0 the number of member ids is written instead, two here. In the
        // full row the real count of 12 survives although it has two ids as well.
        counted.realMemberCount = 0;
        // Kept as a value and not as a reference: the decoded list is a temporary that is gone
        // after this statement.
        const ChatItem countedBack = decodeChatListCache(encodeChatListCache({counted}))->constFirst();
        QCOMPARE(countedBack.realMemberCount, 2);
    }

    // Pins the names and the order of the keys in the cache text. Reading goes by name, so a
    // renamed key would no longer be found in texts saved earlier.
    void cacheKeysInOrder() {
        const json::OrderedJson object = chatItemToCacheJson(rowWithEveryCachedField());
        QStringList keys;
        // Walks the ordered JSON type directly, since a QJsonObject sorts its keys and would lose
        // the order under test.
        for (const json::OrderedJson::Member& member : object.members()) {
            keys.append(member.key);
        }
        const QStringList expected = {
            u"id"_s,
            u"name"_s,
            u"avatar"_s,
            u"last_message"_s,
            u"last_message_time"_s,
            u"unread_count"_s,
            u"is_pinned"_s,
            u"is_muted"_s,
            u"pending_join_request_count"_s,
            u"has_pending_join_requests"_s,
            u"type"_s,
            u"draft"_s,
            u"last_message_sender"_s,
            u"last_message_type"_s,
            u"last_message_media_url"_s,
            u"is_sent_by_me"_s,
            u"is_read"_s,
            u"member_ids"_s,
            u"description"_s,
            u"created_at"_s,
            u"target_user_id"_s,
            u"target_user_uuid"_s,
            u"username"_s,
            u"real_member_count"_s,
            u"emoji_avatar"_s,
            u"nickname_color"_s,
            u"last_message_seq"_s,
            u"has_mention"_s,
        };
        QCOMPARE(keys, expected);
        const QString text = encodeChatListCache({rowWithEveryCachedField()});
        // Checks the start of the real text: the first keys in order and each quote in the name
        // written with a backslash. A failure prints the whole text.
        QVERIFY2(text.startsWith(u"[{\"id\":\"42\",\"name\":\"Team \\\"Blue\\\"\",\"avatar\":"_s),
                 qPrintable(text));
        // Enums are stored by name, so their numeric values can change without making old cache
        // texts mean something else.
        QVERIFY(text.contains(u"\"type\":\"channel\""_s));
        QVERIFY(text.contains(u"\"last_message_type\":\"sticker\""_s));
        // All six fraction digits and the Z must be there; without the zone mark the reader would
        // take the text as local time.
        QVERIFY(text.contains(u"\"last_message_time\":\"2024-01-01T08:00:00.123456Z\""_s));

        // A row with neither a time nor a message type: both keys are still written, with null,
        // while the chat type falls to its default, "private".
        ChatItem bare = timedRow(u"1"_s, std::nullopt);
        const QString bareText = encodeChatListCache({bare});
        QVERIFY(bareText.contains(u"\"last_message_time\":null"_s));
        QVERIFY(bareText.contains(u"\"last_message_type\":null"_s));
        QVERIFY(bareText.contains(u"\"type\":\"private\""_s));
    }

    void cacheKeepsNewestHundredByTimeAlone() {
        QList<ChatItem> rows;
        // The oldest row, at minute 0, is the pinned one. If pins were favoured when the cache is
        // cut, it would survive.
        rows.append(timedRow(u"pinned-oldest"_s, 0, true));
        for (int i = 1; i <= 120; ++i) {
            rows.append(timedRow(QString::number(i), i));
        }
        const std::optional<QList<ChatItem>> back = decodeChatListCache(encodeChatListCache(rows));
        QVERIFY(back);
        // 121 rows go in and 100 come back, newest first: minutes 120 down to 21. Rows 1 to 20 and
        // the pinned one at minute 0 are cut.
        QCOMPARE(back->size(), 100);
        QCOMPARE(back->constFirst().id, u"120"_s);
        QCOMPARE(back->constLast().id, u"21"_s);
        QVERIFY(!idsOf(*back).contains(u"pinned-oldest"_s));
    }

    // A value of the wrong JSON kind makes the whole read fail and not just its row. The table
    // also lists the odd values that are tolerated.
    void cacheWrongKindFailsWholeRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        const QString good = u"{\"id\":\"1\",\"name\":\"ok\"}"_s;
        // Puts a readable row in front of the one under test. If the bad row were merely skipped,
        // the read would still succeed with the first one, and the test would notice.
        const auto withSecond = [&good](const QString& second) -> QString {
            return u"["_s + good + u","_s + second + u"]"_s;
        };
        QTest::newRow("unread count as text")
            << withSecond(u"{\"id\":\"2\",\"unread_count\":\"3\"}"_s) << false;
        // A boolean is not accepted as a number, so true does not turn into 1.
        QTest::newRow("join request count as boolean")
            << withSecond(u"{\"id\":\"2\",\"pending_join_request_count\":true}"_s) << false;
        QTest::newRow("member count as text")
            << withSecond(u"{\"id\":\"2\",\"real_member_count\":\"9\"}"_s) << false;
        QTest::newRow("seq as object") << withSecond(u"{\"id\":\"2\",\"last_message_seq\":{}}"_s) << false;
        // Valid JSON and a number, but far outside the range of a 64-bit integer; it has to be
        // refused, not cut down to fit.
        QTest::newRow("seq beyond 64 bits")
            << withSecond(u"{\"id\":\"2\",\"last_message_seq\":1e300}"_s) << false;
        QTest::newRow("member ids as text")
            << withSecond(u"{\"id\":\"2\",\"member_ids\":\"1,2\"}"_s) << false;
        // A row without an id would be skipped anyway, yet its fields are checked first, so the
        // wrong kind still fails the read.
        QTest::newRow("wrong kind in a row without id") << withSecond(u"{\"unread_count\":\"3\"}"_s) << false;
        QTest::newRow("not JSON") << u"[{\"id\":"_s << false;
        // The single row is fine in itself, but the outermost value has to be an array.
        QTest::newRow("an object, not an array") << good << false;
        // A real number loses its fraction, so 2.9 reads as 2 and not 3. Null is taken like a
        // missing value and is not a wrong kind.
        QTest::newRow("numbers as reals and nulls")
            << withSecond(
                   u"{\"id\":\"2\",\"unread_count\":2.9,\"real_member_count\":null,\"member_ids\":null}"_s)
            << true;
        // Flags are more lenient than counts: anything but a real JSON true, such as "true" or 1,
        // reads as false without failing.
        QTest::newRow("booleans of other kinds are false")
            << withSecond(u"{\"id\":\"2\",\"unread_count\":2,\"is_pinned\":\"true\",\"is_muted\":1}"_s)
            << true;
    }

    void cacheWrongKindFailsWholeRead() {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QString error;
        const std::optional<QList<ChatItem>> rows = decodeChatListCache(text, &error);
        QCOMPARE(rows.has_value(), readable);
        // The error text and the result must agree: a message exactly when there are no rows.
        QCOMPARE(error.isEmpty(), readable);
        if (readable) {
            QCOMPARE(rows->size(), 2);
            // Both readable rows in the table are built to give an unread count of 2 (one from
            // 2.9) and no flags, so these checks fit either. A new readable row must do the same.
            QCOMPARE(rows->at(1).unreadCount, 2);
            QVERIFY(!rows->at(1).isPinned);
            QVERIFY(!rows->at(1).isMuted);
        }
    }

    // Unusable elements are passed over without failing the read, in contrast to a wrong kind in a
    // known field.
    void cacheSkipsElementsAndRepeats() {
        const QString text =
            u"[5, \"x\", {\"name\":\"no id\"}, {\"id\":\"\"}, {\"id\":7,\"name\":\"first\"},"
            u" {\"id\":\"7\",\"name\":\"second\"}, {\"id\":\"8\",\"name\":null}]"_s;
        const std::optional<QList<ChatItem>> rows = decodeChatListCache(text);
        QVERIFY(rows);
        // Of seven elements two remain. 5 and "x" are not objects, and the next two have no id or
        // an empty one. The number 7 becomes the id "7", so the later "7" is a repeat and is
        // dropped.
        QCOMPARE(idsOf(*rows), (QStringList{u"7"_s, u"8"_s}));
        QCOMPARE(rows->at(0).name, u"first"_s);
        // A null name does not cost the row its place; it just reads as an empty one.
        QCOMPARE(rows->at(1).name, QString());
    }

    // Enum values travel as int so that -1 can stand for no last message type.
    void cacheEnumNames_data() {
        QTest::addColumn<QString>("typeJson");
        QTest::addColumn<QString>("lastTypeJson");  // empty: absent
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("lastType");  // -1: none
        QTest::newRow("group, photo")
            << u"\"group\""_s << u"\"photo\""_s << int(ChatItemType::group) << int(MessageContentType::photo);
        QTest::newRow("channel, poll") << u"\"channel\""_s << u"\"poll\""_s << int(ChatItemType::channel)
                                       << int(MessageContentType::poll);
        // Names are matched with their case, so "Group" is as unknown as "picture". An unknown
        // chat type falls back to private and an unknown message type to text.
        QTest::newRow("unknown names") << u"\"Group\""_s << u"\"picture\""_s << int(ChatItemType::private_)
                                       << int(MessageContentType::text);
        // A number is not looked up as an enum value: 2 falls back just like an unknown name.
        QTest::newRow("numbers") << u"2"_s << u"2"_s << int(ChatItemType::private_)
                                 << int(MessageContentType::text);
        // Null means there is no last message type, which differs from an unknown name that
        // becomes text. For the chat type both give private.
        QTest::newRow("null kind") << u"null"_s << u"null"_s << int(ChatItemType::private_) << -1;
        QTest::newRow("absent kind") << u"\"private\""_s << QString() << int(ChatItemType::private_) << -1;
    }

    void cacheEnumNames() {
        QFETCH(QString, typeJson);
        QFETCH(QString, lastTypeJson);
        QFETCH(int, type);
        QFETCH(int, lastType);
        QString object = u"{\"id\":\"1\",\"type\":"_s + typeJson;
        // An empty cell leaves the key out of the object altogether, so that a missing key and an
        // explicit null are both covered.
        if (!lastTypeJson.isEmpty()) {
            object += u",\"last_message_type\":"_s + lastTypeJson;
        }
        object += u"}"_s;
        const std::optional<QList<ChatItem>> rows = decodeChatListCache(u"["_s + object + u"]"_s);
        QVERIFY(rows);
        QCOMPARE(int(rows->constFirst().type), type);
        const std::optional<MessageContentType> expected =
            lastType < 0 ? std::nullopt : std::optional<MessageContentType>(MessageContentType(lastType));
        QCOMPARE(rows->constFirst().lastMessageType, expected);
    }

    void cacheTimes_data() {
        QTest::addColumn<QString>("json");  // the value of both time keys; empty: absent
        QTest::addColumn<bool>("hasTime");
        QTest::addColumn<qint64>("expectedMs");  // of both; for an absent or bad one the clock's now
        QTest::newRow("absent") << QString() << false << kNow.millisecondsSinceEpoch();
        QTest::newRow("unparsable") << u"\"soon\""_s << false << kNow.millisecondsSinceEpoch();
        QTest::newRow("empty") << u"\"\""_s << false << kNow.millisecondsSinceEpoch();
        // A bare number is not taken for seconds since 1970; only text is parsed as a time.
        QTest::newRow("a number") << u"1700000000"_s << false << kNow.millisecondsSinceEpoch();
        // 03:04:05 at +08:00 is 19:04:05 UTC on the day before, 28800 seconds less than the UTC
        // row below.
        QTest::newRow("zone mark") << u"\"2024-01-02T03:04:05+08:00\""_s << true << qint64(1'704'135'845'000);
        QTest::newRow("UTC") << u"\"2024-01-02T03:04:05Z\""_s << true << qint64(1'704'164'645'000);
        // Text without a zone is read as local time. It equals the UTC row because the test runs
        // with TZ=UTC; in another zone this row would fail.
        QTest::newRow("local, no zone (TZ=UTC)")
            << u"\"2024-01-02T03:04:05\""_s << true << qint64(1'704'164'645'000);
    }

    void cacheTimes() {
        QFETCH(QString, json);
        QFETCH(bool, hasTime);
        QFETCH(qint64, expectedMs);
        VirtualClock clock(kNow);
        // Makes the fixed clock the current one for this scope, so the fallback to "now" gives
        // exactly kNow. Declared after the clock, it is destroyed before it.
        ScopedClock scoped(clock);
        QString object = u"{\"id\":\"1\""_s;
        if (!json.isEmpty()) {
            // One value goes to both keys because they treat a bad time differently, as the checks
            // below show.
            object += u",\"last_message_time\":"_s + json + u",\"created_at\":"_s + json;
        }
        object += u"}"_s;
        const std::optional<QList<ChatItem>> rows = decodeChatListCache(u"["_s + object + u"]"_s);
        QVERIFY(rows);
        const ChatItem& item = rows->constFirst();
        // An absent or unreadable last message time stays absent, so the row counts as having no
        // message time.
        QCOMPARE(item.lastMessageTime.has_value(), hasTime);
        if (hasTime) {
            QCOMPARE(item.lastMessageTime->millisecondsSinceEpoch(), expectedMs);
        }
        // The creation time is not optional, so it falls back to the clock: kNow for the rows
        // without a time, the parsed value for the others.
        QCOMPARE(item.createdAt.millisecondsSinceEpoch(), expectedMs);
    }

    void cacheKey() {
        QCOMPARE(chatListWebCacheKey(u"uuid-ann"_s), u"chat_window_uuid-ann"_s);
        // Without a user there is no key at all, rather than the bare prefix, which would be one
        // key shared by all such callers.
        QCOMPARE(chatListWebCacheKey(QString()), QString());
        QCOMPARE(chatListWebCacheKey(std::nullopt), QString());
    }

private:
    static QStringList idsOf(const QList<ChatItem>& rows) {
        QStringList ids;
        for (const ChatItem& item : rows) {
            ids.append(item.id);
        }
        return ids;
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included at the end,
// after the class it refers to.
ZUVARO_TEST_MAIN(TstChatListForms)
#include "tst_chat_list_forms.moc"
