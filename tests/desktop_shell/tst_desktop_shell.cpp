/*
 * Drives the desktop shell through the same provider cells the application uses (tab, selected
 * chat id, chat record, side panel) and checks what the shell makes of them. A test usually builds
 * the shell from the world, writes cells or calls the shell's navigation methods, then reads back
 * the cells, the content mode and the hosted widgets. State that follows a cell directly is
 * compared at once, while animated widths, deferred deletion and service replies are waited for
 * with the QTRY macros. Debounce and heartbeat timing run on the world's own clock, which the
 * tests move by hand. Each data row gets a fresh world, so no selection or preference carries
 * over.
 */
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/desktop_about_panel.h"
#include "app/features/home/widgets/desktop_panel_bar.h"
#include "app/features/home/widgets/home_empty_state.h"
#include "app/features/home/widgets/home_icons.h"
#include "app/features/home/widgets/keyed_view.h"
#include "app/features/home/widgets/nav_rail.h"
#include "framework/preferences.h"
#include "tests/desktop_shell/published_chat_list.h"
#include "tests/support/fake_routes.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include "framework/state/provider_container.h"
#include "tests/support/desktop_shell_world.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

using desktop_shell_test::PublishedChatList;
using desktop_shell_test::row;

namespace {

// The chat list with rows a test publishes as they are.
}  // namespace

// The private helpers write cells just as another screen would, without going through the shell.
// That lets a test tell the effect of a plain write from that of switchNavIndex(), which also
// clears the selection.
class DesktopShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this pair around each data row, not just around each test function, so rows
    // can't affect one another.
    void init();
    void cleanup();

    void selectionCellsNotifyByIdentity();
    void tabSwitching_data();
    void tabSwitching();
    void contentArea_data();
    void contentArea();
    void conversationIsKeyedByChatAndUser();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void hiddenChatFromSettingsTabIsClearedBySwitch();
    void unreadBadge_data();
    void unreadBadge();
    void latencyIndicator_data();
    void latencyIndicator();
    void measuredLatencyReachesTheRail();
    void dividerDragClampsAndSavesOnce();
    void storedSidebarWidthLoadsUnclamped();
    void portalWithdrawnFallsBackToSettings();
    void signOutResetsTheShell();
    void panelsByType_data();
    void panelsByType();
    void panelKeysKeepOrReplaceTheScreen();
    void backArrowClosesThePanel();
    void emptyStateTexts_data();
    void emptyStateTexts();
    void discoverAndWalletEntries_data();
    void discoverAndWalletEntries();
    void discoverAndWalletIconsShowTheActiveState();

private:
    // The cast relies on the override made in init(); with the stock provider it would be
    // undefined behaviour.
    PublishedChatList& chats() {
        return static_cast<PublishedChatList&>(m_world->container().read(chatListProvider));
    }
    // Writes the id first and then a newly made record, so each call notifies the record's cell
    // even when the fields are equal. The chat is private and named "Chat " plus its id.
    void open(const QString& chatId) {
        ProviderContainer& c = m_world->container();
        c.read(selectedChatIdProvider).set(chatId);
        c.read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chatId, u"Chat "_s + chatId, std::nullopt, ChatType::private_));
    }
    // The moment matters to the moment detail panel, which shows an empty state without one; most
    // callers leave it out.
    void openPanel(DesktopPanelType type, const QString& id, std::optional<Moment> moment = std::nullopt) {
        m_world->container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(type, id, std::nullopt, std::nullopt, std::nullopt, moment));
    }
    // Reads the tab from the provider cell, so it also sees changes the shell makes by itself,
    // such as the reset on sign-out.
    int tab() { return m_world->container().read(desktopNavIndexProvider).value(); }

    // Built in init() and released in cleanup(). References taken from it, such as the shell or
    // the container, must not outlive the test function.
    std::unique_ptr<ShellWorld> m_world;
};

// Starts the world without signing anyone in; tests that need a user add the account themselves.
// The chat list is overridden here, before any test calls shell(), so that the shell and chats()
// meet the same PublishedChatList instance.
void DesktopShellTest::init() {
    m_world = std::make_unique<ShellWorld>();
    QVERIFY(m_world->start());
    m_world->container().overrideProvider(chatListProvider, [](ProviderContainer& c) {
        return std::make_unique<PublishedChatList>(c.read(chatServiceProvider),
                                                   c.read(webSocketServiceProvider), c);
    });
}

// Runs after a failed test as well, so the next row still starts from nothing.
void DesktopShellTest::cleanup() {
    m_world.reset();
}

