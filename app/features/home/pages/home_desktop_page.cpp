/*
 * Assembles the desktop shell: a navigation rail, a resizable sidebar for the current tab, and a
 * content area with a conversation, a panel, both, or an empty state. Taps, hotkeys and a sign-out
 * write to provider cells for the tab, the chat and the panel; their change signals lead to
 * rebuild(), which reads the cells back and updates the widgets. A pong takes a shorter path and
 * refreshes the connection indicator alone. The sidebar width is kept in the page itself, loaded
 * asynchronously and saved shortly after a drag. The widgets and both watches have to exist before
 * the first rebuild().
 */
#include "app/features/home/pages/home_desktop_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/discover/pages/discover_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/desktop_panel_builder.h"
#include "app/features/home/widgets/home_empty_state.h"
#include "app/features/home/widgets/keyed_view.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/moments/pages/moments_page.h"
#include "app/features/portal/pages/custom_portal_page.h"
#include "app/features/settings/pages/settings_page.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Makes a one pixel wide separator that fills itself from its palette. It has no divider colour
// yet: paintLine() sets that, and has to run again whenever the theme changes.
QWidget* line(QWidget* parent, const QString& name) {
    auto* divider = new QWidget(parent);
    divider->setObjectName(name);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    return divider;
}

// Sets the palette of the line alone. Palette changes travel from parent to child, so this does
// not come back to the page's changeEvent() as another change.
void paintLine(QWidget* divider) {
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, AppColors::dividerFor(divider));
    divider->setPalette(palette);
}

}  // namespace

