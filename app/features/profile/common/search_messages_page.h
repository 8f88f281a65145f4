#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/profile_media_rules.h"

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class LazyListView;

// The search of one chat's messages by keyword, opened from a profile: the keyword goes as
// typed (at once in the user copy, 300 ms after the last change in the group and channel
// copies), only the answer for the field's current text is shown, and a tap on a hit opens the
// conversation at that message. The user copy searches the private chat with the user, which
// it asks the service for when it opens.
class SearchMessagesPage : public QWidget {
    Q_OBJECT

public:
    // `id` is the chat searched, in the user copy the other user's id; `name` the display name.
    SearchMessagesPage(ProviderContainer& container, SearchMessagesCopy copy, QString id, QString name,
                       QWidget* parent = nullptr);
    ~SearchMessagesPage() override;

    const SearchMessagesCopy& copy() const { return m_copy; }
    const QString& name() const { return m_name; }
    bool isLoading() const { return m_loading; }
    // The last search could not reach the service: the error with its Retry shows.
    bool searchFailed() const { return m_failed; }
    const QList<SearchMessageItem>& results() const { return m_results; }
    const std::optional<QString>& privateChatId() const { return m_privateChatId; }
    QLineEdit* field() const { return m_field; }
    LazyListView* list() const { return m_list; }
    // The chat whose messages are searched: the given id, in the user copy the private chat.
    std::optional<QString> searchedChatId() const;

    // Opens the conversation at a hit.
    void openMessage(const SearchMessageItem& item);
    // Searches the field's text again (the error's Retry).
    void retry();

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _search(const QString& text);
    QCoro::Task<void> runSearch(QString text);
    QCoro::Task<void> _getChatId(bool thenSearch);
    void rebuild();
    QWidget* buildRow(const SearchMessageItem& item, QWidget* parent);

    ProviderContainer& m_container;
    const SearchMessagesCopy m_copy;
    const QString m_id;
    const QString m_name;

    bool m_loading = false;
    bool m_failed = false;
    QList<SearchMessageItem> m_results;
    QString m_lastQuery;
    std::optional<QString> m_privateChatId;
    bool m_chatIdUnreachable = false;
    bool m_chatIdPending = false;
    bool m_focused = false;
    bool m_closing = false;

    ClockTimer* m_debounce = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_spinnerView = nullptr;
    LazyListView* m_list = nullptr;
    QWidget* m_emptyView = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_errorView = nullptr;
};

}  // namespace zuvaro::app
