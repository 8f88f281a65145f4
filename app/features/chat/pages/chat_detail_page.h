#pragma once

#include "app/core/models/chat.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatDetailPageState;

// The conversation screen of one chat: header, banners, message list and composer, each a part
// of its own that its state object builds and connects. Built by the router for "/chat/:chatId" and by the
// desktop home as its chat panel; each gives a view key made of the chat id and the signed-in uuid, so
// another chat or account always gets a fresh page.
class ChatDetailPage : public QWidget {
    Q_OBJECT

public:
    // `embedded` is true inside the desktop home, false as a page of its own. `action` "call"
    // or "video" starts that call shortly after opening; `messageId` is jumped to shortly after
    // opening.
    ChatDetailPage(ProviderContainer& container, const QString& chatId, const QString& chatName,
                   const std::optional<QString>& avatarUrl, ChatType chatType,
                   const std::optional<QString>& action, bool embedded,
                   const std::optional<QString>& messageId, const QString& viewKey,
                   QWidget* parent = nullptr);
    ~ChatDetailPage() override;

    const QString& chatId() const { return m_chatId; }
    const QString& chatName() const { return m_chatName; }
    const std::optional<QString>& avatarUrl() const { return m_avatarUrl; }
    ChatType chatType() const { return m_chatType; }
    const std::optional<QString>& action() const { return m_action; }
    bool embedded() const { return m_embedded; }
    bool isEmbedded() const { return m_embedded; }
    const std::optional<QString>& messageId() const { return m_messageId; }
    const QString& viewKey() const { return m_viewKey; }

    ChatDetailPageState& state() const { return *m_state; }

    // The same view key opened again (the router keeps the view): the state stays, the
    // arguments are the new ones. Nothing of the start-up runs again.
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
    ChatDetailPageState* m_state = nullptr;
    QPointer<QWidget> m_root;
};

}  // namespace zuvaro::app
