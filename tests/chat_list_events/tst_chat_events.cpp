// The chat list's live chat events over the real realtime connection: their registration, the
// detail providers they make fetch again, presence, peer profiles and their storage, the own
// profile, edits and recalls of a row's last message, and frames with keys of the wrong kind.
#include "tests/chat_list_events/tst_chat_list_events.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "tests/chat_list_events/events_world.h"
#include "tests/support/fake_chat_list_event_routes.h"
#include "tests/support/fake_message_history.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;

// Lets ChatItemType be a column of the recall test's data table.
Q_DECLARE_METATYPE(zuvaro::app::ChatItemType)

namespace {

// The members and mute-status paths are built on this one, yet are counted apart from it: chat 17
// gives /api/v1/chat/17, and its members /api/v1/chat/17/members.
QString detailPath(qint64 chatId) {
    return apiPath(u"/chat/"_s + QString::number(chatId));
}

// Set during static initialisation by a function from another source file. That works in any order
// because apiPath uses nothing but its argument and a literal.
const QString kListPath = apiPath(u"/chat/list"_s);

// The frame is taken by value, so the caller's object keeps its key and can be used again.
QJsonObject withoutKey(QJsonObject frame, const QString& key) {
    frame.remove(key);
    return frame;
}

}  // namespace

// Constructor and destructor are defined here, where EventsWorld is a complete type, as the owning
// pointer m needs for deleting it.
TstChatEvents::TstChatEvents() = default;
TstChatEvents::~TstChatEvents() = default;

// The language is global to the process and previews are made in it, so it is fixed before the
// session starts. Each case, and each data row, gets its own world.
void TstChatEvents::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m = std::make_unique<EventsWorld>();
    QVERIFY(m->start());
    QVERIFY(m->signIn(u"ann"_s));
}

// The world goes first, while its language still holds; then the global language is put back so
// that no later test inherits English.
void TstChatEvents::cleanup() {
    m.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Checks the registration order, then that dispose really cuts the notifier off from frames that
// still arrive on the connection.
void TstChatEvents::handlersFollowTheMainOnesAndGoWithDispose() {
    EventsProbe& notifier = m->notifier();
    QCOMPARE(notifier.handlerIds().size(), 21);
    QStringList types;
    // Of the 21 ids the first 11 are skipped, which leaves the ten checked here. An id is its
    // frame type, an underscore and a suffix; the types contain underscores themselves, so the cut
    // is made at the last one.
    for (const QString& id : notifier.handlerIds().mid(11)) {
        types.append(id.left(id.lastIndexOf(u'_')));
    }
    QCOMPARE(types,
             (QStringList{u"profile_updated"_s, u"user_profile"_s, u"join_approved"_s, u"join_rejected"_s,
                          u"chat_update"_s, u"user_status"_s, u"message_edited"_s, u"message_revoked"_s,
                          u"member_mute_status_changed"_s, u"chat_permissions_updated"_s}));

    // Shows first that a live handler turns the row online; without this the unchanged row after
    // dispose would prove nothing.
    const qint64 chat = m->addChat(1);
    notifier.fill({}, {m->row(chat, ChatItemType::private_)});
    QVERIFY(m->deliver(u"user_status"_s,
                       [&] { pushPeerStatus(m->service(), m->ann(), m->uuidOf(u"bob"_s), true); }));
    QVERIFY(notifier.state().regularChats[0].isOnline);

    notifier.dispose();
    QVERIFY(notifier.handlerIds().isEmpty());
    // Both frames still reach the probe inside deliver, so the connection itself works. The row
    // must stay online although the frame says offline, and the chat update must not load the list
    // again.
    const qsizetype mark = m->requestMark();
    QVERIFY(m->deliver(u"user_status"_s,
                       [&] { pushPeerStatus(m->service(), m->ann(), m->uuidOf(u"bob"_s), false); }));
    QVERIFY(m->deliver(u"chat_update"_s, [&] { pushChatUpdate(m->service(), m->ann(), chat); }));
    QVERIFY(notifier.state().regularChats[0].isOnline);
    // A request sent late would slip past a count of zero, so everything under way is let through
    // before counting.
    m->settle();
    QCOMPARE(m->requestsTo("GET", kListPath, mark), 0);
}

// The numbers are exact GET counts after one event: chat detail, members, mute status and chat
// list. The part of the event after the slash chooses the form of the frame and is not part of its
// type.
void TstChatEvents::detailProvidersFetchAgain_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("details");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("mutes");
    QTest::addColumn<int>("lists");
    QTest::newRow("join approved") << u"join_approved"_s << 1 << 0 << 0 << 1;
    QTest::newRow("join rejected") << u"join_rejected"_s << 1 << 0 << 0 << 0;
    QTest::newRow("chat update") << u"chat_update"_s << 1 << 1 << 0 << 1;
    // With no chat named there is no detail or member list to refresh, so the chat list alone is
    // loaded.
    QTest::newRow("chat update without a chat") << u"chat_update/none"_s << 0 << 0 << 0 << 1;
    QTest::newRow("member mute, nested") << u"member_mute_status_changed/nested"_s << 0 << 1 << 1 << 0;
    QTest::newRow("member mute, flat") << u"member_mute_status_changed/flat"_s << 0 << 1 << 1 << 0;
    QTest::newRow("permissions, nested") << u"chat_permissions_updated/nested"_s << 1 << 0 << 0 << 0;
    QTest::newRow("permissions, flat") << u"chat_permissions_updated/flat"_s << 1 << 0 << 0 << 0;
}

