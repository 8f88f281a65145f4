// The small operations every part of the conversation page uses: texts in three languages,
// server messages, typing, the effective burn-after-reading and anonymous switches and the
// forwarding rule; and the hooks that later work on the header and realtime state fills.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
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

bool hasIdeograph(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString ChatDetailPageState::_localizedText(const QString& en, const QString& zhCN, const QString& zhTW) const {
    switch (AppLocalizations::currentLanguage()) {
    case AppLanguage::en:
        return en;
    case AppLanguage::zhTW:
        return zhTW;
    case AppLanguage::zhCN:
        break;
    }
    return zhCN;
}

QString ChatDetailPageState::_translate(const QString& key, const QString& fallback,
                                        const QList<std::pair<QString, QString>>& placeholders) const {
    QString text = AppLocalizations::current().get(key);
    if (text == key) {
        text = fallback;
    }
    for (const auto& [name, value] : placeholders) {
        text.replace(QString(QLatin1Char('{') + name + QLatin1Char('}')), value);
    }
    return text;
}

QString ChatDetailPageState::_displayServerMessage(const QString& serverMessage, const QString& en,
                                                   const QString& zhCN, const QString& zhTW) const {
    const QString trimmed = serverMessage.trimmed();
    if (trimmed.isEmpty()) {
        return _localizedText(en, zhCN, zhTW);
    }
    if (!hasIdeograph(trimmed)) {
        return trimmed;
    }
    switch (AppLocalizations::currentLanguage()) {
    case AppLanguage::en:
        return en;
    case AppLanguage::zhTW:
        return zhTW;
    case AppLanguage::zhCN:
        break;
    }
    return trimmed;
}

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

bool ChatDetailPageState::_isBurnAfterReadAllowed() const {
    const SystemSettingsState& state = m_container.read(systemSettingsProvider).state();
    return !state.settings || state.settings->burnAfterReadEnabled();
}

bool ChatDetailPageState::_anonymousSendAllowed() const {
    if (m_page.chatType() != ChatType::group) {
        return false;
    }
    const std::optional<Chat> details = loadedDetails(m_container, m_page.chatId());
    return details && details->allowAnonymous;
}

bool ChatDetailPageState::_activeBurnAfterRead() const {
    return _burnAfterReadMode && _isBurnAfterReadAllowed();
}

bool ChatDetailPageState::_activeAnonymousSend() const {
    return _anonymousSendMode && _anonymousSendAllowed();
}

bool ChatDetailPageState::_canForwardFromCurrentChat() const {
    if (m_page.chatType() != ChatType::group) {
        return true;
    }
    const std::optional<Chat> details = loadedDetails(m_container, m_page.chatId());
    if (!details) {
        return false;
    }
    return details->allowForward || details->myRole >= 2;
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

}  // namespace zuvaro::app