HomeDesktopPage::HomeDesktopPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container) {
    setObjectName(u"HomeDesktopPage"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* rail = new QWidget(this);
    rail->setObjectName(u"home_rail"_s);
    rail->setFixedWidth(kRailWidth);
    buildRail(rail);
    row->addWidget(rail);

    // Everything beside the rail: the area the shell shows its pages in, and where snack bars lie.
    auto* pages = new QWidget(this);
    pages->setObjectName(u"home_pages"_s);
    SnackBarHost::markPageArea(pages);
    auto* pagesRow = new QHBoxLayout(pages);
    pagesRow->setContentsMargins(0, 0, 0, 0);
    pagesRow->setSpacing(0);
    row->addWidget(pages, 1);

    m_sidebar = new KeyedView(pages);
    m_sidebar->setObjectName(u"home_sidebar"_s);
    pagesRow->addWidget(m_sidebar);

    m_divider = line(pages, u"home_sidebar_divider"_s);
    m_divider->setCursor(Qt::SplitHCursor);
    // The divider is a plain widget without mouse handling of its own; eventFilter() turns its
    // mouse events into a sidebar drag.
    m_divider->installEventFilter(this);
    pagesRow->addWidget(m_divider);

    auto* content = new QWidget(pages);
    content->setObjectName(u"home_content"_s);
    auto* contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    m_conversation = new KeyedView(content);
    m_conversation->setObjectName(u"home_conversation"_s);
    m_contentDivider = line(content, u"home_panel_divider"_s);
    m_panel = new KeyedView(content);
    m_panel->setObjectName(u"home_panel"_s);
    m_empty = new KeyedView(content);
    m_empty->setObjectName(u"home_empty_state"_s);
    // The conversation, the panel and the empty state share the row with equal stretch.
    // buildContent() hides those not in use, and hidden widgets take no space in a layout, so a
    // single visible one fills the area.
    contentRow->addWidget(m_conversation, 1);
    contentRow->addWidget(m_contentDivider);
    contentRow->addWidget(m_panel, 1);
    contentRow->addWidget(m_empty, 1);
    pagesRow->addWidget(content, 1);
    paintLine(m_divider);
    paintLine(m_contentDivider);
    // The palette change reaches the shell before the new theme is marked on the application:
    // the lines are painted again once it is.
    new ThemeFollower(this, [this] {
        paintLine(m_divider);
        paintLine(m_contentDivider);
    });

    // The realtime service exists from here on; its state drives the indicator.
    WebSocketService& realtime = container.read(webSocketServiceProvider);
    connect(&realtime, &NotifierBase::stateChanged, this, &HomeDesktopPage::rebuild);
    // The service takes the latency from a pong after its handlers ran: read it on the next turn.
    m_realtime = &realtime;
    // The service holds the handler, so it captures a guarded pointer instead of `this`. The
    // registration is kept in a member and given up in the destructor.
    const QPointer<HomeDesktopPage> page(this);
    m_pongRegistration = realtime.registerHandler(u"pong"_s, [page](const QJsonObject&) {
        if (!page)
            return;
        QMetaObject::invokeMethod(
            page.data(),
            [page] {
                if (page)
                    page->updateConnectionIndicator();
            },
            Qt::QueuedConnection);
    });
    AuthService& auth = container.read(authServiceProvider);
    connect(&auth, &NotifierBase::stateChanged, this, &HomeDesktopPage::onAuthState);
    // These cells share one slot because rebuild() reads everything afresh and does not need to
    // know which of them changed.
    for (NotifierBase* cell : std::initializer_list<NotifierBase*>{
             &container.read(selectedChatIdProvider), &container.read(desktopNavIndexProvider),
             &container.read(desktopProfileProvider), &container.read(selectedChatInfoProvider),
             &container.read(languageProvider)}) {
        connect(cell, &NotifierBase::stateChanged, this, &HomeDesktopPage::rebuild);
    }
    // The chat list is made anew for each signed-in account, often just after this shell was
    // built at the sign-in: the rail's badge follows the list of whoever is signed in now.
    m_chatList = std::make_unique<NotifierWatch<ChatListNotifier>>(container, chatListProvider, this,
                                                                   [this] { rebuild(); });
    m_settings = std::make_unique<NotifierWatch<SystemSettingsNotifier>>(container, systemSettingsProvider,
                                                                         this, [this] { rebuild(); });

    // Applies the width the page starts with, so the first layout does not wait for the stored
    // one. loadSidebarWidth() replaces it when the value arrives.
    applySidebarWidth();
    rebuild();
    fireAndForget(loadSidebarWidth());
    setupHotkeyCallbacks();
}

HomeDesktopPage::~HomeDesktopPage() {
    // A width dragged within the last 500 ms is not saved.
    m_saveTimer.reset();
    cleanupHotkeyCallbacks();
    m_pongRegistration.reset();
}

// Refreshes only the indicator, so that a pong does not run the whole of rebuildNow() for a new
// latency figure.
void HomeDesktopPage::updateConnectionIndicator() {
    if (!m_realtime)
        return;
    m_indicator->setState(m_realtime->state() == WSConnectionState::connected, m_realtime->latencyMs(),
                          m_container.read(languageProvider).state());
}

// Creates the rail's widgets without texts, badges or active marks; rebuildNow() fills those in,
// so a language or account change needs no new widgets.
void HomeDesktopPage::buildRail(QWidget* rail) {
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(8, 12, 8, 16);
    column->setSpacing(0);
    m_railAvatarRing = new QWidget(rail);
    m_railAvatarRing->setObjectName(u"rail_avatar_ring"_s);
    m_railAvatarRing->setFixedSize(40, 40);
    m_railAvatarRing->setCursor(Qt::PointingHandCursor);
    m_railAvatarRing->installEventFilter(this);
    // Gives assistive technology the same action that eventFilter() performs for a mouse release
    // on the ring.
    setAccessibleTap(m_railAvatarRing, [this] { switchNavIndex(kNavSettings); });
    m_railAvatar =
        new AvatarWidget(QString(), std::nullopt, std::nullopt, 36, std::nullopt, true, m_railAvatarRing);
    // Lets mouse events pass through to the ring, which is the widget being watched. Without it
    // the avatar would receive the clicks, as it covers all of the ring but its border.
    m_railAvatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centres the 36 pixel avatar in the 40 pixel ring, which leaves 2 pixels on each side for the
    // border drawn in rebuildNow().
    m_railAvatar->move(2, 2);
    column->addWidget(m_railAvatarRing, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_chatsItem = new NavRailItem(QString(),
                                  {u"assets/icons/tab_chat.png"_s, u"assets/icons/tab_chat_active.png"_s,
                                   std::nullopt, std::nullopt, QString()},
                                  rail);
    m_chatsItem->setObjectName(u"rail_chats"_s);
    m_contactsItem =
        new NavRailItem(QString(),
                        {u"assets/icons/tab_contacts.png"_s, u"assets/icons/tab_contacts_active.png"_s,
                         std::nullopt, std::nullopt, QString()},
                        rail);
    m_contactsItem->setObjectName(u"rail_contacts"_s);
    m_discoverItem = new NavRailItem(
        QString(), {QString(), QString(), HomeIcon::compass, HomeIcon::compassFilled, QString()}, rail);
    m_discoverItem->setObjectName(u"rail_discover"_s);
    m_portalItem = new NavRailItem(
        QString(), {QString(), QString(), HomeIcon::globe, HomeIcon::globeFilled, QString()}, rail);
    m_portalItem->setObjectName(u"rail_portal"_s);
    // Made in the order they are shown: accessibility lists a widget's children in that order.
    m_indicator = new ConnectionIndicator(rail);
    m_walletItem = new NavRailItem(
        QString(), {QString(), QString(), HomeIcon::wallet, HomeIcon::walletFilled, QString()}, rail);
    m_walletItem->setObjectName(u"rail_wallet"_s);
    m_meItem = new NavRailItem(QString(),
                               {u"assets/icons/tab_settings.png"_s, u"assets/icons/tab_settings_active.png"_s,
                                std::nullopt, std::nullopt, QString()},
                               rail);
    m_meItem->setObjectName(u"rail_me"_s);
    column->addWidget(m_chatsItem, 0, Qt::AlignHCenter);
    column->addWidget(m_contactsItem, 0, Qt::AlignHCenter);
    column->addWidget(m_discoverItem, 0, Qt::AlignHCenter);
    column->addWidget(m_portalItem, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(m_indicator, 0, Qt::AlignHCenter);
    column->addWidget(m_walletItem, 0, Qt::AlignHCenter);
    column->addWidget(m_meItem, 0, Qt::AlignHCenter);
    connect(m_chatsItem, &NavRailItem::tapped, this, [this] { switchNavIndex(kNavChats); });
    connect(m_contactsItem, &NavRailItem::tapped, this, [this] { switchNavIndex(kNavContacts); });
    connect(m_discoverItem, &NavRailItem::tapped, this, [this] { switchNavIndex(kNavDiscover); });
    connect(m_portalItem, &NavRailItem::tapped, this, [this] { switchNavIndex(kNavPortal); });
    // The wallet is a pushed route and not a navigation index, so unlike its neighbours it does
    // not go through switchNavIndex() and is never marked active.
    connect(m_walletItem, &NavRailItem::tapped, this, &HomeDesktopPage::openWallet);
    connect(m_meItem, &NavRailItem::tapped, this, [this] { switchNavIndex(kNavSettings); });
}

// Guards against re-entry. Building a page can change a provider this shell listens to, which
// calls rebuild() again from inside rebuildNow(). The inner call only sets the dirty flag and
// returns, and the outer loop then makes another full pass, so several changes during one pass
// cost one extra pass. A state that changed on each pass would keep the loop running, so what
// rebuildNow() triggers has to settle.
void HomeDesktopPage::rebuild() {
    if (m_rebuilding) {
        m_dirty = true;
        return;
    }
    m_rebuilding = true;
    do {
        m_dirty = false;
        rebuildNow();
    } while (m_dirty);
    m_rebuilding = false;
}

// Brings the widgets in line with the providers, reading current values rather than taking any
// from the signal that led here. It may run many times for one user action, so it must not add
// widgets or connections of its own.
void HomeDesktopPage::rebuildNow() {
    const AppLanguage language = m_container.read(languageProvider).state();
    const AppLocalizations texts(language);
    const std::optional<QString> chatId = m_container.read(selectedChatIdProvider).value();
    const int navIndex = m_container.read(desktopNavIndexProvider).value();
    const std::optional<SystemSettings>& settings = m_settings->get().state().settings;
    const bool portal = settings && settings->hasCustomPortal();
    // A custom title counts only if something other than white space is left; otherwise the tab
    // has its standard localised name.
    const QString portalTitle = settings && !settings->customPortalTitle().trimmed().isEmpty()
                                    ? settings->portalTitle(language)
                                    : texts.get(u"tab_portal");

    // Leaves the portal tab when no portal is configured. Settings that have not arrived yet are
    // not taken as "no portal", so a selected portal tab survives the loading. The switch is
    // queued because it writes cells this pass is still reading, and the flag keeps repeated
    // passes from queueing it twice. The index is read again when the call runs, since the user
    // may have chosen another tab by then.
    if (settings && !portal && navIndex == kNavPortal && !m_portalFallbackScheduled) {
        m_portalFallbackScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_portalFallbackScheduled = false;
                if (m_container.read(desktopNavIndexProvider).value() == kNavPortal) {
                    switchNavIndex(kNavSettings);
                }
            },
            Qt::QueuedConnection);
    }

    // The rail.
    const AuthState& auth = m_container.read(authServiceProvider).state();
    m_railAvatarRing->setVisible(auth.user.has_value());
    if (auth.user) {
        m_railAvatar->setName(auth.user->nickname);
        m_railAvatar->setAvatar(auth.user->avatar);
        m_railAvatar->setUserId(auth.user->id);
        m_railAvatarRing->setToolTip(auth.user->nickname);
        // Named by the user, described by the tab it opens.
        m_railAvatarRing->setAccessibleName(auth.user->nickname);
        m_railAvatarRing->setAccessibleDescription(texts.tabMe());
        // The border is transparent when settings are not open, so only its colour changes. The
        // radius of 20 is half the ring's 40 pixels, which makes it a circle, and the selector by
        // object name keeps the border off the avatar inside.
        const QColor ring = navIndex == kNavSettings ? AppColors::primaryFor(this) : QColor(Qt::transparent);
        m_railAvatarRing->setStyleSheet(
            u"QWidget#rail_avatar_ring { border: 2px solid %1; border-radius: 20px; }"_s.arg(
                ring.name(QColor::HexArgb)));
    }
    m_chatsItem->setLabel(texts.get(u"tab_chat"));
    m_chatsItem->setBadge(unreadChatCount());
    m_chatsItem->setActive(navIndex == kNavChats);
    m_contactsItem->setLabel(texts.get(u"tab_contacts"));
    m_contactsItem->setActive(navIndex == kNavContacts);
    // Discover and the wallet are there for whoever is signed in.
    const bool signedIn = auth.user.has_value();
    m_discoverItem->setVisible(signedIn);
    m_discoverItem->setLabel(texts.get(u"tab_discover"));
    m_discoverItem->setActive(navIndex == kNavDiscover);
    m_walletItem->setVisible(signedIn);
    m_walletItem->setLabel(pickTextForCode(appLanguageCode(language), u"Wallet"_s, u"钱包"_s, u"錢包"_s));
    m_portalItem->setVisible(portal);
    // `portal` is true only when settings hold a value, so reading them here without another check
    // is valid. A hidden item simply keeps its old label and icon.
    if (portal) {
        m_portalItem->setLabel(portalTitle);
        m_portalItem->setImageUrl(settings->portalIconUrl().value_or(QString()));
        m_portalItem->setActive(navIndex == kNavPortal);
    }
    m_meItem->setLabel(texts.tabMe());
    m_meItem->setActive(navIndex == kNavSettings);
    const WebSocketService& realtime = m_container.read(webSocketServiceProvider);
    m_indicator->setState(realtime.state() == WSConnectionState::connected, realtime.latencyMs(), language);

    buildSidebar(navIndex, portal);
    buildContent(chatId, navIndex, language);
}

// Chooses a key and a matching builder for the tab. The builders capture a pointer to the
// container and not the page, so the container has to outlive any use of them.
void HomeDesktopPage::buildSidebar(int navIndex, bool portal) {
    ProviderContainer* c = &m_container;
    QString key;
    KeyedView::Build build;
    switch (navIndex) {
        case kNavContacts:
            key = u"sidebar_contacts"_s;
            build = [c]() -> QWidget* { return new ContactsPage(*c, true); };
            break;
        case kNavPortal:
            if (portal) {
                key = u"sidebar_portal"_s;
                build = [c]() -> QWidget* { return new CustomPortalPage(*c, true); };
            } else {
                // Without a portal this tab uses the settings key. When the queued fallback in
                // rebuildNow() then switches to the settings index, it asks for the same key
                // again.
                key = u"sidebar_settings"_s;
                build = [c]() -> QWidget* { return new SettingsPage(*c, true); };
            }
            break;
        case kNavDiscover:
            key = u"sidebar_discover"_s;
            build = [c]() -> QWidget* { return new DiscoverPage(*c, true); };
            break;
        case kNavMoments:
            key = u"sidebar_moments"_s;
            build = [c]() -> QWidget* { return new MomentsPage(*c, true, false); };
            break;
        case kNavSettings:
            key = u"sidebar_settings"_s;
            build = [c]() -> QWidget* { return new SettingsPage(*c, true); };
            break;
        // Covers the chats tab as well as any index without a case of its own.
        default:
            key = u"sidebar_chats"_s;
            build = [c]() -> QWidget* { return new ChatPage(*c, true); };
            break;
    }
    m_sidebar->show(key, build);
}

// Two independent questions decide the mode: whether a panel is open and whether a chat is shown.
// Both give the conversation with the panel beside it, one gives that one alone, and neither gives
// the empty state. With a chat selected, a panel open and the settings tab active, for instance,
// the chat does not count as shown and the panel stands alone.
void HomeDesktopPage::buildContent(const std::optional<QString>& chatId, int navIndex, AppLanguage language) {
    const DesktopProfileInfoPtr profile = m_container.read(desktopProfileProvider).value();
    const bool panelOpen = profile && profile->isOpen();
    const AuthState& auth = m_container.read(authServiceProvider).state();
    const QString uuid = auth.user ? auth.user->uuid : QString();
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const bool chatShown = chatId && (navIndex == kNavChats || navIndex == kNavContacts);

    if (panelOpen) {
        const DesktopPanelView view = buildProfilePanel(m_container, *profile, language, dark);
        // Escape closes each panel as its back arrow does.
        ProviderContainer* c = &m_container;
        // Wraps the panel's own builder so that the Escape handling is attached once to each panel
        // made, not again on each rebuild. The builder is copied into the closure because `view`
        // is a local of this block.
        const auto build = [c, make = view.build]() -> QWidget* {
            QWidget* panel = make();
            closeOnEscape(panel, [c] { c->read(desktopProfileProvider).set(noDesktopPanel()); });
            return panel;
        };
        m_panel->show(view.identityKey, build, view.update);
    } else {
        m_panel->clear();
    }

    if (chatShown) {
        // The info is kept in a separate cell from the id and may be null. The page is then opened
        // with an empty name, no avatar and the private chat type.
        const SelectedChatInfoPtr info = m_container.read(selectedChatInfoProvider).value();
        const QString name = info ? info->name : QString();
        const std::optional<QString> avatar = info ? info->avatar : std::nullopt;
        const ChatType type = info ? info->chatType : ChatType::private_;
        const QString id = *chatId;
        // Holds the account as well as the chat, for example "chat_42_u7" for chat 42 and the user
        // uuid "u7". The same chat under another account therefore has a different key.
        const QString key = u"chat_"_s + id + u"_"_s + uuid;
        ProviderContainer* c = &m_container;
        m_conversation->show(
            key,
            [c, id, name, avatar, type, key]() -> QWidget* {
                return new ChatDetailPage(*c, id, name, avatar, type, std::nullopt, true, std::nullopt, key);
            },
            [name, avatar, type](QWidget* view) {
                // Name, avatar and type are not in the key, so a change to them has to reach a
                // page that is already open this way. The cast gives null for a widget of another
                // type, which is then left alone.
                if (auto* page = qobject_cast<ChatDetailPage*>(view)) {
                    page->updateArguments(name, avatar, type, std::nullopt, std::nullopt);
                }
            });
        m_mode = panelOpen ? ContentMode::conversationWithPanel : ContentMode::conversation;
    } else {
        m_conversation->clear();
        m_mode = panelOpen ? ContentMode::panel : ContentMode::emptyState;
    }

    if (m_mode == ContentMode::emptyState) {
        // The tab and the language are both in the key because the empty state receives them only
        // through its constructor; a change to either gives a different key.
        const QString key = u"empty_"_s + QString::number(navIndex) + u"_"_s + appLanguageCode(language);
        m_empty->show(key,
                      [navIndex, language]() -> QWidget* { return new HomeEmptyState(navIndex, language); });
    } else {
        m_empty->clear();
    }

    m_conversation->setVisible(chatShown);
    m_contentDivider->setVisible(m_mode == ContentMode::conversationWithPanel);
    m_panel->setVisible(panelOpen);
    m_empty->setVisible(m_mode == ContentMode::emptyState);
    // Beside a conversation the panel has a fixed width. setFixedWidth() sets both the minimum and
    // the maximum, so both have to be lifted again before a panel on its own can fill the content
    // area.
    if (m_mode == ContentMode::conversationWithPanel) {
        m_panel->setFixedWidth(kPanelWidth);
    } else {
        m_panel->setMinimumWidth(0);
        m_panel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// A real change of tab closes the panel and deselects the chat before the new index is set.
// Choosing the current tab again leaves both as they are.
void HomeDesktopPage::switchNavIndex(int index) {
    DesktopNavIndexCell& nav = m_container.read(desktopNavIndexProvider);
    if (index != nav.value()) {
        m_container.read(desktopProfileProvider).set(noDesktopPanel());
        m_container.read(selectedChatIdProvider).set(std::nullopt);
    }
    nav.set(index);
}

void HomeDesktopPage::openWallet() {
    // The wallet's own screens are pushed over it; none of them is a tab of the shell.
    m_container.read(appRouterProvider).push(u"/wallet"_s);
}

// The order matters: switchNavIndex() closes the panel when the tab changes, so opening the search
// panel first would lose it again.
void HomeDesktopPage::handleNewChat() {
    switchNavIndex(kNavContacts);
    m_container.read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
}

// Leaves the tab and the selected chat alone, so the search panel can open beside a conversation.
void HomeDesktopPage::handleSearch() {
    m_container.read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::search, u"search"_s));
}

void HomeDesktopPage::navigateToNextChat() {
    moveAlongList(1);
}

void HomeDesktopPage::navigateToPrevChat() {
    moveAlongList(-1);
}

// Selects the neighbour in the combined chat list and wraps at both ends. With three chats, a step
// forward from position 2 goes to 0 and a step back from 0 goes to 2. An empty list changes
// nothing. The list is a local copy, so the reference taken from it below stays valid even if
// setting the cells leads to changes in the provider's list.
void HomeDesktopPage::moveAlongList(int step) {
    const QList<ChatItem> chats = m_chatList->get().state().allChats();
    if (chats.isEmpty()) {
        return;
    }
    const std::optional<QString> selected = m_container.read(selectedChatIdProvider).value();
    // -1 stands for no selection and also for a selected chat that is not in the list. A step
    // forward then starts at the first chat, a step back at the last.
    qsizetype position = -1;
    if (selected) {
        const auto it = std::find_if(chats.cbegin(), chats.cend(),
                                     [&selected](const ChatItem& chat) { return chat.id == *selected; });
        position = it == chats.cend() ? -1 : it - chats.cbegin();
    }
    qsizetype target = 0;
    if (step > 0) {
        target = position < 0 || position + 1 >= chats.size() ? 0 : position + 1;
    } else {
        target = position <= 0 ? chats.size() - 1 : position - 1;
    }
    const ChatItem& chat = chats.at(target);
    // Both cells have to be written: buildContent() takes the page's key from the id, but the
    // name, avatar and type from the info.
    m_container.read(selectedChatIdProvider).set(chat.id);
    m_container.read(selectedChatInfoProvider)
        .set(makeSelectedChatInfo(chat.id, chat.name, chat.avatar, chatTypeOf(chat.type)));
}

// Clears the id, the info and any open panel but keeps the tab, so the content area falls back to
// that tab's empty state.
void HomeDesktopPage::closeCurrentChat() {
    m_container.read(selectedChatIdProvider).set(std::nullopt);
    m_container.read(selectedChatInfoProvider).set(nullptr);
    m_container.read(desktopProfileProvider).set(noDesktopPanel());
}

// Adds up the pinned and the regular chats for the rail's badge. Counts of zero or less are
// skipped, so a negative one cannot lower the total: 3, -1 and 5 give 8.
int HomeDesktopPage::unreadChatCount() const {
    const ChatListState& state = m_chatList->get().state();
    int total = 0;
    for (const QList<ChatItem>* list : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem& chat : *list) {
            if (chat.unreadCount > 0) {
                total += chat.unreadCount;
            }
        }
    }
    return total;
}

