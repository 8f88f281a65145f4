// Pictures of the desktop shell for review: a chat open with a settings panel beside it, the
// contacts tab's empty state, the about panel, light and dark, English and simplified Chinese;
// and the rail's connection dot in each latency band beside a "99+" badge. Written to
// ZUVARO_SCREENSHOT_DIR.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/shared/views/media_source_policy.h"
#include "tests/desktop_shell/published_chat_list.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QHBoxLayout>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

using desktop_shell_test::PublishedChatList;

namespace {

// Runs the pending events first, so that layout and rebuilds queued by the last provider writes
// are in the picture. An empty result from saveScreenshot becomes false, which makes the caller's
// QVERIFY fail.
bool save(QWidget& widget, const QString& name) {
    QCoreApplication::processEvents();
    return !testing::saveScreenshot(widget, testing::screenshotFolder(u"desktop_shell"_s), name).isEmpty();
}

}  // namespace

class DesktopScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void shell_data();
    void shell();
    void railLatencyBands();
};

// The shared rows have to supply the columns that shell() fetches: "language" and "dark".
void DesktopScreenshotsTest::shell_data() {
    testing::addScreenshotRows();
}

// Builds one world per row and takes three pictures of the same window, changing only provider
// cells and the tab in between, so each picture starts from the state the previous one left.
void DesktopScreenshotsTest::shell() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    // The row's tag ends each file name, which keeps the pictures of different rows apart.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Declared before the world, so it is destroyed after it and covers the shell's whole life.
    const testing::ClientAppearance appearance(dark);
    ShellWorld world;
    QVERIFY(world.start());
    ProviderContainer& c = world.container();
    // Has to come before the list is first read: the cast to PublishedChatList further down is
    // valid only for an instance made here.
    c.overrideProvider(chatListProvider, [](ProviderContainer& container) {
        return std::make_unique<PublishedChatList>(container.read(chatServiceProvider),
                                                   container.read(webSocketServiceProvider), container);
    });
    world.addAccount(u"ann"_s);
    QVERIFY(world.signIn(u"ann"_s));
    c.read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    QList<ChatItem> regular;
    for (int i = 1; i <= 6; ++i) {
        ChatItem item;
        item.id = QString::number(i);
        item.name = u"Chat "_s + item.id;
        item.lastMessage = u"See you at noon"_s;
        // Chat 1 gets 120 to push the total past 99; chats 2 to 6 get 2, 0, 1, 2 and 0, so rows
        // with and without unread messages are both shown.
        item.unreadCount = i == 1 ? 120 : i % 3;
        regular.append(item);
    }
    static_cast<PublishedChatList&>(c.read(chatListProvider)).setRows({}, regular);
    world.shell();

    c.read(selectedChatIdProvider).set(u"2"_s);
    c.read(selectedChatInfoProvider)
        .set(makeSelectedChatInfo(u"2"_s, u"Chat 2"_s, std::nullopt, ChatType::private_));
    c.read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::settingsNotification, u"notification"_s));
    QVERIFY(save(world.window(), u"shell_chat_with_settings_panel_"_s + tag));

    // With the chat id and its record emptied as well, the about panel no longer shares the window
    // with a conversation.
    c.read(desktopProfileProvider).set(makeDesktopProfileInfo(DesktopPanelType::settingsAbout, u"about"_s));
    c.read(selectedChatIdProvider).set(std::nullopt);
    c.read(selectedChatInfoProvider).set(nullptr);
    QVERIFY(save(world.window(), u"shell_about_panel_"_s + tag));

    world.shell().switchNavIndex(1);
    c.read(desktopProfileProvider).set(noDesktopPanel());
    QVERIFY(save(world.window(), u"shell_contacts_empty_"_s + tag));
}

// Needs no world: the rail widgets are placed in a bare strip and given their state directly.
void DesktopScreenshotsTest::railLatencyBands() {
    const testing::ClientAppearance appearance(false);
    QWidget strip;
    auto* row = new QHBoxLayout(&strip);
    const struct {
        bool connected;
        // The values sit on both sides of each colour change: 99 and 100, then 299 and 300, and
        // last the disconnected state.
        int latency;
    } bands[] = {{true, 99}, {true, 100}, {true, 299}, {true, 300}, {false, 0}};
    for (const auto& band : bands) {
        auto* indicator = new ConnectionIndicator(&strip);
        indicator->setState(band.connected, band.latency, AppLanguage::en);
        row->addWidget(indicator);
    }
    auto* chats = new NavRailItem(u"Chats"_s,
                                  {u"assets/icons/tab_chat.png"_s, u"assets/icons/tab_chat_active.png"_s,
                                   std::nullopt, std::nullopt, QString()},
                                  &strip);
    // Above 99, so the badge shows its capped text and not the number.
    chats->setBadge(150);
    chats->setActive(true);
    row->addWidget(chats);
    strip.show();
    QVERIFY(save(strip, u"rail_latency_bands_and_badge"_s));
}

ZUVARO_TEST_MAIN(DesktopScreenshotsTest)
#include "tst_desktop_screenshots.moc"
