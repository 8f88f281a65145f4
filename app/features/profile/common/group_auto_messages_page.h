#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/schedule_pickers.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class FancyRefreshIndicator;
class LazyListView;

// The scheduled messages of one group or channel: the rules by which the service posts real
// messages into the chat (once, daily or every so many minutes), each with its schedule and
// next run, a switch, and its editing and deletion; "+" adds one. The group menu opens it with
// the chat id alone, the channel menu with the channel's name and the channel flag, which
// gives the page its channel title. The page checks no role: its callers offer it to the
// chat's managers, and the service refuses anyone else.
class GroupAutoMessagesPage : public QWidget {
    Q_OBJECT

public:
    GroupAutoMessagesPage(ProviderContainer& container, QString chatId, QString displayName = {},
                          bool isChannel = false, QWidget* parent = nullptr);
    ~GroupAutoMessagesPage() override;

    const QString& chatId() const { return m_chatId; }
    const QString& displayName() const { return m_displayName; }
    bool isChannel() const { return m_isChannel; }
    // The editor's pickers (the dialogs by default).
    void setPickers(SchedulePickers pickers) { m_pickers = std::move(pickers); }

    // ---- the state ----
    const QList<ChatAutoMessage>& rules() const { return m_rules; }
    bool isLoading() const { return m_loadsRunning > 0; }
    bool isSaving() const { return m_saving; }
    // The first load failed and nothing was listed since: the error with Retry shows.
    bool showsLoadError() const { return m_failedWithoutList; }

    // ---- the views, for tests ----
    QString titleText() const;
    QToolButton* addButton() const { return m_add; }
    QToolButton* backButton() const { return m_back; }
    LazyListView* list() const { return m_list; }
    FancyRefreshIndicator* refresher() const { return m_refresh; }
    QWidget* row(const QString& key) const;
    // The card of a rule ("rule:<id>"), if built.
    QWidget* card(qint64 ruleId) const;

    // ---- the texts of a rule ----
    static QString _scheduleLabel(const ChatAutoMessage& rule);
    static QString _autoMessageDisplayText(const ChatAutoMessage& rule);

    // ---- what the page does ----
    QCoro::Task<void> _loadAutoMessages();
    QCoro::Task<void> _toggleEnabled(ChatAutoMessage rule);
    QCoro::Task<void> _deleteAutoMessage(ChatAutoMessage rule);
    QCoro::Task<void> _editAutoMessage(std::optional<ChatAutoMessage> rule = std::nullopt);
    // Opens the card's menu (Edit, Delete) under its "more" button.
    void showCardMenu(qint64 ruleId);
    void _showError(const std::optional<QString>& message, const QString& fallback);
    void _onBackPressed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();
    QWidget* buildInfoBox(QWidget* parent) const;
    QWidget* _buildAutoMessageCard(const ChatAutoMessage& rule, QWidget* parent);
    QWidget* buildEmptyState(QWidget* parent) const;
    QWidget* buildErrorState(QWidget* parent);
    void updateHeader();

    ProviderContainer& m_container;
    const QString m_chatId;
    const QString m_displayName;
    const bool m_isChannel;
    SchedulePickers m_pickers = SchedulePickers::dialogs();
    bool m_started = false;
    bool m_closing = false;

    QList<ChatAutoMessage> m_rules;
    int m_loadsRunning = 0;
    bool m_saving = false;
    bool m_listedOnce = false;
    bool m_failedWithoutList = false;
    std::optional<qint64> m_lastReadUs;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_spinner = nullptr;
    LazyListView* m_list = nullptr;
    FancyRefreshIndicator* m_refresh = nullptr;
};

}  // namespace zuvaro::app
