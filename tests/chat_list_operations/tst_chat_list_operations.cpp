// The chat list's operations over the signed-in session and the service double: what each
// puts into the list, what it asks of the server, and what comes back on a refusal.
#include "tests/support/chat_state_world.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/chat/providers/message_anonymous_sends.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A notifier whose rows a test can lay out.
class ProbeNotifier : public ChatListNotifier {
public:
    using ChatListNotifier::_findChatById;
    using ChatListNotifier::ChatListNotifier;
    // Replaces both lists in a single publish and marks the state initialized, so a test can start
    // from rows of its own. It only publishes: nothing here puts the rows on the server double or
    // in the store, so a test that needs them there has to arrange it separately.
    void fill(const QList<ChatItem>& pinned, const QList<ChatItem>& regular) {
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    }
};

// The name is derived from the id, so rowFor("c1") is called "Chat c1", and the times are fixed,
// so two calls with the same arguments give equal rows. The pinned flag only marks the row; the
// caller must also pass it in the matching list of fill(). The type keeps its default, which the
// rename test relies on for its private rows.
ChatItem rowFor(const QString& id, bool pinned = false) {
    ChatItem item;
    item.id = id;
    item.name = u"Chat "_s + id;
    item.isPinned = pinned;
    item.lastMessage = u"first"_s;
    item.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return item;
}

// The slot a running task leaves its result in. It stays empty until the task has finished, so a
// test can tell "still waiting" from any real result, including a failed one.
template <typename T>
struct Started {
    std::optional<T> value;
};

// Runs a task without awaiting it, for tests that must look at the state while the server has not
// answered. A QCoro task runs at once up to its first suspension, so whatever it does before then
// has already happened when this returns. The result arrives later, while the event loop turns.
template <typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T>&& task) {
    auto started = std::make_shared<Started<T>>();
    // The continuation holds its own reference to the slot, so writing the result stays valid even
    // if the test has returned and let go of its copy.
    auto keep =
        std::make_shared<QCoro::Task<void>>(task.then([started](T value) { started->value = value; }));
    Q_UNUSED(keep);
    return started;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function, and around each data row of
// createGroupAndChannel, so every case gets a new world, container and notifier. The tests lay out
// rows with fill(), call one operation, then compare the notifier's state with the requests the
// double recorded since a mark.
class TstChatListOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void privateChatForAListedPeerAsksNothing();
    void createGroupAndChannel_data();
    void createGroupAndChannel();
    void createReturnsAListedRowAndSubscribes();
    void refusedCreateGivesTheText();
    void joinWithAndWithoutApproval();
    void leaveAndHide();
    void deleteChatDeletesOnlyAfterTheServerAgreed();
    void refusedDeleteRestoresTheRowAndHistory();
    void togglesAreOptimisticAndRollBack();
    void toggleAfterTimeoutIsNotRepeated();
    void markAsReadAndPreviews();
    void renamePrivateRows();
    void memberSearchSignedOutAsksNothing();

private:
    ProbeNotifier& probe();
    QString groupWithAnn();

    std::unique_ptr<ChatStateWorld> m_world;
    // Tells whether this world's container already has the ProbeNotifier override. It belongs to
    // the container, so init() clears it whenever it makes a new world.
    bool m_overridden = false;
    qint64 m_ann = 0;
};

// English is set because several tests compare literal texts such as "Pin action failed". The
// account ann is created but not signed in: tests add their chats first and then sign in, and the
// member search test depends on nobody being signed in.
void TstChatListOperations::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_overridden = false;
    m_world = std::make_unique<ChatStateWorld>();
    QVERIFY(m_world->start());
    m_ann = m_world->addAccount(u"ann"_s);
}