// Covers the starting values of the four cells and when they notify: a write counts as a change if
// it brings another object, whatever the fields hold.
void DesktopShellTest::selectionCellsNotifyByIdentity() {
    ProviderContainer& c = m_world->container();
    QCOMPARE(c.read(selectedChatIdProvider).value(), std::nullopt);
    QCOMPARE(c.read(selectedChatInfoProvider).value(), nullptr);
    QCOMPARE(c.read(desktopNavIndexProvider).value(), 0);
    QCOMPARE(c.read(desktopProfileProvider).value(), noDesktopPanel());
    // Ties the count to the last enumerator. A type added after channelEdit makes this fail until
    // the constant follows.
    QCOMPARE(kDesktopPanelTypeCount, int(DesktopPanelType::channelEdit) + 1);
    QCOMPARE(desktopPanelTypeName(DesktopPanelType::settingsNotification), u"settingsNotification"_s);

    QSignalSpy panel(&c.read(desktopProfileProvider), &NotifierBase::stateChanged);
    // The cell already holds this very value, so the write is silent.
    c.read(desktopProfileProvider).set(noDesktopPanel());
    QCOMPARE(panel.count(), 0);
    openPanel(DesktopPanelType::search, u"search"_s);
    c.read(desktopProfileProvider).set(noDesktopPanel());
    c.read(desktopProfileProvider).set(noDesktopPanel());
    QCOMPARE(panel.count(), 2);  // the open, then one close

    // In contrast to the closed panel, a chat record is made anew on each open(), so two calls for
    // chat 7 notify twice.
    QSignalSpy info(&c.read(selectedChatInfoProvider), &NotifierBase::stateChanged);
    open(u"7"_s);
    open(u"7"_s);  // equal fields, a new record
    QCOMPARE(info.count(), 2);

    // Another screen writing the tab clears nothing.
    openPanel(DesktopPanelType::momentPublish, u"publish"_s);
    // Goes straight to the cell and not through switchNavIndex(), which is the one that clears the
    // chat and panel.
    c.read(desktopNavIndexProvider).set(kNavMoments);
    QCOMPARE(c.read(selectedChatIdProvider).value(), u"7"_s);
    QCOMPARE(c.read(desktopProfileProvider).value()->type, DesktopPanelType::momentPublish);
}

// In these rows the selection is cleared exactly when from and to differ. Pressing the current tab
// again, as in 0 to 0 or 3 to 3, leaves everything open.
void DesktopShellTest::tabSwitching_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("chats to contacts") << 0 << 1 << true;
    QTest::newRow("same tab") << 0 << 0 << false;
    QTest::newRow("contacts to settings") << 1 << 5 << true;
    QTest::newRow("chats to discover") << 0 << 3 << true;
    QTest::newRow("discover again") << 3 << 3 << false;
    QTest::newRow("discover to moments") << 3 << 4 << true;
}

// Puts the shell on the starting tab by a plain cell write, opens a chat and a panel there, and
// then makes the one switch under test.
void DesktopShellTest::tabSwitching() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, cleared);
    HomeDesktopPage& shell = m_world->shell();
    m_world->container().read(desktopNavIndexProvider).set(from);
    open(u"1"_s);
    openPanel(DesktopPanelType::search, u"search"_s);
    // Kept as a pointer, so the last check proves that the same record is still held and not an
    // equal copy.
    const SelectedChatInfoPtr info = m_world->container().read(selectedChatInfoProvider).value();
    shell.switchNavIndex(to);
    QCOMPARE(tab(), to);
    // The chat id and the panel go together: both survive or both are cleared.
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value().has_value(), !cleared);
    QCOMPARE(m_world->container().read(desktopProfileProvider).value()->isOpen(), !cleared);
    // The chat's record stays; only the id goes.
    QCOMPARE(m_world->container().read(selectedChatInfoProvider).value(), info);
}

// The rows give the order of choice. A selected chat is shown on tabs 0 and 1, with the panel
// beside it if one is open. On tabs 4 and 5 the chat id is ignored, so an open panel takes the
// area alone and without one the empty state appears.
void DesktopShellTest::contentArea_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<int>("mode");
    using M = HomeDesktopPage::ContentMode;
    QTest::newRow("chat on tab 0") << true << 0 << false << int(M::conversation);
    QTest::newRow("chat and panel on tab 0") << true << 0 << true << int(M::conversationWithPanel);
    QTest::newRow("chat and panel on tab 1") << true << 1 << true << int(M::conversationWithPanel);
    QTest::newRow("chat id on tab 5 with panel") << true << 5 << true << int(M::panel);
    QTest::newRow("no chat, panel") << false << 0 << true << int(M::panel);
    QTest::newRow("no chat, no panel") << false << 0 << false << int(M::emptyState);
    QTest::newRow("chat id on tab 4") << true << 4 << false << int(M::emptyState);
}

// Sets the three inputs through their cells, compares the mode at once, and then checks that the
// hosts really hold what the mode promises.
void DesktopShellTest::contentArea() {
    QFETCH(bool, chat);
    QFETCH(int, tab);
    QFETCH(bool, panel);
    QFETCH(int, mode);
    HomeDesktopPage& shell = m_world->shell();
    // Written directly so that the tab change clears nothing; the chat and panel are added
    // afterwards.
    m_world->container().read(desktopNavIndexProvider).set(tab);
    if (chat)
        open(u"3"_s);
    if (panel)
        openPanel(DesktopPanelType::settingsPrivacy, u"settingsPrivacy"_s);
    QCOMPARE(int(shell.contentMode()), mode);
    const auto m = HomeDesktopPage::ContentMode(mode);
    // The conversation host has a child in the two conversation modes and must be empty in the
    // others, even when a chat id is still selected.
    QCOMPARE(shell.conversationHost()->child() != nullptr,
             m == HomeDesktopPage::ContentMode::conversation ||
                 m == HomeDesktopPage::ContentMode::conversationWithPanel);
    // Waited for, since the width may take some time to settle at its fixed value beside a chat.
    if (m == HomeDesktopPage::ContentMode::conversationWithPanel) {
        QTRY_COMPARE(shell.panelHost()->width(), HomeDesktopPage::kPanelWidth);
    }
    // Alone in the content area, the panel grows beyond the width it has next to a conversation.
    if (m == HomeDesktopPage::ContentMode::panel) {
        QTRY_VERIFY(shell.panelHost()->width() > HomeDesktopPage::kPanelWidth);
    }
    if (m == HomeDesktopPage::ContentMode::emptyState) {
        auto* empty = qobject_cast<HomeEmptyState*>(shell.emptyStateHost()->child());
        QVERIFY(empty);
        // The empty state belongs to the current tab, so tab 4 must not show the texts of tab 0.
        QCOMPARE(empty->navIndex(), tab);
    }
}

