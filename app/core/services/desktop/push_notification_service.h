#pragma once

#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// Remote push registration. The desktop receives no remote pushes: registering only writes a
// diagnostic line and taps on remote pushes reach nothing.
class PushNotificationService {
public:
    QCoro::Task<void> registerDevice();
    // Forgets the push token and its bookkeeping; sends nothing, never fails.
    QCoro::Task<void> clearToken();
    // No remote push taps on the desktop.
    void installRemoteTapHandler() {}

    std::optional<QString> token() const { return m_token; }
    int registrations() const { return m_registrations; }

private:
    std::optional<QString> m_token;
    int m_registrations = 0;
};

extern const Provider<PushNotificationService> pushNotificationServiceProvider;

}  // namespace zuvaro::app
