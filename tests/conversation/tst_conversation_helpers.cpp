/*
 * Checks the conversation page's text helpers and its rules on chat data: which server text is
 * shown, how a translation key resolves, whether a chat lets messages be forwarded, and which name
 * and contact belong to it. All tests share one harness, started once, and reopen chats in it, so
 * a test that changes chat details or holds answers has to clean up after itself. The language is
 * global too, so tests whose result depends on it set it before the call. The chat rules are
 * called directly with the open page's type, name or id, and with details that are either read
 * from the provider or built by hand.
 */
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/state/provider_container.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// Qt Test stores the cells of a data table by meta-type, and the tables below use these types as
// columns.
Q_DECLARE_METATYPE(zuvaro::app::ChatType)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// There are two layers to look through: the outer optional is filled once the provider has a
// value, the inner one only if that value holds a chat. Both are needed to count as loaded.
bool detailsLoaded(ConversationHarness& harness, const QString& chatId) {
    const auto& value = harness.container().read(chatDetailProvider(chatId)).state();
    return value.value.has_value() && value.value->has_value();
}

}  // namespace

// Defined here, where the harness header is included, so that the harness type is complete when
// m_harness is destroyed.
ConversationHelpersTest::ConversationHelpersTest() = default;
ConversationHelpersTest::~ConversationHelpersTest() = default;

// Runs once before the first test. If a check here fails, Qt Test runs none of the test functions,
// so they can use m_harness without testing it.
void ConversationHelpersTest::initTestCase() {
    m_harness = std::make_unique<ConversationHarness>();
    QVERIFY(m_harness->start());
    QVERIFY(m_harness->openEmbedded(m_harness->privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(m_harness->waitOpened());
}

// The language outlives this class, so it is set to zh-CN at the end whatever the last test chose.
void ConversationHelpersTest::cleanupTestCase() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    m_harness.reset();
}

// The rule behind the rows: the text is trimmed, and a blank text gives way to the fallback in the
// current language. Text with a Chinese ideograph is shown in zh-CN only; English and zh-TW get
// their fallback. Text without ideographs is shown in every language.
void ConversationHelpersTest::displayServerMessage_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    const QString english = u"Slow mode is on"_s;
    // Four rows for each of the three languages, twelve in all. The language code goes into the
    // row name to keep the names unique.
    for (const auto& [name, language] :
         {std::pair{"en", AppLanguage::en}, std::pair{"zh-CN", AppLanguage::zhCN},
          std::pair{"zh-TW", AppLanguage::zhTW}}) {
        QTest::addRow("english text, %s", name) << english << language << english;
        QTest::addRow("english text trimmed, %s", name) << u"  Slow mode is on \n"_s << language << english;
        QTest::addRow("blanks, %s", name) << u"  \t "_s << language
                                          << (language == AppLanguage::en     ? u"Send failed"_s
                                              : language == AppLanguage::zhTW ? u"傳送失敗"_s
                                                                              : u"发送失败"_s);
        QTest::addRow("empty, %s", name) << QString() << language
                                         << (language == AppLanguage::en     ? u"Send failed"_s
                                             : language == AppLanguage::zhTW ? u"傳送失敗"_s
                                                                             : u"发送失败"_s);
    }
    QTest::newRow("chinese text, en") << u" 对方已开启消息保护 "_s << AppLanguage::en << u"Send failed"_s;
    QTest::newRow("chinese text, zh-TW") << u"对方已开启消息保护"_s << AppLanguage::zhTW << u"傳送失敗"_s;
    QTest::newRow("chinese text, zh-CN")
        << u" 对方已开启消息保护 "_s << AppLanguage::zhCN << u"对方已开启消息保护"_s;
    // One ideograph is enough to replace the whole text: the readable "Error 42:" is not kept.
    QTest::newRow("mixed text, en") << u"Error 42: 失败"_s << AppLanguage::en << u"Send failed"_s;
    // U+9FFF is the last ideograph counted; U+3000 (ideographic space) is not one.
    QTest::newRow("edge ideograph, en") << u"x\u9FFF"_s << AppLanguage::en << u"Send failed"_s;
    // U+3001 is CJK punctuation and lies outside the counted range, so this text is shown
    // unchanged.
    QTest::newRow("CJK punctuation only, en") << u"ok\u3001"_s << AppLanguage::en << u"ok\u3001"_s;
}

