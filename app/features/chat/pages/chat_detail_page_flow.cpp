// Movement of the conversation's message list as the page sees it: the keyboard put away while
// scrolling, jumps to a message (the message area's), hiding the keyboard and pickers, and the
// clean-up when the user leaves the page.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kUnfocusDebounceMs = 300;

}  // namespace

void ChatDetailPageState::_onScroll() {
    if (!m_mounted || !m_composer || !m_composer->hasInputFocus()) {
        return;
    }
    if (_scrollUnfocusTimer) {
        _scrollUnfocusTimer->stop();
        _scrollUnfocusTimer->deleteLater();
    }
    auto* timer = new ClockTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (m_mounted && m_composer && m_composer->hasInputFocus()) {
            m_composer->unfocusInput();
        }
    });
    timer->start(kUnfocusDebounceMs);
    _scrollUnfocusTimer = timer;
}

void ChatDetailPageState::_scrollToBottom(bool animated) {
    if (m_messageArea) {
        m_messageArea->scrollToNewest(animated);
    }
}

void ChatDetailPageState::_scrollToMessage(const QString& messageId) {
    if (m_messageArea)
        fireAndForget(m_messageArea->jumpToMessage(messageId));
}

void ChatDetailPageState::_scrollMessageIntoView(const QString& messageId) {
    if (m_mounted && m_messageArea)
        m_messageArea->scrollMessageIntoView(messageId);
}

void ChatDetailPageState::_dismissKeyboardAndEmoji() {
    if (m_composer) {
        m_composer->dismissKeyboardAndPickers();
    }
}

void ChatDetailPageState::leave() {
    _handleBackButton();
}

void ChatDetailPageState::_handleBackButton() {
    _cleanupOnExit();
    auto* router = qobject_cast<router::Router*>(m_router.data());
    if (router && router->canPop()) {
        router->pop();
    }
}

void ChatDetailPageState::_cleanupOnExit() {
    if (_exitCleanupDone || !m_mounted) {
        return;
    }
    _exitCleanupDone = true;
    const QString chatId = m_page.chatId();
    m_container.read(messageListProvider(chatId)).setActive(false);
    // Straight on the holder, without a new chat list state; only while it names this chat.
    ChatListNotifier& chats = m_container.read(chatListProvider);
    if (chats.activeChatId() == chatId) {
        chats.setActiveChatId(std::nullopt);
    }
    chats.markAsRead(chatId);
}

// The pop guard: a page of the router's stack that leaves it has been popped (or replaced);
// its exit clean-up runs then. Embedded pages have no route.
void ChatDetailPageState::_onPageRouteChanged() {
    if (m_page.embedded() || !m_mounted) {
        return;
    }
    if (!m_router) {
        for (QWidget* widget = m_page.parentWidget(); widget; widget = widget->parentWidget()) {
            if (auto* view = qobject_cast<router::RouterView*>(widget)) {
                m_router = &view->router();
                m_routeConnection = connect(&view->router(), &router::Router::changed, this,
                                            [this] { _onPageRouteChanged(); });
                break;
            }
        }
        if (!m_router) {
            return;
        }
    }
    const auto* router = qobject_cast<router::Router*>(m_router.data());
    for (const router::Router::Entry& entry : router->stack()) {
        if (entry.page.viewKey == m_page.viewKey()) {
            return;
        }
    }
    _cleanupOnExit();
    // A popped page is no longer shown: its pending steps and continuations stop here, before
    // the view itself goes on a later turn of the event loop.
    dispose();
}

}  // namespace zuvaro::app
