// The chat list's loads over the real sign-in session, the service double over HTTP and
// WebSocket and a real SQLite file: paging, conversion, the split, the subscription, the
// stored rows and the JSON cache, the cached start, failures, the guard, the quiet refresh
// and its change test, partial and stale answers.
#include "tests/chat_list_load/tst_chat_list_load.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_prefetch_queue.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "tests/chat_list_state/stored_chat_ids.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/chat_list_load_world.h"
#include "tests/support/fake_chat_list_serving.h"
#include "tests/support/sqlite_statement_counter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using chat_list_test::storedIds;

// Test tables keep their cells as QVariant, so the rows column of subscriptionOrder_data needs the
// row type known to Qt's metatype system. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(zuvaro::app::ChatItem)

namespace {

// The same path serves to count requests, to script failures and to hold answers, so it has to
// match what the client really asks for.
const QString kListPath = u"/api/v1/chat/list"_s;

// Hands out a reference, so what a test sets stays in force for later loads until it is changed
// again, as partialAnswerKeepsUnlistedChats does with failFromPage. A setting must be in place
// before the load that should see it.
testing::ChatListServing& serving(LoadWorld& world) {
    return testing::chatListServing(world.service());
}

QStringList keys(const QList<qint64>& ids) {
    QStringList texts;
    for (qint64 id : ids) {
        texts.append(chatKey(id));
    }
    return texts;
}

// Sorts as text, not by number, so "10" stands before "9". It is compared with the ids read back
// from the store, where the order of the list on screen plays no part.
QStringList sortedKeys(const QList<qint64>& ids) {
    QStringList texts = keys(ids);
    texts.sort();
    return texts;
}

// Returns a copy taken from the current state, so it does not follow later loads. The result is
// empty when the chat is not listed; a direct dereference therefore presumes that the row was
// loaded.
std::optional<ChatItem> rowOf(LoadWorld& world, qint64 chatId) {
    for (const ChatItem& row : world.notifier().state().allChats()) {
        if (row.id == chatKey(chatId)) {
            return row;
        }
    }
    return std::nullopt;
}

// Builds a row with just the fields the subscription order depends on. Minute 3 gives
// 1'704'096'000'000 + 180'000 ms, while a negative minute leaves the time unset. The cast keeps
// the multiplication in 64 bits.
ChatItem ranked(const QString& id, int minute, bool pinned, int unread) {
    ChatItem row;
    row.id = id;
    row.isPinned = pinned;
    row.unreadCount = unread;
    if (minute >= 0) {
        row.lastMessageTime =
            Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + qint64(minute) * 60'000);
    }
    return row;
}

}  // namespace

// The avatar file cache lives in the test's own folders.
TstChatListLoading::TstChatListLoading() {
    QStandardPaths::setTestModeEnabled(true);
}
TstChatListLoading::~TstChatListLoading() = default;

void TstChatListLoading::init() {
    // Previews and fallback names are compared with English texts such as "[Photo]" and "Unknown",
    // so the language is fixed before the world is built. failureTexts changes it again for its
    // own rows.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m = std::make_unique<LoadWorld>();
}

void TstChatListLoading::cleanup() {
    // The world is destroyed first, so none of its objects is alive when the language changes.
    m.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstChatListLoading::pagesByPageAndByCursor_data() {
    QTest::addColumn<bool>("cursor");
    QTest::newRow("by page") << false;
    QTest::newRow("by cursor") << true;
}

// The 120 chats and the two extra rows make 122 entries, which come in three pages of 50, 50 and
// 22. Both extras fall on the last page, so the repeated id has to be recognised across pages and
// not just within one.
void TstChatListLoading::pagesByPageAndByCursor() {
    QFETCH(bool, cursor);
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(120);
    serving(*m).cursorFromFirstPage = cursor;
    // After the 120 chats: a second row of the oldest chat and a row without an id.
    serving(*m).extraRows = {
        QJsonObject{{u"chat_id"_s, chatKey(ids.first())}, {u"name"_s, u"Repeated"_s}, {u"type"_s, 2}},
        QJsonObject{{u"chat_id"_s, u""_s}, {u"name"_s, u"Nobody"_s}},
    };
    QVERIFY(m->signIn(u"ann"_s));
    // Taken after the sign-in, so that requests made up to then do not count among the pages.
    const qsizetype mark = m->requestMark();
    load(*m);

    const QList<testing::RecordedRequest> pages = m->requestsTo(kListPath, mark);
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages.at(0).query.queryItemValue(u"page"_s), u"1"_s);
    // The first request carries page=1 in both modes; the modes differ from the second request on,
    // where the cursor handed out with the first page replaces the page number.
    for (int i = 1; i < 3; ++i) {
        if (cursor) {
            QVERIFY(pages.at(i).query.hasQueryItem(u"cursor"_s));
        } else {
            QCOMPARE(pages.at(i).query.queryItemValue(u"page"_s), QString::number(i + 1));
        }
    }
    const ChatListState state = m->notifier().state();
    QCOMPARE(state.allChats().size(), 120);
    // The first row of an id wins: the later one, named "Repeated", neither replaces it nor adds
    // to the count of 120.
    QCOMPARE(rowOf(*m, ids.first())->name, u"Chat 1"_s);
    QVERIFY(!idsOf(state.allChats()).contains(QString()));
    QVERIFY(state.isInitialized);
    QVERIFY(!state.isLoading);
    QVERIFY(!state.isSilentLoading);
    QCOMPARE(state.error, std::nullopt);
}

