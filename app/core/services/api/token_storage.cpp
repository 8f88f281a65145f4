#include "app/core/services/api/token_storage.h"

#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonParseError>

namespace zuvaro::api {

const QString TokenStorage::kTokenKey = QStringLiteral("auth_token");
const QString TokenStorage::kUserIdKey = QStringLiteral("user_id");
const QString TokenStorage::kUserDataKey = QStringLiteral("auth_user_data");
const QString TokenStorage::kMigrationDoneKey = QStringLiteral("token_storage_migration_complete_v2");

namespace secure_store {

namespace {

engine::MethodChannel channel() {
    return engine::MethodChannel(QStringLiteral("secure_storage"));
}

QCborMap arguments(const QString& key, const std::optional<QString>& value = std::nullopt) {
    QCborMap map;
    map.insert(QStringLiteral("key"), key);
    if (value) {
        map.insert(QStringLiteral("value"), *value);
    }
    return map;
}

[[noreturn]] void fail(const QString& method, const engine::MethodResult& result) {
    const QString reason = result.isNotImplemented()
                               ? QStringLiteral("not available")
                               : result.errorCode() + QStringLiteral(": ") + result.errorMessage();
    throw TokenStorageError(QStringLiteral("Secure store %1 failed: %2").arg(method, reason).toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> read(QString key) {
    const engine::MethodResult result =
        co_await channel().invokeMethod(QStringLiteral("read"), arguments(key));
    if (!result.isSuccess()) {
        fail(QStringLiteral("read"), result);
    }
    if (!result.value().isString()) {
        co_return std::nullopt;
    }
    co_return result.value().toString();
}

QCoro::Task<void> write(QString key, QString value) {
    const engine::MethodResult result =
        co_await channel().invokeMethod(QStringLiteral("write"), arguments(key, value));
    if (!result.isSuccess()) {
        fail(QStringLiteral("write"), result);
    }
}

QCoro::Task<void> remove(QString key) {
    const engine::MethodResult result =
        co_await channel().invokeMethod(QStringLiteral("delete"), arguments(key));
    if (!result.isSuccess()) {
        fail(QStringLiteral("delete"), result);
    }
}

}  // namespace secure_store

QString accountScopedKey(const QString& base, const QString& accountId) {
    const QString account = accountId.trimmed();
    return account.isEmpty() ? QString() : base + u'_' + account;
}

TokenStorage::TokenStorage(Preferences& preferences) : m_preferences(preferences) {}

QCoro::Task<std::optional<QString>> TokenStorage::getToken() {
    const std::optional<QString> secure = co_await secure_store::read(kTokenKey);
    if (secure && !secure->isEmpty()) {
        co_return secure;
    }
    // An older version kept it in the preferences: move it on sight.
    const QString old = m_preferences.getString(kTokenKey);
    if (!old.isEmpty()) {
        co_await secure_store::write(kTokenKey, old);
        m_preferences.remove(kTokenKey);
        co_return old;
    }
    co_return std::nullopt;
}

QCoro::Task<void> TokenStorage::saveToken(QString token) {
    co_await secure_store::write(kTokenKey, token);
}

QCoro::Task<std::optional<QString>> TokenStorage::getUserId() {
    const QString copy = m_preferences.getString(kUserIdKey);
    if (!copy.isEmpty()) {
        co_return copy;
    }
    co_return co_await secure_store::read(kUserIdKey);
}

QCoro::Task<void> TokenStorage::saveUserId(QString userId) {
    m_preferences.setString(kUserIdKey, userId);
    co_await secure_store::write(kUserIdKey, userId);
}

QCoro::Task<std::optional<QJsonObject>> TokenStorage::getUserData() {
    QString text = m_preferences.getString(kUserDataKey);
    if (text.isEmpty()) {
        const std::optional<QString> secure = co_await secure_store::read(kUserDataKey);
        if (secure && !secure->isEmpty()) {
            text = *secure;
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
    co_await secure_store::write(kUserDataKey, text);
}

QCoro::Task<void> TokenStorage::clear() {
    // Whose keys to remove: the stored user id is the signed-in account's uuid.
    QString accountId = m_preferences.getString(kUserIdKey);
    if (accountId.isEmpty()) {
        try {
            accountId = (co_await secure_store::read(kUserIdKey)).value_or(QString());
        } catch (const TokenStorageError&) {
            // The removals below report the store's failure.
        }
    }
    co_await secure_store::remove(kTokenKey);
    co_await secure_store::remove(kUserIdKey);
    co_await secure_store::remove(kUserDataKey);
    // The account's own keys of other areas go too, so that they do not outlive it.
    QStringList keys{kTokenKey, kUserIdKey, kUserDataKey, kMigrationDoneKey,
                     QStringLiteral("moment_notification_last_read")};
    for (const QString& base :
         {QStringLiteral("recent_emojis"), QStringLiteral("emoji_store_cloud_updated_at")}) {
        const QString scoped = accountScopedKey(base, accountId);
        if (!scoped.isEmpty()) {
            keys.append(scoped);
        }
    }
    for (const QString& key : keys) {
        m_preferences.remove(key);
    }
}

QCoro::Task<void> TokenStorage::migrateKey(QString key) {
    const QString value = m_preferences.getString(key);
    if (value.isEmpty()) {
        co_return;
    }
    const std::optional<QString> secure = co_await secure_store::read(key);
    if (secure && !secure->isEmpty()) {
        co_return;
    }
    co_await secure_store::write(key, value);
    m_preferences.remove(key);
}

QCoro::Task<void> TokenStorage::migrateFromSharedPreferences() {
    if (m_preferences.getBool(kMigrationDoneKey)) {
        co_return;
    }
    QString error;
    try {
        co_await migrateKey(kTokenKey);
        co_await migrateKey(kUserIdKey);
        co_await migrateKey(kUserDataKey);
        m_preferences.setBool(kMigrationDoneKey, true);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        debugPrint(redactSecrets(QStringLiteral("[TokenStorage] Migration error: ") + error));
    }
}

}  // namespace zuvaro::api
