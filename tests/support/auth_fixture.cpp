/*
 * Runs the app's sign-in service in a real provider container against a service double, across
 * simulated restarts. boot() prepares the preferences file, overrides the providers and reads the
 * auth service, while shutdown() lets running work end before it drops the container. The
 * preferences file and the secure store belong to the world, not to the container, so what one run
 * stores is there for the next. Effects that the session asks of other areas pass through small
 * forwarders to one recorder, which appends them to the world's lists. start() has to succeed
 * before the first boot(), as it sets the file's path and starts the double.
 */
#include "tests/support/auth_fixture.h"

#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/session_hooks.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "tests/support/endpoint_override.h"
#include "tests/support/fake_routes.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// QtTest picks this overload up to print a SessionEffect when a comparison fails. The array comes
// from QTest::toString(), and the receiver frees it with delete[].
char* toString(const SessionEffect& effect) {
    return QTest::toString(u"%1(tokenStored=%2, clientHadToken=%3)"_s.arg(effect.name)
                               .arg(effect.tokenStored)
                               .arg(effect.clientHadToken));
}

namespace {

// Task and flag are taken by value, so the coroutine keeps both alive after the caller has
// returned. If the task throws, the flag stays false.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

}  // namespace

std::shared_ptr<bool> startVoidTask(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    // The task runs at once up to its first suspension, so the flag may already be true when this
    // function returns.
    runToEnd(std::move(task), done);
    return done;
}

namespace {

// The effects of the areas that are not part of the session, recorded in the order asked.
class RecordingEffects final : public PushTokenRegistry,
                               public MomentsStateReset,
                               public OfflineQueueReset,
                               public AvatarCachePrefetch {
public:
    RecordingEffects(AuthWorld& world, ProviderContainer& container)
        : m_world(world), m_container(container) {}

    QCoro::Task<void> clearToken() override {
        record(u"push.clearToken"_s);
        co_return;
    }
    void reset() override { record(u"moments.reset"_s); }
    QCoro::Task<void> clear() override {
        record(u"offlineQueue.clear"_s);
        co_return;
    }
    // The avatar calls are logged by address alone, in lists of their own, so their order relative
    // to the other effects is not kept.
    void prefetch(const QString& avatarUrl) override { m_world.prefetched.append(avatarUrl); }
    void removeFile(const QString& avatarUrl) override { m_world.removedAvatars.append(avatarUrl); }

private:
    void record(const QString& name) {
        // Both flags are read at the moment of the call, so a test can tell whether an effect came
        // before or after the token was cleared from the store and from the client.
        m_world.effects.append({name, m_world.secure().contains(api::TokenStorage::kTokenKey),
                                m_container.read(apiClientProvider).token().has_value()});
    }

    AuthWorld& m_world;
    ProviderContainer& m_container;
};

// The container owns what it is given: each hook provider gets a forwarder to one recorder.
template <typename Interface>
struct Forward;

// Each interface has its own methods and so needs its own specialization. `target` is borrowed:
// the recorder is owned by the container, and deleting a forwarder leaves it alone.
template <>
struct Forward<PushTokenRegistry> final : PushTokenRegistry {
    RecordingEffects* target;
    explicit Forward(RecordingEffects* t) : target(t) {}
    QCoro::Task<void> clearToken() override { return target->clearToken(); }
};
template <>
struct Forward<MomentsStateReset> final : MomentsStateReset {
    RecordingEffects* target;
    explicit Forward(RecordingEffects* t) : target(t) {}
    void reset() override { target->reset(); }
};
template <>
struct Forward<OfflineQueueReset> final : OfflineQueueReset {
    RecordingEffects* target;
    explicit Forward(RecordingEffects* t) : target(t) {}
    QCoro::Task<void> clear() override { return target->clear(); }
};
template <>
struct Forward<AvatarCachePrefetch> final : AvatarCachePrefetch {
    RecordingEffects* target;
    explicit Forward(RecordingEffects* t) : target(t) {}
    void prefetch(const QString& url) override { target->prefetch(url); }
    void removeFile(const QString& url) override { target->removeFile(url); }
};

class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

// Has no usable default, because a recorder needs the AuthWorld it reports to; boot() overrides it
// with one that does.
const Provider<RecordingEffects> recordingEffectsProvider(u"recordingEffectsProvider"_s, {});

}  // namespace

