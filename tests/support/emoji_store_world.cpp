/*
 * Sets up an app container over a service double for emoji store tests and publishes it as the
 * store session's app container. start() seeds the preferences file, overrides providers and waits
 * for the session and endpoints to settle; only then can users sign in. Operations go through
 * run(), which advances the virtual clock until a coroutine ends. Teardown follows a fixed order
 * in endContainer(), while the double and the temporary home still exist.
 */
#include "tests/support/emoji_store_world.h"

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/shared/views/emoji_store_session.h"
#include "framework/preferences.h"
#include "tests/support/endpoint_override.h"
#include "tests/support/fake_routes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Completes at once and stores nothing, so a change of the mode leaves no trace outside the test.
class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

// Both parameters are taken by value, so the coroutine frame keeps the task and the flag alive
// although the caller does not await it.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

}  // namespace

// The old value is saved before it is overwritten, so the destructor can put it back for later
// tests in the same process.
StoreWorld::StoreWorld() : m_previousHome(qgetenv("HOME")) {
    qputenv("HOME", QFile::encodeName(home.path()));
}

StoreWorld::~StoreWorld() {
    // Ended first, while HOME still names the temporary folder, so late work of the container does
    // not reach the real one.
    endContainer();
    qputenv("HOME", m_previousHome);
}

void StoreWorld::endContainer() {
    if (!m_container)
        return;
    // Asks whether the manager exists, because a plain read would create one only to destroy it.
    // Its start is given up to 5 seconds to finish, and teardown goes on either way.
    if (m_container->exists(endpointManagerProvider)) {
        api::EndpointManager& endpoints = m_container->read(endpointManagerProvider);
        QTest::qWaitFor([&endpoints] { return endpoints.isInitialized(); }, 5000);
    }
    // Handed-off work ends while the container is still there. The second drain, after the reset,
    // handles the deletions and events that destroying it has queued.
    drain();
    emoji_store_detail::StoreSession::setAppContainer(nullptr);
    m_container.reset();
    drain();
}

bool StoreWorld::start() {
    if (!home.isValid() || !env.dir.isValid() || !env.service.start()) {
        return false;
    }
    // Plain mode: signing in registers no device key, so no request outlives a test.
    testing::setMessageCryptoMode(env.service, u"plain"_s);
    const QString file = env.dir.filePath(u"app.ini"_s);
    {
        // The block closes this Preferences object before the container opens the same file.
        Preferences seed(file);
        seed.setString(
            QString::fromUtf16(kSystemSettingsCacheKey),
            QString::fromUtf8(
                QJsonDocument(testing::settingsDocument(env.service)).toJson(QJsonDocument::Compact)));
        // Stamped with the test's clock, not the machine's, so the cached copy counts as written
        // at the current virtual time.
        seed.setInt(QString::fromUtf16(kSystemSettingsCacheTimeKey),
                    env.clock.now().millisecondsSinceEpoch());
    }
    m_container = std::make_unique<ProviderContainer>();
    // Every override is registered before the first read further down, so nothing is built on a
    // default provider.
    ProviderContainer& container = *m_container;
    container.overrideProvider(preferencesProvider,
                               [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    const api::EndpointSettings settings = settingsFor(env.service);
    zuvaro::testing::overrideEndpoints(container, settings);
    container.overrideProvider(systemSettingsApiProvider, [](ProviderContainer& c) {
        return std::make_unique<ApiClientSettingsApi>(c.read(apiClientProvider));
    });
    container.overrideProvider(keepAliveModeStoreProvider,
                               [](ProviderContainer&) { return std::make_unique<NoKeepAliveStore>(); });
    emoji_store_detail::StoreSession::setAppContainer(&container);
    AuthService& session = container.read(authServiceProvider);
    // The two waits run one after the other, each with its own 5 seconds.
    return QTest::qWaitFor([&session] { return session.state().status != AuthStatus::initial; }, 5000) &&
           QTest::qWaitFor([&container] { return container.read(endpointManagerProvider).isInitialized(); },
                           5000);
}

qint64 StoreWorld::signIn(const QString& name) {
    // An unknown name gives 0, which stands for "not added yet". Signing in again under the same
    // name reuses the id, and with it the user's cloud document.
    qint64 id = m_users.value(name);
    if (id == 0) {
        id = env.service.addUser(
            QJsonObject{
                {u"uuid"_s, QString(u"uuid-"_s + name)}, {u"username"_s, name}, {u"nickname"_s, name}},
            u"pw"_s);
        m_users.insert(name, id);
    }
    // A new token is issued for each sign-in, so no password request is involved.
    const QString token = env.service.issueToken(id);
    if (!run(auth().loginWithToken(token))) {
        qFatal("Sign-in failed");
    }
    return id;
}

void StoreWorld::signOut() {
    run(auth().logout());
}

void StoreWorld::goOffline() {
    // Does nothing when already offline; a second set of drop scripts would otherwise pile up.
    if (m_dropScripts.isEmpty()) {
        // Only these three paths get a drop script. They stay in force until goOnline() removes
        // them by the ids kept here.
        for (const QString& path : {u"/api/v1/user/emoji-store"_s, u"/api/v1/user/emoji-store/catalog"_s,
                                    u"/api/v1/upload/image"_s}) {
            m_dropScripts.append(env.service.scriptDrop(path, testing::Script::kPersistent));
        }
    }
}

void StoreWorld::goOnline() {
    for (const int script : m_dropScripts) {
        env.service.removeScript(script);
    }
    m_dropScripts.clear();
}

AuthService& StoreWorld::auth() {
    return m_container->read(authServiceProvider);
}

Preferences& StoreWorld::preferences() {
    return m_container->read(preferencesProvider);
}

testing::EmojiStoreState& StoreWorld::cloud() {
    return env.service.familyState<testing::EmojiStoreState>();
}

QJsonObject StoreWorld::cloudDocument(const QString& name) {
    // A name that never signed in maps to id 0; a user without a document gives an empty object.
    return cloud().documents.value(userId(name));
}

QList<testing::RecordedRequest> StoreWorld::cloudPuts() const {
    return env.service.requestsTo(u"/api/v1/user/emoji-store"_s, "PUT");
}

void StoreWorld::run(QCoro::Task<void>&& task, std::chrono::milliseconds limit) {
    // Shared with the coroutine, which may still be suspended when this function gives up waiting.
    auto done = std::make_shared<bool>(false);
    runToEnd(std::move(task), done);
    if (!advanceUntil([&done] { return *done; }, limit)) {
        qFatal("A store operation did not end");
    }
}

bool StoreWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The clock moves in steps of 250 ms, so a condition may be noticed up to one step late in
    // virtual time.
    return env.advanceUntil(done, limit, std::chrono::milliseconds(250));
}

void StoreWorld::drain() {
    // Several rounds are needed because a delivered event can post further ones. Deferred
    // deletions are sent explicitly, as processEvents() alone does not run them outside an event
    // loop.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
