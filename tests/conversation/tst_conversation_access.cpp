// The bottom area of groups and channels: the rule as a table, joining over the double, the
// retry bar, and the composer kept through changes of the details.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_input_access.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "framework/clock.h"
#include "tests/conversation/conversation_picture_look.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_member_mute.h"
#include "tests/support/fake_service.h"

#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

using View = ChatAccessDecision::View;

// Text of the last floating notice in the window's object tree. With none on show it is an empty
// string, which matches no expected notice, so a settle() on it goes on waiting.
QString accessFloatingText(QWidget& window) {
    const QList<FloatingSnackBar*> bars = window.findChildren<FloatingSnackBar*>();
    // constLast() must not be called on an empty list, so that case is answered first.
    return bars.isEmpty() ? QString() : bars.constLast()->text();
}

// The view the page shows now, read from the access area's last decision and not from the widgets.
View shownView(ConversationHarness& harness) {
    ChatAccessArea* area = harness.state().accessArea();
    // A page without an access area counts as showing the composer. A wait for View::composer can
    // therefore end with no area built, and a test that needs the composer itself must check its
    // pointer too.
    return area ? area->currentDecision().view : View::composer;
}

// A public chat of Bob's that Alice is not in; its id as text, "" on a failure.
QString bobsPublicChat(ConversationHarness& harness, bool channel, bool public_, bool approval) {
    // Bob makes the chat, so Alice, whose page is opened later, starts as a non-member.
    const std::optional<QJsonValue> created = harness.callAs(
        ConversationHarness::kBob, "POST", u"/chat/create"_s,
        QJsonObject{{u"type"_s, channel ? 3 : 2}, {u"name"_s, u"Open"_s}, {u"is_public"_s, public_}});
    if (!created)
        return {};
    // The id arrives as a JSON number and is turned into text, the form that the paths and the
    // page opening take.
    const QString id = QString::number(created->toObject().value(u"id"_s).toInteger());
    // Approval is switched on by a second request, whose result is not looked at. If it failed,
    // the test would notice only later, when joining gives the wrong view.
    if (approval)
        harness.callAs(ConversationHarness::kBob, "PUT", u"/chat/"_s + id,
                       QJsonObject{{u"name"_s, u"Open"_s}, {u"join_approval"_s, true}});
    return id;
}

// Whether the bar on show draws its icon: a picture with some ink in it.
bool barShowsItsIcon(ConversationHarness& harness) {
    // Several labels can carry this object name, so hidden ones are passed over and the search
    // goes on until a visible one has ink.
    for (QLabel* icon : harness.window().findChildren<QLabel*>(u"chat_access_icon"_s)) {
        if (!icon->isVisibleTo(&harness.window()))
            continue;
        const QImage picture = icon->pixmap().toImage();
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // One pixel more than half opaque is enough. A label without a picture gives an
                // image of height 0, so the loops do not run and it counts as no ink.
                if (qAlpha(picture.pixel(x, y)) > 128)
                    return true;
            }
        }
    }
    return false;
}

}  // namespace

