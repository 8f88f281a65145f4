// The chat list's notifier over the real sign-in session, the service double over HTTP and a
// real SQLite file: row replacement and its stored copy, the stored form of a row, the
// rebuild on a change of account, private chat creation, the open chat and reset.
#include "tests/chat_list_state/tst_chat_list_state.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/chat_list_state/stored_chat_ids.h"
#include "tests/support/chat_state_world.h"
#include "tests/support/storage_message_type_metatype.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using chat_list_test::storedIds;

namespace {

// Used both to count requests and to script failures, so it must match the path the service posts
// to. The check for exactly one request in privateChatCreatedOnTheServer guards this; a wrong path
// would let the check for zero requests pass unnoticed.
const QString kCreatePath = u"/api/v1/chat/create"_s;

// Times are fixed, so two calls with the same arguments give equal rows. No target user is set, so
// a row built here cannot be found by its peer until a test fills in targetUserId or
// targetUserUuid.
ChatItem listedRow(const QString& id, bool pinned = false) {
    ChatItem item;
    item.id = id;
    item.name = u"Chat "_s + id;
    item.isPinned = pinned;
    item.lastMessage = u"first"_s;
    item.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return item;
}

}  // namespace

// The notifier with the protected publication the loads use, to fill the lists as they do.
class ProbeNotifier : public ChatListNotifier {
public:
    using ChatListNotifier::_findChatById;
    using ChatListNotifier::_getCurrentUserId;
    using ChatListNotifier::_itemToChatModel;
    using ChatListNotifier::ChatListNotifier;

    // This publishes once, so tests create their stateChanged spy after calling it. It stores
    // nothing: the tests later find just the updated row in the database, not the filled ones.
    void fill(const QList<ChatItem>& pinned, const QList<ChatItem>& regular) {
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    }
};

// Defined here so that the header can do with a declaration of it.
struct TstChatListNotifier::Fixture {
    ChatStateWorld world;
};

// The constructor and destructor are defaulted after Fixture is complete, because destroying a
// unique_ptr needs the full type.
TstChatListNotifier::TstChatListNotifier() = default;
TstChatListNotifier::~TstChatListNotifier() = default;

// Runs before each test function and each data row, so every case gets its own world, container
// and database. The override flag is cleared along with it, because a new container does not have
// the override yet.
void TstChatListNotifier::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_overridden = false;
    m = std::make_unique<Fixture>();
    QVERIFY(m->world.start());
}

void TstChatListNotifier::cleanup() {
    // Destroying the world takes the container and the notifiers it owns with it, so a reference
    // from probe() must not outlive the test.
    m.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Gives the container's chat list notifier as a ProbeNotifier, installing the override on the
// first call in each world. Tests that need an account sign in before calling it. The static_cast
// holds only while the container's notifier comes from this override, so do not read
// chatListProvider directly before probe() in the same test.
ProbeNotifier& TstChatListNotifier::probe() {
    ProviderContainer& container = m->world.container();
    if (!m_overridden) {
        m_overridden = true;
        container.overrideProvider(chatListProvider,
                                   [](ProviderContainer& c) -> std::unique_ptr<ChatListNotifier> {
                                       // The value is not used; the read ties the notifier being
                                       // built to the signed-in account.
                                       c.read(signedInUuidProvider);
                                       return std::make_unique<ProbeNotifier>(
                                           c.read(chatServiceProvider), c.read(webSocketServiceProvider), c);
                                   });
    }
    return static_cast<ProbeNotifier&>(container.read(chatListProvider));
}

void TstChatListNotifier::updateChatReplacesInPlaceAndStores_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QStringList>("pinnedAfter");
    QTest::addColumn<QStringList>("regularAfter");
    // The pin flag of the new copy never moves a row between the lists.
    QTest::newRow("regular row, now flagged pinned")
        << u"r2"_s << true << QStringList{u"p1"_s} << QStringList{u"r1"_s, u"r2"_s, u"r3"_s};
    QTest::newRow("pinned row, now flagged unpinned")
        << u"p1"_s << false << QStringList{u"p1"_s} << QStringList{u"r1"_s, u"r2"_s, u"r3"_s};
    // An unknown id leaves both lists as they are, but the call still publishes and still stores
    // the row.
    QTest::newRow("row in neither list")
        << u"x9"_s << false << QStringList{u"p1"_s} << QStringList{u"r1"_s, u"r2"_s, u"r3"_s};
}