// Checks the conversion of the server's keys on three rows: a group with nearly all optional keys,
// a direct chat with the plain ones, and a channel entry that lacks a name and a time.
void TstChatListLoading::serverEntryKeys() {
    QVERIFY(m->start());
    const qint64 group = m->addChat(2, {{u"avatar"_s, u"/media/uploads/g.png"_s}});
    m->addText(group, u"bob"_s, 5, u"look"_s);
    const qint64 direct = m->addChat(1);
    m->addText(direct, u"ann"_s, 4);
    // These keys override or extend what the double lists for the group. Type 2 turns the preview
    // into "[Photo]" although the message text is "look", the sender loses its outer blanks, and
    // the pending flag has to hold even beside a count of 0.
    serving(*m).rowExtras.insert(group,
                                 QJsonObject{
                                     {u"is_muted"_s, true},
                                     {u"pending_request"_s, true},
                                     {u"pending_request_count"_s, 0},
                                     {u"last_msg_type"_s, 2},
                                     {u"last_msg_sender"_s, u"  Bob  "_s},
                                     {u"last_msg_media_url"_s, u"/media/uploads/p.png"_s},
                                     {u"username"_s, u"team"_s},
                                     {u"emoji_avatar"_s, u"🐳"_s},
                                     {u"nickname_color"_s, u"#123456"_s},
                                     {u"vip"_s, QJsonObject{{u"level"_s, 3},
                                                            {u"badge"_s, u"gold"_s},
                                                            {u"badge_icon"_s, u"/media/uploads/b.png"_s},
                                                            {u"is_active"_s, true}}},
                                 });
    // The reverse case for join requests: a count of 2 without the flag also marks the row as
    // pending. Type 12 previews as "[Red packet]" in place of the sent text while the content type
    // stays text, and the garbled sender becomes "System".
    serving(*m).extraRows = {QJsonObject{
        {u"chat_id"_s, u"9001"_s},
        {u"type"_s, 3},
        {u"last_msg_type"_s, 12},
        {u"last_msg_text"_s, u"Happy new year"_s},
        {u"last_msg_sender"_s, legacySystemSenderMojibake()},
        {u"last_msg_seq"_s, 8},
        {u"pending_request_count"_s, 2},
        {u"member_count"_s, 40},
    }};
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);

    const ChatItem groupRow = *rowOf(*m, group);
    QCOMPARE(groupRow.type, ChatItemType::group);
    QCOMPARE(groupRow.lastMessage, u"[Photo]"_s);
    QCOMPARE(groupRow.lastMessageType, MessageContentType::photo);
    QCOMPARE(groupRow.lastMessageSender, u"Bob"_s);
    QVERIFY(groupRow.lastMessageMediaUrl &&
            groupRow.lastMessageMediaUrl->endsWith(u"/media/uploads/p.png"_s));
    QVERIFY(groupRow.avatar && groupRow.avatar->endsWith(u"/media/uploads/g.png"_s));
    // Bob wrote the group's message, so it is unread for ann. In the direct chat she wrote the
    // last one herself, and the count there stays 0.
    QCOMPARE(groupRow.unreadCount, 1);
    QVERIFY(groupRow.isMuted);
    QVERIFY(groupRow.hasPendingJoinRequests);
    QCOMPARE(groupRow.pendingJoinRequestCount, 0);
    QCOMPARE(groupRow.username, u"team"_s);
    QCOMPARE(groupRow.emojiAvatar, u"🐳"_s);
    QCOMPARE(groupRow.nicknameColor, u"#123456"_s);
    QCOMPARE(groupRow.vipLevel, 3);
    QCOMPARE(groupRow.vipBadge, u"gold"_s);
    QVERIFY(groupRow.vipBadgeIcon.endsWith(u"/media/uploads/b.png"_s));
    QVERIFY(groupRow.isVipActive);
    QCOMPARE(groupRow.realMemberCount, 2);
    QCOMPARE(groupRow.lastMessageSeq, 1);
    QVERIFY(!groupRow.isSentByMe);
    QVERIFY(!groupRow.isOnline);
    // An exact match holds only while the clock stands still between the load and this check.
    QCOMPARE(groupRow.createdAt, Clock::current().now());

    const ChatItem directRow = *rowOf(*m, direct);
    QCOMPARE(directRow.type, ChatItemType::private_);
    QCOMPARE(directRow.targetUserId, QString::number(m->userId(u"bob"_s)));
    QCOMPARE(directRow.targetUserUuid, m->uuidOf(u"bob"_s));
    QCOMPARE(directRow.lastMessage, u"hi"_s);
    QCOMPARE(directRow.unreadCount, 0);

    const std::optional<ChatItem> channel = [&]() -> std::optional<ChatItem> {
        for (const ChatItem& row : m->notifier().state().allChats()) {
            if (row.id == u"9001"_s) {
                return row;
            }
        }
        return std::nullopt;
    }();
    // Stops the test before the checks below dereference an empty optional.
    QVERIFY(channel);
    QCOMPARE(channel->type, ChatItemType::channel);
    QCOMPARE(channel->name, u"Unknown"_s);
    QCOMPARE(channel->lastMessage, u"[Red packet]"_s);
    QCOMPARE(channel->lastMessageType, MessageContentType::text);
    QCOMPARE(channel->lastMessageSender, u"System"_s);
    QCOMPARE(channel->lastMessageTime, std::nullopt);
    QCOMPARE(channel->lastMessageSeq, 8);
    QVERIFY(channel->hasPendingJoinRequests);
    QCOMPARE(channel->pendingJoinRequestCount, 2);
    QCOMPARE(channel->realMemberCount, 40);
}

