#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/panel_views.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QToolButton;

namespace zuvaro::app {

class LazyListView;
class ModalBottomSheet;
class PanelActionSheet;
class PendingJoinRequestCount;

// The count of a channel's subscribers: below 10000 the plain number; from there n/1000 with one
// decimal and "k" in English, n/10000 with one decimal and "万" in both Chinese forms.
QString formatSubscriberCount(qint64 count, AppLanguage language);

// The reasons a channel can be reported for, in the sheet's order, with the ids the service
// takes.
struct ChannelReportReason {
    QString id;
    QString label;
};
QList<ChannelReportReason> channelReportReasons();

// The info screen of one channel: its picture, name and subscriber count, mute and message
// search, description and public ID, the shared media counts, the subscribers and subscription
// requests for its admins, sharing and reporting, subscribing for others, and the more menu of
// its administration. Opened by the route "/channel/:channelId/profile" and on the desktop as
// the right-hand profile panel (`embedded`), where the back arrow closes the panel.
class ChannelProfilePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 600;

    ChannelProfilePage(ProviderContainer& container, const QString& channelId,
                       const std::optional<QString>& name, const std::optional<QString>& avatar,
                       bool embedded, QWidget* parent = nullptr);
    ~ChannelProfilePage() override;

    const QString& channelId() const { return m_channelId; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& avatar() const { return m_avatar; }
    bool embedded() const { return m_embedded; }

    // The host of the channels' public short links (the build's ZUVARO_SHORT_LINK_HOST unless
    // set); empty: sharing uses the invite link.
    const QString& shortLinkHost() const { return m_shortLinkHost; }
    void setShortLinkHost(const QString& host) { m_shortLinkHost = host; }

    // The chat shown: the current chat detail, else the last one loaded while it reloads.
    std::optional<Chat> chat() const;
    // The chat detail has answered (a chat, or none for a refusal) and is not loading afresh.
    bool chatLoaded() const;
    bool detailLoading() const;
    bool detailFailed() const;
    qint64 myRole() const;
    const std::optional<ChatMediaCounts>& mediaCounts() const { return m_mediaCounts; }
    PendingJoinRequestCount* pendingCount() const { return m_pendingCount; }
    bool isSubscribing() const { return m_subscribing; }
    // The screen's name: the opener's, else "Channel" / "频道" / "頻道".
    QString displayName() const;

    // The views, for tests.
    LazyListView* list() const { return m_list; }
    QWidget* row(const QString& key) const;
    QStringList rowKeys() const;
    QToolButton* backButton() const { return m_back; }
    QToolButton* moreButton() const { return m_more; }
    QWidget* moreDot() const { return m_moreDot; }
    PanelActionSheet* openSheet() const;

    // ---- the screen's operations (channel_profile_page.cpp) ----
    void toggleChannelMute();
    void copyChannelId();
    void _onBackPressed();
    QCoro::Task<void> _subscribeChannel();
    void _shareChannel();
    QCoro::Task<void> _showJoinRequests();
    void _showSubscriberList();
    void _searchMessages();
    void _showMediaList(const QString& title, const QString& kind);

    // ---- menu and administration (channel_profile_actions.cpp) ----
    void _showMoreMenu();
    void _openAutoMessages();
    void _showLeaveDialog();
    void _showDisbandDialog();
    QCoro::Task<void> _disbandChannel();
    void _showReportDialog();
    QCoro::Task<void> _reportChannel(QString reason);

Q_SIGNALS:
    // After each rebuild of the rows.
    void rendered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void watchDetail();
    void onDetailChanged();
    void render();
    void placeViews();
    void updateMoreButton();
    QCoro::Task<void> _loadMediaCounts();
    void _loadJoinRequestCount();
    std::optional<bool> chatListMuted() const;

    QWidget* buildHeader(QWidget* parent);
    QWidget* buildActions(QWidget* parent);
    QWidget* buildInfoSection(QWidget* parent);
    QWidget* buildMediaSection(QWidget* parent);
    QWidget* buildAdminSection(QWidget* parent);
    QWidget* buildShareSection(QWidget* parent);
    QWidget* buildSubscribeSection(QWidget* parent);

    void presentSheet(PanelActionSheet* sheet);
    void closeSheet();
    void showBar(const QString& text, bool red);

    ProviderContainer& m_container;
    const QString m_channelId;
    const std::optional<QString> m_name;
    const std::optional<QString> m_avatar;
    const bool m_embedded;
    QString m_shortLinkHost;
    bool m_started = false;
    bool m_closing = false;
    bool m_subscribing = false;

    std::optional<ChatMediaCounts> m_mediaCounts;
    std::optional<Chat> m_lastChat;
    PendingJoinRequestCount* m_pendingCount = nullptr;
    bool m_countAskedForDetail = false;
    QStringList m_officialIds;

    ProviderSubscription m_detailWatch;
    QList<QMetaObject::Connection> m_detailConnections;

    QWidget* m_frame = nullptr;
    QWidget* m_topBar = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_more = nullptr;
    QWidget* m_moreDot = nullptr;
    LazyListView* m_list = nullptr;
    PanelSheetSlot m_sheetSlot;
};

}  // namespace zuvaro::app
