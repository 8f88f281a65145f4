// The group profile of a group of 5,000 members with 5,000 contacts, over a signed-in client
// against the double on loopback: the first frame after the member list arrives (the screen
// built, its rows set and painted), applying a member-search result, and the add-members
// sheet's filter for one query (the candidates worked out and the list's rows set).
// Targets: first frame under 100 ms; filter under 5 ms. The filter also reports the mean of each
// query's fastest round ("fastest_ms").
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/group/pages/add_member_sheet.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "bench/widget_bench_main.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/bench_world_steps.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::ArmedPaintWatch;
using testing::runUntil;

namespace {

// Builds one signed-in world around a single large group and times three pieces of UI work in it,
// each benchmark reusing the same service, client and host window. The two page benchmarks start
// their timer inside a provider's state change and stop it at the list's next paint, so the
// request is left out of the figure. The filter benchmark instead times the call that moves the
// test clock over the sheet's search delay. Results go in through SetIterationTime, so setup and
// waiting inside a round are not reported.
constexpr qint64 kMe = 44001;
// Counts the signed-in user too: the loop below starts at 1 and adds 4,999 others.
constexpr int kMembers = 5000;
constexpr int kContacts = 5000;

// The constructor fills the service first and signs the client in last, so the client finds the
// group and contacts already there.
struct GroupBenchWorld {
    GroupBenchWorld() {
        testing::startBenchDouble(env, kMe);
        QJsonArray members{QJsonObject{{u"user_id"_s, QString::number(kMe)},
                                       {u"username"_s, u"me"_s},
                                       {u"nickname"_s, u"Me"_s},
                                       {u"role"_s, 3}}};
        // Ids run from 100001 to 104999. Members 1 to 4 get role 2 and the rest role 1; every
        // seventh is online (714) and every fiftieth muted (99).
        for (int i = 1; i < kMembers; ++i) {
            members.append(QJsonObject{{u"user_id"_s, QString::number(100000 + i)},
                                       {u"username"_s, u"member%1"_s.arg(i)},
                                       {u"nickname"_s, u"Member %1"_s.arg(i)},
                                       {u"role"_s, i < 5 ? 2 : 1},
                                       {u"is_online"_s, i % 7 == 0},
                                       {u"is_muted"_s, i % 50 == 0}});
        }
        groupId = env.service.addChat(QJsonObject{{u"type"_s, 2},
                                                  {u"name"_s, u"Big harbour"_s},
                                                  {u"is_public"_s, true},
                                                  {u"invite_link"_s, u"big"_s},
                                                  {u"members"_s, members}});
        // An even i reuses the member ids: i = 2 gives 100002, a member. An odd i lands outside
        // them: i = 1 gives 200001. As i = 0 gives 100000, one below the first member, 2,499 of
        // the contacts are in the group.
        for (int i = 0; i < kContacts; ++i) {
            // Every other contact is a member already.
            const QString id = QString::number(i % 2 == 0 ? 100000 + i : 200000 + i);
            testing::addFakeContact(env.service, kMe,
                                    QJsonObject{{u"id"_s, id},
                                                {u"uuid"_s, u"contact-%1"_s.arg(i)},
                                                {u"nickname"_s, u"Contact %1"_s.arg(i)},
                                                {u"username"_s, u"contact%1"_s.arg(i)}});
        }
        container = testing::clientContainer(env.service, env.dir.filePath(u"bench.ini"_s));
        testing::signInClient(env, *container, kMe, u"me"_s);
        window.resize(600, 1000);
        // The pages and the sheet are children of this window, and a child of a hidden window gets
        // no paint event to wait for.
        window.show();
    }

    QString chatId() const { return QString::number(groupId); }