// The chats at indexes 0 and 3 are pinned and spoke at minutes 1 and 4, so the pinned part reads
// 3, 0. The others spoke at minutes 2, 3 and 5, which gives 4, 2, 1. Each part is sorted newest
// first by itself.
void TstChatListLoading::pinnedAndRegularSortedByTime() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(5);  // chat i last spoke at minute i + 1
    serving(*m).rowExtras.insert(ids.at(0), {{u"is_pinned"_s, true}});
    serving(*m).rowExtras.insert(ids.at(3), {{u"is_pinned"_s, true}});
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    const ChatListState state = m->notifier().state();
    QCOMPARE(idsOf(state.pinnedChats), keys({ids.at(3), ids.at(0)}));
    QCOMPARE(idsOf(state.regularChats), keys({ids.at(4), ids.at(2), ids.at(1)}));
}

// Messages from bob make a chat unread for ann, her own do not. The groups are therefore 3 (pinned
// and unread), 2 (unread), 1 (pinned), and last the plain chats 4 and 0, which are ordered by
// their minutes 5 and 1.
void TstChatListLoading::subscribesOnceInPriorityOrder() {
    QVERIFY(m->start());
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i) {
        ids.append(m->addChat(2));
    }
    m->addText(ids.at(0), u"ann"_s, 1);
    m->addText(ids.at(1), u"ann"_s, 2);  // pinned
    m->addText(ids.at(2), u"bob"_s, 3);  // unread
    m->addText(ids.at(3), u"bob"_s, 4);  // pinned and unread
    m->addText(ids.at(4), u"ann"_s, 5);
    serving(*m).rowExtras.insert(ids.at(1), {{u"is_pinned"_s, true}});
    serving(*m).rowExtras.insert(ids.at(3), {{u"is_pinned"_s, true}});
    QVERIFY(m->signIn(u"ann"_s));
    // Frames sent before the load are counted first, so the check below sees the increase alone.
    const int before = m->subscribeFrames();
    load(*m);
    // The frame crosses a real socket after the load has finished, so the count is polled and not
    // read once.
    QTRY_COMPARE(m->subscribeFrames(), before + 1);
    const auto frames = m->service().realtime().receivedFrames(u"subscribe"_s);
    QStringList sent;
    for (const QJsonValue& id :
         frames.constLast().frame.value(u"data").toObject().value(u"chat_ids").toArray()) {
        sent.append(id.toString());
    }
    QCOMPARE(sent, keys({ids.at(3), ids.at(2), ids.at(1), ids.at(4), ids.at(0)}));
}

// Pruning is bound to the account: ann's row 999 goes because the complete answer does not list
// it, while bob's row 998 stays although it is in the same database.
void TstChatListLoading::storedRowsPrunedToTheLoadedSet() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(3);
    QVERIFY(m->signIn(u"ann"_s));
    m->storeChat(m->uuidOf(u"ann"_s), u"999"_s, u"gone"_s);
    m->storeChat(m->uuidOf(u"bob"_s), u"998"_s, u"another account"_s);
    load(*m);
    // The store is written independently of the load's end, so the rows are polled until the three
    // listed chats remain.
    QTRY_COMPARE(storedIds(m->storedChats(m->uuidOf(u"ann"_s))), sortedKeys(ids));
    QCOMPARE(storedIds(m->storedChats(m->uuidOf(u"bob"_s))), QStringList{u"998"_s});
    const storage::ChatModel stored = m->storedChats(m->uuidOf(u"ann"_s)).constFirst();
    QCOMPARE(stored.name, rowOf(*m, stored.id.toLongLong())->name);
}

// The cache takes the 100 newest of 120 chats, indexes 119 down to 20. The chat at index 0 is
// pinned and would lead the list on screen, yet it is left out, since the cut goes by time.
void TstChatListLoading::jsonCacheHoldsNewestHundred() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(120);
    serving(*m).rowExtras.insert(ids.first(), {{u"is_pinned"_s, true}});
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    const QString text = m->preferences().getString(u"chat_window_uuid-ann"_s);
    const QJsonArray cached = QJsonDocument::fromJson(text.toUtf8()).array();
    QCOMPARE(cached.size(), 100);
    QStringList cachedIds;
    for (const QJsonValue& element : cached) {
        cachedIds.append(element.toObject().value(u"id"_s).toString());
    }
    QStringList newest;
    for (int i = 119; i >= 20; --i) {
        newest.append(chatKey(ids.at(i)));
    }
    QCOMPARE(cachedIds, newest);  // the pinned oldest chat stands by its time alone
    // The order of the keys is checked in the raw text, because a parsed QJsonObject sorts its
    // keys and no longer shows the order they were written in.
    QVERIFY(text.startsWith(u"[{\"id\":\""_s));
    const qsizetype first = text.indexOf(u"\"id\""_s);
    QVERIFY(first < text.indexOf(u"\"name\""_s));
    QVERIFY(text.indexOf(u"\"nickname_color\""_s) < text.indexOf(u"\"last_message_seq\""_s));
    QVERIFY(text.indexOf(u"\"last_message_seq\""_s) < text.indexOf(u"\"has_mention\""_s));
}

