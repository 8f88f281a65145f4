// What the conversation starts with the server: leaving the chat, a call of the peer and a
// group meeting.
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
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

#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kCallRouteName = u"/call"_s;

}  // namespace

// ---- leaving ----

QCoro::Task<void> ChatDetailPageState::_leaveChat() {
    const QPointer<ChatDetailPageState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    const ChatListNotifier::LeaveChatResult result =
        co_await container.read(chatListProvider).leaveChatFromServer(chatId);
    if (!self || !self->m_mounted)
        co_return;
    if (!result.success) {
        const QString error = result.error.value_or(QString()).trimmed();
        self->_showFloatingSnackBar(error.isEmpty()
                                        ? self->_localizedText(u"Action failed. Please try again."_s,
                                                               u"操作失败，请重试"_s, u"操作失敗，請重試"_s)
                                        : error,
                                    true);
        co_return;
    }
    if (self->m_page.isEmbedded()) {
        // The shell would keep showing the left chat: close it as the shell does.
        container.read(selectedChatIdProvider).set(std::nullopt);
        container.read(selectedChatInfoProvider).set(nullptr);
        container.read(desktopProfileProvider).set(noDesktopPanel());
    }
    container.read(appRouterProvider).go(u"/home"_s);
}

// ---- calls ----

QCoro::Task<std::optional<Chat>> ChatDetailPageState::_awaitChatDetails() {
    const QPointer<ChatDetailPageState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    // A watch keeps the value while it is awaited.
    ProviderSubscription watch = container.watch(chatDetailProvider(chatId));
    for (;;) {
        if (!self || !self->m_mounted)
            co_return std::nullopt;
        ChatDetailNotifier& notifier = container.read(chatDetailProvider(chatId));
        const AsyncValue<std::optional<Chat>>& value = notifier.state();
        if (value.hasValue())
            co_return *value.value;
        if (value.hasError())
            co_return std::nullopt;
        auto done = std::make_shared<Completion>();
        QObject context;
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [done] { done->complete(); });
        QObject::connect(&notifier, &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(self.data(), &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(&container, &ProviderContainer::invalidated, &context, [done] { done->complete(); });
        Completion::Awaiter waiter = done->wait();
        co_await waiter;
    }
}

void ChatDetailPageState::_startCall(CallType type) {
    fireAndForget(_runStartCall(type));
}

QCoro::Task<void> ChatDetailPageState::_runStartCall(CallType type) {
    const QPointer<ChatDetailPageState> self(this);
    ProviderContainer& container = m_container;
    // The "action" step runs before the details arrive as a rule: the peer is only known then.
    const std::optional<Chat> details = co_await _awaitChatDetails();
    if (!self || !self->m_mounted)
        co_return;
    const std::optional<ChatItem> chatItem =
        self->_findCurrentChatItem(container.read(chatListProvider).state());
    const std::optional<ContactItem> contact =
        self->_findPrivateContact(container.read(contactListProvider).contacts(), details, chatItem);
    const QString peer = peerUserIdFor(details, chatItem, contact);
    const QString failed =
        self->_localizedText(u"Failed to start the call"_s, u"发起通话失败"_s, u"發起通話失敗"_s);
    if (peer.isEmpty()) {
        // Never a call to the chat id.
        self->_showFloatingSnackBar(failed, true);
        co_return;
    }
    const QString peerName = details && details->name ? *details->name : self->m_page.chatName();
    const std::optional<QString> peerAvatar =
        details && details->avatar ? details->avatar : self->m_page.avatarUrl();
    GlobalHaptics::medium();
    CallService& calls = container.read(callServiceProvider);
    const QPointer<CallService> callGuard(&calls);
    const bool placed = co_await calls.startCall(peerAvatar, peerName, peer, type);
    if (!self || !self->m_mounted)
        co_return;
    if (placed) {
        router::Router& router = container.read(appRouterProvider);
        router::Page page;
        page.kind = router::PageKind::standard;
        ProviderContainer* providers = &container;
        page.view = [providers](const router::RouterState&) -> QWidget* { return new CallPage(*providers); };
        router.pushPage(kCallRouteName, std::move(page));
        co_return;
    }
    const std::optional<QString> error = callGuard ? callGuard->state().errorMessage : std::nullopt;
    self->_showFloatingSnackBar(error && !error->trimmed().isEmpty() ? *error : failed, true);
}

// ---- meetings ----

QCoro::Task<void> ChatDetailPageState::_startMeeting(MeetingType type, QStringList inviteeUserIds) {
    const QPointer<ChatDetailPageState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    const QString title = _resolveChatDisplayName();
    const api::ApiResponse<MeetingCreateResult> reply =
        co_await container.read(meetingServiceProvider).createMeeting(chatId, inviteeUserIds, type, title);
    if (!self || !self->m_mounted)
        co_return;
    if (reply.code() != 0 || !reply.data()) {
        self->_showFloatingSnackBar(
            self->_displayServerMessage(reply.message(), u"Failed to start the meeting"_s, u"发起会议失败"_s,
                                        u"發起會議失敗"_s),
            true);
        co_return;
    }
    const MeetingCreateResult& created = *reply.data();
    const AuthState& auth = container.read(authServiceProvider).state();
    MeetingActiveInfo active;
    active.hasActive = true;
    active.meetingId = created.meetingId;
    active.title = created.title.isEmpty() ? title : created.title;
    active.hostName = auth.user ? auth.user->nickname : QString();
    self->_updateState([&self, &active] { self->_activeMeeting = active; });
    self->_openMeetingPage(created.meetingId);
}

void ChatDetailPageState::_openMeetingPage(const QString& meetingId) {
    if (!m_mounted || meetingId.isEmpty())
        return;
    const QString location = u"/meeting/"_s + router::encodePathSegment(meetingId) + u"?chat_id="_s +
                             router::encodeQueryComponent(m_page.chatId()) + u"&name="_s +
                             router::encodeQueryComponent(_resolveChatDisplayName());
    m_container.read(appRouterProvider).push(location);
}

}  // namespace zuvaro::app