// Qt Test runs this after a failed check too, so a language chosen by a data row cannot leak into
// the next case. The world is torn down before the language changes.
void TstChatListOperations::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Gives the chat list notifier of the current world as a ProbeNotifier. The override has to be in
// place before anything reads chatListProvider in this container, and the tests call this after
// signIn(), so the factory runs with ann's session present.
ProbeNotifier& TstChatListOperations::probe() {
    ProviderContainer& container = m_world->container();
    if (!m_overridden) {
        m_overridden = true;
        container.overrideProvider(chatListProvider,
                                   [](ProviderContainer& c) -> std::unique_ptr<ChatListNotifier> {
                                       c.read(signedInUuidProvider);
                                       return std::make_unique<ProbeNotifier>(
                                           c.read(chatServiceProvider), c.read(webSocketServiceProvider), c);
                                   });
    }
    // The static cast holds only because the override above makes the provider build a
    // ProbeNotifier. With an ordinary ChatListNotifier behind the provider, the cast would be
    // undefined behaviour.
    return static_cast<ProbeNotifier&>(container.read(chatListProvider));
}

// Creates a chat of type 2, the number a group is created with, and returns the key that rows and
// request paths use for it. Each call makes a separate chat, so leaveAndHide() can call it twice
// and get two groups with the same name. It needs no signed-in session.
QString TstChatListOperations::groupWithAnn() {
    return m_world->addChat(2, {{m_ann, 3}}, QJsonObject{{u"name"_s, u"Team"_s}});
}

// The peer argument is matched against both targetUserId and targetUserUuid, and in both lists:
// "501" finds the regular row c1 by id, "uuid-zed" finds the pinned row c2 by uuid. The listed row
// comes back unchanged, so the name "Z" passed along is not applied to it.
void TstChatListOperations::privateChatForAListedPeerAsksNothing() {
    const qint64 bob = m_world->addAccount(u"bob"_s);
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    ChatItem byId = rowFor(u"c1"_s);
    byId.targetUserId = u"501"_s;
    ChatItem byUuid = rowFor(u"c2"_s, true);
    byUuid.targetUserUuid = u"uuid-zed"_s;
    notifier.fill({byUuid}, {byId});
    const qsizetype mark = m_world->requestMark();
    QCOMPARE(m_world->auth.await(notifier.createPrivateChatFromServer(std::nullopt, u"501"_s, u"Z"_s)), byId);
    QCOMPARE(m_world->auth.await(notifier.createPrivateChatFromServer(std::nullopt, u"uuid-zed"_s, u"Z"_s)),
             byUuid);
    // Counting from the mark leaves out requests made during sign-in. Zero here shows that both
    // answers came from the list; the create that follows is the first one allowed to reach the
    // server.
    QCOMPARE(m_world->requestsTo("POST", u"/api/v1/chat/create"_s, mark), 0);
    // A new peer named by uuid: the id holding "-" is kept as the peer's uuid.
    const std::optional<ChatItem> created =
        m_world->auth.await(notifier.createPrivateChatFromServer(std::nullopt, u"uuid-bob"_s, u"Bob"_s));
    QVERIFY(created);
    QCOMPARE(created->targetUserUuid, std::optional<QString>(u"uuid-bob"_s));
    QCOMPARE(created->targetUserId, std::nullopt);
    QCOMPARE(idsOf(notifier.state().regularChats).constFirst(), created->id);
    Q_UNUSED(bob);
}

void TstChatListOperations::createGroupAndChannel_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("preview");
    QTest::newRow("group en") << AppLanguage::en << true << u"Group created"_s;
    QTest::newRow("group zh-CN") << AppLanguage::zhCN << true << u"群组已创建"_s;
    QTest::newRow("group zh-TW") << AppLanguage::zhTW << true << u"群組已建立"_s;
    QTest::newRow("channel en") << AppLanguage::en << false << u"Channel created"_s;
    QTest::newRow("channel zh-CN") << AppLanguage::zhCN << false << u"频道已创建"_s;
    QTest::newRow("channel zh-TW") << AppLanguage::zhTW << false << u"頻道已建立"_s;
}

