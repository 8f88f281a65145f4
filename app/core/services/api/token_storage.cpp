/*
 * Stores a session's token, user id and user record by pairing synchronous preferences with
 * asynchronous calls to a secure store over a method channel. Each store call passes through
 * invokeSecureStore, where the channel's reply and a clock timer race to settle one shared
 * SecureCall; a missing or unsuccessful answer becomes a SecureStoreError. On top of this, the
 * TokenStorage methods choose which copy is read first and in what order the two are changed,
 * which decides what remains when the store fails midway. Their awaits are tied to m_lifetime
 * through whileAlive, except in discardSession, which awaits its removals directly.
 */
#include "app/core/services/api/token_storage.h"

#include "app/core/services/api/api_language.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/while_alive.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonParseError>

#include <coroutine>
#include <memory>

namespace zuvaro::api {

// This name and the next two serve both the preferences and the secure store, so renaming one
// would strand values already saved under it.
const QString TokenStorage::kTokenKey = QStringLiteral("auth_token");
const QString TokenStorage::kUserIdKey = QStringLiteral("user_id");
const QString TokenStorage::kUserDataKey = QStringLiteral("auth_user_data");
// Kept in the preferences only. clear() removes it, so the migration check runs again after a
// sign-out.
const QString TokenStorage::kMigrationDoneKey = QStringLiteral("token_storage_migration_complete_v2");

namespace secure_store {

namespace {

engine::MethodChannel channel() {
    return engine::MethodChannel(QStringLiteral("secure_storage"));
}

// Without a value the "value" entry is left out altogether, as for read and delete; an empty
// string still counts as a value and is sent.
QCborMap arguments(const QString& key, const std::optional<QString>& value = std::nullopt) {
    QCborMap map;
    map.insert(QStringLiteral("key"), key);
    if (value) {
        map.insert(QStringLiteral("value"), *value);
    }
    return map;
}

// The store's own words go to the diagnostic log; the caller gets them in the error, for its
// log line, and shows the user a text of its own.
[[noreturn]] void failWith(const QString& method, const QString& key, const QString& reason) {
    debugPrintRedacted(
        QStringLiteral("[TokenStorage] Secure store %1 of \"%2\" failed: %3").arg(method, key, reason));
    // The key is named in the log line only; the exception text carries just the method and the
    // reason.
    throw SecureStoreError(QStringLiteral("Secure store %1 failed: %2").arg(method, reason).toStdString());
}

// One call to the store and its deadline: whichever comes first settles it, and the other is
// ignored. A store that never answers keeps only this small state waiting.
struct SecureCall {
    std::optional<engine::MethodResult> answer;
    bool settled = false;
    std::coroutine_handle<> waiting;
    ClockTimer* deadline = nullptr;

    // Runs at most once in effect. The settled check must come first: after the first call the
    // deadline is null, so a late reply would otherwise dereference it. The answer is stored
    // before resuming because await_resume reads it straight away.
    void settle(std::optional<engine::MethodResult> result) {
        if (settled) {
            return;
        }
        settled = true;
        answer = std::move(result);
        // The timer may be the one calling: it goes on the event loop.
        deadline->stop();
        deadline->deleteLater();
        deadline = nullptr;
        if (waiting) {
            // The handle is cleared before it is resumed, since the coroutine may run to its end
            // and leave the handle dangling.
            std::exchange(waiting, {}).resume();
        }
    }
};

class SecureCallAwaiter {
public:
    explicit SecureCallAwaiter(std::shared_ptr<SecureCall> call) : m_call(std::move(call)) {}
    // True when the reply came before the caller got as far as awaiting; suspending then would
    // wait for a settle that has already happened.
    bool await_ready() const noexcept { return m_call->settled; }
    void await_suspend(std::coroutine_handle<> waiting) { m_call->waiting = waiting; }
    std::optional<engine::MethodResult> await_resume() const { return m_call->answer; }

private:
    std::shared_ptr<SecureCall> m_call;
};

// Parameters are taken by value so that the coroutine frame owns them: after a time-out the caller
// has moved on while this one still waits for the channel.
QCoro::Task<void> relaySecureAnswer(std::shared_ptr<SecureCall> call, QString method, QCborMap args) {
    const engine::MethodResult result = co_await channel().invokeMethod(method, QCborValue(args));
    call->settle(result);
}

// The store's answer, or a failure when it has none within kAnswerLimit.
QCoro::Task<engine::MethodResult> invokeSecureStore(QString method, QString key,
                                                    std::optional<QString> value = std::nullopt) {
    auto call = std::make_shared<SecureCall>();
    // The timer must be in place before the call is sent, because settle() uses it even when the
    // reply arrives at once. It is also the context of its own connection, so deleting it releases
    // the lambda's share of the call.
    call->deadline = new ClockTimer;
    call->deadline->setSingleShot(true);
    QObject::connect(call->deadline, &ClockTimer::timeout, call->deadline,
                     [call] { call->settle(std::nullopt); });
    call->deadline->start(kAnswerLimit);
    // Sent now, so calls reach the store in the order they were made.
    fireAndForget(relaySecureAnswer(call, method, arguments(key, value)));
    // A named awaiter: g++ 12 may destroy a temporary one twice.
    SecureCallAwaiter settled(call);
    const std::optional<engine::MethodResult> answer = co_await settled;
    // Empty only when the deadline settled the call; with a limit of 15 the reason reads "no
    // answer within 15 s". failWith never returns, so the code below can rely on an answer.
    if (!answer) {
        failWith(method, key, QStringLiteral("no answer within %1 s").arg(kAnswerLimit.count()));
    }
    if (!answer->isSuccess()) {
        failWith(method, key,
                 answer->isNotImplemented()
                     ? QStringLiteral("not available")
                     : answer->errorCode() + QStringLiteral(": ") + answer->errorMessage());
    }
    co_return *answer;
}

}  // namespace

QCoro::Task<std::optional<QString>> read(QString key) {
    const engine::MethodResult result = co_await invokeSecureStore(QStringLiteral("read"), key);
    // A successful answer that is not a string means there is no value for the key, which is not
    // an error; failures have already thrown.
    if (!result.value().isString()) {
        co_return std::nullopt;
    }
    co_return result.value().toString();
}

QCoro::Task<void> write(QString key, QString value) {
    co_await invokeSecureStore(QStringLiteral("write"), key, value);
}

QCoro::Task<void> remove(QString key) {
    co_await invokeSecureStore(QStringLiteral("delete"), key);
}

// Rethrowing is the way to learn the type behind an exception_ptr. A null pointer gives false, and
// so does a plain TokenStorageError such as the one for unparsable user data.
bool isStoreFailure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreError&) {
        return true;
    } catch (...) {
    }
    return false;
}

