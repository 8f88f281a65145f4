// Saving a message as a favourite of the account, and opening the account's favourites.
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/favorites/favorite_message_service.h"
#include "app/features/favorites/pages/favorite_messages_page.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Returns the trimmed account id, or an empty string after the warning has been shown, so callers
// just stop. An id of blanks alone counts as missing.
QString ChatMessageActions::_favoriteAccountOrWarn() {
    const QString account = m_container.read(authServiceProvider).state().accountId().trimmed();
    if (account.isEmpty()) {
        AppSnackBar::warning(
            &m_page, chat_texts::localized(
                         u"Account information is invalid. Please sign in again and retry."_s,
                         u"当前账号信息异常，请重新登录后再试"_s, u"目前帳號資訊異常，請重新登入後再試"_s));
    }
    return account;
}

QCoro::Task<> ChatMessageActions::_toggleFavoriteMessage(MessageItem message) {
    // Watches this object across the wait on the service; everything before that wait may use
    // members directly.
    const QPointer<ChatMessageActions> self(this);
    // A message needs a sequence number of at least 1, so 0 is refused even if its status is
    // neither sending nor failed. When several conditions hold, the burn-after-read text takes
    // precedence.
    if (message.status == MessageStatus::sending || message.status == MessageStatus::failed ||
        message.burnAfterRead || message.seq < 1) {
        AppSnackBar::warning(
            &m_page, message.burnAfterRead
                         ? chat_texts::localized(u"Burn-after-read messages cannot be favorited"_s,
                                                 u"阅后即焚消息不支持收藏"_s, u"閱後即焚訊息不支援收藏"_s)
                         : chat_texts::localized(u"Only sent messages can be favorited"_s,
                                                 u"消息发送完成后才可收藏"_s, u"訊息發送完成後才可收藏"_s));
        co_return;
    }
    const QString account = _favoriteAccountOrWarn();
    if (account.isEmpty())
        co_return;
    const AsyncValue<std::optional<Chat>>& details =
        m_container.read(chatDetailProvider(m_page.chatId())).state();
    // Three things must hold before the loaded name is used: the details have a value, that value
    // contains a chat, and the chat has a name. Otherwise the page's own name serves.
    QString chatName = details.hasValue() && *details.value && (*details.value)->name
                           ? *(*details.value)->name
                           : m_page.chatName();
    chatName = chatName.trimmed();
    // Tested after trimming: " Team " becomes "Team", while a loaded name of blanks alone goes
    // straight to the generic text, not back to the page's name.
    if (chatName.isEmpty())
        chatName = chat_texts::localized(u"Current Chat"_s, u"当前会话"_s, u"目前會話"_s);
    // The result is the state after the toggle: true selects the "added" notice, false the
    // "removed" one.
    const bool isFavorite = co_await _favoriteService->toggleFavorite(account, message, chatName);
    if (!self || !self->mounted())
        co_return;
    AppSnackBar::success(
        &self->m_page,
        isFavorite ? chat_texts::localized(u"Added to favorites. You can view it in Favorites."_s,
                                           u"收藏成功，可在收藏里查看"_s, u"收藏成功，可在收藏中查看"_s)
                   : chat_texts::localized(u"Removed from favorites"_s, u"已取消收藏"_s, u"已取消收藏"_s));
}

QCoro::Task<> ChatMessageActions::_openFavoriteMessages() {
    const QString account = _favoriteAccountOrWarn();
    if (account.isEmpty())
        co_return;
    // The builder captures this pointer and a copy of the account rather than this object, so it
    // does not depend on the actions object; the container must still exist when it runs.
    ProviderContainer* container = &m_container;
    // Named locals: g++ 12 mishandles temporaries inside a co_await expression.
    router::Router& router = m_container.read(appRouterProvider);
    QString routeName = u"/favorite-messages"_s;
    std::function<QWidget*(PageCloser)> builder = [container, account](PageCloser close) -> QWidget* {
        return new FavoriteMessagesPage(*container, account, std::move(close));
    };
    // The page's result is ignored and no member is used after this wait, so no lifetime check is
    // needed here.
    co_await pushPageForResult(router, std::move(routeName), std::move(builder));
}

// Forwards to the method of the same name in the actions object, without waiting for the
// favourites page to close.
void ChatDetailPageState::_openFavoriteMessages() {
    if (m_mounted)
        fireAndForget(m_actions->_openFavoriteMessages());
}

}  // namespace zuvaro::app
