#pragma once

#include "app/core/models/chat_member.h"
#include "framework/state/async_value.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <utility>

namespace zuvaro::app {

class ChatService;

// A plain boolean that screens read and set.
class FlagNotifier : public Notifier<bool> {
public:
    explicit FlagNotifier(bool initial = false) : Notifier<bool>(initial) {}
    bool value() const { return state(); }
    void set(bool value) { setState(value); }
};

// Hides the floating navigation: the personalization settings page sets it while open and puts
// back the value it found when it closes. False at start.
extern const Provider<FlagNotifier> floatingNavHiddenProvider;
// The chat list screen's multi-select edit mode. False at start.
extern const Provider<FlagNotifier> chatEditModeProvider;

// A chat id and a keyword.
using ChatMemberSearchKey = std::pair<QString, QString>;

// The members of a chat that match a keyword: the server's list on code 0, otherwise (and
// signed out, without a request) an empty list.
class ChatMemberSearchNotifier : public Notifier<AsyncValue<QList<ChatMember>>> {
public:
    ChatMemberSearchNotifier(ChatService& service, bool signedIn, ChatMemberSearchKey key);
    ~ChatMemberSearchNotifier() override;

private:
    QCoro::Task<void> compute();

    QPointer<ChatService> m_service;
    ChatMemberSearchKey m_key;
};

// Gone with its last watcher; built anew for another signed-in account.
extern const FamilyProvider<ChatMemberSearchNotifier, ChatMemberSearchKey> chatMemberSearchProvider;

}  // namespace zuvaro::app
