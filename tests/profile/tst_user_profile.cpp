// The user profile screen over a signed-in client against the double (real HTTP and
// WebSocket, the virtual clock): its start-up requests and their timing, the own-profile form,
// the profile answer and the realtime frames, the contact list follow-up, the menu and contact
// actions, mute, clear, block, chat and call, and closing while requests are held. Three classes,
// each a test of its own, so that each stays short.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/pages/edit_contact_info_page.h"
#include "app/features/profile/pages/user_profile_header.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/profile/profile_client_case.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_chat_list_event_routes.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QCborArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The numeric ids key the double's user store, while the page, its request paths and the JSON
// bodies take ids as text, so kViewedBoId must stay the decimal text of kViewedBo. Several tests
// also spell out "/user/41002" and "41003" in full, so a changed id here has to be changed there
// too.
constexpr qint64 kViewedAnn = 41001;
constexpr qint64 kViewedBo = 41002;
constexpr qint64 kViewedCy = 41003;
const QString kViewedAnnUuid = u"a1111111-0000-4000-8000-000000000001"_s;
const QString kViewedBoUuid = u"b2222222-0000-4000-8000-000000000002"_s;
const QString kViewedBoId = u"41002"_s;

}  // namespace

// What the classes share: the signed-in client over the double, Bo's profile to open, and
// the reads of the screen's bars and dialogs.
class UserProfileCase : protected testing::ProfileClientCase {
protected:
    // The page comes back before any answer has arrived. It is a child of the window, so the
    // window deletes it if the test does not. The default name "Bo" differs from the stored
    // nickname "Bo Nick" on purpose of comparison: a test can tell from the shown name whether it
    // came from the caller or from the server.
    UserProfilePage* open(const QString& userId, std::optional<QString> name = u"Bo"_s,
                          std::optional<QString> chatId = std::nullopt, bool embedded = false) {
        auto* page =
            new UserProfilePage(container(), userId, name, std::nullopt, chatId, embedded, m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }
    // The page after its profile and block status arrived.
    UserProfilePage* openLoaded(const QString& userId, std::optional<QString> chatId = std::nullopt,
                                bool embedded = false) {
        // Two flags are awaited because the profile and the block status are separate requests
        // that may end in either order. A finished load is not a successful one: after a refused
        // profile this still returns the page, with loadedId unset. Null means that the wait
        // failed, so callers check the pointer before using it.
        UserProfilePage* page = open(userId, u"Bo"_s, chatId, embedded);
        if (!settle([&] { return !page->state().loading && !page->state().blockStatusLoading; }))
            return nullptr;
        return page;
    }
    // No bar and a bar with empty text both read as an empty string, so tests use isEmpty() to
    // mean that nothing has been announced yet. The host is looked up from the widget given, so
    // the window itself can be passed once the page is gone.
    QString barText(QWidget* page) const {
        const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
        return bar ? bar->text() : QString();
    }
    const PlainSnackBar* bar(QWidget* page) const {
        return PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    }
    // Dialogs are searched for under the window and not under the page, and hidden ones are
    // skipped, so the result is null whenever no dialog is on screen. Callers poll it with
    // QTRY_VERIFY, as the dialog may come up only after events have run.
    RootDialog* openDialog() const {
        for (RootDialog* dialog : m_window->findChildren<RootDialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    void loadContacts() {
        // A failed QVERIFY in a helper marks the test as failed but returns only from the helper,
        // so the caller runs on. Tests call this before opening the page when the page has to find
        // the contact from the start.
        ContactListNotifier& contacts = container().read(contactListProvider);
        QVERIFY(finish(contacts.loadFromServer(true)));
    }
    // Reads the expected text from the same table as the screen and fills in the {name}
    // placeholder. Called without a name, it replaces the placeholder with nothing, which leaves
    // texts without a placeholder unchanged.
    static QString tableText(const char16_t* key, const QString& name = {}) {
        QString text = AppLocalizations::current().get(QStringView(key));
        return text.replace(u"{name}"_s, name);
    }
    QJsonObject boContact(const QString& name, const std::optional<QString>& remark = std::nullopt) {
        QJsonObject contact{{u"id"_s, kViewedBoId},
                            {u"uuid"_s, kViewedBoUuid},
                            {u"nickname"_s, name},
                            {u"username"_s, u"bo"_s}};
        // The key is left out when there is no remark, so a contact that never had one differs
        // from a contact whose remark is the empty string.
        if (remark)
            contact.insert(u"remark"_s, *remark);
        return contact;
    }

    // The double with Ann, Bo and Cy, and the client signed in as Ann.
    void setUpWorld() {
        // The language is set before anything is shown because some tests compare with literal
        // English texts such as "No chat history yet". The order below matters too: the double
        // must run before users are added, and Ann must exist before she signs in.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        QVERIFY(startDouble());
        service().addUser(QJsonObject{{u"id"_s, kViewedAnn},
                                      {u"uuid"_s, kViewedAnnUuid},
                                      {u"username"_s, u"ann"_s},
                                      {u"nickname"_s, u"Ann"_s},
                                      {u"status"_s, 1},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        // Bo is offline and was last seen eight days before the virtual clock's now, which the
        // screen words as "long_time_ago". The date is taken from that clock and not written out,
        // so the gap stays eight days whatever time the clock starts at.
        service().addUser(QJsonObject{{u"id"_s, kViewedBo},
                                      {u"uuid"_s, kViewedBoUuid},
                                      {u"username"_s, u"bo"_s},
                                      {u"nickname"_s, u"Bo Nick"_s},
                                      {u"bio"_s, u"Sails on weekends"_s},
                                      {u"status"_s, 0},
                                      {u"last_seen"_s,
                                       m_env->clock.now().toUtcDateTime().addDays(-8).toString(Qt::ISODate)},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        service().addUser(QJsonObject{{u"id"_s, kViewedCy}, {u"uuid"_s, u"c3"_s}, {u"username"_s, u"cy"_s}},
                          u"pw"_s);
        QVERIFY(signIn(kViewedAnn, u"ann"_s));
    }
};

// The screen itself: its start-up requests and times, the own-profile form, the profile answer,
// the realtime frames, the contact follow-up, the menu and the remark editor.
class UserProfileTest : public QObject, protected UserProfileCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    // Qt Test calls init and cleanup around each test function and around each row of its data, so
    // every row gets a newly started double and a new sign-in, and no recorded request or stored
    // contact has to be undone by hand.
    void init() { setUpWorld(); }
    void cleanup() { resetClient(); }

    // ---- start-up ----

    void startUpRequestsAndTheirTimes_data() {
        QTest::addColumn<bool>("withChatId");
        QTest::newRow("with a chat id") << true;
        QTest::newRow("without a chat") << false;
    }
    // Walks the virtual clock to each start-up step and looks just before and just at it. The
    // profile and block check go out at once, common groups at 600 ms (599 + 1), common info at
    // 700 ms (+ 100) and media counts at 900 ms (+ 199 + 1), the last only when a chat is known.
    void startUpRequestsAndTheirTimes() {
        QFETCH(bool, withChatId);
        UserProfilePage* page =
            open(kViewedBoId, u"Bo"_s, withChatId ? std::optional(u"77"_s) : std::nullopt);
        QTRY_COMPARE(requests(u"/user/41002"_s, "GET").size(), 1);
        QTRY_COMPARE(requests(u"/user/blocked/check"_s, "GET").size(), 1);
        QCOMPARE(requests(u"/user/blocked/check"_s).first().query.queryItemValue(u"user_id"_s), kViewedBoId);
        // Real sockets run beside a virtual clock, so pending traffic is let through before the
        // clock moves. Otherwise a request sent by an earlier step could still be under way when
        // the next count is taken.
        QVERIFY(m_env->settleIo());
        m_env->clock.advance(599ms);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/user/41002/common-groups"_s).size(), 0);
        m_env->clock.advance(1ms);
        QTRY_COMPARE(requests(u"/user/41002/common-groups"_s).size(), 1);
        QCOMPARE(requests(u"/user/41002/common-info"_s).size(), 0);
        m_env->clock.advance(100ms);
        QTRY_COMPARE(requests(u"/user/41002/common-info"_s).size(), 1);
        QVERIFY(m_env->settleIo());
        m_env->clock.advance(199ms);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/message/media/count"_s).size(), 0);
        m_env->clock.advance(1ms);
        if (withChatId) {
            QTRY_COMPARE(requests(u"/message/media/count"_s).size(), 1);
        } else {
            // Absence needs a settled connection first: a count of zero would hold at once, even
            // if a request were just about to arrive. The positive branch can simply poll until
            // the count reaches one.
            QVERIFY(m_env->settleIo());
            QCOMPARE(requests(u"/message/media/count"_s).size(), 0);
            QVERIFY(!page->state().privateChatId);
            // With no chat there is nothing to open behind the media cells, and Bo shares no group
            // with Ann, so both taps are answered by a bar on the page instead of a new screen.
            page->mediaCells().first()->tap();
            QCOMPARE(barText(page), u"No chat history yet"_s);
            page->commonGroupsCell()->tap();
            QCOMPARE(barText(page), u"No common groups yet"_s);
        }
    }

    void closedBeforeTheTimersSendsNone() {
        UserProfilePage* page = open(kViewedBoId, u"Bo"_s, u"77"_s);
        QTRY_COMPARE(requests(u"/user/41002"_s).size(), 1);
        // Stops one millisecond short of the first timed request, the common groups at 600 ms, so
        // all three timed requests are still pending when the page is deleted. The two seconds
        // after it pass all of their due times, the last being 900 ms.
        m_env->clock.advance(599ms);
        delete page;
        m_env->clock.advance(2s);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/user/41002/common-groups"_s).size(), 0);
        QCOMPARE(requests(u"/user/41002/common-info"_s).size(), 0);
        QCOMPARE(requests(u"/message/media/count"_s).size(), 0);
    }

    // The page knows its own user by uuid. Opened with the signed-in user's numeric id, it shows
    // the form for somebody else, with the menu, the four action buttons and the mute and block
    // cells.
    void ownProfileForm_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("own");
        QTest::newRow("signed-in uuid") << kViewedAnnUuid << true;
        QTest::newRow("signed-in numeric id") << u"41001"_s << false;
    }
    void ownProfileForm() {
        QFETCH(QString, userId);
        QFETCH(bool, own);
        UserProfilePage* page = open(userId, u"Ann"_s);
        QCOMPARE(page->isCurrentUser(), own);
        QCOMPARE(page->editButton() != nullptr, own);
        QCOMPARE(page->moreButton() != nullptr, !own);
        QCOMPARE(page->actionButtons().size(), own ? 0 : 4);
        QCOMPARE(page->muteCell() != nullptr, !own);
        QCOMPARE(page->blockCell() != nullptr, !own);
        // The edit button exists only in the own form, so the click is made only for that row. In
        // the other row editButton() is null.
        if (own) {
            QTest::mouseClick(page->editButton(), Qt::LeftButton);
            QCOMPARE(router().state().uri.path(), u"/settings/profile"_s);
        }
    }

    // ---- the profile answer ----

    void profileAnswer() {
        // Three names are in play: "Bo" from the caller, "Bo Nick" from the profile answer and
        // "Bobby" from the contact. The contact's name is the one that must win on screen, while
        // state().nickname keeps the server's value.
        addFakeContact(service(), kViewedAnn, boContact(u"Bobby"_s));
        QJsonObject bo = service().store().user(kViewedBo);
        loadContacts();
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        // A contact without a remark whose name differs from the nickname shows that name.
        QCOMPARE(page->state().remark, std::optional<QString>(u"Bobby"_s));
        QCOMPARE(page->displayName(), u"Bobby"_s);
        QCOMPARE(page->nameWidget()->name(), u"Bobby"_s);
        QCOMPARE(page->state().nickname, std::optional<QString>(u"Bo Nick"_s));
        QCOMPARE(page->state().loadedId, std::optional<QString>(kViewedBoId));
        QVERIFY(!page->state().online);
        QCOMPARE(page->statusText(), AppLocalizations::current().get(u"long_time_ago"));
        QCOMPARE(page->statusLabel()->text(), page->statusText());
        QCOMPARE(page->detailsCard()->bioBlock()->value(), u"Sails on weekends"_s);
        QCOMPARE(page->detailsCard()->usernameBlock()->value(), u"@bo"_s);
    }

    void profileAnswerVipAndLastSeen_data() {
        // An undefined value and a JSON null are different cases here. A missing vip key leaves
        // the contact's level in place, while an explicit null clears it to level 0.
        QTest::addColumn<QJsonValue>("vip");  // undefined: absent
        QTest::addColumn<QJsonValue>("lastSeen");
        QTest::addColumn<qint64>("level");
        QTest::addColumn<QString>("status");
        const QJsonObject contactVip{{u"level"_s, 2}, {u"is_active"_s, true}};
        QTest::newRow("absent vip keeps the contact's")
            << QJsonValue(QJsonValue::Undefined) << QJsonValue(u"bad"_s) << 2LL << u"offline"_s;
        QTest::newRow("vip of the answer") << QJsonValue(QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}})
                                           << QJsonValue(QJsonValue::Undefined) << 1LL << u"offline"_s;
        QTest::newRow("unreadable last seen is offline")
            << QJsonValue(QJsonValue::Null) << QJsonValue(u"yesterday"_s) << 0LL << u"offline"_s;
    }
    void profileAnswerVipAndLastSeen() {
        QFETCH(QJsonValue, vip);
        QFETCH(QJsonValue, lastSeen);
        QFETCH(qint64, level);
        QFETCH(QString, status);
        QJsonObject contact = boContact(u"Bo Nick"_s);
        // The contact carries level 2 in every row, so the result shows which source won: absent
        // in the answer gives 2, level 1 in the answer gives 1, and null gives 0.
        contact.insert(u"vip"_s, QJsonObject{{u"level"_s, 2}, {u"is_active"_s, true}});
        addFakeContact(service(), kViewedAnn, contact);
        QJsonObject user = service().store().user(kViewedBo);
        // Bo is seeded with a last_seen of eight days ago. It is removed first, so that the row
        // with an undefined value really has none and does not fall back on the seeded date.
        user.remove(u"last_seen"_s);
        if (!vip.isUndefined())
            user.insert(u"vip"_s, vip);
        if (!lastSeen.isUndefined())
            user.insert(u"last_seen"_s, lastSeen);
        // The store is changed before the page opens, because the page reads the profile once at
        // its start and the changed record has to be in that answer.
        service().store().updateUser(kViewedBo, user);
        loadContacts();
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QCOMPARE(page->state().vip.level, level);
        QCOMPARE(page->statusText(), AppLocalizations::current().get(status));
        QCOMPARE(page->headerLook().effectiveLevel, int(level));
    }

    void reopenedWithinTheHold() {
        // Opened, closed and opened again at once: the second screen reads what the first read,
        // with no second request and no failure (it showed "offline" when the read was refused).
        UserProfilePage* first = open(kViewedBoId);
        QTRY_VERIFY(!first->state().loading && !first->state().blockStatusLoading);
        QCOMPARE(first->state().loadedId, std::optional<QString>(kViewedBoId));
        const QString status = first->statusText();
        // Guards the comparison further down: if the first screen already showed "offline", an
        // equal status on the second would prove nothing. Bo's eight-day-old last_seen gives a
        // different text.
        QVERIFY(status != AppLocalizations::current().get(u"offline"));
        const QString name = first->displayName();
        delete first;
        UserProfilePage* second = open(kViewedBoId);
        QTRY_VERIFY(!second->state().loading && !second->state().blockStatusLoading);
        QCOMPARE(second->state().loadedId, std::optional<QString>(kViewedBoId));
        QCOMPARE(second->statusText(), status);
        QCOMPARE(second->displayName(), name);
        QCOMPARE(second->state().nickname, std::optional<QString>(u"Bo Nick"_s));
        // Both counts cover the two screens together, so one request each means that the second
        // screen was filled without asking the double again.
        QCOMPARE(requests(u"/user/41002"_s, "GET").size(), 1);
        QCOMPARE(requests(u"/user/blocked/check"_s, "GET").size(), 1);
    }

    void failedProfileShowsOffline() {
        // The refusal is scripted before the page opens, since the profile is requested at once.
        // Loading still ends, so openLoaded() returns the page, and the name falls back to the
        // "Bo" it was opened with.
        service().scriptCode(u"/api/v1/user/41002"_s, 500, u"down"_s);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QCOMPARE(page->statusText(), AppLocalizations::current().get(u"offline"));
        QCOMPARE(page->displayName(), u"Bo"_s);
        QVERIFY(!page->state().loadedId);
    }

    // ---- realtime ----

    void userStatusFrames() {
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        // The second argument is the account that receives the frame and the third the user it is
        // about. Bo starts offline, so this first frame has a visible change to make.
        testing::pushUserStatus(service(), kViewedAnn, kViewedBoId, true);
        QVERIFY(settle([&] { return page->state().online; }));
        QCOMPARE(page->statusText(), AppLocalizations::current().get(u"online"));
        // A frame for somebody else changes nothing.
        testing::pushUserStatus(service(), kViewedAnn, u"41003"_s, false);
        testing::pushUserStatus(service(), kViewedAnn, kViewedBoId, false);
        QVERIFY(settle([&] { return !page->state().online; }));
        const AppLocalizations texts = AppLocalizations::current();
        // Going offline by a frame counts as being seen just now, so the text is put together from
        // "just_now" and "online" and no longer follows the eight-day-old date of the profile
        // answer.
        QCOMPARE(page->statusText(), texts.get(u"just_now") + u' ' + texts.get(u"online"));
    }

    void userProfileFrames() {
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(settle([&] { return page->state().nickname == u"Bo Nick"_s; }));
        // An empty nickname is ignored, so the old one must survive this frame, while bio and
        // avatar are taken from it. The wait is on the bio because that value changes, so the
        // nickname is looked at only after the frame has been applied.
        testing::pushUserProfile(
            service(), kViewedAnn, kViewedBoId,
            {{u"nickname"_s, u""_s}, {u"bio"_s, u"New bio"_s}, {u"avatar"_s, u"/uploads/a.png"_s}});
        QVERIFY(settle([&] { return page->state().bio == u"New bio"_s; }));
        QCOMPARE(page->state().nickname, std::optional<QString>(u"Bo Nick"_s));
        // Only the end of the avatar is compared, so whatever base address stands in front of the
        // path does not matter.
        QVERIFY(page->state().avatar && page->state().avatar->endsWith(u"/uploads/a.png"_s));
        // The key "name" sets the nickname as "nickname" does. An empty avatar, unlike an empty
        // nickname, is applied and clears the picture, and the bio, which this frame does not
        // mention, stays as it was.
        testing::pushUserProfile(service(), kViewedAnn, kViewedBoId,
                                 {{u"name"_s, u"Bo Renamed"_s}, {u"avatar"_s, u""_s}});
        QVERIFY(settle([&] { return page->state().nickname == u"Bo Renamed"_s; }));
        QCOMPARE(page->state().avatar, std::optional<QString>(u""_s));
        QCOMPARE(page->state().bio, std::optional<QString>(u"New bio"_s));
        QCOMPARE(page->nameWidget()->name(), u"Bo Renamed"_s);
        // Bo's frame serves as a marker behind the one for Cy. Frames on one WebSocket arrive in
        // order, so once "bo2" is seen the earlier frame has been handled, and an unchanged
        // nickname shows that it was passed over.
        testing::pushUserProfile(service(), kViewedAnn, u"41003"_s, {{u"nickname"_s, u"Not Bo"_s}});
        testing::pushUserProfile(service(), kViewedAnn, kViewedBoId, {{u"username"_s, u"bo2"_s}});
        QVERIFY(settle([&] { return page->state().username == u"bo2"_s; }));
        QCOMPARE(page->state().nickname, std::optional<QString>(u"Bo Renamed"_s));
    }

    void handlersGoWithTheScreen() {
        WebSocketService& ws = container().read(webSocketServiceProvider);
        // The shared contact list registers its own handlers when it is first built.
        container().read(contactListProvider);
        // The counts are taken only after the contact list exists. Were the list first built by
        // opening the page, its handlers would be counted as the page's, and the difference would
        // be more than one.
        const int statusBefore = ws.handlerCount(u"user_status"_s);
        const int profileBefore = ws.handlerCount(u"user_profile"_s);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QCOMPARE(ws.handlerCount(u"user_status"_s), statusBefore + 1);
        QCOMPARE(ws.handlerCount(u"user_profile"_s), profileBefore + 1);
        delete page;
        QCOMPARE(ws.handlerCount(u"user_status"_s), statusBefore);
        QCOMPARE(ws.handlerCount(u"user_profile"_s), profileBefore);
        // The frames after it reach only the list's own handlers.
        testing::pushUserStatus(service(), kViewedAnn, kViewedBoId, true);
        testing::pushUserProfile(service(), kViewedAnn, kViewedBoId, {{u"nickname"_s, u"After"_s}});
        QVERIFY(m_env->settleIo());
        // No value is compared after these frames. The test holds if handling them, and any work
        // they put off by up to 100 ms, runs through with the page already deleted.
        m_env->clock.advance(100ms);
    }

    // Cy is added as a second contact so that the list is not empty once Bo has gone from it. The
    // page is open all the while and must follow the shared list by itself, falling back from "Old
    // pal" to the profile's nickname.
    void removedContactClearsFlagAndRemark() {
        addFakeContact(service(), kViewedAnn, boContact(u"Bo Nick"_s, u"Old pal"_s));
        addFakeContact(service(), kViewedAnn,
                       QJsonObject{{u"id"_s, u"41003"_s}, {u"uuid"_s, u"c3"_s}, {u"nickname"_s, u"Cy"_s}});
        loadContacts();
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(page->state().isContact);
        QCOMPARE(page->displayName(), u"Old pal"_s);
        // Bo was added first, so the first entry is his. Changing the order of the two
        // addFakeContact calls above would remove Cy instead.
        testing::fakeContacts(service()).lists[kViewedAnn].removeFirst();
        m_env->clock.advance(31s);
        loadContacts();
        QVERIFY(settle([&] { return !page->state().isContact; }));
        QVERIFY(!page->state().remark);
        QCOMPARE(page->displayName(), u"Bo Nick"_s);
    }

    // ---- the menu and the contact ----

    void menuFollowsTheContactFlag() {
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QTest::mouseClick(page->moreButton(), Qt::LeftButton);
        QVERIFY(page->openSheet());
        QCOMPARE(page->openSheet()->labels(),
                 (QStringList{tableText(u"add_contact"), tableText(u"share_contact"),
                              tableText(u"search_messages")}));
        QVERIFY(!page->openSheet()->hasHeader());
        // Items are tapped by their place in the list of labels checked above, so item 0 is
        // "add_contact" here. The sheet is gone straight after the tap, while the contact flag
        // changes only once the server has answered.
        page->openSheet()->tapItem(0);
        QVERIFY(!page->openSheet());
        QVERIFY(settle([&] { return page->state().isContact; }));
        QCOMPARE(barText(page), tableText(u"add_contact_success", u"Bo Nick"_s));
        QCOMPARE(bar(page)->behavior(), PlainSnackBar::Behavior::floating);
        QCOMPARE(requests(u"/contact/add"_s, "POST").first().jsonObject().value(u"user_id"_s).toString(),
                 kViewedBoId);

        // Opened through the method this time, without a click. The flag has changed, so the sheet
        // now has four entries, and item 0, which added the contact before, now removes it.
        page->_showMoreOptions();
        QCOMPARE(page->openSheet()->labels(),
                 (QStringList{tableText(u"remove_contact_title"), u"Edit Contact Info"_s,
                              tableText(u"share_contact"), tableText(u"search_messages")}));
        QCOMPARE(page->openSheet()->labelColor(0), QColor::fromRgba(0xFFF44336));
        page->openSheet()->tapItem(0);
        QTRY_VERIFY(openDialog());
        // Dismissed without a button: nothing removed.
        openDialog()->reject();
        QVERIFY(m_env->settleIo());
        // Gives a wrongly started removal time to reach the double before the count is taken.
        // Without the wait, a count of zero could simply mean too early.
        m_env->clock.advance(200ms);
        QVERIFY(page->state().isContact);
        QCOMPARE(requests(u"/contact/41002"_s, "DELETE").size(), 0);
        page->_showMoreOptions();
        page->openSheet()->tapItem(0);
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->bodyText(), tableText(u"remove_contact_confirm", u"Bo Nick"_s));
        openDialog()->button(u"confirm"_s)->click();
        QVERIFY(settle([&] { return !page->state().isContact; }));
        QCOMPARE(barText(page), tableText(u"remove_contact_success", u"Bo Nick"_s));
        QCOMPARE(requests(u"/contact/41002"_s, "DELETE").size(), 1);
    }

    void refusedContactChangeShowsRedBar() {
        // Only the add call is refused, so the page loads as usual. The flag must stay false, and
        // the bar shows the app's own failure text on the failure background, not the server's
        // "busy".
        service().scriptCode(u"/api/v1/contact/add"_s, 500, u"busy"_s);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(finish(page->_toggleContact()));
        QVERIFY(!page->state().isContact);
        QCOMPARE(barText(page), tableText(u"add_contact_failed"));
        QCOMPARE(bar(page)->background(), PlainSnackBar::failureBackground());
    }

    // ---- the remark editor ----

    void remarkEditor() {
        addFakeContact(service(), kViewedAnn, boContact(u"Bo Nick"_s, u"Pal"_s));
        loadContacts();
        // A chat with Bo has to exist because the end of the test checks that his chat row takes
        // the new name. The then() step drops the returned chat item, as only the completion
        // matters here.
        QVERIFY(finish(container()
                           .read(chatListProvider)
                           .createPrivateChatFromServer(std::nullopt, kViewedBoId, u"Bo"_s)
                           .then([](std::optional<ChatItem>) {})));
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        const int depth = int(router().stack().size());
        // The task is not waited for, because the test still has to work the editor and close it.
        // Progress is read from the router instead: one entry more while the editor is open, and
        // the old depth again after it has closed.
        fireAndForget(page->_openEditContactInfoPage());
        QTRY_COMPARE(int(router().stack().size()), depth + 1);
        // The test builds the widget itself from the topmost route and owns it through the
        // unique_ptr. The cast then proves that the route holds the remark editor and no other
        // page.
        std::unique_ptr<QWidget> view(router().stack().last().page.view(router().state()));
        auto* editor = qobject_cast<EditContactInfoPage*>(view.get());
        QVERIFY(editor);
        QCOMPARE(editor->remarkField()->text(), u"Pal"_s);
        // The counter gives the length over the limit: "Pal" has three characters, so it reads
        // 3/30. Below, 31 characters are cut to 30 and the counter stops at 30/30.
        QCOMPARE(editor->counter()->text(), u"3/30"_s);
        QCOMPARE(editor->readonlyRows().size(), 3);
        // A 31st character is refused.
        editor->remarkField()->setText(QString(31, u'x'));
        QCOMPARE(editor->remarkField()->text(), QString(30, u'x'));
        QCOMPARE(editor->counter()->text(), u"30/30"_s);
        // Unchanged after trimming: nothing is sent.
        editor->remarkField()->setText(u"  Pal "_s);
        editor->_finish();
        QTRY_COMPARE(int(router().stack().size()), depth);
        QVERIFY(m_env->settleIo());
        // Passes time and settles traffic before counting, so that a save sent late would be
        // caught. The bar must stay empty as well, since an unchanged remark is not announced as
        // saved.
        m_env->clock.advance(200ms);
        QCOMPARE(requests(u"/contact/41002/remark"_s, "PUT").size(), 0);
        QVERIFY(barText(page).isEmpty());

        // Emptied: the empty remark is sent and the chat takes the nickname again. (Past the REST
        // client's hold of the chat list's last read, whose answer, from before the change, it
        // would give the refresh after the save.)
        m_env->clock.advance(1s);
        fireAndForget(page->_openEditContactInfoPage());
        QTRY_COMPARE(int(router().stack().size()), depth + 1);
        // Each opening of the editor makes a new route and so a new widget. The reset deletes the
        // previous editor, so the raw pointer is stale until the next line sets it again.
        view.reset(router().stack().last().page.view(router().state()));
        editor = qobject_cast<EditContactInfoPage*>(view.get());
        editor->remarkField()->clear();
        QTest::keyClick(editor->remarkField(), Qt::Key_Return);
        // Waits for both the state and the bar, as they need not change in the same step. The
        // saved remark is an empty string and not an absent value, which is what lets the nickname
        // show again.
        QVERIFY(settle([&] { return page->state().remark == u""_s && !barText(page).isEmpty(); }));
        const QList<testing::RecordedRequest> puts = requests(u"/contact/41002/remark"_s, "PUT");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject(), (QJsonObject{{u"remark"_s, u""_s}}));
        QCOMPARE(barText(page), tableText(u"remark_saved"));
        const QList<ChatItem> chats = container().read(chatListProvider).state().allChats();
        QVERIFY(!chats.isEmpty());
        QCOMPARE(chats.first().name, u"Bo Nick"_s);

        // The back arrow answers nothing.
        fireAndForget(page->_openEditContactInfoPage());
        QTRY_COMPARE(int(router().stack().size()), depth + 1);
        view.reset(router().stack().last().page.view(router().state()));
        qobject_cast<EditContactInfoPage*>(view.get())->leave();
        QTRY_COMPARE(int(router().stack().size()), depth);
        m_env->clock.advance(200ms);
        // The recorded requests add up over the whole test, so the count of one is the earlier
        // save, and leaving by the back arrow has sent none.
        QCOMPARE(requests(u"/contact/41002/remark"_s, "PUT").size(), 1);
    }

    void remarkNeedsAContact() {
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        // Bo is not in Ann's contacts here. The bar is read straight after the task is started,
        // with no settling between, so the refusal must not depend on an answer from the server.
        QVERIFY(startTask(page->_openEditContactInfoPage()));
        QCOMPARE(barText(page), u"Add as a contact to set remarks and tags"_s);
    }
};

// Its actions: block, mute, clear, chat and call.
class UserProfileActionsTest : public QObject, protected UserProfileCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init() { setUpWorld(); }
    void cleanup() { resetClient(); }