// The view key joins the chat id and the user's uuid, as in chat_10_uuid-alice. An equal key keeps
// the widget with its state, and a change in either part builds a new one.
void DesktopShellTest::conversationIsKeyedByChatAndUser() {
    m_world->addAccount(u"alice"_s);
    QVERIFY(m_world->signIn(u"alice"_s));
    HomeDesktopPage& shell = m_world->shell();
    open(u"10"_s);
    // A QPointer turns null when the widget is deleted, which lets the test check later that the
    // replaced screen is really gone and not just hidden.
    QPointer<QWidget> first = shell.conversationHost()->child();
    QVERIFY(qobject_cast<ChatDetailPage*>(first));
    QCOMPARE(qobject_cast<ChatDetailPage*>(first)->viewKey(), u"chat_10_uuid-alice"_s);
    QVERIFY(qobject_cast<ChatDetailPage*>(first)->embedded());
    // A marker on this one instance. A rebuilt page would lack it, even if it looked the same and
    // had the same key.
    first->setProperty("scroll", 42);
    // A rebuild for the same chat (a new record, a language change) keeps the screen.
    open(u"10"_s);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
    QCOMPARE(shell.conversationHost()->child(), first.data());
    QCOMPARE(first->property("scroll").toInt(), 42);
    open(u"11"_s);
    QVERIFY(shell.conversationHost()->child() != first.data());
    // The old page need not be deleted at the moment it is replaced, so its end is waited for.
    QTRY_VERIFY(first.isNull());

    // Another signed-in user: a fresh screen for the same chat.
    open(u"10"_s);
    QPointer<QWidget> alice = shell.conversationHost()->child();
    m_world->addAccount(u"bob"_s);
    // Waits for the logout to finish before the second sign-in, so that the two sessions don't
    // overlap.
    QCoro::waitFor(m_world->container().read(authServiceProvider).logout());
    QVERIFY(m_world->signIn(u"bob"_s));
    // Signing out clears the selection, so the chat has to be opened again before the host has a
    // page for the new user.
    open(u"10"_s);
    QCOMPARE(qobject_cast<ChatDetailPage*>(shell.conversationHost()->child())->viewKey(),
             u"chat_10_uuid-bob"_s);
    QTRY_VERIFY(alice.isNull());
}

// The step's sign gives the direction, and an empty expected value means that the selection stays
// as it was. The walk goes over pinned and then regular chats as one ring: p1, p2, r1, r2. Next
// from p2 is therefore r1, and next from r2 wraps to p1.
void DesktopShellTest::nextAndPrevious_data() {
    QTest::addColumn<QStringList>("pinned");
    QTest::addColumn<QStringList>("regular");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");
    const QStringList p{u"p1"_s, u"p2"_s};
    const QStringList r{u"r1"_s, u"r2"_s};
    QTest::newRow("empty list") << QStringList{} << QStringList{} << QString() << 1 << QString();
    QTest::newRow("nothing selected, next: first pinned") << p << r << QString() << 1 << u"p1"_s;
    QTest::newRow("nothing selected, previous: last") << p << r << QString() << -1 << u"r2"_s;
    QTest::newRow("next after the pinned") << p << r << u"p2"_s << 1 << u"r1"_s;
    QTest::newRow("next wraps") << p << r << u"r2"_s << 1 << u"p1"_s;
    QTest::newRow("previous wraps") << p << r << u"p1"_s << -1 << u"r2"_s;
    // An id that is no longer in the list counts as no selection, so next starts at the first row.
    QTest::newRow("unknown selection, next") << p << r << u"gone"_s << 1 << u"p1"_s;
}

// Publishes the rows, selects a chat if the row names one, opens a panel as a witness, and takes a
// single step.
void DesktopShellTest::nextAndPrevious() {
    QFETCH(QStringList, pinned);
    QFETCH(QStringList, regular);
    QFETCH(QString, selected);
    QFETCH(int, step);
    QFETCH(QString, expected);
    HomeDesktopPage& shell = m_world->shell();
    QList<ChatItem> pinnedRows;
    for (const QString& id : pinned)
        pinnedRows.append(row(id));
    QList<ChatItem> regularRows;
    // Regular rows are made groups and pinned ones are not, so the chat type below shows that the
    // record was filled from the row that was reached.
    for (const QString& id : regular)
        regularRows.append(row(id, 0, ChatItemType::group));
    chats().setRows(pinnedRows, regularRows);
    if (!selected.isEmpty())
        open(selected);
    openPanel(DesktopPanelType::search, u"search"_s);
    step > 0 ? shell.navigateToNextChat() : shell.navigateToPrevChat();
    const std::optional<QString> now = m_world->container().read(selectedChatIdProvider).value();
    // In the empty-list row both strings are empty, which checks that stepping through no chats
    // selects nothing.
    QCOMPARE(now.value_or(QString()), expected.isEmpty() ? selected : expected);
    if (!expected.isEmpty()) {
        const SelectedChatInfoPtr info = m_world->container().read(selectedChatInfoProvider).value();
        QCOMPARE(info->chatId, expected);
        // Relies on the ids in the data: those starting with r are the group rows.
        QCOMPARE(info->chatType, expected.startsWith(u'r') ? ChatType::group : ChatType::private_);
    }
    // Neither the tab nor the panel moves.
    QCOMPARE(tab(), 0);
    QCOMPARE(m_world->container().read(desktopProfileProvider).value()->type, DesktopPanelType::search);
}

