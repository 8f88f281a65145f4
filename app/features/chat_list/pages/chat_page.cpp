/*
 * Shows the chat list under a header and a search field, and keeps it in step with the providers
 * it watches. Notifications are compared with copies of the last shown state, and the difference
 * decides between new header texts, a new row list through refreshRows, or a cheap change of the
 * built rows in updateRowsInPlace. refreshRows describes rows by key and revision, and the lazy
 * list calls buildRow with a key when it needs the widget. Loading starts once, after the first
 * show and only when signed in. The network steps are coroutines that check after waiting that the
 * page still exists.
 */
#include "app/features/chat_list/pages/chat_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat_list/pages/chat_page_header.h"
#include "app/features/chat_list/pages/chat_page_states.h"
#include "app/features/chat_list/pages/create_chat_menu.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

std::optional<QString> trimmedError(const std::optional<QString>& error) {
    // A blank error counts as none, so it brings up neither the error state nor the banner.
    if (!error)
        return std::nullopt;
    const QString trimmed = error->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QSet<QString> toSet(const std::optional<QStringList>& ids) {
    // No list gives an empty set, and then no chat is marked official.
    if (!ids)
        return {};
    return QSet<QString>(ids->cbegin(), ids->cend());
}

// Keeps chat keys apart from the fixed keys such as "error", "banner" and "end", whatever a chat's
// id is.
const QString kChatKeyPrefix = u"chat:"_s;

}  // namespace

ChatPage::ChatPage(ProviderContainer& container, bool isDesktop, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_isDesktop(isDesktop)
    , m_chatList(container, chatListProvider, this, [this] { onChatListNotified(); })
    , m_contacts(container.watch(contactListProvider))
    , m_language(container.watch(languageProvider))
    , m_officialUsers(container.watch(officialUsersProvider))
    , m_officialChats(container.watch(officialChatsProvider))
    , m_selectedChatId(container.watch(selectedChatIdProvider)) {
    setObjectName(u"ChatPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ui_.header = new ChatPageHeader(this);
    column->addWidget(ui_.header);
    connect(ui_.header, &ChatPageHeader::createPressed, this, [this] { openCreateMenu(true); });
    connect(ui_.header, &ChatPageHeader::composePressed, this, [this] {
        GlobalHaptics::selection();
        openUserSearchPanel();
    });

    ui_.search = new ChatSearchField(this);
    column->addWidget(ui_.search);
    connect(ui_.search, &ChatSearchField::tapped, this, &ChatPage::openSearchPanel);

    ui_.list = new LazyListView(kCacheExtent, this);
    ui_.list->setObjectName(u"ChatList"_s);
    setAccessibleNameTexts(ui_.list, u"Chats"_s, u"聊天"_s, u"聊天"_s);
    // The list is looked up when the user pulls, so a pull after an account change refreshes the
    // list of that moment.
    ui_.refresh = new FancyRefreshIndicator(
        ui_.list, [this] { return m_chatList->refresh(); }, kRefreshIndicatorTop, this);
    column->addWidget(ui_.refresh, 1);

    // A language change alters no chat data, so the rows would count as unchanged; the forced
    // refresh gives each one a new revision.
    connect(&m_language.get(), &NotifierBase::stateChanged, this, [this] {
        applyTexts();
        refreshRows(true);
    });
    connect(&m_officialUsers.get(), &NotifierBase::stateChanged, this, &ChatPage::onSettingsChanged);
    connect(&m_officialChats.get(), &NotifierBase::stateChanged, this, &ChatPage::onSettingsChanged);
    // Choosing another chat changes only the highlight, which needs no new rows.
    connect(&m_selectedChatId.get(), &NotifierBase::stateChanged, this, [this] {
        m_openChatId = m_selectedChatId->value();
        updateRowsInPlace();
    });
    // Observes the lifecycle for as long as the page exists.
    connect(&m_container.read(appLifecycleProvider), &AppLifecycle::stateChanged, this,
            &ChatPage::onLifecycle);

    // The signals report later changes only, so the current state is taken over here by hand.
    // m_shownChatList has to be set before any notification, or the first one would pass for an
    // account change. onChatListChanged comes before applyTexts so that the title knows about a
    // load in progress.
    m_openChatId = m_selectedChatId->value();
    m_officialUserSet = toSet(m_officialUsers->state().ids);
    m_officialChatSet = toSet(m_officialChats->state().ids);
    m_shownChatList = &m_chatList.get();
    onChatListChanged();
    applyTexts();
    refreshRows(true);
}

ChatPage::~ChatPage() = default;

QString ChatPage::searchText(AppLanguage language) {
    return pickText(language, u"Search"_s, u"搜索"_s, u"搜尋"_s);
}

QString ChatPage::loadFailedText(AppLanguage language) {
    return pickText(language, u"Failed to load chats"_s, u"会话加载失败"_s, u"會話載入失敗"_s);
}

QString ChatPage::retryText(AppLanguage language) {
    return pickText(language, u"Retry"_s, u"重试"_s, u"重試"_s);
}

QString ChatPage::deletedText(AppLanguage language) {
    return pickText(language, u"Deleted"_s, u"已删除"_s, u"已刪除"_s);
}

// ---- start-up and lifecycle ----

void ChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes each time the page is shown again; the start-up must run for the first
    // one only.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    const QPointer<ChatPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->startUp();
        },
        Qt::QueuedConnection);
}

