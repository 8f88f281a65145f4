#pragma once

#include "app/features/chat/providers/message_list_notifier.h"
#include "framework/state/provider.h"

#include <QString>

#include <chrono>

namespace zuvaro::storage {
class MessageStore;
}  // namespace zuvaro::storage

namespace zuvaro::app {

// The stored messages of the open chats, over their own connection to the local database file;
// without an open database it has none and drops its writes. Lives as long as the container,
// and writes what is queued before it goes.
extern const Provider<storage::MessageStore> messageStoreProvider;

// How long a chat's notifier outlives its last watcher.
inline constexpr std::chrono::milliseconds kMessageListKeepAlive{30000};

// One notifier per chat id for the signed-in account; rebuilt when the account changes, and
// disposed 30 s (on the framework clock) after its last watcher left.
extern const FamilyProvider<MessageListNotifier, QString> messageListProvider;

}  // namespace zuvaro::app