void TstChatListNotifier::updateChatReplacesInPlaceAndStores() {
    QFETCH(QString, id);
    QFETCH(bool, pinned);
    QFETCH(QStringList, pinnedAfter);
    QFETCH(QStringList, regularAfter);
    QVERIFY(m->world.signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({listedRow(u"p1"_s, true)}, {listedRow(u"r1"_s), listedRow(u"r2"_s), listedRow(u"r3"_s)});
    // A copy, not a reference, so it keeps the lists and the revision from before the update.
    const ChatListState before = notifier.state();
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);

    // The id decides which row is replaced, while the flag may contradict the list it is in: r2
    // comes with isPinned true but sits among the regular rows.
    ChatItem changed = listedRow(id, pinned).copyWith({.lastMessage = u"second"_s, .unreadCount = 2});
    notifier.updateChat(changed);

    QCOMPARE(published.count(), 1);
    // The revision rises even for x9, where neither list changes.
    QVERIFY(notifier.state().revision > before.revision);
    QCOMPARE(idsOf(notifier.state().pinnedChats), pinnedAfter);
    QCOMPARE(idsOf(notifier.state().regularChats), regularAfter);
    const std::optional<ChatItem> found = notifier._findChatById(id);
    if (id == u"x9"_s) {
        QCOMPARE(found, std::nullopt);
        QCOMPARE(notifier.state().pinnedChats, before.pinnedChats);
        QCOMPARE(notifier.state().regularChats, before.regularChats);
    } else {
        QCOMPARE(found, changed);
    }

    // Stored later, also for a row in neither list; a second write of the chat replaces the
    // first.
    const QString account = m->world.uuidOf(u"ann"_s);
    // The update was published at once, but its write waits in the queue, so the database is still
    // empty. The second update joins the queue before it runs, and both writes end in one row
    // holding "third".
    QCOMPARE(m->world.storedChats(account).size(), 0);
    notifier.updateChat(changed.copyWith({.lastMessage = u"third"_s}));
    m->world.runQueued();
    const QList<storage::ChatModel> stored = m->world.storedChats(account);
    // Just the updated chat is stored; the other rows from fill are not written along with it.
    QCOMPARE(storedIds(stored), QStringList{id});
    QCOMPARE(stored[0].accountId, account);
    QCOMPARE(stored[0].lastMessage, u"third"_s);
    QCOMPARE(stored[0].unreadCount, 2);
    // The stored flag follows the item, not the list: r2 stays in the regular list here and is
    // stored as pinned.
    QCOMPARE(stored[0].isPinned, pinned);
}

void TstChatListNotifier::updateChatAfterDisposalChangesNothing() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({}, {listedRow(u"r1"_s)});
    notifier.updateChat(listedRow(u"r1"_s).copyWith({.lastMessage = u"queued"_s}));
    // Disposal ends the notifier's work but does not destroy the object, which the container still
    // owns, so its state can be read afterwards.
    notifier.dispose();
    // This state already contains "queued", since updateChat publishes before the write runs.
    // Comparing with it later shows that "late" was ignored.
    const ChatListState before = notifier.state();
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);

    notifier.updateChat(listedRow(u"r1"_s).copyWith({.lastMessage = u"late"_s}));
    m->world.runQueued();

    QCOMPARE(published.count(), 0);
    QCOMPARE(notifier.state(), before);
    // The write queued before the disposal is dropped as well.
    QCOMPARE(m->world.storedChats(m->world.uuidOf(u"ann"_s)).size(), 0);
}

void TstChatListNotifier::updateChatSignedOutStoresNothing() {
    ProbeNotifier& notifier = probe();
    // Without an account id there is no owner to store a row under. The row in memory is still
    // replaced and published; just the write is left out.
    QCOMPARE(notifier._getCurrentUserId(), std::nullopt);
    notifier.fill({}, {listedRow(u"r1"_s)});
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);

    notifier.updateChat(listedRow(u"r1"_s).copyWith({.unreadCount = 5}));
    m->world.runQueued();

    QCOMPARE(published.count(), 1);
    QCOMPARE(notifier.state().regularChats[0].unreadCount, 5);
    // The count takes no account, unlike storedChats, as there is none to ask for here.
    QCOMPARE(m->world.storedChatCount(), 0);
}