bool ChatPage::isAuthenticated() const {
    // Asked anew at each call and not watched, so the answer is the sign-in state of that moment.
    return m_container.read(authServiceProvider).state().status == AuthStatus::authenticated;
}

void ChatPage::startUp() {
    // Signed out now: nothing is scheduled and nothing is retried later.
    if (!isAuthenticated())
        return;
    // Remembered for onChatListNotified, which loads a replaced list only on a page that began
    // signed in.
    m_startedSignedIn = true;
    fireAndForget(m_chatList->initialize());
    // Both counted from the first frame; a page that is gone by then runs neither.
    ClockTimer::singleShot(kContactsDelay, this, [this] { fireAndForget(m_contacts->initialize()); });
    ClockTimer::singleShot(kOfficialSyncDelay, this, [this] { fireAndForget(officialContactsStep()); });
}

QCoro::Task<void> ChatPage::officialContactsStep() {
    // The page may be destroyed while this coroutine waits. The guard lives in the coroutine's own
    // frame, so it can still be tested then, and no member may be used after a co_await before
    // that test.
    const QPointer<ChatPage> self(this);
    SystemSettingsService& service = m_container.read(systemSettingsServiceProvider);
    SystemSettings settings;
    try {
        settings = co_await service.getSettings(true);
    } catch (const std::exception& error) {
        debugPrint(QString(u"[ChatPage] Load settings before official sync failed: "_s +
                           QString::fromUtf8(error.what())));
        // Without the settings it is unknown whether official accounts are to be followed, so the
        // step ends and adds nothing.
        co_return;
    } catch (...) {
        debugPrint(u"[ChatPage] Load settings before official sync failed: unknown error"_s);
        co_return;
    }
    if (!self || !settings.newUserFollowOfficial())
        co_return;
    // The contact list is loaded again only if the sync added someone; 0 leaves it alone.
    const qint64 added = co_await service.syncOfficialContacts();
    if (!self || added <= 0)
        co_return;
    // Read now: the contact list may have been made anew while the sync ran.
    fireAndForget(m_contacts->loadFromServer(false));
}

void ChatPage::onLifecycle(AppLifecycleState state) {
    // Only the return to the foreground refreshes, and only for a signed-in user. The silent
    // variants drive the title through isSilentLoading and leave the rows in place.
    if (state != AppLifecycleState::resumed || !isAuthenticated())
        return;
    fireAndForget(m_chatList->silentRefresh());
    fireAndForget(m_contacts->silentRefresh());
}

