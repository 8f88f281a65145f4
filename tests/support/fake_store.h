#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zuvaro::testing {

// The double's in-memory data: users with their credentials, tokens, chats and messages.
// Records are JSON objects so each route family shapes them as its bodies need; the store
// only owns "id" (and "chat_id"/"seq" on messages).
class FakeStore {
public:
    // Users. `user` may carry its own "id"; otherwise the next free one is given.
    // Returns the id, or 0 if the id or the "username" is taken.
    qint64 addUser(QJsonObject user, const QString& password);
    bool hasUser(qint64 userId) const { return m_users.contains(userId); }
    QJsonObject user(qint64 userId) const;
    QList<QJsonObject> users() const;
    // Replaces the profile (its "id" is kept); false for an unknown user or a "username" taken
    // by another user.
    bool updateUser(qint64 userId, QJsonObject user);
    void setPassword(qint64 userId, const QString& password);
    // The user whose field `key` (e.g. "username", "phone") equals `value`.
    std::optional<qint64> findUser(const QString& key, const QString& value) const;
    bool checkPassword(qint64 userId, const QString& password) const;
    // Removes the user record; every token of the user is refused from then on. False for an
    // unknown user.
    bool removeUser(qint64 userId);

    // Tokens. issueToken makes a fresh random access token with its refresh token.
    QString issueToken(qint64 userId);
    // Seeds a token of the test's choosing; returns false for an unknown user or a token in use.
    bool addToken(qint64 userId, const QString& accessToken, const QString& refreshToken = {});
    QString refreshTokenFor(const QString& accessToken) const;
    // The owner of a known, unexpired access token.
    std::optional<qint64> userForToken(const QString& accessToken) const;
    // The owner of a known, unexpired refresh token.
    std::optional<qint64> userForRefreshToken(const QString& refreshToken) const;
    // Expires an access or a refresh token; an expired token is kept but refused.
    void expireToken(const QString& token);
    // Expires every access and refresh token of `userId` but `keptAccessToken` (and its
    // refresh token).
    void expireTokensOfUserExcept(qint64 userId, const QString& keptAccessToken);

    // Chats. `chat` may carry its own "id". Returns the id, or 0 if the id is taken.
    qint64 addChat(QJsonObject chat);
    bool hasChat(qint64 chatId) const { return m_chats.contains(chatId); }
    QJsonObject chat(qint64 chatId) const;
    QList<QJsonObject> chats() const;
    // Replaces the record (its "id" is kept); false for an unknown chat.
    bool updateChat(qint64 chatId, QJsonObject chat);
    // Removes the chat with its messages.
    bool removeChat(qint64 chatId);

    // Messages of an existing chat. The store sets "chat_id", and "id" and "seq" when the
    // record has none ("seq" then follows the chat's highest). Returns the id, or 0 if the
    // chat is unknown or the id is taken.
    qint64 addMessage(qint64 chatId, QJsonObject message);
    QJsonObject message(qint64 messageId) const;
    // The chat's messages in "seq" order (ties in the order they were added).
    QList<QJsonObject> messages(qint64 chatId) const;
    // Replaces the record; "id", "chat_id" and "seq" are kept. False for an unknown message.
    bool updateMessage(qint64 messageId, QJsonObject message);
    bool removeMessage(qint64 messageId);

private:
    struct UserRecord {
        QJsonObject profile;
        QByteArray salt;
        QByteArray passwordHash;
    };
    struct TokenRecord {
        qint64 userId = 0;
        QString refreshToken;
        bool expired = false;
    };
    struct RefreshRecord {
        qint64 userId = 0;
        bool expired = false;
    };

    static QByteArray hashPassword(const QString& password, const QByteArray& salt);
    static qint64 takeId(QJsonObject& record, qint64& lastId);

    QMap<qint64, UserRecord> m_users;
    QHash<QString, TokenRecord> m_tokens;
    QHash<QString, RefreshRecord> m_refreshTokens;
    QMap<qint64, QJsonObject> m_chats;
    QHash<qint64, QJsonObject> m_messages;
    QHash<qint64, QMap<qint64, QList<qint64>>> m_chatMessages;  // chat -> seq -> message ids
    qint64 m_lastUserId = 10000;
    qint64 m_lastChatId = 0;
    qint64 m_lastMessageId = 0;
};

}  // namespace zuvaro::testing