// Qt Test runs this before each test function and each table row. The language is set through a
// static call and outlives a test, so without this the Chinese of mutedTextsInChinese() would
// reach the tests after it.
void ConversationAccessTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationAccessTest::decisionTable_data() {
    // Enum values travel as int in this table and are cast back in decisionTable(), so they need
    // no metatype of their own.
    QTest::addColumn<int>("details");  // ChatAccessInputs::Details
    QTest::addColumn<bool>("hasChat");
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("canSend");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<int>("mute");  // 0 none, 1 not muted, 2 muted for good, 3 muted until now + seconds
    // Counted from the fixed "now" and read only when mute is 3; a negative value puts the end in
    // the past.
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("text");

    const int loading = int(ChatAccessInputs::Details::loading);
    const int failed = int(ChatAccessInputs::Details::failed);
    const int loaded = int(ChatAccessInputs::Details::loaded);
    const QString me = u"30001"_s;
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    // clang-format off
    row("loading: the member decision") << loading << false << false << 0 << false << true << me << 0 << 0LL << int(View::composer) << QString();
    // A mute already known is shown even before the details are there.
    row("loading, muted: the mute") << loading << false << false << 0 << false << true << me << 2 << 0LL << int(View::mutedBar) << u"You have been muted"_s;
    // Role 0 without a chat would mean "join" once loaded; after a failure it only means that
    // nothing is known, so the retry bar has to win.
    row("failed: the retry bar, not the join button") << failed << false << true << 0 << false << true << me << 0 << 0LL << int(View::retryBar) << QString();
    row("no chat: join") << loaded << false << false << 0 << false << true << me << 0 << 0LL << int(View::joinButton) << QString();
    row("not a member: join") << loaded << true << true << 0 << false << true << me << 0 << 0LL << int(View::joinButton) << QString();
    row("request waiting") << loaded << true << false << 0 << true << true << me << 0 << 0LL << int(View::pendingRequestBar) << QString();
    // Membership outweighs the pending flag: role 1 gives the composer although the request still
    // reads as waiting.
    row("member with a stale pending flag") << loaded << true << false << 1 << true << true << me << 0 << 0LL << int(View::composer) << QString();
    row("channel subscriber") << loaded << true << true << 1 << false << true << me << 0 << 0LL << int(View::mutedBar) << u"Only admins can post"_s;
    row("channel admin") << loaded << true << true << 2 << false << true << me << 0 << 0LL << int(View::composer) << QString();
    // Role 2 lifts the channel's posting limit but not a mute of the member himself.
    row("channel admin muted") << loaded << true << true << 2 << false << true << me << 2 << 0LL << int(View::mutedBar) << u"You have been muted"_s;
    row("group muted: member") << loaded << true << false << 1 << false << false << me << 0 << 0LL << int(View::mutedBar) << u"Group is muted for all members"_s;
    // Same chat as the row above but for the role: from 2 upwards the mute of the whole group does
    // not apply.
    row("group muted: admin") << loaded << true << false << 2 << false << false << me << 0 << 0LL << int(View::composer) << QString();
    row("group muted: owner") << loaded << true << false << 3 << false << false << me << 0 << 0LL << int(View::composer) << QString();
    // Without a uuid neither the channel rule nor the mute given in this row takes effect. The row
    // sets both, so either one leaking through would fail it.
    row("no uuid: channel subscriber writes") << loaded << true << true << 1 << false << true << QString() << 2 << 0LL << int(View::composer) << QString();
    row("no uuid: muted group") << loaded << true << false << 1 << false << false << QString() << 0 << 0LL << int(View::composer) << QString();
    row("mute query failed or empty") << loaded << true << false << 1 << false << true << me << 0 << 0LL << int(View::composer) << QString();
    row("not muted") << loaded << true << false << 1 << false << true << me << 1 << 0LL << int(View::composer) << QString();
    // Whole minutes, rounded down: 30 s is 0 minutes, and the bar still stands because the end has
    // not come.
    row("mute ends in 30 s") << loaded << true << false << 1 << false << true << me << 3 << 30LL << int(View::mutedBar) << u"You have been muted. 0 minute(s) remaining"_s;
    // 3599 s is 59 whole minutes, one second short of the change to hours.
    row("mute ends in 59 min 59 s") << loaded << true << false << 1 << false << true << me << 3 << 3599LL << int(View::mutedBar) << u"You have been muted. 59 minute(s) remaining"_s;
    // 19800 s is 5.5 hours; the half is dropped and no minutes are added.
    row("mute ends in 5 h 30 min") << loaded << true << false << 1 << false << true << me << 3 << 19800LL << int(View::mutedBar) << u"You have been muted. 5 hour(s) remaining"_s;
    // 90000 s is one day of 86400 s plus an hour, so the text has moved on to days and drops the
    // hour.
    row("mute ends in 25 h") << loaded << true << false << 1 << false << true << me << 3 << 90000LL << int(View::mutedBar) << u"You have been muted. 1 day(s) remaining"_s;
    // The status still says muted, but its end lies one second back, and the end decides.
    row("mute ended") << loaded << true << false << 1 << false << true << me << 3 << -1LL << int(View::composer) << QString();
    // clang-format on
}

