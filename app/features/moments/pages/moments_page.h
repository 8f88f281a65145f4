/*
 * Declares a feed widget that keeps three things side by side: copies of the posts as last placed,
 * the layout computed for them, and a hash of the card widgets that currently exist. Posts and
 * cards are separate sets, so a post can be in the feed and have no widget. Work that waits is
 * written as QCoro tasks on the page itself, while the accessors read members directly and change
 * nothing.
 */
#pragma once

#include "app/features/moments/pages/moment_masonry.h"
#include "app/features/moments/providers/moment_records.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class FancyRefreshIndicator;
class GlassPopupMenu;
class MomentIconButton;
class MomentNotifier;
class MomentSpinner;
class WaterfallMomentCard;
struct MomentState;

// The moments feed ("Square"): a two-column masonry feed of the moments state under a floating
// bar with publishing, the notifications bell and search; pull to refresh, paging near the end
// and a menu on each card. In the desktop shell (`embedded`) search, notifications, publishing
// and the detail open as the shell's right-hand panel; by route they push pages. Card widgets
// exist only around the viewport, keyed by the post's id.
class MomentsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarBand = 70;
    static constexpr int kEndBand = 100;
    static constexpr int kPagingDistance = 500;
    static constexpr int kCacheExtent = 600;
    static constexpr int kMenuWidth = 180;
    static inline const QString kLastReadKey = QStringLiteral("moment_notification_last_read");

    // One value at a time, so the footer can't be both loading and at the end.
    enum class Footer { none, loadingMore, allLoaded };

    // The two flags are adjacent bools, so swapping them still compiles. A non-null `parent`
    // deletes the page with itself, under Qt's ownership rule.
    MomentsPage(ProviderContainer& container, bool embedded, bool showBackButton, QWidget* parent = nullptr);
    ~MomentsPage() override;

    bool embedded() const { return m_embedded; }
    bool showBackButton() const { return m_showBackButton; }

    // The menu's top-left corner for a press at `press` on a window of `window` size.
    static QPoint menuPosition(QPoint press, QSize window);

    QScrollArea* scrollArea() const { return m_scroll; }
    FancyRefreshIndicator* refreshIndicator() const { return m_refresh; }
    const MomentMasonry& masonry() const { return m_masonry; }
    // The live card of a post, else null.
    WaterfallMomentCard* card(const QString& momentId) const { return m_cards.value(momentId); }
    // QHash counts in qsizetype, hence the explicit narrowing to int.
    int liveCardCount() const { return int(m_cards.size()); }
    Footer footer() const { return m_footerState; }
    QString footerText() const;
    QWidget* emptyView() const { return m_empty; }
    QWidget* errorView() const { return m_error; }
    QLabel* errorLabel() const { return m_errorText; }
    QAbstractButton* retryButton() const { return m_retry; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* publishButton() const { return m_publish; }
    QAbstractButton* bellButton() const { return m_bell; }
    QAbstractButton* searchButton() const { return m_search; }
    QLabel* titleLabel() const { return m_title; }
    // Derived from the count instead of stored, so the two can't disagree: 0 hides the dot, 1 or
    // more shows it.
    bool bellDotShown() const { return _notificationCount > 0; }
    int notificationCount() const { return _notificationCount; }
    std::optional<QDateTime> lastReadTime() const { return _lastReadTime; }
    bool isLoadingMore() const { return _isLoadingMore; }
    // Defined out of line because GlassPopupMenu is only forward declared here, while the stored
    // pointer is a plain QWidget.
    GlassPopupMenu* currentMenu() const;

    void _onScroll();
    void _openDetail(const Moment& moment);
    // A QCoro task starts running when called, and dropping the returned task doesn't cancel it. A
    // suspended member coroutine holds only `this`, which doesn't keep the page alive.
    QCoro::Task<void> _loadLastReadTime();
    QCoro::Task<void> _loadNotificationCount();
    QCoro::Task<void> _markNotificationsAsRead();
    QCoro::Task<bool> _canPublishMoment();
    void _openSearch();
    QCoro::Task<void> _openNotifications();
    QCoro::Task<void> _openPublish();
    void _showPublishSheet();
    void _showCardPopupMenu(const Moment& moment, QPoint globalPosition);
    // Both arguments are taken by value so that the coroutine frame owns copies; a reference could
    // dangle after the first suspension, once the caller's post is gone.
    QCoro::Task<void> _handleMenuAction(QString code, Moment moment);
    void _confirmDelete(const Moment& moment);
    void _showReportDialog(const Moment& moment);
    QCoro::Task<void> _submitReport(Moment moment, QString reason);

protected:
    // Qt can deliver this many times in a page's life, so one-time work needs its own guard.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBar();
    void onState();
    void relayout();
    void updateLiveCards();
    WaterfallMomentCard* buildCard(const Moment& moment);
    void refreshFooter();
    QCoro::Task<void> start();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> deleteConfirmed(Moment moment);
    void showText(const QString& text);
    bool isOwn(const Moment& moment) const;
    bool isDark() const;
    void applyColours();
    void followTheme();

    // Held by reference, not owned: the container must outlive the page.
    ProviderContainer& m_container;
    bool m_embedded;
    bool m_showBackButton;
    QPointer<MomentNotifier> m_notifier;
    int _notificationCount = 0;
    // Empty means no time is known, which is distinct from any real date.
    std::optional<QDateTime> _lastReadTime;
    bool _isLoadingMore = false;
    bool m_started = false;

    MomentMasonry m_masonry;
    QList<Moment> m_moments;  // as last placed
    bool m_firstLoadRunning = false;
    // Plain pointers that don't clear themselves: take an entry out when its card is deleted, or
    // card() hands out a dangling pointer.
    QHash<QString, WaterfallMomentCard*> m_cards;
    Footer m_footerState = Footer::none;

    QScrollArea* m_scroll = nullptr;
    FancyRefreshIndicator* m_refresh = nullptr;
    QWidget* m_canvas = nullptr;
    QWidget* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    MomentIconButton* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    QAbstractButton* m_retry = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_footerLabel = nullptr;
    MomentSpinner* m_footerSpinner = nullptr;
    QWidget* m_bar = nullptr;
    QAbstractButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_publish = nullptr;
    QAbstractButton* m_bell = nullptr;
    QAbstractButton* m_search = nullptr;
    // Turns null by itself when the widget is destroyed, so test it before use.
    QPointer<QWidget> m_menuBarrier;
};

}  // namespace zuvaro::app
