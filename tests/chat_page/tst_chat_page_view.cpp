// The chat list page off screen: which body it shows for each list state, rows kept by key
// while only the changed ones rebuild, the selection order when a chat opens, the header and
// search actions, the row actions against the double over HTTP, and delete with its mend (a
// real SQLite file keeps the history of a chat whose delete was refused).
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/pages/chat_page_header.h"
#include "app/features/chat_list/pages/chat_page_states.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/clock.h"
#include "tests/support/chat_page_world.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Lets the enum serve as a test data column, which is stored by meta type. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(zuvaro::app::ChatPage::Body)

namespace {

// The chats are all regular ones with the ids "c0", "c1" and so on, and nothing is pinned. A count
// of 0 leaves both lists empty, the case in which an error fills the body instead of becoming a
// banner.
ChatListState stateOf(bool initialized, bool loading, std::optional<QString> error, int chats) {
    ChatListState state;
    state.isInitialized = initialized;
    state.isLoading = loading;
    state.error = std::move(error);
    for (int i = 0; i < chats; ++i)
        state.regularChats.append(chatRow(u"c"_s + QString::number(i)));
    return state;
}

// Finds the menu entry by the action number kept in its data, not by its text, so the language
// doesn't matter. The isValid() check is needed because an entry without data, such as a
// separator, would read as 0 and could match an action with that value. Gives null when the menu
// has no such entry.
QAction* actionFor(QMenu* menu, SwipeAction action) {
    for (QAction* entry : menu->actions()) {
        if (entry->data().isValid() && entry->data().toInt() == int(action))
            return entry;
    }
    return nullptr;
}

}  // namespace

class TstChatPageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void bodyFollowsTheListState_data();
    void bodyFollowsTheListState();
    void skeletonUntilTheFirstLoadEndsThenRows();
    void rowsFollowWhoeverIsSignedInNow();
    void rowsAreKeptByChatIdAndOnlyChangedOnesRebuild();
    void officialMarksComeFromTheSettings_data();
    void officialMarksComeFromTheSettings();
    void openingAChatSetsTheSelectionInOrder();
    void headerTitleAndActions();
    void clickThatNoControlTakesDropsTheFocus();
    void rowActionsCallTheToggles();
    void deleteSaysDeletedOnlyAfterTheServerAgreed();
    void refusedDeleteBringsTheRowBackAndKeepsTheHistory_data();
    void refusedDeleteBringsTheRowBackAndKeepsTheHistory();
    void mobileFormShowsTheSamePage();

private:
    std::unique_ptr<ChatPageWorld> m_world;
};

// Texts are compared in English, while some tests switch the language, so it is set back before
// each test and data row.
void TstChatPageView::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ChatPageWorld>();
    QVERIFY(m_world->start());
}

void TstChatPageView::cleanup() {
    m_world.reset();
}

void TstChatPageView::bodyFollowsTheListState_data() {
    QTest::addColumn<bool>("initialized");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<int>("chats");
    QTest::addColumn<ChatPage::Body>("body");
    QTest::addColumn<bool>("banner");
    using B = ChatPage::Body;
    const std::optional<QString> none;
    QTest::newRow("first load") << false << true << none << 0 << B::skeleton << false;
    // Cached chats don't end the skeleton: until the list is initialized, loading wins over the
    // rows.
    QTest::newRow("first load over cached rows") << false << true << none << 2 << B::skeleton << false;
    // The spaces around the text are deliberate. The error body has to show "boom", so the message
    // is trimmed on its way to the label.
    QTest::newRow("failed with no chats")
        << true << false << std::optional<QString>(u" boom "_s) << 0 << B::error << false;
    QTest::newRow("failed over chats: banner")
        << true << false << std::optional<QString>(u"boom"_s) << 3 << B::rows << true;
    // An error of nothing but white space counts as no error, so the body is the empty state and
    // not an error without words.
    QTest::newRow("blank error, no chats: empty")
        << true << false << std::optional<QString>(u"  \n "_s) << 0 << B::empty << false;
    QTest::newRow("blank error over chats: no banner")
        << true << false << std::optional<QString>(u"   "_s) << 3 << B::rows << false;
    QTest::newRow("no chats") << true << false << none << 0 << B::empty << false;
    // Once initialized, a further load leaves the rows in place and the skeleton does not come
    // back.
    QTest::newRow("refreshing over chats") << true << true << none << 2 << B::rows << false;
}