// Keeps the three detail providers of one chat watched, pushes one event and counts which of them,
// and whether the list, went back to the server.
void TstChatEvents::detailProvidersFetchAgain() {
    QFETCH(QString, event);
    QFETCH(int, details);
    QFETCH(int, members);
    QFETCH(int, mutes);
    QFETCH(int, lists);
    const qint64 chat = m->addChat(2, {{u"permissions"_s, QJsonObject{{u"can_send"_s, true}}}});
    EventsProbe& notifier = m->notifier();
    notifier.fill({}, {m->row(chat, ChatItemType::group)});
    const ChatListState before = notifier.state();
    const QString chatId = QString::number(chat);
    ProviderContainer& container = m->container();
    // The subscriptions are held to the end of the test, since a provider that nobody watches need
    // not fetch again when it is marked stale.
    Subscription<ChatDetailNotifier> detail = container.watch(chatDetailProvider(chatId));
    Subscription<ChatMembersNotifier> memberList = container.watch(chatMembersProvider(chatId));
    // The key pairs the chat with bob's id, the same user that the mute frame below names.
    Subscription<MuteStatusNotifier> mute =
        container.watch(myMuteStatusProvider({chatId, QString::number(m->bob())}));
    // The first loads have to be over before the mark is taken, or their requests would be counted
    // as answers to the event.
    QTRY_VERIFY(detail->state().hasValue() && memberList->state().hasValue() && mute->state().hasValue());
    m->passThrottle();
    const qsizetype mark = m->requestMark();

    // "chat_update/none" splits into the type "chat_update" and the variant "none". An event
    // without a slash has an empty variant and takes the nested shape, which only the mute and
    // permission frames use.
    const QString type = event.section(u'/', 0, 0);
    const QString variant = event.section(u'/', 1, 1);
    const EventShape shape = variant == u"flat"_s ? EventShape::flat : EventShape::nested;
    QVERIFY(m->deliver(type, [&] {
        FakeService& s = m->service();
        if (type == u"join_approved"_s || type == u"join_rejected"_s) {
            pushJoinResult(s, m->ann(), chat, type == u"join_approved"_s);
        } else if (type == u"chat_update"_s) {
            pushChatUpdate(s, m->ann(), variant == u"none"_s ? std::nullopt : std::optional<qint64>(chat));
        } else if (type == u"member_mute_status_changed"_s) {
            // Bob is named as the muted member, matching the key of the mute provider watched
            // above.
            pushMemberMuteStatus(s, m->ann(), chat, m->bob(), true, shape);
        } else {
            pushChatPermissions(s, m->ann(), chat, shape);
        }
    }));

    const QString path = detailPath(chat);
    // Every expected request first; the ones that must not come have had the same time.
    QTRY_COMPARE(m->requestsTo("GET", path, mark) >= details, true);
    QTRY_COMPARE(m->requestsTo("GET", path + u"/members"_s, mark) >= members, true);
    QTRY_COMPARE(m->requestsTo("GET", path + u"/mute-status"_s, mark) >= mutes, true);
    QTRY_COMPARE(m->requestsTo("GET", kListPath, mark) >= lists, true);
    m->settle();
    // The waits above accept more requests than expected; these comparisons do not, so a second
    // fetch of the same thing fails here.
    QCOMPARE(m->requestsTo("GET", path, mark), details);
    QCOMPARE(m->requestsTo("GET", path + u"/members"_s, mark), members);
    QCOMPARE(m->requestsTo("GET", path + u"/mute-status"_s, mark), mutes);
    QCOMPARE(m->requestsTo("GET", kListPath, mark), lists);
    // Besides being asked for, the new data must arrive: each provider has to hold a value again.
    QTRY_VERIFY(detail->state().hasValue() && memberList->state().hasValue() && mute->state().hasValue());
    // Without a list request the rows must be exactly those filled in. With one, the server's
    // answer may replace them, so they are not compared.
    if (lists == 0) {
        QCOMPARE(notifier.state().regularChats, before.regularChats);
    }
}

