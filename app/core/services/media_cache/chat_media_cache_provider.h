#pragma once

#include "framework/state/provider.h"

namespace zuvaro::app {

class ChatMediaCache;

// The container's disk cache of chat media: "chatMediaCache" in the app's cache folder,
// objects unused for 60 days stale, at most 1200 kept. Built on first read; when the container
// goes its running downloads end and its index is written.
extern const Provider<ChatMediaCache> chatMediaCacheProvider;

}  // namespace zuvaro::app
