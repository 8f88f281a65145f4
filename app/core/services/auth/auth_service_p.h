#pragma once

#include "app/core/services/auth/auth_service.h"
#include "framework/diagnostics.h"

#include <QString>

#include <exception>
#include <optional>

namespace zuvaro::api {
class TokenStorage;
}

namespace zuvaro::app {

class AvatarCachePrefetch;
class MomentsStateReset;
class OfflineQueueReset;
class PushTokenRegistry;

struct AuthService::Private {
    ProviderContainer& container;
    api::ApiClient& client;
    api::TokenStorage& tokenStorage;
    PushTokenRegistry& pushTokens;
    MomentsStateReset& moments;
    OfflineQueueReset& offlineQueue;
    AvatarCachePrefetch& avatarCache;

    // Grows at every sign-out and token expiry; a "/user/me" answer that arrives after a
    // change is dropped.
    qint64 generation = 0;
    bool restoring = false;
    bool recovering = false;
    std::optional<Timestamp> lastResumeAttempt;
};

}  // namespace zuvaro::app
