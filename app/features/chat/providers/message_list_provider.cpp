#include "app/features/chat/providers/message_list_provider.h"

#include "app/core/models/message.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const FamilyProvider<MessageListNotifier, QString> messageListProvider(
    u"messageListProvider"_s, AutoDispose{}, [](ProviderContainer& container, const QString& chatId) {
        return std::make_unique<MessageListNotifier>(chatId, container.read(authServiceProvider));
    });

QDebug operator<<(QDebug debug, const MessageListState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageListState(" << state.messages.size() << " messages)";
    return debug;
}

MessageListNotifier::MessageListNotifier(QString chatId, AuthService& auth, QObject* parent)
    : Notifier<MessageListState>(MessageListState{}, parent), m_chatId(std::move(chatId)), m_auth(auth) {}

void MessageListNotifier::addPendingMessage(const MessageItem& item) {
    MessageListState next = state();
    next.messages.append(item);
    setState(std::move(next));
}

QString MessageListNotifier::markQueuedMessageSent(const Message& message) {
    if (message.chatId != m_chatId)
        return QString();
    const QString accountId = m_auth.state().accountId();
    MessageItem sent = MessageItem::fromApiMessage(message, accountId);
    MessageListState next = state();
    for (MessageItem& row : next.messages) {
        if (row.id == sent.id) {
            // What only this client knows of its own row stays.
            if (!sent.localPath)
                sent.localPath = row.localPath;
            row = sent;
            break;
        }
    }
    setState(std::move(next));
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database || accountId.isEmpty())
        return QString();
    const storage::MessageModel model = sent.toMessageModel(accountId, Clock::current().now());
    const storage::StorageResult<void> stored =
        database->writeTxn([&] { return database->messageModels().put(model); });
    return stored ? QString() : stored.error();
}

void MessageListNotifier::markQueuedMessageFailed(const QString& messageId) {
    MessageListState next = state();
    for (MessageItem& row : next.messages) {
        if (row.id == messageId)
            row = row.copyWith({.status = MessageStatus::failed});
    }
    setState(std::move(next));
}

}  // namespace zuvaro::app