// The private row is pinned and the group row is not, so the test covers both halves of the list.
// Bob belongs to both chats, but only the private row may show his presence.
void TstChatEvents::presenceMarksPrivateRowsAndFetchesTheirDetail() {
    const qint64 direct = m->addChat(1);
    const qint64 group = m->addChat(2);
    EventsProbe& notifier = m->notifier();
    ChatItem pinned = m->row(direct, ChatItemType::private_);
    pinned.isPinned = true;
    notifier.fill({pinned}, {m->row(group, ChatItemType::group)});
    Subscription<ChatDetailNotifier> detail =
        m->container().watch(chatDetailProvider(QString::number(direct)));
    QTRY_VERIFY(detail->state().hasValue());
    // The throttle is passed and a new mark taken before each push, which keeps the requests of
    // one step out of the count of the next.
    m->passThrottle();
    qsizetype mark = m->requestMark();

    // By the peer's numeric id: the row changes, its detail is fetched again.
    QVERIFY(m->deliver(u"user_status"_s,
                       [&] { pushPeerStatus(m->service(), m->ann(), QString::number(m->bob()), true); }));
    QVERIFY(notifier.state().pinnedChats[0].isOnline);
    QVERIFY(!notifier.state().regularChats[0].isOnline);
    QTRY_VERIFY(m->requestsTo("GET", detailPath(direct), mark) >= 1);
    QTRY_VERIFY(detail->state().hasValue());
    m->passThrottle();
    mark = m->requestMark();

    // Without "is_online" the peer counts as offline.
    QVERIFY(m->deliver(u"user_status"_s,
                       [&] { pushPeerStatus(m->service(), m->ann(), m->uuidOf(u"bob"_s), {}); }));
    // The row was online from the step before, so a frame that was merely ignored would fail here.
    QVERIFY(!notifier.state().pinnedChats[0].isOnline);
    QTRY_VERIFY(m->requestsTo("GET", detailPath(direct), mark) >= 1);
    QTRY_VERIFY(detail->state().hasValue());
    m->passThrottle();
    mark = m->requestMark();

    // A user without a private row: nothing published, nothing fetched.
    const quint64 revision = notifier.state().revision;
    QVERIFY(m->deliver(u"user_status"_s,
                       [&] { pushPeerStatus(m->service(), m->ann(), u"uuid-nobody"_s, true); }));
    // Time for a wrong fetch to show up before the zero is checked.
    m->settle();
    QCOMPARE(notifier.state().revision, revision);
    QCOMPARE(m->requestsTo("GET", detailPath(direct), mark), 0);
}