    ApiEnvironment env;
    std::unique_ptr<ProviderContainer> container;
    qint64 groupId = 0;
    QWidget window;
};

// Built on the first call, which must come after the QApplication exists because the world holds a
// QWidget. The instance is never deleted, so that widget is not torn down during static
// destruction.
GroupBenchWorld& benchWorld() {
    static auto* instance = new GroupBenchWorld;
    return *instance;
}

// From the member list's arrival to the screen's next painted frame.
void BM_FirstFrameAfterMemberList(benchmark::State& state) {
    GroupBenchWorld& w = benchWorld();
    for (auto _ : state) {
        state.PauseTiming();
        // Past the REST client's throttle of a repeated read.
        w.env.clock.advance(1s);
        // The timer starts on a state change that brings a value, so each round needs the list to
        // arrive anew.
        invalidateChatMembers(*w.container, w.chatId());
        auto* page =
            new GroupProfilePage(*w.container, w.chatId(), u"Big harbour"_s, std::nullopt, false, &w.window);
        page->resize(w.window.size());
        ArmedPaintWatch watch;
        page->list()->viewport()->installEventFilter(&watch);
        QElapsedTimer timer;
        qint64 elapsed = -1;
        page->show();
        ChatMembersNotifier* notifier = &w.container->read(chatMembersProvider(w.chatId()));
        // The page is the context object, so deleting it at the end of the round drops this
        // connection. The lambda holds the round's locals by reference and must not outlive them.
        QObject::connect(notifier, &NotifierBase::stateChanged, page, [&] {
            // The first arrival counts: a further change before the paint does not restart the
            // timer.
            if (notifier->state().hasValue() && !watch.armed) {
                watch.armed = true;
                timer.start();
            }
        });
        runUntil(w.env, [&] { return watch.painted; });
        elapsed = timer.nsecsElapsed();
        // SetIterationTime takes seconds: 80,000,000 ns becomes 0.08 and is shown as 80 ms.
        state.SetIterationTime(double(elapsed) / 1e9);
        page->list()->viewport()->removeEventFilter(&watch);
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// The count is fixed because a round costs far more than the time it reports; a count chosen from
// the reported time could run very long.
BENCHMARK(BM_FirstFrameAfterMemberList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// From a member-search result's arrival to the screen's next painted frame.
void BM_ApplyMemberSearchResult(benchmark::State& state) {
    GroupBenchWorld& w = benchWorld();
    auto* page =
        new GroupProfilePage(*w.container, w.chatId(), u"Big harbour"_s, std::nullopt, false, &w.window);
    page->resize(w.window.size());
    page->show();
    // The page's own loading is over before the first search, so it does not fall into a measured
    // round.
    runUntil(w.env, [&] { return !page->memberList().loading && page->chat().has_value(); });
    page->toggleSearching();
    int round = 0;
    for (auto _ : state) {
        w.env.clock.advance(1s);
        // The number goes up before use, giving "Member 1" to "Member 10". A new query each round
        // means a new provider key, so its result still has to arrive.
        const QString query = u"Member %1"_s.arg(++round);
        ArmedPaintWatch watch;
        page->list()->viewport()->installEventFilter(&watch);
        QElapsedTimer timer;
        page->_onMemberSearchChanged(query);
        w.env.clock.advance(400ms);
        auto& notifier = w.container->read(chatMemberSearchProvider(ChatMemberSearchKey{w.chatId(), query}));
        QObject::connect(&notifier, &NotifierBase::stateChanged, page, [&] {
            if (notifier.state().hasValue() && !watch.armed) {
                watch.armed = true;
                timer.start();
            }
        });
        runUntil(w.env, [&] { return watch.painted; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        page->list()->viewport()->removeEventFilter(&watch);
    }
    delete page;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ApplyMemberSearchResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The add-members sheet's filter for one query: the 120 ms timer's work, the candidates worked out
// against 5,000 members and the rows set.
void BM_AddMembersFilter(benchmark::State& state) {
    GroupBenchWorld& w = benchWorld();
    // Held until the function returns, so the member list stays watched while the sheet works
    // against it.
    ProviderSubscription members = w.container->watch(chatMembersProvider(w.chatId()));
    runUntil(w.env, [&] { return w.container->read(chatMembersProvider(w.chatId())).state().hasValue(); });
    auto* sheet = new AddMemberSheet(*w.container, w.chatId(), {}, &w.window);
    sheet->resize(600, 800);
    sheet->show();
    runUntil(w.env, [&] { return !sheet->isLoading(); });
    // "contact 1" and "contact 42" have a space, which the nicknames have and the usernames do
    // not. "contact" is in every contact's name, "nobody" in none.
    const QStringList queries{u"contact 1"_s, u"contact 42"_s, u"contact"_s, u"nobody"_s, u""_s};
    int round = 0;
    // The fastest round of each query: on a loaded machine the mean carries the other work.
    QList<double> fastestNs(queries.size(), 1e18);
    for (auto _ : state) {
        const int query = round++ % int(queries.size());
        sheet->_onSearchChanged(queries.at(query));
        QElapsedTimer timer;
        timer.start();
        // The test clock jumps by exactly the sheet's delay while the timer reads real time, so
        // the figure is the cost of this call and not 120 ms of waiting.
        w.env.clock.advance(std::chrono::milliseconds(AddMemberSheet::kSearchDelayMs));
        const double spent = double(timer.nsecsElapsed());
        state.SetIterationTime(spent / 1e9);
        fastestNs[query] = std::min(fastestNs[query], spent);
    }
    // Describes the last round alone: round 49 gives 49 % 5 = 4, the last query in the list.
    state.counters["candidates"] = double(sheet->candidateCount());
    double fastest = 0;
    for (const double ns : std::as_const(fastestNs))
        fastest += ns;
    // Sums nanoseconds, then averages over the queries: fastest rounds of 1, 2, 3, 2 and 2 ms add
    // up to 10 ms and give 2.
    state.counters["fastest_ms"] = fastest / 1e6 / double(queries.size());
    delete sheet;
    QCoreApplication::processEvents();
}
// Fifty rounds give each of the five queries ten. With fewer than five, a query would keep its
// 1e18 start value and spoil the mean.
BENCHMARK(BM_AddMembersFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
