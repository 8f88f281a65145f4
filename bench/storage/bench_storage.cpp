// Local database figures: bulk insert of 100,000 messages across 200 chats, reading the
// newest 50 messages of one chat, and opening the filled database at start-up.
// Targets: newest 50 under 2 ms, open under 50 ms.

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_opener.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zuvaro::storage;

namespace {

// With 100,000 messages over 200 chats each chat holds 500, well above the 50 the timed query asks
// for. Below 50 per chat, the size check in the read loop would end the run with "read failed".
constexpr int kMessages = 100'000;
constexpr int kChats = 200;
constexpr int kBatch = 500;

// Takes a copy because sorting reorders it. An even count gives the upper of the two middle
// values: 200 reads give index 100 after sorting. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each field follows from i, so runs insert the same rows. Chats are dealt in turn: message 401
// goes to chat-1 with seq 401 / 200 + 1 = 3. Within a chat createdAt rises by about 200 s per
// message, which leaves no ties for the newest-first sort.
MessageModel message(int i) {
    MessageModel m;
    m.accountId = QStringLiteral("account-1");
    m.chatId = QStringLiteral("chat-%1").arg(i % kChats);
    m.id = QStringLiteral("message-%1").arg(i);
    m.senderId = QStringLiteral("user-%1").arg(i % 37);
    m.senderName = QStringLiteral("Sender %1").arg(i % 37);
    m.senderAvatar = QStringLiteral("https://media.example/avatars/%1.png").arg(i % 37);
    m.content = QStringLiteral("Message number %1 with a typical length of text in it, 你好").arg(i);
    m.seq = i / kChats + 1;
    // The cast keeps the product in 64 bits: 99,999 * 1,000,123 is about 10^11, too large for an
    // int.
    m.createdAt =
        zuvaro::Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL + qint64(i) * 1'000'123);
    m.cachedAt = m.createdAt;
    m.status = MsgStatus::read;
    return m;
}

// Both arguments are used through the caller's own objects, so these must outlive the task; main
// ensures it by blocking in waitFor.
QCoro::Task<void> open(const QString& directory, IsarOpenResult* out) {
    IsarOpenOptions options;
    options.directory = directory;
    *out = co_await openIsar(options);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString directory = dir.path();

    QElapsedTimer timer;
    {
        // The filling connection lives only in this block, so it is gone before the start-up opens
        // are timed.
        auto opened = IsarDatabase::open(QDir(directory).filePath(kIsarFileName));
        if (!opened) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error()));
            return 1;
        }
        std::unique_ptr<IsarDatabase> db = std::move(opened).value();

        // Built before the timer starts, so making the strings is not counted as insert time.
        QList<MessageModel> all;
        all.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            all.append(message(i));
        }
        timer.start();
        for (int i = 0; i < kMessages; i += kBatch) {
            if (!db->messageModels().putAll(all.mid(i, kBatch))) {
                std::fprintf(stderr, "insert failed\n");
                return 1;
            }
        }
        const double insertMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf("bulk insert: %d messages in %.0f ms (%.0f messages/s, batches of %d)\n", kMessages,
                    insertMs, kMessages / (insertMs / 1000.0), kBatch);

        std::vector<double> reads;
        for (int run = 0; run < 200; ++run) {
            const QString chat = QStringLiteral("chat-%1").arg(run % kChats);
            timer.start();
            const auto latest = db->messageModels()
                                    .filter()
                                    .accountIdEqualTo(QStringLiteral("account-1"))
                                    .chatIdEqualTo(chat)
                                    .sortByCreatedAtDesc()
                                    .limit(50)
                                    .findAll();
            // Taken before the result is checked. Nanoseconds keep the fraction that whole
            // milliseconds would lose against a 2 ms target.
            reads.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!latest || latest.value().size() != 50) {
                std::fprintf(stderr, "read failed\n");
                return 1;
            }
        }
        std::printf("newest 50 of one chat: median %.3f ms, worst %.3f ms (200 runs)\n", median(reads),
                    *std::max_element(reads.begin(), reads.end()));
    }
    std::printf("file size: %.1f MB\n",
                double(QFileInfo(QDir(directory).filePath(kIsarFileName)).size()) / (1024.0 * 1024.0));

    std::vector<double> opens;
    for (int run = 0; run < 9; ++run) {
        // Declared inside the loop, so each result is destroyed before the next open, and outside
        // the timed span.
        IsarOpenResult result;
        timer.start();
        QCoro::waitFor(open(directory, &result));
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (result.status != IsarOpenResult::Status::Opened) {
            std::fprintf(stderr, "start-up open failed: %s\n", qPrintable(result.error));
            return 1;
        }
    }
    std::printf(
        "start-up open (lock, worker check, own connection): median %.1f ms, worst %.1f ms (9 runs)\n",
        median(opens), *std::max_element(opens.begin(), opens.end()));
    std::vector<double> direct;
    for (int run = 0; run < 9; ++run) {
        timer.start();
        auto db = IsarDatabase::open(QDir(directory).filePath(kIsarFileName));
        // Recorded while db is still alive, so closing the connection is not counted.
        direct.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("connection on the calling thread alone: median %.2f ms (9 runs)\n", median(direct));
    return 0;
}