// The preview of a new chat is a client text in the language current at creation, so the language
// is switched after signing in and before the create call. One body serves both kinds, with the
// group flag choosing the call and the expected values.
void TstChatListOperations::createGroupAndChannel() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, group);
    QFETCH(QString, preview);
    const qint64 bob = m_world->addAccount(u"bob"_s);
    QVERIFY(m_world->signIn(u"ann"_s));
    AppLocalizations::setCurrentLanguage(language);
    ProbeNotifier& notifier = probe();
    const ChatListNotifier::CreateChatResult result =
        group ? m_world->auth.await(
                    notifier.createGroupFromServer(u"Team"_s, {QString::number(bob)}, std::nullopt, false))
              : m_world->auth.await(
                    notifier.createChannelFromServer(u"News"_s, u"daily"_s, std::nullopt, true));
    QVERIFY(result.ok());
    QVERIFY(result.chat);
    QCOMPARE(result.chat->lastMessage, std::optional<QString>(preview));
    QCOMPARE(result.chat->type, group ? ChatItemType::group : ChatItemType::channel);
    // The two kinds fill memberIds differently: a group lists the invited ids, here just bob's
    // number, while a channel holds the literal "me".
    QCOMPARE(result.chat->memberIds, group ? QStringList{QString::number(bob)} : QStringList{u"me"_s});
    if (!group)
        QCOMPARE(result.chat->description, std::optional<QString>(u"daily"_s));
    // value(0) gives an empty string for an empty list, so a missing row fails the comparison
    // instead of hitting an out-of-range access.
    QCOMPARE(idsOf(notifier.state().regularChats).value(0), result.chat->id);
    // The row is keyed by the chat's uuid, not its number.
    QVERIFY(result.chat->id.contains(u'-'));
    const QJsonObject body = m_world->service().requestsTo(u"/api/v1/chat/create"_s).constLast().jsonObject();
    QCOMPARE(body.value(u"type").toInt(), group ? 2 : 3);
}

// When the created chat is already listed, the listed row wins. The match is by uuid, not by the
// number 77, and the name stays "Chat uuid-listed" rather than "Server name" or "Team". No second
// row appears.
void TstChatListOperations::createReturnsAListedRowAndSubscribes() {
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    // The double names a new chat's uuid itself; answer with a chat the list already holds.
    m_world->service().registerRoute("POST", u"/api/v1/chat/create"_s, [](const testing::FakeRequest&) {
        return testing::FakeReply::ok(QJsonObject{
            {u"id"_s, 77}, {u"uuid"_s, u"uuid-listed"_s}, {u"type"_s, 2}, {u"name"_s, u"Server name"_s}});
    });
    notifier.fill({}, {rowFor(u"uuid-listed"_s)});
    const ChatListNotifier::CreateChatResult result =
        m_world->auth.await(notifier.createGroupFromServer(u"Team"_s, {}, std::nullopt, false));
    QCOMPARE(result.chat->name, u"Chat uuid-listed"_s);
    QCOMPARE(idsOf(notifier.state().regularChats), QStringList{u"uuid-listed"_s});
    // The subscribe frame travels over the realtime connection, so it is polled for while the
    // event loop runs instead of being expected as soon as the create call returns.
    QTRY_VERIFY(!m_world->service().realtime().receivedFrames(u"subscribe"_s).isEmpty());
}

// Covers both sources of the error text. A refusal that carries a text passes it on as it is,
// "name required"; a 500 without one falls back to the client's own text for the operation.
// Neither attempt may leave a row behind.
void TstChatListOperations::refusedCreateGivesTheText() {
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    // A group needs a name: the double refuses with its own text.
    const ChatListNotifier::CreateChatResult group =
        m_world->auth.await(notifier.createGroupFromServer(u""_s, {}, std::nullopt, false));
    QVERIFY(!group.ok());
    QCOMPARE(group.error, std::optional<QString>(u"name required"_s));
    m_world->service().scriptCode(u"/api/v1/chat/create"_s, 500, QString());
    const ChatListNotifier::CreateChatResult channel =
        m_world->auth.await(notifier.createChannelFromServer(u"News"_s, std::nullopt, std::nullopt, false));
    QCOMPARE(channel.error, std::optional<QString>(u"Failed to create channel"_s));
    QVERIFY(notifier.state().regularChats.isEmpty());
}