// Stepping through chats also works on a tab that shows no conversation. The id changes while the
// content stays empty, and the later switch to the chats tab drops that id and doesn't reveal the
// chat.
void DesktopShellTest::hiddenChatFromSettingsTabIsClearedBySwitch() {
    HomeDesktopPage& shell = m_world->shell();
    chats().setRows({}, {row(u"a"_s), row(u"b"_s)});
    shell.switchNavIndex(kNavSettings);
    shell.navigateToNextChat();
    // Nothing was selected before, so next takes the first row, a.
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), u"a"_s);
    QCOMPARE(shell.contentMode(), HomeDesktopPage::ContentMode::emptyState);
    shell.switchNavIndex(kNavChats);
    // Switching tabs clears the id even though the tab switched to is the one that could have
    // shown it.
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::nullopt);
    QCOMPARE(shell.contentMode(), HomeDesktopPage::ContentMode::emptyState);
}

// The sum runs over both lists, and the text is cut to "99+" from 100 upwards. The third row makes
// 50 + 25 + 25 = 100, the first total that no longer shows as a number, and a sum of 0 gives no
// text at all.
void DesktopShellTest::unreadBadge_data() {
    QTest::addColumn<QList<int>>("pinned");
    QTest::addColumn<QList<int>>("regular");
    QTest::addColumn<int>("sum");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int>{0} << QList<int>{0} << 0 << QString();
    QTest::newRow("99") << QList<int>{90} << QList<int>{9} << 99 << u"99"_s;
    QTest::newRow("100") << QList<int>{50} << QList<int>{25, 25} << 100 << u"99+"_s;
    // A plain sum would give 1; dropping the -3 leaves 4.
    QTest::newRow("negatives ignored") << QList<int>{-3} << QList<int>{4} << 4 << u"4"_s;
}

void DesktopShellTest::unreadBadge() {
    QFETCH(QList<int>, pinned);
    QFETCH(QList<int>, regular);
    QFETCH(int, sum);
    QFETCH(QString, text);
    HomeDesktopPage& shell = m_world->shell();
    QList<ChatItem> p;
    QList<ChatItem> r;
    // The prefix and index give each row its own id, so pinned and regular rows can't be taken for
    // the same chat.
    for (int i = 0; i < pinned.size(); ++i)
        p.append(row(u"p"_s + QString::number(i), pinned[i]));
    for (int i = 0; i < regular.size(); ++i)
        r.append(row(u"r"_s + QString::number(i), regular[i]));
    chats().setRows(p, r);
    // The count stays exact; the cap applies to the badge text alone.
    QCOMPARE(shell.unreadChatCount(), sum);
    QCOMPARE(shell.chatsItem()->badgeText(), text);
}

// Each limit is tested on both sides: green up to 99, orange from 100 to 299, red from 300. A lost
// connection is red too and has a text without a figure.
void DesktopShellTest::latencyIndicator_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhCN");
    QTest::addColumn<QString>("zhTW");
    const QColor green(0x4C, 0xAF, 0x50), orange(0xFF, 0x98, 0x00), red(0xF4, 0x43, 0x36);
    QTest::newRow("99") << true << 99 << green << u"Connected · 99ms latency"_s << u"已连接 · 延迟 99ms"_s
                        << u"已連線 · 延遲 99ms"_s;
    QTest::newRow("100") << true << 100 << orange << u"Connected · 100ms latency"_s
                         << u"已连接 · 延迟 100ms"_s << u"已連線 · 延遲 100ms"_s;
    QTest::newRow("299") << true << 299 << orange << u"Connected · 299ms latency"_s
                         << u"已连接 · 延迟 299ms"_s << u"已連線 · 延遲 299ms"_s;
    QTest::newRow("300") << true << 300 << red << u"Connected · 300ms latency"_s << u"已连接 · 延迟 300ms"_s
                         << u"已連線 · 延遲 300ms"_s;
    QTest::newRow("disconnected") << false << 0 << red << u"Connection lost"_s << u"连接已断开"_s
                                  << u"連線已中斷"_s;
}

// Uses an indicator outside any shell, since setState() receives all it needs, the language
// included.
void DesktopShellTest::latencyIndicator() {
    QFETCH(bool, connected);
    QFETCH(int, latency);
    QFETCH(QColor, color);
    QFETCH(QString, en);
    QFETCH(QString, zhCN);
    QFETCH(QString, zhTW);
    ConnectionIndicator indicator;
    indicator.setState(connected, latency, AppLanguage::en);
    QCOMPARE(indicator.dotColor(), color);
    QCOMPARE(indicator.toolTip(), en);
    // The 0 passed with a lost connection must not appear as "0ms"; the text is empty.
    QCOMPARE(indicator.latencyText(), connected ? QString::number(latency) + u"ms"_s : QString());
    // The same state in another language must replace the tooltip, although neither the connection
    // nor the latency has changed.
    indicator.setState(connected, latency, AppLanguage::zhCN);
    QCOMPARE(indicator.toolTip(), zhCN);
    indicator.setState(connected, latency, AppLanguage::zhTW);
    QCOMPARE(indicator.toolTip(), zhTW);
}

