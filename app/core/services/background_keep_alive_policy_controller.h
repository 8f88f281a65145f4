#pragma once

#include "app/core/services/background_keep_alive_policy_store.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

namespace zuvaro::app {

// The keep-alive mode for views: starts from the store's mode in memory, then publishes the
// mode the store loads. The mode is the server's to choose; nothing changes it through here.
class BackgroundKeepAlivePolicyController : public Notifier<BackgroundKeepAliveMode> {
    Q_OBJECT

public:
    // `store` must outlive the controller (both belong to the container, the store first).
    explicit BackgroundKeepAlivePolicyController(BackgroundKeepAlivePolicyStore& store,
                                                 QObject* parent = nullptr);
};

extern const Provider<BackgroundKeepAlivePolicyController> backgroundKeepAlivePolicyProvider;

}  // namespace zuvaro::app