// Builds one set of inputs from the row and asks the rule directly, with no page, harness or
// service, so a failure here lies in the rule itself.
void ConversationAccessTest::decisionTable() {
    QFETCH(int, details);
    QFETCH(bool, hasChat);
    QFETCH(bool, channel);
    QFETCH(int, role);
    QFETCH(bool, pending);
    QFETCH(bool, canSend);
    QFETCH(QString, uuid);
    QFETCH(int, mute);
    QFETCH(qint64, seconds);
    QFETCH(int, view);
    QFETCH(QString, text);

    ChatAccessInputs inputs;
    inputs.details = ChatAccessInputs::Details(details);
    inputs.chatType = channel ? ChatType::channel : ChatType::group;
    inputs.uuid = uuid;
    // A fixed time, so the remaining times in the table do not depend on when the test runs.
    inputs.now = Timestamp::fromMillisecondsSinceEpoch(1'704'067'200'000);
    // Without a chat the field stays unset, which is not the same as a chat with role 0; the table
    // has a "join" row for each.
    if (hasChat) {
        Chat chat;
        chat.type = inputs.chatType;
        chat.myRole = role;
        chat.pendingRequest = pending;
        chat.canSendMessage = canSend;
        inputs.chat = chat;
    }
    // Mute 0 leaves the status unset, as after a query that failed or came back empty. Mute 1 sets
    // a status that says "not muted".
    if (mute > 0) {
        MuteStatus status;
        status.isMuted = mute >= 2;
        // Only mute 3 gets an end. Mute 2 keeps none, which the rule reads as muted for good.
        if (mute == 3)
            status.muteEndTime = inputs.now + std::chrono::seconds(seconds);
        inputs.muteStatus = status;
    }
    const ChatAccessDecision decision = ChatAccessArea::decide(inputs);
    QCOMPARE(int(decision.view), view);
    QCOMPARE(decision.mutedText, text);
}

void ConversationAccessTest::mutedTextsInChinese() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    ChatAccessInputs inputs;
    inputs.details = ChatAccessInputs::Details::loaded;
    inputs.chatType = ChatType::group;
    inputs.uuid = u"30001"_s;
    Chat chat;
    chat.myRole = 1;
    inputs.chat = chat;
    MuteStatus status;
    status.isMuted = true;
    // The end is counted from the same inputs.now that the rule compares it with, so exactly 3
    // hours remain whatever that time is.
    status.muteEndTime = inputs.now + std::chrono::hours(3);
    inputs.muteStatus = status;
    QCOMPARE(ChatAccessArea::decide(inputs).mutedText, u"您已被禁言，剩余 3 小时"_s);
    // The member's own mute is still set here, so the changed text shows that the mute of the
    // whole group comes first.
    inputs.chat->canSendMessage = false;
    QCOMPARE(ChatAccessArea::decide(inputs).mutedText, u"全员禁言中"_s);
}

void ConversationAccessTest::joinOverTheDouble_data() {
    QTest::addColumn<bool>("channel");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("approval");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("reads");  // of the details: the opening, the join's own, the reload
    QTest::newRow("group, joined") << false << true << false << int(View::composer) << u"Group joined"_s << 3;
    // A fresh subscriber may not post, so joining a channel ends at the muted bar and not at the
    // composer.
    QTest::newRow("channel, joined: a subscriber's bar")
        << true << true << false << int(View::mutedBar) << u"Channel joined"_s << 3;
    QTest::newRow("group, approval") << false << true << true << int(View::pendingRequestBar)
                                     << u"join request sent"_s << 2;
    // The chat is not public, so the join is turned down: the button stays and only the opening
    // has read the details.
    QTest::newRow("refused") << false << false << false << int(View::joinButton)
                             << u"this chat cannot be joined"_s << 1;
}