// A peer's profile refreshes the detail of the open chat only: when the frame names that chat, or
// when it is a private chat with that user. Five pushes try the combinations.
void TstChatEvents::profileOfTheOpenChatsPeerFetchesItsDetail() {
    const qint64 direct = m->addChat(1);
    const qint64 group = m->addChat(2);
    EventsProbe& notifier = m->notifier();
    notifier.fill({}, {m->row(direct, ChatItemType::private_), m->row(group, ChatItemType::group)});
    ProviderContainer& container = m->container();
    Subscription<ChatDetailNotifier> directDetail =
        container.watch(chatDetailProvider(QString::number(direct)));
    Subscription<ChatDetailNotifier> groupDetail =
        container.watch(chatDetailProvider(QString::number(group)));
    QTRY_VERIFY(directDetail->state().hasValue() && groupDetail->state().hasValue());

    // Pushes a profile of `userId` with `active` open; the detail requests of both chats, once
    // the expected ones have come.
    const auto pushAndCount = [&](std::optional<QString> active, const QJsonValue& userId,
                                  std::optional<qint64> chatId, QPair<int, int> expected) {
        // The open chat is set before the mark, so that any request this causes through the
        // throttle is less likely to be taken for the profile's.
        notifier.setActiveChatId(active);
        m->passThrottle();
        const qsizetype mark = m->requestMark();
        if (!m->deliver(u"user_profile"_s, [&] {
                pushPeerProfile(m->service(), m->ann(), userId, {{u"nickname_color"_s, u"#112233"_s}},
                                chatId);
            })) {
            // No expected count is negative, so an undelivered frame fails the caller's
            // comparison. QVERIFY cannot stand here because it leaves with a bare return, and this
            // lambda returns a value.
            return QPair<int, int>(-1, -1);
        }
        // Counts afresh on every call, from the mark on, as requests keep coming in during the
        // waits. A wait that runs out needs no check of its own, since the counts returned then
        // differ from the expected ones.
        const auto counts = [&] {
            return QPair<int, int>(m->requestsTo("GET", detailPath(direct), mark),
                                   m->requestsTo("GET", detailPath(group), mark));
        };
        (void)QTest::qWaitFor(
            [&] { return counts().first >= expected.first && counts().second >= expected.second; });
        // The wait before this ends as soon as the expected requests are in; settling lets surplus
        // ones arrive too. After that both details must be loaded again before the next push
        // starts.
        m->settle();
        (void)QTest::qWaitFor(
            [&] { return directDetail->state().hasValue() && groupDetail->state().hasValue(); });
        return counts();
    };
    // The open private chat's peer changed.
    {
        // The pairs are named first because QCOMPARE is a macro, and the comma inside QPair<int,
        // int> would split its arguments.
        const QPair<int, int> expected(1, 0);
        const QPair<int, int> counts =
            pushAndCount(QString::number(direct), m->uuidOf(u"bob"_s), std::nullopt, expected);
        QCOMPARE(counts, expected);
    }
    // The frame names the open chat.
    {
        // Bob is no private peer of the group, so the chat id in the frame is what causes the
        // fetch.
        const QPair<int, int> expected(0, 1);
        const QPair<int, int> counts =
            pushAndCount(QString::number(group), m->uuidOf(u"bob"_s), group, expected);
        QCOMPARE(counts, expected);
    }
    // The frame names another chat, and its user is no peer of the open one.
    {
        // Neither condition holds: the frame's chat is the private one, which is not open, and the
        // user is unknown.
        const QPair<int, int> expected(0, 0);
        const QPair<int, int> counts =
            pushAndCount(QString::number(group), u"uuid-nobody"_s, direct, expected);
        QCOMPARE(counts, expected);
    }
    // The open chat is a group: bob's profile is not its detail.
    {
        // Bob is a member of the open group, but membership is not enough when the frame names no
        // chat.
        const QPair<int, int> expected(0, 0);
        const QPair<int, int> counts =
            pushAndCount(QString::number(group), m->uuidOf(u"bob"_s), std::nullopt, expected);
        QCOMPARE(counts, expected);
    }
    // No open chat.
    {
        // The frame names the private chat and its peer, and still nothing is fetched, since
        // neither detail belongs to an open chat.
        const QPair<int, int> expected(0, 0);
        const QPair<int, int> counts = pushAndCount(std::nullopt, m->uuidOf(u"bob"_s), direct, expected);
        QCOMPARE(counts, expected);
    }
}

// The rows use placeholders for bob because QTest builds the table before init has created the
// session that knows his ids.
void TstChatEvents::peerProfileRewritesPrivateRows_data() {
    QTest::addColumn<QJsonValue>("userId");  // "bob" stands for his uuid, "#bob" for his id
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");  // "keep": as before; "media:<path>": made absolute
    QTest::addColumn<QString>("nicknameColor");
    QTest::newRow("nickname, avatar, colour and emoji")
        << QJsonValue(u"bob"_s)
        << QJsonObject{{u"nickname"_s, u"Bobby"_s},
                       {u"avatar"_s, u"/uploads/avatars/bobby.png"_s},
                       {u"nickname_color"_s, u"#ff0000"_s},
                       {u"emoji_avatar"_s, u"🐻"_s}}
        << true << u"Bobby"_s << u"media:/uploads/avatars/bobby.png"_s << u"#ff0000"_s;
    QTest::newRow("by numeric id, name without nickname")
        << QJsonValue(u"#bob"_s) << QJsonObject{{u"name"_s, u"Robert"_s}} << true << u"Robert"_s << u"keep"_s
        << QString();
    // With both keys present the nickname is taken; "name" counts only when no nickname is there.
    QTest::newRow("nickname beats name")
        << QJsonValue(u"bob"_s) << QJsonObject{{u"nickname"_s, u"Bobby"_s}, {u"name"_s, u"Robert"_s}} << true
        << u"Bobby"_s << u"keep"_s << QString();
    // Empty values differ by field: an empty avatar removes the picture, while the empty nickname
    // in the next row leaves the name alone.
    QTest::newRow("empty avatar clears it") << QJsonValue(u"bob"_s) << QJsonObject{{u"avatar"_s, u""_s}}
                                            << true << u"bob"_s << QString() << QString();
    QTest::newRow("empty nickname keeps the name")
        << QJsonValue(u"bob"_s) << QJsonObject{{u"nickname"_s, u""_s}} << true << u"bob"_s << u"keep"_s
        << QString();
    QTest::newRow("a user without a private row")
        << QJsonValue(u"uuid-nobody"_s) << QJsonObject{{u"nickname"_s, u"Ghost"_s}} << false << u"bob"_s
        << u"keep"_s << QString();
    // A null id stands for a frame that has no user id key at all.
    QTest::newRow("no user id") << QJsonValue() << QJsonObject{{u"nickname"_s, u"Ghost"_s}} << false
                                << u"bob"_s << u"keep"_s << QString();
}

