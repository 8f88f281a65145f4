// The chat detail, member and mute-status providers over the real sign-in session and the
// service double over HTTP, on the virtual clock: the signed-out fallbacks, the 60 s keep-alive,
// refusals against transport failures, one provider per key, and the fetches again after a
// change of account and after an invalidation.
#include "tests/chat_list_state/tst_chat_list_state.h"

#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "framework/state/provider_container.h"
#include "tests/support/chat_state_world.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Made anew for each test by init() and destroyed by cleanup(), so clock, store and session start
// fresh each time.
struct TstChatDetailProviders::Fixture {
    ChatStateWorld world;
    qint64 ann = 0;
    qint64 bob = 0;
    QString chatId;

    // These paths are matched literally against recorded requests and used to script failures, so
    // they must equal what the client sends, without the query.
    QString detailPath() const { return u"/api/v1/chat/"_s + chatId; }
    QString membersPath() const { return detailPath() + u"/members"_s; }
    QString mutePath() const { return detailPath() + u"/mute-status"_s; }
};

TstChatDetailProviders::TstChatDetailProviders() = default;
TstChatDetailProviders::~TstChatDetailProviders() = default;

void TstChatDetailProviders::init() {
    // Language is global to the process, so it is fixed before anything runs and set back in
    // cleanup().
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m = std::make_unique<Fixture>();
    QVERIFY(m->world.start());
    m->ann = m->world.addAccount(u"ann"_s);
    m->bob = m->world.addAccount(u"bob"_s);
    // A group that ann owns and bob, muted until far ahead, belongs to.
    m->chatId = m->world.addChat(2, {{m->ann, 3}, {m->bob, 1}});
    // addChat() writes each member as not muted, so the mute is added afterwards in the double's
    // store.
    QJsonObject chat = m->world.service().store().chat(m->chatId.toLongLong());
    QJsonArray members = chat.value(u"members").toArray();
    // Members keep the order given to addChat(), so index 1 is bob. JSON values are copies: the
    // changed member goes back into the array, the array into the chat and the chat into the
    // store.
    QJsonObject bob = members[1].toObject();
    bob.insert(u"is_muted"_s, true);
    bob.insert(u"mute_end_time"_s, u"2099-01-01T00:00:00Z"_s);
    members[1] = bob;
    chat.insert(u"members"_s, members);
    QVERIFY(m->world.service().store().updateChat(m->chatId.toLongLong(), chat));
}

void TstChatDetailProviders::cleanup() {
    // Tears down the world, and with it the shared database, before the next init() opens another.
    m.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstChatDetailProviders::signedOutGivesFallbacksWithoutRequests() {
    ProviderContainer& container = m->world.container();
    const qsizetype mark = m->world.requestMark();

    Subscription<ChatDetailNotifier> detail = container.watch(chatDetailProvider(m->chatId));
    Subscription<ChatMembersNotifier> members = container.watch(chatMembersProvider(m->chatId));
    Subscription<MuteStatusNotifier> mute =
        container.watch(myMuteStatusProvider({m->chatId, QString::number(m->bob)}));

    // At once, not after a round trip.
    QVERIFY(detail->state().hasValue());
    // There are two levels here: the outer value says that loading is done, and the inner nullopt
    // says that there is no chat to show.
    QCOMPARE(*detail->state().value, std::nullopt);
    QVERIFY(members->state().hasValue());
    QVERIFY(members->state().value->isEmpty());
    QVERIFY(mute->state().hasValue());
    QCOMPARE(*mute->state().value, std::nullopt);
    // Lets queued work run first, so that a request merely put off would be counted too.
    m->world.runQueued();
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 0);
    QCOMPARE(m->world.requestsTo("GET", m->membersPath(), mark), 0);
    QCOMPARE(m->world.requestsTo("GET", m->mutePath(), mark), 0);
}