void TstChatListLoading::avatarsPrefetchedLater() {
    QVERIFY(m->start());
    // A fresh name on each run keeps an avatar file left in the cache by an earlier run from
    // making the download unnecessary.
    const QString path =
        u"/media/uploads/avatars/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".png"_s;
    const qint64 chat = m->addChat(2, {{u"avatar"_s, path}});
    // This chat must not add a download, so the count below stays at 1 for two chats.
    m->addChat(2);  // no avatar
    m->addText(chat, u"ann"_s, 1);
    QVERIFY(m->signIn(u"ann"_s));
    // The spy is connected before the load, so a download that started too early would be counted
    // as well.
    QSignalSpy started(&m->container().read(avatarPrefetchQueueProvider),
                       &AvatarPrefetchQueue::downloadStarted);
    load(*m);
    // The two steps bracket the delay: nothing may start at 299 ms, and the download starts once
    // the clock reaches 300 ms.
    m->advance(299ms);
    m->runQueued();
    QCOMPARE(started.count(), 0);
    m->advance(1ms);
    QTRY_COMPARE(started.count(), 1);
    QVERIFY(started.at(0).at(0).toString().endsWith(path));
}

void TstChatListLoading::secondStartShowsStoredRowsFirst_data() {
    QTest::addColumn<bool>("database");
    QTest::newRow("from the database") << true;
    QTest::newRow("from the JSON cache") << false;
}

// The first start fills the local copies and the second reads them while the server's answer is
// held back. Without the database nothing is stored there, so the early rows can come from the
// JSON cache alone.
void TstChatListLoading::secondStartShowsStoredRowsFirst() {
    QFETCH(bool, database);
    QVERIFY(m->start(database));
    const QList<qint64> ids = m->addChats(3);
    serving(*m).rowExtras.insert(ids.at(0), {{u"is_pinned"_s, true}});
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    // The rows must have reached the database before the restart, or the second start could find
    // fewer than three.
    QTRY_COMPARE(m->storedChats(m->uuidOf(u"ann"_s)).size(), database ? 3 : 0);
    QCOMPARE(m->preferences().contains(u"chat_window_uuid-ann"_s), true);

    QVERIFY(m->restart());
    // With the answer held, the state read below can hold local rows only. Waiting for the held
    // answer also shows that the request went out while those rows were on display.
    m->service().scriptHoldAnswer(kListPath);
    const std::shared_ptr<bool> done = startVoidTask(m->notifier().loadFromServer());
    QTRY_COMPARE(m->service().heldAnswerCount(), 1);
    const ChatListState early = m->notifier().state();
    QVERIFY(!*done);
    QVERIFY(early.isInitialized);
    // Since rows are already shown, the load runs under the quiet flag and the full loading flag
    // stays off.
    QVERIFY(early.isSilentLoading);
    QVERIFY(!early.isLoading);
    // The pin survives in both local copies, so the split is right before the server has answered.
    QCOMPARE(idsOf(early.pinnedChats), keys({ids.at(0)}));
    QCOMPARE(idsOf(early.regularChats), keys({ids.at(2), ids.at(1)}));

    m->service().releaseHeldAnswers();
    QTRY_VERIFY(*done);
    QVERIFY(!m->notifier().state().isSilentLoading);
    QCOMPARE(m->notifier().state().allChats().size(), 3);
}

// A refusal with a message shows the server's words unchanged in each language. An empty message
// falls back to a general text in the app's language, and a load without the chat service has a
// text of its own that mentions the network.
void TstChatListLoading::failureTexts_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("kind");  // "empty", "message", "throws"
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused, no message (en)") << AppLanguage::en << u"empty"_s << u"Failed to load chats"_s;
    QTest::newRow("refused, no message (zh-CN)")
        << AppLanguage::zhCN << u"empty"_s << u"请求失败，请稍后重试"_s;
    QTest::newRow("refused, no message (zh-TW)")
        << AppLanguage::zhTW << u"empty"_s << u"請求失敗，請稍後重試"_s;
    QTest::newRow("refused with a message (en)") << AppLanguage::en << u"message"_s << u"Chat list paused"_s;
    QTest::newRow("refused with a message (zh-CN)")
        << AppLanguage::zhCN << u"message"_s << u"Chat list paused"_s;
    QTest::newRow("throws (en)") << AppLanguage::en << u"throws"_s
                                 << u"Failed to load chats. Check your network and try again."_s;
    QTest::newRow("throws (zh-CN)") << AppLanguage::zhCN << u"throws"_s
                                    << u"加载聊天列表失败，请检查网络后重试"_s;
    QTest::newRow("throws (zh-TW)") << AppLanguage::zhTW << u"throws"_s
                                    << u"載入聊天列表失敗，請檢查網路後重試"_s;
}

