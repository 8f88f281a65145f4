// The chat list's main realtime road over the service double: a real sign-in, a real WebSocket,
// a real SQLite file, the virtual clock, and recorders on the notification and audio channels.
#include "tests/chat_list_realtime/realtime_world.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_chat_list_serving.h"
#include "tests/support/message_store_flush.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::ChatItem;
using app::ChatListNotifier;

// The protected steps the tests drive directly.
class RoadProbe : public ChatListNotifier {
public:
    using ChatListNotifier::_prefetchMissedMessages;
    using ChatListNotifier::ChatListNotifier;

    // Hands a message over without JSON, socket or waiting, which lets a test feed hundreds of
    // them quickly.
    void _handleNewMessagePublic(const app::Message& message) { _handleNewMessage(message); }

    // Puts the given rows in place of the listed ones, in the order given, and marks the list as
    // initialised. The other fields of the state stay as they were.
    void fill(const QList<ChatItem>& pinned, const QList<ChatItem>& regular) {
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    }
};

// Qt Test runs init() and cleanup() around each test function and, for a data-driven one, around
// each row. So every row starts with a new world and three fresh chats, and nothing a row changes
// in its world reaches the next.
class TstChatListRealtime : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RealtimeWorld> w;

    // The cast holds only because init() overrides the list's provider to build a RoadProbe.
    // Without that override the object would be a plain ChatListNotifier and the cast undefined
    // behaviour.
    RoadProbe& probe() { return static_cast<RoadProbe&>(w->list()); }
    // Gives a copy of the row, so a row fetched before a push keeps the old values for comparison.
    // An id that isn't listed gives a default ChatItem instead of a failure; use order() to ask
    // whether a chat is there.
    ChatItem row(const QString& id) const {
        const std::optional<ChatItem> found = [&]() -> std::optional<ChatItem> {
            for (const ChatItem& item : w->list().state().allChats()) {
                if (item.id == id) {
                    return item;
                }
            }
            return std::nullopt;
        }();
        return found.value_or(ChatItem{});
    }
    // The ids in the sequence of allChats(); the tests read its first entry as the top of the
    // list.
    QStringList order() const {
        QStringList ids;
        for (const ChatItem& item : w->list().state().allChats()) {
            ids.append(item.id);
        }
        return ids;
    }
    void setLanguage(app::AppLanguage language) { app::AppLocalizations::setCurrentLanguage(language); }
    // The notification settings as the settings screen saves them.
    void changeSoundSettings(const app::NotificationSoundSettingsChange& change) {
        // A saved change gives nullopt. QCOMPARE returns only from this helper when it fails: the
        // failure is recorded, but the calling test runs on.
        app::NotificationSoundService& sounds = w->container().read(app::notificationSoundServiceProvider);
        QCOMPARE(QCoro::waitFor(sounds.saveSettings(sounds.state().copyWith(change))), std::nullopt);
    }

private Q_SLOTS:
    void init() {
        setLanguage(app::AppLanguage::en);
        w = std::make_unique<RealtimeWorld>();
        // start() calls this after signing in and before it first watches the list, the last
        // moment at which the override can still decide which notifier is built.
        w->beforeList = [](ProviderContainer& container) {
            container.overrideProvider(app::chatListProvider, [](ProviderContainer& c) {
                c.read(app::signedInUuidProvider);
                return std::unique_ptr<ChatListNotifier>(std::make_unique<RoadProbe>(
                    c.read(app::chatServiceProvider), c.read(app::webSocketServiceProvider), c));
            });
        };
        // If this fails, Qt Test skips the test body for that row, so the tests may take a loaded
        // list and an open socket for granted.
        QVERIFY(w->start());
        // Drops whatever signing in and loading recorded, so that the tests can compare absolute
        // numbers of toasts and sounds.
        w->clearAlerts();
    }
    void cleanup() {
        // The world goes first, so none of its notifiers is left to fill the window cache after it
        // is cleared. Cache and language are static and outlive the world; left alone, they would
        // carry over into the next test.
        w.reset();
        app::MessageMemoryWindowCache::clear();
        setLanguage(app::AppLanguage::en);
    }

    void newMessageEdgeCases_data();
    void newMessageEdgeCases();
    void duplicateIdsCountOnceAndTheMemoryIsBounded();
    void burnPreviewsNeverShowTheText_data();
    void burnPreviewsNeverShowTheText();
    void notificationBodies_data();
    void notificationBodies();
    void kindSwitchSilencesTheSoundOnly();
    void typing();
    void typingRelayedFromAnotherClient();
    void chatFrames_data();
    void chatFrames();
    void reconnectAndThrottle();
    void changesOnAnotherDeviceArrive();
    void prefetchVisitsTheBestTenIntoTheDatabaseOnly();
    void registrationAndLifecycle();
    void mainRoadEndToEnd();
};

// ---- Message arrival ---------------------------------------------------------------------------

void TstChatListRealtime::newMessageEdgeCases_data() {
    // The last four columns are expectations. "unreadDelta" is added to the count before the push,
    // "alerts" is the number of toasts and also of sounds, and "moved" says whether the chat ends
    // up first.
    QTest::addColumn<QString>("chat");    // "private", "group", "unlisted"
    QTest::addColumn<QString>("sender");  // "bob", "me"
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("mentionsMe");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("unreadDelta");
    QTest::addColumn<bool>("mention");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<bool>("moved");

    QTest::newRow("another user's text")
        << u"group"_s << u"bob"_s << 1 << false << false << false << 1 << false << 1 << true;
    QTest::newRow("own message from another device")
        << u"group"_s << u"me"_s << 1 << false << false << false << 0 << false << 0 << true;
    // Type 99 leaves the unread count alone but still alerts and moves the row, so counting and
    // alerting are separate decisions.
    QTest::newRow("system message") << u"group"_s << u"bob"_s << 99 << false << false << false << 0 << false
                                    << 1 << true;
    // Muting holds back the toast and the tone only: the message still counts, sets the mention
    // and moves the row.
    QTest::newRow("mention in a muted chat")
        << u"group"_s << u"bob"_s << 1 << true << true << false << 1 << true << 0 << true;
    QTest::newRow("own mention is no mention")
        << u"group"_s << u"me"_s << 1 << false << true << false << 0 << false << 0 << true;
    // The message mentions Ann, yet the row gets no mention mark because its chat is the active
    // one.
    QTest::newRow("open chat keeps its count and still alerts")
        << u"group"_s << u"bob"_s << 1 << false << true << true << 0 << false << 1 << true;
    // The four expectations are not compared for this row; the test takes a branch of its own for
    // an unlisted chat and returns early.
    QTest::newRow("unlisted chat reloads, nothing else")
        << u"unlisted"_s << u"bob"_s << 1 << false << true << false << 0 << false << 0 << false;
}