void TstChatPageView::bodyFollowsTheListState() {
    QFETCH(bool, initialized);
    QFETCH(bool, loading);
    QFETCH(std::optional<QString>, error);
    QFETCH(int, chats);
    QFETCH(ChatPage::Body, body);
    QFETCH(bool, banner);
    ProbeChatList& list = m_world->probe();
    ChatPage* page = m_world->makePage();
    // The page exists before the state is put, and the checks follow without running the event
    // loop, so the body has to change within put().
    list.put(stateOf(initialized, loading, error, chats));
    QCOMPARE(page->body(), body);
    QCOMPARE(page->showsBanner(), banner);
    LazyListView* view = page->list();
    switch (body) {
        case ChatPage::Body::skeleton: {
            // Skeleton rows and chat rows exclude each other, even in the data row that brings two
            // cached chats.
            QCOMPARE(page->findChildren<ChatListSkeletonRow*>().size(), ChatPage::kSkeletonRows);
            QCOMPARE(page->findChildren<ChatListItem*>().size(), 0);
            break;
        }
        case ChatPage::Body::error: {
            auto* state = page->findChild<ChatListErrorState*>();
            QVERIFY(state);
            QCOMPARE(state->findChild<QLabel*>(u"ChatListErrorTitle"_s)->text(), u"Failed to load chats"_s);
            QCOMPARE(state->findChild<QLabel*>(u"ChatListErrorMessage"_s)->text(), u"boom"_s);
            QCOMPARE(state->retryButton()->text(), u"Retry"_s);
            break;
        }
        case ChatPage::Body::empty: {
            auto* state = page->findChild<ChatListEmptyState*>();
            QVERIFY(state);
            QCOMPARE(state->findChild<QLabel*>(u"ChatListEmptyText"_s)->text(), u"No chats"_s);
            QCOMPARE(state->startButton()->text(), u"Start a new chat"_s);
            break;
        }
        case ChatPage::Body::rows: {
            QCOMPARE(page->findChildren<ChatListItem*>().size(), chats);
            auto* strip = page->findChild<ChatListErrorBanner*>();
            // Compared in both directions: a banner that is wrongly there fails as well as one
            // that is lacking.
            QCOMPARE(strip != nullptr, banner);
            // The banner is a row of the list itself with its own key. It takes index 0 and pushes
            // the first chat to index 1.
            if (banner) {
                // Above the rows, which follow it.
                QCOMPARE(view->indexOfKey(u"banner"_s), 0);
                QVERIFY(view->rowRect(0).bottom() < view->rowRect(1).top());
                QVERIFY(strip->shownText().contains(u"boom"_s));
            }
            break;
        }
    }
    // The 20-px blank ends every form.
    QCOMPARE(view->row(view->rowCount() - 1).key, u"end"_s);
    QCOMPARE(view->rowRect(view->rowCount() - 1).height(), ChatPage::kEndBlank);
}

void TstChatPageView::skeletonUntilTheFirstLoadEndsThenRows() {
    QVERIFY(m_world->signIn(u"ann"_s));
    const qint64 ann = m_world->userId(u"ann"_s);
    const QString team = m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"Team"_s}});
    // The hold is set before the page is made, because the page asks for the list as it starts.
    // While the answer is held, the loading state lasts as long as the checks need.
    m_world->service().scriptHoldAnswer(u"/api/v1/chat/list"_s);
    ChatPage* page = m_world->makePage();
    // Waits until the request has reached the double. Only then is the page known to be waiting
    // for an answer and not still about to ask.
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    QCOMPARE(page->body(), ChatPage::Body::skeleton);
    QVERIFY(page->header()->showsSpinner());
    QCOMPARE(page->header()->titleText(), u"Refreshing..."_s);
    m_world->service().releaseHeldAnswers();
    QTRY_COMPARE(page->body(), ChatPage::Body::rows);
    QVERIFY(page->rowFor(team));
    QCOMPARE(page->findChildren<ChatListSkeletonRow*>().size(), 0);
    // Waited for separately, since the header may finish its loading state after the rows have
    // appeared.
    QTRY_VERIFY(!page->header()->showsSpinner());
    QCOMPARE(page->header()->titleText(), u"Chats"_s);
}

