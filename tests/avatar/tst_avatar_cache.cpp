/*
 * Exercises the avatar disk cache, the prefetch queue that fills it and the session hook on top of
 * both. Network tests start a fake service, seed or delay files there, and then compare what the
 * cache holds with the requests the service recorded. Expiry and eviction tests need no service:
 * they put files in directly and move a virtual clock. Media addresses depend on the endpoint
 * setup, so each network test calls startWithMedia() before it builds one. Most tests give the
 * cache a temporary folder of its own, while those going through the provider container clear the
 * shared one first.
 */
#include "app/core/services/api/api_config.h"
#include "app/core/services/auth/session_hooks.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/core/services/media_cache/avatar_prefetch_queue.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_cache_prefetch_service.h"
#include "framework/state/provider_container.h"
#include "tests/avatar/avatar_test_support.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using zuvaro::testing::seedFakeMediaFile;

using avatar_test::mediaRequestPath;

namespace {

// Held in milliseconds so that count() can be used directly in the day arithmetic below: one day
// is 86,400,000.
constexpr auto kDay = std::chrono::milliseconds(24h);

QString uploadPath(const QString& name) {
    return QStringLiteral("/uploads/avatar/") + name;
}

// Gives the absolute address, which is the form the queue reports and the cache uses as its key.
// The result follows the current endpoint configuration, so it must not be computed before the
// service has started.
QString mediaUrl(const QString& name) {
    return api::ApiConfig::getMediaUrl(uploadPath(name));
}

// A file that can't be opened gives the same empty result as an empty file, so the comparisons use
// non-empty contents.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts requests for media of any name, whereas requestCount() looks at the GET requests for one
// avatar.
int mediaRequestCount(const ApiEnvironment& env) {
    const QList<zuvaro::testing::RecordedRequest> requests = env.service.requests();
    return int(std::count_if(requests.cbegin(), requests.cend(), [](const auto& request) {
        return request.path.startsWith(QStringLiteral("/media/"));
    }));
}

int requestCount(const ApiEnvironment& env, const QString& name) {
    return int(env.service.requestsTo(mediaRequestPath(name), "GET").size());
}

}  // namespace

class AvatarCacheTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard locations to separate folders, so the caches made through a
    // container do not touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The disk cache over HTTP: one download, then the file from disk; concurrent callers share
    // the download; failures store nothing.
    void downloadsOnceAndServesFromDisk() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("a.png"), "picture-a");
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());

        const auto first = startTask(cache.getSingleFile(mediaUrl(QStringLiteral("a.png"))));
        // Both calls are made before the event loop runs, so the first download can't have
        // finished yet and the second caller has to join it. The single request counted below
        // proves that it did.
        const auto second = startTask(cache.getSingleFile(mediaUrl(QStringLiteral("a.png"))));
        QTRY_VERIFY(first->done() && second->done());
        QVERIFY2(first->value->ok(), qPrintable(first->value->error));
        QCOMPARE(second->value->path, first->value->path);
        QVERIFY(first->value->path.startsWith(dir.path() + u'/'));
        QCOMPARE(fileBytes(first->value->path), QByteArray("picture-a"));
        QCOMPARE(requestCount(env, QStringLiteral("a.png")), 1);

        const auto again = startTask(cache.getSingleFile(mediaUrl(QStringLiteral("a.png"))));
        QTRY_VERIFY(again->done());
        QCOMPARE(again->value->path, first->value->path);
        // The count is still 1 after a third call, so that answer came from disk.
        QCOMPARE(requestCount(env, QStringLiteral("a.png")), 1);
    }

    // Where reachesService is true, the url column holds a bare file name that is expanded to a
    // media address. The other rows are passed on as they are and must be refused without a
    // request.
    void failedDownloadStoresNothing_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("reachesService");
        QTest::newRow("404 from the media host") << QStringLiteral("missing.png") << true;
        QTest::newRow("file scheme") << QStringLiteral("file:///etc/hostname") << false;
        QTest::newRow("local path") << QStringLiteral("/etc/hostname") << false;
        QTest::newRow("data address") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << false;
    }

    void failedDownloadStoresNothing() {
        QFETCH(QString, url);
        QFETCH(bool, reachesService);
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        const QString address = reachesService ? mediaUrl(url) : url;
        const auto result = startTask(cache.getSingleFile(address));
        QTRY_VERIFY(result->done());
        QVERIFY(!result->value->ok());
        QVERIFY(!result->value->error.isEmpty());
        QCOMPARE(cache.fileCount(), 0);
        // The pattern matches names of exactly 40 characters, so an index file in the same folder
        // would not count as a stored picture.
        QCOMPARE(QDir(dir.path())
                     .entryList({QStringLiteral("????????????????????????????????????????")}, QDir::Files),
                 QStringList());
        // A 404 costs exactly one request, so a failed download is not repeated on its own.
        QCOMPARE(env.service.requestsTo(mediaRequestPath(url)).size(), reachesService ? 1 : 0);
    }

    // A file not used for 30 days is dropped; every use starts the period again.
    void expiresThirtyDaysAfterLastUse_data() {
        QTest::addColumn<QList<int>>("useAfterDays");  // uses, counted from the store
        QTest::addColumn<qint64>("checkAfterMs");      // when it is looked up last
        QTest::addColumn<bool>("kept");
        const qint64 thirtyDays = 30 * qint64(kDay.count());
        QTest::newRow("a millisecond before 30 days") << QList<int>{} << thirtyDays - 1 << true;
        QTest::newRow("at 30 days") << QList<int>{} << thirtyDays << false;
        // The use on day 20 restarts the period: on day 45 the file has been idle for 25 days and
        // stays. On day 50 it has been idle for exactly 30 and goes.
        QTest::newRow("used at day 20, checked at day 45")
            << QList<int>{20} << 45 * qint64(kDay.count()) << true;
        QTest::newRow("used at day 20, checked at day 50")
            << QList<int>{20} << 50 * qint64(kDay.count()) << false;
    }

    void expiresThirtyDaysAfterLastUse() {
        QFETCH(QList<int>, useAfterDays);
        QFETCH(qint64, checkAfterMs);
        QFETCH(bool, kept);
        // The clock is declared before the cache, so it is destroyed after it and stays valid for
        // as long as the cache may ask for the time.
        VirtualClock clock;
        ScopedClock scoped(clock);
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        const QString path = cache.putFile(QStringLiteral("https://cdn.example.com/a.png"), "a");
        QVERIFY(QFile::exists(path));
        qint64 elapsed = 0;
        for (const int day : useAfterDays) {
            // The clock moves by steps while the table counts from the store, so the time already
            // passed is taken off. For a use on day 20 and a check on day 45 the steps are 20 and
            // 25 days.
            clock.advance(std::chrono::milliseconds(day * kDay.count() - elapsed));
            elapsed = day * kDay.count();
            // This lookup is the use itself: it returns the path and renews the period.
            QCOMPARE(cache.fileFromCache(QStringLiteral("https://cdn.example.com/a.png")), path);
        }
        clock.advance(std::chrono::milliseconds(checkAfterMs - elapsed));
        QCOMPARE(cache.fileFromCache(QStringLiteral("https://cdn.example.com/a.png")).isEmpty(), !kept);
        // The disk is examined after the lookup: an expired entry must be gone as a file too, not
        // just missing from the answers.
        QCOMPARE(QFile::exists(path), kept);
    }

    // The index brings files back after a restart, with their last use; stale ones are dropped
    // on opening, and files the index does not name are removed.
    void survivesRestartAndDropsStaleOnOpen() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        QTemporaryDir dir;
        QString oldPath;
        {
            // The inner block ends the cache's life, so the next one has nothing but the folder's
            // contents to start from.
            AvatarFileCache cache(dir.path());
            oldPath = cache.putFile(QStringLiteral("https://cdn.example.com/old.png"), "old");
            clock.advance(10 * kDay);
            cache.putFile(QStringLiteral("https://cdn.example.com/new.png"), "new");
        }
        // The name has 40 characters, the length the failed download test searches for, so it
        // passes for a cached picture that the index has no entry for.
        QFile stray(dir.filePath(QStringLiteral("0123456789abcdef0123456789abcdef01234567")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        {
            AvatarFileCache cache(dir.path());
            // Neither reopening nor listing the keys may count as a use. If it did, the old file
            // would be just 25 days idle at the last opening and would survive.
            QCOMPARE(cache.keysByRecentUse(),
                     (QStringList{QStringLiteral("https://cdn.example.com/new.png"),
                                  QStringLiteral("https://cdn.example.com/old.png")}));
            QVERIFY(!stray.exists());
        }
        clock.advance(25 * kDay);  // old: 35 days, new: 25 days
        // Built after the clock has moved, so the stale file has to be dropped while opening,
        // before any lookup asks for it.
        AvatarFileCache cache(dir.path());
        QCOMPARE(cache.keysByRecentUse(), QStringList{QStringLiteral("https://cdn.example.com/new.png")});
        QVERIFY(!QFile::exists(oldPath));
        QCOMPARE(fileBytes(cache.fileFromCache(QStringLiteral("https://cdn.example.com/new.png"))),
                 QByteArray("new"));
    }

    // Beyond 500 files the least recently used go first; a use counts as recent.
    void keepsAtMostFiveHundredFilesByRecentUse() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        QCOMPARE(AvatarFileCache::kMaxFiles, 500);
        const auto key = [](int i) { return QStringLiteral("https://cdn.example.com/%1.png").arg(i); };
        // The virtual clock stands still throughout this test, so every entry has the same time.
        // The order of use must therefore be tracked by something other than timestamps.
        for (int i = 0; i < 500; ++i)
            cache.putFile(key(i), QByteArray::number(i));
        QCOMPARE(cache.fileCount(), 500);
        QVERIFY(!cache.fileFromCache(key(0)).isEmpty());  // 0 is now the most recent

        // The 501st file pushes one out. The lookup above moved 0 to the recent end, so 1 is now
        // the oldest and goes in its place.
        cache.putFile(key(500), "500");
        QCOMPARE(cache.fileCount(), 500);
        QVERIFY(cache.contains(key(0)));
        QVERIFY(!cache.contains(key(1)));
        cache.putFile(key(501), "501");
        QVERIFY(!cache.contains(key(2)));
        QCOMPARE(cache.keysByRecentUse().first(), key(501));
        // With 1 and 2 evicted, 3 is the least recently used. Had the lookup of 0 not counted, the
        // sequence would have started elsewhere.
        QCOMPARE(cache.keysByRecentUse().last(), key(3));
        // One file per entry on disk, plus the index.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 501);
    }

    // The index is ours, but it sits on disk: an entry naming another file is never followed.
    void indexEntryNamingAnotherFileIsIgnored() {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QFile secret(elsewhere.filePath(QStringLiteral("secret.png")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        // The entry is plausible in all but its file name: it has a key, an order and a current
        // time, so it can't be dropped merely for being stale. The name climbs out of the cache
        // folder into the neighbouring temporary folder, where the file really exists.
        const QJsonObject entry{
            {QStringLiteral("key"), QStringLiteral("https://cdn.example.com/a.png")},
            {QStringLiteral("file"), QString(QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() +
                                             QStringLiteral("/secret.png"))},
            {QStringLiteral("touched"), double(Clock::current().now().millisecondsSinceEpoch())},
            {QStringLiteral("order"), 1}};
        QFile index(dir.filePath(QStringLiteral("index.json")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                              {QStringLiteral("entries"), QJsonArray{entry}}})
                        .toJson());
        index.close();

        AvatarFileCache cache(dir.path());
        QCOMPARE(cache.fileCount(), 0);
        QVERIFY(cache.fileFromCache(QStringLiteral("https://cdn.example.com/a.png")).isEmpty());
        // Clearing deletes the files the cache knows. The outside file must survive this too,
        // which shows that the entry was not kept somewhere for deletion.
        cache.clear();
        QVERIFY(secret.exists());
    }

    // The prefetch queue: four downloads at a time, the rest in arrival order.
    void fivePrefetchesStartFourAtOnce() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        QStringList names;
        for (int i = 0; i < 5; ++i) {
            names.append(QStringLiteral("p%1.png").arg(i));
            seedFakeMediaFile(env.service, QStringLiteral("avatar"), names.last(), "picture");
            // The delay keeps the first four downloads running while the counts below are read.
            // Without it a place could become free too early.
            env.service.scriptDelay(mediaRequestPath(names.last()), 300);
        }
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        AvatarPrefetchQueue queue(cache);
        QSignalSpy started(&queue, &AvatarPrefetchQueue::downloadStarted);
        QSignalSpy ended(&queue, &AvatarPrefetchQueue::downloadEnded);
        QStringList events;
        // Reduces an address to its position in the list, so the recorded events read as "start 4"
        // whatever the host is.
        const auto index = [&names](const QString& url) {
            return QString::number(names.indexOf(QUrl(url).fileName()));
        };
        connect(&queue, &AvatarPrefetchQueue::downloadStarted, this,
                [&](const QString& url) { events.append(QStringLiteral("start ") + index(url)); });
        connect(&queue, &AvatarPrefetchQueue::downloadEnded, this,
                [&](const QString& url) { events.append(QStringLiteral("end ") + index(url)); });

        QList<std::shared_ptr<Pending<bool>>> done;
        // The tasks are started in a row without returning to the event loop. The queue has to
        // fill its four places right here, and the fifth address must wait.
        for (const QString& name : names)
            done.append(startTask(markDone(queue.prefetch(uploadPath(name)))));
        QCOMPARE(queue.activeCount(), 4);
        QCOMPARE(queue.waitingUrls(), QStringList{mediaUrl(names[4])});
        QCOMPARE(started.size(), 4);
        QTRY_COMPARE(mediaRequestCount(env), 4);
        QCOMPARE(requestCount(env, names[4]), 0);
        QVERIFY(!done[0]->done());

        QTRY_COMPARE(ended.size(), 5);
        // The fifth started as soon as the first place was free, before any other ended.
        QCOMPARE(events.mid(0, 4), (QStringList{QStringLiteral("start 0"), QStringLiteral("start 1"),
                                                QStringLiteral("start 2"), QStringLiteral("start 3")}));
        QVERIFY(events.at(4).startsWith(QStringLiteral("end ")));
        // Which download ends first is left open, but the very next event must be the start of the
        // fifth. That shows the place is handed on at once and not when the whole batch is
        // through.
        QCOMPARE(events.at(5), QStringLiteral("start 4"));
        QCOMPARE(queue.activeCount(), 0);
        for (int i = 0; i < 5; ++i) {
            // The signal and the end of the caller's task are separate events, so the task is
            // given time to finish.
            QTRY_VERIFY(done[i]->done());
            QVERIFY(cache.contains(mediaUrl(names[i])));
        }
    }

    // A failing download frees its place like one that succeeds, and its caller's task still ends.
    void failuresStillPumpTheQueue() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        QStringList names;
        for (int i = 0; i < 4; ++i) {
            // No file is seeded under these names, so the service has nothing to deliver and the
            // four downloads fail after their delay.
            names.append(QStringLiteral("gone%1.png").arg(i));
            env.service.scriptDelay(mediaRequestPath(names.last()), 200);
        }
        names.append(QStringLiteral("there.png"));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), names.last(), "picture");
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        AvatarPrefetchQueue queue(cache);
        QSignalSpy ended(&queue, &AvatarPrefetchQueue::downloadEnded);

        QList<std::shared_ptr<Pending<bool>>> done;
        for (const QString& name : names)
            done.append(startTask(markDone(queue.prefetch(uploadPath(name)))));
        QTRY_COMPARE(ended.size(), 5);
        // The fifth starts when the first failure frees a place, so on a busy machine it may
        // end before the last of the other failures: each outcome is matched by its address.
        QHash<QString, bool> outcome;
        for (const QList<QVariant>& signal : ended)
            outcome.insert(signal.at(0).toString(), signal.at(1).toBool());
        for (int i = 0; i < 4; ++i) {
            QVERIFY(done[i]->done());
            // The fallback is the opposite of the expected value, so an address that was never
            // reported fails the check and does not slip through. The successful one below uses
            // false for the same reason.
            QCOMPARE(outcome.value(mediaUrl(names[i]), true), false);
        }
        QCOMPARE(outcome.value(mediaUrl(names[4]), false), true);
        QTRY_VERIFY(done[4]->done());
        QVERIFY(cache.contains(mediaUrl(names[4])));
        QCOMPARE(queue.activeCount(), 0);
        // A failed address must not stay marked as pending, or it could not be queued again later.
        QVERIFY(!queue.isPending(mediaUrl(names[0])));
    }

    // An address is never queued twice while pending; once it ended it may be queued again (and
    // is then found in the cache).
    void pendingAddressIsNotQueuedTwice() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("a.png"), "picture");
        env.service.scriptDelay(mediaRequestPath(QStringLiteral("a.png")), 200);
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        AvatarPrefetchQueue queue(cache);
        QSignalSpy started(&queue, &AvatarPrefetchQueue::downloadStarted);

        const auto first = startTask(markDone(queue.prefetch(uploadPath(QStringLiteral("a.png")))));
        // The same address in its absolute form is the same key.
        const auto second = startTask(markDone(queue.prefetch(mediaUrl(QStringLiteral("a.png")))));
        const auto empty = startTask(markDone(queue.prefetch(QStringLiteral("  "))));
        // A repeated address and a blank one end immediately. The second caller does not wait for
        // the running download, unlike callers of getSingleFile(), which share it.
        QVERIFY(second->done());
        QVERIFY(empty->done());
        QVERIFY(!first->done());
        QCOMPARE(started.size(), 1);
        QTRY_VERIFY(first->done());
        QCOMPARE(requestCount(env, QStringLiteral("a.png")), 1);

        const auto third = startTask(markDone(queue.prefetch(uploadPath(QStringLiteral("a.png")))));
        // The start signal comes even when the picture is already cached. The queue thus counts it
        // as a second run, while the request count below stays at 1.
        QCOMPARE(started.size(), 2);
        QTRY_VERIFY(third->done());
        QCOMPARE(requestCount(env, QStringLiteral("a.png")), 1);
    }

    // A list load prefetches its first 40 distinct non-empty addresses, in list order.
    void prefetchUrlsQueuesFirstFortyDistinct() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        QStringList references;
        QStringList expected;
        for (int i = 0; i < 100; ++i) {
            // Hits 3, 13 and so on up to 93, ten unusable entries in all: five empty ones (3, 23,
            // ...) and five with the text "null" (13, 33, ...).
            if (i % 10 == 3) {
                references.append(i % 20 == 3 ? QString() : QStringLiteral("null"));
            } else if (i % 5 == 1 && i > 5) {
                references.append(references.at(i - 5));  // repeats an earlier one
            } else {
                references.append(uploadPath(QStringLiteral("u%1.png").arg(i)));
                if (expected.size() < 40)
                    expected.append(mediaUrl(QStringLiteral("u%1.png").arg(i)));
            }
        }
        QCOMPARE(std::count(references.cbegin(), references.cend(), QString()) +
                     std::count(references.cbegin(), references.cend(), QStringLiteral("null")),
                 10);
        QTemporaryDir dir;
        AvatarFileCache cache(dir.path());
        AvatarPrefetchQueue queue(cache);
        QSignalSpy started(&queue, &AvatarPrefetchQueue::downloadStarted);
        queue.prefetchUrls(references);
        // The addresses already started followed by those still waiting give the order of the
        // queue: 4 plus 36 make the expected 40.
        QStringList queued;
        for (const QList<QVariant>& args : started)
            queued.append(args.first().toString());
        queued += queue.waitingUrls();
        QCOMPARE(queued, expected);
        QCOMPARE(queue.activeCount(), 4);
        // This spy may be attached late because downloads end through the event loop, which has
        // not run since they were queued. Nothing is seeded here, yet all 40 must end.
        QSignalSpy ended(&queue, &AvatarPrefetchQueue::downloadEnded);
        QTRY_COMPARE(ended.size(), 40);
        QCOMPARE(queue.activeCount(), 0);
    }

    // The container's cache and queue, and the sign-in session's hook over them.
    void sessionHookPrefetchesAndRemovesThroughTheContainersCache() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("me.png"), "me");
        ProviderContainer container;
        installAvatarCachePrefetch(container);
        AvatarCachePrefetch& hook = container.read(avatarCachePrefetchProvider);
        AvatarFileCache& cache = container.read(avatarFileCacheProvider);
        // This cache uses the standard folder and not a temporary one, so pictures from an earlier
        // run could otherwise make the checks below pass.
        cache.clear();
        AvatarPrefetchQueue& queue = container.read(avatarPrefetchQueueProvider);

        hook.prefetch(uploadPath(QStringLiteral("me.png")));
        QTRY_VERIFY(cache.contains(mediaUrl(QStringLiteral("me.png"))));
        QVERIFY(cache.folder().endsWith(QStringLiteral("/avatarCache")));
        // The removal waits until the queue is idle, so that no running prefetch can interfere
        // with it.
        QTRY_COMPARE(queue.activeCount(), 0);

        // The hook gets the relative path, while the entry is stored under the absolute address,
        // so removal has to resolve it the same way as prefetching does.
        hook.removeFile(uploadPath(QStringLiteral("me.png")));
        QTRY_VERIFY(!cache.contains(mediaUrl(QStringLiteral("me.png"))));
    }

    // The queue goes with its container, before the cache it fills: every caller still waiting,
    // on a running download or on a free place, is released at once, and the waiting addresses
    // are never requested.
    void pendingPrefetchesEndWithTheirContainer() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            names.append(QStringLiteral("late%1.png").arg(i));
            seedFakeMediaFile(env.service, QStringLiteral("avatar"), names.last(), "picture");
            env.service.scriptDelay(mediaRequestPath(names.last()), 400);
        }
        // Owned through a pointer so that it can be destroyed in the middle of the test, with
        // downloads still running.
        auto container = std::make_unique<ProviderContainer>();
        QStringList disposed;
        // Notes the names of the providers as they are disposed, which makes the order of
        // destruction visible after the container is gone.
        connect(container.get(), &ProviderContainer::disposed, this,
                [&disposed](const ProviderBase* provider) { disposed.append(provider->name()); });
        // The reference dies with the container, so the queue must not be touched after the reset
        // below. The shared results in the list outlive it and can still be read.
        AvatarPrefetchQueue& queue = container->read(avatarPrefetchQueueProvider);
        container->read(avatarFileCacheProvider).clear();
        QList<std::shared_ptr<Pending<bool>>> done;
        for (const QString& name : std::as_const(names))
            done.append(startTask(markDone(queue.prefetch(uploadPath(name)))));
        QCOMPARE(queue.activeCount(), 4);
        QCOMPARE(queue.waitingUrls().size(), 2);
        QTRY_COMPARE(mediaRequestCount(env), 4);

        container.reset();
        // Well before the service would have answered the running ones.
        for (int i = 0; i < names.size(); ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(done[i]->done(), qPrintable(names[i]), 200);
        // The queue writes into the cache, so it has to be gone before the cache is. The reverse
        // order would leave running downloads with a destroyed target.
        QCOMPARE(disposed, (QStringList{QStringLiteral("avatarPrefetchQueueProvider"),
                                        QStringLiteral("avatarFileCacheProvider")}));
        // The pause is longer than the 400 ms delay, so a waiting address that was wrongly started
        // after a running one finished would show up in the counts.
        QTest::qWait(600);
        QCOMPARE(requestCount(env, names[4]), 0);
        QCOMPARE(requestCount(env, names[5]), 0);
    }

private:
    // Turns a task without a result into one that yields a value, which the tests can hold and
    // poll as Pending<bool>. The value is true whenever the prefetch has ended, also after a
    // failed download, so it says nothing about success.
    static QCoro::Task<bool> markDone(QCoro::Task<void> task) {
        co_await task;
        co_return true;
    }
};

// The test class is defined in this source file, so its generated meta-object code has to be
// included below, after the class.
ZUVARO_TEST_MAIN(AvatarCacheTest)
#include "tst_avatar_cache.moc"