    // ---- block ----

    void blockAnswers_data() {
        // A refusal whose text says that the user is already blocked counts as success, in English
        // whatever the case of its letters and in Chinese in two wordings. Any other refusal
        // leaves the flag alone and shows the server's own text.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("bar");
        QTest::newRow("accepted") << 0 << u"ok"_s << true << u"Blocked"_s;
        QTest::newRow("already, any case") << 400 << u"User ALREADY Blocked"_s << true << u"Blocked"_s;
        QTest::newRow("already, 已经") << 400 << u"已经屏蔽该用户"_s << true << u"Blocked"_s;
        QTest::newRow("already, 已") << 400 << u"已屏蔽该用户了"_s << true << u"Blocked"_s;
        QTest::newRow("another refusal") << 403 << u"not allowed"_s << false << u"not allowed"_s;
    }
    void blockAnswers() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, blocked);
        QFETCH(QString, bar);
        // Code 0 sets up no script, so the "accepted" row is answered by the double's own block
        // route.
        if (code != 0)
            service().scriptCode(u"/api/v1/user/blocked"_s, code, message);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        page->blockCell()->tap();
        QVERIFY(page->openSheet());
        QCOMPARE(page->openSheet()->labels(), QStringList{AppLocalizations::current().get(u"block_user")});
        page->openSheet()->tapItem(0);
        QVERIFY(settle([&] { return !barText(page).isEmpty(); }));
        QCOMPARE(page->state().blocked, blocked);
        // Successful rows are compared with the text table, so the bar column decides only in the
        // refusal row, where "not allowed" must come through unchanged.
        QCOMPARE(barText(page), blocked ? tableText(u"block_success") : bar);
        QCOMPARE(requests(u"/user/blocked"_s, "POST").first().jsonObject(),
                 (QJsonObject{{u"user_id"_s, kViewedBoId}}));
    }

    void unblockGoesThroughItsDialog() {
        // The block is written straight into the double before the page opens, so that the page
        // learns of it from its start-up check.
        service().familyState<testing::CallState>().blocked[kViewedAnn].insert(kViewedBoId);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(page->state().blocked);
        QCOMPARE(page->blockCell()->titleText(), AppLocalizations::current().get(u"unblock_user"));
        page->blockCell()->tap();
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->bodyText(), tableText(u"unblock_confirm", u"Bo Nick"_s));
        // Cancelling must send nothing, which is checked after time and traffic have passed. The
        // row is then tapped again, since each tap opens a new dialog and only "confirm" leads to
        // the DELETE.
        openDialog()->button(u"cancel"_s)->click();
        m_env->clock.advance(100ms);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/user/blocked/41002"_s, "DELETE").size(), 0);
        page->blockCell()->tap();
        QTRY_VERIFY(openDialog());
        openDialog()->button(u"confirm"_s)->click();
        QVERIFY(settle([&] { return !page->state().blocked; }));
        QCOMPARE(requests(u"/user/blocked/41002"_s, "DELETE").size(), 1);
        QCOMPARE(barText(page), tableText(u"unblock_success"));
    }

    void blockRowWaitsForItsStatus() {
        // The hold must be in place before the page opens, as the check goes out at once. The
        // plain open() is used because openLoaded() would wait for the very status that is being
        // held.
        service().scriptHoldAnswer(u"/api/v1/user/blocked/check"_s);
        UserProfilePage* page = open(kViewedBoId);
        QVERIFY(settle([&] { return !page->state().loading; }));
        QVERIFY(page->state().blockStatusLoading);
        QVERIFY(qobject_cast<PanelSpinner*>(page->blockCell()->trailing()));
        // While the status is unknown the row cannot tell whether to offer blocking or unblocking,
        // so the tap does nothing. After the release the same tap opens the sheet.
        page->blockCell()->tap();
        QVERIFY(!page->openSheet());
        QCOMPARE(service().releaseHeldAnswers(), 1);
        QVERIFY(settle([&] { return !page->state().blockStatusLoading; }));
        QVERIFY(!page->blockCell()->trailing());
        page->blockCell()->tap();
        QVERIFY(page->openSheet());
    }

    // ---- mute ----

    void muteWithoutAChat() {
        // The first mute is answered with success but no data, so the page has to arrive at the
        // muted state without being told it. As Bo has no chat yet, one must also be created
        // before the mute can be sent.
        testing::Script noData;
        noData.method = "POST";
        noData.path = u"/api/v1/chat/{id}/mute-chat"_s;
        noData.reply = testing::FakeReply::ok();
        service().addScript(noData);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(!page->state().privateChatId);
        page->muteCell()->tap();
        QVERIFY(settle([&] { return page->state().muted; }));
        QCOMPARE(requests(u"/chat/create"_s, "POST").size(), 1);
        const QString uuid = page->state().privateChatId.value_or(QString());
        QVERIFY(!uuid.isEmpty());
        // The path is built from the uuid that the page stored, which ties the mute to the chat it
        // has just created and not to some other one.
        QCOMPARE(requests(u"/chat/"_s + uuid + u"/mute-chat"_s, "POST").size(), 1);
        QCOMPARE(barText(page), AppLocalizations::current().get(u"muted"));
        QCOMPARE(bar(page)->duration(), 1000ms);
        // The chat list row follows.
        bool rowMuted = false;
        for (const ChatItem& row : container().read(chatListProvider).state().allChats()) {
            if (row.id == uuid)
                rowMuted = row.isMuted;
        }
        QVERIFY(rowMuted);
        // The next toggle uses that chat and the double's own answer.
        page->muteCell()->tap();
        QVERIFY(settle([&] { return requests(u"/chat/"_s + uuid + u"/mute-chat"_s).size() == 2; }));
        // Still a single create: the page kept the chat id from the first toggle, so the second
        // goes straight to the mute path.
        QCOMPARE(requests(u"/chat/create"_s, "POST").size(), 1);
    }

    void refusedMuteShowsTheServerText() {
        // Chat 999 is never created in the double, so the mute is refused. The bar puts a fixed
        // beginning before the reason, and only that beginning is compared, which leaves the
        // server's wording free.
        UserProfilePage* page = openLoaded(kViewedBoId, u"999"_s);
        QVERIFY(page);
        page->muteCell()->tap();
        QVERIFY(settle([&] { return !barText(page).isEmpty(); }));
        QVERIFY(barText(page).startsWith(u"Failed to update: "_s));
        QVERIFY(!page->state().muted);
    }

    // ---- clear ----

    void clearForBoth() {
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        page->clearCell()->tap();
        QVERIFY(page->openSheet());
        QCOMPARE(page->openSheet()->labels(),
                 (QStringList{tableText(u"clear_for_me_only"), tableText(u"clear_for_both")}));
        page->openSheet()->tapItem(1);
        QVERIFY(settle([&] { return !barText(page).isEmpty(); }));
        QCOMPARE(barText(page), tableText(u"chat_history_cleared_for_both"));
        const QString uuid = page->state().privateChatId.value_or(QString());
        QVERIFY(!uuid.isEmpty());
        // The chat is created first because the page was opened without one. The body takes the
        // type as a number but Bo's id as text, inside an array even for a single member.
        QCOMPARE(requests(u"/chat/create"_s, "POST").first().jsonObject(),
                 (QJsonObject{{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{kViewedBoId}}}));
        QCOMPARE(requests(u"/chat/"_s + uuid + u"/clear-both"_s, "POST").size(), 1);
    }

    void clearFailures_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused create") << true;
        QTest::newRow("answer without uuid") << false;
    }
    void clearFailures() {
        QFETCH(bool, refused);
        if (refused) {
            testing::refuseChatCreate(service(), u"no"_s);
        } else {
            testing::Script noUuid;
            noUuid.method = "POST";
            noUuid.path = u"/api/v1/chat/create"_s;
            // The create succeeds but brings an empty uuid, with which no clear path can be built.
            // It must end in the same bar as an outright refusal, and the refusal's own text "no"
            // is not shown.
            noUuid.reply = testing::FakeReply::ok(QJsonObject{{u"id"_s, 5}, {u"uuid"_s, u""_s}});
            service().addScript(noUuid);
        }
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(finish(page->_clearChatHistory(false)));
        QCOMPARE(requests(u"/chat/create"_s).size(), 1);
        QCOMPARE(barText(page), u"Clear failed, please try again"_s);
    }

    // ---- chat and call ----

    void startChat_data() {
        QTest::addColumn<bool>("embeddedWithChat");
        QTest::newRow("panel with a chat id") << true;
        QTest::newRow("without a chat id") << false;
    }
    void startChat() {
        QFETCH(bool, embeddedWithChat);
        // The desktop panel is marked open beforehand so that its closing can be seen. Both rows
        // must leave it closed, whether or not a chat has to be created.
        container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::user, kViewedBoId));
        UserProfilePage* page =
            openLoaded(kViewedBoId, embeddedWithChat ? std::optional(u"77"_s) : std::nullopt, true);
        QVERIFY(page);
        // Drops the requests made by opening the page, so that the counts below cover the click
        // alone.
        service().clearRequests();
        QTest::mouseClick(page->actionButtons().first(), Qt::LeftButton);
        if (embeddedWithChat) {
            // A panel that already belongs to a chat has only to close: no chat is created and no
            // selection is made, so the selected id stays unset.
            QVERIFY(!container().read(desktopProfileProvider).value()->isOpen());
            QVERIFY(m_env->settleIo());
            QCOMPARE(requests(u"/chat/create"_s).size(), 0);
            QVERIFY(!container().read(selectedChatIdProvider).value());
            return;
        }
        // Checked directly after the click, with no events run in between: the busy flag must rise
        // at once, before the create request is answered, and fall when the work is done.
        QVERIFY(page->state().busy);
        QVERIFY(settle([&] { return !page->state().busy; }));
        const std::optional<QString> selected = container().read(selectedChatIdProvider).value();
        QVERIFY(selected && !selected->isEmpty());
        QCOMPARE(container().read(selectedChatInfoProvider).value()->chatId, *selected);
        // The selected chat carries "Bo", the name the page was opened with, although the loaded
        // profile gives the nickname "Bo Nick".
        QCOMPARE(container().read(selectedChatInfoProvider).value()->name, u"Bo"_s);
        QVERIFY(!container().read(desktopProfileProvider).value()->isOpen());
    }

    void callWhileBlocked() {
        service().familyState<testing::CallState>().blocked[kViewedAnn].insert(kViewedBoId);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        service().clearRequests();
        // The block is already known from loading, so the call is refused on the page itself: the
        // bar is there without any settling, and no create request goes out.
        QVERIFY(startTask(page->_startCall(CallType::voice)));
        QCOMPARE(barText(page), u"This user is blocked and cannot be called"_s);
        QCOMPARE(requests(u"/call/create"_s).size(), 0);
    }

    void refusedAndPlacedCalls() {
        service().scriptCode(u"/api/v1/call/create"_s, 403, u"peer unavailable"_s);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(finish(page->_startCall(CallType::voice)));
        // The bar must repeat the message kept by the call service, so the text is read from there
        // and not written out. A refused call also has to drop the busy flag and leave the router
        // where it was.
        const std::optional<QString> error = container().read(callServiceProvider).state().errorMessage;
        QVERIFY(error && !error->isEmpty());
        QCOMPARE(barText(page), *error);
        // The call screens' bar: floating, inset from its host's edges, in the plain grey.
        const PlainSnackBar* shown = bar(page);
        QCOMPARE(shown->behavior(), PlainSnackBar::Behavior::floating);
        QCOMPARE(shown->background(), PlainSnackBar::defaultBackground());
        const QRect host = PlainSnackBar::defaultHost(page)->rect();
        // The comparisons are strict on the left, right and bottom, so a bar that touches one of
        // these edges fails. The message prints the sizes, as a bare false would not tell which
        // side was wrong.
        QVERIFY2(shown->geometry().left() > host.left() && shown->geometry().right() < host.right() &&
                     shown->geometry().bottom() < host.bottom(),
                 qPrintable(u"bar %1,%2 %3x%4 in %5x%6"_s.arg(shown->x())
                                .arg(shown->y())
                                .arg(shown->width())
                                .arg(shown->height())
                                .arg(host.width())
                                .arg(host.height())));
        QVERIFY(!page->state().busy);
        QVERIFY(router().state().uri.path() != u"/call"_s);
    }

    void placedCallOpensTheCallScreen() {
        // The media values the double hands the caller of its first call, accepted by the fake room.
        m_rtc->grantToken(u"rtc-token-1-41001"_s, u"call_1"_s, u"user-41001"_s);
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        QVERIFY(finish(page->_startCall(CallType::video)));
        QCOMPARE(router().state().uri.path(), u"/call"_s);
        QVERIFY(!page->state().busy);
        const QList<QJsonObject> creates = [&] {
            QList<QJsonObject> bodies;
            for (const testing::RecordedRequest& request : requests(u"/call/create"_s, "POST"))
                bodies.append(request.jsonObject());
            return bodies;
        }();
        QCOMPARE(creates.size(), 1);
        // The body names the kind of call as a word, so CallType::video has to reach the server as
        // "video". A single create also shows that the call was not placed twice.
        QCOMPARE(creates.first().value(u"call_type"_s).toString(), u"video"_s);
    }
};