void TstChatDetailProviders::detailKeptSixtySecondsAfterItsLastWatcher() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProviderContainer& container = m->world.container();
    const Provider<ChatDetailNotifier>& provider = chatDetailProvider(m->chatId);
    // Taken after signing in, so requests made by the login itself stay out of the counts.
    const qsizetype mark = m->world.requestMark();
    {
        // The block ends this subscription, and the 60 s keep-alive counts from there.
        Subscription<ChatDetailNotifier> detail = container.watch(provider);
        QVERIFY(detail->state().isLoading());
        QTRY_VERIFY(detail->state().hasValue());
        const std::optional<Chat> chat = *detail->state().value;
        QVERIFY(chat);
        QCOMPARE(chat->type, ChatType::group);
        QCOMPARE(chat->myRole, 3);
        QCOMPARE(chat->memberCount, 2);
    }
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 1);

    // One second short of the limit: the provider must still hold its value, and the new watcher
    // must cause no request.
    m->world.auth.env.clock.advance(59s);
    {
        Subscription<ChatDetailNotifier> again = container.watch(provider);
        QVERIFY(again->state().hasValue());
    }
    m->world.runQueued();
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 1);

    // The watch at 59 s started the 60 s anew when it ended.
    m->world.auth.env.clock.advance(59s);
    // It is now 118 s since the first watcher left but 59 s since the second. Without the restart
    // the provider would have gone at 60 s.
    QVERIFY(container.exists(provider));
    // 61 s after the last watcher the provider is gone, so the next watch starts from loading and
    // makes the second request.
    m->world.auth.env.clock.advance(2s);
    QVERIFY(!container.exists(provider));
    Subscription<ChatDetailNotifier> later = container.watch(provider);
    QVERIFY(later->state().isLoading());
    QTRY_VERIFY(later->state().hasValue());
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 2);
}

void TstChatDetailProviders::membersAndMuteGoWithTheirLastWatcher() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProviderContainer& container = m->world.container();
    const Provider<ChatMembersNotifier>& members = chatMembersProvider(m->chatId);
    const Provider<MuteStatusNotifier>& mute = myMuteStatusProvider({m->chatId, QString::number(m->bob)});
    const qsizetype mark = m->world.requestMark();
    {
        Subscription<ChatMembersNotifier> list = container.watch(members);
        Subscription<MuteStatusNotifier> status = container.watch(mute);
        QTRY_VERIFY(list->state().hasValue() && status->state().hasValue());
        QCOMPARE(list->state().value->size(), 2);
        QCOMPARE(list->state().value->at(0).userId, QString::number(m->ann));
        // Bob's status is asked for in ann's session, so the user id in the key decides whose mute
        // is read, not the account.
        QVERIFY((*status->state().value)->isMuted);
    }
    // Advancing by zero lets work that is already due run. These two providers have no keep-alive,
    // so that is enough to remove them.
    m->world.auth.env.clock.advance(0ms);
    QVERIFY(!container.exists(members));
    QVERIFY(!container.exists(mute));

    // Without this the repeated read of the same path could fall under the client's throttle and
    // never reach the double.
    m->world.passThrottle();
    Subscription<ChatMembersNotifier> list = container.watch(members);
    QTRY_VERIFY(list->state().hasValue());
    QCOMPARE(m->world.requestsTo("GET", m->membersPath(), mark), 2);
}

// Three providers times two kinds of failure make six rows. `kind` picks the provider in the test:
// 0 detail, 1 members, 2 mute status.
void TstChatDetailProviders::refusedOrUnreachable_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("transport");
    for (int kind = 0; kind < 3; ++kind) {
        const char* name = kind == 0 ? "detail" : kind == 1 ? "members" : "mute status";
        QTest::addRow("%s refused", name) << kind << false;
        QTest::addRow("%s unreachable", name) << kind << true;
    }
}

