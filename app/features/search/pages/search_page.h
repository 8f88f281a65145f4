#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/features/search/pages/search_result_rows.h"
#include "app/features/search/pages/search_result_text.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zuvaro::storage {
struct MessageModel;
}

namespace zuvaro::app {

class ChatListNotifier;
class ContactListNotifier;
class LanguageNotifier;
class ThemeModeNotifier;
struct ChatItem;

// The global search: the chats and contacts of the lists, the messages of the local database
// and the server's search, in sections under one field. Every keystroke searches at once; an
// answer for a query no longer in the field is dropped. Embedded (`isDesktop`, the desktop
// shell's right panel) it opens results through the desktop selection; standalone (the
// "/search" route) it pops itself and pushes the result's location.
class SearchPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLocalMessageLimit = 50;
    static constexpr int kLocalSectionLimit = 5;

    SearchPage(ProviderContainer& container, bool embedded, const std::optional<QString>& initialQuery,
               QWidget* parent = nullptr);
    ~SearchPage() override;

    bool embedded() const { return m_isDesktop; }
    bool isDesktop() const { return m_isDesktop; }
    const std::optional<QString>& initialQuery() const { return m_initialQuery; }

    // What the screen holds, for the views' tests.
    QLineEdit* searchField() const { return ui_.field; }
    const QString& query() const { return m_query; }
    const QString& lastSearchedQuery() const { return m_lastSearchedQuery; }
    const QList<SearchMessageMap>& localMessageHits() const { return m_localMessages; }
    const QList<GlobalSearchItem>& remoteContacts() const { return m_remoteContacts; }
    const QList<GlobalSearchItem>& remoteChats() const { return m_remoteChats; }
    const QList<GlobalSearchItem>& remoteMessages() const { return m_remoteMessages; }
    const QList<GlobalSearchItem>& remoteFiles() const { return m_remoteFiles; }
    int remotePage() const { return m_remotePage; }
    bool hasMoreRemote() const {
        return m_hasMoreContacts || m_hasMoreChats || m_hasMoreMessages || m_hasMoreFiles;
    }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // The rows on screen, in order, and the section headers.
    QList<SearchResultRow*> rows() const;
    QStringList sectionTitles() const;
    QToolButton* loadMoreButton() const;
    bool showsEmptyState() const;
    bool showsNoResults() const;
    QToolButton* cancelButton() const { return ui_.cancel; }
    QToolButton* clearButton() const { return ui_.clear; }
    const SearchResultRows& resultRows() const { return m_rows; }

    // The sections as the screen builds them now.
    QList<ChatItem> localChatHits() const;
    QList<ContactItem> localContactHits() const;
    QList<GlobalSearchItem> shownRemoteChats() const;
    QList<GlobalSearchItem> shownRemoteContacts() const;
    QList<SearchMessageMap> shownMessages() const;

    // "Load more" (also the button's action).
    QCoro::Task<void> loadMoreRemoteResults();
    // The cancel action: closes the panel (embedded) or pops the page.
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _clearSearch();
    void _onSearchChanged(const QString& text);
    QCoro::Task<void> _searchMessages();
    QList<SearchMessageMap> _searchLocalMessages(const QString& query) const;
    // What a stored hit shows; none when what it shows does not hold the query.
    static std::optional<QString> _localHitText(const storage::MessageModel& record, const QString& query,
                                                const QString& account);
    qint64 _chatTypeCode(const QString& chatId, const QHash<QString, const ChatItem*>& listed) const;
    void clearResults();
    void applyRemote(const GlobalSearchResult& result, bool append);

    void watchLists();
    void rebuild();
    QWidget* _buildSectionHeader(const QString& title);
    QWidget* _buildEmptyState();
    QWidget* _buildNoResults();
    QWidget* _buildLoadMoreRemoteButton();
    void applyFieldStyle();

    struct Ui {
        QLineEdit* field = nullptr;
        QToolButton* clear = nullptr;
        QToolButton* cancel = nullptr;
        QScrollArea* scroll = nullptr;
        QWidget* content = nullptr;
        QVBoxLayout* list = nullptr;
    };

    ProviderContainer& m_container;
    const bool m_isDesktop;
    const std::optional<QString> m_initialQuery;
    Ui ui_;
    Subscription<ChatListNotifier> m_chats;
    Subscription<ContactListNotifier> m_contacts;
    Subscription<LanguageNotifier> m_language;
    Subscription<ThemeModeNotifier> m_theme;
    SearchResultRows m_rows;

    QString m_query;
    QList<SearchMessageMap> m_localMessages;
    QList<GlobalSearchItem> m_remoteContacts;
    QList<GlobalSearchItem> m_remoteChats;
    QList<GlobalSearchItem> m_remoteMessages;
    QList<GlobalSearchItem> m_remoteFiles;
    QString m_lastSearchedQuery;
    int m_remotePage = 1;
    bool m_hasMoreContacts = false;
    bool m_hasMoreChats = false;
    bool m_hasMoreMessages = false;
    bool m_hasMoreFiles = false;
    bool m_isLoadingMore = false;
    // The query the server lists belong to, and a count of their replacements: a load-more
    // answer extends only the lists it was asked for.
    QString m_remoteListsQuery;
    quint64 m_remoteListsGeneration = 0;
    bool m_focusedOnce = false;
    bool m_rebuildQueued = false;
};

}  // namespace zuvaro::app
