/*
 * Tests a dependency container through small services that write to one shared log when they are
 * built and destroyed, so that build and teardown order can be compared as plain string lists.
 * Factories call read on the container they are given, and dependency chains arise from that
 * nesting. Time moves only when a test advances the virtual clock, which init installs before the
 * test makes its container. Misuse that must end the process runs in a second copy of this
 * executable: main finds an environment variable and performs one misuse instead of running the
 * suite.
 */
#include "framework/clock.h"
#include "framework/state/notifier.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::AutoDispose;
using zuvaro::FamilyProvider;
using zuvaro::Provider;
using zuvaro::ProviderBase;
using zuvaro::ProviderContainer;
using zuvaro::ProviderSubscription;
using zuvaro::ScopedClock;
using zuvaro::Subscription;
using zuvaro::VirtualClock;

namespace {

// Shared by the services and the test bodies. Tests clear it midway so that the next comparison
// covers only the steps after that point.
QStringList g_log;

// A service that notes its birth and death in g_log.
class Service {
public:
    explicit Service(QString name, Service* dependency = nullptr)
        : name(std::move(name)), dependency(dependency) {
        // The parameter hides the member here and has already been moved from, so this-> is needed
        // to log the real name, such as "api+".
        g_log.append(this->name + u'+');
    }
    ~Service() { g_log.append(name + u'-'); }
    // A copy would log a "-" on its death without a "+" for its birth, and the order checks would
    // no longer add up.
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    QString name;
    // Not owned, and null for a service without a dependency. The tests expect dependents to be
    // destroyed first, so the pointer outlives its use.
    Service* dependency;
};

// The defaulted comparison covers both fields, so a new label alone makes a different state: {1,
// "zero"} and {1, "one"} are unequal.
struct CounterState {
    int value = 0;
    QString label;
    friend bool operator==(const CounterState&, const CounterState&) = default;
};

// The saver restores the stream's spacing on return, so nospace() does not leak into what the
// caller prints next.
QDebug operator<<(QDebug debug, const CounterState& s) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "CounterState(" << s.value << ", " << s.label << ')';
    return debug;
}

class CounterNotifier : public zuvaro::Notifier<CounterState> {
    Q_OBJECT
public:
    CounterNotifier() : Notifier(CounterState{0, u"zero"_s}) {}
    void set(int value, const QString& label) { setState(CounterState{value, label}); }
};

// Bottom of a chain: repository reads api, which reads config. Reading repository on an empty
// container enters the factories from the top, but the constructors finish from the bottom:
// config, api, repository.
const Provider<Service> configProvider{
    u"config"_s, [](ProviderContainer&) { return std::make_unique<Service>(u"config"_s); }};
const Provider<Service> apiProvider{u"api"_s, [](ProviderContainer& c) {
                                        // The inner read is an argument of make_unique, so config
                                        // exists before the api constructor runs and logs.
                                        return std::make_unique<Service>(u"api"_s, &c.read(configProvider));
                                    }};
const Provider<Service> repositoryProvider{
    u"repository"_s,
    [](ProviderContainer& c) { return std::make_unique<Service>(u"repository"_s, &c.read(apiProvider)); }};
const Provider<CounterNotifier> counterProvider{
    u"counter"_s, [](ProviderContainer&) { return std::make_unique<CounterNotifier>(); }};

// Kept for 30 s after the last watcher.
const FamilyProvider<Service, QString> chatFamily{
    u"chat"_s, AutoDispose{30s}, [](ProviderContainer& c, const QString& chatId) {
        // The id becomes part of the service's name: "a" gives "chat a". The provider itself is
        // named differently, "chat(a)".
        return std::make_unique<Service>(u"chat "_s + chatId, &c.read(apiProvider));
    }};
const Provider<Service> cacheProvider{
    u"cache"_s, AutoDispose{10s}, [](ProviderContainer&) { return std::make_unique<Service>(u"cache"_s); }};
