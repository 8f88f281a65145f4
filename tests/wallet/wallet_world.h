#pragma once

// A client over the service double for the wallet's state and screens: two users of the double,
// a container of the client's own and the sign-in of either one, on the virtual clock.

#include "tests/support/api_fixture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {
class WalletNotifier;
}

// Starts a task of no result without waiting for it; done() once it ended.
inline QCoro::Task<bool> walletTaskEnded(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}
inline auto startWalletTask(QCoro::Task<void>&& task) {
    return startTask(walletTaskEnded(std::move(task)));
}

class WalletWorld {
public:
    static constexpr qint64 kAnn = 41001;
    static constexpr qint64 kBo = 41002;

    WalletWorld();
    ~WalletWorld();

    bool start();
    // Signs in `userId` (kAnn or kBo); false when a step failed.
    bool signIn(qint64 userId);
    bool signOut();

    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::app::WalletNotifier& wallet();
    zuvaro::testing::FakeService& service() { return env.service; }

    // The requests since the last clearRequests, by method and path under /api/v1.
    QList<zuvaro::testing::RecordedRequest> requests(const QString& path,
                                                     const QByteArray& method = {}) const;
    // Past the REST client's throttle of repeated reads.
    void passThrottle() { env.clock.advance(std::chrono::seconds(1)); }
    // Lets I/O and the virtual clock run until `done` holds.
    bool settle(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Runs a task of the client to its end, the clock moving meanwhile.
    template <typename T>
    T finish(QCoro::Task<T>&& task) {
        auto pending = startTask(std::move(task));
        settle([&] { return pending->done(); });
        return pending->done() ? *pending->value : T{};
    }
    void finish(QCoro::Task<void>&& task);

    static QString idText(qint64 userId) { return QString::number(userId); }

    ApiEnvironment env;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
};
