#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <array>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class FancyRefreshIndicator;
class LazyListView;
class ModalBottomSheet;
class MomentNotifier;
class MomentSpinner;
class RootDialog;

// What concerns the user's own part in the moments feed, in three tabs: the user's moments (made
// public or private, or deleted, from a sheet), the moments the user liked, and what others did
// to the user's moments, newest first. The lists are read from the service on every load and
// shown as they come. Pushed from the feed's bell or shown as the desktop shell's panel, which
// only changes what the back arrow does.
class MomentNotificationsPage : public QWidget {
    Q_OBJECT

public:
    enum Tab { myMomentsTab = 0, myLikesTab = 1, receivedTab = 2 };

    MomentNotificationsPage(ProviderContainer& container, bool desktop, QWidget* parent = nullptr);
    ~MomentNotificationsPage() override;

    bool desktop() const { return m_desktop; }
    bool isLoading() const { return m_loading; }
    const QList<QJsonObject>& myMoments() const { return m_myMoments; }
    const QList<QJsonObject>& myLikes() const { return m_myLikes; }
    const QList<QJsonObject>& received() const { return m_received; }

    int currentTab() const;
    void setCurrentTab(int tab);
    QAbstractButton* tabButton(int tab) const { return m_tabs.at(tab); }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* clearButton() const { return m_clear; }
    QLabel* titleLabel() const { return m_title; }
    // The list of a tab while it has items, else null.
    LazyListView* list(int tab) const;
    FancyRefreshIndicator* refreshIndicator(int tab) const;
    // The empty text of a tab while it has no items, else null.
    QLabel* emptyLabel(int tab) const;
    // The pages (false: the progress indicator shows in their place).
    bool pagesShown() const;
    ModalBottomSheet* actionSheet() const;
    QWidget* clearDialog() const { return m_clearDialog; }

    // The received comments followed by the likes, newest "created_at" text first, an undated
    // item counting as "".
    static QList<QJsonObject> mergeReceived(const QList<QJsonObject>& comments,
                                            const QList<QJsonObject>& likes);
    // "id" as text, else "uuid", else "".
    static QString momentItemId(const QJsonObject& item);
    static bool isPrivateItem(const QJsonObject& item);

    QCoro::Task<void> _loadData();
    void _openMomentDetail(const QJsonObject& item);
    QCoro::Task<void> _openCommentDetail(QJsonObject item);
    void _showMomentActions(const QJsonObject& item);
    QCoro::Task<void> _toggleMomentVisibility(QString id, bool isPrivate);
    void _confirmDeleteMoment(const QString& id);
    QCoro::Task<void> _deleteMoment(QString id);
    void _showClearConfirmDialog();
    void _clearAllNotifications();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBar();
    QWidget* buildTabStrip();
    void rebuildPages();
    void rebuildPage(int tab);
    void refreshChrome();
    // The bar, the tab strip and the background in the colours of the theme at the time.
    void applyColours();
    void watchDetail(QWidget* detail);
    void showText(const QString& text);
    bool isDark() const;

    ProviderContainer& m_container;
    bool m_desktop;
    QPointer<MomentNotifier> m_notifier;
    bool m_loading = true;
    bool m_clearedOnce = false;
    QList<QJsonObject> m_myMoments;
    QList<QJsonObject> m_myLikes;
    QList<QJsonObject> m_received;

    QAbstractButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_clear = nullptr;
    std::array<QAbstractButton*, 3> m_tabs{};
    QWidget* m_tabStrip = nullptr;
    MomentSpinner* m_loadingSpinner = nullptr;
    QStackedWidget* m_body = nullptr;   // the progress indicator, then the pages
    QStackedWidget* m_pages = nullptr;  // one per tab
    std::array<QWidget*, 3> m_pageHosts{};
    std::array<QWidget*, 3> m_pageContent{};
    QPointer<ModalBottomSheet> m_sheet;
    QPointer<QWidget> m_clearDialog;
    QPoint m_dragStart;
    bool m_dragging = false;
};

}  // namespace zuvaro::app
