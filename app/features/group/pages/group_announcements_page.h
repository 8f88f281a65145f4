#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/shared/widgets/root_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <map>
#include <optional>

class QLabel;
class QToolButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class FancyRefreshIndicator;
class LazyListView;

// What the announcements page holds while it is open, with its values at the start.
struct GroupAnnouncementsState {
    QList<AnnouncementItem> announcements;  // in the service's order; later pages appended
    bool loading = true;                    // a load runs (a spinner when nothing is listed)
    bool morePages = true;                  // a further page may exist: the list ends in a loading row
    int nextPage = 1;                       // what the next load without refresh asks for
    bool loadRunning = false;               // the one guard against overlapping loads
    bool refreshPending = false;            // a refresh asked for while a load ran, to run after it
    bool lastLoadFailed = false;            // the list ends in Retry (or shows the error alone)
};

// The announcements of one group, page by page, newest first. The group's owner and admins
// post, edit and delete them; every member reads. A change the realtime connection reports for
// this group reloads the list, half a second after the last such frame.
class GroupAnnouncementsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPageSize = 20;
    static constexpr int kRefreshDelayMs = 500;
    static constexpr int kAvatarRadius = 16;

    GroupAnnouncementsPage(ProviderContainer& container, QString chatId, QWidget* parent = nullptr);
    ~GroupAnnouncementsPage() override;

    const QString& chatId() const { return m_chatId; }
    const GroupAnnouncementsState& state() const { return m_state; }
    bool refreshTimerActive() const;
    // The three realtime registrations (empty ids once removed).
    QStringList registrationIds() const;

    // ---- the views, for tests ----
    QString titleText() const;
    QToolButton* addButton() const { return m_add; }
    QToolButton* backButton() const { return m_back; }
    LazyListView* list() const { return m_list; }
    FancyRefreshIndicator* refresher() const { return m_refresh; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* errorState() const { return m_error; }
    QWidget* spinner() const { return m_spinner; }
    QWidget* row(const QString& key) const;
    QWidget* card(qint64 announcementId) const;
    // The post or edit dialog shown now, if any.
    RootDialog* editorDialog() const { return m_editor.data(); }

    // ---- what the page does ----
    QCoro::Task<void> _loadAnnouncements(bool refresh = false);
    // A refresh for a change: runs now, or once the running load has ended.
    void requestRefresh();
    bool _canManage() const;
    QCoro::Task<void> _createOrEditAnnouncement(std::optional<AnnouncementItem> existing = std::nullopt);
    QCoro::Task<void> _deleteAnnouncement(AnnouncementItem announcement);
    void showCardMenu(qint64 announcementId);
    void _debouncedRefresh();
    void _onBackPressed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void start();
    void _setupWsListeners();
    void onAnnouncementFrame(const QJsonObject& frame);
    void render();
    QWidget* _buildAnnouncementCard(const AnnouncementItem& announcement, bool canManage, QWidget* parent);
    QWidget* buildLoadingRow(QWidget* parent);
    QWidget* buildRetryRow(QWidget* parent);
    void showBar(const QString& text, bool red);

    ProviderContainer& m_container;
    const QString m_chatId;
    bool m_started = false;
    bool m_closing = false;

    GroupAnnouncementsState m_state;
    ClockTimer* m_refreshTimer = nullptr;
    HandlerRegistration m_createdHandler;
    HandlerRegistration m_updatedHandler;
    HandlerRegistration m_deletedHandler;
    std::map<int, std::optional<qint64>> m_lastReadUs;  // by page; its nodes stay put while a load waits
    quint64 m_loadSerial = 0;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_emptyPost = nullptr;
    QWidget* m_error = nullptr;
    LazyListView* m_list = nullptr;
    FancyRefreshIndicator* m_refresh = nullptr;
    QPointer<RootDialog> m_editor;
};

}  // namespace zuvaro::app