void TstChatDetailProviders::refusedOrUnreachable() {
    QFETCH(int, kind);
    QFETCH(bool, transport);
    QVERIFY(m->world.signIn(u"ann"_s));
    ProviderContainer& container = m->world.container();
    const QString path = kind == 0 ? m->detailPath() : kind == 1 ? m->membersPath() : m->mutePath();
    // A dropped connection leaves the answer unknown, while a 403 is an answer. The first must end
    // as an error, the second as the same fallback a signed-out user sees.
    if (transport) {
        m->world.service().scriptDrop(path, 5);
    } else {
        m->world.service().scriptCode(path, 403, u"You are not a member"_s);
    }

    // Whether the value ended as the fallback without error, or failed with a message.
    bool fallback = false;
    QString error;
    if (kind == 0) {
        Subscription<ChatDetailNotifier> detail = container.watch(chatDetailProvider(m->chatId));
        // The limit is 120 s of the virtual clock, so waits inside the client pass without the
        // test taking that long.
        QVERIFY(m->world.auth.advanceUntil([&] { return !detail->state().isLoading(); }, 120s));
        // The fallback needs both: loading has finished with a value, and that value holds no
        // chat. An error has no value and so does not count.
        fallback = detail->state().hasValue() && !detail->state().value->has_value();
        error = detail->state().error;
    } else if (kind == 1) {
        Subscription<ChatMembersNotifier> members = container.watch(chatMembersProvider(m->chatId));
        QVERIFY(m->world.auth.advanceUntil([&] { return !members->state().isLoading(); }, 120s));
        // For members the fallback is an empty list, as there is no inner optional to look into.
        fallback = members->state().hasValue() && members->state().value->isEmpty();
        error = members->state().error;
    } else {
        Subscription<MuteStatusNotifier> mute =
            container.watch(myMuteStatusProvider({m->chatId, QString::number(m->bob)}));
        QVERIFY(m->world.auth.advanceUntil([&] { return !mute->state().isLoading(); }, 120s));
        fallback = mute->state().hasValue() && !mute->state().value->has_value();
        error = mute->state().error;
    }
    if (transport) {
        QVERIFY(!fallback);
        QVERIFY2(!error.isEmpty(), "a failed load carries its message");
        // A dropped connection must give its own message and not the wording of the refusal.
        QVERIFY(error != u"You are not a member"_s);
    } else {
        QVERIFY(fallback);
        QCOMPARE(error, QString());
    }
}

void TstChatDetailProviders::twoUserIdsKeepTwoMuteProviders() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProviderContainer& container = m->world.container();
    const Provider<MuteStatusNotifier>& annProvider =
        myMuteStatusProvider({m->chatId, QString::number(m->ann)});
    const Provider<MuteStatusNotifier>& bobProvider =
        myMuteStatusProvider({m->chatId, QString::number(m->bob)});
    // Addresses are compared because a provider is identified by its object, not its contents.
    // Different user ids need different objects.
    QVERIFY(&annProvider != &bobProvider);
    // An equal key built anew must find the same object; otherwise each caller would hold a
    // provider and a fetch of its own.
    QCOMPARE(&myMuteStatusProvider({m->chatId, QString::number(m->bob)}), &bobProvider);
    const qsizetype mark = m->world.requestMark();

    Subscription<MuteStatusNotifier> ann = container.watch(annProvider);
    Subscription<MuteStatusNotifier> bob = container.watch(bobProvider);
    QTRY_VERIFY(ann->state().hasValue() && bob->state().hasValue());

    QVERIFY(!(*ann->state().value)->isMuted);
    QVERIFY((*bob->state().value)->isMuted);
    QCOMPARE((*bob->state().value)->muteEndTime, Timestamp::parseIso8601(u"2099-01-01T00:00:00Z"));
    // Both requests go to the same path, so only the user_id in the query shows that each provider
    // asked for its own user.
    QStringList asked;
    const QList<testing::RecordedRequest> all = m->world.service().requests();
    for (qsizetype i = mark; i < all.size(); ++i) {
        if (all[i].path == m->mutePath()) {
            asked.append(all[i].query.queryItemValue(u"user_id"_s));
        }
    }
    // The order in which the two requests arrive is not fixed, so both lists are sorted as text
    // before comparing.
    asked.sort();
    QStringList expected{QString::number(m->ann), QString::number(m->bob)};
    expected.sort();
    QCOMPARE(asked, expected);
}

