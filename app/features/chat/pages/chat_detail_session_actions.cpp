// What the conversation starts with the server: leaving the chat and a call of the peer.
#include "app/features/chat/pages/chat_detail_session_actions.h"

#include "app/core/router/app_router.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/views/global_haptics.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Leaves a chat or calls its peer, in coroutines that wait for the server and then act for the
// page. leaveChat asks the chat list's notifier, clears the desktop selection if the page is
// embedded, and goes home. startCall launches _runStartCall, which gets the chat's details from
// _awaitChatDetails, works out the peer, lets the call service place the call and pushes the call
// page. The page may go away during a wait, so self and m_mounted are checked after each one
// before members are used. Failures reach the user through noticeRequested.
const QString kCallRouteName = u"/call"_s;

}  // namespace

ChatSessionActions::ChatSessionActions(ProviderContainer& container, ChatDetailPage& page, QObject* parent)
    : QObject(parent), m_container(container), m_page(page) {}

ChatSessionActions::~ChatSessionActions() = default;

// ---- leaving ----

QCoro::Task<void> ChatSessionActions::leaveChat() {
    const QPointer<ChatSessionActions> self(this);
    // Taken as a local before the wait, so the code after it does not go through this.
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    const ChatListNotifier::LeaveChatResult result =
        co_await container.read(chatListProvider).leaveChatFromServer(chatId);
    if (!self || !self->m_mounted)
        co_return;
    if (!result.success) {
        // A blank error counts as none and gives way to the general text.
        const QString error = result.error.value_or(QString()).trimmed();
        Q_EMIT self->noticeRequested(error.isEmpty()
                                         ? chat_texts::localized(u"Action failed. Please try again."_s,
                                                                 u"操作失败，请重试"_s, u"操作失敗，請重試"_s)
                                         : error,
                                     true);
        co_return;
    }
    // The selection is cleared before the route changes, and only here, since a page that is not
    // embedded is left by the navigation alone.
    if (self->m_page.isEmbedded()) {
        // The shell would keep showing the left chat: close it as the shell does.
        container.read(selectedChatIdProvider).set(std::nullopt);
        container.read(selectedChatInfoProvider).set(nullptr);
        container.read(desktopProfileProvider).set(noDesktopPanel());
    }
    container.read(appRouterProvider).go(u"/home"_s);
}

// ---- calls ----

QCoro::Task<std::optional<Chat>> ChatSessionActions::_awaitChatDetails() {
    const QPointer<ChatSessionActions> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    // A watch keeps the value while it is awaited.
    ProviderSubscription watch = container.watch(chatDetailProvider(chatId));
    // Each pass looks at the state afresh and sleeps until something changes, so a wake-up without
    // a value or an error just waits again.
    for (;;) {
        if (!self || !self->m_mounted)
            co_return std::nullopt;
        ChatDetailNotifier& notifier = container.read(chatDetailProvider(chatId));
        const AsyncValue<std::optional<Chat>>& value = notifier.state();
        // Checked before the error, so a value wins if both are present. The value may itself be
        // an empty optional, which is passed on as it is.
        if (value.hasValue())
            co_return *value.value;
        // The caller goes on without details and may still find the peer through the chat item or
        // the contact.
        if (value.hasError())
            co_return std::nullopt;
        // A new completion for each pass, because the previous one has already been completed.
        auto done = std::make_shared<Completion>();
        // The connections hang on this local object and end with the pass, so they do not pile up
        // over the loop.
        QObject context;
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [done] { done->complete(); });
        QObject::connect(&notifier, &QObject::destroyed, &context, [done] { done->complete(); });
        // Without the wake-ups on destruction, a wait whose notifier or owner has gone might never
        // end; the check at the top of the loop then returns.
        QObject::connect(self.data(), &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(&container, &ProviderContainer::invalidated, &context, [done] { done->complete(); });
        Completion::Awaiter waiter = done->wait();
        co_await waiter;
    }
}

void ChatSessionActions::startCall(CallType type) {
    fireAndForget(_runStartCall(type));
}

QCoro::Task<void> ChatSessionActions::_runStartCall(CallType type) {
    const QPointer<ChatSessionActions> self(this);
    ProviderContainer& container = m_container;
    // The "action" step runs before the details arrive as a rule: the peer is only known then.
    const std::optional<Chat> details = co_await _awaitChatDetails();
    if (!self || !self->m_mounted)
        co_return;
    const ChatMetadata metadata(container, self->m_page);
    const std::optional<ChatItem> chatItem = metadata.currentChatItem();
    const std::optional<ContactItem> contact = metadata.privateContact(details, chatItem);
    const QString peer = ChatMetadata::peerUserIdFor(details, chatItem, contact);
    const QString failed =
        chat_texts::localized(u"Failed to start the call"_s, u"发起通话失败"_s, u"發起通話失敗"_s);
    // Neither the details, the chat item nor the contact gave a user id.
    if (peer.isEmpty()) {
        // Never a call to the chat id.
        Q_EMIT self->noticeRequested(failed, true);
        co_return;
    }
    // The details come first; the name and avatar the page was opened with fill in separately, so
    // a chat with a name but no avatar uses one from each.
    const QString peerName = details && details->name ? *details->name : self->m_page.chatName();
    const std::optional<QString> peerAvatar =
        details && details->avatar ? details->avatar : self->m_page.avatarUrl();
    GlobalHaptics::medium();
    CallService& calls = container.read(callServiceProvider);
    // The service may be gone when the wait ends; its error is then skipped and the general text
    // is shown.
    const QPointer<CallService> callGuard(&calls);
    const bool placed = co_await calls.startCall(peerAvatar, peerName, peer, type);
    if (!self || !self->m_mounted)
        co_return;
    if (placed) {
        router::Router& router = container.read(appRouterProvider);
        router::Page page;
        page.kind = router::PageKind::standard;
        // The view is built by the router later, so it captures the container and not this object,
        // which may be gone by then. The container must still exist at that point.
        ProviderContainer* providers = &container;
        page.view = [providers](const router::RouterState&) -> QWidget* { return new CallPage(*providers); };
        router.pushPage(kCallRouteName, std::move(page));
        co_return;
    }
    const std::optional<QString> error = callGuard ? callGuard->state().errorMessage : std::nullopt;
    Q_EMIT self->noticeRequested(error && !error->trimmed().isEmpty() ? *error : failed, true);
}

}  // namespace zuvaro::app

#include "moc_chat_detail_session_actions.cpp"
