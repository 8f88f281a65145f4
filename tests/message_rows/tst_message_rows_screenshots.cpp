#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/support/screenshots.h"

#include <QTest>
#include <QVBoxLayout>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)

// A conversation column and a chat list in both themes and two languages, written as pictures.
class MessageRowsScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shots_data() { testing::addScreenshotRows(); }

    void shots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        AppLocalizations::setCurrentLanguage(language);
        RowsWorld world;
        QVERIFY(world.start());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString folder = testing::screenshotFolder(u"message_rows"_s);
        const testing::ClientAppearance appearance(dark);

        QWidget conversation;
        conversation.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&conversation);
        column->setSpacing(0);
        const auto add = [&](MessageItem item, bool first, bool last) {
            MessageBubble::Options options = bubbleOptions(item);
            options.showSenderName = true;
            options.isGroup = true;
            options.outgoingColor = dark ? QColor(0x2B, 0x52, 0x78) : QColor(0xDC, 0xF8, 0xC6);
            options.incomingColor = dark ? QColor(0x1F, 0x2A, 0x36) : QColor(Qt::white);
            options.isFirstInGroup = first;
            options.isLastInGroup = last;
            options.retryable = true;
            options.replyTappable = true;
            column->addWidget(makeBubble(world.container(), std::move(options)));
        };
        MessageItem first = messageFixture(u"Morning! Plans for www.x.com launch, @bob_1?"_s);
        add(first, true, false);
        MessageItem middle = messageFixture(u"I ❤️ this 😂"_s);
        for (const QString& emoji : {u"👍"_s, u"❤️"_s, u"👍"_s})
            middle.reactions.append(MessageReaction{emoji, u"u1"_s, u"Ann"_s, middle.createdAt});
        add(middle, false, false);
        MessageItem last = messageFixture(u"😂"_s);
        add(last, false, true);
        MessageItem reply = messageFixture(u"Sounds good, see you there."_s, true);
        reply.replyTo = MessageItem::ReplyInfo{u"m1"_s, u"Bob"_s, u"Morning! Plans for the launch?"_s};
        reply.status = MessageStatus::read;
        reply.isEdited = true;
        add(reply, true, false);
        MessageItem failed = messageFixture(u"This one did not go through"_s, true);
        failed.status = MessageStatus::failed;
        add(failed, false, true);
        MessageItem locked = messageFixture(u"secret"_s);
        locked.burnAfterRead = true;
        locked.burnLocked = true;
        locked.burnAfterSeconds = 30;
        add(locked, true, true);
        MessageItem counting = messageFixture(u"Read me quickly"_s, true);
        counting.burnAfterRead = true;
        counting.burnCountdownSeconds = 7;
        counting.status = MessageStatus::sending;
        add(counting, true, true);
        add(messageFixture(u"__builtin_sticker__:assets/stickers/duck/duck_03.json"_s), true, true);
        add(messageFixture(u"[photo]"_s, false, MessageItemType::image), true, true);
        column->addStretch();
        conversation.resize(480, 1300);
        conversation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&conversation));
        QVERIFY(!testing::saveScreenshot(conversation, folder, u"conversation_"_s + tag).isEmpty());

        QWidget list;
        auto* rows = new QVBoxLayout(&list);
        rows->setSpacing(0);
        rows->setContentsMargins(0, 0, 0, 0);
        QList<ChatItem> chats;
        for (int i = 0; i < 12; ++i)
            chats << chatFixture(u"c"_s + QString::number(i), u"Chat "_s + QString::number(i + 1));
        chats[0].isPinned = true;
        chats[1].unreadCount = 3;
        chats[1].isOnline = true;
        chats[2].type = ChatItemType::group;
        chats[2].lastMessageSender = u" Lina "_s;
        chats[2].hasMention = true;
        chats[3].type = ChatItemType::channel;
        chats[3].unreadCount = 15000;
        chats[3].isMuted = true;
        chats[4].draft = u"half a thought"_s;
        chats[5].lastMessage = u"😂"_s;
        chats[6].lastMessageType = MessageContentType::photo;
        chats[6].lastMessageMediaUrl = u"/home/someone/else.png"_s;
        chats[7].lastMessageType = MessageContentType::call;
        chats[7].lastMessage = u"Missed voice call"_s;
        chats[8].lastMessage.reset();
        chats[8].lastMessageType.reset();
        chats[9].type = ChatItemType::group;
        chats[9].hasPendingJoinRequests = true;
        chats[9].pendingJoinRequestCount = 150;
        chats[10].isVipActive = true;
        chats[10].vipLevel = 2;
        chats[10].emojiAvatar = u"🔥"_s;
        chats[11].lastMessage = u"__builtin_sticker__:assets/stickers/duck/duck_01.json"_s;
        for (int i = 0; i < chats.size(); ++i) {
            rows->addWidget(new ChatListItem(
                chats[i], [] {}, [](SwipeAction) {}, i == 11, i == 1, chats[i].hasPendingJoinRequests,
                i == 4 ? std::optional<QString>(pickText(u"Typing..."_s, u"正在输入..."_s, u"正在輸入..."_s))
                       : std::nullopt,
                &list));
        }
        list.resize(380, 12 * ChatListItem::kHeight);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(!testing::saveScreenshot(list, folder, u"chat_list_"_s + tag).isEmpty());
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }
};

QTEST_MAIN(MessageRowsScreenshotsTest)
#include "tst_message_rows_screenshots.moc"
