// The app-lock passcode: one verification of a stored record at 600,000 PBKDF2-HMAC-SHA256
// iterations on the calling thread (one core), and an unlock through the passcode store, with
// the record in the secure store, measured by the longest stall of the UI thread's event loop
// while the worker derives the key.
// Targets: a verification under 400 ms; no stall of the UI thread over 16 ms.
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "framework/preferences.h"
#include "tests/support/api_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoroTask>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

const QString kPasscode = QStringLiteral("482916");

void BM_VerifyPasscodeOneCore(benchmark::State& state) {
    const QString record = AppLockPasscodeStore::makeRecord(kPasscode, QByteArray(16, '\x5a'));
    for (auto _ : state) {
        if (!AppLockPasscodeStore::recordMatches(record, kPasscode))
            state.SkipWithError("the record did not match");
    }
    state.counters["iterations"] = AppLockPasscodeStore::kIterations;
}

void BM_UnlockUiStall(benchmark::State& state) {
    ApiEnvironment env;
    AppLockPasscodeStore store(*env.preferences);
    QCoro::waitFor(store.set(kPasscode));
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    for (auto _ : state) {
        sinceTick.start();
        ticker.start();
        if (!QCoro::waitFor(store.verify(kPasscode)))
            state.SkipWithError("the passcode did not verify");
        ticker.stop();
    }
    state.counters["ui_longest_stall_ms"] = double(longestStall);
}

}  // namespace

BENCHMARK(BM_VerifyPasscodeOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnlockUiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