void TstChatPageView::rowsFollowWhoeverIsSignedInNow() {
    // The chat list is made anew for each account; a page that lives across the change shows
    // the new list, loads it, and keeps nothing of the previous account.
    QVERIFY(m_world->signIn(u"ann"_s));
    const qint64 ann = m_world->userId(u"ann"_s);
    // Bob's account is only created on the server here; Ann stays signed in. Each chat lists just
    // one of the two, so a row for the wrong chat shows at once that the accounts were mixed.
    const qint64 bob = m_world->addAccount(u"bob"_s);
    const QString team = m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"Team"_s}});
    const QString crew = m_world->addChat(2, {{bob, 3}}, QJsonObject{{u"name"_s, u"Crew"_s}});
    ChatPage* page = m_world->makePage();
    QTRY_VERIFY(page->rowFor(team));

    m_world->signOut();
    QTRY_COMPARE(page->body(), ChatPage::Body::empty);
    QVERIFY(page->displayedChats().isEmpty());
    QVERIFY(!page->rowFor(team));

    // Counted after the sign-out and before Bob signs in, so the one extra request below is the
    // single load for his list.
    const int loads = m_world->count("GET", u"/api/v1/chat/list"_s);
    QVERIFY(m_world->signIn(u"bob"_s));
    QTRY_VERIFY(page->rowFor(crew));
    QCOMPARE(idsOf(page->displayedChats()), QStringList{crew});
    QVERIFY(!page->rowFor(team));
    QCOMPARE(page->rowFor(crew)->chat().name, u"Crew"_s);
    QCOMPARE(m_world->count("GET", u"/api/v1/chat/list"_s), loads + 1);
    // Its state changes keep reaching the page.
    m_world->container().read(chatListProvider).reset();
    // Checked straight after the reset, with no waiting. It passes only if the page listens to the
    // list now in use and not to the one made for Ann.
    QCOMPARE(page->body(), ChatPage::Body::empty);
    QVERIFY(!page->rowFor(crew));
}

void TstChatPageView::rowsAreKeptByChatIdAndOnlyChangedOnesRebuild() {
    ProbeChatList& list = m_world->probe();
    ChatPage* page = m_world->makePage();
    ChatListState state = stateOf(true, false, std::nullopt, 0);
    state.pinnedChats = {chatRow(u"p"_s, true)};
    state.regularChats = {chatRow(u"a"_s), chatRow(u"b"_s), chatRow(u"c"_s)};
    list.put(state);
    QCOMPARE(page->displayedChats().size(), 4);
    QCOMPARE(page->list()->indexOfKey(u"chat:p"_s), 0);  // pinned first
    // Guarded pointers become null when their widget is destroyed. They tell a kept row from a
    // rebuilt one for certain, where a plain address could be reused by a new widget.
    QPointer<ChatListItem> p = page->rowFor(u"p"_s);
    QPointer<ChatListItem> a = page->rowFor(u"a"_s);
    QPointer<ChatListItem> b = page->rowFor(u"b"_s);
    QPointer<ChatListItem> c = page->rowFor(u"c"_s);
    QVERIFY(p && a && b && c);

    // Typing in one chat: that row shows it, no row is made again.
    state.typingByChat = {{u"b"_s, u"Ann is typing"_s}};
    list.put(state);
    // The same widget as before now shows the typing text, so a typing change updates the row in
    // place and does not replace it.
    QCOMPARE(page->rowFor(u"b"_s), b.data());
    QCOMPARE(b->typingText(), std::optional<QString>(u"Ann is typing"_s));
    QCOMPARE(a->typingText(), std::nullopt);

    // The open chat: its row is selected in place.
    m_world->container().read(selectedChatIdProvider).set(u"c"_s);
    // Selection also reaches the existing widget. Only a change in the chat's own data, as in the
    // next step, makes a new one.
    QCOMPARE(page->rowFor(u"c"_s), c.data());
    QVERIFY(c->isSelected());
    QVERIFY(!a->isSelected());

    // One chat changed and moved to the top of the regular chats: only its row is new, the
    // others keep their widgets where they now stand.
    ChatItem changed = chatRow(u"c"_s);
    changed.lastMessage = u"news"_s;
    state.regularChats = {changed, chatRow(u"a"_s), chatRow(u"b"_s)};
    list.put(state);
    // Widgets released with deleteLater() die only when their deferred delete event is delivered.
    // Sending those events here makes the old row's pointer null in time for the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!c);
    QVERIFY(page->rowFor(u"c"_s));
    // The new widget has to take its selection from the provider, since the selected id did not
    // change and no new signal will tell it.
    QVERIFY(page->rowFor(u"c"_s)->isSelected());
    QCOMPARE(page->rowFor(u"a"_s), a.data());
    QCOMPARE(page->rowFor(u"b"_s), b.data());
    QCOMPARE(page->rowFor(u"p"_s), p.data());
    // The pinned chat keeps index 0, so the top of the regular chats is index 1.
    QCOMPARE(page->list()->indexOfKey(u"chat:c"_s), 1);
    // The rows touch without gap or overlap after the move. QRect::bottom() is the last line
    // inside the rectangle: a row at 0 with a height of 10 has its bottom at 9, and the next one
    // starts at 10.
    QCOMPARE(page->list()->rowRect(1).top(), page->list()->rowRect(0).bottom() + 1);

    // A chat that left the list takes its row along.
    state.regularChats = {changed, chatRow(u"b"_s)};
    list.put(state);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pointer is null, so the row was destroyed and not merely hidden.
    QVERIFY(!a);
    QCOMPARE(page->rowFor(u"b"_s), b.data());
}