void TstChatListLoading::failureTexts() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QVERIFY(m->start());
    m->addChats(2);
    QVERIFY(m->signIn(u"ann"_s));
    // Set after the sign-in and before the load, because the error text is made in the language
    // current at the time of the failure.
    AppLocalizations::setCurrentLanguage(language);
    if (kind == u"throws"_s) {
        m->notifier().loseChatService();
    } else {
        m->service().scriptCode(kListPath, 500, kind == u"empty"_s ? QString() : u"Chat list paused"_s);
    }
    load(*m);
    const ChatListState state = m->notifier().state();
    QCOMPARE(state.error, expected);
    // A failed first load still counts as initialized: both loading flags are off and the list is
    // empty, so the error is what remains to show.
    QVERIFY(state.isInitialized);
    QVERIFY(!state.isLoading);
    QVERIFY(!state.isSilentLoading);
    QVERIFY(state.allChats().isEmpty());
}

// Goes through the two kinds of failure, a refused request and a lost chat service, with rows on
// display. In both cases the rows stay equal field by field and no error is set, unlike in
// failureTexts, where the list is empty.
void TstChatListLoading::failureWithRowsShownShowsNoError() {
    QVERIFY(m->start());
    m->addChats(2);
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    const QList<ChatItem> shown = m->notifier().state().allChats();
    QCOMPARE(shown.size(), 2);

    m->service().scriptCode(kListPath, 500, u"Chat list paused"_s);
    load(*m);
    QCOMPARE(m->notifier().state().error, std::nullopt);
    QCOMPARE(m->notifier().state().allChats(), shown);
    QVERIFY(!m->notifier().state().isSilentLoading);

    m->notifier().loseChatService();
    load(*m);
    QCOMPARE(m->notifier().state().error, std::nullopt);
    QCOMPARE(m->notifier().state().allChats(), shown);
    QVERIFY(!m->notifier().state().isLoading);
}

// With pages of 50, the third page holds the chats at indexes 19 down to 0. When it fails, the
// answer still updates what it lists, but a chat missing from it may not be taken as removed,
// neither in the state nor in the store.
void TstChatListLoading::partialAnswerKeepsUnlistedChats() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(120);
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    QTRY_COMPARE(m->storedChats(m->uuidOf(u"ann"_s)).size(), 120);
    const QString cacheBefore = m->preferences().getString(u"chat_window_uuid-ann"_s);

    // The third page (the 20 oldest chats) fails; a listed chat changed meanwhile.
    serving(*m).failFromPage = 3;
    // The newest chat is on the first page, so its new name arrives despite the failure further
    // on.
    serving(*m).rowExtras.insert(ids.last(), {{u"name"_s, u"Renamed"_s}});
    load(*m);
    QCOMPARE(m->notifier().state().allChats().size(), 120);
    QCOMPARE(rowOf(*m, ids.last())->name, u"Renamed"_s);
    QCOMPARE(rowOf(*m, ids.first())->name, u"Chat 1"_s);
    QCOMPARE(m->notifier().state().error, std::nullopt);
    // Gives queued work its turn before the store is read; otherwise the count of 120 could pass
    // simply because a wrong pruning had not run yet.
    m->runQueued();
    QTRY_COMPARE(m->storedChats(m->uuidOf(u"ann"_s)).size(), 120);
    // The cache keeps its old text to the letter, even without the new name: a partial answer does
    // not rewrite it.
    QCOMPARE(m->preferences().getString(u"chat_window_uuid-ann"_s), cacheBefore);

    // A quiet refresh of a partial answer keeps them alike.
    serving(*m).rowExtras.insert(ids.at(100), {{u"unread_count"_s, 4}});
    // Index 100 is the 20th newest chat and so lies on the first page, which the partial answer
    // does contain.
    m->passThrottle();
    m->run(m->notifier().silentRefresh(true));
    m->runQueued();
    QCOMPARE(m->notifier().state().allChats().size(), 120);
    QCOMPARE(rowOf(*m, ids.at(100))->unreadCount, 4);
    QTRY_COMPARE(m->storedChats(m->uuidOf(u"ann"_s)).size(), 120);

    // A complete answer prunes again.
    serving(*m).failFromPage = 0;
    // The chat removed here is one the partial answers left out. Now that the last page arrives
    // again, its absence counts and it leaves both the state and the store.
    m->service().store().removeChat(ids.first());
    load(*m);
    QCOMPARE(m->notifier().state().allChats().size(), 119);
    QTRY_COMPARE(m->storedChats(m->uuidOf(u"ann"_s)).size(), 119);
}

// The counts include the first load, so 1 means the second call was dropped and 2 that it ran. For
// a plain load the rows bracket the guard, which still holds at 200 ms and has ended at 600 ms.
void TstChatListLoading::loadGuard_data() {
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("second");  // "load", "silent", "bypass"
    QTest::addColumn<int>("requests");
    QTest::newRow("load 200 ms later: dropped") << 200 << u"load"_s << 1;
    QTest::newRow("load 600 ms later: runs") << 600 << u"load"_s << 2;
    QTest::newRow("quiet refresh 400 ms later: dropped") << 400 << u"silent"_s << 1;
    QTest::newRow("quiet refresh bypassing the guard 400 ms later: runs") << 400 << u"bypass"_s << 2;
}

