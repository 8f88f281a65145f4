#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::api {

// A failure of the secure store or of a stored value; passed on to the caller.
class TokenStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The secure store itself failed: the keyring refused the call, or did not answer in time. Its
// text is the store's own and belongs in the diagnostic log; users are shown
// secure_store::signInNotSavedText() or secure_store::unavailableText() instead.
class SecureStoreError : public TokenStorageError {
public:
    using TokenStorageError::TokenStorageError;
};

// The signed-in account's credentials on this machine: the access token only in the secure
// store (the "secure_storage" channel), the user id and the cached user record in both the
// secure store and the preferences, which are read first. Values older versions left in the
// preferences are moved to the secure store.
class TokenStorage {
public:
    static const QString kTokenKey;
    static const QString kUserIdKey;
    static const QString kUserDataKey;
    static const QString kMigrationDoneKey;

    explicit TokenStorage(Preferences& preferences);

    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<void> saveToken(QString token);
    QCoro::Task<std::optional<QString>> getUserId();
    QCoro::Task<void> saveUserId(QString userId);
    // Throws TokenStorageError when the stored text is not JSON.
    QCoro::Task<std::optional<QJsonObject>> getUserData();
    QCoro::Task<void> saveUserData(QJsonObject user);
    // Removes the credentials and the signed-out account's preference keys of other areas
    // (its recent emoji and the emoji store's cloud stamp, by accountScopedKey).
    QCoro::Task<void> clear();
    // Runs once: until it has succeeded, every call moves what is left in the preferences.
    QCoro::Task<void> migrateFromSharedPreferences();
    // Takes back what a sign-in stored before the store failed it: the token, the user id and
    // the cached user. The preference copies go at once; the store's removals are sent together
    // at once and so come after any write still waiting in the store, which serves its calls in
    // order: a write that is answered late does not outlive them.
    QCoro::Task<void> discardSession();

private:
    QCoro::Task<void> migrateKey(QString key);

    Preferences& m_preferences;
    // Its end stops every coroutine of this store that awaits the secure store: a keyring
    // that answers after the store went resumes none of them (whileAlive).
    QObject m_lifetime;
};

// The preference key of `base` for one account: base + "_" + the account's uuid; "" without an
// account. Stores that keep a user's data under shared preference keys scope them this way, so
// that sign-out can remove them without knowing those stores.
QString accountScopedKey(const QString& base, const QString& accountId);

// The secure store's calls, for the few who need them beside TokenStorage. A failure throws
// SecureStoreError; a call the store has not answered within kAnswerLimit on the app's clock
// fails the same way, and its late answer is ignored.
namespace secure_store {
inline constexpr std::chrono::seconds kAnswerLimit{15};

QCoro::Task<std::optional<QString>> read(QString key);
QCoro::Task<void> write(QString key, QString value);
QCoro::Task<void> remove(QString key);

// Whether `error` is a failure of the store itself (SecureStoreError).
bool isStoreFailure(const std::exception_ptr& error);
// What users are told, in the interface language: a sign-in that could not be kept on this
// machine, and any other value the store would not keep.
QString signInNotSavedText();
QString unavailableText();
}  // namespace secure_store

}  // namespace zuvaro::api
