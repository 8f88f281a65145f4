#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/support/chat_state_world.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

namespace zuvaro::app {
class ChatPage;
}

// The language column of the chat list page's tables.
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)

// A chat list whose states a test lays out itself (the loads still work as usual).
class ProbeChatList : public zuvaro::app::ChatListNotifier {
public:
    using ChatListNotifier::ChatListNotifier;
    void put(const zuvaro::app::ChatListState& next) { publish(next); }
};

// The signed-in session of the app's container over the service double with a real SQLite
// file, and a window (with a snack bar host) that holds the chat list page under test. The
// window is shown and active before any page exists, so the application's first activation
// (a "resumed" of the lifecycle) never lands inside a test's start-up timeline.
class ChatPageWorld : public ChatStateWorld {
public:
    ChatPageWorld();
    ~ChatPageWorld() override;

    // Starts the session as ChatStateWorld does, with the interface in English (a fresh
    // preference file would otherwise give simplified Chinese); a test may choose another.
    bool start();

    // Makes the chat list a ProbeChatList; before anything reads it.
    ProbeChatList& probe() { return probeNotifier<ProbeChatList>(); }

    // A new page in the window, shown, with its first frame's step run.
    zuvaro::app::ChatPage* makePage(bool isDesktop = true);
    // Deletes the page (the shell replaced the sidebar).
    void leavePage();
    zuvaro::app::ChatPage* page() const { return m_page; }
    QWidget& window() { return *m_window; }

    // Moves the virtual clock on in 100 ms steps, letting loopback I/O settle before each one.
    void advance(std::chrono::milliseconds span);
    // Requests of `method` to `path` so far.
    int count(const QByteArray& method, const QString& path) const;
    // The text of the snack bar on screen, or "" when none.
    QString snackText() const;

private:
    std::unique_ptr<QWidget> m_window;
    zuvaro::app::ChatPage* m_page = nullptr;
};

// A row of the chat list with the fields the page reads.
zuvaro::app::ChatItem chatRow(const QString& id, bool pinned = false,
                              zuvaro::app::ChatItemType type = zuvaro::app::ChatItemType::group);