QString signInNotSavedText() {
    return pickText(
        QStringLiteral("无法在本机保存登录信息：系统密钥环不可用"),
        QStringLiteral("無法在本機保存登入資訊：系統金鑰圈不可用"),
        QStringLiteral("Could not save your sign-in on this computer: the system keyring is not available"));
}

QString unavailableText() {
    return pickText(QStringLiteral("系统密钥环不可用"), QStringLiteral("系統金鑰圈不可用"),
                    QStringLiteral("The system keyring is not available"));
}

}  // namespace secure_store

// Base "recent_emojis" with account " 42 " gives "recent_emojis_42". A blank account gives an
// empty string, which callers must check before using it as a key.
QString accountScopedKey(const QString& base, const QString& accountId) {
    const QString account = accountId.trimmed();
    return account.isEmpty() ? QString() : base + u'_' + account;
}

TokenStorage::TokenStorage(Preferences& preferences) : m_preferences(preferences) {}

QCoro::Task<std::optional<QString>> TokenStorage::getToken() {
    const std::optional<QString> secure = co_await whileAlive(&m_lifetime, secure_store::read(kTokenKey));
    // An empty stored token counts as none, so the preferences are still consulted.
    if (secure && !secure->isEmpty()) {
        co_return secure;
    }
    // An older version kept it in the preferences: move it on sight.
    const QString old = m_preferences.getString(kTokenKey);
    if (!old.isEmpty()) {
        // Written before the preference copy is removed: if the write throws, the old copy stays
        // and the next call tries again.
        co_await whileAlive(&m_lifetime, secure_store::write(kTokenKey, old));
        m_preferences.remove(kTokenKey);
        co_return old;
    }
    co_return std::nullopt;
}

QCoro::Task<void> TokenStorage::saveToken(QString token) {
    co_await whileAlive(&m_lifetime, secure_store::write(kTokenKey, token));
}

// With a preference copy present the store is not asked at all, so this works even while the store
// is failing. A value found in the store is returned without being copied back.
QCoro::Task<std::optional<QString>> TokenStorage::getUserId() {
    const QString copy = m_preferences.getString(kUserIdKey);
    if (!copy.isEmpty()) {
        co_return copy;
    }
    co_return co_await whileAlive(&m_lifetime, secure_store::read(kUserIdKey));
}

QCoro::Task<void> TokenStorage::saveUserId(QString userId) {
    // Set before the await, so the preference copy remains even when the store's write throws;
    // discardSession() can take it back.
    m_preferences.setString(kUserIdKey, userId);
    co_await whileAlive(&m_lifetime, secure_store::write(kUserIdKey, userId));
}