void TstChatPageView::officialMarksComeFromTheSettings_data() {
    QTest::addColumn<int>("type");  // ChatItemType
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("official");
    QTest::newRow("private, official peer") << int(ChatItemType::private_) << u"1"_s << u"uuid-off"_s << true;
    QTest::newRow("private, other peer") << int(ChatItemType::private_) << u"2"_s << u"uuid-x"_s << false;
    // The id "g1" is on the list of official groups, but the chat is private. Only the peer's id
    // counts for a private chat, and without one there is no mark.
    QTest::newRow("private without a peer id")
        << int(ChatItemType::private_) << u"g1"_s << QString() << false;
    QTest::newRow("official group") << int(ChatItemType::group) << u"g1"_s << QString() << true;
    QTest::newRow("official channel") << int(ChatItemType::channel) << u"ch1"_s << QString() << true;
    // The reverse mix-up: the id is on the list of official users, yet a group is looked up among
    // the groups only.
    QTest::newRow("group by a user's uuid")
        << int(ChatItemType::group) << u"uuid-off"_s << QString() << false;
    QTest::newRow("other group") << int(ChatItemType::group) << u"g2"_s << QString() << false;
}

void TstChatPageView::officialMarksComeFromTheSettings() {
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(QString, peer);
    QFETCH(bool, official);
    QJsonObject document = testing::settingsDocument(m_world->service());
    document.insert(u"official_users"_s, QJsonArray{u"uuid-off"_s});
    document.insert(u"official_groups"_s, QJsonArray{u"g1"_s});
    document.insert(u"official_channels"_s, QJsonArray{u"ch1"_s});
    testing::setSettingsDocument(m_world->service(), document);
    // The app's copy of the settings is this document from now on.
    ProviderContainer& c = m_world->container();
    // The order matters: the changed document is fetched and awaited first, and only then is the
    // provider dropped, so its next read starts from the new settings.
    m_world->auth.await(c.read(systemSettingsServiceProvider).getSettings(true));
    c.invalidate(systemSettingsProvider);
    ChatPage* page = m_world->makePage();
    ChatItem chat = chatRow(id, false, ChatItemType(type));
    // A chat without a peer keeps the field as chatRow() made it, instead of getting an empty id.
    if (!peer.isEmpty())
        chat.targetUserUuid = peer;
    // The settings arrive some time after the page is made, so an official mark has to be waited
    // for.
    QTRY_COMPARE(page->isOfficial(chat), official);
    // A false result passes the wait above at once, perhaps before the settings are there. The
    // second look after 500 ms shows that it stays false with them.
    if (!official) {
        m_world->advance(500ms);
        QVERIFY(!page->isOfficial(chat));
    }
}