// Pushes the fields as a frame about one user, then checks the row in memory and the row in
// storage.
void TstChatEvents::peerProfileRewritesPrivateRows() {
    QFETCH(QJsonValue, userId);
    QFETCH(QJsonObject, fields);
    QFETCH(bool, changed);
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    QFETCH(QString, nicknameColor);
    const qint64 direct = m->addChat(1);
    const qint64 group = m->addChat(2);
    EventsProbe& notifier = m->notifier();
    // Pinned, so that the test can also see the flag survive the rewrite and reach the stored row.
    ChatItem pinned = m->row(direct, ChatItemType::private_);
    pinned.isPinned = true;
    const ChatItem groupRow = m->row(group, ChatItemType::group);
    notifier.fill({pinned}, {groupRow});
    const quint64 revision = notifier.state().revision;

    QJsonValue wireId = userId;
    // Turns the placeholder into the id of this session; other values, such as "uuid-nobody", go
    // out as they are.
    if (userId.toString() == u"bob"_s) {
        wireId = m->uuidOf(u"bob"_s);
    } else if (userId.toString() == u"#bob"_s) {
        wireId = QString::number(m->bob());
    }
    QVERIFY(m->deliver(u"user_profile"_s, [&] {
        if (wireId.isUndefined() || wireId.isNull()) {
            // Built by hand, as the helper takes a user id and this frame must not carry one.
            QJsonObject frame = fields;
            frame.insert(u"type"_s, u"user_profile"_s);
            m->service().realtime().pushFrameToUser(m->ann(), frame);
        } else {
            pushPeerProfile(m->service(), m->ann(), wireId, fields);
        }
    }));
    m->runQueued();
    m->runQueued();

    const ChatItem after = notifier.state().pinnedChats.value(0);
    // Bob is in the group as well, but a group row shows the group's own name and picture, so it
    // must not change.
    QCOMPARE(notifier.state().regularChats, QList<ChatItem>{groupRow});
    // Ties publishing to a real change: an unknown user or a missing id must not raise the
    // revision.
    QCOMPARE(notifier.state().revision > revision, changed);
    QCOMPARE(after.name, name);
    if (avatar == u"keep"_s) {
        QCOMPARE(after.avatar, pinned.avatar);
    } else if (avatar.startsWith(u"media:"_s)) {
        // Drops the six characters of "media:", which leaves "/uploads/avatars/bobby.png".
        const QString path = avatar.mid(6);
        QCOMPARE(after.avatar, api::ApiConfig::getMediaUrl(path));
        // Looks at the address itself too, as the comparison above would also pass if getMediaUrl
        // handed the path back unchanged.
        QVERIFY(after.avatar->startsWith(u"http"_s) && after.avatar->endsWith(path));
    } else {
        // A cleared avatar may be an absent value or an empty string.
        QVERIFY(!after.avatar || after.avatar->isEmpty());
    }
    QCOMPARE(after.nicknameColor.value_or(QString()), nicknameColor);
    QCOMPARE(after.unreadCount, pinned.unreadCount);
    QCOMPARE(after.lastMessage, pinned.lastMessage);

    const QList<storage::ChatModel> stored = m->storedChats();
    // Filling the notifier writes nothing to storage, so a profile that matches no row must leave
    // it empty.
    if (!changed) {
        QVERIFY(stored.isEmpty());
        return;
    }
    // One stored row means that only the rewritten private chat was saved and the group was not.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].id, QString::number(direct));
    QCOMPARE(stored[0].name, name);
    QVERIFY(stored[0].isPinned);
}