// ---- state ----

void ChatPage::onChatListNotified() {
    // The notifier's address tells a change within one list from a replaced list.
    ChatListNotifier* current = &m_chatList.get();
    if (current == m_shownChatList) {
        onChatListChanged();
        return;
    }
    // Another account's list (or the signed-out one): its state replaces everything shown, and
    // every row is built again from it.
    m_shownChatList = current;
    // The comparison first updates the stored copies. It may find the new list equal to the old
    // one and leave the rows alone, so the forced refresh after it is needed to build them for the
    // new account.
    onChatListChanged();
    refreshRows(true);
    // A page that started signed in loads the list of the account signed in now (once per
    // list: initialize does nothing for a list that is loaded or loading).
    if (m_startedSignedIn && isAuthenticated())
        fireAndForget(m_chatList->initialize());
}

void ChatPage::onChatListChanged() {
    const ChatListState& state = m_chatList->state();
    // The changes are collected first and acted on at the end, so one notification with several
    // changes builds the row list once.
    bool titleChanged = false;
    bool bodyChanged = false;
    if (state.isLoading != m_loading || state.isSilentLoading != m_silentLoading) {
        titleChanged = true;
        // This must compare before the next line overwrites m_loading. A silent load touches the
        // title only; the body depends on isLoading alone.
        bodyChanged = state.isLoading != m_loading;
        m_loading = state.isLoading;
        m_silentLoading = state.isSilentLoading;
    }
    if (state.isInitialized != m_initialized) {
        m_initialized = state.isInitialized;
        bodyChanged = true;
    }
    const std::optional<QString> error = trimmedError(state.error);
    if (error != m_error) {
        m_error = error;
        bodyChanged = true;
    }
    // Pinned chats come first; the row order on screen is the order of this joined list.
    QList<ChatItem> chats = state.pinnedChats + state.regularChats;
    if (chats != m_chats) {
        m_chats = std::move(chats);
        bodyChanged = true;
    }
    const bool typingChanged = state.typingByChat != m_typing;
    if (typingChanged)
        m_typing = state.typingByChat;
    if (titleChanged)
        applyTexts();
    if (bodyChanged)
        refreshRows(false);
    else if (typingChanged)
        updateRowsInPlace();
}

void ChatPage::onSettingsChanged() {
    // Compared as sets, so ids that only changed their order cause no refresh.
    QSet<QString> users = toSet(m_officialUsers->state().ids);
    QSet<QString> chats = toSet(m_officialChats->state().ids);
    if (users == m_officialUserSet && chats == m_officialChatSet)
        return;
    m_officialUserSet = std::move(users);
    m_officialChatSet = std::move(chats);
    refreshRows(false);  // only rows whose mark changed are rebuilt
}

bool ChatPage::isOfficial(const ChatItem& chat) const {
    // A private chat is official through the user on the other side, and without a target user it
    // is not. Other chats are looked up by their own id.
    if (chat.type == ChatItemType::private_)
        return chat.targetUserUuid && m_officialUserSet.contains(*chat.targetUserUuid);
    return m_officialChatSet.contains(chat.id);
}

bool ChatPage::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

void ChatPage::applyTexts() {
    const AppLanguage language = m_language->state();
    const AppLocalizations texts(language);
    const bool dark = isDark();
    ui_.header->setDark(dark);
    // Either kind of loading replaces the title with the refreshing text.
    ui_.header->setTitle(m_loading || m_silentLoading, texts.get(u"tab_chat"), texts.get(u"refreshing"));
    ui_.search->setDark(dark);
    ui_.search->setText(searchText(language));
}