AuthWorld::AuthWorld() = default;

AuthWorld::~AuthWorld() {
    // Done here, while the double, the clock and the secure store still exist, because the waits
    // in shutdown() depend on them.
    shutdown();
}

bool AuthWorld::start() {
    // A file separate from the environment's own "preferences.ini", so the app and
    // `env.preferences` do not share values.
    m_preferencesFile = env.dir.filePath(u"app.ini"_s);
    // Starts the double only, not env.start(), so `env.endpoints` stays null and env.client()
    // cannot be used here; the container brings its own manager and client.
    return env.dir.isValid() && env.service.start();
}

AuthService& AuthWorld::boot(bool network) {
    // Ends a container left from an earlier boot, so two never work on the same file at once.
    shutdown();
    {
        // The settings as a fresh stored copy, so that reading them (the device key's
        // registration does) needs no request that could outlive the test.
        Preferences file(m_preferencesFile);
        // This Preferences object ends with the block, before the container opens its own on the
        // same file.
        file.setString(
            QString::fromUtf16(kSystemSettingsCacheKey),
            QString::fromUtf8(
                QJsonDocument(testing::settingsDocument(env.service)).toJson(QJsonDocument::Compact)));
        // Stamped with the virtual clock's present time, so the copy has age zero at each boot,
        // however far a test has moved the clock.
        file.setInt(QString::fromUtf16(kSystemSettingsCacheTimeKey),
                    env.clock.now().millisecondsSinceEpoch());
        // Matters for restart(false) after a run with network, which may have left the double's
        // working addresses in the file.
        if (!network) {
            // Nothing reachable: neither the defaults nor what an earlier run learnt.
            for (const QString& key :
                 {api::EndpointManager::kConfigKey, api::EndpointManager::kFetchedAtKey,
                  api::EndpointManager::kLastApiUrlKey, api::EndpointManager::kLastWsUrlKey}) {
                file.remove(key);
            }
        }
    }
    m_container = std::make_unique<ProviderContainer>();
    ProviderContainer& container = *m_container;
    const QString file = m_preferencesFile;
    container.overrideProvider(preferencesProvider,
                               [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    // Without network both addresses use the same port, as closedPort() returns one value per
    // process. A refused connection fails promptly, where an unanswered one would have to time
    // out.
    const api::EndpointSettings settings =
        network ? settingsFor(env.service)
                : api::EndpointSettings::forDefaults(u"http://127.0.0.1:%1"_s.arg(closedPort()),
                                                     u"ws://127.0.0.1:%1"_s.arg(closedPort()));
    zuvaro::testing::overrideEndpoints(container, settings);
    // Goes through the container's own client, so settings requests use the same endpoints and
    // token as the rest of the app.
    container.overrideProvider(systemSettingsApiProvider, [](ProviderContainer& c) {
        return std::make_unique<ApiClientSettingsApi>(c.read(apiClientProvider));
    });
    container.overrideProvider(keepAliveModeStoreProvider,
                               [](ProviderContainer&) { return std::make_unique<NoKeepAliveStore>(); });
    // One recorder per container, shared by the four forwarders below. It writes to lists held by
    // the world that boot() does not empty, so effects add up over restarts unless the test clears
    // them.
    container.overrideProvider(recordingEffectsProvider, [this](ProviderContainer& c) {
        return std::make_unique<RecordingEffects>(*this, c);
    });
    container.overrideProvider(pushTokenRegistryProvider, [](ProviderContainer& c) {
        return std::make_unique<Forward<PushTokenRegistry>>(&c.read(recordingEffectsProvider));
    });
    container.overrideProvider(momentsStateResetProvider, [](ProviderContainer& c) {
        return std::make_unique<Forward<MomentsStateReset>>(&c.read(recordingEffectsProvider));
    });
    container.overrideProvider(offlineQueueResetProvider, [](ProviderContainer& c) {
        return std::make_unique<Forward<OfflineQueueReset>>(&c.read(recordingEffectsProvider));
    });
    container.overrideProvider(avatarCachePrefetchProvider, [](ProviderContainer& c) {
        return std::make_unique<Forward<AvatarCachePrefetch>>(&c.read(recordingEffectsProvider));
    });
    // Has to come last: this read builds the service and starts its restore, which must already
    // find the overrides in place.
    return container.read(authServiceProvider);
}

void AuthWorld::shutdown() {
    // The exists() check keeps shutdown() from building a manager just to wait for it.
    if (m_container && m_container->exists(endpointManagerProvider)) {
        // The endpoint bootstrap runs on its own from the REST client's start.
        api::EndpointManager& endpoints = m_container->read(endpointManagerProvider);
        // Running out of time only warns, and the teardown goes on.
        if (!QTest::qWaitFor([&endpoints] { return endpoints.isInitialized(); }, 5000)) {
            qWarning("The endpoint bootstrap did not end");
        }
    }
    if (m_container && m_container->exists(authServiceProvider)) {
        // The restore reads the secure store; it must not outlive the store's owner.
        if (!waitRestored()) {
            qWarning("The restore did not end");
        }
    }
    // Work that the session handed to others without waiting (the REST client clearing the
    // secure store) runs on posted events: let it end while its owners live.
    for (int i = 0; i < 50; ++i) {
        // The number of rounds is fixed because such work leaves nothing to wait on; 50 rounds let
        // chains of events that post further events run out.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Only now are the services destroyed, after the waits above have had their chance to finish.
    m_container.reset();
}

AuthService& AuthWorld::restart(bool network) {
    // boot() shuts down as well, but by then there is no container, so its second pass only runs
    // the event rounds.
    shutdown();
    return boot(network);
}

AuthService& AuthWorld::auth() {
    // Needs a running boot, since the container is null before boot() and after shutdown(). The
    // reference ends with that container, so ask again after a restart.
    return m_container->read(authServiceProvider);
}

api::ApiClient& AuthWorld::client() {
    return m_container->read(apiClientProvider);
}

Preferences& AuthWorld::preferences() {
    return m_container->read(preferencesProvider);
}

qint64 AuthWorld::addAccount(const QString& username, const QString& password, const QJsonObject& extra) {
    QJsonObject user{
        {u"uuid"_s, QString(u"uuid-"_s + username)},         {u"username"_s, username},
        {u"nickname"_s, QString(u"Nick "_s + username)},     {u"status"_s, 1},
        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s},
    };
    // Applied after the defaults, so a field in `extra` replaces one of the same name. For "ann"
    // the nickname is "Nick ann" unless `extra` brings its own.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        user.insert(it.key(), it.value());
    }
    return env.service.addUser(user, password);
}

void AuthWorld::seedStoredSession(const QString& token, const QString& userId, const QJsonObject& userData) {
    // Writes straight into the double's map, so it is not counted in `calls` and works even while
    // the store is set to fail. Call it before boot(), whose restore reads these entries.
    secure().insert(api::TokenStorage::kTokenKey, token);
    // An empty id leaves the entry untouched, so one stored by an earlier run stays; the same
    // holds for the user data below.
    if (!userId.isEmpty()) {
        secure().insert(api::TokenStorage::kUserIdKey, userId);
    }
    if (!userData.isEmpty()) {
        secure().insert(api::TokenStorage::kUserDataKey,
                        QString::fromUtf8(QJsonDocument(userData).toJson(QJsonDocument::Compact)));
    }
}

bool AuthWorld::waitRestored() {
    // The endpoint bootstrap runs beside the restore; media addresses read what it learnt, so
    // the tests that compare them start once it has ended.
    const auto bootstrapped = [this] {
        // Without a container or a manager there is no bootstrap to wait for, so that counts as
        // done, and asking does not create a manager.
        return !m_container || !m_container->exists(endpointManagerProvider) ||
               m_container->read(endpointManagerProvider).isInitialized();
    };
    // Both conditions are checked anew on each poll while events run, for up to 5 seconds of real
    // time; false means that at least one did not come true.
    return QTest::qWaitFor([&] { return auth().state().status != AuthStatus::initial && bootstrapped(); },
                           5000);
}

bool AuthWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                             std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}