// A join has three outcomes here. The guarded chat gives success with requiresApproval set but no
// row, since ann is not a member yet; the open chat gives success and a row; joining the open chat
// again is refused with the server's text.
void TstChatListOperations::joinWithAndWithoutApproval() {
    const qint64 owner = m_world->addAccount(u"olga"_s);
    const QString open = m_world->addChat(2, {{owner, 3}}, {{u"name"_s, u"Open"_s}, {u"is_public"_s, true}});
    const QString guarded = m_world->addChat(
        2, {{owner, 3}}, {{u"name"_s, u"Guarded"_s}, {u"is_public"_s, true}, {u"join_approval"_s, true}});
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({}, {});

    const qsizetype mark = m_world->requestMark();
    const ChatListNotifier::JoinChatResult pending =
        m_world->auth.await(notifier.joinChatFromServer(guarded));
    QVERIFY(pending.success);
    QVERIFY(pending.requiresApproval);
    QCOMPARE(pending.message, std::optional<QString>(u"join request sent"_s));
    QVERIFY(notifier.state().regularChats.isEmpty());
    // Waiting for approval must not trigger a request for the chat's details either, as there is
    // no row to build from them.
    QCOMPARE(m_world->requestsTo("GET", u"/api/v1/chat/"_s + guarded, mark), 0);

    const ChatListNotifier::JoinChatResult joined = m_world->auth.await(notifier.joinChatFromServer(open));
    QVERIFY(joined.success);
    QVERIFY(!joined.requiresApproval);
    QCOMPARE(joined.message, std::nullopt);
    QCOMPARE(idsOf(notifier.state().regularChats), QStringList{open});
    QCOMPARE(notifier.state().regularChats[0].name, u"Open"_s);
    // The refresh that follows leaves one row for the chat.
    QTRY_VERIFY(m_world->requestsTo("GET", u"/api/v1/chat/list"_s, mark) >= 1);
    // The condition is never true, so this simply lets 600 ms pass, giving the refresh time to be
    // answered and merged before the rows are counted. Its result is ignored because it is
    // expected to run out.
    m_world->auth.advanceUntil([] { return false; }, 600ms);
    // Both lists are summed, so a duplicate shows up whichever list the refresh put it in.
    QCOMPARE(notifier.state().regularChats.size() + notifier.state().pinnedChats.size(), 1);

    const ChatListNotifier::JoinChatResult again = m_world->auth.await(notifier.joinChatFromServer(open));
    QVERIFY(!again.success);
    QCOMPARE(again.error, std::optional<QString>(u"already a member"_s));
}

// The row "404" exists only in the list and has no chat behind it on the double, which therefore
// answers "chat not found" to both operations. Accepted calls take out their own row, leaving
// "404" alone; the refused ones must keep it.
void TstChatListOperations::leaveAndHide() {
    const QString team = groupWithAnn();
    const QString other = groupWithAnn();
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({}, {rowFor(team), rowFor(other), rowFor(u"404"_s)});
    QCOMPARE(m_world->auth.await(notifier.leaveChatFromServer(team)),
             (ChatListNotifier::LeaveChatResult{true, {}}));
    QVERIFY(m_world->auth.await(notifier.hideChatFromServer(other)));
    QCOMPARE(idsOf(notifier.state().regularChats), QStringList{u"404"_s});
    // Refusals leave the list alone.
    const ChatListNotifier::LeaveChatResult refused =
        m_world->auth.await(notifier.leaveChatFromServer(u"404"_s));
    QVERIFY(!refused.success);
    QCOMPARE(refused.error, std::optional<QString>(u"chat not found"_s));
    QVERIFY(!m_world->auth.await(notifier.hideChatFromServer(u"404"_s)));
    QCOMPARE(idsOf(notifier.state().regularChats), QStringList{u"404"_s});
}

