// The app lock as the user meets it, the whole process on one core (the key derivation's
// worker shares it with the UI thread), over a signed-in client of the service double with the
// root view shown under offscreen and the passcode record in the secure store:
// - gate: from the sixth digit typed into the gate to the root view's removal of the gate;
// - set-up: from Confirm in the privacy screen's passcode dialog to the stored record, seen by
//   the app lock reading it again.
// Each reports the UI thread's longest stall: the greatest gap between two ticks of a 1 ms timer
// during the measured span, with the CPU time the UI thread itself spent in that gap (a gap with
// little of it waited: on the disk, a lock, or the other threads of the one core), and the UI
// thread's CPU time per measured span.
// Targets: under 500 ms each; no stall of the UI thread over 16 ms.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/settings/pages/privacy_app_lock_setup.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/desktop_shell_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <sched.h>
#include <time.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

const QString kPasscode = u"482916"_s;

// The whole process on the first core it may use.
bool pinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return sched_setaffinity(0, sizeof(one), &one) == 0;
        }
    }
    return false;
}

// CPU time of the calling thread, in nanoseconds.
qint64 threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The greatest gap between two ticks of a 1 ms timer while it runs, and the UI thread's CPU time
// in that gap and over every run.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setInterval(1);
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_sinceTick.start();
        m_cpuAtTick = m_cpuAtStart = threadCpuNanoseconds();
        m_ticker.start();
    }
    void stop() {
        tick();
        m_cpuTotal += threadCpuNanoseconds() - m_cpuAtStart;
        ++m_runs;
        m_ticker.stop();
    }
    qint64 longest() const { return m_longest; }
    double longestGapCpuMs() const { return double(m_longestCpu) / 1e6; }
    double cpuMsPerRun() const { return m_runs ? double(m_cpuTotal) / 1e6 / m_runs : 0; }

private:
    void tick() {
        const qint64 cpu = threadCpuNanoseconds();
        const qint64 gap = m_sinceTick.restart();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestCpu = cpu - m_cpuAtTick;
        }
        m_cpuAtTick = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
    qint64 m_cpuAtTick = 0;
    qint64 m_cpuAtStart = 0;
    qint64 m_cpuTotal = 0;
    int m_runs = 0;
};

// Runs the event loop until `done` holds or 10 s passed; false on the time-out. The loop sleeps
// between events (a 5 ms timer wakes it at the latest): processEvents with a time limit ignores
// WaitForMoreEvents and would keep the UI thread busy, taking half of the one core from the
// worker threads.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.setInterval(5);
    wake.start();
    while (!done()) {
        if (limit.elapsed() > 10'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A client of the double signed in, with the root view shown.
struct SignedInRoot {
    ShellWorld world;
    std::unique_ptr<ZuvaroApp> root;

    bool start() {
        if (!world.start())
            return false;
        world.addAccount(u"ann"_s);
        if (!world.signIn(u"ann"_s))
            return false;
        root = std::make_unique<ZuvaroApp>(world.container());
        root->resize(1280, 720);
        root->show();
        return QTest::qWaitForWindowExposed(root.get());
    }
    ProviderContainer& c() { return world.container(); }
};

void BM_GateSixthDigitToRemoval(benchmark::State& state) {
    SignedInRoot client;
    if (!client.start()) {
        state.SkipWithError("the client did not sign in");
        return;
    }
    ProviderContainer& c = client.c();
    c.read(preferencesProvider).setBool(u"privacy_app_lock"_s, true);
    QCoro::waitFor(c.read(appLockPasscodeStoreProvider).set(kPasscode));
    AppLockService& lock = c.read(appLockServiceProvider);
    StallMeter stalls;
    for (auto _ : state) {
        QCoro::waitFor(lock.initialize(true));
        if (!spinUntil([&] { return client.root->isLockGateShown(); })) {
            state.SkipWithError("the gate did not show");
            return;
        }
        AppLockPasscodeField* field = client.root->lockGate()->passcodeField();
        QTest::keyClicks(field, kPasscode.left(5));
        QElapsedTimer span;
        stalls.start();
        span.start();
        QTest::keyClick(field, kPasscode.at(5).toLatin1());
        const bool removed = spinUntil([&] { return !client.root->isLockGateShown(); });
        const qint64 nanoseconds = span.nsecsElapsed();
        stalls.stop();
        if (!removed) {
            state.SkipWithError("the gate stayed");
            return;
        }
        state.SetIterationTime(double(nanoseconds) / 1e9);
    }
    state.counters["ui_longest_stall_ms"] = double(stalls.longest());
    state.counters["ui_longest_stall_cpu_ms"] = stalls.longestGapCpuMs();
    state.counters["ui_cpu_ms"] = stalls.cpuMsPerRun();
}

void BM_SetupConfirmToStoredRecord(benchmark::State& state) {
    SignedInRoot client;
    if (!client.start()) {
        state.SkipWithError("the client did not sign in");
        return;
    }
    ProviderContainer& c = client.c();
    AppLockPasscodeStore& store = c.read(appLockPasscodeStoreProvider);
    AppLockService& lock = c.read(appLockServiceProvider);
    PrivacySettingsPage page(c, false);
    page.resize(480, 900);
    page.show();
    StallMeter stalls;
    for (auto _ : state) {
        // No passcode before each round: the dialog sets one.
        QCoro::waitFor(store.clear());
        QCoro::waitFor(c.read(privacySettingsProvider).updateAppLock(false));
        QCoro::waitFor(lock.refreshSettings());
        QPointer<RootDialog> dialog;
        const QMetaObject::Connection shown =
            QObject::connect(&page.appLockSetup(), &PrivacyAppLockSetup::passcodeDialogShown,
                             [&dialog](RootDialog* opened) { dialog = opened; });
        page.tapRow(u"appLockRow"_s)->tapped();
        const bool opened = spinUntil([&] { return !dialog.isNull(); });
        QObject::disconnect(shown);
        if (!opened) {
            state.SkipWithError("the dialog did not open");
            return;
        }
        dialog->findChild<QLineEdit*>(u"newPasscode"_s)->setText(kPasscode);
        dialog->findChild<QLineEdit*>(u"confirmPasscode"_s)->setText(kPasscode);
        QElapsedTimer span;
        stalls.start();
        span.start();
        QTest::mouseClick(dialog->button(u"confirm"_s), Qt::LeftButton);
        const bool stored = spinUntil([&] { return lock.state().hasPasscode; });
        const qint64 nanoseconds = span.nsecsElapsed();
        stalls.stop();
        if (!stored || !QCoro::waitFor(store.verify(kPasscode))) {
            state.SkipWithError("no record was stored");
            return;
        }
        state.SetIterationTime(double(nanoseconds) / 1e9);
        // The flow ends with its snack bar after the lock read the record.
        spinUntil([&] { return dialog.isNull(); });
    }
    state.counters["ui_longest_stall_ms"] = double(stalls.longest());
    state.counters["ui_longest_stall_cpu_ms"] = stalls.longestGapCpuMs();
    state.counters["ui_cpu_ms"] = stalls.cpuMsPerRun();
}

}  // namespace

BENCHMARK(BM_GateSixthDigitToRemoval)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SetupConfirmToStoredRecord)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool pinned = pinToOneCore();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("one_core", pinned ? "yes" : "no");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
