/*
 * Keeps the double's users, tokens, chats and messages in memory, the records as JSON objects
 * under numeric ids. Adding a record goes through takeId(), and a refused one is reported as 0. A
 * message lives in two places, by id in m_messages and by chat and seq in m_chatMessages, so
 * adding and removing must change both. Access and refresh tokens have a map each and are marked
 * expired, not erased, which keeps their strings taken.
 */
#include "tests/support/fake_store.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace zuvaro::testing {

namespace {

// Each word gives 4 bytes: 4 words make a 16-byte salt, 8 words the 32 bytes that randomToken()
// writes as 64 hex digits.
QByteArray randomBytes(int words) {
    QList<quint32> buffer(words);
    QRandomGenerator::system()->generate(buffer.begin(), buffer.end());
    return QByteArray(reinterpret_cast<const char*>(buffer.constData()), words * int(sizeof(quint32)));
}

QString randomToken() {
    return QString::fromLatin1(randomBytes(8).toHex());
}

}  // namespace

// The same password and salt give the same 32 bytes, which is what lets checkPassword() compare
// hashes.
QByteArray FakeStore::hashPassword(const QString& password, const QByteArray& salt) {
    // Few rounds: this is a test double, it only must not keep the password itself.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, 1000, 32);
}

// Settles the id of a new record and writes it back as a number, so "42" is stored as 42. Without
// an id, or with null, the record gets lastId + 1. Text that isn't a number, a fraction, zero or a
// negative id returns 0 and leaves both arguments as they were. Whether the id is already taken is
// for the caller to check.
qint64 FakeStore::takeId(QJsonObject& record, qint64& lastId) {
    const QJsonValue given = record.value(QStringLiteral("id"));
    qint64 id = 0;
    if (given.isDouble()) {
        id = given.toInteger();
    } else if (given.isString()) {
        bool ok = false;
        id = given.toString().toLongLong(&ok);
        if (!ok) {
            return 0;
        }
    } else {
        id = lastId + 1;
    }
    if (id <= 0) {
        return 0;
    }
    // Keeps later automatic ids above given ones: after 5, a given 20 makes the next one 21, while
    // a given 3 leaves it at 6.
    lastId = std::max(lastId, id);
    record.insert(QStringLiteral("id"), id);
    return id;
}

// Returns the new id, or 0 when the username or id is taken or the id is unusable. Users without a
// username don't clash with each other.
qint64 FakeStore::addUser(QJsonObject user, const QString& password) {
    const QString username = user.value(QStringLiteral("username")).toString();
    if (!username.isEmpty() && findUser(QStringLiteral("username"), username)) {
        return 0;
    }
    if (user.contains(QStringLiteral("id"))) {
        const qint64 given = user.value(QStringLiteral("id")).toInteger();
        if (m_users.contains(given)) {
            return 0;
        }
    }
    const qint64 id = takeId(user, m_lastUserId);
    // Catches a taken id given as text too: toInteger() above reads a string as 0, while takeId()
    // parses it.
    if (id == 0 || m_users.contains(id)) {
        return 0;
    }
    UserRecord record;
    record.profile = user;
    record.salt = randomBytes(4);
    record.passwordHash = hashPassword(password, record.salt);
    m_users.insert(id, record);
    return id;
}

bool FakeStore::removeUser(qint64 userId) {
    if (!m_users.remove(userId)) {
        return false;
    }
    // Without this, a user added later under the same id would bring the old tokens back to life.
    expireTokensOfUserExcept(userId, {});
    return true;
}

QJsonObject FakeStore::user(qint64 userId) const {
    return m_users.value(userId).profile;
}

QList<QJsonObject> FakeStore::users() const {
    QList<QJsonObject> result;
    result.reserve(m_users.size());
    for (const UserRecord& record : m_users) {
        result.append(record.profile);
    }
    return result;
}

// Scans all profiles for an exact, case-sensitive match. A field that holds a number never
// matches, even if its digits are the same.
std::optional<qint64> FakeStore::findUser(const QString& key, const QString& value) const {
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        const QJsonValue field = it->profile.value(key);
        if (field.isString() && field.toString() == value) {
            return it.key();
        }
    }
    return std::nullopt;
}

bool FakeStore::checkPassword(qint64 userId, const QString& password) const {
    const auto it = m_users.constFind(userId);
    if (it == m_users.cend()) {
        return false;
    }
    return hashPassword(password, it->salt) == it->passwordHash;
}

