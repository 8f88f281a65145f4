#pragma once

#include "plugins/channel_plugin.h"

#include <QHash>
#include <QString>

namespace zuvaro::plugins {

// Desktop toasts through the session's freedesktop notification server
// (org.freedesktop.Notifications over D-Bus). The summary is plain text by the protocol; the
// body is escaped ("&", "<", ">") whenever the server reports "body-markup", so a chat name or
// a message shows as typed and never makes the server load anything. Every D-Bus call is
// asynchronous, the UI thread never waits on the bus.
//
// Channel "notifications":
//   initialize {appName, appUserModelId, guid}
//                                     -> true   (the server answered; the app name is the
//                                               toasts' application name from now on; the
//                                               model id and activator GUID have no meaning
//                                               on a freedesktop server)
//   show {id, title, body, payload}   -> true   (a toast with our id replaces the one shown
//                                               before under that id)
//   cancel {id}                       -> true   (an id with no toast is fine)
// Errors: "invalid-argument", "not-initialized", "unavailable" (no notification server),
// "show-failed", "cancel-failed" (the server refused to close the toast).
// Events on "notifications/events": onTap {payload} when the user activates a toast.
class NotificationsPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    NotificationsPlugin(engine::PluginRegistrar* registrar, QObject* parent);
    ~NotificationsPlugin() override;

    // "&", "<" and ">" as entities, for a server that reads the body as markup.
    static QString escapeBodyMarkup(const QString& text);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    QCoro::Task<engine::MethodResult> show(engine::MethodCall call);
    QCoro::Task<engine::MethodResult> cancel(engine::MethodCall call);

    struct Toast {
        uint serverId = 0;
        QString payload;
    };

    bool m_initialized = false;
    bool m_connected = false;
    QString m_appName;
    QHash<qint64, Toast> m_toasts;  // our id -> the server's
};

void registerNotificationsPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