// Closing the screen while its requests are held or its dialog is open, the scroll bar, and the
// pictures for review.
class UserProfileClosingTest : public QObject, protected UserProfileCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init() { setUpWorld(); }
    void cleanup() { resetClient(); }

    // ---- closing while requests are held ----

    void closingWhileHeld_data() {
        // An empty action marks a request that the page sends by itself at start-up or on a timer.
        // The other rows first load the page and then start the named action, whose request is the
        // one held.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        QTest::newRow("profile") << u"/api/v1/user/41002"_s << u""_s;
        QTest::newRow("block check") << u"/api/v1/user/blocked/check"_s << u""_s;
        QTest::newRow("common groups") << u"/api/v1/user/41002/common-groups"_s << u""_s;
        QTest::newRow("common info") << u"/api/v1/user/41002/common-info"_s << u""_s;
        QTest::newRow("media counts") << u"/api/v1/message/media/count"_s << u""_s;
        QTest::newRow("add contact") << u"/api/v1/contact/add"_s << u"contact"_s;
        QTest::newRow("mute") << u"/api/v1/chat/77/mute-chat"_s << u"mute"_s;
        QTest::newRow("clear create") << u"/api/v1/chat/create"_s << u"clear"_s;
        QTest::newRow("block") << u"/api/v1/user/blocked"_s << u"block"_s;
        QTest::newRow("start chat") << u"/api/v1/chat/create"_s << u"chat"_s;
    }
    void closingWhileHeld() {
        QFETCH(QString, path);
        QFETCH(QString, action);
        // Set before the page opens, as the first two rows hold requests that go out at once. The
        // page gets chat id 77 so that the media count is asked for and the mute path has its
        // chat.
        service().scriptHoldAnswer(path);
        const int depth = int(router().stack().size());
        QPointer<UserProfilePage> page = open(kViewedBoId, u"Bo"_s, u"77"_s);
        if (!action.isEmpty()) {
            QVERIFY(
                settle([&] { return page && !page->state().loading && !page->state().blockStatusLoading; }));
            if (action == u"contact"_s)
                fireAndForget(page->_toggleContact());
            else if (action == u"mute"_s)
                fireAndForget(page->_toggleMute());
            else if (action == u"clear"_s)
                fireAndForget(page->_clearChatHistory(true));
            else if (action == u"block"_s) {
                // Blocking is reached through its sheet, whose only item is the block entry, while
                // the other actions are started by calling their methods directly.
                page->_showBlockDialog();
                page->openSheet()->tapItem(0);
            } else if (action == u"chat"_s)
                fireAndForget(page->_startChat());
        } else {
            // One second is past the last start-up timer at 900 ms, so in the rows without an
            // action whichever request is held has been sent by now.
            m_env->clock.advance(1s);
        }
        QTRY_VERIFY(service().heldAnswerCount() >= 1);
        // Taken before the page goes, so that a bar already on screen is not mistaken for one
        // shown by the late answer. It is read through the window, which outlives the page.
        const QString before = barText(m_window.get());
        delete page;
        // The answers are let go only after the page is deleted, so whatever waited for them
        // resumes without it. That must show no new bar, open no route and select no chat, also
        // after the further second for delayed work.
        QVERIFY(service().releaseHeldAnswers() >= 1);
        QVERIFY(m_env->settleIo());
        m_env->clock.advance(1s);
        QVERIFY(m_env->settleIo());
        QCOMPARE(barText(m_window.get()), before);
        QCOMPARE(int(router().stack().size()), depth);
        QVERIFY(!container().read(selectedChatIdProvider).value());
    }

    void closingWithTheDialogOpen() {
        // Bo has to be a contact already: for a contact the toggle asks for confirmation first,
        // whereas adding one sends its request without a dialog.
        addFakeContact(service(), kViewedAnn, boContact(u"Bo Nick"_s));
        loadContacts();
        UserProfilePage* page = openLoaded(kViewedBoId);
        QVERIFY(page);
        fireAndForget(page->_toggleContact());
        QTRY_VERIFY(openDialog());
        const QPointer<RootDialog> dialog = openDialog();
        delete page;
        // The dialog must go together with the page and not at some later event, as the guarded
        // pointer is checked straight after the delete. Its pending question must then not count
        // as a yes, so no DELETE may follow.
        QVERIFY(!dialog);
        m_env->clock.advance(500ms);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/contact/41002"_s, "DELETE").size(), 0);
    }

    // ---- pictures for review ----

    // The screen's scroll bar draws what a plain bar draws, keeps that drawing through
    // repaints of what lies under it, and draws anew when its value moves or the pointer comes.
    void scrollBarKeepsItsDrawing() {
        // Side by side in a window away from the pointer, whose presence lights parts up.
        QWidget window;
        window.resize(100, 700);
        window.move(300, 100);
        // Both bars get the same range, page step and size and differ only in x. The images can
        // therefore be compared pixel by pixel, and any difference comes from the drawing itself.
        const auto setUp = [](QScrollBar& bar, int x) {
            bar.setRange(0, 400);
            bar.setPageStep(300);
            bar.setGeometry(x, 20, 14, 600);
        };
        // Both bars are created on the heap and belong to the window, which deletes them at the
        // end of the test. The references only make them easier to read.
        auto& bar = *new ProfileScrollBar(Qt::Vertical, &window);
        auto& plain = *new QScrollBar(Qt::Vertical, &window);
        setUp(bar, 60);
        setUp(plain, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar.grab().toImage(), plain.grab().toImage());
        const int drawn = bar.drawCount();
        QVERIFY(drawn >= 1);
        // repaint() paints at once, so each of these two calls really passes through the paint
        // code, and an unchanged count means that the kept drawing was used.
        bar.repaint();
        bar.repaint();
        QCOMPARE(bar.drawCount(), drawn);
        const QImage before = plain.grab().toImage();
        bar.setValue(200);
        plain.setValue(200);
        // Makes sure that moving from 0 to 200 changes the plain bar's picture. If it did not, a
        // bar that still showed its old drawing would pass the next comparison as well.
        QVERIFY(plain.grab().toImage() != before);
        QCOMPARE(bar.grab().toImage(), plain.grab().toImage());
        const int moved = bar.drawCount();
        QVERIFY(moved > drawn);
        bar.repaint();
        QCOMPARE(bar.drawCount(), moved);
        // A resize, like any other event, lets the next paint draw afresh.
        bar.resize(14, 500);
        plain.resize(14, 500);
        QCOMPARE(bar.grab().toImage(), plain.grab().toImage());
        QVERIFY(bar.drawCount() > moved);
    }

    void screenshots_data() { testing::addScreenshotRows(); }
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const testing::ClientAppearance appearance(dark);
        // Replaces the English that init() set, and does so before any page is built, so that the
        // pages are made with the row's language.
        AppLocalizations::setCurrentLanguage(language);
        const QString folder = testing::screenshotFolder(u"profile"_s);
        const auto shoot = [&](const QString& name) {
            // A failed check inside the lambda returns only from the lambda. The test is marked as
            // failed, but the remaining pictures are still taken.
            QVERIFY(!testing::saveScreenshot(*m_window, folder, name + u'_' + tag).isEmpty());
        };
        addFakeContact(service(), kViewedAnn, boContact(u"Bo Nick"_s));
        loadContacts();
        QJsonObject bo = service().store().user(kViewedBo);
        bo.insert(u"nickname_color"_s, u"bg:1"_s);
        bo.insert(u"emoji_avatar"_s, u"⛵"_s);
        const QList<std::pair<QString, QJsonValue>> forms{
            {u"user_profile_plain"_s, QJsonValue(QJsonValue::Null)},
            {u"user_profile_vip1"_s, QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}}},
            {u"user_profile_vip2"_s, QJsonObject{{u"level"_s, 2}, {u"is_active"_s, true}}},
        };
        for (const auto& [name, vip] : forms) {
            bo.insert(u"vip"_s, vip);
            service().store().updateUser(kViewedBo, bo);
            // Two seconds take the clock past the client's hold on repeated reads. Without them
            // the second and third pass could be given the earlier answer and show the previous
            // vip level.
            m_env->clock.advance(2s);
            // The unique_ptr deletes the page at the end of each pass, so that no earlier page is
            // left in the window when the next picture is taken.
            std::unique_ptr<UserProfilePage> page(openLoaded(kViewedBoId));
            QVERIFY(page);
            // openLoaded() also returns after a refused profile, so this check keeps a picture of
            // the offline fallback from being saved under the vip name.
            QVERIFY(page->state().loadedId);
            // Media counts come last at start-up and only when there is a chat. Waiting for them,
            // or for the lack of a chat, keeps half-filled cells out of the picture.
            QVERIFY(settle(
                [&] { return page->state().mediaCounts.has_value() || !page->state().privateChatId; }));
            shoot(name);
        }
        {
            std::unique_ptr<UserProfilePage> own(openLoaded(kViewedAnnUuid));
            QVERIFY(own);
            shoot(u"user_profile_own"_s);
        }
        {
            auto* editor = new EditContactInfoPage(u"Bo Nick"_s, u"bo"_s, kViewedBoId, u"Bo from sailing"_s,
                                                   {}, m_window.get());
            editor->resize(m_window->size());
            editor->show();
            shoot(u"edit_contact_info"_s);
            // Deleted at once because it covers the whole window and would otherwise stay there
            // for the picture that follows.
            delete editor;
        }
        {
            // Past the REST client's throttle of repeated reads of the same profile.
            m_env->clock.advance(2s);
            std::unique_ptr<UserProfilePage> page(openLoaded(kViewedBoId));
            QVERIFY(page);
            page->_showBlockDialog();
            QVERIFY(page->openSheet());
            // The clock is virtual, so an opening animation moves on only when it is advanced. The
            // events are then run so that the sheet is up to date when the picture is taken.
            m_env->clock.advance(400ms);
            QCoreApplication::processEvents();
            shoot(u"user_profile_block_sheet"_s);
        }
    }
};

// Each of the three classes is named here for the shared test runner, so a new class needs its own
// line. As they are declared in a .cpp file with Q_OBJECT, the moc output has to be included at
// the end, after their definitions.
ZUVARO_TEST_MAIN(UserProfileTest)
ZUVARO_TEST_MAIN(UserProfileActionsTest)
ZUVARO_TEST_MAIN(UserProfileClosingTest)
#include "tst_user_profile.moc"
