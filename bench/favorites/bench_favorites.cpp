// Times of the stores that read, decode and write whole lists on every call, against a real
// preferences file on one core: a favourite toggle with 1,000 stored entries (read, decode,
// sort, write; target under 15 ms) and the emoji store's local snapshot with full lists (200
// packs, 500 codes, 300 custom emoji; target under 3 ms). Each reports "ms" beside "target ms".
#include "app/features/favorites/favorite_message_service.h"
#include "app/shared/views/emoji_store_data.h"
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_session.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "tests/support/emoji_store_world.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Callers pass the time summed over all iterations and call this after the loop, when
// state.iterations() holds the final count: 1.2 s over 100 iterations gives ms = 12. The target is
// only printed beside it; nothing here compares the two.
void reportMs(benchmark::State& state, double seconds, double targetMs) {
    state.counters["ms"] = seconds * 1000.0 / double(state.iterations());
    state.counters["target ms"] = targetMs;
}

// The same number gives the same message and different numbers give different ids: 42 ends in
// 000000000042. Every fifth message is an image with a media URL and the others are text without
// one, so the stored JSON has both shapes.
MessageItem messageNumber(int i) {
    MessageItem item;
    item.id = u"0b6f7f8e-5d1c-4a51-9a3e-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
    item.chatId = u"chat-%1"_s.arg(i % 17);
    item.senderId = u"uuid-lin"_s;
    item.senderName = u"Lin"_s;
    item.senderAvatar = u"/uploads/avatars/10023.jpg"_s;
    item.type = i % 5 == 0 ? MessageItemType::image : MessageItemType::text;
    item.content = u"A message of a usual length, number %1, with a few words in it."_s.arg(i);
    item.mediaUrl = i % 5 == 0 ? std::optional<QString>(u"/uploads/image/%1.jpg"_s.arg(i)) : std::nullopt;
    item.seq = 1000 + i;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'760'000'000'000 + i * 1000LL);
    return item;
}

void BM_FavoriteToggleWith1000Entries(benchmark::State& state) {
    ApiEnvironment env;
    // Declared after env, so it is destroyed first, while the preferences and token storage handed
    // to it still exist.
    FavoriteMessageService service(*env.preferences, *env.tokenStorage);
    const QString account = u"uuid-ana"_s;
    std::vector<json::OrderedJson> entries;
    for (int i = 0; i < 1000; ++i) {
        FavoriteMessageEntry entry = FavoriteMessageEntry::fromMessage(messageNumber(i), u"Team"_s);
        // Replaces whatever time fromMessage set, so every entry has its own collection time, one
        // second after the one before, and the same on each run.
        entry.collectedAt = Timestamp::fromMillisecondsSinceEpoch(1'760'000'000'000 + i * 1000LL);
        entries.push_back(entry.toJson());
    }
    // Seeds the list with a single write before the timing starts, in place of 1,000 toggles. The
    // key must be the prefix plus the same account id that toggleFavorite gets below.
    env.preferences->setString(FavoriteMessageService::kStorageKeyPrefix + account,
                               json::writeJson(json::OrderedJson::array(std::move(entries))));
    // Number 5000 lies outside the stored 0 to 999, so its id is not in the list yet and the first
    // toggle is an add.
    const MessageItem toggled = messageNumber(5000);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Adds, then removes again: the list stays at 1,000 and 1,001 entries.
        benchmark::DoNotOptimize(QCoro::waitFor(service.toggleFavorite(account, toggled, u"Team"_s)));
        // waitFor returns once the toggle has finished, so the interval covers the whole call.
        // Adds and removals alternate, and "ms" is the mean over both.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportMs(state, seconds, 15);
}
BENCHMARK(BM_FavoriteToggleWith1000Entries)->Unit(benchmark::kMillisecond);

void BM_EmojiStoreLocalSnapshotFullLists(benchmark::State& state) {
    StoreWorld world;
    if (!world.start()) {
        state.SkipWithError("the service double did not start");
        return;
    }
    world.signIn(u"ana"_s);
    // Taken after the sign-in, then used for the writes and the timed read alike, so both work on
    // the same stored lists.
    const emoji_store_detail::StoreSession session = emoji_store_detail::StoreSession::current();
    QStringList packs;
    QStringList codes;
    QList<CustomEmojiItem> emojis;
    for (int i = 0; i < 200; ++i) {
        packs.append(u"pack_%1"_s.arg(i));
    }
    for (int i = 0; i < 500; ++i) {
        // Two kinds of code in turn, all distinct: 1 gives "emoji:" with the character U+4E01, 2
        // gives "custom:2".
        codes.append(i % 2 ? u"emoji:%1"_s.arg(QChar(0x4E00 + i)) : u"custom:%1"_s.arg(i));
    }
    for (int i = 0; i < 300; ++i) {
        CustomEmojiItem item;
        item.id = u"6f1c2b8e-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
        item.path = u"/home/ana/Documents/custom_emojis/emoji_%1.png"_s.arg(1'760'000'000'000 + i);
        item.remoteUrl = u"https://media.zuvaro.test/uploads/image/custom_emoji_%1.png"_s.arg(i);
        item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'760'000'000'000 + i * 1000LL);
        emojis.append(item);
    }
    // Full lists as stored: the default packs are among the 200, so nothing is written back.
    packs = emoji_store_rules::withDefaultInstalledPackIds(packs.mid(0, 197));
    // The check in the loop wants 200 packs, so the default ids must bring the 197 kept above to
    // exactly that number.
    emoji_store_detail::writeInstalledPackIds(session, packs);
    emoji_store_detail::writeFavoriteCodes(session, codes);
    emoji_store_detail::writeCustomEmojis(session, emojis);
    QStringList recent;
    for (int i = 0; i < 30; ++i) {
        recent.append(QString(QChar(0x2600 + i)));
    }
    session.writeList(u"recent_emojis"_s, recent);
    session.writeString(u"emoji_store_cloud_updated_at"_s, u"2026-05-01T02:00:00.000Z"_s);

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const EmojiStoreData data = emoji_store_detail::loadLocalOnly(session);
        benchmark::DoNotOptimize(data);
        // Added before the sizes are checked, so "ms" leaves the check out, while the library's
        // own time includes it.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A list that came back short would make the load look faster than it is, so the run ends
        // with an error instead.
        if (data.customEmojis.size() != 300 || data.favoriteCodes.size() != 500 ||
            data.installedPackIds.size() != 200) {
            state.SkipWithError("the lists are not full");
            break;
        }
    }
    reportMs(state, seconds, 3);
    // The break above leaves only the loop, so a failed size check still gets here and signs out.
    world.signOut();
}
BENCHMARK(BM_EmojiStoreLocalSnapshotFullLists)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