quint64 ChatPage::stateRevision(const QString& part) const {
    // The content of a state row: its texts, the theme and the room it fills.
    const QString seed = part + u'|' + m_error.value_or(QString()) + u'|' +
                         QString::number(int(m_language->state())) + u'|' + QString::number(isDark()) + u'|' +
                         QString::number(m_fillHeight);
    // State rows have no stored record as chat rows do. The hash takes that role: a new error
    // text, language, theme or height gives the row another revision, and the same content gives
    // the same one.
    return qHash(seed);
}

void ChatPage::refreshRows(bool force) {
    Body body;
    // The order of these tests matters. The skeleton appears only before the first load has ended,
    // so a later reload keeps the rows on screen. An error fills the page only when there are no
    // chats; with chats it becomes a banner above them. What remains, no chats and no error, is
    // the empty state.
    if (!m_initialized && m_loading)
        body = Body::skeleton;
    else if (m_error && m_chats.isEmpty())
        body = Body::error;
    else if (!m_chats.isEmpty())
        body = Body::rows;
    else
        body = Body::empty;
    const bool banner = body == Body::rows && m_error.has_value();
    // Counts changes of the kind of body or of the banner, not changes among the rows.
    if (body != m_body || banner != m_bannerShown)
        ++m_bodyBuilds;
    m_body = body;
    m_bannerShown = banner;
    // The state row and the blank end row together fill the viewport exactly, so there is nothing
    // to scroll. In a low window the state row stays 240 high and the list scrolls.
    m_fillHeight = qMax(240, ui_.list->viewport()->height() - kEndBlank);

    QList<LazyListView::Row> rows;
    const auto stateRow = [this, &rows](const QString& key, int height, bool fixed) {
        // The builder runs later, when the list wants the widget, so it holds its own copy of the
        // key.
        rows.append({key, stateRevision(key), height,
                     [this, key](QWidget* parent) { return buildRow(key, parent); }, fixed});
    };
    switch (body) {
        case Body::skeleton:
            for (int i = 0; i < kSkeletonRows; ++i)
                stateRow(u"skeleton:"_s + QString::number(i), ChatListItem::kHeight + 1, false);
            break;
        case Body::error:
            stateRow(u"error"_s, m_fillHeight, true);
            break;
        case Body::empty:
            stateRow(u"empty"_s, m_fillHeight, true);
            break;
        case Body::rows: {
            if (banner)
                stateRow(u"banner"_s, 56, false);
            // The records are collected anew from the current chats, so those of chats that have
            // left the list fall away.
            QHash<QString, RowRecord> records;
            records.reserve(m_chats.size());
            rows.reserve(rows.size() + m_chats.size() + 1);
            for (const ChatItem& chat : std::as_const(m_chats)) {
                QString key = kChatKeyPrefix + chat.id;
                // Each chat of the list has its row; a repeated id (never expected) gets its own key.
                if (records.contains(key)) {
                    // Three chats with the id a get the keys chat:a, chat:a#1 and chat:a#2, so
                    // each keeps a record of its own.
                    int repeat = 1;
                    while (records.contains(key + u'#' + QString::number(repeat)))
                        ++repeat;
                    key += u'#' + QString::number(repeat);
                }
                const bool official = isOfficial(chat);
                // The previous records are replaced below: take each one over instead of copying.
                RowRecord record;
                if (const auto previous = m_rowRecords.find(key); previous != m_rowRecords.end())
                    record = std::move(*previous);
                // Revision 0 marks a row without an earlier record. A row keeps its revision while
                // neither its chat nor its official mark changed; any other case takes the next
                // number, which tells the list that the built widget is out of date.
                if (force || record.revision == 0 || record.official != official || !(record.chat == chat)) {
                    record.chat = chat;
                    record.official = official;
                    record.revision = m_nextRevision++;
                }
                rows.append({key, record.revision, ChatListItem::kHeight,
                             [this, key](QWidget* parent) { return buildRow(key, parent); }, true});
                records.insert(key, std::move(record));
            }
            // Must come before setRows below, because buildRow finds the chat of a row in
            // m_rowRecords.
            m_rowRecords = std::move(records);
            break;
        }
    }
    if (body != Body::rows)
        m_rowRecords.clear();
    // The blank row at the end never changes, so its key and revision are constant.
    rows.append({u"end"_s, 0, kEndBlank, [](QWidget* parent) { return new QWidget(parent); }, true});
    ui_.list->setRows(std::move(rows));
}