// Takes Alice from the join button through a real click to the view that the row expects, then
// counts how often the details were read.
void ConversationAccessTest::joinOverTheDouble() {
    QFETCH(bool, channel);
    QFETCH(bool, isPublic);
    QFETCH(bool, approval);
    QFETCH(int, after);
    QFETCH(QString, notice);
    QFETCH(int, reads);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(AppLanguage::en);
    const QString chat = bobsPublicChat(harness, channel, isPublic, approval);
    QVERIFY(!chat.isEmpty());
    QVERIFY(harness.openEmbedded(chat, u"Open"_s, channel ? ChatType::channel : ChatType::group));
    QVERIFY(harness.waitOpened());
    // The details arrive after the page has opened, so the button has to be waited for.
    QVERIFY(harness.settle([&] { return shownView(harness) == View::joinButton; }));
    auto* join = harness.window().findChild<QWidget*>(u"chat_join_button"_s);
    QVERIFY(join && join->isVisible());
    QCOMPARE(join->findChild<QLabel*>(u"chat_join_text"_s)->text(),
             channel ? u"Join Channel"_s : u"Join Group"_s);
    // The details' reload is not a repeat within the client's 300 ms window.
    harness.advance(300ms);
    const QString joinPath = u"/api/v1/chat/"_s + chat + u"/join"_s;
    QTest::mouseClick(join, Qt::LeftButton, {}, join->rect().center());
    // Exactly one POST: a click that sent the request twice would not pass.
    QVERIFY(harness.settle([&] { return harness.service().requestsTo(joinPath, "POST").size() == 1; }));
    QVERIFY(harness.settle([&] { return accessFloatingText(harness.window()) == notice; }));
    QVERIFY(harness.advanceUntil([&] { return int(shownView(harness)) == after; }));
    // One more second gives a late reload time to happen, so the view below is the lasting one and
    // the count of reads is complete.
    harness.advance(1s);
    QCOMPARE(int(shownView(harness)), after);
    // The path has no "/join" at its end, so the join request is not among these. The count starts
    // with the harness and includes the opening.
    QCOMPARE(int(harness.service().requestsTo(u"/api/v1/chat/"_s + chat, "GET").size()), reads);
}

// Breaks the details' answer, expects the retry bar, then mends the answer and taps the bar.
void ConversationAccessTest::failedDetailsOfferARetry() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(AppLanguage::en);
    // The status is 200 but the body is no JSON, so the failure comes from reading the answer. The
    // script stays in force until it is removed by the id kept here.
    const int drop = harness.service().scriptRaw(u"/api/v1/chat/"_s + harness.groupChatId(), 200, "not json",
                                                 "text/plain", testing::Script::kPersistent);
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Group"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::retryBar; }));
    // The join button exists but is hidden: a failed load must not look like "not a member".
    QVERIFY(!harness.window().findChild<QWidget*>(u"chat_join_button"_s)->isVisible());
    auto* retry = harness.window().findChild<QWidget*>(u"chat_access_retry_bar"_s);
    QCOMPARE(retry->findChild<QLabel*>(u"chat_access_retry_text"_s)->text(),
             u"Couldn't load this chat. Tap to retry."_s);
    // Removed before the tap, or the retry would get the same unreadable body again.
    harness.service().removeScript(drop);
    // As with joining, the next read must fall outside the client's 300 ms window for repeats.
    harness.advance(300ms);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::composer; }));
}