void ConversationHelpersTest::displayServerMessage() {
    QFETCH(QString, server);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    // The helper takes no language argument and reads the current one, so it has to be set first.
    AppLocalizations::setCurrentLanguage(language);
    QCOMPARE(chat_texts::displayServerMessage(server, u"Send failed"_s, u"发送失败"_s, u"傳送失敗"_s),
             expected);
}

// Covers both sources of a text. A key missing from the table uses the fallback, while a known key
// must ignore it; there the fallback is "unused", which would show up in the result if the lookup
// failed.
void ConversationHelpersTest::translate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing key, fallback filled")
        << u"no_such_key_in_the_table"_s << AppLanguage::en << u"{count} messages selected"_s << u"3"_s
        << u"3 messages selected"_s;
    QTest::newRow("missing key, no placeholders")
        << u"no_such_key_in_the_table"_s << AppLanguage::zhCN << u"The message is not in the current view"_s
        << QString() << u"The message is not in the current view"_s;
    QTest::newRow("table text, en") << u"selected_messages_count"_s << AppLanguage::en << u"unused"_s
                                    << u"3"_s << u"3 messages selected"_s;
    QTest::newRow("table text, zh-CN") << u"selected_messages_count"_s << AppLanguage::zhCN << u"unused"_s
                                       << u"12"_s << u"已选择 12 条消息"_s;
    QTest::newRow("table text, zh-TW") << u"message_not_in_current_view"_s << AppLanguage::zhTW << u"unused"_s
                                       << QString() << u"消息不在目前視圖中"_s;
    // Both places are filled from the single placeholder entry: "{count} of {count}" with 2
    // becomes "2 of 2".
    QTest::newRow("every occurrence replaced") << u"no_such_key_in_the_table"_s << AppLanguage::en
                                               << u"{count} of {count}"_s << u"2"_s << u"2 of 2"_s;
}

void ConversationHelpersTest::translate() {
    QFETCH(QString, key);
    QFETCH(AppLanguage, language);
    QFETCH(QString, fallback);
    QFETCH(QString, count);
    QFETCH(QString, expected);
    AppLocalizations::setCurrentLanguage(language);
    QList<std::pair<QString, QString>> placeholders;
    // A null count means that no placeholder is passed at all. The test is for null and not for
    // empty, so an empty string in a row would still be passed as a value.
    if (!count.isNull()) {
        placeholders.append({u"count"_s, count});
    }
    QCOMPARE(chat_texts::translate(key, fallback, placeholders), expected);
}