void TstChatListLoading::loadGuard() {
    QFETCH(int, gapMs);
    QFETCH(QString, second);
    QFETCH(int, requests);
    QVERIFY(m->start());
    m->addChats(2);
    QVERIFY(m->signIn(u"ann"_s));
    const qsizetype mark = m->requestMark();
    load(*m);
    // The gap is made on the test clock, so it does not depend on how long the requests really
    // take.
    m->advance(std::chrono::milliseconds(gapMs));
    if (second == u"load"_s) {
        m->run(m->notifier().loadFromServer());
    } else {
        // The argument is true for "bypass" and false for "silent"; at the same gap of 400 ms it
        // alone decides whether a request goes out.
        m->run(m->notifier().silentRefresh(second == u"bypass"_s));
    }
    // Two chats fit one page, so each load that runs makes exactly one request.
    QCOMPARE(int(m->requestsTo(kListPath, mark).size()), requests);
}

// Lists which fields count as a change for the quiet refresh. The last five rows differ from the
// server's answer in a field that is not compared, so the old rows stay on display.
void TstChatListLoading::silentRefreshPublishesOnlyOnChange_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("unread count") << u"unread_count"_s << QJsonValue(3) << true;
    QTest::newRow("name") << u"name"_s << QJsonValue(u"Renamed"_s) << true;
    QTest::newRow("muted") << u"is_muted"_s << QJsonValue(true) << true;
    QTest::newRow("avatar") << u"avatar"_s << QJsonValue(u"/media/uploads/new.png"_s) << true;
    QTest::newRow("preview") << u"last_msg_text"_s << QJsonValue(u"edited"_s) << true;
    QTest::newRow("media address") << u"last_msg_media_url"_s << QJsonValue(u"/media/uploads/x.png"_s)
                                   << true;
    QTest::newRow("time") << u"last_msg_time"_s << QJsonValue(u"2024-02-01T00:00:00Z"_s) << true;
    QTest::newRow("sender only") << u"last_msg_sender"_s << QJsonValue(u"Someone"_s) << false;
    QTest::newRow("seq only") << u"last_msg_seq"_s << QJsonValue(40) << false;
    QTest::newRow("kind of chat only") << u"type"_s << QJsonValue(3) << false;
    QTest::newRow("member count only") << u"member_count"_s << QJsonValue(30) << false;
    QTest::newRow("VIP only") << u"vip"_s << QJsonValue(QJsonObject{{u"level"_s, 2}}) << false;
}

void TstChatListLoading::silentRefreshPublishesOnlyOnChange() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, replaced);
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(3);
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    const QList<ChatItem> before = m->notifier().state().regularChats;

    serving(*m).rowExtras.insert(ids.at(0), {{key, value}});
    m->passThrottle();
    // Connected after the first load, so it counts the publications of the refresh alone.
    QSignalSpy published(&m->notifier(), &NotifierBase::stateChanged);
    m->run(m->notifier().silentRefresh());
    QCOMPARE(published.count(), 2);  // the flag on, then off (with the rows when they changed)
    const ChatListState after = m->notifier().state();
    QVERIFY(!after.isSilentLoading);
    QCOMPARE(after.regularChats != before, replaced);
    // The rows must be the old ones in full: a difference in a field that is not compared is not
    // carried over into the state.
    if (!replaced) {
        QCOMPARE(after.regularChats, before);
    }
    m->runQueued();
    // The stored copy follows the server either way.
    if (key == u"last_msg_seq"_s) {
        // Reads the store anew on each poll, since the write may come later. A missing row gives
        // -1, which cannot match the expected 40; the cast keeps both returns of one type, as the
        // deduced return type of a lambda requires.
        const auto storedSeq = [this, &ids] {
            for (const storage::ChatModel& stored : m->storedChats(m->uuidOf(u"ann"_s))) {
                if (stored.id == chatKey(ids.at(0))) {
                    return stored.lastMessageSeq;
                }
            }
            return qint64(-1);
        };
        QTRY_COMPARE(storedSeq(), qint64(40));
    }
}

// With no rows in the state there is nothing to compare, so the quiet refresh takes the path of a
// full load: first the stored row, then the server's answer. One of the two chats is stored, under
// a name that tells the two sources apart.
void TstChatListLoading::silentRefreshOfAnEmptyListLoadsFully() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(2);
    QVERIFY(m->signIn(u"ann"_s));
    m->storeChat(m->uuidOf(u"ann"_s), chatKey(ids.at(0)), u"Stored name"_s);
    m->service().scriptHoldAnswer(kListPath);
    // This refresh does not bypass the guard, so the guard must have run out beforehand.
    m->passThrottle();
    const std::shared_ptr<bool> done = startVoidTask(m->notifier().silentRefresh());
    QTRY_COMPARE(m->service().heldAnswerCount(), 1);
    QCOMPARE(rowOf(*m, ids.at(0))->name, u"Stored name"_s);
    QVERIFY(m->notifier().state().isSilentLoading);
    m->service().releaseHeldAnswers();
    QTRY_VERIFY(*done);
    const ChatListState state = m->notifier().state();
    QVERIFY(state.isInitialized);
    QVERIFY(!state.isSilentLoading);
    QCOMPARE(state.allChats().size(), 2);
    QCOMPARE(rowOf(*m, ids.at(0))->name, u"Chat 1"_s);
}