void ConversationAccessTest::barKeptThroughARefetchAndDraftKept() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(AppLanguage::en);
    // A channel subscriber: the bar stays while a refetch loads.
    QVERIFY(harness.openEmbedded(harness.channelChatId(), u"Channel"_s, ChatType::channel));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::mutedBar; }));
    QCOMPARE(harness.state().accessArea()->currentDecision().mutedText, u"Only admins can post"_s);
    harness.advance(300ms);
    invalidateChatDetail(harness.container(), harness.channelChatId());
    // One round of events and no settle(), so that the bar is looked at before the refetch is
    // waited for.
    harness.processEvents();
    QCOMPARE(shownView(harness), View::mutedBar);
    // Waits on the provider and not on the view: the view should not change at all, so it cannot
    // tell when the refetch is done.
    QVERIFY(harness.settle([&] {
        return harness.container().read(chatDetailProvider(harness.channelChatId())).state().hasValue();
    }));
    harness.processEvents();
    QCOMPARE(shownView(harness), View::mutedBar);

    // The group's draft survives a mute of the whole group and its end.
    QVERIFY(harness.replaceEmbedded(harness.groupChatId(), u"Group"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::composer; }));
    ChatComposer* composer = harness.state().composer();
    // shownView() also says composer when there is no access area, so the pointer is checked
    // before it is used.
    QVERIFY(composer);
    QTest::keyClicks(composer->inputBar()->editor(), u"my draft"_s);
    // Role 1 is needed here: an admin or owner would keep the composer while the group is muted,
    // and the wait below would never end.
    harness.setChatDetails(harness.groupChatId(),
                           QJsonObject{{u"my_role"_s, 1}, {u"can_send_message"_s, false}});
    harness.advance(300ms);
    invalidateChatDetail(harness.container(), harness.groupChatId());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::mutedBar; }));
    harness.setChatDetails(harness.groupChatId(), QJsonObject{{u"can_send_message"_s, true}});
    harness.advance(300ms);
    invalidateChatDetail(harness.container(), harness.groupChatId());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::composer; }));
    // The same object as before the mute. The composer was kept, not built anew, and that is what
    // carries the draft through.
    QCOMPARE(harness.state().composer(), composer);
    QCOMPARE(composer->text(), u"my draft"_s);
}

void ConversationAccessTest::muteWithAnEndOverTheDouble() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const qint64 group = harness.groupChatId().toLongLong();
    // The end is reckoned from the harness's clock, the one that advance() moves, and not from the
    // machine's.
    const QDateTime now = harness.env.clock.now().toUtcDateTime();
    // 2 h 30 min ahead, so the text below has to round down to 2 hours.
    QVERIFY(testing::setMemberMute(harness.service(), group, ConversationHarness::kAlice,
                                   now.addSecs(2 * 3600 + 30 * 60)));
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Group"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::mutedBar; }));
    QCOMPARE(harness.state().accessArea()->currentDecision().mutedText,
             u"You have been muted. 2 hour(s) remaining"_s);
    // Held by value: the list, and so its size, stays as it is now while later requests come in.
    const auto queries =
        harness.service().requestsTo(u"/api/v1/chat/"_s + harness.groupChatId() + u"/mute-status"_s, "GET");
    QVERIFY(!queries.isEmpty());
    QCOMPARE(queries.first().query.queryItemValue(u"user_id"_s),
             ConversationHarness::uuidOf(ConversationHarness::kAlice));

    // Over: the next build shows the composer without asking again, and a fresh read finds the
    // double's mute over on its clock.
    harness.advance(2h + 31min);
    // Only the details are invalidated. The mute status already read is judged again against the
    // later clock.
    invalidateChatDetail(harness.container(), harness.groupChatId());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::composer; }));
    const ChatUserKey key{harness.groupChatId(), ConversationHarness::uuidOf(ConversationHarness::kAlice)};
    const qsizetype asked = queries.size();
    invalidateMyMuteStatus(harness.container(), key.first, key.second);
    // Three steps: the read has a value, that value holds a status, and the status says not muted.
    // The old status still says muted, so it cannot end this wait.
    QVERIFY(harness.settle([&] {
        const auto& value = harness.container().read(myMuteStatusProvider(key)).state();
        return value.hasValue() && *value.value && !(*value.value)->isMuted;
    }));
    // The count before was taken ahead of the clock's move, so exactly one more also proves that
    // the rebuild after the mute's end did not ask again.
    QCOMPARE(harness.service()
                 .requestsTo(u"/api/v1/chat/"_s + harness.groupChatId() + u"/mute-status"_s, "GET")
                 .size(),
             asked + 1);
    QVERIFY(harness.settle([&] { return shownView(harness) == View::composer; }));

    // Muted again for good, read afresh: the plain bar.
    QVERIFY(testing::setMemberMute(harness.service(), group, ConversationHarness::kAlice, std::nullopt));
    harness.advance(300ms);
    invalidateMyMuteStatus(harness.container(), harness.groupChatId(),
                           ConversationHarness::uuidOf(ConversationHarness::kAlice));
    // Waits for the text and not just for the muted bar, since a bar with a remaining time would
    // be the same view.
    QVERIFY(harness.settle([&] {
        ChatAccessArea* area = harness.state().accessArea();
        return area && area->currentDecision().mutedText == u"You have been muted"_s;
    }));
}