// The three texts stay the same in each call and only the language changes, which pins the
// argument order: English, zh-CN, zh-TW.
void ConversationHelpersTest::localizedText() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(chat_texts::localized(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s), u"Pinned Message"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(chat_texts::localized(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s), u"置顶消息"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(chat_texts::localized(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s), u"置頂消息"_s);
}

// Only groups look at the permission: private chats and channels give true even with it off. In a
// group with forwarding off, roles 0 and 1 are refused and roles 2 and 3 pass. A group whose
// details are not loaded is refused even for an owner with forwarding on, while a channel in the
// same state still passes.
void ConversationHelpersTest::canForwardFromCurrentChat_data() {
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("allowForward");
    QTest::addColumn<int>("myRole");
    QTest::addColumn<bool>("expected");
    QTest::newRow("private") << ChatType::private_ << true << false << 1 << true;
    QTest::newRow("channel") << ChatType::channel << true << false << 1 << true;
    QTest::newRow("channel, details not loaded") << ChatType::channel << false << false << 1 << true;
    QTest::newRow("group, forwarding off, outsider") << ChatType::group << true << false << 0 << false;
    QTest::newRow("group, forwarding off, member") << ChatType::group << true << false << 1 << false;
    QTest::newRow("group, forwarding off, admin") << ChatType::group << true << false << 2 << true;
    QTest::newRow("group, forwarding off, owner") << ChatType::group << true << false << 3 << true;
    QTest::newRow("group, forwarding on, member") << ChatType::group << true << true << 1 << true;
    QTest::newRow("group, details not loaded") << ChatType::group << false << true << 3 << false;
}

// Brings the shared harness into the row's state, loaded or not, and then asks the rule with the
// details that the provider really holds at that moment.
void ConversationHelpersTest::canForwardFromCurrentChat() {
    QFETCH(ChatType, type);
    QFETCH(bool, loaded);
    QFETCH(bool, allowForward);
    QFETCH(int, myRole);
    QFETCH(bool, expected);
    ConversationHarness& harness = *m_harness;
    const QString chatId = type == ChatType::group     ? harness.groupChatId()
                           : type == ChatType::channel ? harness.channelChatId()
                                                       : harness.privateChatId();
    // Past the window in which equal GETs are shared.
    harness.advance(std::chrono::milliseconds(350));
    // Set before the cached details are invalidated below, so that the new read gets this row's
    // values.
    harness.setChatDetails(chatId, {{u"allow_forward"_s, allowForward}, {u"my_role"_s, myRole}});
    // -1 stands for "no script in place", and the cleanup at the end uses it to know whether there
    // is anything to release.
    int held = -1;
    if (!loaded) {
        // An answer that never comes keeps the provider without a value, which is the "not loaded"
        // state. The script has to be in place before the details are read again.
        held = harness.service().scriptHoldAnswer(u"/api/v1/chat/"_s + chatId, 100);
    }
    // A fresh value for the row's details.
    invalidateChatDetail(harness.container(), chatId);
    QVERIFY(harness.openEmbedded(chatId, u"Chat"_s, type));
    QVERIFY(harness.settle([&] { return harness.state().firstFrameDone(); }));
    if (loaded) {
        QVERIFY(harness.settle([&] { return detailsLoaded(harness, chatId); }));
    } else {
        // There is no arrival to wait for here, so pending events are run once and the details
        // must still be absent.
        harness.processEvents();
        QVERIFY(!detailsLoaded(harness, chatId));
    }
    // The page's rule over the details as the page has them.
    const auto& loadedValue = harness.container().read(chatDetailProvider(chatId)).state();
    // Removes the outer layer: no provider value yet and a value without a chat both become an
    // empty optional, the form in which the rule receives missing details.
    const std::optional<Chat> loadedDetails = loadedValue.value ? *loadedValue.value : std::nullopt;
    QCOMPARE(ChatMetadata::canForwardFrom(harness.page()->chatType(), loadedDetails), expected);
    // Later rows use the same harness, so the held answer must not reach them. The script is
    // removed first so that it holds no further read, then the answer is released and given time
    // to arrive.
    if (held >= 0) {
        harness.service().removeScript(held);
        harness.service().releaseHeldAnswers();
        harness.settle([&] { return detailsLoaded(harness, chatId); }, 3000);
    }
    // The chats are shared with the tests that follow, so the row ends by passing an empty set of
    // details in place of its own.
    harness.setChatDetails(chatId, {});
}

namespace {

// A missing optional text stands for a source that is not there at all.
const std::optional<QString> kNone;

}  // namespace

// The sources are tried in a fixed order: the contact (private chats only), the details, the chat
// row, the name the page was opened with, and last a localized default. Each name is trimmed, and
// one that is blank after trimming is passed over like a missing one.
void ConversationHelpersTest::resolveChatDisplayName_data() {
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<std::optional<QString>>("contactName");
    QTest::addColumn<std::optional<QString>>("detailsName");
    QTest::addColumn<std::optional<QString>>("itemName");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    // Gives a filled optional even for an empty text, so a row can tell a source with a blank name
    // from one that is absent (kNone).
    const auto text = [](const char16_t* value) { return std::optional<QString>(QString::fromUtf16(value)); };
    QTest::newRow("private: the contact first, trimmed")
        << ChatType::private_ << u"Page"_s << text(u"  Bobby ") << text(u"Details") << text(u"Item")
        << AppLanguage::en << u"Bobby"_s;
    QTest::newRow("private: a blank contact name falls through")
        << ChatType::private_ << u"Page"_s << text(u"   ") << text(u" Details ") << text(u"Item")
        << AppLanguage::en << u"Details"_s;
    QTest::newRow("private: the chat row")
        << ChatType::private_ << u"Page"_s << kNone << kNone << text(u"Item") << AppLanguage::en << u"Item"_s;
    // The details name is empty and the row's name is a single blank, so both are passed over and
    // " Page " is trimmed to "Page".
    QTest::newRow("private: the opener's name") << ChatType::private_ << u" Page "_s << kNone << text(u"")
                                                << text(u" ") << AppLanguage::en << u"Page"_s;
    // A contact name is supplied on purpose: a group must ignore it and take "Hikers" from its
    // details.
    QTest::newRow("group: no contact") << ChatType::group << u"Page"_s << text(u"Bobby") << text(u"Hikers")
                                       << text(u"Item") << AppLanguage::en << u"Hikers"_s;
    QTest::newRow("group: the chat row") << ChatType::group << u"Page"_s << text(u"Bobby") << kNone
                                         << text(u"Item") << AppLanguage::en << u"Item"_s;
    // With no usable source left, the default comes in the current language: "Chat" here and "聊天"
    // in the next row.
    QTest::newRow("channel: nothing, en")
        << ChatType::channel << u""_s << kNone << kNone << kNone << AppLanguage::en << u"Chat"_s;
    QTest::newRow("private: nothing, zh-CN")
        << ChatType::private_ << u"  "_s << text(u"") << kNone << kNone << AppLanguage::zhCN << u"聊天"_s;
}

// Builds each source only when its column is filled, so the resolver sees both kinds of gap: an
// object that is missing and an object with a blank name.
void ConversationHelpersTest::resolveChatDisplayName() {
    QFETCH(ChatType, type);
    QFETCH(QString, pageName);
    QFETCH(std::optional<QString>, contactName);
    QFETCH(std::optional<QString>, detailsName);
    QFETCH(std::optional<QString>, itemName);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    ConversationHarness& harness = *m_harness;
    // The default name depends on the language, so it is set before the name is resolved.
    AppLocalizations::setCurrentLanguage(language);
    const QString chatId = type == ChatType::group     ? harness.groupChatId()
                           : type == ChatType::channel ? harness.channelChatId()
                                                       : harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, pageName, type));
    std::optional<ContactItem> contact;
    if (contactName) {
        contact = ContactItem{};
        contact->id = u"30002"_s;
        contact->name = *contactName;
    }
    std::optional<Chat> details;
    if (detailsName) {
        details = Chat{};
        details->id = chatId;
        details->name = *detailsName;
    }
    std::optional<ChatItem> item;
    if (itemName) {
        item = ChatItem{};
        item->id = chatId;
        item->name = *itemName;
    }
    // The type and the opener's name are read back from the page and not taken from the row, so
    // the page must have kept them as given.
    QCOMPARE(ChatMetadata::resolveChatDisplayName(harness.page()->chatType(), harness.page()->chatName(),
                                                  details, item, contact),
             expected);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// The candidates are the details' target, the row's target uuid, the row's target id and the