void TstChatListOperations::deleteChatDeletesOnlyAfterTheServerAgreed() {
    const QString team = groupWithAnn();
    QVERIFY(m_world->signIn(u"ann"_s));
    const QString account = m_world->uuidOf(u"ann"_s);
    ProbeNotifier& notifier = probe();
    notifier.fill({}, {rowFor(u"a"_s), rowFor(team), rowFor(u"b"_s)});
    // fill() only publishes state, so the row also goes through updateChat() and the queue is run.
    // This comes ahead of the final check that no chat of the account remains in the store.
    notifier.updateChat(rowFor(team));
    m_world->runQueued();
    storeHistory(m_world->container(), account, team);
    // A row of the chat sent anonymously and not yet delivered: its record goes with the history.
    const QString anonymousKey = AnonymousSendStore::storageKey(account, team);
    AnonymousSendStore(&m_world->auth.preferences(), account, team).add(u"local-1"_s);
    m_world->service().scriptHoldAnswer(u"/api/v1/chat/{id}/hide"_s);
    // The task is started rather than awaited, because its answer is held and awaiting it would
    // not return. On the server side, deleting a chat is a request to its hide route.
    auto outcome = start(notifier.deleteChat(team));
    // Out at once, but nothing deleted while the server has not answered.
    QCOMPARE(idsOf(notifier.state().regularChats), (QStringList{u"a"_s, u"b"_s}));
    // The store checks below mean something only once the request has reached the double. Before
    // that, an unchanged history would not show that the notifier waits for the answer.
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    QCOMPARE(storedMessages(m_world->container(), account, team), 1);
    QVERIFY(m_world->auth.preferences().contains(anonymousKey));
    m_world->service().releaseHeldAnswers();
    QTRY_VERIFY(outcome->value);
    QCOMPARE(*outcome->value, (ChatListNotifier::DeleteChatOutcome{true, {}}));
    QCOMPARE(storedMessages(m_world->container(), account, team), 0);
    QVERIFY(AnonymousSendStore(&m_world->auth.preferences(), account, team).ids().isEmpty());
    QVERIFY(m_world->storedChats(account).isEmpty());
}

// The double has no chat "404", so the hide request behind deleteChat() is refused. The row must
// return to its old place, between "a" and "b" and not at the head, with its stored message and
// its anonymous send record intact. The refusal is final: exactly one hide request is made.
void TstChatListOperations::refusedDeleteRestoresTheRowAndHistory() {
    QVERIFY(m_world->signIn(u"ann"_s));
    const QString account = m_world->uuidOf(u"ann"_s);
    ProbeNotifier& notifier = probe();
    notifier.fill({rowFor(u"p"_s, true)}, {rowFor(u"a"_s), rowFor(u"404"_s), rowFor(u"b"_s)});
    storeHistory(m_world->container(), account, u"404"_s);
    AnonymousSendStore(&m_world->auth.preferences(), account, u"404"_s).add(u"local-1"_s);
    const ChatListNotifier::DeleteChatOutcome outcome = m_world->auth.await(notifier.deleteChat(u"404"_s));
    QVERIFY(!outcome.done);
    QCOMPARE(outcome.error, std::optional<QString>(u"chat not found"_s));
    QCOMPARE(idsOf(notifier.state().regularChats), (QStringList{u"a"_s, u"404"_s, u"b"_s}));
    QCOMPARE(storedMessages(m_world->container(), account, u"404"_s), 1);
    QCOMPARE(AnonymousSendStore(&m_world->auth.preferences(), account, u"404"_s).ids(),
             QStringList{u"local-1"_s});
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/chat/404/hide"_s).size(), 1);
}

