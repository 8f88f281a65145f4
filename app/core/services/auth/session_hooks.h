#pragma once

#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

namespace zuvaro::app {

// What the sign-in session asks of areas that keep their own per-account state. Each is a
// narrow interface with its own provider, so that the area that owns the state plugs its
// implementation in (overrideProvider at start-up) without the session knowing it.

// The push service: forgets this device's push token when the user signs out.
class PushTokenRegistry {
public:
    virtual ~PushTokenRegistry();
    virtual QCoro::Task<void> clearToken() = 0;
};

// The moments state: back to its start when the user signs out.
class MomentsStateReset {
public:
    virtual ~MomentsStateReset();
    virtual void reset() = 0;
};

// The queue of unsent texts: emptied and saved when the user signs out.
class OfflineQueueReset {
public:
    virtual ~OfflineQueueReset();
    virtual QCoro::Task<void> clear() = 0;
};

// The avatar file cache: fetches an avatar ahead of its first view and drops a replaced one.
// Callers do not wait for either.
class AvatarCachePrefetch {
public:
    virtual ~AvatarCachePrefetch();
    virtual void prefetch(const QString& avatarUrl) = 0;
    virtual void removeFile(const QString& avatarUrl) = 0;
};

// Until those areas exist the providers give implementations that do nothing.
extern const Provider<PushTokenRegistry> pushTokenRegistryProvider;
extern const Provider<MomentsStateReset> momentsStateResetProvider;
extern const Provider<OfflineQueueReset> offlineQueueResetProvider;
extern const Provider<AvatarCachePrefetch> avatarCachePrefetchProvider;

}  // namespace zuvaro::app