void TstChatListNotifier::itemToChatModel_data() {
    QTest::addColumn<ChatItem>("item");
    QTest::addColumn<storage::MessageType>("lastMessageType");
    QTest::addColumn<std::optional<qint64>>("memberCount");
    QTest::addColumn<std::optional<Timestamp>>("lastMessageTime");
    QTest::addColumn<storage::ChatType>("type");

    const Timestamp time = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    ChatItem base = listedRow(u"c1"_s);
    base.lastMessageTime = time;
    // Copies the base row and applies one change to the copy, so the rows of the table do not
    // affect each other.
    auto with = [&base](auto change) {
        ChatItem item = base;
        change(item);
        return item;
    };
    // An absent message kind is stored as text. The member count is absent too: with no server
    // count and no ids memberCount() is 0, and 0 is stored as "unknown" instead of as a number.
    QTest::newRow("no kind: text") << base << storage::MessageType::text << std::optional<qint64>()
                                   << std::optional<Timestamp>(time) << storage::ChatType::private_;
    // The stored form has a smaller answer for this kind: a poll is written as text, so reading it
    // back cannot tell the two apart.
    QTest::newRow("poll: text") << with([](ChatItem& i) { i.lastMessageType = MessageContentType::poll; })
                                << storage::MessageType::text << std::optional<qint64>()
                                << std::optional<Timestamp>(time) << storage::ChatType::private_;
    // The two enums name the same thing differently: photo in the chat list is image in storage.
    QTest::newRow("photo: image, a group") << with([](ChatItem& i) {
        i.lastMessageType = MessageContentType::photo;
        i.type = ChatItemType::group;
    }) << storage::MessageType::image << std::optional<qint64>()
                                           << std::optional<Timestamp>(time) << storage::ChatType::group;
    QTest::newRow("call, a channel") << with([](ChatItem& i) {
        i.lastMessageType = MessageContentType::call;
        i.type = ChatItemType::channel;
    }) << storage::MessageType::call << std::optional<qint64>()
                                     << std::optional<Timestamp>(time) << storage::ChatType::channel;
    // The stored count follows memberCount(): two ids give 2, and in the next row the server's 12
    // is taken as it is.
    QTest::newRow("member ids count") << with([](ChatItem& i) {
        i.memberIds = {u"a"_s, u"b"_s};
    }) << storage::MessageType::text << std::optional<qint64>(2)
                                      << std::optional<Timestamp>(time) << storage::ChatType::private_;
    QTest::newRow("server count") << with([](ChatItem& i) { i.realMemberCount = 12; })
                                  << storage::MessageType::text << std::optional<qint64>(12)
                                  << std::optional<Timestamp>(time) << storage::ChatType::private_;
    // Year 1 means "no time" in the list, and is stored as an absent time, not as a date.
    QTest::newRow("year 1: no time") << with([](ChatItem& i) {
        i.lastMessageTime = *Timestamp::parseIso8601(u"0001-01-01T00:00:00Z");
    }) << storage::MessageType::text << std::optional<qint64>()
                                     << std::optional<Timestamp>() << storage::ChatType::private_;
}

