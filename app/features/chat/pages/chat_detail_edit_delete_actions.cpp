// Editing a text from its menu, deleting one message on this device and revoking one for
// everyone.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_operations.h"
#include "app/shared/views/global_haptics.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Texts can be edited for this many whole hours after they were sent.
constexpr qint64 kEditWindowHours = 48;

}  // namespace

void ChatDetailPageState::_handleEdit(const MessageItem& message) {
    if (!m_mounted || !m_composer)
        return;
    if (message.type == MessageItemType::text) {
        const qint64 hours =
            std::chrono::duration_cast<std::chrono::hours>(Clock::current().now() - message.createdAt)
                .count();
        if (hours > kEditWindowHours) {
            _showFloatingSnackBar(
                _translate(u"edit_time_limit_exceeded"_s,
                           _localizedText(u"Messages older than 48 hours cannot be edited"_s,
                                          u"超过48小时的消息无法编辑"_s, u"超過 48 小時的消息無法編輯"_s)));
            return;
        }
        GlobalHaptics::selection();
        m_composer->startEdit(message);
        return;
    }
    // Images are edited by picking a new picture, which comes with the file picker; every other
    // kind (a burn-after-reading image too) is refused.
    _showFloatingSnackBar(_translate(
        u"only_text_messages_can_be_edited"_s,
        _localizedText(u"Only text messages can be edited"_s, u"只能编辑文本消息"_s, u"只能編輯文字消息"_s)));
}

void ChatDetailPageState::_deleteMessageLocally(const QString& messageId) {
    GlobalHaptics::medium();
    // Local only: the message leaves this device's list and stays deleted here.
    fireAndForget(m_container.read(messageListProvider(m_page.chatId())).deleteMessage(messageId));
}

QCoro::Task<> ChatDetailPageState::_revokeMessage(MessageItem message) {
    GlobalHaptics::medium();
    const QPointer<ChatDetailPageState> self(this);
    const QPointer<MessageListNotifier> list(&m_container.read(messageListProvider(m_page.chatId())));
    const bool revoked = co_await list->operations().revokeMessage(message.id);
    if (!self || !self->m_mounted || revoked)
        co_return;
    _showFloatingSnackBar(_localizedText(u"Failed to revoke message"_s, u"撤回失败"_s, u"撤回失敗"_s), true);
}

}  // namespace zuvaro::app
