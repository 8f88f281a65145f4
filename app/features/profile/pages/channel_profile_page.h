#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/chat_profile_screen.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class QToolButton;

namespace zuvaro::app {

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
class ChannelProfilePage : public ChatProfileScreen {
    Q_OBJECT

public:
    ChannelProfilePage(ProviderContainer& container, const QString& channelId,
                       const std::optional<QString>& name, const std::optional<QString>& avatar,
                       bool embedded, QWidget* parent = nullptr);
    ~ChannelProfilePage() override;

    const QString& channelId() const { return m_chatId; }

    // The host of the channels' public short links (the build's ZUVARO_SHORT_LINK_HOST unless
    // set); empty: sharing uses the invite link.
    const QString& shortLinkHost() const { return m_shortLinkHost; }
    void setShortLinkHost(const QString& host) { m_shortLinkHost = host; }

    const std::optional<ChatMediaCounts>& mediaCounts() const { return m_mediaCounts; }
    bool isSubscribing() const { return m_subscribing; }
    // The screen's name: the opener's, else "Channel" / "频道" / "頻道".
    QString displayName() const;

    // The row keys in order, for tests.
    QStringList rowKeys() const;

    // ---- the screen's operations (channel_profile_page.cpp) ----
    void toggleChannelMute();
    void copyChannelId();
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

private:
    void render() override;
    void updateMoreButton() override;

    QWidget* buildHeader(QWidget* parent);
    QWidget* buildActions(QWidget* parent);
    QWidget* buildInfoSection(QWidget* parent);
    QWidget* buildMediaSection(QWidget* parent);
    QWidget* buildAdminSection(QWidget* parent);
    QWidget* buildShareSection(QWidget* parent);
    QWidget* buildSubscribeSection(QWidget* parent);

    void showBar(const QString& text, bool red);

    QString m_shortLinkHost;
    bool m_subscribing = false;
};

}  // namespace zuvaro::app