void TstChatListNotifier::itemToChatModel() {
    QFETCH(ChatItem, item);
    QFETCH(storage::MessageType, lastMessageType);
    QFETCH(std::optional<qint64>, memberCount);
    QFETCH(std::optional<Timestamp>, lastMessageTime);
    QFETCH(storage::ChatType, type);
    QVERIFY(m->world.signIn(u"ann"_s));
    // Set on top of each row of the table, so these fields are checked together with every
    // mapping.
    item.targetUserId = u"42"_s;
    item.draft = u"draft"_s;
    item.lastMessageSeq = 17;
    item.isMuted = true;
    // Moves the clock between sign-in and conversion, so an updatedAt taken at sign-in would lag
    // by 5 seconds and fail the last check.
    m->world.auth.env.clock.advance(5s);

    const storage::ChatModel stored = probe()._itemToChatModel(item);

    QCOMPARE(stored.accountId, m->world.uuidOf(u"ann"_s));
    QCOMPARE(stored.id, item.id);
    QCOMPARE(stored.name, item.name);
    QCOMPARE(stored.lastMessageType, lastMessageType);
    QCOMPARE(stored.memberCount, memberCount);
    QCOMPARE(stored.lastMessageTime, lastMessageTime);
    QCOMPARE(stored.type, type);
    QCOMPARE(stored.peerUserId, u"42"_s);
    QCOMPARE(stored.draft, u"draft"_s);
    QCOMPARE(stored.lastMessageSeq, 17);
    QVERIFY(stored.isMuted);
    // The list row has no archive flag or sync position, so the converted model carries the plain
    // starting values: not archived, sequence 0, never synced.
    QVERIFY(!stored.isArchived);
    QCOMPARE(stored.lastSyncedSeq, 0);
    QCOMPARE(stored.lastSyncedAt, std::nullopt);
    QCOMPARE(stored.createdAt, item.createdAt);
    // updatedAt is the moment of conversion, while createdAt is carried over from the item.
    QCOMPARE(stored.updatedAt, m->world.auth.env.clock.now());
}

void TstChatListNotifier::accountChangeDisposesTheNotifier() {
    const qint64 bob = m->world.addAccount(u"bob"_s);
    QVERIFY(m->world.signIn(u"ann"_s));
    // Reads the real provider instead of probe(), so the check covers the provider's own link to
    // the account. QPointer turns null when the object is destroyed, which makes the disposal
    // visible.
    QPointer<ChatListNotifier> first(&m->world.container().read(chatListProvider));
    // Puts a row in the first notifier's list, so that an empty list after the switch proves that
    // nothing was carried over.
    QVERIFY(m->world.auth.await(
        first->createPrivateChatFromServer(std::nullopt, QString::number(bob), u"Bob"_s)));
    QCOMPARE(first->state().regularChats.size(), 1);
    QSignalSpy dropped(&m->world.container(), &ProviderContainer::invalidated);

    // Signs in the second account without signing out first: the switch alone has to drop the
    // notifier.
    QVERIFY(m->world.signIn(u"bea"_s));

    // Gone by the time the sign-in is over, not some time later.
    QVERIFY(first.isNull());
    QVERIFY(!dropped.isEmpty());
    // This read builds a new notifier for the new account. It starts empty and not initialised, as
    // no load has run.
    ChatListNotifier& second = m->world.container().read(chatListProvider);
    QVERIFY(second.state().regularChats.isEmpty());
    QVERIFY(!second.state().isInitialized);

    QPointer<ChatListNotifier> secondPointer(&second);
    m->world.signOut();
    // Signing out drops the notifier as well. The next read, with no account, still gives a usable
    // one with an empty list.
    QVERIFY(secondPointer.isNull());
    QVERIFY(m->world.container().read(chatListProvider).state().allChats().isEmpty());
}

void TstChatListNotifier::privateChatFoundInTheList_data() {
    QTest::addColumn<QString>("userId");
    QTest::newRow("by numeric id") << u"42"_s;
    QTest::newRow("by uuid") << u"uuid-42"_s;
}