// Makes a refresh token along with the access token; refreshTokenFor() finds it. An unknown user
// gets an empty string.
QString FakeStore::issueToken(qint64 userId) {
    if (!m_users.contains(userId)) {
        return {};
    }
    const QString token = randomToken();
    addToken(userId, token, randomToken());
    return token;
}

// A string may serve only once, as either an access or a refresh token, because expireToken()
// looks the same text up in both maps. Expired tokens count as taken. The refresh token may be
// empty, and then none is filed.
bool FakeStore::addToken(qint64 userId, const QString& accessToken, const QString& refreshToken) {
    if (!m_users.contains(userId) || accessToken.isEmpty() || m_tokens.contains(accessToken) ||
        m_refreshTokens.contains(accessToken) || m_refreshTokens.contains(refreshToken) ||
        m_tokens.contains(refreshToken) || accessToken == refreshToken) {
        return false;
    }
    m_tokens.insert(accessToken, TokenRecord{userId, refreshToken, false});
    if (!refreshToken.isEmpty()) {
        m_refreshTokens.insert(refreshToken, RefreshRecord{userId, false});
    }
    return true;
}

QString FakeStore::refreshTokenFor(const QString& accessToken) const {
    return m_tokens.value(accessToken).refreshToken;
}

// The user must still exist, so a token stops working as soon as its user is removed.
std::optional<qint64> FakeStore::userForToken(const QString& accessToken) const {
    const auto it = m_tokens.constFind(accessToken);
    if (accessToken.isEmpty() || it == m_tokens.cend() || it->expired || !m_users.contains(it->userId)) {
        return std::nullopt;
    }
    return it->userId;
}

std::optional<qint64> FakeStore::userForRefreshToken(const QString& refreshToken) const {
    const auto it = m_refreshTokens.constFind(refreshToken);
    if (refreshToken.isEmpty() || it == m_refreshTokens.cend() || it->expired ||
        !m_users.contains(it->userId)) {
        return std::nullopt;
    }
    return it->userId;
}

// Expires just the string given. The refresh token paired with an access token stays good, so a
// client can meet a 401 and then refresh.
void FakeStore::expireToken(const QString& token) {
    if (auto it = m_tokens.find(token); it != m_tokens.end()) {
        it->expired = true;
    }
    if (auto it = m_refreshTokens.find(token); it != m_refreshTokens.end()) {
        it->expired = true;
    }
}

qint64 FakeStore::addChat(QJsonObject chat) {
    if (chat.contains(QStringLiteral("id")) &&
        m_chats.contains(chat.value(QStringLiteral("id")).toInteger())) {
        return 0;
    }
    const qint64 id = takeId(chat, m_lastChatId);
    if (id == 0 || m_chats.contains(id)) {
        return 0;
    }
    m_chats.insert(id, chat);
    return id;
}

QJsonObject FakeStore::chat(qint64 chatId) const {
    return m_chats.value(chatId);
}

QList<QJsonObject> FakeStore::chats() const {
    return m_chats.values();
}

// Returns the message id, or 0 for an unknown chat or an id that is taken or unusable.
qint64 FakeStore::addMessage(qint64 chatId, QJsonObject message) {
    if (!m_chats.contains(chatId)) {
        return 0;
    }
    if (message.contains(QStringLiteral("id")) &&
        m_messages.contains(message.value(QStringLiteral("id")).toInteger())) {
        return 0;
    }
    const qint64 id = takeId(message, m_lastMessageId);
    if (id == 0 || m_messages.contains(id)) {
        return 0;
    }
    QMap<qint64, QList<qint64>>& bySeq = m_chatMessages[chatId];
    qint64 seq = 0;
    if (message.value(QStringLiteral("seq")).isDouble()) {
        seq = message.value(QStringLiteral("seq")).toInteger();
    } else {
        // One past the highest seq in the chat: with 1, 2 and 5 present the next is 6. A seq given
        // as a number is kept as it is, even if another message has it.
        seq = bySeq.isEmpty() ? 1 : bySeq.lastKey() + 1;
        message.insert(QStringLiteral("seq"), seq);
    }
    message.insert(QStringLiteral("chat_id"), chatId);
    m_messages.insert(id, message);
    // Messages that share a seq are listed in the order they were added.
    bySeq[seq].append(id);
    return id;
}

