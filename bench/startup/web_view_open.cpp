// One first web view in a fresh process, as the in-app browser opens it: the host's plug-ins
// on a shown window, a "create" on the web view channel for a page of the service double, and
// the time until the page has loaded. Prints "open <ms>" and "grown <kB>" (the resident set
// after the load less the one before), or "failed <reason>". With "--hold-ms N" the window
// stays N ms after the load, to be looked at.

#include "tests/support/fake_service.h"
#include "tests/support/plugin_host.h"
#include "tests/support/resident_memory.h"

#include <QApplication>
#include <QCborMap>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zuvaro::testing::FakeService service;
    if (!service.start()) {
        std::puts("failed the service did not start");
        return 1;
    }
    service.registerRoute("GET", QStringLiteral("/page"), [](const auto&) {
        return zuvaro::testing::FakeReply::raw(
            200,
            QByteArrayLiteral(
                "<html><head><title>Page</title></head>"
                "<body style=\"background:#2e7d32;color:white;font-size:48px\">A page</body></html>"),
            QByteArrayLiteral("text/html; charset=utf-8"));
    });

    zuvaro::plugins::test::PluginHost host;
    host.window.resize(1280, 720);
    host.window.show();
    bool finished = false;
    zuvaro::engine::MethodChannel events(QStringLiteral("webview/events"), &host.messenger);
    events.setMethodCallHandler([&finished](MethodCall call) -> QCoro::Task<MethodResult> {
        if (call.method == u"onLoadFinished")
            finished = true;
        co_return MethodResult::success();
    });

    // Settled first, as a client is long after its start when a web page is first asked for.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const qint64 before = zuvaro::testing::residentKb();
    QElapsedTimer open;
    open.start();
    const QString page = service.baseUrl().toString() + QStringLiteral("/page");
    const MethodResult created = host.call(QStringLiteral("webview"), QStringLiteral("create"),
                                           QCborMap{{QStringLiteral("id"), 1},
                                                    {QStringLiteral("url"), page},
                                                    {QStringLiteral("x"), 0},
                                                    {QStringLiteral("y"), 0},
                                                    {QStringLiteral("width"), 1280},
                                                    {QStringLiteral("height"), 720}});
    if (!created.isSuccess()) {
        std::printf("failed %s\n", qPrintable(created.errorMessage()));
        return 1;
    }
    while (!finished && open.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 openMs = open.elapsed();
    if (!finished) {
        std::puts("failed the page did not load within 60 s");
        return 1;
    }
    std::printf("open %lld\ngrown %lld\n", static_cast<long long>(openMs),
                static_cast<long long>(zuvaro::testing::residentKb() - before));
    std::fflush(stdout);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype hold = arguments.indexOf(QStringLiteral("--hold-ms"));
    if (hold >= 0 && hold + 1 < arguments.size()) {
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < arguments[hold + 1].toInt())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    events.setMethodCallHandler({});
    return 0;
}