// The profile frame makes the client ask for its own user and for the list, once each; the new
// nickname must end up in the signed-in state.
void TstChatEvents::ownProfileReloadsUserAndList() {
    // Called for its effect alone: the notifier has to exist, with its handlers registered, before
    // the frame comes.
    m->notifier();
    // The server's copy is changed before the push, so the reload it causes already finds the new
    // nickname.
    QJsonObject me = m->service().store().user(m->ann());
    me.insert(u"nickname"_s, u"Ann on the phone"_s);
    QVERIFY(m->service().store().updateUser(m->ann(), me));
    m->passThrottle();
    const qsizetype mark = m->requestMark();
    QVERIFY(m->deliver(u"profile_updated"_s, [&] { pushProfileUpdated(m->service(), m->ann()); }));
    QTRY_COMPARE(m->requestsTo("GET", apiPath(u"/user/me"_s), mark), 1);
    QTRY_COMPARE(m->requestsTo("GET", kListPath, mark), 1);
    // The user may be absent for a moment; an empty string then stands in and the wait goes on.
    QTRY_COMPARE(m->auth.auth().state().user ? m->auth.auth().state().user->nickname : QString(),
                 u"Ann on the phone"_s);
}

// An edit rewrites the preview only when the row shows a text and the frame's seq is absent, 0 or
// equal to the row's last seq.
void TstChatEvents::editedLastMessage_data() {
    QTest::addColumn<bool>("objectForm");
    QTest::addColumn<MessageContentType>("rowType");
    QTest::addColumn<qint64>("frameSeq");  // -1: none; the row's last seq is that of the stored message
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("preview");  // empty: the row stays as it was
    const qint64 none = -1;
    QTest::newRow("flat, no seq") << false << MessageContentType::text << none << u"fixed typo"_s
                                  << u"fixed typo"_s;
    QTest::newRow("flat, the row's seq")
        << false << MessageContentType::text << qint64(1) << u"fixed"_s << u"fixed"_s;
    QTest::newRow("flat, seq 0 counts as none")
        << false << MessageContentType::text << qint64(0) << u"fixed"_s << u"fixed"_s;
    // The row's last seq is 1 and the frame says 6, so the edit concerns another message and the
    // preview stays.
    QTest::newRow("flat, an older message")
        << false << MessageContentType::text << qint64(6) << u"fixed"_s << QString();
    // The raw sticker code must not reach the list; the row shows its label instead.
    QTest::newRow("flat, built-in sticker")
        << false << MessageContentType::text << none << u"__builtin_sticker__:cat"_s << u"[Sticker]"_s;
    // The seq does not stand in the way here. The row's kind is photo, and that alone keeps the
    // new text out.
    QTest::newRow("flat, image row keeps its preview")
        << false << MessageContentType::photo << none << u"fixed"_s << QString();
    QTest::newRow("object, the row's last message")
        << true << MessageContentType::text << qint64(1) << u"edited words"_s << u"edited words"_s;
    QTest::newRow("object, image row keeps its preview")
        << true << MessageContentType::photo << qint64(1) << u"edited words"_s << QString();
}

// Runs the same checks for both frame forms. The frameSeq column goes into the flat form only; the
// object form is pushed without it.
void TstChatEvents::editedLastMessage() {
    QFETCH(bool, objectForm);
    QFETCH(MessageContentType, rowType);
    QFETCH(qint64, frameSeq);
    QFETCH(QString, newText);
    QFETCH(QString, preview);
    const qint64 chat = m->addChat(2);
    m->service().addMessage(chat, textMessage(u"msg-1"_s, m->bob(), u"old words"_s,
                                              QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC), 1));
    EventsProbe& notifier = m->notifier();
    ChatItem row = m->row(chat, ChatItemType::group);
    // The helper's row says 7, but the message added above has seq 1, and an edit counts only if
    // the two agree.
    row.lastMessageSeq = 1;
    row.lastMessageType = rowType;
    // A text row with a media address is set up on purpose, so that its removal by the edit can be
    // seen.
    row.lastMessageMediaUrl = u"http://media.example/thumb.jpg"_s;
    notifier.fill({}, {row});
    const ChatListState before = notifier.state();

    if (objectForm) {
        QVERIFY(m->deliver(u"message_edited"_s, [&] {
            pushMessageEditedObject(m->service(), m->ann(), chat, u"msg-1"_s, newText);
        }));
    } else {
        QVERIFY(m->deliver(u"message_edited"_s, [&] {
            pushMessageEditedFlat(m->service(), m->ann(), chat, u"msg-1"_s, newText,
                                  frameSeq < 0 ? std::nullopt : std::optional<qint64>(frameSeq));
        }));
    }
    if (preview.isEmpty()) {
        // Gives a late change time to appear before the state is declared untouched.
        m->settle();
        QCOMPARE(notifier.state().revision, before.revision);
        QCOMPARE(notifier.state().regularChats, before.regularChats);
        return;
    }
    // Waits instead of checking at once, as the new preview need not be in place when deliver
    // returns.
    QTRY_COMPARE(notifier.state().regularChats.value(0).lastMessage, preview);
    const ChatItem after = notifier.state().regularChats[0];
    QCOMPARE(after.lastMessageType, MessageContentType::text);
    QCOMPARE(after.lastMessageMediaUrl, std::nullopt);
    // An edit is not a new message: the time, which places the row in the list, and the unread
    // count stay.
    QCOMPARE(after.lastMessageTime, row.lastMessageTime);
    QCOMPARE(after.unreadCount, row.unreadCount);
    // Storage is written after the state is published, so it gets a wait of its own.
    QTRY_COMPARE(m->storedChats().value(0).lastMessage, std::optional<QString>(preview));
}

