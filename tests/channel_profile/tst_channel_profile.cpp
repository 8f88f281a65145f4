// The channel profile over a signed-in client against the double (real HTTP and WebSocket, the
// virtual clock): the subscriber count, the views by role and by the state of the chat detail,
// and the media counts.
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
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

// Checks what the channel profile shows against what the service holds or is scripted to answer.
// The tests set up a channel in the store or script a reply first, then open the page, wait for
// its reads, and look rows and cells up by key to compare their texts. Recorded requests are
// counted too, so a page that shows the right thing but asks too often, or asks for what it does
// not show, also fails. The formatter for subscriber counts is checked alone and again through the
// page.
class ChannelProfileTest : public testing::ChannelTestCase {
    Q_OBJECT

private Q_SLOTS:
    void subscriberCount_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // The short form starts at 10000; 9999 is still written out. English divides by 1000 and
        // keeps one decimal, so 123456 gives 123.456 and then 123.5k, and it stays with k above a
        // million. Chinese divides by 10000, so the same count gives 12.3456 and then 12.3万.
        QTest::newRow("0") << qint64(0) << u"0"_s << u"0"_s;
        QTest::newRow("9999") << qint64(9999) << u"9999"_s << u"9999"_s;
        QTest::newRow("10000") << qint64(10000) << u"10.0k"_s << u"1.0万"_s;
        QTest::newRow("123456") << qint64(123456) << u"123.5k"_s << u"12.3万"_s;
        QTest::newRow("1234567") << qint64(1234567) << u"1234.6k"_s << u"123.5万"_s;
    }
    void subscriberCount() {
        QFETCH(qint64, count);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        QCOMPARE(formatSubscriberCount(count, AppLanguage::en), en);
        QCOMPARE(formatSubscriberCount(count, AppLanguage::zhCN), zh);
        // Both Chinese settings share one expected text, down to the same character for the unit.
        QCOMPARE(formatSubscriberCount(count, AppLanguage::zhTW), zh);
    }

    // The header's count line follows the rule in the screen's language.
    void headerCountInEachLanguage_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("line");
        // The page is given 12345: 12.345 rounds to 12.3k, and 1.2345 to 1.2万.
        QTest::newRow("en") << AppLanguage::en << u"12.3k"_s;
        QTest::newRow("zh_CN") << AppLanguage::zhCN << u"1.2万"_s;
        QTest::newRow("zh_TW") << AppLanguage::zhTW << u"1.2万"_s;
    }
    void headerCountInEachLanguage() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, line);
        // Set before the page is built, so this covers the first drawing; followsTheLanguage()
        // covers a later change.
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(2);
        testing::Script big;
        big.method = "GET";
        big.path = u"/api/v1"_s + chatPath(id);
        // The reply is the stored chat with a few fields changed. Without its members list, the
        // large number on the page can come only from member_count.
        QJsonObject chat = w().service().store().chat(id);
        chat.insert(u"id"_s, QString::number(id));
        chat.insert(u"member_count"_s, 12345);
        // An admin role is needed for the subscribers row, where the same number is checked a
        // second time.
        chat.insert(u"my_role"_s, 2);
        chat.remove(u"members"_s);
        big.reply = testing::FakeReply::ok(chat);
        // A persistent script gives any further read of the chat the same answer, so the count
        // cannot fall back to the stored one. It has to be added before the page opens and sends
        // its first read.
        big.times = testing::Script::kPersistent;
        w().service().addScript(big);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        QCOMPARE(rowLabel(page, u"header"_s, u"channelCountLine"_s), line);
        QCOMPARE(labelText(cell(page, u"admin"_s, u"subscribersRow"_s), u"countText"_s), line);
    }

    void viewsByRole_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("requests");
        QTest::addColumn<bool>("subscribe");
        // Approval is on for the non-subscriber and the member as well, which shows that the
        // requests row depends on the role and the setting together: roles 0 and 1 do not get it,
        // and neither does an admin with approval off.
        QTest::newRow("non-subscriber") << 0 << true << false << false << false << true;
        QTest::newRow("member") << 1 << true << true << false << false << false;
        QTest::newRow("admin, approval off") << 2 << false << true << true << false << false;
        QTest::newRow("admin, approval on") << 2 << true << true << true << true << false;
        QTest::newRow("owner, approval on") << 3 << true << true << true << true << false;
    }
    void viewsByRole() {
        QFETCH(int, role);
        QFETCH(bool, approval);
        QFETCH(bool, more);
        QFETCH(bool, admin);
        QFETCH(bool, requests);
        QFETCH(bool, subscribe);
        // Three requests wait in each row with approval on, so the rows that expect no badge and
        // no dot have something to hide.
        const qint64 id = addChannel(role, approval, {}, approval ? 3 : 0);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // isVisibleTo() tells whether the button would show if the page did, so the answer does
        // not hang on the window being on screen.
        QCOMPARE(page->moreButton()->isVisibleTo(page), more);
        QCOMPARE(page->row(u"admin"_s) != nullptr, admin);
        // For roles 0 and 1 there is no admin row at all, and cell() has to give null for that as
        // well.
        QCOMPARE(cell(page, u"admin"_s, u"requestsRow"_s) != nullptr, requests);
        QCOMPARE(page->row(u"subscribe"_s) != nullptr, subscribe);
        QCOMPARE(rowLabel(page, u"header"_s, u"channelName"_s), kName);
        // The channel has five other people. A user with a role makes six, while for role 0 the
        // user is not counted.
        QCOMPARE(rowLabel(page, u"header"_s, u"channelCountLine"_s), role > 0 ? u"6"_s : u"5"_s);
        QCOMPARE(infoValue(page, u"channelDescription"_s), u"Tides every morning"_s);
        QCOMPARE(infoValue(page, u"channelPublicId"_s), u"@harbournews"_s);
        // The count is asked for only where it is shown, once for the dot and the badge together.
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), requests ? 1 : 0);
        if (requests) {
            auto* badge = page->row(u"admin"_s)->findChild<JoinRequestCountBadge*>();
            QVERIFY(badge);
            QCOMPARE(badge->pillText(), u"3"_s);
            QVERIFY(page->moreDot()->isVisibleTo(page));
        } else {
            QVERIFY(!page->moreDot()->isVisibleTo(page));
        }
        if (admin) {
            QCOMPARE(labelText(cell(page, u"admin"_s, u"subscribersRow"_s), u"countText"_s), u"6"_s);
        }
        QCOMPARE(page->rowKeys().first(), u"header"_s);
        QVERIFY(page->rowKeys().contains(u"share"_s));
        QCOMPARE(cell(page, u"media"_s, u"media_photos_and_videos"_s)->titleText(), u"Photos and Videos"_s);
    }

    void viewsByDetailState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("subscribe");
        // A refusal is treated as not being a subscriber: the count reads 0 and subscribing is
        // offered. A failed read says nothing about membership, so the count line falls back to
        // the plain word and no subscribe row appears.
        QTest::newRow("refused") << u"refused"_s << u"0"_s << u"No description"_s << true;
        QTest::newRow("loading") << u"loading"_s << u"Loading..."_s << u"Loading..."_s << false;
        QTest::newRow("failed") << u"failed"_s << u"Channel"_s << u"No description"_s << false;
    }
    void viewsByDetailState() {
        QFETCH(QString, state);
        QFETCH(QString, countLine);
        QFETCH(QString, description);
        QFETCH(bool, subscribe);
        // In the store the user owns this channel and two requests are pending, so admin rows or
        // the dot would appear if the page drew on anything besides the chat detail.
        const qint64 id = addChannel(3, true, {}, 2);
        const QString path = u"/api/v1"_s + chatPath(id);
        // A code of 403 gives the refusal, a held answer keeps the read open, and a body that
        // cannot be parsed as a reply, sent with HTTP status 200, gives the failure.
        if (state == u"refused")
            w().service().scriptCode(path, 403, u"no access"_s, testing::Script::kPersistent);
        else if (state == u"loading")
            w().service().scriptHoldAnswer(path, testing::Script::kPersistent);
        else
            w().service().scriptRaw(path, 200, "not an envelope", "application/json",
                                    testing::Script::kPersistent);
        // openChannel() and not openLoadedChannel(), as the detail does not load in any of these
        // states.
        ChannelProfilePage* page = openChannel(id, std::nullopt);
        // Waiting for the request first makes sure the read has begun; otherwise the wait for the
        // end of loading could pass before it started.
        QVERIFY(w().settle([&] { return !w().requests(chatPath(id), "GET").isEmpty(); }));
        if (state == u"loading")
            QVERIFY(w().settle([&] { return w().service().heldAnswerCount() > 0; }));
        else
            QVERIFY(w().settle([&] { return !page->detailLoading(); }));
        // Lets remaining traffic run out, so that the checks for things that must be absent are
        // not made too early.
        w().env().settleIo();
        QCOMPARE(page->detailFailed(), state == u"failed");
        QVERIFY(!page->moreButton()->isVisibleTo(page));
        QCOMPARE(rowLabel(page, u"header"_s, u"channelName"_s), u"Channel"_s);
        QCOMPARE(rowLabel(page, u"header"_s, u"channelCountLine"_s), countLine);
        QCOMPARE(infoValue(page, u"channelDescription"_s), description);
        QVERIFY(infoValue(page, u"channelPublicId"_s).isEmpty());
        QVERIFY(!page->row(u"admin"_s));
        QCOMPARE(page->row(u"subscribe"_s) != nullptr, subscribe);
        // Without a loaded chat nothing asks for pending requests.
        QVERIFY(w().requests(chatPath(id, u"/join-requests"_s)).isEmpty());
    }

    // A language chosen while the screen shows redraws it in that language.
    void followsTheLanguage() {
        const qint64 id = addChannel(2);
        // Opened without a name, so the header shows the generic word for a channel, which can be
        // seen to change with the language.
        ChannelProfilePage* page = openLoadedChannel(id, std::nullopt);
        QVERIFY(page);
        QCOMPARE(cell(page, u"admin"_s, u"subscribersRow"_s)->titleText(), u"Subscribers"_s);
        // The change goes through the provider that the page follows. No wait comes after it, so
        // the redraw must be done by the time the call returns.
        w().container().read(languageProvider).setLanguage(AppLanguage::zhCN);
        QCOMPARE(cell(page, u"admin"_s, u"subscribersRow"_s)->titleText(), u"订阅者"_s);
        QCOMPARE(rowLabel(page, u"header"_s, u"channelName"_s), u"频道"_s);
        QCOMPARE(cell(page, u"share"_s, u"shareRow"_s)->titleText(),
                 AppLocalizations::current().get(u"share_channel"));
    }

    void mediaCountsArePlainNumbers() {
        const qint64 id = addChannel(1);
        testing::Script counts;
        counts.method = "GET";
        counts.path = u"/api/v1/message/media/count"_s;
        // The keys of the reply differ from those of the cells: media fills photos_and_videos,
        // link fills shared_links and voice fills voice_messages. Four different numbers reveal a
        // mix-up, and 12345 shows that these counts are not shortened as subscriber counts are.
        counts.reply = testing::FakeReply::ok(
            QJsonObject{{u"media"_s, 12345}, {u"file"_s, 2}, {u"link"_s, 0}, {u"voice"_s, 7}});
        w().service().addScript(counts);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The media counts come from a read of their own, so a loaded chat detail does not mean
        // they are there.
        QVERIFY(w().settle([&] { return page->mediaCounts().has_value(); }));
        const auto count = [&](const QString& key) {
            return labelText(cell(page, u"media"_s, u"media_"_s + key), u"countText"_s);
        };
        QCOMPARE(count(u"photos_and_videos"_s), u"12345"_s);
        QCOMPARE(count(u"file"_s), u"2"_s);
        QCOMPARE(count(u"shared_links"_s), u"0"_s);
        QCOMPARE(count(u"voice_messages"_s), u"7"_s);
        // One request serves all four cells.
        QCOMPARE(w().requests(u"/message/media/count"_s).size(), 1);
    }
};

ZUVARO_TEST_MAIN(ChannelProfileTest)
#include "tst_channel_profile.moc"
