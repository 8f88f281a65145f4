#pragma once
// What the user profile's test executables share: the double with the scripted media hub, the
// client signed in over it in a window, and the waits their cases are written in.

#include "app/core/router/app_router.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro::testing {

class ProfileClientCase {
protected:
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<FakeRtcHub> m_rtc;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;

    FakeService& service() { return m_env->service; }
    ProviderContainer& container() { return *m_container; }
    router::Router& router() { return container().read(app::appRouterProvider); }

    QList<RecordedRequest> requests(const QString& path, const QByteArray& method = {}) {
        return service().requestsTo(QStringLiteral("/api/v1") + path, method);
    }
    bool settle(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return m_env->advanceUntil(done, limit, std::chrono::milliseconds(20));
    }
    static QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
        co_await std::move(task);
        *done = true;
    }
    // Runs `task` to its end, the virtual clock moving only once the requests in flight have
    // arrived (so no client time-out runs early).
    bool finish(QCoro::Task<void> task) {
        auto done = std::make_shared<bool>(false);
        fireAndForget(markDone(std::move(task), done));
        return settle([done] { return *done; }, std::chrono::seconds(30));
    }

    // The double started, the scripted media hub, and the connectivity channel answering "wifi".
    bool startDouble() {
        m_env = std::make_unique<ApiEnvironment>();
        if (!m_env->start())
            return false;
        m_rtc = std::make_unique<FakeRtcHub>();
        engine::MethodChannel(QStringLiteral("connectivity"))
            .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                co_return engine::MethodResult::success(QCborArray{QStringLiteral("wifi")});
            });
        return true;
    }

    // The client signed in as `userId` (the sign-in reuses its device keys) with its media
    // on the hub, its requests so far forgotten, past the throttle of a repeated read, and a shown
    // window for the pages.
    bool signIn(qint64 userId, const QString& username) {
        m_container = clientContainer(service(), m_env->dir.filePath(QStringLiteral("client.ini")));
        m_container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
            return std::unique_ptr<rtc::RtcFactory>(std::make_unique<FakeRtcFactory>(*m_rtc));
        });
        if (!signInClient(*m_env, *m_container, userId, username))
            return false;
        service().clearRequests();
        if (!m_env->advance(std::chrono::seconds(1)))
            return false;
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 1000);
        m_window->show();
        return true;
    }

    void resetClient() {
        m_window.reset();
        m_container.reset();
        m_rtc.reset();
        engine::MethodChannel(QStringLiteral("connectivity")).setMethodCallHandler({});
        m_env.reset();
    }
};

}  // namespace zuvaro::testing
