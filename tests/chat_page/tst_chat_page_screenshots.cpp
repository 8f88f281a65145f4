// Pictures of the chat list page for review: the skeleton, the error state, the banner over
// rows, the empty state, rows with one selected, and the create menu; light and dark, English
// and simplified Chinese. Written to ZUVARO_SCREENSHOT_DIR.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/pages/chat_page_header.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "tests/support/chat_page_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Pending events are handled first, so the layout and repaint that the last state change asked for
// are in the picture. An empty result from the save gives false, which fails the data row at its
// QVERIFY.
bool save(QWidget& widget, const QString& name) {
    QCoreApplication::processEvents();
    return !testing::saveScreenshot(widget, testing::screenshotFolder(u"chat_page"_s), name).isEmpty();
}

// Ids run from "1" to "6" in the order of the names, and states() relies on that: "2" is Ann, the
// row it selects, and "4" is Bob, the row it shows typing. Only the first chat is built as pinned,
// and only "Release notes" has unread messages, 12 of them.
QList<ChatItem> sampleChats() {
    QList<ChatItem> rows;
    const QStringList names{u"Design team"_s, u"Ann"_s,      u"Release notes"_s,
                            u"Bob"_s,         u"产品讨论"_s, u"Carol"_s};
    for (int i = 0; i < names.size(); ++i) {
        ChatItem item = chatRow(QString::number(i + 1), i == 0,
                                i % 3 == 1 ? ChatItemType::private_ : ChatItemType::group);
        item.name = names[i];
        item.lastMessage = i == 4 ? u"明天上午十点开会"_s : u"See you at noon"_s;
        item.unreadCount = i == 2 ? 12 : 0;
        rows.append(item);
    }
    return rows;
}

}  // namespace

class TstChatPageScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void states_data();
    void states();
};

void TstChatPageScreenshots::states_data() {
    testing::addScreenshotRows();
}

// One world serves the six pictures of a data row, and the state is built up from one picture to
// the next, so the order of the steps matters. The tag of the data row ends each file name and
// keeps the languages and themes apart.
void TstChatPageScreenshots::states() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const testing::ClientAppearance appearance(dark);
    ChatPageWorld world;
    QVERIFY(world.start());
    // The language is set in the provider and in the static current language, both before the page
    // is made, so its first texts are already in the right one.
    world.container().read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    ProbeChatList& list = world.probe();
    world.makePage();

    ChatListState state;
    state.isLoading = true;
    list.put(state);
    QVERIFY(save(world.window(), u"chat_list_skeleton_"_s + tag));

    // The load has ended with an error and both chat lists are still empty, which gives the full
    // error body and not the banner.
    state.isLoading = false;
    state.isInitialized = true;
    state.error = pickText(language, u"Network unreachable, check your connection"_s,
                           u"网络不可用，请检查网络连接"_s, u"網路不可用，請檢查網路連線"_s);
    list.put(state);
    QVERIFY(save(world.window(), u"chat_list_error_"_s + tag));

    // The error stays in the state on purpose: with chats present, the same error becomes the
    // banner above them.
    const QList<ChatItem> chats = sampleChats();
    state.pinnedChats = {chats.first()};
    state.regularChats = chats.mid(1);
    list.put(state);
    QVERIFY(save(world.window(), u"chat_list_banner_over_rows_"_s + tag));

    state.error.reset();
    state.typingByChat = {{u"4"_s, pickText(language, u"typing..."_s, u"正在输入..."_s, u"正在輸入..."_s)}};
    list.put(state);
    world.container().read(selectedChatIdProvider).set(u"2"_s);
    QVERIFY(save(world.window(), u"chat_list_rows_selected_"_s + tag));

    world.page()->header()->createButton()->click();
    world.advance(400ms);
    QVERIFY(save(world.window(), u"create_menu_"_s + tag));

    // The menu is closed and given its time before makePage() is called again, so it can't stand
    // over the last picture.
    world.page()->createMenu()->dismiss();
    world.advance(400ms);
    // A fresh state, so no chats or typing texts from the earlier pictures are carried into the
    // empty one.
    ChatListState empty;
    empty.isInitialized = true;
    world.makePage();
    list.put(empty);
    world.advance(100ms);
    QVERIFY(save(world.window(), u"chat_list_empty_"_s + tag));
}

ZUVARO_TEST_MAIN(TstChatPageScreenshots)
#include "tst_chat_page_screenshots.moc"
