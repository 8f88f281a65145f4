#pragma once

#include "framework/state/provider.h"

namespace zuvaro::app {

class OfflineMessageQueue;

// The container's queue of unsent messages, kept in its preferences. Start-up binds its
// sender and starts it; the app root follows the signed-in account and the connectivity.
extern const Provider<OfflineMessageQueue> offlineMessageQueueProvider;

}  // namespace zuvaro::app