// Has no AutoDispose itself, so once built it stays and keeps its hold on the short-lived cache
// until it is invalidated.
const Provider<Service> userOfCacheProvider{
    u"userOfCache"_s,
    [](ProviderContainer& c) { return std::make_unique<Service>(u"userOfCache"_s, &c.read(cacheProvider)); }};

// Misuse that must stop the process; run in a child process of this test.
const Provider<Service> mustBeOverridden{u"mustBeOverridden"_s, {}};
// Lets the factory of cycleA name cycleB before its definition; without extern this would already
// be a definition. The reference is used only when the factory runs, after both objects exist.
extern const Provider<Service> cycleB;
const Provider<Service> cycleA{
    u"cycleA"_s, [](ProviderContainer& c) { return std::make_unique<Service>(u"a"_s, &c.read(cycleB)); }};
const Provider<Service> cycleB{
    u"cycleB"_s, [](ProviderContainer& c) { return std::make_unique<Service>(u"b"_s, &c.read(cycleA)); }};
const Provider<Service> givesNothing{u"givesNothing"_s,
                                     [](ProviderContainer&) { return std::unique_ptr<Service>(); }};

// Runs in the child process. Reaching the return means that the misuse did not stop the process,
// and the normal exit then fails the parent's check for a crash. An unknown name ends the same
// way.
int runMisuse(const QByteArray& which) {
    ProviderContainer container;
    if (which == "cycle") {
        container.read(cycleA);
    } else if (which == "noFactory") {
        container.read(mustBeOverridden);
    } else if (which == "lateOverride") {
        // Builds config first, because the case is about an override that comes after the build.
        container.read(configProvider);
        container.overrideProvider(configProvider,
                                   [](ProviderContainer&) { return std::make_unique<Service>(u"late"_s); });
    } else if (which == "nothing") {
        container.read(givesNothing);
    }
    return 0;
}

}  // namespace

class StateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        g_log.clear();
        // A fresh clock for each test, so time advanced by one test does not carry over into the
        // next.
        m_clock = std::make_unique<VirtualClock>();
        m_scope = std::make_unique<ScopedClock>(*m_clock);
    }
    void cleanup() {
        // The scope was made from a reference to the clock, so it has to go first.
        m_scope.reset();
        m_clock.reset();
        // Delivers pending deleteLater() requests now, so objects left by one test do not linger
        // into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void buildsOnceAndDisposesDependentsFirst();
    void notifierSignalsOnlyOnARealChange();
    void familyKeepsAliveAfterTheLastWatcher();
    void watchingAgainCancelsDisposal();
    void dependentHoldsAnAutoDisposeDependency();
    void invalidationDisposesDependentsAndRebuilds();
    void overridesReplaceFactories();
    void failedBuildLeavesNothingBehind();
    void subscriptionsMove();
    void misuseIsFatal_data();
    void misuseIsFatal();

private:
    std::unique_ptr<VirtualClock> m_clock;
    // Declared after m_clock, so that plain member destruction also ends the scope before the
    // clock.
    std::unique_ptr<ScopedClock> m_scope;
};

void StateTest::buildsOnceAndDisposesDependentsFirst() {
    {
        ProviderContainer container;
        Service& repository = container.read(repositoryProvider);
        QCOMPARE(g_log, (QStringList{u"config+"_s, u"api+"_s, u"repository+"_s}));
        QCOMPARE(&container.read(repositoryProvider), &repository);
        QCOMPARE(repository.dependency, &container.read(apiProvider));
        QCOMPARE(repository.dependency->dependency, &container.read(configProvider));
        // Still three entries: the reads above returned existing services and built nothing.
        QCOMPARE(g_log.size(), 3);
        // The one watcher is repository, whose factory read api. The test's own plain reads add no
        // lasting watcher.
        QCOMPARE(container.watcherCount(apiProvider), 1);
        QVERIFY(container.exists(configProvider));

        // A second container builds its own.
        ProviderContainer other;
        QVERIFY(&other.read(configProvider) != &container.read(configProvider));
        // Drops the build entries, including the "config+" of the second container, so only
        // teardown is compared below.
        g_log.clear();
    }
    // Locals die in reverse order, so the second container logs its "config-" first. The other
    // three entries are the first container going from dependents down to dependencies.
    QCOMPARE(g_log, (QStringList{u"config-"_s, u"repository-"_s, u"api-"_s, u"config-"_s}));
}