void ConversationAccessTest::pictures_data() {
    testing::addConversationPictureLooks();
}

// Leads one channel page through four bars by changing what the double answers and invalidating
// the details each time, and saves a picture of each.
void ConversationAccessTest::pictures() {
    ConversationHarness harness;
    QString suffix;
    QVERIFY(startInPictureLook(harness, suffix));
    // The subscriber's bar, then the join, pending and retry bars.
    QVERIFY(harness.openEmbedded(harness.channelChatId(), u"Channel"_s, ChatType::channel));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::mutedBar; }));
    // Checked before the picture is saved, so a bar with an empty icon fails the test instead of
    // only looking wrong in the file.
    QVERIFY(barShowsItsIcon(harness));
    // The suffix keeps the files of the looks apart; an empty result counts as a failure to save.
    QVERIFY(!harness.saveScreenshot(u"access_muted_bar_"_s + suffix).isEmpty());
    // Role 0 in a chat that is still there: no longer a subscriber, so the join button comes up.
    harness.setChatDetails(harness.channelChatId(), QJsonObject{{u"my_role"_s, 0}});
    harness.advance(300ms);
    invalidateChatDetail(harness.container(), harness.channelChatId());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::joinButton; }));
    QVERIFY(barShowsItsIcon(harness));
    QVERIFY(!harness.saveScreenshot(u"access_join_button_"_s + suffix).isEmpty());
    // Relies on the role 0 set above, since for a member the pending flag has no effect.
    harness.setChatDetails(harness.channelChatId(), QJsonObject{{u"pending_request"_s, true}});
    harness.advance(300ms);
    invalidateChatDetail(harness.container(), harness.channelChatId());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::pendingRequestBar; }));
    QVERIFY(barShowsItsIcon(harness));
    QVERIFY(!harness.saveScreenshot(u"access_pending_bar_"_s + suffix).isEmpty());
    // Comes last because the script persists: from here on each read of the channel's details
    // fails.
    harness.service().scriptRaw(u"/api/v1/chat/"_s + harness.channelChatId(), 200, "not json", "text/plain",
                                testing::Script::kPersistent);
    harness.advance(300ms);
    invalidateChatDetail(harness.container(), harness.channelChatId());
    QVERIFY(harness.settle([&] { return shownView(harness) == View::retryBar; }));
    QVERIFY(barShowsItsIcon(harness));
    QVERIFY(!harness.saveScreenshot(u"access_retry_bar_"_s + suffix).isEmpty());
}
