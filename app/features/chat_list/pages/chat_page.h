#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/state/provider_container.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace zuvaro {
enum class AppLifecycleState;
}

namespace zuvaro::app {

class ChatListItem;
class ChatListNotifier;
class ChatPageHeader;
class ChatSearchField;
class ContactListNotifier;
class FancyRefreshIndicator;
class LanguageNotifier;
class LazyListView;
class OfficialIdsNotifier;
class SystemSettingsService;
enum class SwipeAction;

// The chat list of the desktop sidebar: the header with the create and compose actions, the
// read-only search field and one row per chat (pinned first) in a lazy list that builds 900 px
// beyond the viewport, keyed by chat id. It loads after its first frame while someone is signed
// in, tops up on a return to the foreground and refreshes on a pull. Opening a chat, the side
// panels and the create menu go through the desktop selection, never a route. With `isDesktop`
// false (a route branch the shell never shows) it is the same page.
class ChatPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kContactsDelay{3000};
    static constexpr std::chrono::milliseconds kOfficialSyncDelay{6500};
    static constexpr int kCacheExtent = 900;
    static constexpr int kSkeletonRows = 8;
    static constexpr int kEndBlank = 20;
    static constexpr qreal kRefreshIndicatorTop = 52;

    ChatPage(ProviderContainer& container, bool isDesktop, QWidget* parent = nullptr);
    ~ChatPage() override;

    bool isDesktop() const { return m_isDesktop; }
    bool embedded() const { return m_isDesktop; }

    // What the body shows now, for the views' tests.
    enum class Body { skeleton, error, rows, empty };
    Body body() const { return m_body; }
    bool showsBanner() const { return m_bannerShown; }
    // The error as the page counts it: trimmed, none when blank.
    std::optional<QString> normalizedError() const { return m_error; }
    // The chats in display order (pinned, then regular).
    const QList<ChatItem>& displayedChats() const { return m_chats; }
    ChatListItem* rowFor(const QString& chatId) const;
    LazyListView* list() const { return ui_.list; }
    ChatPageHeader* header() const { return ui_.header; }
    ChatSearchField* searchField() const { return ui_.search; }
    FancyRefreshIndicator* refreshIndicator() const { return ui_.refresh; }
    // The open create menu, while it is open.
    ModalBottomSheet* createMenu() const {
        return m_createMenu && !m_createMenu->isDismissed() ? m_createMenu.data() : nullptr;
    }
    // How many times each part was rebuilt, for the tests of what a change touches.
    int bodyBuilds() const { return m_bodyBuilds; }

    void openChat(const ChatItem& chat);
    void onSwipeAction(const ChatItem& chat, SwipeAction action);
    // The create menu (8.102); `haptic` for the header's "+".
    void openCreateMenu(bool haptic);
    void openSearchPanel();
    void openUserSearchPanel();
    // Whether the chat's row carries the official mark, by the settings' official sets.
    bool isOfficial(const ChatItem& chat) const;

    // Both themes' and languages' texts written in place.
    static QString searchText(AppLanguage language);
    static QString loadFailedText(AppLanguage language);
    static QString retryText(AppLanguage language);
    static QString deletedText(AppLanguage language);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startUp();
    QCoro::Task<void> officialContactsStep();
    void onLifecycle(AppLifecycleState state);
    bool isAuthenticated() const;

    // A state change of the chat list, or a new chat list after a change of account.
    void onChatListNotified();
    void onChatListChanged();
    void onSettingsChanged();
    void applyTexts();
    void rebuildBody();
    void refreshRows(bool force);
    void updateRowsInPlace();
    QWidget* buildRow(const QString& key, QWidget* parent);
    quint64 stateRevision(const QString& part) const;
    QCoro::Task<void> deleteChatTask(ChatItem chat);
    bool isDark() const;

    ProviderContainer& m_container;
    bool m_isDesktop;
    NotifierWatch<ChatListNotifier> m_chatList;
    // The notifier whose state the page shows; none once it was disposed.
    QPointer<ChatListNotifier> m_shownChatList;
    Subscription<ContactListNotifier> m_contacts;
    Subscription<LanguageNotifier> m_language;
    Subscription<OfficialIdsNotifier> m_officialUsers;
    Subscription<OfficialIdsNotifier> m_officialChats;
    Subscription<SelectedChatIdCell> m_selectedChatId;

    // The fields of the list state last applied, each compared on its own.
    QList<ChatItem> m_chats;
    QHash<QString, QString> m_typing;
    bool m_loading = false;
    bool m_silentLoading = false;
    bool m_initialized = false;
    std::optional<QString> m_error;
    QSet<QString> m_officialUserSet;
    QSet<QString> m_officialChatSet;
    std::optional<QString> m_openChatId;

    // Per chat id: the row content last given to the list and its revision.
    struct RowRecord {
        ChatItem chat;
        bool official = false;
        quint64 revision = 0;
    };
    QHash<QString, RowRecord> m_rowRecords;
    quint64 m_nextRevision = 1;

    Body m_body = Body::skeleton;
    bool m_bannerShown = false;
    int m_bodyBuilds = 0;
    int m_fillHeight = 0;
    bool m_started = false;
    // The start-up went past its sign-in check: the list of each later account is loaded too.
    bool m_startedSignedIn = false;
    QPointer<ModalBottomSheet> m_createMenu;
    struct Ui {
        ChatPageHeader* header = nullptr;
        ChatSearchField* search = nullptr;
        LazyListView* list = nullptr;
        FancyRefreshIndicator* refresh = nullptr;
    } ui_;
};

}  // namespace zuvaro::app
