#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "framework/state/provider_container.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(zuvaro::app::ChatType)

namespace {

bool detailsLoaded(ConversationHarness& harness, const QString& chatId) {
    const auto& value = harness.container().read(chatDetailProvider(chatId)).state();
    return value.value.has_value() && value.value->has_value();
}

}  // namespace

ConversationHelpersTest::ConversationHelpersTest() = default;
ConversationHelpersTest::~ConversationHelpersTest() = default;

void ConversationHelpersTest::initTestCase() {
    m_harness = std::make_unique<ConversationHarness>();
    QVERIFY(m_harness->start());
    QVERIFY(m_harness->openEmbedded(m_harness->privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(m_harness->waitOpened());
}

void ConversationHelpersTest::cleanupTestCase() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    m_harness.reset();
}

void ConversationHelpersTest::displayServerMessage_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    const QString english = u"Slow mode is on"_s;
    for (const auto& [name, language] : {std::pair{"en", AppLanguage::en}, std::pair{"zh-CN", AppLanguage::zhCN},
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
    QTest::newRow("chinese text, zh-CN") << u" 对方已开启消息保护 "_s << AppLanguage::zhCN << u"对方已开启消息保护"_s;
    QTest::newRow("mixed text, en") << u"Error 42: 失败"_s << AppLanguage::en << u"Send failed"_s;
    // U+9FFF is the last ideograph counted; U+3000 (ideographic space) is not one.
    QTest::newRow("edge ideograph, en") << u"x\u9FFF"_s << AppLanguage::en << u"Send failed"_s;
    QTest::newRow("CJK punctuation only, en") << u"ok\u3001"_s << AppLanguage::en << u"ok\u3001"_s;
}

void ConversationHelpersTest::displayServerMessage() {
    QFETCH(QString, server);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    AppLocalizations::setCurrentLanguage(language);
    QCOMPARE(m_harness->state()._displayServerMessage(server, u"Send failed"_s, u"发送失败"_s, u"傳送失敗"_s), expected);
}

void ConversationHelpersTest::translate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing key, fallback filled") << u"no_such_key_in_the_table"_s << AppLanguage::en
                                                  << u"{count} messages selected"_s << u"3"_s
                                                  << u"3 messages selected"_s;
    QTest::newRow("missing key, no placeholders")
        << u"no_such_key_in_the_table"_s << AppLanguage::zhCN << u"The message is not in the current view"_s
        << QString() << u"The message is not in the current view"_s;
    QTest::newRow("table text, en") << u"selected_messages_count"_s << AppLanguage::en << u"unused"_s << u"3"_s
                                    << u"3 messages selected"_s;
    QTest::newRow("table text, zh-CN") << u"selected_messages_count"_s << AppLanguage::zhCN << u"unused"_s << u"12"_s
                                       << u"已选择 12 条消息"_s;
    QTest::newRow("table text, zh-TW") << u"message_not_in_current_view"_s << AppLanguage::zhTW << u"unused"_s
                                       << QString() << u"消息不在目前視圖中"_s;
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
    if (!count.isNull()) {
        placeholders.append({u"count"_s, count});
    }
    QCOMPARE(m_harness->state()._translate(key, fallback, placeholders), expected);
}

void ConversationHelpersTest::localizedText() {
    const ChatDetailPageState& state = m_harness->state();
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(state._localizedText(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s), u"Pinned Message"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(state._localizedText(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s), u"置顶消息"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(state._localizedText(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s), u"置頂消息"_s);
}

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
    harness.setChatDetails(chatId, {{u"allow_forward"_s, allowForward}, {u"my_role"_s, myRole}});
    int held = -1;
    if (!loaded) {
        held = harness.service().scriptHoldAnswer(u"/api/v1/chat/"_s + chatId, 100);
    }
    // A fresh value for the row's details.
    invalidateChatDetail(harness.container(), chatId);
    QVERIFY(harness.openEmbedded(chatId, u"Chat"_s, type));
    QVERIFY(harness.settle([&] { return harness.state().firstFrameDone(); }));
    if (loaded) {
        QVERIFY(harness.settle([&] { return detailsLoaded(harness, chatId); }));
    } else {
        harness.processEvents();
        QVERIFY(!detailsLoaded(harness, chatId));
    }
    QCOMPARE(harness.state()._canForwardFromCurrentChat(), expected);
    if (held >= 0) {
        harness.service().removeScript(held);
        harness.service().releaseHeldAnswers();
        harness.settle([&] { return detailsLoaded(harness, chatId); }, 3000);
    }
    harness.setChatDetails(chatId, {});
}
