// Requests per second and added latency of ApiClient over a raw QNetworkAccessManager GET
// against the service double on loopback, and the decode of a 1 MB chat list off the UI
// thread. The double runs in this process and thread, in both cases alike.
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api/http_instance.h"
#include "app/core/services/api/token_storage.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "tests/support/fake_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

using namespace zuvaro;

namespace {

// The service double and an ApiClient wired to it. Members are destroyed in reverse order, so the
// client goes before the storage and endpoints it was made from, and the temporary directory goes
// last.
struct World {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    testing::FakeService service;
    std::unique_ptr<api::EndpointManager> endpoints;
    std::unique_ptr<api::TokenStorage> storage;
    std::unique_ptr<api::ApiClient> client;

    World() {
        // Started first, because its addresses go into the bootstrap document and the endpoint
        // defaults below.
        service.start();
        service.setBootstrapDocument(
            QJsonObject{{QStringLiteral("api_endpoints"),
                         QJsonArray{QJsonObject{{QStringLiteral("url"), service.baseUrl().toString()}}}}});
        endpoints = std::make_unique<api::EndpointManager>(
            api::EndpointSettings::forDefaults(service.baseUrl().toString(), service.wsUrl().toString()),
            preferences);
        // Waits until the endpoints are initialized, so that this is done before the client exists
        // and before any request is timed.
        QCoro::waitFor(endpoints->initialize());
        storage = std::make_unique<api::TokenStorage>(preferences);
        client = std::make_unique<api::ApiClient>(*endpoints, *storage);
    }
};

World& world() {
    // Built on the first call, which comes from a benchmark and so after main has made the
    // QCoreApplication. Both request benchmarks share it and fetch it before their timed loops.
    static World instance;
    return instance;
}

void BM_RawQnamGet(benchmark::State& state) {
    World& w = world();
    QNetworkAccessManager nam;
    // Keeps a proxy set for the application or system out of the loopback figures.
    nam.setProxy(QNetworkProxy::NoProxy);
    const QUrl url = w.service.url(QStringLiteral("/ping"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply* reply = nam.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // This loop also lets the double answer, as it lives in the same thread; a blocking wait
        // here would never end.
        loop.exec();
        // Parsed inside the timed loop, so the figure covers decoding as well as the transfer.
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        benchmark::DoNotOptimize(body);
        reply->deleteLater();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ApiClientGet(benchmark::State& state) {
    World& w = world();
    // The same GET again within 300 ms is throttled; the virtual clock moves past the window.
    // One clock for every run of this function, so that time never goes back.
    static VirtualClock clock;
    ScopedClock scoped(clock);
    for (auto _ : state) {
        const api::ApiResponse<> response = QCoro::waitFor(w.client->get(QStringLiteral("/ping")));
        if (!response.isSuccess()) {
            // A failed request ends the run with an error, so quick failures do not pass for fast
            // requests.
            state.SkipWithError(qPrintable(
                QStringLiteral("request failed: %1 %2").arg(response.code()).arg(response.message())));
            break;
        }
        benchmark::DoNotOptimize(response);
        // One millisecond past the window, and no real time is spent waiting for it.
        clock.advance(std::chrono::milliseconds(301));
    }
    state.SetItemsProcessed(state.iterations());
}

// Builds a reply of at least minBytes by appending chats until the serialized document is large
// enough.
QByteArray chatListBody(qsizetype minBytes) {
    QJsonArray chats;
    QByteArray body;
    for (int i = 0;; ++i) {
        chats.append(QJsonObject{
            {QStringLiteral("id"), QString::number(100000 + i)},
            {QStringLiteral("type"), i % 3},
            {QStringLiteral("name"), QStringLiteral("Chat number %1").arg(i)},
            {QStringLiteral("avatar"), QStringLiteral("/uploads/avatars/%1.png").arg(i)},
            {QStringLiteral("unread_count"), i % 17},
            {QStringLiteral("last_message"),
             QJsonObject{{QStringLiteral("id"), QString::number(900000 + i)},
                         {QStringLiteral("content"),
                          QStringLiteral("The last message of chat %1, with some text").arg(i)},
                         {QStringLiteral("created_at"), QStringLiteral("2024-05-01T12:34:56.123456Z")}}},
        });
        // Serializing the whole list is the costly part, so the size is checked only at 1, 101,
        // 201 chats and so on. The body may therefore overshoot by up to about a hundred chats.
        if (i % 100 == 0) {
            body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                             {QStringLiteral("message"), QStringLiteral("ok")},
                                             {QStringLiteral("data"), chats}})
                       .toJson(QJsonDocument::Compact);
            if (body.size() >= minBytes) {
                return body;
            }
        }
    }
}

// The body is taken by value, so the coroutine frame holds its own reference to the shared data
// while the worker decodes.
QCoro::Task<QJsonValue> decodeOffThread(QByteArray body) {
    co_return co_await QtConcurrent::run(api::decodeJsonBody, body);
}

// Times the decode with the hop to a pool thread and back; the body is built once, before the
// loop.
void BM_DecodeChatList1MBOffThread(benchmark::State& state) {
    const QByteArray body = chatListBody(1024 * 1024);
    for (auto _ : state) {
        const QJsonValue value = QCoro::waitFor(decodeOffThread(body));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    // The real size, as the body ends somewhat above 1 MB.
    state.counters["body_bytes"] = double(body.size());
}

// The same body and decoder without the hop, so the difference between the two is the cost of
// going through the pool.
void BM_DecodeChatList1MBOnThread(benchmark::State& state) {
    const QByteArray body = chatListBody(1024 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(api::decodeJsonBody(body));
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

}  // namespace

BENCHMARK(BM_RawQnamGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ApiClientGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
// Wall time, because the calling thread's CPU time would leave out the worker's decoding. The
// on-thread case does all its work on the calling thread and keeps CPU time.
BENCHMARK(BM_DecodeChatList1MBOffThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeChatList1MBOnThread)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since they wait in event loops.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
