/*
 * Claims the settings portal's name and path on the session bus and answers colour scheme reads
 * from a stored number. A caller runs start() first and goes on only if it returns true;
 * setColorScheme() then changes the number and announces it.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

// Plays the desktop's settings portal on the session bus, on a connection of its own.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(uint colorScheme)
        : m_colorScheme(colorScheme)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))) {}
    ~FakePortal() override {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool start() {
        // The object is registered before the name, so a client that sees the name appear finds
        // the object already there. The first failing step ends the chain with false.
        return m_bus.isConnected() &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void setColorScheme(uint colorScheme) {
        // The value is stored before the signal, so a client that reads again on hearing it gets
        // the new one.
        m_colorScheme = colorScheme;
        Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                              QDBusVariant(m_colorScheme));
    }

public Q_SLOTS:
    // The real portal wraps the value in a second variant.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
        // Other keys get an empty string, not a D-Bus error.
        return QDBusVariant(QString());
    }

Q_SIGNALS:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    uint m_colorScheme;
    QDBusConnection m_bus;
};
