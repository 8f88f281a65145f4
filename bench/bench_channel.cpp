// Cost of one method-channel round trip (encode, post, decode, answer, post back),
// the path every call from the application to a plug-in takes.

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QCborMap>
#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace zuvaro::engine;

// Each iteration sends a map to a handler that returns it unchanged, and waitFor runs the event
// loop until the posted answer is back. Messenger, handler and arguments are made once, outside
// the timed loop.
static void channelRoundTrip(benchmark::State& state) {
    BinaryMessenger messenger;
    const MethodChannel channel(QStringLiteral("bench"), &messenger);
    channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
        co_return MethodResult::success(call.arguments);
    });
    const QCborMap arguments{{QStringLiteral("key"), QStringLiteral("auth_token")},
                             {QStringLiteral("value"), QString(int(state.range(0)), u'x')}};
    for (auto _ : state) {
        const MethodResult result = QCoro::waitFor(channel.invokeMethod(QStringLiteral("echo"), arguments));
        benchmark::DoNotOptimize(result);
    }
    // Counts the length of the value once per trip, leaving out the keys and the way back.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// From 16 characters, where the fixed cost dominates, to 1,048,576, where copying and encoding do.
BENCHMARK(channelRoundTrip)->Arg(16)->Arg(4096)->Arg(1 << 20);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