// An id may be numeric or a uuid, and either finds the listed private chat. The pinned group comes
// first and carries the same numeric target, so a search that skipped the type check would answer
// with it.
void TstChatListNotifier::privateChatFoundInTheList() {
    QFETCH(QString, userId);
    QVERIFY(m->world.signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    ChatItem group = listedRow(u"g1"_s, true);
    group.type = ChatItemType::group;
    group.targetUserId = u"42"_s;  // not a private chat: never the answer
    ChatItem peer = listedRow(u"p1"_s);
    peer.targetUserId = u"42"_s;
    peer.targetUserUuid = u"uuid-42"_s;
    notifier.fill({group}, {listedRow(u"r1"_s), peer});
    // Requests are counted from this mark on, which leaves out the traffic of signing in.
    const qsizetype mark = m->world.requestMark();

    const std::optional<ChatItem> found =
        m->world.auth.await(notifier.createPrivateChatFromServer(std::nullopt, userId, u"Peer"_s));

    // The listed row comes back unchanged: its name stays "Chat p1", although the call passed
    // "Peer".
    QCOMPARE(found, peer);
    QCOMPARE(m->world.requestsTo("POST", kCreatePath, mark), 0);
    QCOMPARE(idsOf(notifier.state().regularChats), (QStringList{u"r1"_s, u"p1"_s}));
}

void TstChatListNotifier::privateChatCreatedOnTheServer_data() {
    QTest::addColumn<bool>("byUuid");
    QTest::newRow("numeric id: the target user id") << false;
    QTest::newRow("uuid: the target uuid") << true;
}

void TstChatListNotifier::privateChatCreatedOnTheServer() {
    QFETCH(bool, byUuid);
    const qint64 bob = m->world.addAccount(u"bob"_s);
    QVERIFY(m->world.signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({listedRow(u"p1"_s, true)}, {listedRow(u"r1"_s)});
    // The same call takes either form of id. The form decides which target field is filled in the
    // new row; the other stays empty.
    const QString userId = byUuid ? m->world.uuidOf(u"bob"_s) : QString::number(bob);
    const qsizetype mark = m->world.requestMark();

    const std::optional<ChatItem> created = m->world.auth.await(
        notifier.createPrivateChatFromServer(u"http://media/bob.png"_s, userId, u"Bob"_s));

    QVERIFY(created);
    QCOMPARE(m->world.requestsTo("POST", kCreatePath, mark), 1);
    const QList<QJsonObject> chats = m->world.service().store().chats();
    QCOMPARE(chats.size(), 1);
    // The row's id is the server's uuid for the chat, not its numeric id.
    QCOMPARE(created->id, chats[0].value(u"uuid").toString());
    // Name and avatar come from the caller's arguments, while the creation time comes from the
    // server's record.
    QCOMPARE(created->name, u"Bob"_s);
    QCOMPARE(created->avatar, u"http://media/bob.png"_s);
    QCOMPARE(created->type, ChatItemType::private_);
    QCOMPARE(created->unreadCount, 0);
    QCOMPARE(created->createdAt, *Timestamp::parseIso8601(chats[0].value(u"created_at").toString()));
    QCOMPARE(created->targetUserId, byUuid ? std::nullopt : std::optional<QString>(userId));
    QCOMPARE(created->targetUserUuid, byUuid ? std::optional<QString>(userId) : std::nullopt);
    // A new chat goes to the front of the regular list, before r1, and leaves the pinned list
    // alone.
    QCOMPARE(idsOf(notifier.state().regularChats), (QStringList{created->id, u"r1"_s}));
    QCOMPARE(idsOf(notifier.state().pinnedChats), QStringList{u"p1"_s});
    // The new chat has to be subscribed at creation, or its realtime messages would not be asked
    // for.
    QVERIFY(m->world.container().read(webSocketServiceProvider).subscribedChatIds().contains(created->id));

    // The chat is listed now: the next call answers the row without the server.
    const std::optional<ChatItem> again =
        m->world.auth.await(notifier.createPrivateChatFromServer(std::nullopt, userId, u"Bob"_s));
    // This call passes no avatar, yet the answer still has the first one, because the row is
    // returned from the list. The lookup works by the target field filled above, and the request
    // count from the same mark stays 1.
    QCOMPARE(again, created);
    QCOMPARE(m->world.requestsTo("POST", kCreatePath, mark), 1);
}

void TstChatListNotifier::privateChatAlreadyListedByTheServer() {
    const qint64 bob = m->world.addAccount(u"bob"_s);
    QVERIFY(m->world.signIn(u"ann"_s));
    // The server gets the chat before the client asks for it. Ann is already signed in at this
    // point; her account is named again for the number that the member list needs.
    const QString chatId = m->world.addChat(1, {{m->world.addAccount(u"ann"_s), 1}, {bob, 1}});
    const QString uuid = m->world.service().store().chat(chatId.toLongLong()).value(u"uuid").toString();
    ProbeNotifier& notifier = probe();
    // The realtime connection announced the chat before the peer's target was known.
    ChatItem announced = listedRow(uuid);
    // The announced row has no target ids, so the search by peer misses it, and the match has to
    // be made by chat id after the server has answered.
    notifier.fill({}, {listedRow(u"r1"_s), announced});

    const std::optional<ChatItem> result = m->world.auth.await(
        notifier.createPrivateChatFromServer(std::nullopt, QString::number(bob), u"Bob"_s));

    // The listed row is returned as it stands, not rebuilt from the arguments, and it is neither
    // duplicated nor moved to the front. The chat is subscribed even though no row was added.
    QCOMPARE(result, announced);
    QCOMPARE(idsOf(notifier.state().regularChats), (QStringList{u"r1"_s, uuid}));
    QVERIFY(m->world.container().read(webSocketServiceProvider).subscribedChatIds().contains(uuid));
}

void TstChatListNotifier::privateChatNotCreated_data() {
    QTest::addColumn<bool>("transport");
    QTest::newRow("refused") << false;
    QTest::newRow("unreachable") << true;
}

void TstChatListNotifier::privateChatNotCreated() {
    QFETCH(bool, transport);
    const qint64 bob = m->world.addAccount(u"bob"_s);
    QVERIFY(m->world.signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({}, {listedRow(u"r1"_s)});
    if (transport) {
        m->world.service().scriptDrop(kCreatePath, 5);
    } else {
        m->world.service().scriptCode(kCreatePath, 403, u"not allowed"_s);
    }
    // Created after fill, so that a count of 0 means the failed attempt published nothing, not
    // even an error.
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);

    // The client's retries wait on the virtual clock.
    const auto pending =
        startTask(notifier.createPrivateChatFromServer(std::nullopt, QString::number(bob), u"Bob"_s));
    QVERIFY(m->world.auth.advanceUntil([&pending] { return pending->done(); }, 120s));

    // QVERIFY above returns from the test if the task is unfinished, so the value is present when
    // it is dereferenced. Both failures reach the caller as nullopt, with no way to tell a refusal
    // from a lost connection.
    QCOMPARE(*pending->value, std::nullopt);
    QCOMPARE(published.count(), 0);
    QCOMPARE(idsOf(notifier.state().regularChats), QStringList{u"r1"_s});
}

void TstChatListNotifier::activeChatAndReset() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    ChatItem mentioned = listedRow(u"r2"_s).copyWith({.hasMention = true, .unreadCount = 3});
    notifier.fill({}, {listedRow(u"r1"_s), mentioned});

    // Opening a chat clears its mention mark but not its unread count, which stays 3. The changed
    // row is queued for storage like any other update, and r1 is not written.
    notifier.setActiveChatId(u"r2"_s);
    QCOMPARE(notifier.activeChatId(), u"r2"_s);
    QVERIFY(!notifier._findChatById(u"r2"_s)->hasMention);
    QCOMPARE(notifier._findChatById(u"r2"_s)->unreadCount, 3);
    m->world.runQueued();
    QCOMPARE(storedIds(m->world.storedChats(m->world.uuidOf(u"ann"_s))), QStringList{u"r2"_s});

    QSignalSpy published(&notifier, &NotifierBase::stateChanged);
    notifier.reset();
    QCOMPARE(published.count(), 1);
    QCOMPARE(notifier.activeChatId(), std::nullopt);
    ChatListState initial;
    // Reset returns the other fields to their defaults, isInitialized included, but the revision
    // goes on counting. It is copied over so that the comparison rests on those other fields.
    initial.revision = notifier.state().revision;
    QCOMPARE(notifier.state(), initial);

    // After disposal reset leaves the state alone.
    notifier.fill({}, {listedRow(u"r1"_s)});
    notifier.dispose();
    notifier.reset();
    QCOMPARE(notifier.state().regularChats.size(), 1);
}

// The test class is declared in a header, so its meta-object code comes from the moc_ file
// included below, not from a .moc file as for a class declared in a .cpp.
ZUVARO_TEST_MAIN(TstChatListNotifier)

#include "moc_tst_chat_list_state.cpp"