// A nested message that cannot be parsed must not lose the edit. The frame's seq 7 equals the last
// seq of the helper's row, so the flat text is accepted.
void TstChatEvents::unreadableEditFallsBackToTheFlatKeys() {
    const qint64 chat = m->addChat(2);
    EventsProbe& notifier = m->notifier();
    notifier.fill({}, {m->row(chat, ChatItemType::group)});
    // A "created_at" that is no date makes the message unreadable; the flat keys still say it.
    const QJsonObject frame{
        {u"type"_s, u"message_edited"_s},
        {u"chat_id"_s, QString::number(chat)},
        {u"new_content"_s, u"said again"_s},
        {u"seq"_s, 7},
        {u"message"_s, QJsonObject{{u"chat_id"_s, QString::number(chat)}, {u"created_at"_s, 5}}}};
    QVERIFY(
        m->deliver(u"message_edited"_s, [&] { m->service().realtime().pushFrameToUser(m->ann(), frame); }));
    QTRY_COMPARE(notifier.state().regularChats.value(0).lastMessage, std::optional<QString>(u"said again"_s));
    QCOMPARE(notifier.state().regularChats[0].lastMessageType, MessageContentType::text);
}

// The wording depends on who recalled the message and on the kind of chat, and is checked in three
// languages.
void TstChatEvents::revokedLastMessage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<ChatItemType>("chatType");
    QTest::addColumn<QString>("revoker");  // "ann" or "bob", as uuids
    QTest::addColumn<qint64>("msgSeq");    // -1: none; the row's last seq is 7
    QTest::addColumn<QString>("preview");  // empty: the row stays as it was
    const qint64 none = -1;
    const struct {
        AppLanguage language;
        const char* tag;
        QString mine, someone, peer;
    } texts[] = {
        {AppLanguage::zhCN, "zh-CN", u"你撤回了一条消息"_s, u"有人撤回了一条消息"_s, u"对方撤回了一条消息"_s},
        {AppLanguage::zhTW, "zh-TW", u"你撤回了一則訊息"_s, u"有人撤回了一則訊息"_s, u"對方撤回了一則訊息"_s},
        {AppLanguage::en, "en", u"You revoked a message"_s, u"Someone revoked a message"_s,
         u"The other party revoked a message"_s},
    };
    // Five rows for each of three languages, and one more below, make sixteen. The seq varies
    // between 7, 0 and none across them, and all three count as the row's last message.
    for (const auto& t : texts) {
        QTest::addRow("%s, own recall in a private chat", t.tag)
            << t.language << ChatItemType::private_ << u"ann"_s << qint64(7) << t.mine;
        QTest::addRow("%s, own recall in a group", t.tag)
            << t.language << ChatItemType::group << u"ann"_s << none << t.mine;
        QTest::addRow("%s, another member of a group", t.tag)
            << t.language << ChatItemType::group << u"bob"_s << qint64(7) << t.someone;
        QTest::addRow("%s, in a channel", t.tag)
            << t.language << ChatItemType::channel << u"bob"_s << none << t.someone;
        // Only a private chat has a single other party; for the same revoker a group or channel
        // says "someone".
        QTest::addRow("%s, the peer of a private chat", t.tag)
            << t.language << ChatItemType::private_ << u"bob"_s << qint64(0) << t.peer;
    }
    // Seq 5 is not the row's 7, so the recalled message is not the one shown and the preview
    // stays.
    QTest::newRow("an older message leaves the row")
        << AppLanguage::en << ChatItemType::private_ << u"bob"_s << qint64(5) << QString();
}

