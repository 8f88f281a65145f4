#pragma once

// A second installation beside a ConversationHarness: signed in as another seeded user on the
// same double, with its own provider container, preferences and realtime connection, and its
// own conversation page embedded in a second 1280 x 800 window. It shares the harness's local
// database, secure store and offline queue (the process's), so it suits plain crypto mode.
// Destroy it before the harness.

#include "app/core/models/chat.h"
#include "tests/support/conversation_harness.h"

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {
class ChatDetailPage;
class MessageListNotifier;
}  // namespace zuvaro::app

class PeerClient {
public:
    explicit PeerClient(ConversationHarness& harness, qint64 userId = ConversationHarness::kBob);
    ~PeerClient();
    PeerClient(const PeerClient&) = delete;
    PeerClient& operator=(const PeerClient&) = delete;

    // Signs the user in from a fresh installation and waits for its realtime connection and its
    // settings, as the app's start does. False (with a warning) when a step failed.
    bool signIn();

    qint64 userId() const { return m_userId; }
    QString uuid() const { return ConversationHarness::uuidOf(m_userId); }
    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::app::MessageListNotifier& messageList(const QString& chatId);

    // The user's own page on `chatId`, embedded in this client's window as the desktop home
    // shell does it (key "chat_" + id + "_" + the user's uuid), filling the window.
    zuvaro::app::ChatDetailPage* openEmbedded(const QString& chatId, const QString& name,
                                              zuvaro::app::ChatType type);
    zuvaro::app::ChatDetailPage* page() const { return m_page.data(); }
    QWidget& window() { return *m_window; }
    // Runs the event loop until the page's first-frame steps ran and its first load ended.
    bool waitOpened(int timeoutMs = 20000);

private:
    ConversationHarness& m_harness;
    qint64 m_userId;
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    QPointer<zuvaro::app::ChatDetailPage> m_page;
};