// Two loads overlap and the one that started first ends last. Its answer still lists the 15 chats
// removed meanwhile and the old name, so applying it would undo the newer state, store, cache and
// subscription.
void TstChatListLoading::olderAnswerAfterNewerIsDropped() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(60);
    QVERIFY(m->signIn(u"ann"_s));
    // Starts before both loads, so the message about the dropped answer is caught whenever it is
    // written.
    DiagnosticCapture capture;
    // The older load's second page is held; identical reads in flight are shared by the REST
    // client, so the newer load must not ask for that page: by then the list fits one page.
    bool armed = false;
    // Holds the answer to the first request for page 2, which belongs to the older load. The flag
    // keeps the hold from being scripted a second time.
    QObject::connect(
        &m->service(), &testing::FakeService::requestReceived, &m->service(),
        [this, &armed](const testing::RecordedRequest& request) {
            if (!armed && request.path == kListPath && request.query.queryItemValue(u"page"_s) == u"2"_s) {
                armed = true;
                m->service().scriptHoldAnswer(kListPath);
            }
        });
    m->passThrottle();
    const std::shared_ptr<bool> older = startVoidTask(m->notifier().loadFromServer());
    QTRY_COMPARE(m->service().heldAnswerCount(), 1);

    // This leaves 45 of 60 chats, fewer than the 50 of one page, so the newer load ends without
    // asking for page 2.
    for (int i = 0; i < 15; ++i) {
        m->service().store().removeChat(ids.at(i));
    }
    serving(*m).rowExtras.insert(ids.last(), {{u"name"_s, u"Newer"_s}});
    m->passThrottle();
    // The refresh bypasses the guard because the older load is still under way.
    m->run(m->notifier().silentRefresh(true));
    QCOMPARE(m->notifier().state().allChats().size(), 45);
    QCOMPARE(rowOf(*m, ids.last())->name, u"Newer"_s);
    // Noted after the newer answer. The end of the older load must still raise it, since clearing
    // its flags is a publication even though its rows are dropped.
    const quint64 revision = m->notifier().state().revision;
    m->runQueued();
    // Waits for the newer load's subscription, so that a further frame after the release could
    // come from the older load alone.
    QTRY_COMPARE(m->subscribeFrames(), 1);

    m->service().releaseHeldAnswers();
    QTRY_VERIFY(*older);
    m->runQueued();
    QCOMPARE(m->notifier().state().allChats().size(), 45);
    QCOMPARE(rowOf(*m, ids.last())->name, u"Newer"_s);
    QVERIFY(!m->notifier().state().isLoading);
    QVERIFY(m->notifier().state().revision > revision);  // only the flags went
    QVERIFY(capture.contains(u"answer dropped"));
    // Store and cache are checked beside the state, because an old answer could be kept out of the
    // list and still be written to either of them.
    QTRY_COMPARE(m->storedChats(m->uuidOf(u"ann"_s)).size(), 45);
    for (const storage::ChatModel& stored : m->storedChats(m->uuidOf(u"ann"_s))) {
        QCOMPARE(stored.name, rowOf(*m, stored.id.toLongLong())->name);
    }
    const QString cached = m->preferences().getString(u"chat_window_uuid-ann"_s);
    QCOMPARE(QJsonDocument::fromJson(cached.toUtf8()).array().size(), 45);
    QVERIFY(cached.contains(u"Newer"_s));
    // Polling cannot show that nothing more comes, as the count is already 1. A short wait in real
    // time gives a second frame the chance to arrive.
    QTest::qWait(50);
    QCOMPARE(m->subscribeFrames(), 1);
}

// Covers three calls of initialize: two while the load is running, which share it, and one after
// it has finished, which asks for nothing. A refresh does load again.
void TstChatListLoading::initializeSharesOneLoad() {
    QVERIFY(m->start());
    m->addChats(2);
    QVERIFY(m->signIn(u"ann"_s));
    m->passThrottle();
    const qsizetype mark = m->requestMark();
    // The held answer keeps the first call unfinished, so the second one surely meets a load in
    // flight.
    m->service().scriptHoldAnswer(kListPath);
    const std::shared_ptr<bool> first = startVoidTask(m->notifier().initialize());
    const std::shared_ptr<bool> second = startVoidTask(m->notifier().initialize());
    QTRY_COMPARE(m->service().heldAnswerCount(), 1);
    QVERIFY(!*first);
    QVERIFY(!*second);
    m->service().releaseHeldAnswers();
    QTRY_VERIFY(*first && *second);
    QCOMPARE(m->notifier().state().allChats().size(), 2);
    // With the guard run out, the missing request can be put down to the finished initialization
    // and not to the guard.
    m->passThrottle();
    m->run(m->notifier().initialize());
    QCOMPARE(m->requestsTo(kListPath, mark).size(), 1);
    m->run(m->notifier().refresh());
    QCOMPARE(m->requestsTo(kListPath, mark).size(), 2);
}