// Only the unauthenticated status resets the shell, so that the next account does not start with
// the previous one's chat or panel. Other changes, such as a new nickname, just redraw with the
// selection kept.
void HomeDesktopPage::onAuthState() {
    if (m_container.read(authServiceProvider).state().status == AuthStatus::unauthenticated) {
        m_container.read(selectedChatIdProvider).set(std::nullopt);
        m_container.read(selectedChatInfoProvider).set(nullptr);
        m_container.read(desktopProfileProvider).set(noDesktopPanel());
        m_container.read(desktopNavIndexProvider).set(kNavChats);
    }
    rebuild();
}

// Takes the movement since the last mouse event, not since the press. Movement beyond a limit is
// dropped: after pulling 50 pixels past the maximum, moving 10 back narrows the sidebar by 10 at
// once.
void HomeDesktopPage::dragSidebarBy(double dx) {
    m_sidebarWidth = std::clamp(m_sidebarWidth + dx, kMinSidebarWidth, kMaxSidebarWidth);
    applySidebarWidth();
}

// Delays the save until 500 ms after the last release. The timer is made on first use and started
// anew by each drag, and it reads the width when it fires, so two quick drags lead to one save of
// the final width.
void HomeDesktopPage::endSidebarDrag() {
    if (!m_saveTimer) {
        m_saveTimer = std::make_unique<ClockTimer>();
        m_saveTimer->setSingleShot(true);
        connect(m_saveTimer.get(), &ClockTimer::timeout, this, [this] {
            fireAndForget(m_container.read(windowServiceProvider).saveSidebarWidth(m_sidebarWidth));
        });
    }
    m_saveTimer->start(std::chrono::milliseconds(500));
}

