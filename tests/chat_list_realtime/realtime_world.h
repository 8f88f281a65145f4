#pragma once

#include "app/features/chat/providers/chat_list_provider.h"
#include "engine/method_codec.h"
#include "tests/support/chat_state_world.h"

#include <QCborMap>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Ann signed in over the service double, her realtime connection open, her chat list loaded
// from the server, with three chats: private with Bob, a group of Ann, Bob and Cara, and a
// channel. The "notifications" and "audio_player" channels are played by recorders; the desktop
// notifications are initialised.
class RealtimeWorld {
public:
    RealtimeWorld();
    ~RealtimeWorld();

    // Runs `beforeList` (e.g. an override of the chat list) once signed in, before the list is read.
    bool start();
    std::function<void(zuvaro::ProviderContainer&)> beforeList;

    zuvaro::app::ChatListNotifier& list();
    zuvaro::ProviderContainer& container() { return state.container(); }
    zuvaro::testing::FakeService& service() { return state.service(); }
    zuvaro::Preferences& preferences() { return state.auth.preferences(); }

    // A message object of `chatId` as the double sends it; `fields` are merged in.
    QJsonObject message(const QString& chatId, const QString& id, const QString& senderId,
                        const QJsonObject& fields = {}) const;
    // Pushes a frame to Ann and lets the client handle it.
    void push(const QJsonObject& frame);
    // "new_message" carrying `message`.
    void pushMessage(const QJsonObject& message);
    // POST /message/send as `userId` with a text; true on code 0.
    bool sendAs(qint64 userId, const QString& chatId, const QString& text);
    // POST `path` as `userId` from another device (a token of its own); the answer's "data".
    std::optional<QJsonValue> postAs(qint64 userId, const QString& path, const QJsonObject& body);

    // Lets queued work and real I/O run without moving the clock.
    void settle();
    bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // Toasts ("show" calls) and sound requests ("play" calls) recorded since the last clear.
    QList<QCborMap> toasts;
    QList<QCborMap> sounds;
    void clearAlerts();
    // Tells the sound service that the tone ended.
    void finishSound();

    ChatStateWorld state;
    qint64 ann = 0;
    qint64 bob = 0;
    qint64 cara = 0;
    QString privateChat;
    QString groupChat;
    QString channelChat;

private:
    zuvaro::Subscription<zuvaro::app::ChatListNotifier> m_list;
    std::optional<qint64> m_soundPlayerId;
};