void StateTest::notifierSignalsOnlyOnARealChange() {
    ProviderContainer container;
    Subscription<CounterNotifier> counter = container.watch(counterProvider);
    QSignalSpy changed(&counter.get(), &zuvaro::NotifierBase::stateChanged);
    // Kept to check at the end that the state is changed in place.
    const CounterState* before = &counter->state();
    // Equal to the starting state, so no signal is expected.
    counter->set(0, u"zero"_s);
    QCOMPARE(changed.count(), 0);
    counter->set(1, u"zero"_s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(counter->state(), (CounterState{1, u"zero"_s}));
    counter->set(1, u"one"_s);
    QCOMPARE(changed.count(), 2);
    counter->set(1, u"one"_s);
    QCOMPARE(changed.count(), 2);
    // The address is the same after two real changes, so a pointer taken earlier sees the current
    // state.
    QCOMPARE(&counter->state(), before);
    QCOMPARE(counter->state(), (CounterState{1, u"one"_s}));
}

void StateTest::familyKeepsAliveAfterTheLastWatcher() {
    ProviderContainer container;
    // The same id must give the same provider object, since the tests compare providers by
    // address.
    QCOMPARE(&chatFamily(u"a"_s), &chatFamily(u"a"_s));
    QVERIFY(&chatFamily(u"a"_s) != &chatFamily(u"b"_s));
    QCOMPARE(chatFamily(u"a"_s).name(), u"chat(a)"_s);

    auto a = container.watch(chatFamily(u"a"_s));
    auto b = container.watch(chatFamily(u"b"_s));
    QCOMPARE(a->name, u"chat a"_s);
    QCOMPARE(b->name, u"chat b"_s);
    // Both chats were built by separate factory calls, yet share the single api of this container.
    QVERIFY(a->dependency == b->dependency);
    // Far beyond the 30 s, but both chats are watched, so no countdown runs.
    m_clock->advance(1h);
    QVERIFY(container.exists(chatFamily(u"a"_s)));

    a.reset();
    g_log.clear();
    // Stops 1 ms short of the limit: 29,999 ms keep the value, and the next 1 ms makes 30,000 and
    // disposes of it.
    m_clock->advance(29'999ms);
    QVERIFY(container.exists(chatFamily(u"a"_s)));
    QVERIFY(g_log.isEmpty());
    m_clock->advance(1ms);
    QVERIFY(!container.exists(chatFamily(u"a"_s)));
    // Only the chat goes. Its api dependency has no AutoDispose and is still used by chat b.
    QCOMPARE(g_log, QStringList{u"chat a-"_s});
    QVERIFY(container.exists(chatFamily(u"b"_s)));

    // Read without a watcher: built, then gone after the keep-alive time.
    g_log.clear();
    // With no watcher to wait for, the 30 s count from the read itself.
    container.read(chatFamily(u"c"_s));
    m_clock->advance(30s);
    // No "api+" here, as api was built for the earlier chats.
    QCOMPARE(g_log, (QStringList{u"chat c+"_s, u"chat c-"_s}));
}

void StateTest::watchingAgainCancelsDisposal() {
    ProviderContainer container;
    const Provider<Service>& chat = chatFamily(u"x"_s);
    auto first = container.watch(chat);
    Service* built = &first.get();
    first.reset();
    // Uses up 20 of the 30 s, so a countdown that was not cancelled would end 10 s later, within
    // the minute below.
    m_clock->advance(20s);
    auto second = container.watch(chat);
    QCOMPARE(&second.get(), built);
    m_clock->advance(1min);
    QVERIFY(container.exists(chat));

    // The timer starts only when the last of several watchers goes.
    auto third = container.watch(chat);
    // One watcher remains, so the minute that follows must not dispose of the chat.
    second.reset();
    m_clock->advance(1min);
    QVERIFY(container.exists(chat));
    QCOMPARE(container.watcherCount(chat), 1);
    third.reset();
    m_clock->advance(30s);
    QVERIFY(!container.exists(chat));
    // Asking about a provider with nothing built gives 0.
    QCOMPARE(container.watcherCount(chat), 0);

    // Watched again after disposal: a new value.
    g_log.clear();
    auto fourth = container.watch(chat);
    QCOMPARE(g_log, QStringList{u"chat x+"_s});
}

void StateTest::dependentHoldsAnAutoDisposeDependency() {
    ProviderContainer container;
    container.read(userOfCacheProvider);
    // The test only reads userOfCache; the watcher counted here is userOfCache, which read cache
    // while being built.
    QCOMPARE(container.watcherCount(cacheProvider), 1);
    m_clock->advance(1h);
    QVERIFY(container.exists(cacheProvider));

    g_log.clear();
    // Destroys the dependent and so releases its hold on cache. The 10 s start here: cache is
    // alive after 9 s and gone after one more.
    container.invalidate(userOfCacheProvider);
    QCOMPARE(g_log, QStringList{u"userOfCache-"_s});
    m_clock->advance(9s);
    QVERIFY(container.exists(cacheProvider));
    m_clock->advance(1s);
    QVERIFY(!container.exists(cacheProvider));
    QCOMPARE(g_log, (QStringList{u"userOfCache-"_s, u"cache-"_s}));
}

void StateTest::invalidationDisposesDependentsAndRebuilds() {
    ProviderContainer container;
    // Gives api two watchers once repository is built: this subscription and repository.
    auto api = container.watch(apiProvider);
    container.read(repositoryProvider);
    QSignalSpy invalidated(&container, &ProviderContainer::invalidated);
    g_log.clear();

    container.invalidate(apiProvider);
    QCOMPARE(g_log, (QStringList{u"repository-"_s, u"api-"_s}));
    // One signal for each disposed provider, in the order of disposal, with the dependent first.
    QCOMPARE(invalidated.count(), 2);
    QCOMPARE(invalidated.at(0).at(0).value<const ProviderBase*>(), &repositoryProvider);
    QCOMPARE(invalidated.at(1).at(0).value<const ProviderBase*>(), &apiProvider);
    QVERIFY(!container.exists(apiProvider));
    QVERIFY(!container.exists(repositoryProvider));
    // Invalidation goes up to dependents, not down to what api itself uses.
    QVERIFY(container.exists(configProvider));
    // Of the two watchers repository is gone. The subscription still counts, although nothing is
    // built at this moment.
    QCOMPARE(container.watcherCount(apiProvider), 1);

    // The subscription follows the provider: the next access builds anew.
    Service* newApi = &api.get();
    QCOMPARE(g_log.last(), u"api+"_s);
    QCOMPARE(newApi->dependency, &container.read(configProvider));
    // The rebuilt repository must point at the new api, not at the destroyed one.
    QCOMPARE(container.read(repositoryProvider).dependency, newApi);

    // Nothing built: nothing to invalidate.
    invalidated.clear();
    // Asking the family for a provider builds no service, so there is nothing to signal.
    container.invalidate(chatFamily(u"never"_s));
    QCOMPARE(invalidated.count(), 0);
}

void StateTest::overridesReplaceFactories() {
    ProviderContainer container;
    // Overrides have to come before the first read of the provider, as the lateOverride case
    // shows.
    container.overrideProvider(
        configProvider, [](ProviderContainer&) { return std::make_unique<Service>(u"fake config"_s); });
    container.overrideProvider(mustBeOverridden,
                               [](ProviderContainer&) { return std::make_unique<Service>(u"given"_s); });
    // The api factory is unchanged; its read of config meets the override, so a fake low in the
    // chain reaches the services above it.
    QCOMPARE(container.read(apiProvider).dependency->name, u"fake config"_s);
    QCOMPARE(container.read(mustBeOverridden).name, u"given"_s);

    // Overrides belong to one container, so this one still uses the original factory.
    ProviderContainer untouched;
    QCOMPARE(untouched.read(configProvider).name, u"config"_s);
}

void StateTest::failedBuildLeavesNothingBehind() {
    ProviderContainer container;
    int attempts = 0;
    const Provider<Service> flaky{u"flaky"_s, [&attempts](ProviderContainer& c) {
                                      // Read before the throw, so that the failed build already
                                      // holds a dependency which it must give back.
                                      c.read(cacheProvider);
                                      if (++attempts == 1) {
                                          throw std::runtime_error("first build fails");
                                      }
                                      return std::make_unique<Service>(u"flaky"_s);
                                  }};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.read(flaky));
    QVERIFY(!container.exists(flaky));
    // The hold that the failed attempt took on cache is released.
    QCOMPARE(container.watcherCount(cacheProvider), 0);
    // A failure is not remembered: the factory runs again, attempts becomes 2 and the build
    // succeeds.
    QCOMPARE(container.read(flaky).name, u"flaky"_s);
    QCOMPARE(attempts, 2);
}

void StateTest::subscriptionsMove() {
    ProviderContainer container;
    const Provider<Service>& chat = chatFamily(u"m"_s);
    Subscription<Service> a = container.watch(chat);
    // Moving hands over the one watch, so the count stays at 1 and the source turns inactive.
    Subscription<Service> b = std::move(a);
    QVERIFY(!a.isActive());
    QVERIFY(b.isActive());
    QCOMPARE(b.provider(), &chat);
    QCOMPARE(container.watcherCount(chat), 1);

    Subscription<Service> c = container.watch(chat);
    QCOMPARE(container.watcherCount(chat), 2);
    // The assignment first gives up c's own watch and then takes b's, so two watchers become one.
    c = std::move(b);
    QCOMPARE(container.watcherCount(chat), 1);
    // The watch also survives the move into the handle without a service type, which can then
    // release it.
    ProviderSubscription plain = std::move(c);
    QCOMPARE(container.watcherCount(chat), 1);
    plain.reset();
    QCOMPARE(container.watcherCount(chat), 0);

    // Outliving the container is harmless.
    auto container2 = std::make_unique<ProviderContainer>();
    Subscription<Service> orphan = container2->watch(chat);
    // The subscription is destroyed only at the end of the test, so its destructor too runs
    // without a container.
    container2.reset();
    QVERIFY(!orphan.isActive());
}

// The first column must match a branch of runMisuse; the second is text expected somewhere in the
// child's error output.
void StateTest::misuseIsFatal_data() {
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<QString>("message");
    // Names the providers in the order they were entered, ending with the one met again.
    QTest::newRow("cycle") << "cycle"_ba << u"provider cycle: cycleA -> cycleB -> cycleA"_s;
    QTest::newRow("no factory") << "noFactory"_ba << u"mustBeOverridden has no factory; override it"_s;
    QTest::newRow("override after build") << "lateOverride"_ba << u"config overridden after it was built"_s;
    QTest::newRow("factory gives nothing") << "nothing"_ba << u"the factory of givesNothing gave nothing"_s;
}

void StateTest::misuseIsFatal() {
    QFETCH(QByteArray, which);
    QFETCH(QString, message);
    // The misuse would end the test run itself, so it happens in a child process.
    QProcess child;
    // Starts from the inherited environment, so the child keeps settings it may need, such as
    // library paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZUVARO_STATE_MISUSE"_s, QString::fromLatin1(which));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60'000));
    // A plain exit with any code is not enough; the process must have been brought down.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

// The variable is checked before qExec. Otherwise the child would run the whole suite, including
// misuseIsFatal, and start children of its own.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("ZUVARO_STATE_MISUSE")) {
        QCoreApplication app(argc, argv);
        return runMisuse(qgetenv("ZUVARO_STATE_MISUSE"));
    }
    QCoreApplication app(argc, argv);
    StateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_state.moc"