// Starts from a photo row, so the test can tell what a recall replaces from what it leaves alone.
void TstChatEvents::revokedLastMessage() {
    QFETCH(AppLanguage, language);
    QFETCH(ChatItemType, chatType);
    QFETCH(QString, revoker);
    QFETCH(qint64, msgSeq);
    QFETCH(QString, preview);
    // Set before the push, because the notifier makes the label when it handles the frame. The
    // cleanup puts the language back.
    AppLocalizations::setCurrentLanguage(language);
    // The double knows chat kinds by number: 1 for private, 2 for a group, 3 for a channel.
    const qint64 chat = m->addChat(chatType == ChatItemType::private_ ? 1
                                   : chatType == ChatItemType::group  ? 2
                                                                      : 3);
    EventsProbe& notifier = m->notifier();
    ChatItem row = m->row(chat, chatType);
    row.lastMessageType = MessageContentType::photo;
    row.lastMessageMediaUrl = u"http://media.example/thumb.jpg"_s;
    notifier.fill({}, {row});
    const ChatListState before = notifier.state();

    QVERIFY(m->deliver(u"message_revoked"_s, [&] {
        pushChatListRevoke(m->service(), m->ann(), chat, m->uuidOf(revoker),
                           msgSeq < 0 ? std::nullopt : std::optional<qint64>(msgSeq));
    }));
    // No wait is needed in either branch, since the notifier's handler has finished by the time
    // deliver returns.
    if (preview.isEmpty()) {
        QCOMPARE(notifier.state().revision, before.revision);
        QCOMPARE(notifier.state().regularChats, before.regularChats);
        return;
    }
    const ChatItem after = notifier.state().regularChats.value(0);
    QCOMPARE(after.lastMessage, preview);
    // The address must go, or the list could still show the thumbnail of a recalled picture.
    QCOMPARE(after.lastMessageMediaUrl, std::nullopt);
    // The kind, the time, the sender and the count stay.
    QCOMPARE(after.lastMessageType, MessageContentType::photo);
    QCOMPARE(after.lastMessageTime, row.lastMessageTime);
    QCOMPARE(after.lastMessageSender, row.lastMessageSender);
    QCOMPARE(after.unreadCount, row.unreadCount);
    // The write to storage is queued work, so it is run before the stored row is read.
    m->runQueued();
    QCOMPARE(m->storedChats().value(0).lastMessage, std::optional<QString>(preview));
}

// A value of the wrong JSON kind must stop the handling of that one frame, without a published
// state and without the loss of the registration.
void TstChatEvents::wrongKindEndsOnlyThatHandler() {
    const qint64 direct = m->addChat(1);
    EventsProbe& notifier = m->notifier();
    notifier.fill({}, {m->row(direct, ChatItemType::private_)});
    const ChatListState before = notifier.state();
    FakeRealtime& realtime = m->service().realtime();
    const QJsonObject status{{u"type"_s, u"user_status"_s}, {u"user_id"_s, m->uuidOf(u"bob"_s)}};
    const QJsonObject revoke{{u"type"_s, u"message_revoked"_s}, {u"chat_id"_s, QString::number(direct)}};

    // Each frame has one fault: text for a boolean, a number for the chat id, text for the seq,
    // and an array where the message object belongs.
    QJsonObject badOnline = status;
    badOnline.insert(u"is_online"_s, u"yes"_s);
    QJsonObject numericChat = revoke;
    numericChat.insert(u"chat_id"_s, direct);
    QJsonObject textSeq = revoke;
    textSeq.insert(u"msg_seq"_s, u"7"_s);
    QJsonObject listMessage{{u"type"_s, u"chat_permissions_updated"_s}, {u"message"_s, QJsonArray{1}}};
    // The test's own handler comes after the notifier's: it still hears each frame.
    for (const QJsonObject& frame : {badOnline, numericChat, textSeq, listMessage}) {
        QVERIFY(
            m->deliver(frame.value(u"type").toString(), [&] { realtime.pushFrameToUser(m->ann(), frame); }));
    }
    // One comparison covers all four frames, as the revision would have moved if any of them had
    // been published.
    QCOMPARE(notifier.state().revision, before.revision);

    // The handlers themselves stay registered and take the next good frame.
    QVERIFY(m->deliver(u"user_status"_s,
                       [&] { realtime.pushFrameToUser(m->ann(), withoutKey(badOnline, u"is_online"_s)); }));
    // A status without "is_online" means offline and is valid, so the revision has to move now.
    QVERIFY(notifier.state().revision > before.revision);
    QVERIFY(m->deliver(u"message_revoked"_s, [&] { realtime.pushFrameToUser(m->ann(), revoke); }));
    // This frame names neither a seq nor a revoker. It is taken as the row's last message, and in
    // a private chat the recall is put down to the peer.
    QCOMPARE(notifier.state().regularChats[0].lastMessage, u"The other party revoked a message"_s);
}
