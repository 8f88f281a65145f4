// The channel profile's actions over a signed-in client against the double (real HTTP and
// WebSocket, the virtual clock): mute, subscribing, sharing, copying the ID, the back arrow,
// closing while the double holds each answer, the channel and group rows that open the join
// requests page, and the media rows, search and scheduled messages that open their pages.
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/group_auto_messages_page.h"
#include "app/features/profile/common/media_list_page.h"
#include "app/features/profile/common/search_messages_page.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "tests/channel_profile/channel_world.h"
#include "tests/support/test_class_runner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

// Each test creates a channel in the double with addChannel, opens its profile, acts through a tap
// or by running one of the page's own tasks, and then compares what the screen shows with what the
// service received. The first number given to addChannel is the signed-in user's role: 0 for a
// non-subscriber, 1 for a subscriber, 2 for an admin and 3 for the owner. The arguments after it
// are whether joining needs approval, fields of the chat to override, and the number of pending
// join requests.
class ChannelActionsTest : public testing::ChannelTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- mute ----

    void muteFollowsTheChatList() {
        const qint64 id = addChannel(1);
        // The chat list is loaded before the page opens because the toggle works on the chat's
        // entry there; the next test shows that without one nothing happens.
        QVERIFY(w().loadChatList());
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The button is looked up again on each call, so the check never holds a pointer into a
        // row that was rebuilt in between. A missing button gives an empty label, which fails the
        // comparison rather than crashing.
        const auto muteLabel = [&] {
            auto* button = page->row(u"actions"_s)->findChild<PanelActionButton*>(u"channelMuteAction"_s);
            return button ? button->label() : QString();
        };
        QCOMPARE(muteLabel(), u"Mute"_s);
        page->toggleChannelMute();
        // The label and the request are waited for separately, so the test passes whichever of
        // them comes first.
        QTRY_COMPARE(muteLabel(), u"Unmute"_s);
        QVERIFY(w().settle([&] { return !w().requests(chatPath(id, u"/mute-chat"_s)).isEmpty(); }));
    }

    void muteOutsideTheChatListChangesNothing() {
        const qint64 id = addChannel(0);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The baseline counts requests of any kind, so a toggle that sent something other than a
        // mute would fail here too.
        const int before = int(w().service().requests().size());
        page->toggleChannelMute();
        // Pending I/O is drained before comparing; otherwise a request still on its way would be
        // missed and the counts would match by luck.
        w().env().settleIo();
        QCOMPARE(int(w().service().requests().size()), before);
        auto* button = page->row(u"actions"_s)->findChild<PanelActionButton*>(u"channelMuteAction"_s);
        QCOMPARE(button->label(), u"Mute"_s);
    }

    // ---- subscribing ----

    void subscribeWithApproval_data() {
        // The rows cover how the service's message is chosen for the reader. A Chinese message
        // without a known translation is replaced by the built-in text for an English reader and
        // shown unchanged to a Chinese one, while an empty message gives the built-in text in the
        // reader's own language.
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the double's own")
            << AppLanguage::en << QJsonValue(u"join request sent"_s) << u"join request sent"_s;
        QTest::newRow("unknown Chinese, English reader")
            << AppLanguage::en << QJsonValue(u"请耐心等候频道主审核"_s)
            << u"Subscription request submitted. Please wait for approval."_s;
        QTest::newRow("unknown Chinese, Chinese reader")
            << AppLanguage::zhCN << QJsonValue(u"请耐心等候频道主审核"_s) << u"请耐心等候频道主审核"_s;
        QTest::newRow("empty, en") << AppLanguage::en << QJsonValue(u""_s)
                                   << u"Subscription request submitted. Please wait for approval."_s;
        QTest::newRow("empty, zh_CN")
            << AppLanguage::zhCN << QJsonValue(u""_s) << u"已提交订阅申请，请等待审批"_s;
        QTest::newRow("empty, zh_TW")
            << AppLanguage::zhTW << QJsonValue(u""_s) << u"已提交訂閱申請，請等待審批"_s;
    }
    void subscribeWithApproval() {
        QFETCH(AppLanguage, language);
        QFETCH(QJsonValue, message);
        QFETCH(QString, shown);
        // The language is switched before the page is built, so the page's texts and the message
        // shown after the request come from the same language.
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(0, true);
        // The first row expects the double's standard message, so it leaves the double's own join
        // handling in charge. The other rows need a different message and therefore script the
        // answer.
        if (message.toString() != u"join request sent"_s) {
            scriptJoinAwaitingApproval(id, message);
        }
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        const int depth = int(w().router().stack().size());
        QVERIFY(w().finish(page->_subscribeChannel()));
        QCOMPARE(w().barText(), shown);
        // A request awaiting approval does not make the user a subscriber: no chat is pushed, so
        // the depth is unchanged, and the subscribe row stays.
        QCOMPARE(int(w().router().stack().size()), depth);
        QVERIFY(page->row(u"subscribe"_s));
    }

    void subscribeDirectly_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("avatar");
        QTest::addColumn<QString>("query");
        // A missing name still leaves an empty name parameter in the address, while a missing
        // avatar leaves its parameter out altogether.
        QTest::newRow("no name") << std::optional<QString>() << std::optional<QString>()
                                 << u"?name=&type=channel"_s;
        // The values are percent-encoded so that they cannot split the query: in "A & B" the
        // spaces become %20 and the ampersand %26, and the avatar's colons and slashes become %3A
        // and %2F.
        QTest::newRow("name and avatar")
            << std::optional<QString>(u"A & B"_s) << std::optional<QString>(u"http://127.0.0.1:9/c.png"_s)
            << u"?name=A%20%26%20B&type=channel&avatar=http%3A%2F%2F127.0.0.1%3A9%2Fc.png"_s;
    }
    void subscribeDirectly() {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, avatar);
        QFETCH(QString, query);
        const qint64 id = addChannel(0);
        ChannelProfilePage* page = openLoadedChannel(id, name, avatar);
        QVERIFY(page);
        // Opening the page has already read the details, so the later check compares against this
        // baseline instead of expecting a fixed number.
        const int reads = int(w().requests(chatPath(id), "GET").size());
        const int depth = int(w().router().stack().size());
        QVERIFY(w().finish(page->_subscribeChannel()));
        QCOMPARE(w().requests(chatPath(id, u"/join"_s), "POST").size(), 1);
        // The chat is pushed on top of the profile rather than replacing it, hence exactly one
        // more entry.
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        QCOMPARE(w().router().location(), u"/chat/%1"_s.arg(id) + query);
        // The details are read again, and the screen turns into the subscriber's view.
        QVERIFY(w().settle([&] { return int(w().requests(chatPath(id), "GET").size()) > reads; }));
        // The request reaching the service does not mean its answer has been applied, so the new
        // role gets a wait of its own before the rows are checked.
        QVERIFY(w().settle([&] { return page->myRole() == 1; }));
        QVERIFY(!page->row(u"subscribe"_s));
        QVERIFY(page->moreButton()->isVisibleTo(page));
    }

    void refusedSubscribeShowsTheError() {
        // Approval is off here, so the refusal comes from the channel not being public, and the
        // double words it itself.
        const qint64 id = addChannel(0, false, {{u"is_public"_s, false}});
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        QVERIFY(w().finish(page->_subscribeChannel()));
        QCOMPARE(w().barText(), u"this chat cannot be joined"_s);
        // This is the colour the error bars have throughout these tests; comparing it tells an
        // error from a notice with the same kind of text.
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
    }

    void doubleTapSendsOneJoin() {
        const qint64 id = addChannel(0);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        cell(page, u"subscribe"_s, u"subscribeRow"_s)->tap();
        // The flag must be set by the time the first tap returns, because it is what makes the
        // second tap fall into a subscription that is already running.
        QVERIFY(page->isSubscribing());
        cell(page, u"subscribe"_s, u"subscribeRow"_s)->tap();
        QVERIFY(w().settle([&] { return !page->isSubscribing(); }));
        // The flag clears when the first join ends; draining I/O afterwards gives a wrongly sent
        // second join the chance to be counted.
        w().env().settleIo();
        QCOMPARE(w().requests(chatPath(id, u"/join"_s), "POST").size(), 1);
        // A red bar here would mean that the pair of taps ended in an error, even if one join had
        // succeeded.
        QCOMPARE(w().barColor() == QColor::fromRgba(0xFFE53935), false);
    }

    // ---- sharing ----

    void share_data() {
        // The public link needs both a username and a host; if either is missing, the invite link
        // is used, and if that is empty too there is nothing to copy. The first row's host ends in
        // a slash, and the copied link must still have a single slash before the username.
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("copied");
        QTest::newRow("public ID and host") << u"harbournews"_s << u"chinv"_s << u"https://z.example/"_s
                                            << u"https://z.example/harbournews"_s;
        QTest::newRow("public ID, no host") << u"harbournews"_s << u"chinv"_s << QString() << u"chinv"_s;
        QTest::newRow("no public ID") << QString() << u"chinv"_s << u"https://z.example"_s << u"chinv"_s;
        QTest::newRow("nothing to share") << QString() << QString() << u"https://z.example"_s << QString();
    }
    void share() {
        QFETCH(QString, username);
        QFETCH(QString, invite);
        QFETCH(QString, host);
        QFETCH(QString, copied);
        const qint64 id = addChannel(1, false, {{u"username"_s, username}, {u"invite_link"_s, invite}});
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        page->setShortLinkHost(host);
        // A known text is put on the clipboard first, because the clipboard is shared by the whole
        // process. It shows that the refused case leaves the clipboard alone, and it keeps a link
        // copied by an earlier row from passing for this one's.
        QGuiApplication::clipboard()->setText(u"kept"_s);
        cell(page, u"share"_s, u"shareRow"_s)->tap();
        // An empty expected link stands for the case with nothing to share, which shows an error
        // instead of copying an empty text.
        if (copied.isEmpty()) {
            QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_s);
            QCOMPARE(w().barText(), u"This channel has no link to share yet."_s);
            QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
            QCOMPARE(w().barText(), u"Link copied. Share it with your contacts."_s);
        }
    }

    void channelIdCopy() {
        const qint64 id = addChannel(1);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        page->row(u"info"_s)->findChild<PanelInfoCell*>(u"channelPublicId"_s)->tap();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"@harbournews"_s);
        QCOMPARE(w().barText(), u"Channel ID copied"_s);
        // The virtual clock has not moved since the tap, so the bar is still the current one and
        // its duration can be read from it.
        const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(w().window()));
        QCOMPARE(bar->duration(), 1000ms);
    }

    // ---- the back arrow ----

    void backInThePanelClosesIt() {
        const qint64 id = addChannel(1);
        // The page is about to be opened as a panel, through the last argument below, so the
        // provider first has to describe an open panel for this channel. Otherwise the later check
        // that it closed would prove nothing.
        w().container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::channel, QString::number(id)));
        ChannelProfilePage* page = openLoadedChannel(id, kName, std::nullopt, true);
        QVERIFY(page);
        const int depth = int(w().router().stack().size());
        page->backButton()->click();
        // In a panel the back arrow clears the provider's state and leaves the router's stack
        // alone, which is why the depth must stay the same.
        QVERIFY(!w().container().read(desktopProfileProvider).value()->isOpen());
        QCOMPARE(int(w().router().stack().size()), depth);
    }

    // ---- closing while answers are held ----

    void closingWhileAnswersAreHeld() {
        // The owner's role makes deleting available, and approval with two pending requests makes
        // the menu read its count, so one page can have several answers outstanding.
        const qint64 id = addChannel(3, true, {}, 2);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The holds are set after the page has loaded, since holding the details earlier would
        // keep it from ever finishing. They are persistent, so a repeated request is held as well.
        w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id, u"/join-requests"_s),
                                       testing::Script::kPersistent);
        w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id), testing::Script::kPersistent);
        w().service().scriptHoldAnswer(u"/api/v1/report"_s, testing::Script::kPersistent);
        // Opening the menu starts the first of the three reads and writes to be held, the pending
        // count.
        page->_showMoreMenu();
        QVERIFY(page->openSheet());
        // These tasks cannot be awaited, because they would not finish until the answers are
        // released, and that happens after the page is gone.
        fireAndForget(page->_reportChannel(u"spam"_s));
        fireAndForget(page->_disbandChannel());
        // The three held answers are the count, the report and the delete. Waiting for them
        // ensures that each task is suspended in the middle of its request when the page goes.
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() >= 3; }));
        // The bar is emptied before the page is deleted, so that a text found at the end could
        // only come from a task that resumed afterwards.
        PlainSnackBar::hideCurrent(PlainSnackBar::defaultHost(w().window()));
        delete page;
        w().service().releaseHeldAnswers();
        w().env().settleIo();
        QVERIFY(w().settle([&] { return w().service().pendingRequestCount() == 0; }));
        // No pending requests means that the service has finished, not that the client has handled
        // the answers. This second drain lets the resumed tasks run before the bar is checked.
        w().env().settleIo();
        // Nothing was shown for the closed screen.
        QCOMPARE(w().barText(), QString());
    }

    // A non-subscriber's screen closed while its media counts and a subscription are held: the
    // join goes through at the service, and nothing is pushed or shown for the closed screen.
    void closingWhileSubscribing() {
        const qint64 id = addChannel(0);
        // The media count is held before the page opens, so it is the first answer to be missing.
        // The test therefore uses openChannel and does its own waiting, for the chat to be loaded
        // and one answer to be held.
        w().service().scriptHoldAnswer(u"/api/v1/message/media/count"_s, testing::Script::kPersistent);
        w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id, u"/join"_s), testing::Script::kPersistent);
        ChannelProfilePage* page = openChannel(id);
        QVERIFY(w().settle([&] { return page->chatLoaded() && w().service().heldAnswerCount() == 1; }));
        const int depth = int(w().router().stack().size());
        cell(page, u"subscribe"_s, u"subscribeRow"_s)->tap();
        // The second held answer is the join. Only now is it known to have reached the service, so
        // the page is deleted between the request and its answer.
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() == 2; }));
        delete page;
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([&] { return w().service().pendingRequestCount() == 0; }));
        w().env().settleIo();
        // The membership exists although the page never saw the answer: the double delays the
        // reply, not the handling of the request.
        QVERIFY(!w().storedMember(id, GroupWorld::kMe).isEmpty());
        QCOMPARE(int(w().router().stack().size()), depth);
        QCOMPARE(w().barText(), QString());
    }

    // ---- the screens that open the page ----

    void channelRowOpensThePageAndReloadsOnReturn() {
        const qint64 id = addChannel(2, true, {}, 2);
        ChannelProfilePage* channel = openLoadedChannel(id);
        QVERIFY(channel);
        // The baselines are taken before the tap, so they hold what the profile had read on its
        // own.
        const int reads = int(w().requests(chatPath(id), "GET").size());
        const int counts = int(w().requests(chatPath(id, u"/join-requests"_s), "GET").size());
        const int depth = int(w().router().stack().size());
        cell(channel, u"admin"_s, u"requestsRow"_s)->tap();
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        // The stack holds a route, not a widget. The test builds the top page itself and owns it,
        // so it also has to destroy it.
        std::unique_ptr<QWidget> view(buildTopPage());
        auto* requests = qobject_cast<JoinRequestsPage*>(view.get());
        QVERIFY(requests);
        QCOMPARE(requests->variant(), JoinRequestsVariant::channel);
        QCOMPARE(requests->chatId(), QString::number(id));
        QVERIFY(w().settle([&] { return requests->view() == JoinRequestsPage::View::list; }));
        // The page is destroyed before its route is popped, so that what follows is the profile's
        // reaction alone.
        view.reset();
        w().env().clock.advance(1s);
        w().router().pop();
        QVERIFY(w().settle([&] { return int(w().requests(chatPath(id), "GET").size()) > reads; }));
        QVERIFY(w().settle(
            [&] { return int(w().requests(chatPath(id, u"/join-requests"_s), "GET").size()) > counts + 1; }));
        QVERIFY(w().settle([&] { return !channel->pendingCount()->isLoading(); }));
        QCOMPARE(channel->row(u"admin"_s)->findChild<JoinRequestCountBadge*>()->pillText(), u"2"_s);
    }

    // The menu asks for the count right after the screen did, its entry opens the page at once,
    // and the back arrow follows at once: each read waits out the REST client's hold of the one
    // before, so none is refused as a repeat (the count then read 0 and the page showed an error).
    void quickTapsReadEveryCount() {
        const qint64 id = addChannel(2, true, {}, 2);
        ChannelProfilePage* channel = openChannel(id);
        // The count has to have a value as well as not be loading, because a count that was never
        // asked for is not loading either.
        QVERIFY(w().settle([&] {
            return channel->chatLoaded() && channel->pendingCount()->count().has_value() &&
                   !channel->pendingCount()->isLoading();
        }));
        QVERIFY(channel->moreDot()->isVisibleTo(channel));
        const QString path = chatPath(id, u"/join-requests"_s);
        const int depth = int(w().router().stack().size());
        // Unlike the test above, this one never advances the clock by hand between the steps, so
        // the reads follow each other as closely as quick taps would make them.
        channel->_showMoreMenu();
        QVERIFY(w().settle([&] { return !channel->pendingCount()->isLoading(); }));
        QCOMPARE(channel->openSheet()->findChild<QLabel*>(u"pendingRequestCount"_s)->text(), u"（2）"_s);
        QVERIFY(channel->moreDot()->isVisibleTo(channel));
        QVERIFY(tapItem(channel, u"Subscription Requests"_s));
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        {
            // The block destroys the page before the route is popped.
            std::unique_ptr<QWidget> view(buildTopPage());
            auto* requests = qobject_cast<JoinRequestsPage*>(view.get());
            QVERIFY(requests);
            // The wait ends on any view but the loading one and the comparison follows. An error
            // view thus fails with its name at once, instead of running into the wait's limit.
            QVERIFY(w().settle([&] { return requests->view() != JoinRequestsPage::View::loading; }));
            QCOMPARE(requests->view(), JoinRequestsPage::View::list);
            QCOMPARE(requests->requests().size(), 2);
        }
        // Three reads have been made by now, the screen's, the menu's and the page's, so the
        // return has to add the fourth.
        const int reads = int(w().requests(path, "GET").size());
        w().router().pop();
        QVERIFY(w().settle([&] { return int(w().requests(path, "GET").size()) > reads; }));
        QVERIFY(w().settle([&] { return !channel->pendingCount()->isLoading(); }));
        QCOMPARE(channel->row(u"admin"_s)->findChild<JoinRequestCountBadge*>()->pillText(), u"2"_s);
        QVERIFY(channel->moreDot()->isVisibleTo(channel));
        // The screen's, the menu's, the page's and the return's reads all reached the service.
        QCOMPARE(w().requests(path, "GET").size(), 4);
    }

    void groupRowAndMenuOpenTheGroupVariant() {
        const qint64 id = w().addGroup(3, true, {}, 2);
        GroupProfilePage* group = w().openLoaded(id);
        QVERIFY(group);
        QVERIFY(w().settle([&] { return !group->pendingCount()->isLoading(); }));
        auto* row = group->findChild<PanelCell*>(u"joinRequestsRow"_s);
        QVERIFY(row);
        // The badge sits in the cell's trailing slot, so the cast also checks that the row carries
        // a count badge there and not some other widget.
        auto* badge = qobject_cast<JoinRequestCountBadge*>(row->trailing());
        QVERIFY(badge);
        QCOMPARE(badge->pillText(), u"2"_s);
        const int depth = int(w().router().stack().size());
        const int reads = int(w().requests(chatPath(id), "GET").size());
        row->tap();
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        {
            std::unique_ptr<QWidget> view(buildTopPage());
            auto* requests = qobject_cast<JoinRequestsPage*>(view.get());
            QVERIFY(requests);
            // The group's screen opens the same page class as the channel's, so the variant and
            // the title are what tell the two apart.
            QCOMPARE(requests->variant(), JoinRequestsVariant::group);
            QCOMPARE(labelText(requests, u"pageTitle"_s), u"Join Requests"_s);
        }
        w().env().clock.advance(1s);
        w().router().pop();
        QVERIFY(w().settle([&] { return int(w().requests(chatPath(id), "GET").size()) > reads; }));
        // The menu's entry opens the same page.
        group->_showMoreMenu();
        QVERIFY(w().tapSheetItem(group, u"Join Requests"_s));
        // The pop above brought the stack back to its first depth, so the same sum applies to the
        // second way in.
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        std::unique_ptr<QWidget> view(buildTopPage());
        QVERIFY(qobject_cast<JoinRequestsPage*>(view.get()));
    }

    // The media rows, the search button and the owner's scheduled-messages entry each push
    // their page in the channel copy, for this channel.
    void mediaSearchAndScheduledMessagesOpenTheirPages() {
        const qint64 id = addChannel(3);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        const int depth = int(w().router().stack().size());
        // The unused pointer parameter serves to deduce the page type, so callers pass a typed
        // null. The result is null when the stack is not exactly one deeper or the top page has
        // another type, and in the second case the built page is destroyed on return. The depth is
        // compared without waiting, so the push has to be complete when the tap returns.
        const auto expectTop = [&]<typename Page>(Page*) -> std::unique_ptr<QWidget> {
            if (int(w().router().stack().size()) != depth + 1)
                return {};
            std::unique_ptr<QWidget> view(buildTopPage());
            return qobject_cast<Page*>(view.get()) ? std::move(view) : nullptr;
        };

        auto* files = page->findChild<PanelCell*>(u"media_file"_s);
        QVERIFY(files);
        files->tap();
        {
            std::unique_ptr<QWidget> view = expectTop(static_cast<MediaListPage*>(nullptr));
            QVERIFY(view);
            // A static cast is enough here, because expectTop returns a page only after checking
            // its type.
            auto* list = static_cast<MediaListPage*>(view.get());
            QCOMPARE(list->chatId(), QString::number(id));
            QCOMPARE(list->kind(), u"file"_s);
            QCOMPARE(list->copy().copy, ProfileCopy::channel);
        }
        // Each part pops its own route, which restores the depth that the next expectTop call
        // compares against.
        w().router().pop();

        auto* search = page->findChild<PanelActionButton*>(u"channelSearchAction"_s);
        QVERIFY(search);
        QVERIFY(search->tap());
        {
            std::unique_ptr<QWidget> view = expectTop(static_cast<SearchMessagesPage*>(nullptr));
            QVERIFY(view);
            auto* searchPage = static_cast<SearchMessagesPage*>(view.get());
            QCOMPARE(searchPage->copy().copy, ProfileCopy::channel);
            // The search page has to take over the name shown on the profile, so it is compared
            // with the profile's own and not with a literal.
            QCOMPARE(searchPage->name(), page->displayName());
        }
        w().router().pop();

        page->_showMoreMenu();
        QVERIFY(tapItem(page, u"Scheduled Channel Messages"_s));
        std::unique_ptr<QWidget> view = expectTop(static_cast<GroupAutoMessagesPage*>(nullptr));
        QVERIFY(view);
        auto* rules = static_cast<GroupAutoMessagesPage*>(view.get());
        QCOMPARE(rules->chatId(), QString::number(id));
        QVERIFY(rules->isChannel());
        QCOMPARE(rules->displayName(), kName);
        QCOMPARE(rules->titleText(), u"Scheduled Channel Messages"_s);
        // The view would otherwise live to the end of the function, past the pop and the deletion
        // of the profile.
        view.reset();
        w().router().pop();

        // A channel opened without a name gives the page the fallback name.
        delete page;
        ChannelProfilePage* nameless = openLoadedChannel(id, std::nullopt);
        QVERIFY(nameless);
        // The depth is measured again for the second profile, so this part does not rely on what
        // the first one left on the stack.
        const int base = int(w().router().stack().size());
        nameless->_showMoreMenu();
        QVERIFY(tapItem(nameless, u"Scheduled Channel Messages"_s));
        QTRY_COMPARE(int(w().router().stack().size()), base + 1);
        std::unique_ptr<QWidget> unnamed(buildTopPage());
        auto* fallback = qobject_cast<GroupAutoMessagesPage*>(unnamed.get());
        QVERIFY(fallback);
        QCOMPARE(fallback->chatId(), QString::number(id));
        QVERIFY(fallback->isChannel());
        QCOMPARE(fallback->displayName(), u"Channel"_s);
    }
};

// The test class is declared in this source file with Q_OBJECT, so the generated moc code has to
// be included after it.
ZUVARO_TEST_MAIN(ChannelActionsTest)
#include "tst_channel_actions.moc"
