/*
 * Connects a container's offline message queue to the services that deliver and record its
 * messages. The queue calls one handler to send a text and another to mark it failed; both go
 * through a wrapper that holds the container weakly, because the queue can call them after the
 * container has gone. A send ends as success, retry or permanent failure, and that result goes
 * back to the queue. Marking a failure touches first the chat's message list, then the local
 * database.
 */
#include "app/bootstrap/offline_queue_binding.h"

#include "app/core/models/message.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

namespace {

// The type passed with each send; one value is enough because sendQueuedOfflineMessage refuses
// whatever is not text.
constexpr qint64 kTextWireType = 1;

}  // namespace

QCoro::Task<OfflineMessageSendResult> sendQueuedOfflineMessage(ProviderContainer& container,
                                                               OfflineMessage message) {
    // Refused without a request, because another attempt would meet the same message. A content of
    // three spaces trims to empty and fails here; a text that passes is sent untrimmed.
    if (message.type != OfflineMessageType::text || !message.content || message.content->trimmed().isEmpty())
        co_return OfflineMessageSendResult::permanentFailure;
    // The container can be destroyed while the send is suspended, so after the co_await the
    // reference may be used only once this pointer has been checked.
    QPointer<ProviderContainer> guard(&container);
    try {
        MessageContent content;
        content.text = *message.content;
        ChatService::SendOptions options;
        // The queue's id travels with the send; markQueuedOfflineMessageFailed looks up the list
        // entry and the row by the same id.
        options.msgId = message.id;
        options.burnAfterRead = message.burnAfterRead;
        options.burnAfterSeconds = message.burnAfterSeconds;
        options.anonymous = message.anonymous;
        const api::ApiResponse<Message> reply =
            co_await container.read(chatServiceProvider)
                .sendMessage(message.chatId, content, kTextWireType, options);
        // Code -1 gives retry and code 5 a permanent failure; 0 goes on to the checks below.
        if (reply.code() != 0)
            co_return reply.code() < 1 ? OfflineMessageSendResult::retry
                                       : OfflineMessageSendResult::permanentFailure;
        if (!reply.data())
            co_return OfflineMessageSendResult::retry;
        // The server has the message by now, so a missing container still means success; a retry
        // would send it again.
        if (!guard)
            co_return OfflineMessageSendResult::success;
        // The inner try keeps a failure of the list away from the outer catch, which would answer
        // retry for a message already delivered.
        try {
            // Storage failures are the list's to log.
            container.read(messageListProvider(message.chatId)).markQueuedMessageSent(*reply.data());
        } catch (...) {
            zuvaro::debugPrint(u"[App] Failed to update active queued message ACK: "_s +
                               exceptionText(std::current_exception()));
        }
        co_return OfflineMessageSendResult::success;
    } catch (...) {
        // An exception brings no code to judge by, so it counts as a retry and not as a refusal.
        zuvaro::debugPrint(u"[App] Offline queue send failed: "_s + exceptionText(std::current_exception()));
        co_return OfflineMessageSendResult::retry;
    }
}

QCoro::Task<void> markQueuedOfflineMessageFailed(ProviderContainer& container, OfflineMessage message) {
    // List and database are updated independently: when the list throws, the row is still marked
    // below.
    try {
        container.read(messageListProvider(message.chatId)).markQueuedMessageFailed(message.id);
    } catch (...) {
        zuvaro::debugPrint(u"[App] Failed to update active offline message state: "_s +
                           exceptionText(std::current_exception()));
    }
    storage::IsarDatabase* database = container.read(isarServiceProvider).isarOrNull();
    const bool signedIn = !container.read(authServiceProvider).state().accountId().isEmpty();
    // The row belongs to the account that queued it, whoever is signed in now.
    if (!database || !signedIn || message.accountId.isEmpty())
        co_return;
    // Lookup and put share one write transaction, so the row put back is the one just read with
    // only its status changed. The captures by reference hold because writeTxn returns its result
    // before this function goes on.
    const storage::StorageResult<void> marked = database->writeTxn([&]() -> storage::StorageResult<void> {
        storage::StorageResult<std::optional<storage::MessageModel>> found =
            database->messageModels()
                .filter()
                .accountIdEqualTo(message.accountId)
                .idEqualTo(message.id)
                .findFirst();
        if (!found)
            return storage::StorageResult<void>::failure(found.error());
        // A message without a row is no error: nothing is written and no row is created for it.
        if (!found.value())
            return storage::StorageResult<void>::success();
        storage::MessageModel row = *found.value();
        row.status = storage::MsgStatus::failed;
        return database->messageModels().put(row);
    });
    if (!marked)
        zuvaro::debugPrint(u"[App] Failed to mark offline message failed: "_s + marked.error());
}

namespace {

// Coroutines with their own parameters: the queue may replace its handlers while a send runs.
QCoro::Task<OfflineMessageSendResult> sendGuarded(QPointer<ProviderContainer> guard, OfflineMessage message) {
    // Nothing was sent yet, so the message may be tried again.
    if (!guard)
        co_return OfflineMessageSendResult::retry;
    co_return co_await sendQueuedOfflineMessage(*guard, std::move(message));
}

QCoro::Task<void> markFailedGuarded(QPointer<ProviderContainer> guard, OfflineMessage message) {
    if (guard)
        co_await markQueuedOfflineMessageFailed(*guard, std::move(message));
}

}  // namespace

void bindOfflineMessageQueue(ProviderContainer& container) {
    // Both handlers are set before the queue is drained, so the first pass already finds them. The
    // drain is started here but not awaited.
    OfflineMessageQueue& queue = container.read(offlineMessageQueueProvider);
    const QPointer<ProviderContainer> guard(&container);
    queue.setSendHandler([guard](OfflineMessage message) { return sendGuarded(guard, std::move(message)); });
    queue.setMarkFailedHandler(
        [guard](OfflineMessage message) { return markFailedGuarded(guard, std::move(message)); });
    fireAndForget(queue.processQueue());
}

}  // namespace zuvaro::app
