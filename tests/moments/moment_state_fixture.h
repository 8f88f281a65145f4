/*
 * Runs a signed-in client inside the test process: the service double, its clock and its directory
 * come from one ApiEnvironment, and a ProviderContainer holds the state of one client. A test
 * class calls setUp before each test and tearDown after it, then seeds the double, starts tasks
 * and reads back the provider state or the recorded requests. Tasks end only while the event loop
 * turns, so they are waited for through run, result or started. Plug-in channels are process-wide,
 * so whoever installs a handler here also takes it away again.
 */
#pragma once

// The moments state's tests over the service double: signed-in clients on containers of their
// own, the moments reset hook installed, the audio channel and the haptics played by the test.
#include "app/bootstrap/app_overrides.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/moments/providers/moment_provider.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "tests/moments/moment_test_print.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/signed_in_client.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::fakeMoments;
using zuvaro::testing::RecordedRequest;

namespace zuvaro::app {
// It sits in the namespace of MomentState because QCOMPARE finds toString by the type of its
// argument.
inline char* toString(const MomentState& value) {
    return momentPrint(value);
}
}  // namespace zuvaro::app

namespace moment_state_test {

// The accounts setUp creates: m_container signs in as the first, and seedPosts writes as the
// second unless told otherwise.
constexpr qint64 kAnn = 11;
constexpr qint64 kBo = 12;

// Plays the audio-player plug-in: records each method called.
struct MomentAudioChannel {
    QStringList methods;
    MomentAudioChannel() {
        // The handler keeps a pointer to this object, so it must stay where it was built; the
        // destructor takes the handler out before the pointer dangles.
        engine::MethodChannel(NotificationSoundService::audioChannelName())
            .setMethodCallHandler([this](engine::MethodCall call) { return answer(this, std::move(call)); });
    }
    ~MomentAudioChannel() {
        engine::MethodChannel(NotificationSoundService::audioChannelName()).setMethodCallHandler({});
    }
    // A static coroutine, not a capturing lambda: its parameters live in the coroutine frame,
    // while a lambda's captures go away with the lambda.
    static QCoro::Task<engine::MethodResult> answer(MomentAudioChannel* self, engine::MethodCall call) {
        self->methods.append(call.method);
        co_return engine::MethodResult::success(true);
    }
    int count(const QString& method) const { return int(methods.count(method)); }
};

// Turns a task without a result into one that yields true, as Pending<bool> needs a value to hold.
inline QCoro::Task<bool> momentTaskEnded(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

// Starts `task` without waiting; done() once it has ended.
inline std::shared_ptr<Pending<bool>> started(QCoro::Task<void> task) {
    return startTask(momentTaskEnded(std::move(task)));
}

inline QList<RecordedRequest> requestsTo(testing::FakeService& service, const QString& path,
                                         const QByteArray& method) {
    // Callers leave out the prefix: "/app/discovery" is looked up as "/api/v1/app/discovery".
    return service.requestsTo(u"/api/v1"_s + path, method);
}

}  // namespace moment_state_test

using namespace moment_state_test;

class MomentStateTestBase : public QObject {
protected:
    void setUp();
    void tearDown();
    // A client of `userId` on its own container, the moments reset hook installed.
    std::unique_ptr<ProviderContainer> client(qint64 userId, const QString& name, const QString& file);
    MomentNotifier& moments() { return m_container->read(momentProvider); }
    bool run(QCoro::Task<void> task) { return startTask(std::move(task)); }
    template <typename T>
    T result(QCoro::Task<T> task) {
        // Waits up to 20 seconds with the event loop running. A task that has not ended aborts the
        // whole run, because there is no T to return.
        const auto pending = startTask(std::move(task));
        if (!QTest::qWaitFor([&] { return pending->done(); }, 20000)) {
            qFatal("the operation did not end");
        }
        return *pending->value;
    }
    // Past the REST client's throttle of repeated reads.
    void passThrottle() { m_env->clock.advance(1s); }
    void seedPosts(int count, qint64 userId = kBo);
    QStringList feedIds() const;
    testing::FakeService& service() { return m_env->service; }

    // Declared first and so destroyed last: the containers talk to the service in it.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ProviderContainer> m_container;
    // Room for another client in tests that need two; it stays empty unless a test fills it.
    std::unique_ptr<ProviderContainer> m_second;
    std::unique_ptr<testing::HapticsRecorder> m_haptics;
};

inline void MomentStateTestBase::setUp() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    // The accounts must exist before the client below signs in as one of them.
    for (const auto& [id, name] : {std::pair{kAnn, u"ann"_s}, std::pair{kBo, u"bo"_s}}) {
        service().addUser(QJsonObject{{u"id"_s, id},
                                      {u"uuid"_s, QString::number(id)},
                                      {u"username"_s, name},
                                      {u"nickname"_s, QString(u"Nick "_s + name)},
                                      {u"status"_s, 1}},
                          u"pw"_s);
    }
    m_haptics = std::make_unique<testing::HapticsRecorder>();
    m_container = client(kAnn, u"ann"_s, u"ann.ini"_s);
    QVERIFY(m_container);
    // Drops what the sign-in sent, so that a test counts its own requests from zero, then moves
    // the clock on so that its first read is not throttled.
    service().clearRequests();
    passThrottle();
}

inline void MomentStateTestBase::tearDown() {
    // The clients go first, while the service and the channel handlers they use still exist; the
    // environment goes after them.
    m_second.reset();
    m_container.reset();
    m_haptics.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

inline std::unique_ptr<ProviderContainer> MomentStateTestBase::client(qint64 userId, const QString& name,
                                                                      const QString& file) {
    // The sign-in hands each account the device key pair it made first in this process.
    std::unique_ptr<ProviderContainer> container =
        testing::clientContainer(service(), m_env->dir.filePath(file));
    installMomentsResetHook(*container);
    // A failed sign-in gives null and destroys the container; setUp turns that into a test
    // failure.
    if (!testing::signInClient(*m_env, *container, userId, name)) {
        return nullptr;
    }
    return container;
}

inline void MomentStateTestBase::seedPosts(int count, qint64 userId) {
    // Contents run from "post 0" upwards. They are added to the double alone, so a client has them
    // once it loads its feed.
    for (int i = 0; i < count; ++i) {
        testing::addFakeMoment(service(), userId,
                               QJsonObject{{u"content"_s, QString(u"post "_s + QString::number(i))}});
    }
}

// The ids in the order the state holds them now; nothing is requested here.
inline QStringList MomentStateTestBase::feedIds() const {
    QStringList ids;
    for (const Moment& moment : m_container->read(momentProvider).state().moments) {
        ids.append(moment.id);
    }
    return ids;
}
