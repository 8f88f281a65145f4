#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/services/realtime/realtime_handler_registry.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace zuvaro::app {

class RootDialog;
class WebSocketService;
class ZuvaroApp;

// The realtime frames that concern the whole app: announcements, meeting invitations and
// join requests (dialogs on the root), the end and renaming of the current meeting and
// changes of the discover entries. Each handler is registered once; all are removed with the
// root.
class RootRealtimeHandlers : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kJoinMeetingDelay{200};

    explicit RootRealtimeHandlers(ZuvaroApp& root);
    ~RootRealtimeHandlers() override;

    void setupAnnouncementHandler();
    void setupMeetingInviteHandler();
    void setupMeetingJoinRequestHandler();
    void setupMeetingStateHandlers();
    void setupDiscoverSync();

    // The text for the language the root shows: "en" English, "zh_TW" traditional, else
    // simplified.
    QString localizedText(const QString& en, const QString& zhCN, const QString& zhTW) const;

    // Every dialog the handlers show is a child of the root.
    RootDialog* showAnnouncementDialog(const QString& title, const QString& content);

private:
    void onAnnouncement(const QJsonObject& frame);
    void onMeetingInvite(const QJsonObject& frame);
    void onMeetingJoinRequest(const QJsonObject& frame);
    void onMeetingEnded(const QJsonObject& frame);
    void onMeetingTitleUpdated(const QJsonObject& frame);
    void onDiscoverItemsUpdated(const QJsonObject& frame);
    bool isOpenChat(const QString& chatId) const;
    AppLanguage language() const;
    QString registerOnce(HandlerRegistration& registration, const QString& type,
                         void (RootRealtimeHandlers::*handler)(const QJsonObject&));

    ZuvaroApp& m_root;
    QPointer<WebSocketService> m_webSocket;
    HandlerRegistration m_announcementRegistration;
    HandlerRegistration m_inviteRegistration;
    HandlerRegistration m_joinRequestRegistration;
    HandlerRegistration m_endedRegistration;
    HandlerRegistration m_titleRegistration;
    HandlerRegistration m_discoverRegistration;
    // Never emptied while the process runs.
    QSet<QString> m_shownInvitations;
    QSet<QString> m_shownJoinRequests;
};

}  // namespace zuvaro::app
