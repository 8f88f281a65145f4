// The contact list at 5,000 contacts: ten pages fetched from the service double and merged
// (with the cache pass that follows), the cache write and read on a real SQLite file, the letter
// grouping with pinyin initials, and one keystroke of the contacts screen's filter (filter,
// grouping and the lazily built rows of the viewport).
#include "app/core/i18n/language_notifier.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/contacts/providers/contact_list_cache.h"
#include "app/features/contacts/utils/contact_sections.h"
#include "bench/widget_bench_main.h"
#include "tests/support/contact_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Five benchmarks measure the fetch, the cache write and read, the grouping and the filter on
// 5,000 generated contacts. contactItems() builds them in memory for the cache and grouping loops,
// while World puts contacts with the same ids and names on the service double for the fetch and
// the filter. All but the grouping share one World, so its database and loaded list carry over
// from one benchmark to the next. The cache loops use an account string of their own.
constexpr int kContacts = 5000;

QString nameOf(int i) {
    // Ten stems take turns, so each heads 500 names: i = 2 gives 张三2 and i = 12 gives 张三12. They
    // mix upper and lower case, Chinese characters, a leading digit and an accented letter, so the
    // grouping meets each of these kinds.
    static const QStringList stems{u"alice"_s, u"Bob"_s,    u"张三"_s,  u"李四"_s, u"王五"_s,
                                   u"Zoe"_s,   u"9lives"_s, u"Émile"_s, u"陈晨"_s, u"mike"_s};
    return stems.at(i % stems.size()) + QString::number(i);
}

QList<ContactItem> contactItems() {
    QList<ContactItem> contacts;
    contacts.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        ContactItem contact;
        contact.id = QString::number(i + 1);
        contact.uuid = u"pub-"_s + QString::number(i + 1);
        contact.name = nameOf(i);
        contact.username = u"user"_s + QString::number(i);
        // Every third contact has a bio, 1,667 in all. The contacts on the service double are
        // given none.
        contact.bio = i % 3 == 0 ? u"Loves hiking and tea"_s : QString();
        contacts.append(contact);
    }
    return contacts;
}

// One signed-in account on the double holding the 5,000 contacts, loaded once.
struct World {
    // The order matters: the sign-in needs the started world, and the id it returns is the one the
    // contacts are added under.
    World() {
        world.start();
        me = world.signIn(u"bench"_s);
        for (int i = 0; i < kContacts; ++i) {
            testing::addFakeContact(world.service(), me,
                                    QJsonObject{{u"id"_s, QString::number(i + 1)},
                                                {u"uuid"_s, QString(u"pub-"_s + QString::number(i + 1))},
                                                {u"name"_s, nameOf(i)},
                                                {u"username"_s, QString(u"user"_s + QString::number(i))}});
        }
        world.container().read(languageProvider).setLanguage(AppLanguage::en);
    }
    ContactWorld world;
    qint64 me = 0;
};

// Built on the first call, which the benchmarks make before their timed loops, so the set-up stays
// out of the figures. It is never deleted, so its destructor does not run while the program exits.
World& world() {
    static World* instance = new World;
    return *instance;
}

void BM_FetchTenPages(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        // Comes before each load so that the throttle does not hold back a load that closely
        // follows another.
        w.world.passThrottle();
        w.world.await(w.world.contacts().loadFromServer(true));
    }
    state.counters["contacts"] = double(w.world.contacts().contacts().size());
}
BENCHMARK(BM_FetchTenPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CacheWrite(benchmark::State& state) {
    World& w = world();
    const QList<ContactItem> contacts = contactItems();
    for (auto _ : state) {
        const auto result = writeContactCache(w.world.database(), u"bench-account"_s, contacts);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CacheWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CacheRead(benchmark::State& state) {
    World& w = world();
    // Writes the rows itself, outside the timing, so the benchmark also works when it is run
    // alone.
    writeContactCache(w.world.database(), u"bench-account"_s, contactItems());
    qsizetype read = 0;
    for (auto _ : state) {
        const auto result = readContactCache(w.world.database(), u"bench-account"_s);
        // A failed read shows up as -1 in the counter, where a full one gives 5,000.
        read = result.ok() ? result.value().size() : -1;
    }
    state.counters["contacts"] = double(read);
}
BENCHMARK(BM_CacheRead)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GroupingWithPinyin(benchmark::State& state) {
    const QList<ContactItem> contacts = contactItems();
    for (auto _ : state) {
        const QList<ContactSection> sections = groupContactsByFirstLetter(contacts);
        benchmark::DoNotOptimize(sections.size());
    }
}
BENCHMARK(BM_GroupingWithPinyin)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// The library calls this function again for each repetition and while it looks for an iteration
// count, so the load and the page are set up anew each time, before the timed loop.
void BM_FilterKeystroke(benchmark::State& state) {
    World& w = world();
    w.world.passThrottle();
    w.world.await(w.world.contacts().loadFromServer(true));
    ContactsPage page(w.world.container(), false);
    // The fixed size sets how many rows the viewport takes, and with it how many each keystroke
    // builds.
    page.resize(400, 800);
    page.show();
    // Lets the events of the first showing run now, so that they do not fall into the first timed
    // keystroke.
    QCoreApplication::processEvents();
    // Switches the text on each pass: a QLineEdit given the text it already holds emits no
    // textChanged, so a repeated "a" would set off no filtering.
    int i = 0;
    for (auto _ : state) {
        // "a" and "al" in turn: each keystroke filters, groups and builds the viewport's rows.
        page.searchField()->setText(i++ % 2 == 0 ? u"a"_s : u"al"_s);
    }
    state.counters["sections"] = double(page.sections().size());
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