void TstChatDetailProviders::accountChangeFetchesWatchedProvidersAgain() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProviderContainer& container = m->world.container();
    Subscription<ChatDetailNotifier> detail = container.watch(chatDetailProvider(m->chatId));
    Subscription<ChatMembersNotifier> members = container.watch(chatMembersProvider(m->chatId));
    Subscription<MuteStatusNotifier> mute =
        container.watch(myMuteStatusProvider({m->chatId, QString::number(m->bob)}));
    QTRY_VERIFY(detail->state().hasValue() && members->state().hasValue() && mute->state().hasValue());
    QCOMPARE((*detail->state().value)->myRole, 3);
    // Taken after the first load, so what follows counts only the fetches caused by the change of
    // account.
    const qsizetype mark = m->world.requestMark();

    // Signing in as another account while signed in: the uuid changes once.
    QVERIFY(m->world.signIn(u"bob"_s));

    // Nothing is watched anew here: the subscriptions from before the login must load again by
    // themselves.
    QTRY_VERIFY(detail->state().hasValue() && members->state().hasValue() && mute->state().hasValue());
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 1);
    QCOMPARE(m->world.requestsTo("GET", m->membersPath(), mark), 1);
    QCOMPARE(m->world.requestsTo("GET", m->mutePath(), mark), 1);
    // bob's own view of the chat.
    QCOMPARE((*detail->state().value)->myRole, 1);

    const qsizetype signedOut = m->world.requestMark();
    m->world.signOut();
    // The fallbacks stand as soon as signOut() returns, with no retrying check, so the old
    // account's data does not linger.
    QVERIFY(detail->state().hasValue());
    QCOMPARE(*detail->state().value, std::nullopt);
    QVERIFY(members->state().value->isEmpty());
    QCOMPARE(*mute->state().value, std::nullopt);
    m->world.runQueued();
    // Signing out clears the watched detail without asking the server for it.
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), signedOut), 0);
}

void TstChatDetailProviders::invalidationFetchesAWatchedProviderAgain() {
    QVERIFY(m->world.signIn(u"ann"_s));
    ProviderContainer& container = m->world.container();
    Subscription<ChatDetailNotifier> detail = container.watch(chatDetailProvider(m->chatId));
    Subscription<MuteStatusNotifier> mute =
        container.watch(myMuteStatusProvider({m->chatId, QString::number(m->bob)}));
    QTRY_VERIFY(detail->state().hasValue() && mute->state().hasValue());
    const qsizetype mark = m->world.requestMark();

    // The rename is made in the double's store behind the app's back, so only a new fetch can
    // bring it in.
    QJsonObject chat = m->world.service().store().chat(m->chatId.toLongLong());
    chat.insert(u"name"_s, u"Renamed"_s);
    QVERIFY(m->world.service().store().updateChat(m->chatId.toLongLong(), chat));
    // The detail was read a moment ago; past the throttle, the fetch after the invalidation
    // reaches the double.
    m->world.passThrottle();
    QSignalSpy dropped(&container, &ProviderContainer::invalidated);

    invalidateChatDetail(container, m->chatId);
    QCOMPARE(dropped.count(), 1);
    // The state is back to loading at once, so the check for a value after it cannot be met by the
    // old one.
    QVERIFY(detail->state().isLoading());
    QTRY_VERIFY(detail->state().hasValue());
    QCOMPARE((*detail->state().value)->name, u"Renamed"_s);
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 1);

    // Takes the same chat and user id as the watched key; with another user id it would mean a
    // different provider.
    invalidateMyMuteStatus(container, m->chatId, QString::number(m->bob));
    QTRY_VERIFY(mute->state().hasValue());
    QCOMPARE(m->world.requestsTo("GET", m->mutePath(), mark), 1);

    // Nobody watches the members: nothing is fetched for them.
    invalidateChatMembers(container, m->chatId);
    m->world.runQueued();
    QCOMPARE(m->world.requestsTo("GET", m->membersPath(), mark), 0);
    // Still the one request from its own invalidation: those of the mute status and the members
    // did not touch the detail.
    QCOMPARE(m->world.requestsTo("GET", m->detailPath(), mark), 1);
}

ZUVARO_TEST_MAIN(TstChatDetailProviders)