// The fraction is cut off only for the widget and stays in the member, so slow drags made of parts
// of a pixel still add up: from 300.4, two steps of 0.4 give 301.2 and move the edge to 301.
void HomeDesktopPage::applySidebarWidth() {
    m_sidebar->setFixedWidth(int(m_sidebarWidth));
}

QCoro::Task<void> HomeDesktopPage::loadSidebarWidth() {
    // The page can be destroyed while the width is being fetched. After the co_await, members are
    // reached only through this guarded pointer, once it has been checked.
    const QPointer<HomeDesktopPage> self(this);
    const double width = co_await m_container.read(windowServiceProvider).getSidebarWidth();
    if (self) {
        self->m_sidebarWidth = width;
        self->applySidebarWidth();
    }
}

// Handles the divider drag and the click on the avatar ring. m_dragX holds the last mouse position
// and exists only during a drag, so moves without a press on the divider are passed on. Events
// used here return true and go no further.
bool HomeDesktopPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_divider) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) {
                    // Global coordinates are needed because the divider moves along with the
                    // sidebar; positions relative to it would shift under the mouse during the
                    // drag.
                    m_dragX = mouse->globalPosition().x();
                    return true;
                }
                break;
            }
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (m_dragX) {
                    const double x = mouse->globalPosition().x();
                    dragSidebarBy(x - *m_dragX);
                    // Moves the reference point on, as dragSidebarBy() expects steps. Keeping the
                    // press position would add the same distance again on each event.
                    m_dragX = x;
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonRelease:
                if (m_dragX) {
                    m_dragX.reset();
                    endSidebarDrag();
                    return true;
                }
                break;
            default:
                break;
        }
    } else if (watched == m_railAvatarRing && event->type() == QEvent::MouseButtonRelease) {
        switchNavIndex(kNavSettings);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Repaints the separators, whose colour is set explicitly in their palettes and so does not follow
// the page's. The check covers events that come before the lines have been made.
void HomeDesktopPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_divider) {
        paintLine(m_divider);
        paintLine(m_contentDivider);
    }
}