// Follows one row through accepted toggles and then refused ones. It starts regular with 3 unread
// and a mention; after the accepted calls it is pinned, read and muted, and those values are what
// each later refusal has to restore.
void TstChatListOperations::togglesAreOptimisticAndRollBack() {
    const QString team = groupWithAnn();
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    ChatItem unread = rowFor(team);
    unread.unreadCount = 3;
    unread.hasMention = true;
    notifier.fill({rowFor(u"p"_s, true)}, {rowFor(u"r"_s), unread});

    // Accepted: the pin moves the row to the head of the pinned chats.
    QCOMPARE(m_world->auth.await(notifier.togglePin(team)), std::nullopt);
    QCOMPARE(idsOf(notifier.state().pinnedChats), (QStringList{team, u"p"_s}));
    m_world->auth.await(notifier.toggleUnread(team));
    // With 3 unread, toggling means reading: the count drops to 0 and the mention flag is cleared
    // with it.
    QCOMPARE(notifier._findChatById(team)->unreadCount, 0);
    QCOMPARE(notifier._findChatById(team)->hasMention, false);
    m_world->auth.await(notifier.toggleMute(team));
    QVERIFY(notifier._findChatById(team)->isMuted);

    // Refused: the row as it was, at the head of the list it came from, and the pin's text.
    m_world->service().scriptCode(u"/api/v1/chat/{id}/pin"_s, 403, u"no"_s);
    // The spy is created after the refusal is scripted, so it counts only what this togglePin()
    // publishes: the optimistic change, then the rollback. A single publish would mean that one of
    // the two was not shown.
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);
    QCOMPARE(m_world->auth.await(notifier.togglePin(team)), std::optional<QString>(u"no"_s));
    QVERIFY(published.count() >= 2);  // the optimistic change was shown first
    QCOMPARE(idsOf(notifier.state().pinnedChats), (QStringList{team, u"p"_s}));
    m_world->service().scriptCode(u"/api/v1/chat/{id}/pin"_s, 500, QString());
    QCOMPARE(m_world->auth.await(notifier.togglePin(team)), std::optional<QString>(u"Pin action failed"_s));
    // A refused mute or unread toggle is checked through the row alone, unlike the pin, whose
    // error text is returned. The row was muted with 0 unread, so it must end that way again.
    m_world->service().scriptCode(u"/api/v1/chat/{id}/mute-chat"_s, 403, u"no"_s);
    m_world->auth.await(notifier.toggleMute(team));
    QVERIFY(notifier._findChatById(team)->isMuted);
    m_world->service().scriptCode(u"/api/v1/chat/{id}/toggle-unread"_s, 403, u"no"_s);
    m_world->auth.await(notifier.toggleUnread(team));
    QCOMPARE(notifier._findChatById(team)->unreadCount, 0);
    // An unlisted chat asks nothing.
    const qsizetype mark = m_world->requestMark();
    m_world->auth.await(notifier.toggleMute(u"nowhere"_s));
    QCOMPARE(m_world->requestsTo("POST", u"/api/v1/chat/nowhere/mute-chat"_s, mark), 0);
}

// Sending a toggle twice is not harmless: the double has already muted the chat when the answer
// goes missing, so a repeated request would unmute it. Hence exactly one request is expected, even
// though the client sees a failure.
void TstChatListOperations::toggleAfterTimeoutIsNotRepeated() {
    const QString team = groupWithAnn();
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    notifier.fill({}, {rowFor(team)});
    // The double mutes the chat, then its answer never comes within the client's time-out.
    m_world->service().scriptHoldAnswer(u"/api/v1/chat/{id}/mute-chat"_s);
    // The flag is shared with the continuation, so it stays valid even if a failed check ends the
    // test while the call is still pending.
    auto done = std::make_shared<bool>(false);
    auto task = std::make_shared<QCoro::Task<void>>(notifier.toggleMute(team).then([done] { *done = true; }));
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    QVERIFY(notifier._findChatById(team)->isMuted);
    // Moves time on in steps of 1 s, up to 120 s, until the client gives up waiting. The double's
    // answer stays held throughout, so only the time-out can finish the call.
    QVERIFY(m_world->auth.advanceUntil([&] { return *done; }, 120s, 1s));
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/chat/"_s + team + u"/mute-chat"_s).size(), 1);
    QVERIFY(!notifier._findChatById(team)->isMuted);  // reported as a failure, rolled back
}

