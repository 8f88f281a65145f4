#pragma once
// The main of a widgets benchmark: offscreen unless the caller chose a platform, one
// QApplication for the run, and Google Benchmark's own flags (an unknown one fails the run).

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QByteArray>

#include <functional>

namespace zuvaro::bench {

// `prepare` runs once the application exists, before the benchmarks are set up.
inline int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace zuvaro::bench