void TstChatListRealtime::newMessageEdgeCases() {
    QFETCH(QString, chat);
    QFETCH(QString, sender);
    QFETCH(int, type);
    QFETCH(bool, muted);
    QFETCH(bool, mentionsMe);
    QFETCH(bool, active);
    QFETCH(int, unreadDelta);
    QFETCH(bool, mention);
    QFETCH(int, alerts);
    QFETCH(bool, moved);

    ChatListNotifier& list = w->list();
    const QString me = w->state.uuidOf(u"ann"_s);
    const QString chatId = chat == u"unlisted" ? u"9999"_s : w->groupChat;
    if (muted) {
        // Goes through the list's own updateChat(), so the muted flag is on the client's row and
        // not on the service.
        list.updateChat(row(chatId).copyWith({.isMuted = true}));
    }
    if (active) {
        list.setActiveChatId(chatId);
    }
    // Taken after muting and activating, so the later difference in the count comes from the
    // message alone.
    const ChatItem before = row(chatId);
    const qsizetype loadsBefore = w->service().requestsTo(u"/api/v1/chat/list"_s).size();
    // start() has just loaded the list, and a reload so soon after could be dropped by the
    // throttle. The unlisted case needs that reload to happen.
    w->state.passThrottle();

    // 42 replaces the default seq of 10, so finding 42 in the row later shows that this very
    // message was applied.
    QJsonObject fields{{u"type"_s, type}, {u"seq"_s, 42}};
    if (mentionsMe) {
        fields.insert(u"mentions"_s, QJsonArray{me});
    }
    w->pushMessage(w->message(chatId, u"m-1"_s, sender == u"me" ? me : QString::number(w->bob), fields));

    if (chat == u"unlisted") {
        // Compared with the number from before the push, since start() has already asked for the
        // list. The three known chats must come back and 9999 must not become a row.
        QTRY_VERIFY(w->service().requestsTo(u"/api/v1/chat/list"_s).size() > loadsBefore);
        QVERIFY(w->toasts.isEmpty());
        QVERIFY(w->sounds.isEmpty());
        QVERIFY(order().size() == 3);
        return;
    }
    const ChatItem after = row(chatId);
    QCOMPARE(after.unreadCount, before.unreadCount + unreadDelta);
    QCOMPARE(after.hasMention, mention);
    QCOMPARE(after.lastMessageSeq, 42);
    // Holds for Ann's own messages too: message() puts "Bob" in as the sender's name whoever the
    // sender id belongs to.
    QCOMPARE(after.lastMessageSender, std::optional<QString>(u"Bob"_s));
    QCOMPARE(order().first() == chatId, moved);
    // With 0 expected this passes at once; the waiting inside push() is what gives an unwanted
    // toast the time to show up.
    QTRY_COMPARE(w->toasts.size(), alerts);
    QCOMPARE(w->sounds.size(), alerts);
    if (alerts > 0) {
        QCOMPARE(w->toasts.first().value(u"payload"_s).toString(), chatId);
        QCOMPARE(w->sounds.first().value(u"asset"_s).toString(), u"sounds/coin.mp3"_s);
    }
}

// Follows one id through the memory of recent messages: counted once, ignored while remembered,
// counted again when newer ids have displaced it. Private chat throughout, so the expected counts
// add up in a single row.
void TstChatListRealtime::duplicateIdsCountOnceAndTheMemoryIsBounded() {
    const QString chatId = w->privateChat;
    const QString bob = QString::number(w->bob);
    w->pushMessage(w->message(chatId, u"dup"_s, bob));
    w->pushMessage(w->message(chatId, u"dup"_s, bob));
    QCOMPARE(row(chatId).unreadCount, 1);
    QTRY_COMPARE(w->toasts.size(), 1);
    QCOMPARE(w->sounds.size(), 1);

    // An empty id is never a duplicate.
    w->pushMessage(w->message(chatId, QString(), bob));
    w->pushMessage(w->message(chatId, QString(), bob));
    // One from the first "dup" and one for each of the two messages without an id: 1 + 2 = 3.
    QCOMPARE(row(chatId).unreadCount, 3);

    // 512 newer ids push "dup" out of the memory; then it counts again.
    RoadProbe& notifier = probe();
    // The loop runs to the constant itself, so it still fills the memory exactly once if the limit
    // is changed. The ids n-0, n-1 and so on differ from one another, or they would be dropped as
    // duplicates and push nothing out.
    for (int i = 0; i < app::ChatListNotifier::kRecentMessageIdLimit; ++i) {
        app::Message message;
        message.id = u"n-"_s + QString::number(i);
        message.chatId = chatId;
        message.senderId = bob;
        notifier._handleNewMessagePublic(message);
    }
    // Read after the loop, so the check below doesn't depend on how much those messages added.
    const int unread = row(chatId).unreadCount;
    w->pushMessage(w->message(chatId, u"dup"_s, bob));
    QCOMPARE(row(chatId).unreadCount, unread + 1);
}

// ---- Sound and toast ---------------------------------------------------------------------------