// page's chat id. They are matched against the id and the uuid of the contacts, and only for
// private chats.
void ConversationHelpersTest::findPrivateContact_data() {
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<std::optional<QString>>("detailsTarget");
    QTest::addColumn<std::optional<QString>>("itemTargetUuid");
    QTest::addColumn<std::optional<QString>>("itemTargetId");
    // The contacts are "a" (id 30002, uuid "uuid-b"), "b" (id 40004, no uuid) and "c" (id "",
    // uuid "uuid-c"); the answer is the contact's id letter, or "" for none.
    QTest::addColumn<QString>("expected");
    const auto text = [](const char16_t* value) { return std::optional<QString>(QString::fromUtf16(value)); };
    QTest::newRow("the details' target by id")
        << ChatType::private_ << text(u"30002") << kNone << kNone << u"a"_s;
    QTest::newRow("the row's target uuid")
        << ChatType::private_ << kNone << text(u"uuid-c") << kNone << u"c"_s;
    QTest::newRow("the row's target id") << ChatType::private_ << kNone << kNone << text(u"40004") << u"b"_s;
    // The details point to "b" by id and the row to "a" by uuid. "a" wins because it comes first
    // among the contacts; the order of the candidates does not matter.
    QTest::newRow("contact order decides")
        << ChatType::private_ << text(u"40004") << text(u"uuid-b") << kNone << u"a"_s;
    // "c" has an empty id, so an empty candidate that was not dropped would match it by accident.
    QTest::newRow("empty candidates are left out")
        << ChatType::private_ << text(u"") << text(u"") << text(u"") << QString();
    QTest::newRow("no contact matches")
        << ChatType::private_ << text(u"99999") << kNone << kNone << QString();
    // The same target finds "a" in a private chat, so only the chat type explains the empty result
    // here.
    QTest::newRow("a group has none") << ChatType::group << text(u"30002") << kNone << kNone << QString();
}