// The group outweighs the time: in the first row "both" leads with minute 0, and "plain" comes
// last with minute 20. Within a group the newer chat goes first.
void TstChatListLoading::subscriptionOrder_data() {
    QTest::addColumn<QList<ChatItem>>("rows");
    QTest::addColumn<int>("limit");  // 0: none
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unread pinned, unread, pinned, others")
        << QList<ChatItem>{ranked(u"pinned"_s, 9, true, 0), ranked(u"unread"_s, 1, false, 1),
                           ranked(u"plain"_s, 20, false, 0), ranked(u"both"_s, 0, true, 5)}
        << 0 << QStringList{u"both"_s, u"unread"_s, u"pinned"_s, u"plain"_s};
    QTest::newRow("newer first among equals, no time last")
        << QList<ChatItem>{ranked(u"a"_s, 1, false, 0), ranked(u"none"_s, -1, false, 0),
                           ranked(u"b"_s, 3, false, 0)}
        << 0 << QStringList{u"b"_s, u"a"_s, u"none"_s};
    QTest::newRow("limit above the count")
        << QList<ChatItem>{ranked(u"a"_s, 1, false, 0), ranked(u"b"_s, 2, false, 0),
                           ranked(u"c"_s, 3, false, 0)}
        << 8 << QStringList{u"c"_s, u"b"_s, u"a"_s};
    // The limit applies after sorting: the unread "c" and then the newer "b" stay, and "a" from
    // minute 1 is cut.
    QTest::newRow("limit cuts") << QList<ChatItem>{ranked(u"a"_s, 1, false, 0), ranked(u"b"_s, 2, false, 0),
                                                   ranked(u"c"_s, 3, false, 1)}
                                << 2 << QStringList{u"c"_s, u"b"_s};
    // By time the rows are a (5), b (3), a (1). Keeping the first occurrence after sorting gives
    // a, b; taking the first one from the input would have put b ahead.
    QTest::newRow("a repeated id once")
        << QList<ChatItem>{ranked(u"a"_s, 1, false, 0), ranked(u"a"_s, 5, false, 0),
                           ranked(u"b"_s, 3, false, 0)}
        << 0 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty") << QList<ChatItem>{} << 8 << QStringList{};
}

void TstChatListLoading::subscriptionOrder() {
    QFETCH(QList<ChatItem>, rows);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    QVERIFY(m->start());
    // The method takes an optional limit, so the table's 0 becomes an empty one and not a limit of
    // zero.
    const std::optional<int> given = limit > 0 ? std::optional<int>(limit) : std::nullopt;
    QCOMPARE(m->notifier()._subscriptionChatIds(rows, given), expected);
}

// The test defined below this line runs as well, because Qt Test takes the slots from the class
// declaration and not from their place in this file.
ZUVARO_TEST_MAIN(TstChatListLoading)

// A row whose last message this device keeps as burn-after-reading previews as one, whatever
// the server lists; the rows of one load are looked up in the store with one read, not one
// read per row.
void TstChatListLoading::storedBurnRowsMaskedWithOneRead() {
    QVERIFY(m->start());
    const QList<qint64> ids = m->addChats(6);
    QVERIFY(m->signIn(u"ann"_s));
    load(*m);
    // The pointer may be null when there is no database, hence the check before it is used. The
    // burn messages must go into the same store that the load reads.
    storage::IsarDatabase* database = m->container().read(isarServiceProvider).isarOrNull();
    QVERIFY(database);
    const QList<int> burned{1, 4};
    for (const int i : burned) {
        const std::optional<ChatItem> row = rowOf(*m, ids.at(i));
        // The stored message has to carry the row's own sequence number, so a row without one
        // would make the setup pointless.
        QVERIFY(row && row->lastMessageSeq > 0);
        storage::MessageModel message;
        // Account, chat and sequence number tie the message to the row's last one. The text equals
        // the server's "hi", so the burn flag is what makes the difference.
        message.accountId = m->uuidOf(u"ann"_s);
        message.id = u"burn-"_s + QString::number(i);
        message.chatId = chatKey(ids.at(i));
        message.seq = row->lastMessageSeq;
        message.content = u"hi"_s;
        message.burnAfterRead = true;
        QVERIFY(database->messageModels().put(message));
    }
    // Created after the messages are stored and the first load is over, so it counts the reads of
    // the second load. The fragments narrow it to lookups of burn messages.
    const SqliteStatementCounter reads({u"SELECT"_s, u"\"MessageModel\""_s, u"\"burnAfterRead\" = 1"_s});
    // Tells a counter that could not attach apart from a load that made no read.
    QVERIFY(reads.isListening());
    load(*m);
    // One read for six rows; a lookup per row would give 6.
    QCOMPARE(reads.count(), 1);
    for (int i = 0; i < ids.size(); ++i) {
        const std::optional<ChatItem> row = rowOf(*m, ids.at(i));
        QVERIFY(row);
        // The server lists "hi" for all six chats, so the mask on indexes 1 and 4 comes from the
        // local store, and the other four rows show that it does not spread.
        QCOMPARE(row->lastMessage, burned.contains(i) ? u"[Burn after reading]"_s : u"hi"_s);
    }
}

#include "moc_tst_chat_list_load.cpp"
