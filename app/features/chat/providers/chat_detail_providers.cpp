/*
 * Fetches values of a chat from ChatService through three provider families and keeps watched ones
 * filled after they are dropped. Each factory first registers its key with the container's
 * WatchedRebuilder, then reads the sign-in state and builds a notifier, whose constructor starts
 * the request. An invalidate function drops the value of one key; the container's signal then
 * makes the rebuilder read a watched key again, which runs the factory anew. A notifier can be
 * destroyed while its request is under way, so compute checks for that before it publishes a
 * state.
 */
#include "app/features/chat/providers/chat_detail_providers.h"

#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QHash>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Reads a dropped provider of these families again while something still watches it, so that
// a watched detail fetches at once after an invalidation or a change of account. One per
// container, as its child.
class WatchedRebuilder : public QObject {
public:
    using Read = std::function<void(ProviderContainer&)>;

    // Creates the rebuilder on first use and finds it by object name afterwards.
    static WatchedRebuilder& of(ProviderContainer& container) {
        QObject* found = container.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
        if (found) {
            // The class has no Q_OBJECT, so findChild cannot search for its type and the name
            // alone vouches for the cast. No other direct child of the container may carry this
            // name.
            return *static_cast<WatchedRebuilder*>(found);
        }
        // Owned by the container, which is passed as the QObject parent and deletes it.
        return *new WatchedRebuilder(container);
    }

    void add(const ProviderBase& provider, Read read) {
        // Factories call this on each rebuild, so a known key is normal and keeps its first
        // function. The key is the provider's address, which relies on family(key) giving the same
        // object each time for equal keys.
        if (!m_reads.contains(&provider)) {
            m_reads.insert(&provider, std::move(read));
        }
    }

private:
    static constexpr QLatin1StringView kName{"zuvaro.chatDetailRebuilder"};

    explicit WatchedRebuilder(ProviderContainer& container) : QObject(&container) {
        setObjectName(kName);
        connect(&container, &ProviderContainer::invalidated, this,
                [this, &container](const ProviderBase* provider) {
                    const auto it = m_reads.constFind(provider);
                    if (it == m_reads.constEnd()) {
                        return;
                    }
                    // An unwatched provider stays dropped until someone reads it, and one that
                    // already exists again needs no second read.
                    if (container.watcherCount(*provider) > 0 && !container.exists(*provider)) {
                        // A copy, because the read runs a factory that comes back into add; an
                        // insertion there could move the stored function while it is still
                        // running.
                        const Read read = it.value();
                        read(container);
                    }
                });
    }

    QHash<const ProviderBase*, Read> m_reads;
};

template <typename Notifier, typename Key>
void rebuildWhileWatched(ProviderContainer& container, const FamilyProvider<Notifier, Key>& family,
                         const Key& key) {
    // The family is captured by reference and must outlive the container's rebuilder, as the
    // namespace-level constants below do. The key is copied, since the caller's reference ends
    // with the call.
    WatchedRebuilder::of(container).add(family(key),
                                        [&family, key](ProviderContainer& c) { c.read(family(key)); });
}

}  // namespace

template <typename Wire, typename Result>
ChatRemoteValueNotifier<Wire, Result>::ChatRemoteValueNotifier(ChatService& service, bool signedIn,
                                                               Fetch fetch)
    : m_service(&service), m_fetch(std::move(fetch)) {
    if (!signedIn) {
        // The fallback is published at once as loaded data, so watchers do not wait for a request
        // that will not be made.
        this->setState(AsyncValue<Result>::data(Result{}));
        return;
    }
    fireAndForget(compute());
}

template <typename Wire, typename Result>
ChatRemoteValueNotifier<Wire, Result>::~ChatRemoteValueNotifier() = default;