// markAsRead() clears the count and the mention at once and sends its request afterwards, which is
// why the row is compared directly and the request is polled for. The second half checks how
// updateLastMessage() builds the preview and moves the row.
void TstChatListOperations::markAsReadAndPreviews() {
    const QString team = groupWithAnn();
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    ChatItem row = rowFor(team);
    row.unreadCount = 4;
    row.hasMention = true;
    notifier.fill({}, {rowFor(u"r"_s), row});
    const qsizetype mark = m_world->requestMark();
    notifier.markAsRead(team);
    QCOMPARE(notifier._findChatById(team)->unreadCount, 0);
    QVERIFY(!notifier._findChatById(team)->hasMention);
    QTRY_COMPARE(m_world->requestsTo("POST", u"/api/v1/message/read"_s, mark), 1);

    // A file message keeps its type but drops the media url from the preview. The row was second,
    // after "r", and must now lead the regular list.
    notifier.updateLastMessage(team, u"report.pdf"_s, false, u"/uploads/report.pdf"_s,
                               MessageContentType::file);
    ChatItem updated = *notifier._findChatById(team);
    QCOMPARE(idsOf(notifier.state().regularChats).constFirst(), team);
    QCOMPARE(updated.lastMessageMediaUrl, std::nullopt);
    QVERIFY(updated.isSentByMe);
    QCOMPARE(updated.lastMessageType, std::optional<MessageContentType>(MessageContentType::file));
    // The true flag marks a burn-after-reading message, so the text "a secret" must not reach the
    // list and the placeholder stands in for it. The url stays because this is a photo, unlike the
    // file above.
    notifier.updateLastMessage(u"r"_s, u"a secret"_s, true, u"/uploads/p.png"_s, MessageContentType::photo);
    updated = *notifier._findChatById(u"r"_s);
    QCOMPARE(updated.lastMessage, std::optional<QString>(u"[Burn after reading]"_s));
    QCOMPARE(updated.lastMessageMediaUrl, std::optional<QString>(u"/uploads/p.png"_s));
}

// The peer's uuid is matched against targetUserUuid (c1) and targetUserId (c2), across the regular
// and pinned lists. The group c3 carries the same uuid but keeps its name, because only private
// rows are renamed.
void TstChatListOperations::renamePrivateRows() {
    QVERIFY(m_world->signIn(u"ann"_s));
    ProbeNotifier& notifier = probe();
    ChatItem byUuid = rowFor(u"c1"_s);
    byUuid.targetUserUuid = u"uuid-bob"_s;
    ChatItem byId = rowFor(u"c2"_s, true);
    byId.targetUserId = u"uuid-bob"_s;
    ChatItem group = rowFor(u"c3"_s);
    group.type = ChatItemType::group;
    group.targetUserUuid = u"uuid-bob"_s;
    notifier.fill({byId}, {byUuid, group});
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);
    // The surrounding spaces are trimmed, giving "Bobby", and both rows change in one publish
    // rather than one each.
    notifier.updatePrivateChatDisplayName(u"  Bobby  "_s, u"uuid-bob"_s);
    QCOMPARE(published.count(), 1);
    QCOMPARE(notifier._findChatById(u"c1"_s)->name, u"Bobby"_s);
    QCOMPARE(notifier._findChatById(u"c2"_s)->name, u"Bobby"_s);
    QCOMPARE(notifier._findChatById(u"c3"_s)->name, u"Chat c3"_s);
    // This name is blank once trimmed, so the call does nothing: the publish count stays at 1.
    notifier.updatePrivateChatDisplayName(u"   "_s, u"uuid-bob"_s);
    QCOMPARE(published.count(), 1);
    m_world->runQueued();
    // Only the two renamed rows are written to the store; the untouched group is not.
    QCOMPARE(m_world->storedChats(m_world->uuidOf(u"ann"_s)).size(), 2);
}

// Nobody signs in here, so the search provider must settle at once on an empty result instead of
// staying in a loading state or asking the server.
void TstChatListOperations::memberSearchSignedOutAsksNothing() {
    const QString team = groupWithAnn();
    ProviderContainer& container = m_world->container();
    const qsizetype mark = m_world->requestMark();
    ChatMemberSearchNotifier& signedOut =
        container.read(chatMemberSearchProvider(ChatMemberSearchKey{team, u"a"_s}));
    QVERIFY(signedOut.state().hasValue());
    QVERIFY(signedOut.state().value && signedOut.state().value->isEmpty());
    // Running the queue first gives a request that was merely scheduled the chance to go out, so
    // the zero below also covers deferred work.
    m_world->runQueued();
    QCOMPARE(m_world->requestsTo("GET", u"/api/v1/chat/"_s + team + u"/members/search"_s, mark), 0);
}

// The guiless main creates a QCoreApplication, which is enough for the event loop that the polling
// checks need and requires no display.
QTEST_GUILESS_MAIN(TstChatListOperations)
#include "tst_chat_list_operations.moc"
