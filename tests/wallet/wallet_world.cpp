/*
 * Builds one wallet client over the service double and moves it along on the virtual clock.
 * start() has to succeed before anything else, because it makes the container that the sign-in,
 * the sign-out and wallet() read from. Every wait ends in settle(), which moves the clock in 50 ms
 * steps until its condition holds or the limit passes.
 */
#include "tests/wallet/wallet_world.h"

#include "app/core/services/auth/auth_service.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

WalletWorld::WalletWorld() = default;

WalletWorld::~WalletWorld() {
    // The container goes first, while the channel still answers and env still stands. The handler
    // is registered under the channel's name, not in this object, so it has to be taken out by
    // hand.
    m_container.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
}

bool WalletWorld::start() {
    if (!env.start()) {
        return false;
    }
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    for (const auto& [id, name] : {std::pair{kAnn, u"ann"_s}, std::pair{kBo, u"bo"_s}}) {
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, QString::number(id)},
                                        {u"username"_s, name},
                                        {u"nickname"_s, QString(u"Nick "_s + name)},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
    }
    m_container = testing::clientContainer(env.service, env.dir.filePath(u"client.ini"_s));
    return true;
}

bool WalletWorld::signIn(qint64 userId) {
    const QString name = userId == kAnn ? u"ann"_s : u"bo"_s;
    // A second passes before the sign-in and another after it, so that neither its reads nor the
    // test's first read is throttled as a repeat.
    passThrottle();
    if (!testing::signInClient(env, *m_container, userId, name)) {
        return false;
    }
    env.service.clearRequests();
    passThrottle();
    return true;
}

bool WalletWorld::signOut() {
    finish(m_container->read(app::authServiceProvider).logout());
    passThrottle();
    return m_container->read(app::authServiceProvider).state().status != app::AuthStatus::authenticated;
}

app::WalletNotifier& WalletWorld::wallet() {
    return m_container->read(app::walletProvider);
}

QList<testing::RecordedRequest> WalletWorld::requests(const QString& path, const QByteArray& method) const {
    return env.service.requestsTo(u"/api/v1"_s + path, method);
}

bool WalletWorld::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return env.advanceUntil(done, limit, std::chrono::milliseconds(50));
}

void WalletWorld::finish(QCoro::Task<void>&& task) {
    // The flag is shared because settle() can give up at its limit while the task still runs and
    // sets it later.
    auto done = std::make_shared<bool>(false);
    auto run = [](QCoro::Task<void> inner, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        *flag = true;
    };
    auto started = run(std::move(task), done);
    settle([&] { return *done; });
}