QWidget* ChatPage::buildRow(const QString& key, QWidget* parent) {
    const AppLanguage language = m_language->state();
    const bool dark = isDark();
    if (key.startsWith(kChatKeyPrefix)) {
        // A key without a record yields no widget, as when the list asks for a chat that has just
        // gone.
        const auto record = m_rowRecords.constFind(key);
        if (record == m_rowRecords.cend())
            return nullptr;
        // Copied, since the callbacks below hold on to the chat while the record can be replaced
        // by the next refresh.
        const ChatItem chat = record->chat;
        const QPointer<ChatPage> self(this);
        // Typing and selection are read at build time, so a row that scrolls into view later
        // starts with the current values; updateRowsInPlace keeps it current from then on.
        const auto typing = m_typing.constFind(chat.id);
        auto* row = new ChatListItem(
            chat,
            [self, chat] {
                if (self)
                    self->openChat(chat);
            },
            [self, chat](SwipeAction action) {
                if (self)
                    self->onSwipeAction(chat, action);
            },
            record->official, m_openChatId && *m_openChatId == chat.id, chat.hasPendingJoinRequests,
            typing == m_typing.cend() ? std::nullopt : std::optional<QString>(*typing), parent);
        row->setObjectName(u"ChatRow_"_s + chat.id);
        return row;
    }
    if (key.startsWith(u"skeleton:"))
        return new ChatListSkeletonRow(dark, parent);
    if (key == u"error") {
        auto* view = new ChatListErrorState(loadFailedText(language), m_error.value_or(QString()),
                                            AppLocalizations(language).get(u"retry"), dark, parent);
        // The list is looked up at the press, so a retry goes to the list then in use.
        connect(view, &ChatListErrorState::retryPressed, this,
                [this] { fireAndForget(m_chatList->refresh()); });
        return view;
    }
    if (key == u"banner") {
        auto* view = new ChatListErrorBanner(m_error.value_or(QString()), retryText(language), dark, parent);
        connect(view, &ChatListErrorBanner::retryPressed, this,
                [this] { fireAndForget(m_chatList->refresh()); });
        return view;
    }
    if (key == u"empty") {
        const AppLocalizations texts(language);
        auto* view =
            new ChatListEmptyState(texts.get(u"no_chats"), texts.get(u"start_new_chat"), dark, parent);
        connect(view, &ChatListEmptyState::startPressed, this, [this] { openCreateMenu(false); });
        return view;
    }
    return nullptr;
}

void ChatPage::updateRowsInPlace() {
    // Each built row takes its own typing text and selection; only rows whose value changed
    // repaint.
    for (int i = 0; i < ui_.list->rowCount(); ++i) {
        // The cast gives null for rows not yet built and for state rows, and both are skipped.
        // Rows built later take their values in buildRow.
        auto* row = qobject_cast<ChatListItem*>(ui_.list->builtWidget(i));
        if (!row)
            continue;
        const QString& id = row->chat().id;
        const auto typing = m_typing.constFind(id);
        // A chat without an entry gets no text, which removes the typing notice of one that has
        // stopped.
        row->setTypingText(typing == m_typing.cend() ? std::nullopt : std::optional<QString>(*typing));
        row->setSelected(m_openChatId && *m_openChatId == id);
    }
}

ChatListItem* ChatPage::rowFor(const QString& chatId) const {
    // Null while the row is not built, for example when it lies far outside the visible part.
    return qobject_cast<ChatListItem*>(ui_.list->builtWidget(kChatKeyPrefix + chatId));
}