// Points the hotkey service's callbacks at this page. The service keeps them, so each one checks a
// guarded pointer and does nothing once the page is gone; the destructor also clears them.
void HomeDesktopPage::setupHotkeyCallbacks() {
    HotkeyService& hotkeys = m_container.read(hotkeyServiceProvider);
    const QPointer<HomeDesktopPage> self(this);
    hotkeys.onNewChat = [self] {
        if (self)
            self->handleNewChat();
    };
    hotkeys.onSearch = [self] {
        if (self)
            self->handleSearch();
    };
    hotkeys.onSettings = [self] {
        if (self)
            self->switchNavIndex(kNavSettings);
    };
    hotkeys.onNextChat = [self] {
        if (self)
            self->navigateToNextChat();
    };
    hotkeys.onPrevChat = [self] {
        if (self)
            self->navigateToPrevChat();
    };
    hotkeys.onCloseChat = [self] {
        if (self)
            self->closeCurrentChat();
    };
}

void HomeDesktopPage::cleanupHotkeyCallbacks() {
    // The shell may go after its container's services (a test's), never building them anew.
    if (m_container.exists(hotkeyServiceProvider))
        m_container.read(hotkeyServiceProvider).clearCallbacks();
}

}  // namespace zuvaro::app

#include "moc_home_desktop_page.cpp"