QJsonObject FakeStore::message(qint64 messageId) const {
    return m_messages.value(messageId);
}

// Ascending by seq, since QMap iterates in key order; an unknown or empty chat gives an empty
// list.
QList<QJsonObject> FakeStore::messages(qint64 chatId) const {
    QList<QJsonObject> result;
    const QMap<qint64, QList<qint64>> bySeq = m_chatMessages.value(chatId);
    for (const QList<qint64>& ids : bySeq) {
        for (const qint64 id : ids) {
            result.append(m_messages.value(id));
        }
    }
    return result;
}

// Replaces the whole profile, so fields left out of `user` are gone. Password and tokens stay.
// Keeping one's own username is allowed, taking another user's is refused.
bool FakeStore::updateUser(qint64 userId, QJsonObject user) {
    const auto it = m_users.find(userId);
    if (it == m_users.end()) {
        return false;
    }
    const QString username = user.value(QStringLiteral("username")).toString();
    if (!username.isEmpty()) {
        const std::optional<qint64> owner = findUser(QStringLiteral("username"), username);
        if (owner && *owner != userId) {
            return false;
        }
    }
    user.insert(QStringLiteral("id"), userId);
    it->profile = user;
    return true;
}

// Reuses the user's salt and leaves tokens alone; ending other sessions takes a call to
// expireTokensOfUserExcept().
void FakeStore::setPassword(qint64 userId, const QString& password) {
    const auto it = m_users.find(userId);
    if (it == m_users.end()) {
        return;
    }
    it->passwordHash = hashPassword(password, it->salt);
}

bool FakeStore::updateChat(qint64 chatId, QJsonObject chat) {
    if (!m_chats.contains(chatId)) {
        return false;
    }
    chat.insert(QStringLiteral("id"), chatId);
    m_chats.insert(chatId, chat);
    return true;
}

bool FakeStore::removeChat(qint64 chatId) {
    if (m_chats.remove(chatId) == 0) {
        return false;
    }
    // take() removes the chat's index and hands it over, so its messages can then be deleted by
    // id.
    const QMap<qint64, QList<qint64>> bySeq = m_chatMessages.take(chatId);
    for (const QList<qint64>& ids : bySeq) {
        for (const qint64 id : ids) {
            m_messages.remove(id);
        }
    }
    return true;
}

bool FakeStore::updateMessage(qint64 messageId, QJsonObject message) {
    const auto it = m_messages.find(messageId);
    if (it == m_messages.end()) {
        return false;
    }
    // The stored values win over the caller's: m_chatMessages files the message by chat and seq,
    // and a changed one would no longer match its place there.
    for (const QString key : {QStringLiteral("id"), QStringLiteral("chat_id"), QStringLiteral("seq")}) {
        message.insert(key, it->value(key));
    }
    *it = message;
    return true;
}

bool FakeStore::removeMessage(qint64 messageId) {
    const auto it = m_messages.find(messageId);
    if (it == m_messages.end()) {
        return false;
    }
    // Chat and seq must be read before the erase, which invalidates the iterator; they locate the
    // index entry.
    const qint64 chatId = it->value(QStringLiteral("chat_id")).toInteger();
    const qint64 seq = it->value(QStringLiteral("seq")).toInteger();
    m_messages.erase(it);
    auto chatIt = m_chatMessages.find(chatId);
    if (chatIt != m_chatMessages.end()) {
        auto seqIt = chatIt->find(seq);
        if (seqIt != chatIt->end()) {
            seqIt->removeOne(messageId);
            // An empty list must not stay behind, since addMessage() takes lastKey() as the
            // highest seq in use.
            if (seqIt->isEmpty()) {
                chatIt->erase(seqIt);
            }
        }
    }
    return true;
}

// Ends a user's sessions except the one of `keptAccessToken`, whose paired refresh token survives
// too. With an empty or unknown token nothing is spared, which is how removeUser() uses it.
void FakeStore::expireTokensOfUserExcept(qint64 userId, const QString& keptAccessToken) {
    const QString keptRefresh = m_tokens.value(keptAccessToken).refreshToken;
    for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it) {
        if (it->userId == userId && it.key() != keptAccessToken)
            it->expired = true;
    }
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end(); ++it) {
        if (it->userId == userId && it.key() != keptRefresh)
            it->expired = true;
    }
}

}  // namespace zuvaro::testing
