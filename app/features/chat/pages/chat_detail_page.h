#pragma once

#include "app/core/models/chat.h"
#include "app/shared/widgets/interim_page.h"

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the conversation screen is built: its title. It keeps what it was opened
// with; the conversation screen scrolls to `messageId` and starts the call that `action` asks
// for ("call" voice, "video" video).
class ChatDetailPage : public InterimPage {
    Q_OBJECT

public:
    // `embedded` is true inside the desktop home, false as a page of its own. `viewKey` tells
    // views of one conversation for one account apart from all others.
    ChatDetailPage(ProviderContainer& container, const QString& chatId, const QString& chatName,
                   const std::optional<QString>& avatarUrl, ChatType chatType,
                   const std::optional<QString>& action, bool embedded,
                   const std::optional<QString>& messageId, const QString& viewKey,
                   QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }
    const QString& chatName() const { return m_chatName; }
    const std::optional<QString>& avatarUrl() const { return m_avatarUrl; }
    ChatType chatType() const { return m_chatType; }
    const std::optional<QString>& action() const { return m_action; }
    bool embedded() const { return m_embedded; }
    const std::optional<QString>& messageId() const { return m_messageId; }
    const QString& viewKey() const { return m_viewKey; }

    // The same conversation opened again with other arguments: the view stays and takes them.
    void updateArguments(const QString& chatName, const std::optional<QString>& avatarUrl, ChatType chatType,
                         const std::optional<QString>& action, const std::optional<QString>& messageId);

private:
    QString m_chatId;
    QString m_chatName;
    std::optional<QString> m_avatarUrl;
    ChatType m_chatType;
    std::optional<QString> m_action;
    bool m_embedded;
    std::optional<QString> m_messageId;
    QString m_viewKey;
};

}  // namespace zuvaro::app