void TstChatPageView::openingAChatSetsTheSelectionInOrder() {
    ProbeChatList& list = m_world->probe();
    ChatPage* page = m_world->makePage();
    ChatItem chat = chatRow(u"42"_s, false, ChatItemType::channel);
    chat.avatar = u"http://127.0.0.1/a.png"_s;
    ChatListState state = stateOf(true, false, std::nullopt, 0);
    state.regularChats = {chatRow(u"41"_s), chat};
    list.put(state);
    ProviderContainer& c = m_world->container();
    // A panel is opened first so that opening the chat has one to close. This is done before the
    // connections below, so it does not appear in the recorded order.
    c.read(desktopProfileProvider).set(makeDesktopProfileInfo(DesktopPanelType::user, u"7"_s));
    QStringList order;
    QObject::connect(&c.read(desktopProfileProvider), &NotifierBase::stateChanged, page,
                     [&order] { order.append(u"panel"_s); });
    QObject::connect(&c.read(selectedChatInfoProvider), &NotifierBase::stateChanged, page,
                     [&order] { order.append(u"info"_s); });
    QObject::connect(&c.read(selectedChatIdProvider), &NotifierBase::stateChanged, page,
                     [&order] { order.append(u"id"_s); });
    ChatListItem* row = page->rowFor(u"42"_s);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, 30));
    // The id comes last, so whoever reacts to it finds the old panel closed and the chat's name,
    // avatar and type already set.
    QCOMPARE(order, (QStringList{u"panel"_s, u"info"_s, u"id"_s}));
    QCOMPARE(c.read(desktopProfileProvider).value(), noDesktopPanel());
    const SelectedChatInfoPtr info = c.read(selectedChatInfoProvider).value();
    // Stops the test here if no info was set, before the pointer is followed.
    QVERIFY(info);
    QCOMPARE(info->chatId, u"42"_s);
    QCOMPARE(info->name, chat.name);
    QCOMPARE(info->avatar, chat.avatar);
    QCOMPARE(info->chatType, ChatType::channel);
    QCOMPARE(c.read(selectedChatIdProvider).value(), std::optional<QString>(u"42"_s));
    QVERIFY(page->rowFor(u"42"_s)->isSelected());
    QVERIFY(!page->rowFor(u"41"_s)->isSelected());
}

void TstChatPageView::headerTitleAndActions() {
    ProbeChatList& list = m_world->probe();
    ChatPage* page = m_world->makePage();
    ChatListState state = stateOf(true, false, std::nullopt, 1);
    list.put(state);
    QCOMPARE(page->header()->titleText(), u"Chats"_s);
    QVERIFY(!page->header()->showsSpinner());
    // A silent load changes the header only through its own flag: isLoading stays false, and the
    // title and spinner still show the refresh.
    state.isSilentLoading = true;
    list.put(state);
    QCOMPARE(page->header()->titleText(), u"Refreshing..."_s);
    QVERIFY(page->header()->showsSpinner());
    QCOMPARE(page->header()->pill()->size(), QSize(ChatPageHeader::kPillWidth, ChatPageHeader::kPillHeight));
    QCOMPARE(page->header()->height(), ChatPageHeader::kHeight);
    QCOMPARE(page->header()->composeIcon()->size(), QSize(23, 23));
    QCOMPARE(page->searchField()->text(), u"Search"_s);
    QCOMPARE(page->searchField()->height(), 48);

    ProviderContainer& c = m_world->container();
    // The compose button and the search field open different panels, so the second click also has
    // to replace the panel set by the first.
    page->header()->composeButton()->click();
    DesktopProfileInfoPtr panel = c.read(desktopProfileProvider).value();
    QCOMPARE(panel->type, DesktopPanelType::searchUsers);
    QCOMPARE(panel->id, u"search_users"_s);
    QTest::mouseClick(page->searchField(), Qt::LeftButton);
    panel = c.read(desktopProfileProvider).value();
    QCOMPARE(panel->type, DesktopPanelType::search);
    QCOMPARE(panel->id, u"search"_s);

    // Both themes: the compose mark repaints only when its colour changes.
    ComposeOutlineIcon* icon = page->header()->composeIcon();
    // Delivers the paints still pending, so the count taken next is a steady base for the colour
    // change.
    QCoreApplication::processEvents();
    const int lightPaints = icon->paintCount();
    page->header()->setDark(true);
    QCOMPARE(icon->color(), QColor(Qt::white));
    QTRY_VERIFY(icon->paintCount() > lightPaints);  // a new colour is drawn
    const int paints = icon->paintCount();
    // White is already the icon's colour. Running the events afterwards gives an unneeded repaint
    // the chance to happen, and the count shows that there was none.
    icon->setColor(QColor(Qt::white));
    QCoreApplication::processEvents();
    QCOMPARE(icon->paintCount(), paints);
}

