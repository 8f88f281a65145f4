#pragma once

#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/services/api/api_response.h"
#include "framework/state/async_value.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatService;

// The server's view of one chat, fetched once per provider: the value while it loads, the
// answer, or the failed state with the localized message when the request did not get
// through (a code below 0, or an answer the client could not read). A refusal by the server
// and a signed-out session give the fallback (none, or an empty list) and no error; signed
// out nothing is requested at all.
template <typename Wire, typename Result>
class ChatRemoteValueNotifier : public Notifier<AsyncValue<Result>> {
public:
    using Fetch = std::function<QCoro::Task<api::ApiResponse<Wire>>(ChatService&)>;

    ChatRemoteValueNotifier(ChatService& service, bool signedIn, Fetch fetch);
    ~ChatRemoteValueNotifier() override;

private:
    QCoro::Task<void> compute();

    QPointer<ChatService> m_service;
    Fetch m_fetch;
};

using ChatDetailNotifier = ChatRemoteValueNotifier<Chat, std::optional<Chat>>;
using ChatMembersNotifier = ChatRemoteValueNotifier<QList<ChatMember>, QList<ChatMember>>;
using MuteStatusNotifier = ChatRemoteValueNotifier<MuteStatus, std::optional<MuteStatus>>;
extern template class ChatRemoteValueNotifier<Chat, std::optional<Chat>>;
extern template class ChatRemoteValueNotifier<QList<ChatMember>, QList<ChatMember>>;
extern template class ChatRemoteValueNotifier<MuteStatus, std::optional<MuteStatus>>;

// A chat id and a member's user id.
using ChatUserKey = std::pair<QString, QString>;

// Each provider of these families watches the signed-in uuid: a change of account fetches a
// watched one again at once (an unwatched one is gone). So does an invalidation below.
//
// GET "/chat/{id}"; kept 60 s after its last watcher, so that reopening a chat within that
// time needs no request.
inline constexpr std::chrono::milliseconds kChatDetailKeepAlive{60000};
extern const FamilyProvider<ChatDetailNotifier, QString> chatDetailProvider;
// GET "/chat/{id}/members", in the server's order; gone with its last watcher.
extern const FamilyProvider<ChatMembersNotifier, QString> chatMembersProvider;
// GET "/chat/{id}/mute-status" for one member (chat id, user id); gone with its last watcher.
extern const FamilyProvider<MuteStatusNotifier, ChatUserKey> myMuteStatusProvider;

// Drop the value of that key; a provider still watched fetches again at once, and its
// watchers hear ProviderContainer::invalidated and read the new value.
void invalidateChatDetail(ProviderContainer& container, const QString& chatId);
void invalidateChatMembers(ProviderContainer& container, const QString& chatId);
void invalidateMyMuteStatus(ProviderContainer& container, const QString& chatId, const QString& userId);

}  // namespace zuvaro::app
