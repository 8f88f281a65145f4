/*
 * Takes pictures of the context menu over a complete group conversation instead of a bare window.
 * A harness starts the conversation and opens the chat, the page's own signal asks for the menu,
 * and the harness clock carries the animations to their end before each picture. A second picture
 * follows with the emoji panel open.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/async.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QTest>

#include <chrono>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The open context menu over a group conversation, in both themes and two languages
// (message_menu_page_*.png beside the widget test's message_menu_*.png).
class MessageMenuScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The reactions' animations come from the built assets.
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }

    void shots_data() { testing::addScreenshotRows(); }

    void shots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        ConversationHarness h;
        QVERIFY(h.start());
        h.setLanguage(language);
        h.setBrightness(dark ? Brightness::dark : Brightness::light);
        const QString chat = h.groupChatId();
        QVERIFY(h.openEmbedded(chat, u"Weekend"_s, ChatType::group));
        QVERIFY(h.waitOpened());
        h.advance(1s);  // let avatars and animations arrive
        const QString id = h.messageId(u"g_2"_s);
        // Stays empty when the list holds no message with this id, which the check after the loop
        // catches before the value is used.
        std::optional<MessageItem> item;
        for (const MessageItem& candidate : h.messageList(chat).messages()) {
            if (candidate.id == id)
                item = candidate;
        }
        QVERIFY(item);
        // Emitted by hand in place of a pointer gesture, so the page's own handling opens the
        // menu. That must happen within the emit, since the menu is looked up right after it with
        // no event pass between.
        Q_EMIT h.state().messageArea()->messageOptionsRequested(*item,
                                                                h.window().mapToGlobal(QPoint(520, 260)));
        MessageContextMenu* menu = h.window().findChild<MessageContextMenu*>();
        QVERIFY(menu);
        h.advance(250ms);
        h.advance(500ms);  // the reactions' animations move on a little
        QCOMPARE(menu->openProgress(), 1.0);
        const QString path =
            h.saveScreenshot(u"message_menu_page_"_s + QString::fromLatin1(QTest::currentDataTag()));
        // The size is 0 for a missing file as well as for an empty one, so one check covers both.
        QVERIFY(QFileInfo(path).size() > 0);

        // The same menu with its emoji panel open.
        QTest::mouseClick(menu->plusButton(), Qt::LeftButton);
        // The panel needs 300 ms to open fully; an earlier picture would show it halfway.
        h.advance(300ms);
        const QString panel =
            h.saveScreenshot(u"message_menu_page_panel_"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QFileInfo(panel).size() > 0);
    }
};

ZUVARO_TEST_MAIN(MessageMenuScreenshotsTest)
#include "tst_message_menu_screenshots.moc"
