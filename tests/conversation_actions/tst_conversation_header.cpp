/*
 * Tests the bar above an open conversation: whose avatar, mark and subtitle it shows, what its
 * back, search and more buttons do, and where a tap leads. The two table tests feed hand-made
 * details, list row and contact straight into ChatDetailHeader's functions. The others start a
 * ConversationHarness, script the service's answers, open a page either embedded or by router
 * location, and act on widgets found by object name. Scripting comes before opening, because the
 * page asks for its chat details while it opens. Results are read back from the header's state,
 * the router's location, the desktop panel provider or the requests the service received. Each of
 * those tests builds its own harness, while the current language is process-wide and has to be put
 * back.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_header.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_search_messages.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/home/providers/desktop_selection.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/conversation_actions/actions_test_support.h"
#include "tests/conversation_actions/conversation_actions_tests.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace actions_test;

// QTest keeps the cells of a data table by metatype, so the column types used with addColumn and
// QFETCH below are declared here, at global scope and before their first use.
Q_DECLARE_METATYPE(std::optional<zuvaro::app::Chat>)
Q_DECLARE_METATYPE(std::optional<zuvaro::app::ChatItem>)
Q_DECLARE_METATYPE(std::optional<zuvaro::app::ContactItem>)
Q_DECLARE_METATYPE(zuvaro::app::ChatHeaderValues)
Q_DECLARE_METATYPE(zuvaro::app::ChatHeaderSubtitle)

namespace {

// One of three sources that describe the same chat with different values, so the value that comes
// out tells which source won: 900, name:3 and level 2 here, 901, name:5 and level 3 in the row,
// 902, name:1 and level 1 in the contact. A new field needs a distinct value in all three.
Chat headerDetails() {
    Chat chat;
    chat.id = u"7"_s;
    chat.name = u"Details name"_s;
    chat.avatar = u"https://cdn.test/details.png"_s;
    chat.targetUserId = u"900"_s;
    chat.nicknameColor = u"name:3"_s;
    chat.emojiAvatar = u"🙂"_s;
    chat.vip = VipMark{2, u"VIP"_s, u"https://cdn.test/vip2.png"_s, true};
    return chat;
}

// Carries both a peer id (901) and a peer uuid (u-901), so the table can show that the uuid is
// taken first and the id once the uuid is gone.
ChatItem headerRow() {
    ChatItem item;
    item.id = u"7"_s;
    item.name = u"Row name"_s;
    item.avatar = u"https://cdn.test/row.png"_s;
    item.targetUserId = u"901"_s;
    // Differs from the id above in more than form: "u-901" in an expectation can have come from
    // this field alone.
    item.targetUserUuid = u"u-901"_s;
    item.nicknameColor = u"name:5"_s;
    item.emojiAvatar = u"🌲"_s;
    item.vipLevel = 3;
    item.vipBadge = u"SVIP"_s;
    item.vipBadgeIcon = u"https://cdn.test/vip3.png"_s;
    item.isVipActive = true;
    return item;
}

// The address book's view of the peer. It uses its own id and uuid as the user, where the details
// and the row have separate target fields.
ContactItem headerContact() {
    ContactItem contact;
    contact.id = u"902"_s;
    contact.uuid = u"u-902"_s;
    contact.name = u"Contact name"_s;
    contact.avatar = u"https://cdn.test/contact.png"_s;
    contact.nicknameColor = u"name:1"_s;
    contact.emojiAvatar = u"⭐"_s;
    contact.vip.level = 1;
    contact.vip.is_active = true;
    contact.vip.badge = u"V1"_s;
    contact.vip.badge_icon = u"https://cdn.test/vip1.png"_s;
    return contact;
}

// Fills the aggregate by position, so the parameters have to stay in the order of
// ChatHeaderValues' fields. For avatar, colour and emoji, nullopt means that no source had a
// value, which differs from an empty string.
ChatHeaderValues values(const QString& name, std::optional<QString> avatar, const QString& user,
                        std::optional<QString> colour, std::optional<QString> emoji, qint64 level,
                        const QString& badge, const QString& icon) {
    return ChatHeaderValues{name, std::move(avatar), user, std::move(colour), std::move(emoji), level, badge,
                            icon};
}

// Searches the whole window, children of children included, and gives null when there is no such
// button. The embedded test relies on that null to prove a button's absence; the other callers
// need the button to be there.
QToolButton* headerButton(QWidget& window, const QString& name) {
    return window.findChild<QToolButton*>(name);
}

// Works on a copy of the row and hands it back through updateChat, so the notifier sees a proper
// update. A chat that is not in the list is passed over in silence, so callers must make sure
// first that the list is loaded.
void setUnread(ChatListNotifier& list, const QString& chatId, int count) {
    std::optional<ChatItem> item = ChatMetadata::findChatItem(list.state(), chatId);
    if (!item)
        return;
    item->unreadCount = count;
    list.updateChat(*item);
}

// Waits for the page only if opening it succeeded. The result has to be checked, since the page
// state read afterwards depends on both steps.
bool openGroupEmbedded(ConversationHarness& harness) {
    return harness.openEmbedded(harness.groupChatId(), u"Weekend hikers"_s, ChatType::group) &&
           harness.waitOpened();
}

}  // namespace

// QtTest runs this before each test function and again for each data row. The expected texts below
// are English, and headerPictures switches languages, so a row must not inherit the language of
// the one before.
void ConversationHeaderTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// Each row strips one more source and shows who answers next. For a private chat the order is
// contact, details, row, then the page's own arguments, decided field by field. The expected name
// is "N", the argument, in every row: none of the three sources' names replaces it.
void ConversationHeaderTest::headerValuesPrecedence_data() {
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<std::optional<Chat>>("details");
    QTest::addColumn<std::optional<ChatItem>>("row");
    QTest::addColumn<std::optional<ContactItem>>("contact");
    QTest::addColumn<ChatHeaderValues>("expected");

    const Chat details = headerDetails();
    const ChatItem row = headerRow();
    const ContactItem contact = headerContact();
    // All sources are full and the contact wins each field. Its uuid u-902 goes before its id 902.
    QTest::newRow("private, the contact first")
        << ChatType::private_ << std::optional<Chat>(details) << std::optional<ChatItem>(row)
        << std::optional<ContactItem>(contact)
        << values(u"N"_s, u"https://cdn.test/contact.png"_s, u"u-902"_s, u"name:1"_s, u"⭐"_s, 1, u"V1"_s,
                  u"https://cdn.test/vip1.png"_s);
    // The contact keeps only its id, and that still beats the details' 900, so the user is 902
    // while avatar, colour and emoji come from the details. An inactive mark counts as none:
    // level, badge and icon move together to the details' level 2.
    ContactItem plain = contact;
    plain.uuid.reset();
    plain.avatar.reset();
    plain.nicknameColor.reset();
    plain.emojiAvatar.reset();
    plain.vip.is_active = false;
    QTest::newRow("private, the details after a bare contact")
        << ChatType::private_ << std::optional<Chat>(details) << std::optional<ChatItem>(row)
        << std::optional<ContactItem>(plain)
        << values(u"N"_s, u"https://cdn.test/details.png"_s, u"902"_s, u"name:3"_s, u"🙂"_s, 2, u"VIP"_s,
                  u"https://cdn.test/vip2.png"_s);
    // Takes the details out as well. No contact is passed in this row, so the list row supplies
    // everything but the name, with u-901 as the user.
    Chat bare = details;
    bare.avatar.reset();
    bare.targetUserId.reset();
    bare.nicknameColor.reset();
    bare.emojiAvatar.reset();
    bare.vip.isActive = false;
    QTest::newRow("private, the row after bare details")
        << ChatType::private_ << std::optional<Chat>(bare) << std::optional<ChatItem>(row)
        << std::optional<ContactItem>()
        << values(u"N"_s, u"https://cdn.test/row.png"_s, u"u-901"_s, u"name:5"_s, u"🌲"_s, 3, u"SVIP"_s,
                  u"https://cdn.test/vip3.png"_s);
    // Without its uuid the row falls back to its id 901. The mark stays flagged active but has
    // level 0, and that too counts as no mark: 0 and two empty strings are expected. The avatar is
    // now the page's own.
    ChatItem bareRow = row;
    bareRow.avatar.reset();
    bareRow.targetUserUuid.reset();
    bareRow.nicknameColor.reset();
    bareRow.emojiAvatar.reset();
    bareRow.vipLevel = 0;
    QTest::newRow("private, the page last")
        << ChatType::private_ << std::optional<Chat>(bare) << std::optional<ChatItem>(bareRow)
        << std::optional<ContactItem>()
        << values(u"N"_s, u"https://cdn.test/page.png"_s, u"901"_s, std::nullopt, std::nullopt, 0, QString(),
                  QString());
    // With no source at all, the chat id "7" stands in for the user, and the avatar is the one the
    // page was opened with.
    QTest::newRow("private, nothing known") << ChatType::private_ << std::optional<Chat>()
                                            << std::optional<ChatItem>() << std::optional<ContactItem>()
                                            << values(u"N"_s, u"https://cdn.test/page.png"_s, u"7"_s,
                                                      std::nullopt, std::nullopt, 0, QString(), QString());
    // Assigning an empty string leaves the optional filled, unlike reset(). The search for an
    // avatar therefore stops at the details and the row's picture is not used.
    Chat emptyAvatar = details;
    emptyAvatar.avatar = QString();
    QTest::newRow("an empty avatar counts as a value")
        << ChatType::group << std::optional<Chat>(emptyAvatar) << std::optional<ChatItem>(row)
        << std::optional<ContactItem>()
        << values(u"N"_s, QString(), u"7"_s, u"name:3"_s, u"🙂"_s, 2, u"VIP"_s,
                  u"https://cdn.test/vip2.png"_s);
    // For a group the user is the chat id "7", although the details name 900 and the row 901. The
    // inactive level 4 mark is skipped as a whole in favour of the row's active level 3, while the
    // other fields still come from the details.
    Chat inactive = details;
    inactive.vip = VipMark{4, u"X"_s, u"x"_s, false};
    QTest::newRow("group: chat id as user, an inactive mark passes to the row")
        << ChatType::group << std::optional<Chat>(inactive) << std::optional<ChatItem>(row)
        << std::optional<ContactItem>()
        << values(u"N"_s, u"https://cdn.test/details.png"_s, u"7"_s, u"name:3"_s, u"🙂"_s, 3, u"SVIP"_s,
                  u"https://cdn.test/vip3.png"_s);
}

// Needs no harness, as the result depends on the arguments alone. The names given to QFETCH have
// to match the column names of the data function, and the id, name and avatar passed here are the
// "7", "N" and page.png that the rows expect.
void ConversationHeaderTest::headerValuesPrecedence() {
    QFETCH(ChatType, type);
    QFETCH(std::optional<Chat>, details);
    QFETCH(std::optional<ChatItem>, row);
    QFETCH(std::optional<ContactItem>, contact);
    QFETCH(ChatHeaderValues, expected);
    QCOMPARE(ChatDetailHeader::headerValuesFor(type, u"7"_s, u"N"_s, u"https://cdn.test/page.png"_s, details,
                                               row, contact),
             expected);
}

// The rows fix which fact wins: typing over the loaded counts, a failure over the online flags,
// and for a private chat any one sign of presence over "Offline".
void ConversationHeaderTest::subtitleTable_data() {
    QTest::addColumn<ChatType>("type");
    // 0 loading, 1 loaded (12 members), 2 failed, 3 loaded as none, 4 loaded with one member
    QTest::addColumn<int>("detailsState");
    // Reaches the details only in states 1 and 4, where there is a chat to hold it.
    QTest::addColumn<qint64>("onlineCount");
    QTest::addColumn<bool>("rowOnline");
    QTest::addColumn<bool>("contactOnline");
    QTest::addColumn<QStringList>("typing");  // user id, name pairs flattened
    QTest::addColumn<ChatHeaderSubtitle>("expected");

    // The text comes in two parts so that the online part can be told apart from the member count.
    // The last flag marks a private peer as online and stays false for groups, even when some of
    // their members are online.
    const auto subtitle = [](QString text, QString online, bool typing, bool isOnline) {
        return ChatHeaderSubtitle{std::move(text), std::move(online), typing, isOnline};
    };
    QTest::newRow("private typing") << ChatType::private_ << 1 << qint64(0) << false << false
                                    << QStringList{u"2"_s, u"Bob"_s}
                                    << subtitle(u"typing..."_s, {}, true, false);
    // Bob starts first and Carol second, so Carol is named. Only one name is shown however many
    // are typing.
    QTest::newRow("group names the last starter") << ChatType::group << 1 << qint64(0) << false << false
                                                  << QStringList{u"2"_s, u"Bob"_s, u"3"_s, u"Carol"_s}
                                                  << subtitle(u"Carol typing..."_s, {}, true, false);
    // A private chat waits with bare dots, where the channel in the next row spells out
    // "Loading...".
    QTest::newRow("private loading") << ChatType::private_ << 0 << qint64(0) << false << false
                                     << QStringList() << subtitle(u"..."_s, {}, false, false);
    QTest::newRow("channel loading") << ChatType::channel << 0 << qint64(0) << false << false << QStringList()
                                     << subtitle(u"Loading..."_s, {}, false, false);
    // Both online flags are set here and the subtitle is still empty: once the details have
    // failed, presence from the row or the contact is not used.
    QTest::newRow("failed") << ChatType::private_ << 2 << qint64(0) << true << true << QStringList()
                            << subtitle({}, {}, false, false);
    // The next rows take the three signs of presence one at a time: an online count of 1, the list
    // row's flag without any details, and the contact's flag against a count of 0. Any one of them
    // is enough for "Online".
    QTest::newRow("private online by count") << ChatType::private_ << 1 << qint64(1) << false << false
                                             << QStringList() << subtitle(u"Online"_s, {}, false, true);
    QTest::newRow("private online by the row") << ChatType::private_ << 3 << qint64(0) << true << false
                                               << QStringList() << subtitle(u"Online"_s, {}, false, true);
    QTest::newRow("count 0 with an online contact")
        << ChatType::private_ << 1 << qint64(0) << false << true << QStringList()
        << subtitle(u"Online"_s, {}, false, true);
    QTest::newRow("private offline") << ChatType::private_ << 1 << qint64(0) << false << false
                                     << QStringList() << subtitle(u"Offline"_s, {}, false, false);
    QTest::newRow("group members") << ChatType::group << 1 << qint64(0) << false << false << QStringList()
                                   << subtitle(u"12 Members"_s, {}, false, false);
    // The comma and the space belong to the first part, so the two parts join into "12 Members, 4
    // Online". With a count of 0, as in the row before, both the comma and the second part are
    // left out.
    QTest::newRow("group members and online")
        << ChatType::group << 1 << qint64(4) << false << false << QStringList()
        << subtitle(u"12 Members, "_s, u"4 Online"_s, false, false);
    // Has the same online count of 4 as the group above, yet a channel shows its subscribers only.
    QTest::newRow("channel subscribers") << ChatType::channel << 1 << qint64(4) << false << false
                                         << QStringList() << subtitle(u"12 Subscribers"_s, {}, false, false);
    // One takes the singular.
    QTest::newRow("group of one") << ChatType::group << 4 << qint64(0) << false << false << QStringList()
                                  << subtitle(u"1 Member"_s, {}, false, false);
    QTest::newRow("channel of one") << ChatType::channel << 4 << qint64(0) << false << false << QStringList()
                                    << subtitle(u"1 Subscriber"_s, {}, false, false);
    // Loaded as none is not an error, but without a member count a group has nothing to say. The
    // private chat in the same state could still fall back to the row's flag.
    QTest::newRow("group without details") << ChatType::group << 3 << qint64(0) << false << false
                                           << QStringList() << subtitle({}, {}, false, false);
}

// Turns the state number into the three parts of ChatHeaderDetails. State 3 sets none of them: not
// loading, not failed, and no chat.
void ConversationHeaderTest::subtitleTable() {
    QFETCH(ChatType, type);
    QFETCH(int, detailsState);
    QFETCH(qint64, onlineCount);
    QFETCH(bool, rowOnline);
    QFETCH(bool, contactOnline);
    QFETCH(QStringList, typing);
    QFETCH(ChatHeaderSubtitle, expected);
    ChatHeaderDetails details;
    details.loading = detailsState == 0;
    details.failed = detailsState == 2;
    // States 1 and 4 differ in the member count alone, 12 against 1, which is what the plural and
    // singular rows need.
    if (detailsState == 1 || detailsState == 4) {
        Chat chat;
        chat.memberCount = detailsState == 4 ? 1 : 12;
        chat.onlineCount = onlineCount;
        details.chat = chat;
    }
    ChatItem row;
    row.isOnline = rowOnline;
    ContactItem contact;
    contact.isOnline = contactOnline;
    TypingUsers users;
    // Reads the flat list in steps of two, user id then name. The i + 1 bound drops a last id
    // without a name instead of reading past the end, and the list order becomes the order in
    // which the users started.
    for (int i = 0; i + 1 < typing.size(); i += 2)
        users.start(typing.at(i), typing.at(i + 1));
    QCOMPARE(ChatDetailHeader::subtitleFor(type, details, row, contact, users), expected);
}

// Sends real typing frames through the connection and follows the subtitle through a whole round:
// members, Bob, Carol over Bob, back to Bob, back to members.
void ConversationHeaderTest::subtitleFollowsTypingFrames() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setChatDetails(harness.groupChatId(),
                           QJsonObject{{u"member_count"_s, 3}, {u"online_count"_s, 0}});
    QVERIFY(openGroupEmbedded(harness));
    ChatDetailPageState& state = harness.state();
    // The result of settle is left unchecked on purpose of the next line: if the text never comes,
    // QCOMPARE prints the one that stood there instead.
    harness.settle([&] { return state.header()->headerSubtitle().text == u"3 Members"_s; });
    QCOMPARE(state.header()->headerSubtitle().text, u"3 Members"_s);
    const QString chat = harness.groupChatId();
    pushToAlice(harness, typingFrame(chat, ConversationHarness::uuidOf(ConversationHarness::kBob), u"start"_s,
                                     u"Bob"_s));
    // The name arrives with spaces around it and is expected without them. Carol starts while Bob
    // is still typing, so both are on the list and she is the later one.
    pushToAlice(harness, typingFrame(chat, ConversationHarness::uuidOf(ConversationHarness::kCarol),
                                     u"start"_s, u"  Carol  "_s));
    QVERIFY(harness.settle([&] { return state.header()->headerSubtitle().text == u"Carol typing..."_s; }));
    // The state can be right before the widget has been updated, so the label is checked
    // separately and with a retry.
    auto* label = harness.window().findChild<QLabel*>(u"chat_header_subtitle"_s);
    QVERIFY(label);
    QTRY_VERIFY(label->text().contains(u"Carol typing..."_s));
    // Another chat's frame changes nothing.
    pushToAlice(harness, typingFrame(harness.channelChatId(), u"30002"_s, u"stop"_s));
    // Stopping Carol takes away her entry alone. Bob never stopped, so he is the last starter
    // again and his name returns.
    pushToAlice(harness,
                typingFrame(chat, ConversationHarness::uuidOf(ConversationHarness::kCarol), u"stop"_s));
    QVERIFY(harness.settle([&] { return state.header()->headerSubtitle().text == u"Bob typing..."_s; }));
    // The "paused" state ends Bob's typing just as "stop" ended Carol's. Nobody is left, and the
    // member count comes back.
    pushToAlice(harness,
                typingFrame(chat, ConversationHarness::uuidOf(ConversationHarness::kBob), u"paused"_s));
    QVERIFY(harness.settle([&] { return state.header()->headerSubtitle().text == u"3 Members"_s; }));
    QTRY_VERIFY(label->text().contains(u"3 Members"_s));
}

// Separates the first load, which shows a loading text, from a refetch, which must not: otherwise
// the subtitle would flicker each time the app is resumed.
void ConversationHeaderTest::subtitleLoadsOnceAndKeepsDetailsOnRefetch() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    harness.setChatDetails(chat, QJsonObject{{u"member_count"_s, 3}, {u"online_count"_s, 2}});
    // The hold is set before the page opens, so the loading state lasts until the test lets the
    // answer go.
    harness.service().scriptHoldAnswer(u"/api/v1/chat/"_s + chat);
    QVERIFY(harness.openEmbedded(chat, u"Weekend hikers"_s, ChatType::group));
    ChatDetailPageState& state = harness.state();
    // One held answer proves that the request has reached the service. Only then is "Loading..."
    // the text of a running load.
    QVERIFY(harness.settle([&] { return harness.service().heldAnswerCount() == 1; }));
    QCOMPARE(state.header()->headerSubtitle().text, u"Loading..."_s);
    harness.service().releaseHeldAnswers();
    QVERIFY(harness.settle([&] { return state.header()->headerSubtitle().onlineText == u"2 Online"_s; }));
    QCOMPARE(state.header()->headerSubtitle().text, u"3 Members, "_s);
    // The resume's refetch: the last details stay while the new answer is held.
    harness.service().scriptHoldAnswer(u"/api/v1/chat/"_s + chat);
    // Going inactive and then resumed is what sets off the refetch. The clock is then moved on by
    // 1300 ms so that the request can leave.
    harness.setLifecycle(AppLifecycleState::inactive);
    harness.setLifecycle(AppLifecycleState::resumed);
    harness.advance(1300ms);
    // Without this wait the check below would pass even if no refetch had been made, since the old
    // text would simply still be there.
    QVERIFY(harness.settle([&] { return harness.service().heldAnswerCount() == 1; }));
    harness.processEvents();
    QCOMPARE(state.header()->headerSubtitle().text, u"3 Members, "_s);
    harness.service().releaseHeldAnswers();
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    QCOMPARE(state.header()->headerSubtitle().onlineText, u"2 Online"_s);
}

// Tells a failed load from one that answered with nothing: here the provider has to end in an
// error, and the subtitle has to disappear instead of staying on its loading text.
void ConversationHeaderTest::failedDetailsShowNoSubtitle() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // No answer at all (a refusal would read as no details, not as a failure).
    harness.service().scriptDrop(u"/api/v1/chat/"_s + harness.privateChatId(), testing::Script::kPersistent);
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    ChatDetailPageState& state = harness.state();
    // The drop is persistent, so a further attempt fails as well and the error can settle. The
    // wait has a generous limit because the error need not follow the first dropped request at
    // once.
    QVERIFY(harness.advanceUntil(
        [&] {
            return harness.container().read(chatDetailProvider(harness.privateChatId())).state().hasError();
        },
        std::chrono::seconds(120), std::chrono::milliseconds(500)));
    harness.processEvents();
    QVERIFY(state.header()->headerSubtitle().isEmpty());
    auto* label = harness.window().findChild<QLabel*>(u"chat_header_subtitle"_s);
    QVERIFY(label);
    // isHidden() asks about the label itself. A negated isVisible() would also hold when only a
    // parent was not shown.
    QTRY_VERIFY(label->isHidden());
}

// The rows stand on both sides of the limit: 90 + 9 = 99 is still written out, 99 + 1 = 100
// becomes "99+", and a sum of 0 gives no text.
void ConversationHeaderTest::backBadgeCountsOtherChats_data() {
    QTest::addColumn<int>("groupUnread");
    QTest::addColumn<int>("channelUnread");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << 0 << QString();
    QTest::newRow("99") << 90 << 9 << u"99"_s;
    QTest::newRow("100") << 99 << 1 << u"99+"_s;
}

// Opens the chat by location, since the back control and its badge belong to a page that stands
// alone.
void ConversationHeaderTest::backBadgeCountsOtherChats() {
    QFETCH(int, groupUnread);
    QFETCH(int, channelUnread);
    QFETCH(QString, badge);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openByLocation(u"/chat/"_s + chat + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    ChatListNotifier& list = harness.chatList();
    // The list has to be loaded before the counts are set, and the task is kept in a variable
    // while the events that finish it are processed.
    auto loaded = startTask(list.refresh());
    QVERIFY(loaded);
    harness.processEvents();
    // setUnread does nothing for a chat that is not listed, so an unloaded list would only show up
    // later as a wrong sum. The message gives the number of regular chats that were found.
    QVERIFY2(ChatMetadata::findChatItem(list.state(), harness.groupChatId()).has_value(),
             qPrintable(QString::number(list.state().regularChats.size())));
    // The open chat's own count never counts.
    setUnread(list, chat, 40);
    setUnread(list, harness.groupChatId(), groupUnread);
    setUnread(list, harness.channelChatId(), channelUnread);
    harness.processEvents();
    // With 90 and 9 the sum is 99. Had the open chat's 40 been added it would be 139, and the
    // badge would turn from "99" into "99+".
    QCOMPARE(ChatDetailHeader::unreadTotalExcept(list.state(), chat), groupUnread + channelUnread);
    auto* label = harness.window().findChild<QLabel*>(u"chat_header_badge"_s);
    QVERIFY(label);
    // Standing alone, the bar lies over a blur of the page's background, at its own size.
    QTRY_VERIFY(!harness.state().header()->blurredBackdrop().isNull());
    // The pixmap may hold more pixels than the widget has units on a scaled screen.
    // deviceIndependentSize() divides the pixel ratio out, so the two sizes compare at any scale.
    QCOMPARE(harness.state().header()->blurredBackdrop().deviceIndependentSize().toSize(),
             harness.window().findChild<QWidget*>(u"chat_header"_s)->size());
    // With nothing unread the label has to be hidden, not merely empty, so its text is compared
    // only when a badge is expected.
    QTRY_COMPARE(label->isVisible(), !badge.isEmpty());
    if (!badge.isEmpty())
        QCOMPARE(label->text(), badge);
    QCOMPARE(ChatDetailHeader::unreadBadgeText(groupUnread + channelUnread), badge);
}

// An embedded page has nothing to go back to. The search and more buttons depend on the chat's
// type instead: the group has both, the private chat neither.
void ConversationHeaderTest::embeddedPageHasNoBackControl() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openGroupEmbedded(harness));
    QVERIFY(!headerButton(harness.window(), u"chat_header_back"_s));
    // Embedded, the bar is opaque: no blurred backdrop.
    harness.processEvents();
    QVERIFY(harness.state().header()->blurredBackdrop().isNull());
    QVERIFY(headerButton(harness.window(), u"chat_header_search"_s));
    QVERIFY(headerButton(harness.window(), u"chat_header_more"_s));
    // headerButton searches the whole window, so the group's page has to be gone before a null can
    // say anything about the private chat's bar.
    harness.closePage();
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(!headerButton(harness.window(), u"chat_header_search"_s));
    QVERIFY(!headerButton(harness.window(), u"chat_header_more"_s));
}

// Follows the request from the button through the signal to the page, which does the leaving: the
// header itself only asks.
void ConversationHeaderTest::backButtonAsksThePageToLeave() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.groupChatId();
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openByLocation(u"/chat/"_s + group + u"?type=group"_s));
    QVERIFY(harness.waitOpened());
    // Puts the private chat on top of the group, so that going back has a page to arrive at and
    // the result can be told by its chat id.
    harness.router().push(u"/chat/"_s + chat);
    harness.processEvents();
    QVERIFY(harness.waitOpened());
    QCOMPARE(harness.page()->chatId(), chat);
    // Going back takes this page away along with its header. A QPointer turns null at that moment,
    // where a plain pointer would be left dangling.
    QPointer<ChatDetailHeader> header = harness.state().header();
    QVERIFY(header);
    QSignalSpy backs(header.data(), &ChatDetailHeader::backRequested);
    // Searched within this header and not in the window, because the group's page lies below and
    // may have a button of the same name.
    auto* back = header->findChild<QToolButton*>(u"chat_header_back"_s);
    QVERIFY(back);
    back->click();
    // click() emits at once, so the signal is counted before any events run. The navigation itself
    // is checked after they have been processed.
    QCOMPARE(backs.size(), 1);
    harness.processEvents();
    // The page took the request: its exit clean-up ran and the router went back.
    QCOMPARE(harness.page()->chatId(), group);
    QVERIFY(!harness.messageList(chat).isActive());
}

// A private chat leads to the peer's page, with the chat id as a query value; a group or channel
// leads to its own profile, with the chat id in the path. Names and avatars have to be escaped, so
// "a b.png" becomes a%20b.png and "x/y" becomes x%2Fy, and an empty avatar leaves its parameter
// out.
void ConversationHeaderTest::headerTapRoutes_data() {
    QTest::addColumn<int>("kind");  // 0 private, 1 group, 2 channel
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("expected");  // with %1 for the chat id
    // The details' name comes before the opener's.
    QTest::newRow("private without avatar") << 0 << QString() << u"/user/30002?name=Bob&chat_id=%1"_s;
    QTest::newRow("private with avatar")
        << 0 << u"https://cdn.test/a b.png"_s
        << u"/user/30002?name=Bob&avatar=https%3A%2F%2Fcdn.test%2Fa%20b.png&chat_id=%1"_s;
    QTest::newRow("group") << 1 << QString() << u"/group/%1/profile?name=Weekend%20hikers"_s;
    QTest::newRow("channel with avatar")
        << 2 << u"x/y"_s << u"/channel/%1/profile?name=Trail%20news&avatar=x%2Fy"_s;
}

// The private chat is opened as "Bob & co", yet the expected route says "Bob". That difference
// shows that the name comes from the loaded details and not from the location.
void ConversationHeaderTest::headerTapRoutes() {
    QFETCH(int, kind);
    QFETCH(QString, avatar);
    QFETCH(QString, expected);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = kind == 0   ? harness.privateChatId()
                         : kind == 1 ? harness.groupChatId()
                                     : harness.channelChatId();
    const QString type = kind == 0 ? u"private"_s : kind == 1 ? u"group"_s : u"channel"_s;
    // Only the private chat gets a peer, 30002, which the expected route has to contain.
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, kind == 0 ? u"30002"_s : QString()}});
    // The double's details carry no avatar; the opener's avatar stands in when given.
    QString location =
        u"/chat/"_s + chat + u"?type="_s + type + (kind == 0 ? u"&name=Bob%20%26%20co"_s : QString());
    // The avatar is escaped before it joins the query, so its colon, slashes and space arrive as
    // one value. The header has to escape it again for the route it builds.
    if (!avatar.isEmpty())
        location += u"&avatar="_s + QString::fromUtf8(QUrl::toPercentEncoding(avatar));
    QVERIFY(harness.openByLocation(location));
    QVERIFY(harness.waitOpened());
    QPointer<ChatDetailPage> page = harness.page();
    // The tap has to wait for the details: before they are there, the route would have to be built
    // from what the opener supplied.
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    QWidget* info = harness.window().findChild<QWidget*>(u"chat_header_info"_s);
    QVERIFY(info);
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    harness.processEvents();
    // arg() fills the lowest-numbered marker only. Escapes such as %2F, %3A and %20 also look like
    // markers (2, 3 and 20), but %1 is lower, so they stay as they are. This holds while each
    // expected route contains %1 and arg() is called once.
    QCOMPARE(harness.router().location(), expected.arg(chat));
}

// The same tap as above, but an embedded page fills the desktop's side panel and leaves the
// location alone.
void ConversationHeaderTest::headerTapSetsTheDesktopPanelWhenEmbedded() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, u"30002"_s}});
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    // Kept to prove that the tap caused no navigation beside the change of the panel.
    const QString before = harness.router().location();
    QWidget* info = harness.window().findChild<QWidget*>(u"chat_header_info"_s);
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    const DesktopProfileInfoPtr panel = harness.container().read(desktopProfileProvider).value();
    QCOMPARE(panel->type, DesktopPanelType::user);
    // The panel is about the peer, so its id is 30002, while the chat the tap came from travels
    // along in chatId.
    QCOMPARE(panel->id, u"30002"_s);
    QCOMPARE(panel->chatId, std::optional<QString>(chat));
    QCOMPARE(harness.router().location(), before);

    harness.closePage();
    QVERIFY(harness.openEmbedded(harness.channelChatId(), u"Trail news"_s, ChatType::channel));
    QVERIFY(harness.waitOpened());
    // Looked up anew, as the first pointer belongs to the page that has just been closed.
    info = harness.window().findChild<QWidget*>(u"chat_header_info"_s);
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    const DesktopProfileInfoPtr channel = harness.container().read(desktopProfileProvider).value();
    QCOMPARE(channel->type, DesktopPanelType::channel);
    // A channel has no peer: the panel's id is the chat id itself.
    QCOMPARE(channel->id, harness.channelChatId());
}

// When no source knows the peer, headerValuesFor puts the chat id in the user's place. A tap must
// not take that id for a person, so it has to do nothing at all.
void ConversationHeaderTest::privateChatWithoutPeerOpensNothing() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, QString()}});
    QVERIFY(harness.openByLocation(u"/chat/"_s + chat + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    // The row may still name the peer: take it away.
    if (std::optional<ChatItem> item = ChatMetadata::findChatItem(harness.chatList().state(), chat)) {
        // Both fields have to go, since the row's id answers when its uuid is empty. The item is a
        // copy, so the change counts only after updateChat.
        item->targetUserId.reset();
        item->targetUserUuid.reset();
        harness.chatList().updateChat(*item);
    }
    // Read again from the list and not from the edited copy, because only the list's state matters
    // to the header. If the peer is named there after all, the case cannot be set up, and the test
    // is skipped instead of failing.
    const std::optional<ChatItem> row = ChatMetadata::findChatItem(harness.chatList().state(), chat);
    if (row && row->targetUserId && !row->targetUserId->isEmpty())
        QSKIP("the chat list names the peer");
    const QString before = harness.router().location();
    QWidget* info = harness.window().findChild<QWidget*>(u"chat_header_info"_s);
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    harness.processEvents();
    QCOMPARE(harness.router().location(), before);
}

// The management entry appears from role 2 upwards, so owner and admin see the same menu. The last
// entry's wording follows the type: "Leave Group" or "Unsubscribe".
void ConversationHeaderTest::moreMenuEntriesByRole_data() {
    QTest::addColumn<int>("kind");  // 1 group, 2 channel
    QTest::addColumn<int>("role");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("group owner") << 1 << 3
                                 << QStringList{u"Manage Group"_s, u"Search"_s, u"Favorite"_s,
                                                u"Leave Group"_s};
    QTest::newRow("group admin") << 1 << 2
                                 << QStringList{u"Manage Group"_s, u"Search"_s, u"Favorite"_s,
                                                u"Leave Group"_s};
    QTest::newRow("group member") << 1 << 1 << QStringList{u"Search"_s, u"Favorite"_s, u"Leave Group"_s};
    QTest::newRow("channel member") << 2 << 1 << QStringList{u"Search"_s, u"Favorite"_s, u"Unsubscribe"_s};
    QTest::newRow("channel admin") << 2 << 2
                                   << QStringList{u"Manage Channel"_s, u"Search"_s, u"Favorite"_s,
                                                  u"Unsubscribe"_s};
}

// Checks the more menu from three sides: its entries for a role, its place and shape on screen,
// and the effect of its first entry.
void ConversationHeaderTest::moreMenuEntriesByRole() {
    QFETCH(int, kind);
    QFETCH(int, role);
    QFETCH(QStringList, labels);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = kind == 1 ? harness.groupChatId() : harness.channelChatId();
    harness.setChatDetails(chat, QJsonObject{{u"my_role"_s, role}});
    QVERIFY(harness.openEmbedded(chat, u"X"_s, kind == 1 ? ChatType::group : ChatType::channel));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    QToolButton* more = headerButton(harness.window(), u"chat_header_more"_s);
    QVERIFY(more);
    more->click();
    QMenu* menu = harness.window().findChild<QMenu*>(u"chat_header_menu"_s);
    QVERIFY(menu);
    QStringList shown;
    // Separators are actions too, without text of their own. Left in, they would add entries to
    // the list that the expected labels do not have.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            shown.append(action->text());
    }
    QCOMPARE(shown, labels);
    // The entry before the last one is a separator, which sets the leave entry apart from the
    // rest.
    QCOMPARE(menu->actions().at(menu->actions().size() - 2)->isSeparator(), true);
    // The anchor: 200 px left of the right edge, 50 px below the top, to the bottom-right.
    const QRect button(more->mapTo(more->window(), QPoint(0, 0)), more->size());
    // QRect::right() is the last column inside the rect, so 1 is added to get the edge. A button
    // at x 700 with width 40 has right() 739 and its edge at 740, which puts the anchor's left at
    // 540; with its top at 10, the anchor starts at 60. The anchor's far corner is the button's
    // own bottomRight().
    QCOMPARE(menu->property("anchorRect").toRect(),
             QRect(QPoint(button.right() + 1 - 200, button.top() + 50), button.bottomRight()));
    // No compositing manager here (offscreen): the rounded menu takes its rounded shape, so its
    // translucent corners cannot show black.
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!menu->testAttribute(Qt::WA_TranslucentBackground));
    // An unset mask is an empty region that contains no point, so the centre check also proves
    // that a mask was set. The middles of the top and left edges have to be inside, as the shape
    // reaches the menu's border and only the corners are cut.
    const QRegion shape = menu->mask();
    QVERIFY(shape.contains(menu->rect().center()));
    QVERIFY(shape.contains(QPoint(menu->width() / 2, 0)));
    QVERIFY(shape.contains(QPoint(0, menu->height() / 2)));
    // The last pixel of a row or column is at size minus 1. A corner at width or height would lie
    // outside the menu and pass whatever the mask was.
    for (const QPoint corner : {QPoint(0, 0), QPoint(menu->width() - 1, 0), QPoint(0, menu->height() - 1),
                                QPoint(menu->width() - 1, menu->height() - 1)})
        QVERIFY2(!shape.contains(corner), qPrintable(u"%1,%2"_s.arg(corner.x()).arg(corner.y())));
    // For these roles the labels compared above put the management entry first, so first() is
    // known to be the right action. The panel opens in its edit form, which has a separate type
    // for groups and for channels.
    if (role >= 2) {
        menu->actions().first()->trigger();
        const DesktopProfileInfoPtr panel = harness.container().read(desktopProfileProvider).value();
        QCOMPARE(panel->type, kind == 1 ? DesktopPanelType::groupEdit : DesktopPanelType::channelEdit);
        QCOMPARE(panel->id, chat);
    }
    menu->close();
}

// Opened by location, the search button puts a page of its own on top of the chat. The route's
// name is checked first, then the widget, which may take a moment longer to appear.
void ConversationHeaderTest::searchIconOpensTheSearchPage() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(
        harness.openByLocation(u"/chat/"_s + harness.groupChatId() + u"?type=group&name=Weekend%20hikers"_s));
    QVERIFY(harness.waitOpened());
    QToolButton* search = headerButton(harness.window(), u"chat_header_search"_s);
    QVERIFY(search);
    search->click();
    harness.processEvents();
    QCOMPARE(harness.topPageName(), u"/chat-search-messages"_s);
    QTRY_VERIFY(harness.window().findChild<ChatSearchMessagesPage*>());
}

// Goes through leaving from the menu to the end: the question, one request to the service, the way
// home, and the clearing of both the selection and the side panel.
void ConversationHeaderTest::leaveGoesHomeAndClearsTheSelection() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // Alice is a member of the channel; the opener gave no name.
    const QString chat = harness.channelChatId();
    QVERIFY(harness.openEmbedded(chat, QString(), ChatType::channel));
    QVERIFY(harness.waitOpened());
    // The chat was opened without a name, so "Trail news" in the question can only come from what
    // was loaded. The menu is opened after that.
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    // The selection is set by hand first. Without it, the check that it is empty at the end would
    // hold from the start.
    harness.container().read(selectedChatIdProvider).set(chat);
    headerButton(harness.window(), u"chat_header_more"_s)->click();
    QMenu* menu = harness.window().findChild<QMenu*>(u"chat_header_menu"_s);
    QVERIFY(menu);
    // The red leave row of the menu.
    QWidget* leaveRow = menu->findChild<QWidget*>(u"chat_header_menu_leave"_s);
    QVERIFY(leaveRow);
    // Clicks the row widget with the mouse instead of triggering its action, so the row's own
    // handling of the press is covered as well.
    QTest::mouseClick(leaveRow, Qt::LeftButton, {}, QPoint(5, 5));
    harness.processEvents();
    // The question names the resolved chat.
    QTRY_COMPARE(labelText(harness.window(), u"leave_question"_s), u"Unsubscribe from \"Trail news\"?"_s);
    QCOMPARE(labelText(harness.window(), u"leave_note"_s),
             u"You will no longer receive messages from this channel"_s);
    auto* leave = harness.window().findChild<QPushButton*>(u"leave_action"_s);
    QVERIFY(leave);
    QCOMPARE(leave->text(), u"Unsubscribe"_s);
    leave->click();
    // Exactly one request is expected: a second one from the same click would make this wait fail
    // if it came before the first was seen.
    QVERIFY(harness.settle(
        [&] { return requests(harness, u"/api/v1/chat/"_s + chat + u"/leave"_s, "POST") == 1; }));
    harness.settle([&] { return harness.router().location() == u"/home"_s; });
    QCOMPARE(harness.router().location(), u"/home"_s);
    // An empty optional means that no chat is selected, which is different from a selection with
    // an empty id.
    QCOMPARE(harness.container().read(selectedChatIdProvider).value(), std::optional<QString>());
    QVERIFY(!harness.container().read(desktopProfileProvider).value()->isOpen());
}

// The counterpart of the test above: when the service says no, the user stays where they were and
// gets to read the reason.
void ConversationHeaderTest::leaveRefusalShowsItsMessage() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // Alice owns the group: the double refuses until she hands it over.
    const QString chat = harness.groupChatId();
    QVERIFY(harness.openEmbedded(chat, QString(), ChatType::group));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(chat)).state().hasValue(); }));
    const QString before = harness.router().location();
    headerButton(harness.window(), u"chat_header_more"_s)->click();
    QMenu* menu = harness.window().findChild<QMenu*>(u"chat_header_menu"_s);
    // The leave entry is the last of the menu, as moreMenuEntriesByRole shows, so it is triggered
    // by position here.
    menu->actions().last()->trigger();
    harness.processEvents();
    QTRY_COMPARE(labelText(harness.window(), u"leave_question"_s), u"Leave \"Weekend hikers\"?"_s);
    QCOMPARE(labelText(harness.window(), u"leave_note"_s),
             u"You will no longer receive messages from this group"_s);
    harness.window().findChild<QPushButton*>(u"leave_action"_s)->click();
    QVERIFY(harness.settle([&] { return !floatingText(harness.window()).isEmpty(); }));
    // The floating text must not be the general failure text, which shows that the service's own
    // message came through. Its wording is left open, so the service can change it without
    // breaking this test.
    QVERIFY(floatingText(harness.window()) != u"Action failed. Please try again."_s);
    QCOMPARE(harness.router().location(), before);
}

// The looks come from a shared helper, whose columns have to be named "brightness" and "language",
// as headerPictures fetches them by those names.
void ConversationHeaderTest::headerPictures_data() {
    zuvaro::testing::addConversationPictureLooks();
}

// Takes pictures of a private chat, a group with its menu, and a channel for one look. They are
// saved but not compared; the test fails if a state is not reached or a file cannot be written.
void ConversationHeaderTest::headerPictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(language);
    harness.setBrightness(brightness);
    // Brightness and language go into the file name, so the pictures of one look do not overwrite
    // those of another.
    const QString suffix = zuvaro::testing::conversationPictureLookSuffix(brightness, language);
    harness.setChatDetails(harness.privateChatId(), QJsonObject{{u"online_count"_s, 1}});
    QVERIFY(harness.openByLocation(u"/chat/"_s + harness.privateChatId() + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    // The picture is meant to show the online subtitle, so it waits for that flag and not just for
    // the page.
    QVERIFY(harness.settle([&] { return harness.state().header()->headerSubtitle().online; }));
    harness.advance(500ms);
    QVERIFY(!harness.saveScreenshot(u"header_private_online_"_s + suffix).isEmpty());

    const QString group = harness.groupChatId();
    harness.setChatDetails(group, QJsonObject{{u"member_count"_s, 3}, {u"my_role"_s, 3}});
    QVERIFY(harness.openEmbedded(group, u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    pushToAlice(harness, typingFrame(group, u"30003"_s, u"start"_s, u"Carol"_s));
    // Typing replaces the member count of 3 in the subtitle, so the picture is taken once the
    // header has taken in the frame.
    QVERIFY(harness.settle([&] { return harness.state().header()->headerSubtitle().typing; }));
    harness.advance(100ms);
    QVERIFY(!harness.saveScreenshot(u"header_group_typing_"_s + suffix).isEmpty());
    // The menu depends on my_role, which comes with the details. Opened too early, it could lack
    // the management entry that role 3 brings.
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(group)).state().hasValue(); }));
    headerButton(harness.window(), u"chat_header_more"_s)->click();
    QMenu* menu = harness.window().findChild<QMenu*>(u"chat_header_menu"_s);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // The menu is a window of its own: the picture is the menu.
    const QString path = harness.saveScreenshot(u"header_group_more_menu_page_"_s + suffix);
    QVERIFY(!path.isEmpty());
    // Drawn from the menu widget itself and stored beside the page's picture, whose path supplies
    // the folder.
    QVERIFY(
        menu->grab().save(QFileInfo(path).dir().filePath(u"header_group_more_menu_"_s + suffix + u".png"_s)));
    menu->close();

    harness.setChatDetails(harness.channelChatId(), QJsonObject{{u"member_count"_s, 3}});
    QVERIFY(harness.openEmbedded(harness.channelChatId(), u"Trail news"_s, ChatType::channel));
    QVERIFY(harness.waitOpened());
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"header_channel_"_s + suffix).isEmpty());
    harness.setLanguage(AppLanguage::zhCN);
    // The language is process-wide and outlives this harness, so English is set last and is what
    // remains for whatever runs next.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}
