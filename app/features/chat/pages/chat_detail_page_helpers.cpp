// The small operations of the conversation page: typing and the forwarding rule; and the hooks
// that later work on the header and realtime state fills.
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "framework/clock.h"

#include <QUrl>

#include <algorithm>

namespace zuvaro::app {

namespace {

// The details of the chat as last fetched, or none while they are not loaded.
std::optional<Chat> loadedDetails(ProviderContainer& container, const QString& chatId) {
    const AsyncValue<std::optional<Chat>>& value = container.read(chatDetailProvider(chatId)).state();
    if (!value.value) {
        return std::nullopt;
    }
    return *value.value;
}

}  // namespace

void ChatDetailPageState::_stopTyping() {
    if (!_isTypingSent) {
        return;
    }
    _isTypingSent = false;
    if (_typingTimer) {
        _typingTimer->stop();
    }
    if (_webSocketService) {
        _webSocketService->sendTyping(m_page.chatId(), false);
    }
}

bool ChatDetailPageState::canForwardFrom(ChatType chatType, const std::optional<Chat>& details) {
    if (chatType != ChatType::group) {
        return true;
    }
    return details && (details->allowForward || details->myRole >= 2);
}

bool ChatDetailPageState::_canForwardFromCurrentChat() const {
    return canForwardFrom(m_page.chatType(), loadedDetails(m_container, m_page.chatId()));
}

// ---- hooks of the header and the realtime state (later work) ----

QList<PinnedEntry> ChatDetailPageState::_pinnedEntries() const {
    // The pinned message and the announcements become entries with the realtime state.
    return {};
}

std::optional<PinnedEntry> ChatDetailPageState::_currentPinnedEntry() const {
    const QList<PinnedEntry> entries = _pinnedEntries();
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    return entries.at(std::clamp(_pinnedEntryIndex, 0, int(entries.size()) - 1));
}

QWidget* ChatDetailPageState::_buildTopBar(QWidget* parent) {
    // The header comes with the header work; until then its slot is empty.
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("chat_header_slot"));
    slot->setFixedHeight(0);
    return slot;
}

QWidget* ChatDetailPageState::_buildActiveMeetingBannerCompact(QWidget* parent) {
    // The meeting banner comes with the meeting work.
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("chat_meeting_banner_slot"));
    slot->setFixedHeight(0);
    return slot;
}

void ChatDetailPageState::_setupTypingListener() {
    // The page's realtime handlers come with the realtime state.
}

void ChatDetailPageState::_loadPinnedMessage() {
    // Filled by the realtime state.
}

void ChatDetailPageState::_loadLatestAnnouncement() {
    // Filled by the realtime state.
}

void ChatDetailPageState::_loadActiveMeeting() {
    // Filled by the meeting work.
}

void ChatDetailPageState::_showPinnedEntryListSheet() {
    // Filled by the realtime state.
}

void ChatDetailPageState::_openPinnedEntry(const PinnedEntry&) {
    // Filled by the realtime state.
}

void ChatDetailPageState::_handleDroppedFiles(const QList<QUrl>&) {
    // Filled by the attachment work.
}

void ChatDetailPageState::_startCall(CallType) {
    // Calls from the conversation come with the header's call actions.
}

void ChatDetailPageState::_setPinnedMessage(const QString&, const QString&) {
    // The pinned bar's own entries come with the chat's realtime state.
}

}  // namespace zuvaro::app
