// The global search's per-keystroke costs: the local message query as the page issues it (the
// account, no burn-after-reading record, the text taken literally and case folded, newest
// first, at most 50) over 100,000 messages in 200 chats, target under 30 ms; and the local
// chat and contact matching of 2,000 of each by name, username, bio and pinyin, target under
// 5 ms with the pinyin cache warm, with the uncached figure beside it.
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/search/pages/search_result_text.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr int kMessages = 100'000;
constexpr int kChats = 200;
// Must divide kMessages: the inner fill loop runs a full batch without looking at the total.
// 100,000 messages make 100 batches.
constexpr int kBatch = 1000;
constexpr int kLists = 2000;

// Every stored message carries this account, so the query's account condition holds for all of
// them and rules none out.
const QString kAccount = QStringLiteral("account-1");

// The order of the members matters: they are destroyed in reverse, so the database goes before
// QTemporaryDir deletes the folder that holds its file.
struct Database {
    QTemporaryDir dir;
    std::unique_ptr<storage::IsarDatabase> database;
};

// Built on the first call and shared by the three query benchmarks, which only read it. A run
// filtered to the matching benchmarks never fills it. A failure to open or write ends the program,
// so no figure comes from a partly filled database.
Database& filled() {
    static Database db = [] {
        Database d;
        auto opened = storage::IsarDatabase::open(d.dir.filePath(QStringLiteral("default.isar")));
        if (!opened) {
            qFatal("cannot open the database: %s", qPrintable(opened.error()));
        }
        d.database = std::move(opened).value();
        // Message i starts with word i % 6, so each word opens about 16,667 messages: message 7
        // reads "lunch number 7 with ...".
        const QStringList words{QStringLiteral("Meeting"), QStringLiteral("lunch"), QStringLiteral("Report"),
                                QStringLiteral("周末"),    QStringLiteral("Über"),  QStringLiteral("photo")};
        for (int start = 0; start < kMessages; start += kBatch) {
            QList<storage::MessageModel> batch;
            for (int i = start; i < start + kBatch; ++i) {
                storage::MessageModel m;
                m.accountId = kAccount;
                m.chatId = QStringLiteral("chat-%1").arg(i % kChats);
                m.id = QStringLiteral("message-%1").arg(i);
                m.senderId = QStringLiteral("user-%1").arg(i % 37);
                m.senderName = QStringLiteral("Sender %1").arg(i % 37);
                m.content = QStringLiteral("%1 number %2 with a typical length of text in it, 你好")
                                .arg(words.at(i % words.size()))
                                .arg(i);
                // Two percent of the messages, 2,000 in all, which the query has to leave out.
                m.burnAfterRead = i % 50 == 0;
                // Times rise with i, one second apart, so the newest message is number 99,999 and
                // the descending sort returns the reverse of the order of insertion.
                m.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000 + qint64(i) * 1000);
                batch.append(m);
            }
            auto written = d.database->messageModels().putAll(batch);
            if (!written) {
                qFatal("cannot write: %s", qPrintable(written.error()));
            }
        }
        return d;
    }();
    return db;
}

// The first filled() call, with its 100,000 writes, happens before the loop and is not timed. The
// query is built anew in each iteration, as for each keystroke. The "hits" counter shows the last
// result: at most 50 because of the limit, or -1 if the query failed.
void localQuery(benchmark::State& state, const QString& query) {
    storage::IsarDatabase& database = *filled().database;
    qsizetype hits = 0;
    for (auto _ : state) {
        auto found = database.messageModels()
                         .filter()
                         .accountIdEqualTo(kAccount)
                         .burnAfterReadEqualTo(false)
                         .contentContains(query)
                         .sortByCreatedAtDesc()
                         .limit(50)
                         .findAll();
        hits = found ? found.value().size() : -1;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

// A word in every sixth message: the newest 50 matches come early.
void BM_LocalSearchCommonWord(benchmark::State& state) {
    localQuery(state, QStringLiteral("MEETING"));
}
// A text no message holds: every record of the account is read.
void BM_LocalSearchNoMatch(benchmark::State& state) {
    localQuery(state, QStringLiteral("zebra"));
}
// Folding beyond ASCII, and a number that narrows to a few records.
void BM_LocalSearchFoldedRare(benchmark::State& state) {
    // The text matches "Über number N" where N begins with 9999 and N % 6 is 4, the place of
    // "Über" in the word list. Up to 99,999 that is message 99994 alone: 9999 itself leaves 3 and
    // starts with another word.
    localQuery(state, QStringLiteral("über number 9999"));
}

// Three characters picked at different paces, so that names sharing a family name still vary. For
// i = 100 the places are 0, 14 and 10, which gives 王涛勇. i must not be negative.
QString chineseName(int i) {
    static const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华");
    return QString(family.at(i % family.size())) + given.at((i / 7) % given.size()) +
           given.at((i / 13 + 3) % given.size());
}

struct Lists {
    QList<ChatItem> chats;
    QList<ContactItem> contacts;
};

const Lists& lists() {
    static const Lists l = [] {
        Lists out;
        for (int i = 0; i < kLists; ++i) {
            ChatItem chat;
            chat.id = QString::number(i);
            // Even chats get a Chinese name and odd ones a Latin name, so half of the list needs
            // pinyin.
            chat.name = i % 2 == 0 ? chineseName(i) : QStringLiteral("Team %1 Alpha").arg(i);
            chat.username = QStringLiteral("team%1").arg(i);
            out.chats.append(chat);
            ContactItem contact;
            // Starts at 100,000, clear of the chat ids 0 to 1,999.
            contact.id = QString::number(100'000 + i);
            // Here the odd rows are Chinese. With i + 1 the contact in row 1 has the same name as
            // chat 2, so the two lists share nearly all their Chinese names.
            contact.name = i % 2 == 1 ? chineseName(i + 1) : QStringLiteral("Person %1").arg(i);
            contact.username = QStringLiteral("person%1").arg(i);
            contact.bio = QStringLiteral("Likes hiking and tea");
            out.contacts.append(contact);
        }
        return out;
    }();
    return l;
}

int matchAll(const SearchMatcher& matcher) {
    int count = 0;
    for (const ChatItem& chat : lists().chats) {
        count += matcher.matches(chat) ? 1 : 0;
    }
    for (const ContactItem& contact : lists().contacts) {
        count += matcher.matches(contact) ? 1 : 0;
    }
    return count;
}

void BM_LocalMatchingCached(benchmark::State& state) {
    PinyinCache cache;
    // Matches everything once before the timing, which also builds the lists if nothing has yet.
    // None of the Latin names, usernames or bios contains "zh", so a match has to come from
    // pinyin, as with 张 (zhang).
    matchAll(SearchMatcher(QStringLiteral("zh"), &cache));  // warm
    int count = 0;
    for (auto _ : state) {
        // A new matcher for each iteration, as for a new keystroke, but with the same cache, which
        // must outlive them all.
        count = matchAll(SearchMatcher(QStringLiteral("zh"), &cache));
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = count;
}

void BM_LocalMatchingUncached(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        // Created inside the loop, so each iteration starts with no pinyin stored, and the cache's
        // own setup and teardown are timed too.
        PinyinCache cache;
        count = matchAll(SearchMatcher(QStringLiteral("zh"), &cache));
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = count;
}

}  // namespace

BENCHMARK(BM_LocalSearchCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalSearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalSearchFoldedRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMatchingCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMatchingUncached)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
