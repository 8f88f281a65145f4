#pragma once

#include "framework/state/provider.h"

namespace zuvaro::app {

class BackgroundKeepAlivePolicyStore;

// The container's keep-alive mode over its preferences: the realtime connection reads it,
// the system settings save it.
extern const Provider<BackgroundKeepAlivePolicyStore> backgroundKeepAlivePolicyStoreProvider;

}  // namespace zuvaro::app
