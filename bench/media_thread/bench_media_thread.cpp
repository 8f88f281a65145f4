// What media work costs the UI thread: a lookup in the chat media cache (1,200 objects) and the
// event-loop turn after it, where the index is written when it is; a change to the cache and
// its turn; and the UI thread's longest stall while a notification tone and a voice message
// start on the media module's players. Real time and real files; it reports and never fails.
#include "app/core/services/media_cache/chat_media_cache.h"
#include "engine/module_loader.h"
#include "framework/clock.h"
#include "modules/media/media_module.h"
#include "tests/support/test_video.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zuvaro;

namespace {

constexpr int kObjects = 1200;
constexpr int kLookups = 300;
constexpr int kChanges = 100;
constexpr int kStarts = 9;

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * share))];
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

QString keyOf(int i) {
    return u"https://media.example.test/uploads/image/%1.jpg"_s.arg(i);
}

// A cache folder as a long-used cache leaves it: 1,200 objects and their index.
bool seedCache(const QString& directory) {
    if (!QDir().mkpath(directory))
        return false;
    const QString touched = Clock::current().now().toIso8601Utc();
    QJsonArray objects;
    for (int i = 0; i < kObjects; ++i) {
        const QString key = keyOf(i);
        const QString name =
            QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
        QFile object(directory + u'/' + name);
        if (!object.open(QIODevice::WriteOnly))
            return false;
        object.write(QByteArray(64, 'x'));
        objects.append(QJsonObject{{u"key"_s, key}, {u"touched"_s, touched}, {u"size"_s, 64}});
    }
    QFile index(directory + u"/index.json"_s);
    if (!index.open(QIODevice::WriteOnly))
        return false;
    index.write(QJsonDocument(QJsonObject{{u"version"_s, 1}, {u"objects"_s, objects}})
                    .toJson(QJsonDocument::Compact));
    return true;
}

void benchMediaCache() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"chatMediaCache"_s);
    if (!seedCache(folder)) {
        std::printf("chat media cache: cannot seed %s\n", qPrintable(folder));
        return;
    }
    app::ChatMediaCache cache(folder);
    QCoreApplication::processEvents();

    // A photo opened from the cache: the lookup, then the turn of the event loop after it.
    std::vector<double> lookups;
    for (int i = 0; i < kLookups; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool found = cache.getFileFromCache(keyOf(i % kObjects)).has_value();
        QCoreApplication::processEvents();
        if (found)
            lookups.push_back(msSince(timer));
    }
    // A change (an object let go), then its turn.
    std::vector<double> changes;
    for (int i = 0; i < kChanges; ++i) {
        QElapsedTimer timer;
        timer.start();
        cache.removeFile(keyOf(kObjects - 1 - i));
        QCoreApplication::processEvents();
        changes.push_back(msSince(timer));
    }
    std::printf("chat media cache, %d objects (UI thread)\n", kObjects);
    std::printf("  lookup and its turn:  median %.3f ms, p95 %.3f ms, max %.3f ms (%zu lookups)\n",
                median(lookups), percentile(lookups, 0.95), percentile(lookups, 1.0), lookups.size());
    std::printf("  change and its turn:  median %.3f ms, p95 %.3f ms, max %.3f ms (%d changes)\n",
                median(changes), percentile(changes, 0.95), percentile(changes, 1.0), kChanges);
}

// Runs the event loop until `done` or `limitMs` passed; false on the limit.
bool spinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The event loop's longest gap between ticks of 1 ms while it runs: how long the UI thread stalls.
class StallProbe {
public:
    StallProbe() {
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(1);
        QObject::connect(&m_probe, &QTimer::timeout, &m_probe, [this] {
            m_longest = std::max(m_longest, msSince(m_tick));
            m_tick.restart();
        });
    }

    void start() {
        m_tick.start();
        m_probe.start();
    }
    // The longest gap since start().
    double stop() {
        m_probe.stop();
        return m_longest;
    }

private:
    QTimer m_probe;
    QElapsedTimer m_tick;
    double m_longest = 0;
};

void benchSoundStarts() {
    QString error;
    auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &error));
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(u"tone"_s));
    QDir().mkpath(dir.filePath(u"voice"_s));
    const QString tone = media ? makeTestSound(dir.filePath(u"tone"_s), &error) : QString();
    const QString voice = tone.isEmpty() ? QString() : makeTestSound(dir.filePath(u"voice"_s), &error);
    if (voice.isEmpty()) {
        std::printf("tone and voice start: cannot run here: %s\n", qPrintable(error));
        return;
    }
    // The same wait without media: what the machine itself costs the loop.
    std::vector<double> idle;
    for (int run = 0; run < kStarts; ++run) {
        StallProbe probe;
        probe.start();
        spinUntil([] { return false; }, 120);
        idle.push_back(probe.stop());
    }
    std::vector<double> stalls;
    std::vector<double> calls;
    std::vector<double> untilStarted;
    int unstarted = 0;
    for (int run = 0; run < kStarts; ++run) {
        StallProbe probe;
        bool toneStarted = false;
        bool voiceStarted = false;
        std::unique_ptr<modules::SoundPlayer> tonePlayer;
        std::unique_ptr<modules::SoundPlayer> voicePlayer;
        QElapsedTimer started;
        // Both start from one turn of the event loop, as a message that comes with its alert
        // while a voice message is pressed would.
        QTimer::singleShot(20, [&] {
            started.start();
            tonePlayer = media->createSoundPlayer([&toneStarted] { toneStarted = true; });
            tonePlayer->setPositionListener(
                [&toneStarted](qint64 at) { toneStarted = toneStarted || at > 0; });
            tonePlayer->play(QUrl::fromLocalFile(tone));
            voicePlayer = media->createSoundPlayer([&voiceStarted] { voiceStarted = true; });
            voicePlayer->setPositionListener(
                [&voiceStarted](qint64 at) { voiceStarted = voiceStarted || at > 0; });
            voicePlayer->play(QUrl::fromLocalFile(voice));
            calls.push_back(msSince(started));
        });
        probe.start();
        if (!spinUntil([&] { return toneStarted && voiceStarted; }, 10000))
            ++unstarted;
        untilStarted.push_back(msSince(started));
        stalls.push_back(probe.stop());
        tonePlayer.reset();
        voicePlayer.reset();
        spinUntil([] { return false; }, 200);
    }
    std::printf("a tone and a voice message start together (%d runs; the first loads the backend)\n",
                kStarts);
    std::printf(
        "  UI thread's longest stall: first %.1f ms, then median %.1f ms, max %.1f ms (target < 16 ms)\n",
        stalls.front(), median(std::vector<double>(stalls.begin() + 1, stalls.end())),
        *std::max_element(stalls.begin() + 1, stalls.end()));
    std::printf("  the same loop without media over 120 ms: median %.1f ms, max %.1f ms\n", median(idle),
                *std::max_element(idle.begin(), idle.end()));
    std::printf("  the two players made and told to play: first %.1f ms, then median %.1f ms\n",
                calls.front(), median(std::vector<double>(calls.begin() + 1, calls.end())));
    std::printf("  until both play (or ended): median %.1f ms%s\n", median(untilStarted),
                unstarted ? " (some never started within 10 s)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchMediaCache();
    benchSoundStarts();
    return 0;
}