void TstChatPageView::clickThatNoControlTakesDropsTheFocus() {
    // A text field outside the page holds the focus, so its loss can only come from the click on
    // the page.
    auto* field = new QLineEdit(&m_world->window());
    m_world->window().layout()->addWidget(field);
    ChatPage* page = m_world->makePage();
    // A widget has the keyboard focus only while its window is active, so without this the wait
    // for hasFocus() could run out.
    m_world->window().activateWindow();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::mouseClick(page->header(), Qt::LeftButton, {}, QPoint(40, 20));
    QVERIFY(!field->hasFocus());
}

void TstChatPageView::rowActionsCallTheToggles() {
    QVERIFY(m_world->signIn(u"ann"_s));
    const qint64 ann = m_world->userId(u"ann"_s);
    const QString team = m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"Team"_s}});
    ChatPage* page = m_world->makePage();
    QTRY_VERIFY(page->rowFor(team));
    // Pairs each menu action with the path it has to post to; %1 is filled with the chat's id.
    const struct {
        SwipeAction action;
        QString path;
    } table[] = {{SwipeAction::pin, u"/api/v1/chat/%1/pin"_s},
                 {SwipeAction::mute, u"/api/v1/chat/%1/mute-chat"_s},
                 {SwipeAction::read, u"/api/v1/chat/%1/toggle-unread"_s}};
    // The row is looked up anew in each pass, because the action before may have changed the chat
    // and so replaced its widget.
    for (const auto& row : table) {
        ChatListItem* item = page->rowFor(team);
        QVERIFY(item);
        QMenu* menu = item->showContextMenu(item->mapToGlobal(QPoint(20, 20)));
        QAction* entry = actionFor(menu, row.action);
        QVERIFY2(entry, qPrintable(row.path));
        // Triggering the entry runs its action without a mouse event. The menu is then closed by
        // hand, so that it is gone before the next pass opens another.
        entry->trigger();
        menu->close();
        // Exactly one request per action. The wait is needed because the post goes out through the
        // event loop.
        QTRY_COMPARE(m_world->count("POST", row.path.arg(team)), 1);
    }
}

void TstChatPageView::deleteSaysDeletedOnlyAfterTheServerAgreed() {
    QVERIFY(m_world->signIn(u"ann"_s));
    const qint64 ann = m_world->userId(u"ann"_s);
    const QString team = m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"Team"_s}});
    ChatPage* page = m_world->makePage();
    QTRY_VERIFY(page->rowFor(team));
    const QString account = m_world->uuidOf(u"ann"_s);
    storeHistory(m_world->container(), account, team);
    // Held before the delete starts. This opens a span between the click and the server's answer
    // in which the page's behaviour can be checked.
    m_world->service().scriptHoldAnswer(u"/api/v1/chat/{id}/hide"_s);
    page->onSwipeAction(page->displayedChats().first(), SwipeAction::delete_);
    // The row is out at once, but nothing is reported before the server answered.
    QVERIFY(!page->rowFor(team));
    // The request has arrived and is unanswered from here until the release. In this span the row
    // is gone, but there is no message yet and the one stored message is still in the database.
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    QCOMPARE(m_world->snackText(), QString());
    QCOMPARE(storedMessages(m_world->container(), account, team), 1);
    m_world->service().releaseHeldAnswers();
    QTRY_COMPARE(m_world->snackText(), u"Deleted"_s);
    // Runs the work that is queued behind the answer before the database is read, so the count
    // shows the state after the clean-up.
    m_world->runQueued();
    QCOMPARE(storedMessages(m_world->container(), account, team), 0);
}

void TstChatPageView::refusedDeleteBringsTheRowBackAndKeepsTheHistory_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("answer");   // the refusal's text; "drop": no answer at all
    QTest::addColumn<QString>("message");  // "": the REST layer's own text for no answer
    QTest::newRow("refused: the server's text")
        << AppLanguage::en << u"hiding is not allowed"_s << u"hiding is not allowed"_s;
    QTest::newRow("refused without a text: the fallback")
        << AppLanguage::en << u""_s << u"Failed to delete chat"_s;
    QTest::newRow("fallback, simplified Chinese") << AppLanguage::zhCN << u""_s << u"删除会话失败"_s;
    QTest::newRow("fallback, traditional Chinese") << AppLanguage::zhTW << u""_s << u"刪除會話失敗"_s;
    // The empty message is a mark for the test, not an expected text: it selects the looser check
    // at the end, which asks only for some message other than "Deleted".
    QTest::newRow("no answer") << AppLanguage::en << u"drop"_s << u""_s;
}