// ---- actions ----

void ChatPage::openChat(const ChatItem& chat) {
    // The side panel closes first, then the chat is chosen.
    m_container.read(desktopProfileProvider).set(noDesktopPanel());
    // The details are set before the id, so whoever reacts to the new id already finds the
    // matching details. Setting the id also comes back to this page through its own connection and
    // moves the highlight.
    m_container.read(selectedChatInfoProvider)
        .set(makeSelectedChatInfo(chat.id, chat.name, chat.avatar, chatTypeOf(chat.type)));
    m_container.read(selectedChatIdProvider).set(chat.id);
}

void ChatPage::onSwipeAction(const ChatItem& chat, SwipeAction action) {
    ChatListNotifier& notifier = m_chatList.get();
    switch (action) {
        case SwipeAction::pin:
            fireAndForget(notifier.togglePin(chat.id));
            break;
        case SwipeAction::mute:
            fireAndForget(notifier.toggleMute(chat.id));
            break;
        case SwipeAction::read:
            fireAndForget(notifier.toggleUnread(chat.id));
            break;
        case SwipeAction::delete_:
            fireAndForget(deleteChatTask(chat));
            break;
    }
}

// The chat is taken by value: a reference could dangle once the coroutine waits and the caller has
// returned.
QCoro::Task<void> ChatPage::deleteChatTask(ChatItem chat) {
    const QPointer<ChatPage> self(this);
    const ChatListNotifier::DeleteChatOutcome outcome = co_await m_chatList->deleteChat(chat.id);
    if (!self)
        co_return;
    // Read after the wait, so the message is in the language in use now.
    const AppLanguage language = m_language->state();
    // "Deleted" only once the server agreed; a refusal brought the row back.
    if (outcome.done) {
        AppSnackBar::success(this, deletedText(language));
        co_return;
    }
    const QString fallback =
        pickText(language, u"Failed to delete chat"_s, u"删除会话失败"_s, u"刪除會話失敗"_s);
    // The reported error is shown if it has any visible text; a missing or blank one gives way to
    // the general message.
    const QString message = outcome.error && !outcome.error->trimmed().isEmpty() ? *outcome.error : fallback;
    AppSnackBar::error(this, message);
}

// The header's button asks for the haptic, the empty state's button does not. While a menu is
// open, a further press opens no second one.
void ChatPage::openCreateMenu(bool haptic) {
    if (haptic)
        GlobalHaptics::selection();
    // A menu that was just closed may still wait for its deletion; it no longer counts.
    if (m_createMenu && !m_createMenu->isDismissed())
        return;
    m_createMenu = CreateChatMenu::show(m_container, this);
}

void ChatPage::openSearchPanel() {
    m_container.read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::search, u"search"_s));
}

void ChatPage::openUserSearchPanel() {
    m_container.read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
}

// ---- events ----

void ChatPage::mousePressEvent(QMouseEvent* event) {
    // A click that no control took lets go of the keyboard focus.
    if (QWidget* focused = window()->focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only these two bodies stretch to the viewport. Chat and skeleton rows have fixed heights and
    // need no refresh.
    if (m_body == Body::error || m_body == Body::empty) {
        const int fill = qMax(240, ui_.list->viewport()->height() - kEndBlank);
        // A change of width alone leaves the height as it was and costs nothing. Otherwise
        // refreshRows computes the new height, which also enters the revision of the state row.
        if (fill != m_fillHeight)
            refreshRows(false);
    }
}

void ChatPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt can send change events before the constructor has made the children. The list is made
    // after the header and the search field, so its presence vouches for all three that applyTexts
    // and refreshRows use.
    if (!ui_.list)
        return;
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyTexts();
        refreshRows(false);  // the state rows carry the theme in their revision
    }
}

}  // namespace zuvaro::app

#include "moc_chat_page.cpp"