// Follows a latency from the service double to the rail. The double holds back a pong, the test
// clock moves on, and the release gives the realtime service a known round trip to measure.
void DesktopShellTest::measuredLatencyReachesTheRail() {
    m_world->addAccount(u"alice"_s);
    QVERIFY(m_world->signIn(u"alice"_s));
    // The ping needs a standing connection, so this comes before pongs are held.
    QVERIFY(m_world->waitRealtimeConnected());
    HomeDesktopPage& shell = m_world->shell();
    testing::FakeRealtime& realtime = m_world->env.service.realtime();
    WebSocketService& ws = m_world->container().read(webSocketServiceProvider);
    // The next heartbeat's pong comes 150 ms (and at most one clock step more) after its ping.
    realtime.setHoldPongs(true);
    // Moves the clock in steps of 20 ms, for at most a minute, until a ping has arrived and its
    // pong is being held. The small step limits how long before the end of the wait the ping can
    // have been sent.
    QVERIFY(m_world->advanceUntil([&] { return realtime.heldPongCount() == 1; }, std::chrono::minutes(1),
                                  std::chrono::milliseconds(20)));
    m_world->env.clock.advance(std::chrono::milliseconds(150));
    // Exactly one pong must be waiting; a second one would mean another ping had gone out and blur
    // the measurement.
    QCOMPARE(realtime.releaseHeldPongs(), 1);
    QTRY_VERIFY(ws.latencyMs() >= 150);
    // The 150 ms plus one step of 20 ms stays well under 200. The upper limit also keeps the value
    // inside the orange band, so that comparing with the colour for 150 below is sound.
    QVERIFY2(ws.latencyMs() < 200, qPrintable(QString::number(ws.latencyMs())));
    // A pong changes no state of the service, yet the rail shows the new figure in its band.
    QTRY_COMPARE(shell.connectionIndicator()->latencyText(), QString::number(ws.latencyMs()) + u"ms"_s);
    QCOMPARE(shell.connectionIndicator()->dotColor(), ConnectionIndicator::colorFor(true, 150));
    // Guards the line above, which would prove little if this latency had the same colour as a
    // fast connection.
    QVERIFY(ConnectionIndicator::colorFor(true, 150) != ConnectionIndicator::colorFor(true, 99));
}

// Drags twice, past the lower and then the upper limit, and checks that the width follows at once
// while the preference is written a single time, 500 ms after the last drag ended.
void DesktopShellTest::dividerDragClampsAndSavesOnce() {
    HomeDesktopPage& shell = m_world->shell();
    // The starting width is waited for, so that loading it can't overwrite the drag.
    QTRY_COMPARE(shell.sidebarWidth(), 320.0);
    // Created after the start width has settled, so it counts the writes made by the drags alone.
    QSignalSpy changes(m_world->env.preferences.get(), &Preferences::changed);
    QWidget* divider = shell.divider();
    const QPoint middle(0, divider->height() / 2);
    QTest::mousePress(divider, Qt::LeftButton, {}, middle);
    // The pointer moves 500 to the left. 320 - 500 would be -180, so the sidebar stops at 260.
    QTest::mouseMove(divider, middle - QPoint(500, 0));
    QCOMPARE(shell.sidebarWidth(), 260.0);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, middle - QPoint(500, 0));
    m_world->env.clock.advance(std::chrono::milliseconds(300));
    // A second drag within 500 ms postpones the save.
    shell.dragSidebarBy(500);
    QCOMPARE(shell.sidebarWidth(), 450.0);
    shell.endSidebarDrag();
    // By now 799 ms have passed since the first release and 499 since the second. No write yet
    // means that the second drag restarted the wait.
    m_world->env.clock.advance(std::chrono::milliseconds(499));
    QCOMPARE(changes.count(), 0);
    m_world->env.clock.advance(std::chrono::milliseconds(1));
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), u"sidebar_width"_s);
    // The value saved is the last one; the 260 of the first drag was never written.
    QCOMPARE(m_world->env.preferences->getDouble(u"sidebar_width"_s), 450.0);
}

// The limits of 260 and 450 belong to dragging. A stored width outside them, here 700, is taken as
// it is.
void DesktopShellTest::storedSidebarWidthLoadsUnclamped() {
    // Must be set before shell() builds the page that reads it.
    m_world->env.preferences->setDouble(u"sidebar_width"_s, 700);
    HomeDesktopPage& shell = m_world->shell();
    QTRY_COMPARE(shell.sidebarWidth(), 700.0);
    // Checks the widget itself as well, since the layout could still hold back a width the shell
    // reports.
    QTRY_COMPARE(shell.sidebar()->width(), 700);
}