// The contacts are built by hand, so the outcome does not depend on which contacts the harness
// has. The rows expecting no match also need the private chat's id to differ from the contact ids
// used here.
void ConversationHelpersTest::findPrivateContact() {
    QFETCH(ChatType, type);
    QFETCH(std::optional<QString>, detailsTarget);
    QFETCH(std::optional<QString>, itemTargetUuid);
    QFETCH(std::optional<QString>, itemTargetId);
    QFETCH(QString, expected);
    ConversationHarness& harness = *m_harness;
    const QString chatId = type == ChatType::group ? harness.groupChatId() : harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Chat"_s, type));
    // Fields left unset stay at their defaults: "b" gets no uuid and "c" no id, and the row with
    // empty candidates depends on that.
    QList<ContactItem> contacts(3);
    contacts[0].id = u"30002"_s;
    contacts[0].uuid = u"uuid-b"_s;
    contacts[0].name = u"a"_s;
    contacts[1].id = u"40004"_s;
    contacts[1].name = u"b"_s;
    contacts[2].uuid = u"uuid-c"_s;
    contacts[2].name = u"c"_s;
    // The details and the chat row are present in each row of the table; a missing source is
    // expressed by an empty target field inside them.
    std::optional<Chat> details = Chat{};
    details->id = chatId;
    details->targetUserId = detailsTarget;
    std::optional<ChatItem> item = ChatItem{};
    item->id = chatId;
    item->targetUserUuid = itemTargetUuid;
    item->targetUserId = itemTargetId;
    const std::optional<ContactItem> found = ChatMetadata::findPrivateContact(
        harness.page()->chatType(), harness.page()->chatId(), contacts, details, item);
    // The contact is identified by its name, since "c" has no id to compare. A null QString equals
    // an empty one, so "nothing found" matches the rows that expect QString().
    QCOMPARE(found ? found->name : QString(), expected);

    // The page's own chat id is the last candidate.
    if (type == ChatType::private_) {
        // Changes the list only after the table's own check. With no details and no chat row, the
        // chat id is the one candidate left, so finding "b" proves that it is used.
        contacts[1].id = chatId;
        const std::optional<ContactItem> byChat = ChatMetadata::findPrivateContact(
            ChatType::private_, chatId, contacts, std::nullopt, std::nullopt);
        QCOMPARE(byChat ? byChat->name : QString(), u"b"_s);
    }
}
