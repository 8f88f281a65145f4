#pragma once

#include "app/core/services/auth/auth_service.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_emoji_store_routes.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {
class Preferences;
class ProviderContainer;
}

// The app's container as the process-wide one, over the service double: its own preferences
// file, the in-memory secure store, the sign-in session on the REST client, and a home folder of
// its own, so that the documents folder (and the custom-emoji folder in it) is the test's.
class StoreWorld {
public:
    StoreWorld();
    ~StoreWorld();

    // Starts the double and builds the container; false when something failed.
    bool start();
    // A user of the double with the uuid "uuid-<name>", signed in through the session.
    qint64 signIn(const QString& name);
    void signOut();
    // Lets the REST client reach nothing: every request to the double is dropped.
    void goOffline();
    void goOnline();

    zuvaro::app::AuthService& auth();
    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::Preferences& preferences();
    zuvaro::testing::FakeService& service() { return env.service; }
    zuvaro::testing::EmojiStoreState& cloud();
    // The user's cloud document on the double.
    QJsonObject cloudDocument(const QString& name);
    qint64 userId(const QString& name) const { return m_users.value(name); }
    // PUTs of the cloud document so far, oldest first.
    QList<zuvaro::testing::RecordedRequest> cloudPuts() const;

    // Runs `task` to its end, moving the virtual clock when real I/O alone does not end it
    // (back-off of dropped requests); fails the test after `limit` of virtual time.
    template <typename T>
    T run(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto pending = startTask(std::move(task));
        if (!advanceUntil([&pending] { return pending->done(); }, limit)) {
            qFatal("A store operation did not end");
        }
        return std::move(*pending->value);
    }
    void run(QCoro::Task<void>&& task, std::chrono::milliseconds limit = std::chrono::seconds(30));

    bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Lets work handed off without waiting (deleteLater of the store's clients) end.
    void drain();
    // Ends the container now, before the double (the destructor does this first).
    void endContainer();

    ApiEnvironment env;
    QTemporaryDir home;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    QByteArray m_previousHome;
    QHash<QString, qint64> m_users;
    QList<int> m_dropScripts;
};