// Uses a world of its own, because the portal has to be in the settings the world starts with, and
// init() has already started the shared one without it.
void DesktopShellTest::portalWithdrawnFallsBackToSettings() {
    ShellWorld world;
    QVERIFY(world.start(QJsonObject{{u"custom_portal_enabled"_s, true},
                                    {u"custom_portal_url"_s, u"https://portal.example/"_s},
                                    {u"custom_portal_title"_s, u" Hub "_s}}));
    HomeDesktopPage& shell = world.shell();
    QTRY_VERIFY(shell.portalItem()->isVisibleTo(&shell));
    // The title was served with a space on either side, and the rail shows it trimmed.
    QCOMPARE(shell.portalItem()->toolTip(), u"Hub"_s);
    // The portal tab must be the current one when the portal disappears; otherwise there would be
    // nothing to fall back from.
    shell.switchNavIndex(kNavPortal);
    QCOMPARE(shell.sidebar()->key(), u"sidebar_portal"_s);

    // New settings without the portal replace the value.
    QJsonObject document = testing::settingsDocument(world.env.service);
    document.insert(u"custom_portal_enabled"_s, false);
    // The changed document goes both to the service double and into the cached preference, so a
    // reload meets the withdrawn portal in either place.
    testing::setSettingsDocument(world.env.service, document);
    world.env.preferences->setString(
        u"system_settings_cache"_s,
        QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    world.container().read(systemSettingsServiceProvider);
    QCoro::waitFor(world.container().read(systemSettingsServiceProvider).clearCache());
    // Makes the provider produce a new value. Changing the document alone would leave the shell
    // with the settings it already holds.
    world.container().invalidate(systemSettingsProvider);
    // The entry is hidden, so the shell has to leave the portal tab by itself; it goes to settings
    // and not to the chats tab.
    QTRY_COMPARE(world.container().read(desktopNavIndexProvider).value(), kNavSettings);
    QVERIFY(!shell.portalItem()->isVisibleTo(&shell));
}

// Gives all four cells a value other than their default first, so that each comparison at the end
// can fail if its cell is not reset.
void DesktopShellTest::signOutResetsTheShell() {
    m_world->addAccount(u"carol"_s);
    QVERIFY(m_world->signIn(u"carol"_s));
    HomeDesktopPage& shell = m_world->shell();
    shell.switchNavIndex(kNavContacts);
    open(u"5"_s);
    openPanel(DesktopPanelType::user, u"9"_s);
    QCoro::waitFor(m_world->container().read(authServiceProvider).logout());
    // Waits for the tab and then compares the rest without waiting, so the other cells must have
    // been reset by the time the tab reads 0.
    QTRY_COMPARE(tab(), 0);
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::nullopt);
    QCOMPARE(m_world->container().read(selectedChatInfoProvider).value(), nullptr);
    QCOMPARE(m_world->container().read(desktopProfileProvider).value(), noDesktopPanel());
}

// For each type the rows name the widget, the key that decides whether an open screen is kept, and
// the title where one is checked. Screens about one object carry its id in the key, as in
// user_profile_u1, while fixed screens use a constant key.
void DesktopShellTest::panelsByType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    const auto add = [](DesktopPanelType type, const QString& id, const QString& view, const QString& key,
                        const QString& title = {}) {
        // The row is named after the type, so a failure names the panel. An empty title means that
        // panelsByType() leaves the title unchecked.
        QTest::newRow(qPrintable(desktopPanelTypeName(type))) << int(type) << id << view << key << title;
    };
    add(DesktopPanelType::user, u"u1"_s, u"UserProfilePage"_s, u"user_profile_u1"_s);
    add(DesktopPanelType::group, u"g1"_s, u"GroupProfilePage"_s, u"group_profile_g1"_s);
    add(DesktopPanelType::channel, u"c1"_s, u"ChannelProfilePage"_s, u"channel_profile_c1"_s);
    add(DesktopPanelType::search, u"search"_s, u"DesktopSearchPanel"_s, u"search_panel"_s);
    add(DesktopPanelType::searchUsers, u"search_users"_s, u"DesktopSearchUsersPanel"_s,
        u"search_users_panel"_s);
    add(DesktopPanelType::momentDetail, u"m1"_s, u"DesktopMomentDetailPanel"_s, u"moment_detail_m1"_s);
    add(DesktopPanelType::momentPublish, u"publish"_s, u"DesktopMomentPublishPanel"_s, u"moment_publish"_s);
    add(DesktopPanelType::momentNotifications, u"notifications"_s, u"DesktopMomentNotificationsPanel"_s,
        u"moment_notifications"_s);
    // Has the same id as the search panel above, yet another key: the type decides, and the id
    // "search" is not part of either.
    add(DesktopPanelType::momentSearch, u"search"_s, u"DesktopMomentSearchPanel"_s, u"moment_search"_s);
    add(DesktopPanelType::settingsProfile, u"profile"_s, u"ProfilePage"_s, u"settings_profile"_s,
        u"Profile"_s);
    add(DesktopPanelType::settingsNotification, u"settingsNotification"_s, u"NotificationSettingsPage"_s,
        u"settings_notification"_s);
    add(DesktopPanelType::settingsPrivacy, u"settingsPrivacy"_s, u"PrivacySettingsPage"_s,
        u"settings_privacy"_s);
    add(DesktopPanelType::settingsDataStorage, u"settingsDataStorage"_s, u"DataStoragePage"_s,
        u"settings_data"_s);
    add(DesktopPanelType::settingsChatSettings, u"settingsChatSettings"_s, u"ChatSettingsPage"_s,
        u"settings_chat"_s);
    add(DesktopPanelType::settingsDevices, u"settingsDevices"_s, u"DevicesPage"_s, u"settings_devices"_s);
    add(DesktopPanelType::settingsStickers, u"settingsStickers"_s, u"StickersPage"_s, u"settings_stickers"_s);
    add(DesktopPanelType::settingsFaq, u"settingsFaq"_s, u"FAQPage"_s, u"settings_faq"_s);
    add(DesktopPanelType::settingsAbout, u"about"_s, u"DesktopDynamicAboutPanel"_s, u"settings_about"_s);
    // Groups and channels share one edit page and differ in key and title.
    add(DesktopPanelType::groupEdit, u"g2"_s, u"GroupEditPage"_s, u"group_edit_g2"_s, u"Edit Group"_s);
    add(DesktopPanelType::channelEdit, u"c2"_s, u"GroupEditPage"_s, u"channel_edit_c2"_s, u"Edit Channel"_s);
}

