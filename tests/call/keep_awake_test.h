#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

// Plays the desktop's org.freedesktop.ScreenSaver on the session bus: hands out a cookie per
// Inhibit and records every UnInhibit.
class ScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    ScreenSaverStandIn();
    ~ScreenSaverStandIn() override;

    // Owns the service's name; false when the bus is missing or someone else owns it.
    bool start();

    QStringList applications;
    QStringList reasons;
    QList<uint> cookies;
    QList<uint> released;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    bool m_started = false;
};

// The screen's keep-awake hold against the stand-in, and without any service on the bus.
class KeepAwakeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdersShareOneInhibition();
    void aResetReleasesTheCallsHold();
    void goneBeforeTheAnswerLetsGo();
    void withoutTheServiceNothingFails();
};
