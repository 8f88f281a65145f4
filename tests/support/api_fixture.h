#pragma once

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api/token_storage.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "tests/support/fake_service.h"
#include "tests/support/service_wait.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>

// Plays the secure-store plug-in on the "secure_storage" channel with an in-memory map.
class SecureStoreDouble {
public:
    SecureStoreDouble();
    ~SecureStoreDouble();

    QHash<QString, QString> values;
    bool failing = false;         // every call answers "keychain-error"
    QSet<QString> refusedWrites;  // writes of these keys answer "keychain-error"
    int calls = 0;
};

// A result filled in when a task started with startTask() ends.
template <typename T>
struct Pending {
    std::optional<T> value;
    bool done() const { return value.has_value(); }
};

template <typename T>
QCoro::Task<void> fillPending(QCoro::Task<T> task, std::shared_ptr<Pending<T>> pending) {
    pending->value.emplace(co_await task);
}

// Starts `task` without waiting for it, so that the test can move the virtual clock meanwhile.
template <typename T>
std::shared_ptr<Pending<T>> startTask(QCoro::Task<T> task) {
    auto pending = std::make_shared<Pending<T>>();
    fillPending(std::move(task), pending);
    return pending;
}

namespace fixture_detail {
inline QCoro::Task<void> runVoidTask(QCoro::Task<void> task, std::shared_ptr<int> outcome) {
    try {
        co_await std::move(task);
        *outcome = 1;
    } catch (...) {
        *outcome = 2;
    }
}
}  // namespace fixture_detail

// Runs `task` to its end on the event loop, with the virtual clock standing unless `step`
// (called between rounds of events, e.g. to move the clock) moves it. A task that throws, or
// that has not ended after `timeoutMs` of real time, fails the current test. Answers whether
// it ended normally.
inline bool startTask(QCoro::Task<void> task, int timeoutMs = 20000, const std::function<void()>& step = {},
                      std::source_location where = std::source_location::current()) {
    auto outcome = std::make_shared<int>(0);  // 0 running, 1 ended, 2 threw
    fixture_detail::runVoidTask(std::move(task), outcome);
    if (step) {
        QElapsedTimer timer;
        timer.start();
        while (*outcome == 0 && timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (*outcome == 0)
                step();
        }
    } else {
        zuvaro::testing::waitUntil([&] { return *outcome != 0; }, timeoutMs);
    }
    if (*outcome == 1)
        return true;
    QTest::qFail(*outcome == 2 ? "the task threw" : "the task did not end in time", where.file_name(),
                 int(where.line()));
    return false;
}

// One test's world: a virtual clock, its own preferences file, the secure store, a service
// double, an endpoint manager on the double and a REST client.
class ApiEnvironment {
public:
    ApiEnvironment();
    ~ApiEnvironment();

    // Starts the double and builds the manager (not the client); false when something failed.
    bool start();
    // Builds a manager with `settings` in place of the double's defaults.
    void rebuildEndpoints(const zuvaro::api::EndpointSettings& settings);
    // The client, built on first use; waits until the endpoint bootstrap has run.
    zuvaro::api::ApiClient& client();
    void resetClient();
    // A user of the double with a fresh token.
    QString signedInToken(qint64* userId = nullptr);

    // The shared wait for the double (service_wait.h) over this world's clock and double:
    // waits in real time until this process is quiet, and fails the test where it gives up.
    bool settleIo(int limitMs = zuvaro::testing::kSettleLimitMs,
                  std::source_location where = std::source_location::current());
    // Moves the virtual clock on in steps, settled before each one, until `done` holds or
    // `limit` of virtual time has passed (advanceClockUntil).
    bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds step,
                      std::source_location where = std::source_location::current());
    // Settles, moves the clock by `span`, settles again (advanceClock).
    bool advance(std::chrono::milliseconds span,
                 std::source_location where = std::source_location::current());

    zuvaro::VirtualClock clock;
    zuvaro::ScopedClock scopedClock{clock};
    QTemporaryDir dir;
    std::unique_ptr<zuvaro::Preferences> preferences;
    SecureStoreDouble secureStore;
    zuvaro::testing::FakeService service;
    std::unique_ptr<zuvaro::api::EndpointManager> endpoints;
    std::unique_ptr<zuvaro::api::TokenStorage> tokenStorage;

private:
    std::unique_ptr<zuvaro::api::ApiClient> m_client;
    int m_users = 0;
};

// The double's own addresses as client defaults: API origin and WebSocket URL.
zuvaro::api::EndpointSettings settingsFor(const zuvaro::testing::FakeService& service);
// A bootstrap document with these API origins in priority order.
QJsonObject bootstrapDocument(const QStringList& apiUrls, const QJsonObject& strategy = {});
// A loopback port nobody listens on, refused for as long as the process runs: it stays bound,
// never listening, so no other test's server and no client's own connection can take it.
quint16 closedPort();