// Opens each panel on tab 0 without a chat, so the panel has the content area to itself.
void DesktopShellTest::panelsByType() {
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(QString, view);
    QFETCH(QString, key);
    QFETCH(QString, title);
    // The titles in the data are English, so the language is fixed before the shell is built.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
    HomeDesktopPage& shell = m_world->shell();
    // All types get a moment, which spares the test a special case for the detail panel that needs
    // one.
    openPanel(DesktopPanelType(type), id, Moment{id});
    QWidget* panel = shell.panelHost()->child();
    QVERIFY(panel);
    QCOMPARE(shell.panelHost()->key(), key);
    // The screen itself, or inside its frame.
    const bool found = panel->objectName() == view || panel->findChild<QWidget*>(view);
    QVERIFY2(found, qPrintable(panel->objectName()));
    if (!title.isEmpty()) {
        auto* bar = panel->findChild<DesktopPanelBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->title(), title);
    }
}

// The panel host works by key as the conversation host does: the same key keeps the widget and
// what was entered in it, another key replaces it.
void DesktopShellTest::panelKeysKeepOrReplaceTheScreen() {
    HomeDesktopPage& shell = m_world->shell();
    m_world->container().read(desktopNavIndexProvider).set(kNavSettings);
    openPanel(DesktopPanelType::user, u"A"_s);
    QPointer<QWidget> a = shell.panelHost()->child();
    // Stands for unsaved input. It would be lost if opening the same user again rebuilt the page.
    a->setProperty("draft", u"kept"_s);
    openPanel(DesktopPanelType::user, u"A"_s);
    QCOMPARE(shell.panelHost()->child(), a.data());
    QCOMPARE(a->property("draft").toString(), u"kept"_s);
    openPanel(DesktopPanelType::user, u"B"_s);
    QVERIFY(shell.panelHost()->child() != a.data());
    QTRY_VERIFY(a.isNull());

    openPanel(DesktopPanelType::groupEdit, u"X"_s);
    QPointer<QWidget> group = shell.panelHost()->child();
    // The id and the page class are the same as before, but the key changes from group_edit_X to
    // channel_edit_X, so the group's form must not be reused for the channel.
    openPanel(DesktopPanelType::channelEdit, u"X"_s);
    QVERIFY(shell.panelHost()->child() != group.data());

    // A moment panel without its post shows the chats tab's empty state.
    m_world->container()
        .read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::momentDetail, u"m9"_s));
    auto* empty = qobject_cast<HomeEmptyState*>(shell.panelHost()->child());
    QVERIFY(empty);
    // The index is 0 although the current tab is settings: this fallback doesn't follow the rail.
    QCOMPARE(empty->navIndex(), 0);
}

// Checks panels with a back arrow while a chat is open. Closing has to leave the chat in place, so
// the mode returns to conversation and not to the empty state.
void DesktopShellTest::backArrowClosesThePanel() {
    HomeDesktopPage& shell = m_world->shell();
    open(u"4"_s);
    // A sample of types whose screens contain a DesktopPanelBar. Each pass ends with the panel
    // closed, so the next one opens from the same state.
    for (const DesktopPanelType type : {DesktopPanelType::settingsFaq, DesktopPanelType::settingsAbout,
                                        DesktopPanelType::momentDetail, DesktopPanelType::groupEdit}) {
        // The moment is there for momentDetail; without it that type would show an empty state,
        // which has no back arrow to press.
        openPanel(type, u"x"_s, Moment{u"x"_s});
        QCOMPARE(shell.contentMode(), HomeDesktopPage::ContentMode::conversationWithPanel);
        auto* bar = shell.panelHost()->child()->findChild<DesktopPanelBar*>();
        QVERIFY(bar);
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(m_world->container().read(desktopProfileProvider).value(), noDesktopPanel());
        QCOMPARE(shell.contentMode(), HomeDesktopPage::ContentMode::conversation);
    }
}

// Title, hint and animation are chosen by tab, and the texts by language as well. The animation is
// the same in all languages of a tab.
void DesktopShellTest::emptyStateTexts_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("asset");
    // The hints name the new-chat key as the hotkey plug-in takes it on this platform.
    QTest::newRow("chats en") << 0 << int(AppLanguage::en) << u"Select a chat to start messaging"_s
                              << u"or press Ctrl+N to start a new chat"_s
                              << u"assets/emoji/lottie/hatched_chick.json"_s;
    QTest::newRow("chats zh_CN") << 0 << int(AppLanguage::zhCN) << u"选择一个聊天开始对话"_s
                                 << u"或按 Ctrl+N 创建新聊天"_s
                                 << u"assets/emoji/lottie/hatched_chick.json"_s;
    QTest::newRow("chats zh_TW") << 0 << int(AppLanguage::zhTW) << u"選擇一個聊天開始對話"_s
                                 << u"或按 Ctrl+N 創建新聊天"_s
                                 << u"assets/emoji/lottie/hatched_chick.json"_s;
    QTest::newRow("contacts en") << 1 << int(AppLanguage::en) << u"Select a contact to start chatting"_s
                                 << u"or press Ctrl+N to add a new contact"_s
                                 << u"assets/emoji/lottie/baby_chick.json"_s;
    QTest::newRow("contacts zh_CN") << 1 << int(AppLanguage::zhCN) << u"选择联系人开始聊天"_s
                                    << u"或按 Ctrl+N 添加新联系人"_s
                                    << u"assets/emoji/lottie/baby_chick.json"_s;
    QTest::newRow("contacts zh_TW") << 1 << int(AppLanguage::zhTW) << u"選擇聯絡人開始聊天"_s
                                    << u"或按 Ctrl+N 添加新聯絡人"_s
                                    << u"assets/emoji/lottie/baby_chick.json"_s;
    QTest::newRow("moments zh_TW") << 4 << int(AppLanguage::zhTW) << u"選擇一條動態查看詳情"_s
                                   << u"點擊動態卡片查看完整內容"_s << u"assets/emoji/lottie/angel.json"_s;
    QTest::newRow("settings en") << 5 << int(AppLanguage::en) << u"Select a setting to view details"_s
                                 << u"Click on a menu item to configure"_s
                                 << u"assets/emoji/lottie/unicorn.json"_s;
    // A tab number without texts of its own, here 9, falls back to those of the chats tab.
    QTest::newRow("unknown tab") << 9 << int(AppLanguage::en) << u"Select a chat to start messaging"_s
                                 << u"or press Ctrl+N to start a new chat"_s
                                 << u"assets/emoji/lottie/hatched_chick.json"_s;
}

