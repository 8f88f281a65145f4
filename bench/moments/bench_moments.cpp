// The two figures of the moments state on one core: reading one feed page of 20 posts with nine
// media addresses each (every address made absolute by the media rule; target under 1 ms), and
// one like's state publish on a 2,000-post feed (target under 0.5 ms). The feed is loaded from
// the service double page by page; the like then runs against a disposed REST client, which
// refuses at once, so each toggle publishes twice (the optimistic copy and its revert) and the
// figure is half an iteration.
#include "app/core/services/api/api_client.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/features/moments/providers/moment_records.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_moment_routes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

QJsonObject benchMoment(int i) {
    QJsonArray media;
    for (int k = 0; k < 9; ++k) {
        media.append(QStringLiteral("/uploads/moments/%1_%2.jpg").arg(i).arg(k));
    }
    return QJsonObject{
        {QStringLiteral("id"), 1000 + i},
        {QStringLiteral("user_id"), 7},
        {QStringLiteral("user_name"), QStringLiteral("Poster %1").arg(i)},
        {QStringLiteral("user_avatar"), QStringLiteral("/uploads/avatars/7.png")},
        {QStringLiteral("content"), QStringLiteral("A day out with friends, number %1").arg(i)},
        {QStringLiteral("content_type"), 2},
        {QStringLiteral("media_urls"), media},
        {QStringLiteral("topics"), QJsonArray{QStringLiteral("travel"), QStringLiteral("food")}},
        {QStringLiteral("visibility"), 1},
        {QStringLiteral("created_at"), QStringLiteral("2024-03-07T10:00:00Z")},
        {QStringLiteral("like_count"), 12},
        {QStringLiteral("comment_count"), 3},
        {QStringLiteral("share_count"), 0},
        {QStringLiteral("is_liked"), false},
        {QStringLiteral("status"), 1}};
}

void BM_ReadMomentPage(benchmark::State& state) {
    ApiEnvironment env;  // publishes the double's media base for the addresses
    if (!env.start()) {
        state.SkipWithError("the service double did not start");
        return;
    }
    QJsonArray page;
    for (int i = 0; i < 20; ++i) {
        page.append(benchMoment(i));
    }
    const QJsonValue list(page);
    qint64 urls = 0;
    for (auto _ : state) {
        const std::optional<QList<Moment>> moments = readMomentList(list);
        urls += moments ? moments->first().media_urls.size() : 0;
    }
    benchmark::DoNotOptimize(urls);
}
BENCHMARK(BM_ReadMomentPage)->Unit(benchmark::kMicrosecond);

void BM_ToggleLikePublishOn2000Posts(benchmark::State& state) {
    ApiEnvironment env;
    if (!env.start()) {
        state.SkipWithError("the service double did not start");
        return;
    }
    qint64 author = 0;
    env.client().setToken(env.signedInToken(&author));
    for (int i = 0; i < 2000; ++i) {
        testing::addFakeMoment(env.service, author, benchMoment(i));
    }
    ProviderContainer container;
    MomentNotifier moments(container, env.client(), nullptr);
    startTask(moments.loadMoments());
    while (moments.state().hasMore && moments.state().moments.size() < 2000) {
        env.clock.advance(std::chrono::seconds(1));  // past the client's throttle of repeated reads
        startTask(moments.loadMoreMoments());
    }
    if (moments.state().moments.size() != 2000) {
        state.SkipWithError("the feed did not load");
        return;
    }
    env.client().dispose();
    const QString id = moments.state().moments.at(1000).id;
    for (auto _ : state) {
        QCoro::waitFor(moments.toggleLike(id));
    }
    benchmark::DoNotOptimize(moments.state().moments.size());
    // Two publishes an iteration.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ToggleLikePublishOn2000Posts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
