// The feed's three figures, offscreen on one core:
// - the masonry placement of 2,000 posts of mixed shapes (target under 5 ms);
// - the placement of a further 20-post page after 2,000 placed ones (target under 1 ms);
// - the live card widgets while the real feed screen, over a 2,000-post feed loaded from the
//   service double, scrolls from top to bottom 300 pixels at a time: the most alive at once
//   ("max_live_cards") stays bounded by the viewport and its extent, not by the feed; the time of
//   one step with its events run is "ms_per_step".
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_masonry.h"
#include "app/features/moments/pages/moments_page.h"
#include "app/features/moments/providers/moment_provider.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

QJsonObject feedBenchPost(int i) {
    QJsonObject json{
        {QStringLiteral("id"), QString::number(5000 + i)},
        {QStringLiteral("user_id"), 7},
        {QStringLiteral("user_name"), QStringLiteral("Poster %1").arg(i)},
        {QStringLiteral("content"),
         i % 3 == 0 ? QStringLiteral("A short one %1").arg(i)
                    : QStringLiteral("A longer post that runs over the width of a card, number %1").arg(i)},
        {QStringLiteral("content_type"), i % 7 == 0 ? 3 : 1},
        {QStringLiteral("created_at"), QStringLiteral("2024-03-07T10:00:00Z")}};
    QJsonArray media;
    for (int k = 0; k < i % 4; ++k) {
        media.append(QStringLiteral("https://cdn.example/%1_%2.jpg").arg(i).arg(k));
    }
    json.insert(QStringLiteral("media_urls"), media);
    return json;
}

QList<Moment> feedBenchPosts(int count, int from = 0) {
    QList<Moment> posts;
    posts.reserve(count);
    for (int i = from; i < from + count; ++i) {
        posts.append(*Moment::fromJson(QJsonValue(feedBenchPost(i))));
    }
    return posts;
}

void BM_MasonryLayout2000(benchmark::State& state) {
    const QList<Moment> posts = feedBenchPosts(2000);
    for (auto _ : state) {
        MomentMasonry masonry;
        masonry.setWidth(420);
        masonry.setMoments(posts);
        benchmark::DoNotOptimize(masonry.height());
    }
}
BENCHMARK(BM_MasonryLayout2000)->Unit(benchmark::kMillisecond);

void BM_MasonryAppendPage(benchmark::State& state) {
    const QList<Moment> first = feedBenchPosts(2000);
    QList<Moment> all = first;
    all.append(feedBenchPosts(20, 2000));
    MomentMasonry placed;
    placed.setWidth(420);
    placed.setMoments(first);
    for (auto _ : state) {
        state.PauseTiming();
        MomentMasonry masonry = placed;
        state.ResumeTiming();
        masonry.setMoments(all);
        benchmark::DoNotOptimize(masonry.height());
    }
}
BENCHMARK(BM_MasonryAppendPage)->Unit(benchmark::kMicrosecond);

void BM_LiveCardsWhileScrolling(benchmark::State& state) {
    ApiEnvironment env;
    if (!env.start()) {
        state.SkipWithError("the service double did not start");
        return;
    }
    env.service.addUser(QJsonObject{{QStringLiteral("id"), 11},
                                    {QStringLiteral("uuid"), QStringLiteral("11")},
                                    {QStringLiteral("username"), QStringLiteral("ann")},
                                    {QStringLiteral("status"), 1}},
                        QStringLiteral("pw"));
    std::unique_ptr<ProviderContainer> container =
        testing::clientContainer(env.service, env.dir.filePath(QStringLiteral("bench.ini")));
    if (!testing::signInClient(env, *container, 11, QStringLiteral("ann"))) {
        state.SkipWithError("the sign-in failed");
        return;
    }
    for (int i = 1999; i >= 0; --i) {
        testing::addFakeMomentWithId(env.service, QString::number(5000 + i), 7, feedBenchPost(i));
    }
    MomentNotifier& moments = container->read(momentProvider);
    startTask(moments.loadMoments());
    while (moments.state().hasMore && moments.state().moments.size() < 2000) {
        env.clock.advance(std::chrono::seconds(1));
        startTask(moments.loadMoreMoments());
    }
    if (moments.state().moments.size() != 2000) {
        state.SkipWithError("the feed did not load");
        return;
    }
    MomentsPage page(*container, false, true);
    page.resize(420, 820);
    page.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = page.scrollArea()->verticalScrollBar();
    qint64 maxLive = 0;
    qint64 steps = 0;
    // Each step runs the events it posted, as the event loop would between two scroll steps:
    // left queued, they pile up and every widget's deletion searches the whole queue.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QElapsedTimer scrolling;
    scrolling.start();
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += 300) {
            bar->setValue(value);
            settle();
            maxLive = qMax<qint64>(maxLive, page.findChildren<WaterfallMomentCard*>().size());
            ++steps;
        }
        bar->setValue(0);
        settle();
    }
    state.counters["max_live_cards"] = double(maxLive);
    state.counters["feed_posts"] = double(moments.state().moments.size());
    state.counters["scroll_steps"] = double(steps);
    state.counters["ms_per_step"] = steps > 0 ? double(scrolling.elapsed()) / double(steps) : 0.0;
}
BENCHMARK(BM_LiveCardsWhileScrolling)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
