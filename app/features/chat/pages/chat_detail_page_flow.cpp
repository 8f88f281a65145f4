// (being written) temporary bodies so that every part links; helper R1 replaces them.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/favorites/favorite_message_service.h"

namespace zuvaro::app {

ChatDetailPageState::ChatDetailPageState(ProviderContainer& container, ChatDetailPage& page)
    : QObject(&page), m_container(container), m_page(page) {}
ChatDetailPageState::~ChatDetailPageState() = default;
void ChatDetailPageState::initState() { m_mounted = true; }
void ChatDetailPageState::dispose() { m_mounted = false; }
void ChatDetailPageState::_updateState(const std::function<void()>& change) {
    if (m_mounted) {
        change();
        requestRebuild();
    }
}
void ChatDetailPageState::requestRebuild() { Q_EMIT rebuilt(); }
QString ChatDetailPageState::_localizedText(const QString& en, const QString&, const QString&) const { return en; }
QString ChatDetailPageState::_translate(const QString&, const QString& fallback,
                                        const QList<std::pair<QString, QString>>&) const { return fallback; }
QString ChatDetailPageState::_displayServerMessage(const QString& serverMessage, const QString&, const QString&,
                                                   const QString&) const { return serverMessage; }
void ChatDetailPageState::_stopTyping() {}
bool ChatDetailPageState::_isBurnAfterReadAllowed() const { return true; }
bool ChatDetailPageState::_anonymousSendAllowed() const { return false; }
bool ChatDetailPageState::_activeBurnAfterRead() const { return _burnAfterReadMode; }
bool ChatDetailPageState::_activeAnonymousSend() const { return false; }
bool ChatDetailPageState::_canForwardFromCurrentChat() const { return true; }
void ChatDetailPageState::_scrollToBottom(bool) {}
void ChatDetailPageState::_scrollToMessage(const QString&) {}
void ChatDetailPageState::_scrollMessageIntoView(const QString&) {}
void ChatDetailPageState::_highlightMessage(const QString&) {}
void ChatDetailPageState::_dismissKeyboardAndEmoji() {}
void ChatDetailPageState::_cleanupOnExit() {}
void ChatDetailPageState::_showFloatingSnackBar(const QString&, bool, int) {}
bool ChatDetailPageState::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }

}  // namespace zuvaro::app
