#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace zuvaro::testing {

// Plays the session's notification server: owns org.freedesktop.Notifications on the test's
// own D-Bus session while it lives, records what it is asked to show and close, emits the
// server's ActionInvoked and NotificationClosed, and can be told to refuse CloseNotification.
class NotificationServerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id = 0;  // what Notify answered
        QString appName;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit NotificationServerStandIn(QStringList capabilities = {QStringLiteral("body")});
    ~NotificationServerStandIn() override;

    // Takes the name on the session bus; false when the bus or the name is not to be had.
    bool start();
    // The user activates toast `id` / the server closes it.
    void activate(uint id);
    void close(uint id, uint reason = 2);

    // The toasts shown and not closed since, by the server's id.
    QList<uint> openIds() const;

    QList<Shown> shown;
    QList<uint> closed;
    // Set: CloseNotification answers this D-Bus error name.
    QString failClose;

public Q_SLOTS:
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    uint Notify(const QString& appName, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);

private:
    QStringList m_capabilities;
    QDBusConnection m_bus;
    uint m_lastId = 40;
};

}  // namespace zuvaro::testing