void TstChatPageView::refusedDeleteBringsTheRowBackAndKeepsTheHistory() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    // Set in the provider before the page is made. The fallback text is expected in this language,
    // while a text sent by the server is shown as it came.
    m_world->container().read(languageProvider).setLanguage(language);
    QVERIFY(m_world->signIn(u"ann"_s));
    const qint64 ann = m_world->userId(u"ann"_s);
    m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"First"_s}});
    const QString team = m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"Team"_s}});
    m_world->addChat(2, {{ann, 3}}, QJsonObject{{u"name"_s, u"Last"_s}});
    ChatPage* page = m_world->makePage();
    QTRY_COMPARE(page->displayedChats().size(), 3);
    const qsizetype place = page->list()->indexOfKey(u"chat:"_s + team);
    // The chat must not be at the top. Otherwise a row wrongly put back at the start of the list
    // would look the same as one returned to its place.
    QVERIFY(place > 0);
    const QString account = m_world->uuidOf(u"ann"_s);
    storeHistory(m_world->container(), account, team);
    const QString hide = u"/api/v1/chat/"_s + team + u"/hide"_s;
    // The drop has to be persistent, because the client tries again and a single drop would let
    // the second attempt through. The other data rows get an answer with an error code and the
    // text of the row.
    if (answer == u"drop")
        m_world->service().scriptDrop(hide, testing::Script::kPersistent);
    else
        m_world->service().scriptCode(hide, 4003, answer);
    // Copied before the delete, since the row leaves the displayed chats at once. It is found by
    // id, so the test does not depend on how the three chats are sorted.
    ChatItem chat;
    for (const ChatItem& row : page->displayedChats()) {
        if (row.id == team)
            chat = row;
    }
    page->onSwipeAction(chat, SwipeAction::delete_);
    QVERIFY(!page->rowFor(team));
    // The client's retries of a dropped request wait on the virtual clock.
    QVERIFY(m_world->auth.advanceUntil([&] { return page->rowFor(team) != nullptr; }, 120s));
    // Back where it stood, the refusal told, never "Deleted".
    QCOMPARE(page->list()->indexOfKey(u"chat:"_s + team), place);
    if (message.isEmpty()) {
        QTRY_VERIFY(!m_world->snackText().isEmpty());
        QVERIFY(m_world->snackText() != ChatPage::deletedText(language));
    } else {
        QTRY_COMPARE(m_world->snackText(), message);
    }
    // Gives a wrongly queued removal of the history time to run before the count. Without this the
    // message could still be there merely because nothing had run yet.
    m_world->runQueued();
    QCOMPARE(storedMessages(m_world->container(), account, team), 1);
}

void TstChatPageView::mobileFormShowsTheSamePage() {
    // The form the shell never shows: the same header, body and selection.
    ProbeChatList& list = m_world->probe();
    // The argument false asks for the form that is not the desktop one; the other tests use the
    // default.
    ChatPage* page = m_world->makePage(false);
    QVERIFY(!page->isDesktop());
    ChatListState state = stateOf(true, false, std::nullopt, 2);
    list.put(state);
    QCOMPARE(page->body(), ChatPage::Body::rows);
    QCOMPARE(page->header()->titleText(), u"Chats"_s);
    QCOMPARE(page->searchField()->text(), u"Search"_s);
    QVERIFY(page->rowFor(u"c1"_s));
    // The click sets the same provider as on the desktop, so code that follows the selected chat
    // needs no second path for this form.
    QTest::mouseClick(page->rowFor(u"c1"_s), Qt::LeftButton);
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::optional<QString>(u"c1"_s));
    // A later state still reaches the page after a chat was opened, and the rows give way to the
    // empty body.
    list.put(stateOf(true, false, std::nullopt, 0));
    QCOMPARE(page->body(), ChatPage::Body::empty);
}

ZUVARO_TEST_MAIN(TstChatPageView)

#include "tst_chat_page_view.moc"
