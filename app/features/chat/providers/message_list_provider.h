#pragma once

#include "app/features/chat/providers/message_list_notifier.h"
#include "framework/state/provider.h"

#include <QString>

#include <chrono>

namespace zuvaro::app {

// How long a chat's notifier outlives its last watcher.
inline constexpr std::chrono::milliseconds kMessageListKeepAlive{30000};

// One notifier per chat id for the signed-in account; rebuilt when the account changes, and
// disposed 30 s (on the framework clock) after its last watcher left.
extern const FamilyProvider<MessageListNotifier, QString> messageListProvider;

}  // namespace zuvaro::app
