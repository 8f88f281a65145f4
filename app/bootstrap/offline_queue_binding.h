#pragma once

#include "app/core/services/offline_queue/offline_message.h"

#include <QCoroTask>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The offline queue's sender: a queued text goes out through the chat service with its own
// id, burn-after-reading and anonymous flags. Code 0 with the sent message is success (the
// chat's message list takes the server's copy); a code below 1 (never reached the server)
// or code 0 without a message is retry; a refusal is a permanent failure.
QCoro::Task<OfflineMessageSendResult> sendQueuedOfflineMessage(ProviderContainer& container,
                                                               OfflineMessage message);

// The queue's failure callback: the row turns failed in the chat's message list and, while
// somebody is signed in, in the local database under the message's own account.
QCoro::Task<void> markQueuedOfflineMessageFailed(ProviderContainer& container, OfflineMessage message);

// Sets both on the container's queue and drains it once.
void bindOfflineMessageQueue(ProviderContainer& container);

}  // namespace zuvaro::app