// With no chat and no panel open, the content area shows the empty state, so choosing the tab is
// enough to reach the texts.
void DesktopShellTest::emptyStateTexts() {
    QFETCH(int, tab);
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, hint);
    QFETCH(QString, asset);
    // Set before the shell is built, so the first empty state is already in the row's language.
    m_world->container().read(languageProvider).setLanguage(AppLanguage(language));
    HomeDesktopPage& shell = m_world->shell();
    m_world->container().read(desktopNavIndexProvider).set(tab);
    auto* empty = qobject_cast<HomeEmptyState*>(shell.emptyStateHost()->child());
    QVERIFY(empty);
    QCOMPARE(empty->title(), title);
    QCOMPARE(empty->hint(), hint);
    QCOMPARE(empty->animationAsset(), asset);
}

void DesktopShellTest::discoverAndWalletEntries_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("discover");
    QTest::addColumn<QString>("wallet");
    QTest::newRow("en") << int(AppLanguage::en) << u"Discover"_s << u"Wallet"_s;
    QTest::newRow("zh_CN") << int(AppLanguage::zhCN) << u"发现"_s << u"钱包"_s;
    QTest::newRow("zh_TW") << int(AppLanguage::zhTW) << u"探索"_s << u"錢包"_s;
}

// Follows the two entries through sign-in, a tap and a tab change made elsewhere, once for each
// language.
void DesktopShellTest::discoverAndWalletEntries() {
    QFETCH(int, language);
    QFETCH(QString, discover);
    QFETCH(QString, wallet);
    m_world->container().read(languageProvider).setLanguage(AppLanguage(language));
    HomeDesktopPage& shell = m_world->shell();
    // Nobody signed in yet: neither entry.
    QVERIFY(!shell.discoverItem()->isVisibleTo(&shell));
    QVERIFY(!shell.walletItem()->isVisibleTo(&shell));
    m_world->addAccount(u"ann"_s);
    QVERIFY(m_world->signIn(u"ann"_s));
    QTRY_VERIFY(shell.discoverItem()->isVisibleTo(&shell));
    // Compared without waiting: once Discover is visible, Wallet must be too, so the two have to
    // appear together.
    QVERIFY(shell.walletItem()->isVisibleTo(&shell));
    QCOMPARE(shell.discoverItem()->toolTip(), discover);
    QCOMPARE(shell.walletItem()->toolTip(), wallet);

    // A tap on Discover is the tab switch of tab 3, with its clearing of the chat and panel.
    open(u"1"_s);
    openPanel(DesktopPanelType::search, u"search"_s);
    // A real click on the entry, which tests the wiring from the rail to the tab switch and not
    // just switchNavIndex() itself.
    QTest::mouseClick(shell.discoverItem(), Qt::LeftButton, {}, shell.discoverItem()->rect().center());
    QCOMPARE(tab(), kNavDiscover);
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::nullopt);
    QCOMPARE(m_world->container().read(desktopProfileProvider).value(), noDesktopPanel());
    QVERIFY(shell.discoverItem()->isActive());
    // Tab 4 (the feed the discover page opens) has no entry: none of the rail's is active.
    m_world->container().read(desktopNavIndexProvider).set(kNavMoments);
    QVERIFY(!shell.discoverItem()->isActive());
    QVERIFY(!shell.walletItem()->isActive());
}

// Compares the outline and filled forms of each icon by the number of inked pixels, which needs no
// reference pictures.
void DesktopShellTest::discoverAndWalletIconsShowTheActiveState() {
    const QColor ink(0x20, 0x60, 0xE0);
    for (const auto& [normal, active] : {std::pair{HomeIcon::compass, HomeIcon::compassFilled},
                                         std::pair{HomeIcon::wallet, HomeIcon::walletFilled}}) {
        // Both forms use the same colour, size and scale; the loop below reads them at the same
        // coordinates and counts on equal dimensions.
        const QImage plain = homeIconPixmap(normal, ink, 24, 2.0).toImage();
        const QImage filled = homeIconPixmap(active, ink, 24, 2.0).toImage();
        int plainInk = 0;
        int filledInk = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                // Counts pixels that are more than half opaque, so the faint edges left by
                // smoothing don't add to either side.
                plainInk += plain.pixelColor(x, y).alpha() > 128 ? 1 : 0;
                filledInk += filled.pixelColor(x, y).alpha() > 128 ? 1 : 0;
            }
        }
        // Both are drawn, and the active one is the solid form of the outline.
        QVERIFY(plainInk > 100);
        // Asks for more than one and a half times the ink, written without fractions: with 200
        // outline pixels, 300 filled ones fail (600 > 600) and 301 pass (602 > 600).
        QVERIFY2(2 * filledInk > 3 * plainInk,
                 qPrintable(QString::number(filledInk) + u" vs "_s + QString::number(plainInk)));
    }
}

// The class with Q_OBJECT is defined in this source file, so its generated .moc file has to be
// included at the end, after the class.
ZUVARO_TEST_MAIN(DesktopShellTest)
#include "tst_desktop_shell.moc"
