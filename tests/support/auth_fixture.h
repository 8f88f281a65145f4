#pragma once

#include "app/core/services/auth/auth_service.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_account_routes.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {
class Preferences;
}

// Starts `task` without waiting; the flag turns true when it has ended.
std::shared_ptr<bool> startVoidTask(QCoro::Task<void> task);

// One sign-in effect that another area performs, as the session asked for it.
struct SessionEffect {
    QString name;              // "push.clearToken", "moments.reset", "offlineQueue.clear"
    bool tokenStored = false;  // the secure store still held a token at that moment
    bool clientHadToken = false;

    friend bool operator==(const SessionEffect&, const SessionEffect&) = default;
};
char* toString(const SessionEffect& effect);

// The app's container over the service double: its own preferences file, the in-memory secure
// store, the REST client on the double (or on a closed port: no network), the settings over that
// client, and the session's hooks recorded. A restart builds a new container on the same files.
class AuthWorld {
public:
    AuthWorld();
    ~AuthWorld();

    bool start();
    // Builds the container and the AuthService, whose restore starts at once.
    zuvaro::app::AuthService& boot(bool network = true);
    // Ends the container, keeping the preferences file and the secure store.
    void shutdown();
    // shutdown() then boot().
    zuvaro::app::AuthService& restart(bool network = true);

    zuvaro::app::AuthService& auth();
    // The container of the running boot.
    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::api::ApiClient& client();
    zuvaro::Preferences& preferences();
    zuvaro::testing::FakeService& service() { return env.service; }
    zuvaro::testing::AccountState& accounts() {
        return env.service.familyState<zuvaro::testing::AccountState>();
    }
    QHash<QString, QString>& secure() { return env.secureStore.values; }

    // A user of the double with a "uuid", a "username", a "nickname" and further fields.
    qint64 addAccount(const QString& username, const QString& password, const QJsonObject& extra = {});
    // Stores a session as a previous run left it: the token, and the user id and cached user when
    // given.
    void seedStoredSession(const QString& token, const QString& userId = {},
                           const QJsonObject& userData = {});

    // Waits for the restore to leave `initial` (events and real I/O only, the clock stands).
    bool waitRestored();
    // Moves the virtual clock in steps of `step`, letting real I/O run between them, until
    // `done` holds or `limit` has passed.
    bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds step = std::chrono::milliseconds(100));

    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return QCoro::waitFor(std::move(task));
    }

    ApiEnvironment env;
    QList<SessionEffect> effects;
    QStringList prefetched;
    QStringList removedAvatars;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    QString m_preferencesFile;
};
