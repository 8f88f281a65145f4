#pragma once

#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::app {

// Remote push registration. The desktop receives no remote pushes: registering only writes a
// diagnostic line, none of the values below is ever set, and the tap handler is never called.
class PushNotificationService {
public:
    // What a tap on a remote push would open: the chat and its type.
    using RemoteTapHandler = std::function<void(const QString& chatId, const QString& chatType)>;

    PushNotificationService();

    QCoro::Task<void> registerDevice();
    // Forgets the push token, the token it was registered with and the attempt count; sends
    // nothing, never fails.
    QCoro::Task<void> clearToken();
    // Keeps the root's handler for taps on remote pushes.
    void installRemoteTapHandler(RemoteTapHandler handler) { m_tapHandler = std::move(handler); }
    bool hasRemoteTapHandler() const { return bool(m_tapHandler); }

    const std::optional<QString>& token() const { return m_token; }
    const std::optional<QString>& registeredToken() const { return m_registeredToken; }
    int registrationAttempts() const { return m_registrationAttempts; }

private:
    std::optional<QString> m_token;
    std::optional<QString> m_registeredToken;
    int m_registrationAttempts = 0;
    RemoteTapHandler m_tapHandler;
};

extern const Provider<PushNotificationService> pushNotificationServiceProvider;

}  // namespace zuvaro::app
