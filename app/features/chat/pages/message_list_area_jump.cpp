// Jumps to a message of the conversation: loaded first when it is older than the list, its row
// scrolled into view once it is there (a few tries while the list takes it) and highlighted
// for a moment.
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/clock.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kJumpRetryDelayMs = 80;
constexpr int kJumpHighlightMs = 2000;
constexpr int kJumpNoticeMs = 1000;

}  // namespace

void MessageListArea::dispose() {
    m_jumpsEnded = true;
}

QCoro::Task<void> MessageListArea::jumpToMessage(QString messageId) {
    const QPointer<MessageListArea> self(this);
    MessageListNotifier& list = m_container.read(*m_listProvider);
    QPointer<MessageListNotifier> guard(&list);
    const bool found = co_await list.ensureMessageLoaded(messageId);
    if (!self || self->m_jumpsEnded)
        co_return;
    bool inList = false;
    if (guard) {
        for (const MessageItem& message : guard->messages()) {
            if (message.id == messageId) {
                inList = true;
                break;
            }
        }
    }
    if (!found || !inList) {
        Q_EMIT self->noticeRequested(
            chat_texts::translate(u"message_not_in_current_view"_s,
                                  chat_texts::localized(u"The message is not in the current view"_s,
                                                        u"消息不在当前视图中"_s, u"消息不在目前視圖中"_s)),
            kJumpNoticeMs);
        co_return;
    }
    self->scrollMessageIntoView(messageId);
}

void MessageListArea::scrollMessageIntoView(const QString& messageId, int retries) {
    if (m_jumpsEnded)
        return;
    if (scrollToMessage(messageId)) {
        // The row is highlighted by the message it stands for (an album's first member).
        setHighlightedMessageId(rowMessageIdOf(messageId));
        // A newer highlight does not cancel this clearing.
        const QPointer<MessageListArea> self(this);
        ClockTimer::singleShot(kJumpHighlightMs, this, [self] {
            if (self && !self->m_jumpsEnded)
                self->setHighlightedMessageId(std::nullopt);
        });
        return;
    }
    if (retries > 0) {
        // The list may not have taken the message yet: after the next frame, a little later.
        const QPointer<MessageListArea> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, messageId, retries] {
                if (!self)
                    return;
                ClockTimer::singleShot(kJumpRetryDelayMs, self, [self, messageId, retries] {
                    if (self && !self->m_jumpsEnded)
                        self->scrollMessageIntoView(messageId, retries - 1);
                });
            },
            Qt::QueuedConnection);
        return;
    }
    Q_EMIT noticeRequested(chat_texts::localized(u"Unable to locate this message for now"_s,
                                                 u"暂时无法定位到这条消息"_s, u"暫時無法定位到這則訊息"_s),
                           kJumpNoticeMs);
}

}  // namespace zuvaro::app