void TstChatListRealtime::notificationBodies_data() {
    // Shown previews carry the text, with the sender's name in front only for a group. Hidden ones
    // use a fixed sentence that depends on the kind of chat and on the language, hence three kinds
    // times three languages.
    QTest::addColumn<QString>("chat");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("body");

    // The language travels as an int in the data table and is cast back to the enum in the test.
    const int en = int(app::AppLanguage::en);
    const int zhCN = int(app::AppLanguage::zhCN);
    const int zhTW = int(app::AppLanguage::zhTW);
    QTest::newRow("private, shown") << u"private"_s << true << en << u"hello"_s;
    QTest::newRow("group, shown") << u"group"_s << true << en << u"Bob: hello"_s;
    QTest::newRow("channel, shown") << u"channel"_s << true << en << u"hello"_s;
    QTest::newRow("private, hidden, en") << u"private"_s << false << en << u"You received a new message"_s;
    QTest::newRow("private, hidden, zh-CN") << u"private"_s << false << zhCN << u"您收到一条新消息"_s;
    QTest::newRow("private, hidden, zh-TW") << u"private"_s << false << zhTW << u"您收到一則新訊息"_s;
    QTest::newRow("group, hidden, en") << u"group"_s << false << en << u"You received a new group message"_s;
    QTest::newRow("group, hidden, zh-CN") << u"group"_s << false << zhCN << u"您收到一条群消息"_s;
    QTest::newRow("group, hidden, zh-TW") << u"group"_s << false << zhTW << u"您收到一則群組訊息"_s;
    QTest::newRow("channel, hidden, en")
        << u"channel"_s << false << en << u"There is a new channel message"_s;
    QTest::newRow("channel, hidden, zh-CN") << u"channel"_s << false << zhCN << u"频道有新消息"_s;
    QTest::newRow("channel, hidden, zh-TW") << u"channel"_s << false << zhTW << u"頻道有新訊息"_s;
}

