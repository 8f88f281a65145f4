// The channel subscriber list of a channel of 10,000 subscribers, over a signed-in client against
// the double on loopback: the filter for each keystroke of a query typed into the search field
// (the members filtered and, where the result changed, the list's rows set), the costliest such
// keystroke, and the first frame after the member list arrives (the rows set and painted).
// Targets: filter under 5 ms; first frame under 50 ms.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/profile/pages/subscriber_list_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "bench/widget_bench_main.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/bench_world_steps.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::ArmedPaintWatch;
using testing::runUntil;

namespace {

constexpr qint64 kMe = 45001;
constexpr int kSubscribers = 10000;

struct ChannelBenchWorld {
    ChannelBenchWorld() {
        testing::startBenchDouble(env, kMe);
        QJsonArray members{QJsonObject{{u"user_id"_s, QString::number(kMe)},
                                       {u"username"_s, u"me"_s},
                                       {u"nickname"_s, u"Me"_s},
                                       {u"role"_s, 3}}};
        for (int i = 1; i < kSubscribers; ++i) {
            QJsonObject member{{u"user_id"_s, QString::number(100000 + i)},
                               {u"username"_s, u"reader%1"_s.arg(i)},
                               {u"nickname"_s, u"Reader %1"_s.arg(i)},
                               {u"role"_s, i < 5 ? 2 : 1}};
            if (i % 10 == 0)
                member.insert(u"vip"_s, QJsonObject{{u"level"_s, 1 + i % 3}, {u"is_active"_s, true}});
            members.append(member);
        }
        channelId = env.service.addChat(QJsonObject{
            {u"type"_s, 3}, {u"name"_s, u"Big news"_s}, {u"is_public"_s, true}, {u"members"_s, members}});
        container = testing::clientContainer(env.service, env.dir.filePath(u"bench.ini"_s));
        testing::signInClient(env, *container, kMe, u"me"_s);
        window.resize(600, 1000);
        window.show();
    }

    QString chatId() const { return QString::number(channelId); }

    ApiEnvironment env;
    std::unique_ptr<ProviderContainer> container;
    qint64 channelId = 0;
    QWidget window;
};

ChannelBenchWorld& benchWorld() {
    static auto* instance = new ChannelBenchWorld;
    return *instance;
}

// From the member list's arrival to the list's next painted frame.
void BM_FirstFrameAfterMemberList(benchmark::State& state) {
    ChannelBenchWorld& w = benchWorld();
    for (auto _ : state) {
        state.PauseTiming();
        // Past the REST client's throttle of a repeated read.
        w.env.clock.advance(1s);
        invalidateChatMembers(*w.container, w.chatId());
        auto* page = new SubscriberListPage(*w.container, w.chatId(), {}, &w.window);
        page->resize(w.window.size());
        ArmedPaintWatch watch;
        page->list()->viewport()->installEventFilter(&watch);
        QElapsedTimer timer;
        page->show();
        ChatMembersNotifier* notifier = &w.container->read(chatMembersProvider(w.chatId()));
        QObject::connect(notifier, &NotifierBase::stateChanged, page, [&] {
            if (notifier->state().hasValue() && !watch.armed) {
                watch.armed = true;
                timer.start();
            }
        });
        runUntil(w.env, [&] { return watch.painted; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["rows"] = double(page->list()->rowCount());
        page->list()->viewport()->removeEventFilter(&watch);
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrameAfterMemberList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One keystroke in the search field: the 10,000 members filtered and the rows set.
void BM_FilterPerKeystroke(benchmark::State& state) {
    ChannelBenchWorld& w = benchWorld();
    auto* page = new SubscriberListPage(*w.container, w.chatId(), {}, &w.window);
    page->resize(w.window.size());
    page->show();
    runUntil(w.env, [&] { return page->view() == SubscriberListPage::View::list; });
    const QString typed = u"reader 12"_s;
    int round = 0;
    for (auto _ : state) {
        const int length = 1 + round++ % int(typed.size());
        // Each round types one more letter; a new word starts from an empty field.
        if (length == 1)
            page->searchField()->clear();
        QElapsedTimer timer;
        timer.start();
        page->searchField()->setText(typed.left(length));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["shown"] = double(page->shown().size());
    delete page;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FilterPerKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(90);

// The costliest keystroke: one that changes which of the 10,000 are shown, between all of them
// ("reader ") and the 1,111 of "reader 1", so the rows are set each time.
void BM_FilterChangingTheRows(benchmark::State& state) {
    ChannelBenchWorld& w = benchWorld();
    auto* page = new SubscriberListPage(*w.container, w.chatId(), {}, &w.window);
    page->resize(w.window.size());
    page->show();
    runUntil(w.env, [&] { return page->view() == SubscriberListPage::View::list; });
    page->searchField()->setText(u"reader "_s);
    int round = 0;
    for (auto _ : state) {
        const bool narrow = round++ % 2 == 0;
        QElapsedTimer timer;
        timer.start();
        if (narrow)
            page->searchField()->insert(u"1"_s);
        else
            page->searchField()->backspace();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    delete page;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FilterChangingTheRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
