// The page's bottom area: which area a chat gets, and the composer in it, whose signals the
// page follows.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_input_access.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_realtime_state.h"

namespace zuvaro::app {

QWidget* ChatDetailPageState::_buildInputArea(QWidget* parent) {
    if (page().chatType() == ChatType::private_)
        return _buildInputWithPreview(parent);
    return _buildInputAreaForGroupChannel(parent);
}

QWidget* ChatDetailPageState::_buildInputAreaForGroupChannel(QWidget* parent) {
    // The area follows the details, the mute status and the account itself; the composer in it
    // is built once.
    auto* area = new ChatAccessArea(
        m_container, m_page.chatId(), m_page.chatType(),
        [this](QWidget* host) { return _buildInputWithPreview(host); }, parent);
    m_accessArea = area;
    connect(area, &ChatAccessArea::noticeRequested, this,
            [this](const QString& text, bool isError) { _showFloatingSnackBar(text, isError); });
    return area;
}

QWidget* ChatDetailPageState::_buildInputWithPreview(QWidget* parent) {
    auto* composer = new ChatComposer(m_container, m_page.chatId(), m_page.chatType(), parent);
    m_composer = composer;
    connect(composer, &ChatComposer::sendRequested, this, [this] { m_realtime->stopTyping(); });
    connect(composer, &ChatComposer::inputChanged, this, &ChatDetailPageState::_onInputChanged);
    connect(composer, &ChatComposer::messageSent, this, [this] { _scrollToBottom(); });
    connect(composer, &ChatComposer::noticeRequested, this,
            [this](const QString& text, bool isError) { _showFloatingSnackBar(text, isError); });
    return composer;
}

void ChatDetailPageState::_onInputChanged() {
    // Without the realtime connection (before the first frame, after the page ended) neither
    // typing nor mentions are followed.
    if (!m_mounted || !m_composer || !m_realtime->hasRealtimeConnection())
        return;
    m_realtime->onOwnInputChanged(m_composer->text().isEmpty());
    if (m_page.chatType() != ChatType::private_)
        m_composer->detectMentionQuery();
}

ChatAccessArea* ChatDetailPageState::accessArea() const {
    return m_accessArea.data();
}

void ChatDetailPageState::_cancelReply() {
    if (m_composer)
        m_composer->cancelReply();
}

}  // namespace zuvaro::app