void TstChatListRealtime::notificationBodies() {
    QFETCH(QString, chat);
    QFETCH(bool, preview);
    QFETCH(int, language);
    QFETCH(QString, body);

    // Language and preview setting are put in place before the message comes, so the body made for
    // it has to follow both.
    setLanguage(app::AppLanguage(language));
    if (!preview) {
        changeSoundSettings({.showPreview = false});
    }
    const QString chatId = chat == u"private" ? w->privateChat
                           : chat == u"group" ? w->groupChat
                                              : w->channelChat;
    const QString title = row(chatId).name;
    // Asked for before the push: the toast is expected to carry exactly this id, which the last
    // comparison checks.
    const int nextId = w->container().read(app::desktopNotificationServiceProvider).nextMessageToastId();
    w->pushMessage(w->message(chatId, u"b-1"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->toasts.size(), 1);
    const QCborMap toast = w->toasts.first();
    QCOMPARE(toast.value(u"title"_s).toString(), title);
    QCOMPARE(toast.value(u"body"_s).toString(), body);
    QCOMPARE(toast.value(u"payload"_s).toString(), chatId);
    const qint64 id = toast.value(u"id"_s).toInteger();
    // Ids have to stay within 0 to 99999.
    QVERIFY(id >= 0 && id < 100000);
    QCOMPARE(id, qint64(nextId));
}

// Totals run on through the whole test, since nothing is cleared in between. As toasts/sounds they
// go: g-1 1/0, p-1 2/1, p-2 3/1, p-3 4/2, p-4 5/2, p-5 6/2. Inserting a message means raising
// every number after it.
void TstChatListRealtime::kindSwitchSilencesTheSoundOnly() {
    // A group with its kind switched off: the toast still shows, no tone plays.
    changeSoundSettings({.groupNotification = false});
    w->pushMessage(w->message(w->groupChat, u"g-1"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->toasts.size(), 1);
    // The toast is waited for first; only then does a count of 0 sounds say something about this
    // message.
    QCOMPARE(w->sounds.size(), 0);
    // A private message in the same state sounds.
    w->pushMessage(w->message(w->privateChat, u"p-1"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->sounds.size(), 1);
    // While that tone plays, the next message gets no tone of its own; after its end it does.
    w->pushMessage(w->message(w->privateChat, u"p-2"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->toasts.size(), 3);
    QCOMPARE(w->sounds.size(), 1);
    // Plays the part of the audio player reporting the end of p-1's tone. The recorder answers a
    // play call but never ends one by itself.
    w->finishSound();
    w->pushMessage(w->message(w->privateChat, u"p-3"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->sounds.size(), 2);
    // The master switch silences every kind; the tone "none" too.
    w->finishSound();
    // p-3's tone was ended just before, so p-4's silence can only come from the switch and not
    // from a tone still playing.
    changeSoundSettings({.inAppSound = false});
    w->pushMessage(w->message(w->privateChat, u"p-4"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->toasts.size(), 5);
    QCOMPARE(w->sounds.size(), 2);
    // The master switch goes back on in the same change; otherwise it would keep p-5 silent and
    // the tone "none" would go unproven.
    changeSoundSettings({.inAppSound = true, .selectedSound = app::SoundOption::none});
    w->pushMessage(w->message(w->privateChat, u"p-5"_s, QString::number(w->bob)));
    QTRY_COMPARE(w->toasts.size(), 6);
    QCOMPARE(w->sounds.size(), 2);
}

// ---- Typing ------------------------------------------------------------------------------------

void TstChatListRealtime::typing() {
    ChatListNotifier& list = w->list();
    // Builds the frame as the client receives it, with its fields at the top level. The action is
    // "start" unless given.
    const auto typingFrame = [](const QString& chat, const QString& user, const QString& name,
                                const QString& action = u"start"_s) {
        return QJsonObject{{u"type"_s, u"typing"_s},
                           {u"chat_id"_s, chat},
                           {u"user_id"_s, user},
                           {u"user_name"_s, name},
                           {u"action"_s, action}};
    };
    // Private: the fixed text; it ends 8 s after the last start, a second start restarts it.
    w->push(typingFrame(w->privateChat, u"uuid-bob"_s, u"Bob"_s));
    QCOMPARE(list.state().typingByChat.value(w->privateChat), u"Typing..."_s);
    w->state.auth.env.clock.advance(5s);
    w->push(typingFrame(w->privateChat, u"uuid-bob"_s, u"Bob"_s));
    w->state.auth.env.clock.advance(5s);
    w->settle();
    // Counted from the first start, 10 s have passed. Without the restart at 5 s the entry would
    // have ended at 8 s; with it the end is due at 5 + 8 = 13 s, which the next 3 s reach.
    QVERIFY(list.state().typingByChat.contains(w->privateChat));
    w->state.auth.env.clock.advance(3s);
    // Moving the clock makes the timer due; settling lets its queued work run before the state is
    // read.
    w->settle();
    QVERIFY(!list.state().typingByChat.contains(w->privateChat));

    // A group names the user who started last; a blank name falls back; "stop" removes one.
    w->push(typingFrame(w->groupChat, u"uuid-bob"_s, u" Bob "_s));
    // The spaces around " Bob " are trimmed before the name goes into the text.
    QCOMPARE(list.state().typingByChat.value(w->groupChat), u"Bob is typing..."_s);
    w->push(typingFrame(w->groupChat, u"uuid-cara"_s, QString()));
    QCOMPARE(list.state().typingByChat.value(w->groupChat), u"Someone is typing..."_s);
    // Bob was already typing; starting again makes him the latest once more, so his name replaces
    // Cara's fallback.
    w->push(typingFrame(w->groupChat, u"uuid-bob"_s, u"Bob"_s));
    QCOMPARE(list.state().typingByChat.value(w->groupChat), u"Bob is typing..."_s);
    w->push(typingFrame(w->groupChat, u"uuid-bob"_s, u"Bob"_s, u"stop"_s));
    // Only Bob's entry went. Cara's is still there with its blank name, so the text falls back to
    // her "Someone".
    QCOMPARE(list.state().typingByChat.value(w->groupChat), u"Someone is typing..."_s);
    // A message in the chat ends its typing at once.
    w->pushMessage(w->message(w->groupChat, u"t-1"_s, QString::number(w->cara)));
    // The typing entry is under "uuid-cara" while the message's sender is Cara's numeric id, so it
    // is cleared by chat and not by matching the sender.
    QVERIFY(!list.state().typingByChat.contains(w->groupChat));

    // Own typing and typing in an unlisted chat change nothing.
    const quint64 revision = list.state().revision;
    w->push(typingFrame(w->privateChat, w->state.uuidOf(u"ann"_s), u"Ann"_s));
    w->push(typingFrame(u"9999"_s, u"uuid-bob"_s, u"Bob"_s));
    // Comparing revisions is stricter than looking at the typing map: any publish at all would
    // show, even one that leaves the map empty. Ann's own typing is recognised by her uuid.
    QCOMPARE(list.state().revision, revision);
    QVERIFY(list.state().typingByChat.isEmpty());
}

void TstChatListRealtime::typingRelayedFromAnotherClient() {
    // Bob's own connection sends "typing"; the double relays it to Ann with his name.
    QWebSocket bob;
    // Bob signs on with a token of his own in the query, so the service sees a second user beside
    // Ann's connection.
    QUrl url = w->service().wsUrl();
    url.setQuery(u"token="_s + w->service().issueToken(w->bob));
    bob.open(url);
    // The socket must be connected before the send below, as a frame sent earlier would not go
    // out.
    QTRY_VERIFY(bob.state() == QAbstractSocket::ConnectedState);
    const QJsonObject frame{
        {u"type"_s, u"typing"_s},
        {u"data"_s, QJsonObject{{u"chat_id"_s, w->groupChat}, {u"action"_s, u"start"_s}}}};
    bob.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    const QJsonObject user = w->service().store().user(w->bob);
    // The expected name is the nickname or, when that is empty, the username, read from the
    // service's store so the test doesn't fix what addAccount() fills in.
    const QString name = user.value(u"nickname").toString().isEmpty() ? user.value(u"username").toString()
                                                                      : user.value(u"nickname").toString();
    QTRY_COMPARE(w->list().state().typingByChat.value(w->groupChat), name + u" is typing..."_s);
    bob.close();
}

// ---- Chat frames -------------------------------------------------------------------------------

void TstChatListRealtime::chatFrames_data() {
    // The columns after "listed" are compared only for rows that stay listed; for the removals
    // they are fillers. The seeded state is five unread, unpinned, not muted and not read, so a
    // value that differs from this comes from the frame.
    QTest::addColumn<QJsonObject>("frame");  // "chat_id" "<group>" stands for the group chat
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("first");  // the row leads its list

    // This function runs before init() has built the world, so the group's real id doesn't exist
    // yet. The test puts it in place of this mark.
    const QString g = u"<group>"_s;
    QTest::newRow("unread count 0 marks read")
        << QJsonObject{{u"type"_s, u"chat_state_changed"_s}, {u"chat_id"_s, g}, {u"unread_count"_s, 0}}
        << true << 0 << false << false << true << false;
    // The number is cut and not rounded: 2.7 becomes 2, where rounding would give 3.
    QTest::newRow("unread count 2.7 takes its integer part")
        << QJsonObject{{u"type"_s, u"chat_state_changed"_s}, {u"chat_id"_s, g}, {u"unread_count"_s, 2.7}}
        << true << 2 << false << false << false << false;
    // The frame names only the pin, and the five unread stay: a field left out of a frame keeps
    // its value.
    QTest::newRow("pinned moves to the front of the pinned")
        << QJsonObject{{u"type"_s, u"chat_state_changed"_s}, {u"chat_id"_s, g}, {u"is_pinned"_s, true}}
        << true << 5 << true << false << false << true;
    // A field of the wrong type is passed over by itself. The text "true" doesn't pin, while
    // is_muted in the same frame still takes effect.
    QTest::newRow("pin given as text leaves the pin") << QJsonObject{{u"type"_s, u"chat_state_changed"_s},
                                                                     {u"chat_id"_s, g},
                                                                     {u"is_pinned"_s, u"true"_s},
                                                                     {u"is_muted"_s, true}}
                                                      << true << 5 << false << true << false << false;
    // Unlike an unread_count of 0, this frame leaves isRead at its seeded false; it clears the
    // count and the mention.
    QTest::newRow("read_sync clears the count") << QJsonObject{{u"type"_s, u"read_sync"_s}, {u"chat_id"_s, g}}
                                                << true << 0 << false << false << false << false;
    QTest::newRow("chat_deleted removes") << QJsonObject{{u"type"_s, u"chat_deleted"_s}, {u"chat_id"_s, g}}
                                          << false << 0 << false << false << false << false;
    QTest::newRow("chat_left removes") << QJsonObject{{u"type"_s, u"chat_left"_s}, {u"chat_id"_s, g}} << false
                                       << 0 << false << false << false << false;
    QTest::newRow("chat_hidden removes") << QJsonObject{{u"type"_s, u"chat_hidden"_s}, {u"chat_id"_s, g}}
                                         << false << 0 << false << false << false << false;
    QTest::newRow("numeric chat_id fails the removal")
        << QJsonObject{{u"type"_s, u"chat_deleted"_s}, {u"chat_id"_s, -1}} << true << 5 << false << false
        << false << false;
}

void TstChatListRealtime::chatFrames() {
    QFETCH(QJsonObject, frame);
    QFETCH(bool, listed);
    QFETCH(int, unread);
    QFETCH(bool, pinned);
    QFETCH(bool, muted);
    QFETCH(bool, read);
    QFETCH(bool, first);

    ChatListNotifier& list = w->list();
    // The group starts with five unread and a mention, and typing.
    list.updateChat(row(w->groupChat).copyWith({.hasMention = true, .isRead = false, .unreadCount = 5}));
    w->push(
        QJsonObject{{u"type"_s, u"typing"_s}, {u"chat_id"_s, w->groupChat}, {u"user_id"_s, u"uuid-bob"_s}});
    // Makes sure there is typing to lose; otherwise the check after a removal would pass without
    // proving anything.
    QVERIFY(list.state().typingByChat.contains(w->groupChat));
    // Frames with another chat_id, such as the numeric one, go out unchanged.
    if (frame.value(u"chat_id"_s) == u"<group>"_s) {
        frame.insert(u"chat_id"_s, w->groupChat);
    }
    w->push(frame);

    const bool found = order().contains(w->groupChat);
    QCOMPARE(found, listed);
    if (!listed) {
        // Removing a chat must take its typing entry along, or the entry would stay behind without
        // a row.
        QVERIFY(!list.state().typingByChat.contains(w->groupChat));
        return;
    }
    const ChatItem item = row(w->groupChat);
    QCOMPARE(item.unreadCount, unread);
    QCOMPARE(item.isPinned, pinned);
    QCOMPARE(item.isMuted, muted);
    QCOMPARE(item.isRead, read);
    QCOMPARE(list.state().pinnedChats.contains(item), pinned);
    // "first" refers to the part of the list the row belongs to, so a pinned group is compared
    // with the pinned chats alone.
    const QList<ChatItem>& own = pinned ? list.state().pinnedChats : list.state().regularChats;
    QCOMPARE(own.first().id == w->groupChat, first);
    if (frame.value(u"type"_s) == u"read_sync"_s) {
        QVERIFY(!item.hasMention);
    }
}

// Walks the virtual clock through the 8 s throttle. A sync sets the start; 2 s later an unforced
// one is dropped; at 3 s "reconnected" loads all the same; 9 s after that an unforced one is let
// through again. Each step compares with a count taken just before it.
void TstChatListRealtime::reconnectAndThrottle() {
    ChatListNotifier& list = w->list();
    // Counts all list requests since the service began, so only differences between two calls mean
    // anything.
    const auto listLoads = [this] { return w->service().requestsTo(u"/api/v1/chat/list"_s).size(); };
    // The load in start() is recent enough to have the first sync dropped; this clears the way for
    // it.
    w->state.passThrottle();
    qsizetype before = listLoads();
    w->state.auth.await(list.syncMissedMessages(false, u"test"_s));
    QCOMPARE(listLoads(), before + 1);
    // Within 8 s an unforced sync is dropped; "reconnected" always syncs.
    w->state.auth.env.clock.advance(2s);
    before = listLoads();
    w->state.auth.await(list.syncMissedMessages(false, u"test"_s));
    QCOMPARE(listLoads(), before);
    w->state.auth.env.clock.advance(1s);
    // The connection's own "reconnected" event reaches the same handler as a pushed frame would.
    w->push(QJsonObject{{u"type"_s, u"reconnected"_s}});
    QTRY_COMPARE(listLoads(), before + 1);
    // The reconnect also starts work that outlasts the list request. Both the silent load and the
    // prefetch must be over before the next step, or their requests and publishes would mix with
    // it.
    QVERIFY(
        w->advanceUntil([&] { return !list.state().isSilentLoading && !list.isPrefetchingMissed(); }, 5s));
    w->settle();
    // Past 8 s the unforced sync runs again.
    w->state.auth.env.clock.advance(9s);
    before = listLoads();
    w->state.auth.await(list.syncMissedMessages(false, u"test"_s));
    QCOMPARE(listLoads(), before + 1);

    // A chat-state frame of an unlisted chat refreshes silently; a history clear stamps the row.
    w->state.passThrottle();
    before = listLoads();
    w->push(
        QJsonObject{{u"type"_s, u"chat_state_changed"_s}, {u"chat_id"_s, u"9999"_s}, {u"is_muted"_s, true}});
    QTRY_COMPARE(listLoads(), before + 1);
    // That refresh publishes its rows first; the clear below must come after it.
    QTRY_VERIFY(!list.state().isSilentLoading && !list.state().isLoading);
    w->settle();
    // push() waits in real time and leaves the virtual clock alone, so the stamp made for an
    // unreadable cleared_at must equal this value exactly.
    const Timestamp now = Clock::current().now();
    w->push(QJsonObject{{u"type"_s, u"chat_history_cleared"_s},
                        {u"chat_id"_s, w->privateChat},
                        {u"cleared_at"_s, u"not a time"_s}});
    ChatItem cleared = row(w->privateChat);
    // The row holds an empty text, not a missing one. A chat that never had a message has no value
    // here at all.
    QCOMPARE(cleared.lastMessage, std::optional<QString>(QString()));
    QCOMPARE(cleared.lastMessageTime, std::optional<Timestamp>(now));
    QCOMPARE(cleared.unreadCount, 0);
    QVERIFY(cleared.isRead);
    w->push(QJsonObject{{u"type"_s, u"chat_history_cleared"_s},
                        {u"chat_id"_s, w->privateChat},
                        {u"cleared_at"_s, u"2024-03-01T10:00:00Z"_s}});
    cleared = row(w->privateChat);
    // A readable cleared_at is taken as it stands and replaces the stamp from the frame before.
    QCOMPARE(cleared.lastMessageTime, Timestamp::parseIso8601(u"2024-03-01T10:00:00Z"));
}

// Each change is posted over HTTP with a separate token and has to come back to Ann's open client
// by itself; the test never refreshes the list. The steps build on one another: the channel is
// muted before it is hidden, and the chat Cara starts must overtake Bob's new group.
void TstChatListRealtime::changesOnAnotherDeviceArrive() {
    ChatListNotifier& list = w->list();
    // Ann's other device pins the group, mutes the channel, marks the private chat unread.
    QVERIFY(w->postAs(w->ann, u"/chat/"_s + w->groupChat + u"/pin"_s, {}));
    // The HTTP answer says nothing about whether the client has heard of the change yet, so each
    // effect is waited for.
    QTRY_VERIFY(row(w->groupChat).isPinned);
    QCOMPARE(list.state().pinnedChats.first().id, w->groupChat);
    QVERIFY(w->postAs(w->ann, u"/chat/"_s + w->channelChat + u"/mute-chat"_s, {}));
    QTRY_VERIFY(row(w->channelChat).isMuted);
    QVERIFY(w->postAs(w->ann, u"/chat/"_s + w->privateChat + u"/toggle-unread"_s, {}));
    // The chat had nothing unread, so the mark made on the other device appears as a count of 1.
    QTRY_COMPARE(row(w->privateChat).unreadCount, 1);
    // Reading there clears it here.
    QVERIFY(w->postAs(w->ann, u"/message/read"_s, {{u"chat_id"_s, w->privateChat}}));
    QTRY_COMPARE(row(w->privateChat).unreadCount, 0);
    // Hiding there removes the row here.
    QVERIFY(w->postAs(w->ann, u"/chat/"_s + w->channelChat + u"/hide"_s, {}));
    QTRY_VERIFY(!order().contains(w->channelChat));
    // Bob makes a group with Ann in it: it arrives at the head of the regular chats.
    const std::optional<QJsonValue> created = w->postAs(
        w->bob, u"/chat/create"_s,
        {{u"type"_s, 2}, {u"name"_s, u"Weekend"_s}, {u"member_ids"_s, QJsonArray{QString::number(w->ann)}}});
    // No value means the service refused the request, and the waits below would then run out for
    // the wrong reason.
    QVERIFY(created);
    QTRY_COMPARE(list.state().regularChats.first().name, u"Weekend"_s);
    QCOMPARE(list.state().regularChats.first().type, app::ChatItemType::group);
    QCOMPARE(list.state().regularChats.first().unreadCount, 0);
    // Nothing has been said in the new group, so the preview is absent and not an empty text.
    QVERIFY(!list.state().regularChats.first().lastMessage.has_value());
    // Cara starts a private chat with Ann: it is named after Cara, not "Unknown".
    QVERIFY(w->postAs(w->cara, u"/chat/create"_s,
                      {{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{QString::number(w->ann)}}}));
    // Until Cara's chat arrives the head is "Weekend", a group. Waiting for the private type
    // therefore waits for the new row, and the name is read only after that.
    QTRY_COMPARE(list.state().regularChats.first().type, app::ChatItemType::private_);
    // The request carried no name; the client has to show the other member's nickname.
    QCOMPARE(list.state().regularChats.first().name,
             w->service().store().user(w->cara).value(u"nickname").toString());
}

// ---- Burn-after-reading previews ----------------------------------------------------------------

void TstChatListRealtime::burnPreviewsNeverShowTheText_data() {
    // Three ways for the client to learn that the last message burns. In the last two the list
    // answer lacks the mark, so a preview taken from the answer alone would show the secret text.
    QTest::addColumn<bool>("serviceMarks");  // the list answer carries the burn mark
    QTest::addColumn<QString>("told");       // how else the client learnt it: "", "realtime", "stored"
    QTest::newRow("the list answer marks it") << true << QString();
    QTest::newRow("a realtime message told it") << false << u"realtime"_s;
    QTest::newRow("a stored message told it") << false << u"stored"_s;
}

// Bob's burn-after-reading text is the last of the chat; whatever the list answer holds, Ann's
// row reads as the burn label, before and after the reloads.
void TstChatListRealtime::burnPreviewsNeverShowTheText() {
    QFETCH(bool, serviceMarks);
    QFETCH(QString, told);
    // Set on the service double before any reload, so the list answers asked for below follow it.
    testing::chatListServing(w->service()).marksBurnAfterRead = serviceMarks;
    const QString chatId = w->privateChat;
    const QJsonObject burn{{u"msg_id"_s, u"burn-1"_s},
                           {u"sender_id"_s, QString::number(w->bob)},
                           {u"sender_name"_s, u"Bob"_s},
                           {u"type"_s, 1},
                           {u"content"_s, QJsonObject{{u"text"_s, u"burn secret"_s}}},
                           {u"burn_after_read"_s, true},
                           {u"burn_after_seconds"_s, 10},
                           {u"created_at"_s, u"2024-05-01T09:00:00Z"_s}};
    // Stores the message on the service, so later list answers have it as the chat's last one. The
    // seq given here ties the realtime or stored copy to that same message.
    const qint64 seq = w->service().addMessage(chatId.toLongLong(), burn);
    QVERIFY(seq > 0);
    if (told == u"realtime") {
        QJsonObject fields = burn;
        // Without this the default seq of 10 from message() would be sent, and the copy would not
        // match the one on the service.
        fields.insert(u"seq"_s, seq);
        w->pushMessage(w->message(chatId, u"burn-1"_s, QString::number(w->bob), fields));
        QTRY_COMPARE(row(chatId).lastMessageSeq, seq);
    } else if (told == u"stored") {
        app::MessageItem stored;
        stored.id = u"burn-1"_s;
        stored.chatId = chatId;
        stored.seq = seq;
        stored.content = u"burn secret"_s;
        stored.burnAfterRead = true;
        // The store is kept per account, so Ann's uuid goes along with the item.
        app::MessageListNotifier::persistMessageItemsToIsarCache(
            w->container().read(app::messageStoreProvider), {stored}, w->state.uuidOf(u"ann"_s));
        // The write has to be finished before the refresh below, which is to find the mark in the
        // store.
        QVERIFY(testing::flushMessageStore(w->container()));
    }
    // Two passes show that the label is made anew on each refresh: the row left in English by the
    // first must read Chinese after the second.
    for (const app::AppLanguage language : {app::AppLanguage::en, app::AppLanguage::zhCN}) {
        setLanguage(language);
        const QString label =
            language == app::AppLanguage::en ? u"[Burn after reading]"_s : u"[阅后即焚消息]"_s;
        // Each pass needs a real request; a refresh dropped by the throttle would leave the old
        // label in place.
        w->state.passThrottle();
        QCoro::waitFor(w->list().silentRefresh(true));
        w->settle();
        const ChatItem shown = row(chatId);
        QCOMPARE(shown.lastMessageSeq, seq);
        QCOMPARE(shown.lastMessage, std::optional<QString>(label));
        // The message must not give anything away through a media link either.
        QVERIFY(!shown.lastMessageMediaUrl);
    }
    // The full load of a new start reads the same.
    w->state.passThrottle();
    QCoro::waitFor(w->list().refresh());
    // The loop left the language at zhCN, so the Chinese label is expected.
    QCOMPARE(row(chatId).lastMessage, std::optional<QString>(u"[阅后即焚消息]"_s));
}

// ---- Missed messages ---------------------------------------------------------------------------

void TstChatListRealtime::prefetchVisitsTheBestTenIntoTheDatabaseOnly() {
    const QString me = w->state.uuidOf(u"ann"_s);
    // Fifteen chats; ten have unread messages and rank first, the last five never get a turn.
    QList<ChatItem> rows;
    QStringList ids;
    for (int i = 0; i < 15; ++i) {
        // The chats are created on the service too, so the sync requests made for them have
        // something to refer to.
        const QString id = w->state.addChat(1, {{w->ann, 1}, {w->bob, 1}});
        ids.append(id);
        ChatItem item;
        item.id = id;
        item.name = u"c"_s + QString::number(i);
        // Chats 0 to 9 get one unread message each, 10 to 14 none. The times rise with the index,
        // so the last five are the newest, yet being unread outweighs that.
        item.unreadCount = i < 10 ? 1 : 0;
        item.lastMessageSeq = 3;
        item.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000 + i * 1000);
        rows.append(item);
    }
    rows[1].lastMessageSeq = 0;  // unknown: always asked for
    for (int seq = 1; seq <= 3; ++seq) {
        // The same word serves as text and id, so m1 to m3 can be looked up in the database by id
        // further down.
        const QString text = u"m"_s + QString::number(seq);
        const QString createdAt = u"2024-05-01T08:00:0"_s + QString::number(seq) + u"Z"_s;
        w->service().addMessage(ids[0].toLongLong(),
                                QJsonObject{{u"msg_id"_s, text},
                                            {u"sender_id"_s, QString::number(w->bob)},
                                            {u"type"_s, 1},
                                            {u"content"_s, QJsonObject{{u"text"_s, text}}},
                                            {u"created_at"_s, createdAt}});
    }
    // Chat 2 is current: its newest stored seq equals the row's.
    app::MessageItem stored;
    stored.id = u"stored-3"_s;
    stored.chatId = ids[2];
    // Chats 0, 1 and 3 to 9 have nothing stored for them and must be asked for; this one, with 3
    // stored and 3 in its row, must not.
    stored.seq = 3;
    app::MessageListNotifier::persistMessageItemsToIsarCache(w->container().read(app::messageStoreProvider),
                                                             {stored}, me);
    QVERIFY(testing::flushMessageStore(w->container()));
    // The second message of chat 0 was deleted on this device.
    QVERIFY(app::DeletedMessageIdStore(&w->preferences(), me, ids[0]).add(u"m2"_s));

    RoadProbe& notifier = probe();
    notifier.fill({}, rows);
    // Taken after fill(), which publishes a state itself. From here on the revision must stand
    // still.
    const quint64 revision = notifier.state().revision;
    // Forgets the earlier requests, so that the list read below holds the prefetch's alone.
    w->service().clearRequests();
    QVERIFY(w->state.auth.advanceUntil(
        [&, done = startVoidTask(notifier._prefetchMissedMessages(u"test"_s))] { return *done; }, 10s));

    QStringList asked;
    for (const auto& request : w->service().requestsTo(u"/api/v1/message/sync"_s)) {
        // Going through a variant reads the id the same way whether it was sent as text or as a
        // number.
        asked.append(request.jsonObject().value(u"chat_id").toVariant().toString());
    }
    QStringList expected = ids.mid(0, 10);
    // Chat 2 uses up one of the ten turns although nothing is requested for it. Nine requests
    // remain, and chat 10 doesn't move up into the gap.
    expected.removeAll(ids[2]);
    // Both sides are sorted because the order of the requests is no part of the promise; a chat
    // asked for twice would still show.
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(asked, expected);
    QVERIFY(!notifier.isPrefetchingMissed());

    // Stored for the account, without the deleted id; neither the list nor a window changed.
    QVERIFY(testing::flushMessageStore(w->container()));
    storage::IsarDatabase* database = w->container().read(app::isarServiceProvider).isarOrNull();
    // Filters by account as well as chat, so messages saved under another account would not be
    // found here.
    auto found = database->messageModels().filter().accountIdEqualTo(me).chatIdEqualTo(ids[0]).findAll();
    QVERIFY(found);
    QStringList storedIds;
    for (const auto& model : found.value()) {
        storedIds.append(model.id);
    }
    std::sort(storedIds.begin(), storedIds.end());
    // m2 came with the service's answer but was deleted here, and a prefetch must not bring it
    // back.
    QCOMPARE(storedIds, (QStringList{u"m1"_s, u"m3"_s}));
    QCOMPARE(notifier.state().revision, revision);
    // A prefetch fills the database alone; the in-memory window belongs to a chat being opened.
    QVERIFY(app::MessageMemoryWindowCache::read(me, ids[0]).isEmpty());
}

// ---- Registration and lifecycle ----------------------------------------------------------------

void TstChatListRealtime::registrationAndLifecycle() {
    ChatListNotifier& list = w->list();
    app::WebSocketService& ws = w->container().read(app::webSocketServiceProvider);
    const QStringList ids = list.handlerIds();
    // 21 handlers in all, 11 of them for the main frame types. Adding or dropping a handler means
    // changing this number here and in the check for the next account.
    QCOMPARE(ids.size(), 21);
    const QStringList mainTypes = ChatListNotifier::mainRealtimeFrameTypes();
    QCOMPARE(mainTypes.size(), 11);
    for (int i = 0; i < mainTypes.size(); ++i) {
        // The ids of the main types come first and in the order of the type list, each starting
        // with its type and an underscore.
        QVERIFY2(ids[i].startsWith(mainTypes[i] + u'_'), qPrintable(ids[i]));
    }

    // reset keeps the handlers and empties the state, the open chat and the typing.
    list.setActiveChatId(w->groupChat);
    w->push(
        QJsonObject{{u"type"_s, u"typing"_s}, {u"chat_id"_s, w->groupChat}, {u"user_id"_s, u"uuid-bob"_s}});
    w->pushMessage(w->message(w->privateChat, u"seen"_s, QString::number(w->bob)));
    list.reset();
    // The same ids in the same order: the handlers were kept and not registered a second time.
    QCOMPARE(list.handlerIds(), ids);
    QVERIFY(list.state().allChats().isEmpty());
    QVERIFY(list.state().typingByChat.isEmpty());
    QCOMPARE(list.activeChatId(), std::nullopt);
    // The remembered ids went too: the same message counts again once the list is back.
    w->state.passThrottle();
    w->state.auth.await(list.loadFromServer());
    // Read after the reload, so the check doesn't depend on whether the service counts pushed
    // messages.
    const int unread = row(w->privateChat).unreadCount;
    w->pushMessage(w->message(w->privateChat, u"seen"_s, QString::number(w->bob)));
    QCOMPARE(row(w->privateChat).unreadCount, unread + 1);

    // After a change of account the old notifier's handlers are all gone.
    QMap<QString, int> counts;
    // Other parts of the client may listen to the same types, so the test compares differences and
    // not absolute numbers.
    for (const QString& type : mainTypes) {
        counts.insert(type, ws.handlerCount(type));
    }
    // Becomes null if signing out deletes the notifier. Both ends are accepted below: deleted, or
    // still alive but disposed.
    QPointer<ChatListNotifier> old(&list);
    w->state.signOut();
    w->settle();
    QVERIFY(old.isNull() || old->isDisposed());
    for (const QString& type : mainTypes) {
        // Exactly one handler fewer for each type, so the old notifier had one of each and left
        // none behind.
        QVERIFY2(ws.handlerCount(type) == counts.value(type) - 1, qPrintable(type));
    }
    QVERIFY(w->state.signIn(u"cara"_s));
    // The world's subscription is the one from the start; after the new sign-in it must lead to a
    // notifier built for Cara.
    ChatListNotifier& next = w->list();
    QVERIFY(&next != old.data());
    QCOMPARE(next.handlerIds().size(), 21);
    // dispose removes every one of them.
    for (const QString& type : mainTypes) {
        // Counted anew, since the new notifier has added its own handlers in the meantime.
        counts.insert(type, ws.handlerCount(type));
    }
    // Called directly, without a change of account, to show that disposing by itself is enough to
    // unregister.
    next.dispose();
    for (const QString& type : mainTypes) {
        QCOMPARE(ws.handlerCount(type), counts.value(type) - 1);
    }
    QVERIFY(next.handlerIds().isEmpty());
}

// ---- The main road -----------------------------------------------------------------------------

void TstChatListRealtime::mainRoadEndToEnd() {
    ChatListNotifier& list = w->list();
    const QString chatId = w->privateChat;
    // The starting count is read and not assumed, and one message must raise it by exactly one.
    const int unread = row(chatId).unreadCount;

    // Bob sends: the row moves up with its preview and one more unread, one toast, one tone.
    QVERIFY(w->sendAs(w->bob, chatId, u"first from Bob"_s));
    // sendAs() returns when the service has accepted the message; the row changes only once the
    // frame has come over the socket.
    QTRY_COMPARE(row(chatId).lastMessage, std::optional<QString>(u"first from Bob"_s));
    QCOMPARE(order().first(), chatId);
    QCOMPARE(row(chatId).unreadCount, unread + 1);
    QTRY_COMPARE(w->toasts.size(), 1);
    // A private chat's toast is titled with the row's name, so both must show the same one.
    QCOMPARE(w->toasts[0].value(u"title"_s).toString(), row(chatId).name);
    QCOMPARE(w->toasts[0].value(u"body"_s).toString(), u"first from Bob"_s);
    QCOMPARE(w->toasts[0].value(u"payload"_s).toString(), chatId);
    QCOMPARE(w->sounds.size(), 1);
    w->finishSound();

    // Ann opens the chat: Bob's next message reaches the message list once, the count stays,
    // and the toast still shows.
    Subscription<app::MessageListNotifier> messages = w->container().watch(app::messageListProvider(chatId));
    // The message list has to be loaded before it is made active, so the second message arrives at
    // a list that is ready for it.
    w->state.auth.await(messages->initialize());
    messages->setActive(true);
    // The message list and the chat list each keep their own idea of what is open. This call is
    // the one that keeps the chat list from counting the next message.
    list.setActiveChatId(chatId);
    const int before = row(chatId).unreadCount;
    QVERIFY(w->sendAs(w->bob, chatId, u"second from Bob"_s));
    QTRY_COMPARE(row(chatId).lastMessage, std::optional<QString>(u"second from Bob"_s));
    QCOMPARE(row(chatId).unreadCount, before);
    QTRY_COMPARE(w->toasts.size(), 2);
    // Gives a second delivery of the same message time to arrive; counting too early could miss
    // it.
    w->settle();
    int copies = 0;
    for (const app::MessageItem& item : messages->messages()) {
        // Compares by text, so a copy under another id would be counted as well.
        copies += item.content == u"second from Bob"_s ? 1 : 0;
    }
    QCOMPARE(copies, 1);
}

QTEST_MAIN(TstChatListRealtime)
#include "tst_chat_list_realtime.moc"
