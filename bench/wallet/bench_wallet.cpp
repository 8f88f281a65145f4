// The two figures of the withdrawal form's bounded field pattern on one core: the time the
// search takes to give up on ^(a+)+$ over forty "a" and a "b" (target: under 20 ms), and an
// ordinary check, ^\d{16,19}$ over a 19-digit card number, compiled once (target: under 10 us).
#include "app/features/wallet/utils/bounded_pattern.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

using namespace zuvaro::app;

namespace {

void BM_CatastrophicPatternGivesUp(benchmark::State& state) {
    const BoundedPattern pattern(QStringLiteral("^(a+)+$"));
    const QString value = QString(40, QLatin1Char('a')) + QLatin1Char('b');
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.search(value));
    }
    state.SetLabel(pattern.search(value) == BoundedPattern::Outcome::invalid ? "gave up" : "finished");
}
BENCHMARK(BM_CatastrophicPatternGivesUp)->Unit(benchmark::kMillisecond);

void BM_CardNumberCheck(benchmark::State& state) {
    const BoundedPattern pattern(QStringLiteral("^\\d{16,19}$"));
    const QString value = QStringLiteral("6222020200112233445");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.accepts(value));
    }
}
BENCHMARK(BM_CardNumberCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