template <typename Wire, typename Result>
QCoro::Task<void> ChatRemoteValueNotifier<Wire, Result>::compute() {
    // Taken before the await: afterwards `this` may be gone, and only this guarded pointer can
    // tell.
    const QPointer<NotifierBase> self(this);
    const QPointer<ChatService> service = m_service;
    if (!service) {
        co_return;
    }
    try {
        QCoro::Task<api::ApiResponse<Wire>> request = m_fetch(*service);
        const api::ApiResponse<Wire> response = co_await std::move(request);
        if (!self) {
            co_return;
        }
        // Code 0 with data gives the value and a negative code gives a failure. What remains, a
        // positive code or code 0 without data, ends in the fallback.
        if (response.code() == 0 && response.data()) {
            this->setState(AsyncValue<Result>::data(Result(*response.data())));
        } else if (response.code() < 0) {
            this->setState(AsyncValue<Result>::failure(response.message()));
        } else {
            this->setState(AsyncValue<Result>::data(Result{}));
        }
    } catch (const std::exception& error) {
        // The exception may arrive after the notifier was destroyed, so the same check is needed
        // before `this` is touched.
        if (self) {
            this->setState(AsyncValue<Result>::failure(QString::fromUtf8(error.what())));
        }
    }
}

// The member bodies exist only in this source file, so another Wire and Result pair needs an
// instantiation here and an extern declaration in the header, or it will not link.
template class ChatRemoteValueNotifier<Chat, std::optional<Chat>>;
template class ChatRemoteValueNotifier<QList<ChatMember>, QList<ChatMember>>;
template class ChatRemoteValueNotifier<MuteStatus, std::optional<MuteStatus>>;

const FamilyProvider<ChatDetailNotifier, QString> chatDetailProvider(
    u"chatDetailProvider"_s, AutoDispose{kChatDetailKeepAlive},
    [](ProviderContainer& container, const QString& chatId) {
        // Registered from inside the factory, so the rebuilder knows a key from its first build
        // on.
        rebuildWhileWatched(container, chatDetailProvider, chatId);
        // Handed to the notifier as a plain bool, so it holds for that notifier's lifetime; a
        // later sign-in takes effect only through a rebuild.
        const bool signedIn = container.read(signedInUuidProvider).isSignedIn();
        // Captures the id by value, because the notifier stores this function beyond the factory
        // call.
        const auto fetch = [chatId](ChatService& service) { return service.getChat(chatId); };
        return std::make_unique<ChatDetailNotifier>(container.read(chatServiceProvider), signedIn, fetch);
    });

const FamilyProvider<ChatMembersNotifier, QString> chatMembersProvider(
    u"chatMembersProvider"_s, AutoDispose{}, [](ProviderContainer& container, const QString& chatId) {
        rebuildWhileWatched(container, chatMembersProvider, chatId);
        const bool signedIn = container.read(signedInUuidProvider).isSignedIn();
        const auto fetch = [chatId](ChatService& service) { return service.getMembers(chatId); };
        return std::make_unique<ChatMembersNotifier>(container.read(chatServiceProvider), signedIn, fetch);
    });

const FamilyProvider<MuteStatusNotifier, ChatUserKey> myMuteStatusProvider(
    u"myMuteStatusProvider"_s, AutoDispose{}, [](ProviderContainer& container, const ChatUserKey& key) {
        rebuildWhileWatched(container, myMuteStatusProvider, key);
        const bool signedIn = container.read(signedInUuidProvider).isSignedIn();
        const auto fetch = [key](ChatService& service) {
            return service.getMuteStatus(key.first, key.second);
        };
        return std::make_unique<MuteStatusNotifier>(container.read(chatServiceProvider), signedIn, fetch);
    });

void invalidateChatDetail(ProviderContainer& container, const QString& chatId) {
    container.invalidate(chatDetailProvider(chatId));
}

void invalidateChatMembers(ProviderContainer& container, const QString& chatId) {
    container.invalidate(chatMembersProvider(chatId));
}

void invalidateMyMuteStatus(ProviderContainer& container, const QString& chatId, const QString& userId) {
    // The chat id comes first, as in the factory's getMuteStatus call; a swapped pair would name a
    // different provider and leave the wanted one untouched.
    container.invalidate(myMuteStatusProvider(ChatUserKey{chatId, userId}));
}

}  // namespace zuvaro::app