QCoro::Task<std::optional<QJsonObject>> TokenStorage::getUserData() {
    QString text = m_preferences.getString(kUserDataKey);
    if (text.isEmpty()) {
        const std::optional<QString> secure =
            co_await whileAlive(&m_lifetime, secure_store::read(kUserDataKey));
        if (secure && !secure->isEmpty()) {
            text = *secure;
            // Copied to the preferences so that later calls need no trip to the store. This
            // happens before parsing, so text that does not parse is copied as well.
            m_preferences.setString(kUserDataKey, text);
        }
    }
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw TokenStorageError("Stored user data is not JSON: " + error.errorString().toStdString());
    }
    // JSON object keys are always text here, so an object comes back as it is.
    if (!document.isObject()) {
        co_return std::nullopt;
    }
    co_return document.object();
}

QCoro::Task<void> TokenStorage::saveUserData(QJsonObject user) {
    const QString text = QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact));
    m_preferences.setString(kUserDataKey, text);
    co_await whileAlive(&m_lifetime, secure_store::write(kUserDataKey, text));
}

QCoro::Task<void> TokenStorage::clear() {
    // Whose keys to remove: the stored user id is the signed-in account's uuid.
    QString accountId = m_preferences.getString(kUserIdKey);
    if (accountId.isEmpty()) {
        try {
            accountId =
                (co_await whileAlive(&m_lifetime, secure_store::read(kUserIdKey))).value_or(QString());
        } catch (const TokenStorageError&) {
            // The removals below report the store's failure.
        }
    }
    // The three removals run one after another, and a failure leaves before any preference is
    // touched. A user id held there thus survives, and a repeated clear() can still find the
    // account's keys.
    co_await whileAlive(&m_lifetime, secure_store::remove(kTokenKey));
    co_await whileAlive(&m_lifetime, secure_store::remove(kUserIdKey));
    co_await whileAlive(&m_lifetime, secure_store::remove(kUserDataKey));
    // The account's own keys of other areas go too, so that they do not outlive it.
    QStringList keys{kTokenKey, kUserIdKey, kUserDataKey, kMigrationDoneKey,
                     QStringLiteral("moment_notification_last_read")};
    for (const QString& base :
         {QStringLiteral("recent_emojis"), QStringLiteral("emoji_store_cloud_updated_at")}) {
        const QString scoped = accountScopedKey(base, accountId);
        // With no known account the scoped keys are empty and are skipped.
        if (!scoped.isEmpty()) {
            keys.append(scoped);
        }
    }
    for (const QString& key : keys) {
        m_preferences.remove(key);
    }
}

QCoro::Task<void> TokenStorage::discardSession() {
    m_preferences.remove(kUserIdKey);
    m_preferences.remove(kUserDataKey);
    // A QCoro task starts running when it is created, so all three removals are under way before
    // the first await. From here on only locals are used; keep it so, since these awaits are not
    // bound to m_lifetime.
    QCoro::Task<void> token = secure_store::remove(kTokenKey);
    QCoro::Task<void> userId = secure_store::remove(kUserIdKey);
    QCoro::Task<void> userData = secure_store::remove(kUserDataKey);
    std::exception_ptr failure;
    for (QCoro::Task<void>* removal : {&token, &userId, &userData}) {
        try {
            co_await std::move(*removal);
        } catch (...) {
            // Every removal is awaited even after one fails, and the first failure is the one
            // rethrown.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> TokenStorage::migrateKey(QString key) {
    const QString value = m_preferences.getString(key);
    if (value.isEmpty()) {
        co_return;
    }
    const std::optional<QString> secure = co_await whileAlive(&m_lifetime, secure_store::read(key));
    // A value already in the store is not overwritten, and the preference copy is then left where
    // it is.
    if (secure && !secure->isEmpty()) {
        co_return;
    }
    co_await whileAlive(&m_lifetime, secure_store::write(key, value));
    // Removed only once the write has succeeded, so a failure loses nothing.
    m_preferences.remove(key);
}

QCoro::Task<void> TokenStorage::migrateFromSharedPreferences() {
    if (m_preferences.getBool(kMigrationDoneKey)) {
        co_return;
    }
    QString error;
    try {
        co_await whileAlive(&m_lifetime, migrateKey(kTokenKey));
        co_await whileAlive(&m_lifetime, migrateKey(kUserIdKey));
        co_await whileAlive(&m_lifetime, migrateKey(kUserDataKey));
        // Reached only when all three keys went through. If the user id fails, the token has
        // already moved; the next call finds its preference empty and passes over it.
        m_preferences.setBool(kMigrationDoneKey, true);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Failures are logged with secrets redacted and not passed on, so the caller cannot tell a
    // failed migration from a finished one.
    if (!error.isEmpty()) {
        debugPrint(redactSecrets(QStringLiteral("[TokenStorage] Migration error: ") + error));
    }
}

}  // namespace zuvaro::api
