#pragma once

#include "app/core/router/page_route.h"
#include "app/features/favorites/favorite_message_entry.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class FavoriteMessageService;

// The messages one account saved as favourites on this machine, newest saved first: a saved
// location opens in the web map, anything else copies its text; entries are removed by their
// delete button (after a question) or by swiping them away. Refreshed by its button and by
// pulling the list.
class FavoriteMessagesPage : public QWidget {
    Q_OBJECT

public:
    // `close` closes a page pushed for a result; without one the back button pops the router.
    FavoriteMessagesPage(ProviderContainer& container, const QString& accountId, PageCloser close = {},
                         QWidget* parent = nullptr);
    ~FavoriteMessagesPage() override;

    const QString& accountId() const { return m_accountId; }
    bool isLoading() const { return m_loading; }
    const QList<FavoriteMessageEntry>& entries() const { return m_entries; }
    QString titleText() const;
    // The card of an entry by its list key, "<chat id>_<message id>".
    QWidget* cardFor(const QString& key) const;
    static QString listKey(const FavoriteMessageEntry& entry);
    // "MM-dd HH:mm" in local time.
    static QString savedTimeText(const Timestamp& time);

    QCoro::Task<void> loadFavorites();
    QCoro::Task<void> handleItemTap(FavoriteMessageEntry entry);
    QCoro::Task<void> confirmRemoveFavorite(FavoriteMessageEntry entry);
    QCoro::Task<void> removeFavorite(FavoriteMessageEntry entry);

Q_SIGNALS:
    void favoritesLoaded();
    void favoriteRemoved();
    void itemHandled();

private:
    void closePage();
    void rebuild();
    QWidget* buildCard(const FavoriteMessageEntry& entry, QWidget* parent);
    QWidget* buildLocationPreview(const FavoriteMessageEntry& entry, QWidget* parent);

    ProviderContainer& m_container;
    QString m_accountId;
    PageCloser m_close;
    std::unique_ptr<FavoriteMessageService> m_service;
    bool m_loading = true;
    QList<FavoriteMessageEntry> m_entries;
    QLabel* m_title = nullptr;
    QStackedWidget* m_body = nullptr;  // spinner, empty state, list
    QVBoxLayout* m_list = nullptr;
};

}  // namespace zuvaro::app
