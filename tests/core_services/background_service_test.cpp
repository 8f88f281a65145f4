/*
 * Runs the background service's entry points against a test host that records what they send and
 * set. A typical test builds the virtual clock, then the host, then the running entry, raises
 * events or advances time, and reads the host's records and the captured log lines. That order of
 * declaration matters: the entry works with the host and the clock, and locals are destroyed in
 * reverse, so the entry goes first. The object returned by the start is held to the end of the
 * test for the same reason.
 */
#include "tests/core_services/background_service_test.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/desktop/background_service.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <QCoroTask>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::AppLanguage;
using zuvaro::app::BackgroundService;
using zuvaro::app::BackgroundServiceHost;
using Kind = zuvaro::app::BackgroundServiceHost::Kind;

// Lets the enum travel through the data columns. The macro specialises a Qt template and so has to
// stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Kind)

namespace {

// Plays the background-service host: records what the entry sends and sets, and delivers
// the events a test raises.
class TestHost final : public BackgroundServiceHost {
public:
    explicit TestHost(Kind kind, bool foreground = true) : m_kind(kind), m_foreground(foreground) {}

    Kind kind() const override { return m_kind; }
    QCoro::Task<bool> isForegroundService() override { co_return m_foreground; }
    void invoke(const QString& event, const QJsonObject& data) override { sent.append({event, data}); }
    // Listeners are kept per event in the order they were added. The weak pointer turns null when
    // the context is deleted, and raise() then skips that listener, as a real connection bound to
    // the object would.
    void on(const QString& event, QObject* context, Listener listener) override {
        m_listeners[event].append({QPointer<QObject>(context), std::move(listener)});
    }
    // The exception is thrown inside a coroutine, so it reaches the entry where the task is
    // awaited and not at the call itself. The flag is set only when the step succeeds.
    QCoro::Task<void> setAsForegroundService() override {
        if (failForeground)
            throw std::runtime_error("foreground refused");
        madeForeground = true;
        co_return;
    }
    // The texts are taken by value, so the coroutine owns them however long it runs. A refused
    // call leaves no record.
    QCoro::Task<void> setForegroundNotificationInfo(QString title, QString content) override {
        if (failNotification)
            throw std::runtime_error("notification refused");
        notifications.append({std::move(title), std::move(content)});
        co_return;
    }
    void stopSelf() override { ++stops; }
    // Not a coroutine, unlike the two above: a failure is thrown straight at the caller, and the
    // count stays as it was.
    void initialize() override {
        if (failInitialize)
            throw std::runtime_error("no binding");
        ++initialized;
    }

    // Calls the listeners synchronously. The loop runs over a copy of the list, so a listener may
    // register another while it is called. An event nobody listens to does nothing. Without an
    // argument the data is an empty map, which differs from no map at all (nullopt).
    void raise(const QString& event, const std::optional<QJsonObject>& data = QJsonObject()) {
        for (const auto& [context, listener] : m_listeners.value(event))
            if (context)
                listener(data);
    }
    // The heartbeats sent, as their "interval_ms".
    QList<qint64> beats() const {
        // The keepAlive sent at the start carries only a timestamp. Filtering on the interval
        // leaves it out, so the list holds the timer's beats alone.
        QList<qint64> intervals;
        for (const auto& [event, data] : sent)
            if (event == u"keepAlive" && data.contains(u"interval_ms"_s))
                intervals.append(data.value(u"interval_ms"_s).toInteger());
        return intervals;
    }

    QList<QPair<QString, QJsonObject>> sent;
    QList<QPair<QString, QString>> notifications;
    bool madeForeground = false;
    bool failForeground = false;
    bool failNotification = false;
    bool failInitialize = false;
    int stops = 0;
    int initialized = 0;

private:
    Kind m_kind;
    bool m_foreground;
    QHash<QString, QList<QPair<QPointer<QObject>, Listener>>> m_listeners;
};

// The clock is declared before the object that refers to it, so it is built first and destroyed
// last. Create this before starting the entry, or its timer would not be set up on the virtual
// clock.
struct VirtualTime {
    zuvaro::VirtualClock clock;
    zuvaro::ScopedClock scoped{clock};

    // Lets the entry's coroutines finish between steps.
    void advance(std::chrono::milliseconds span) {
        clock.advance(span);
        QCoreApplication::processEvents();
    }
};

}  // namespace

void BackgroundServiceTest::neverRunsOnTheDesktop() {
    BackgroundService service;
    // Waits for the coroutine to finish, so the state is read after the start is over.
    QCoro::waitFor(service.start());
    QCOMPARE(QCoro::waitFor(service.isRunning()), false);
}

void BackgroundServiceTest::heartbeat_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<int>("beats");
    // Three beats come from 180 s in all: 59,999 ms + 1 ms + 120 s at one beat per 60 s. The other
    // rows change one condition each, the foreground state or the kind of host, and expect none.
    QTest::newRow("android, foreground") << Kind::android << true << 3;
    QTest::newRow("android, background") << Kind::android << false << 0;
    QTest::newRow("other mobile platform") << Kind::ios << true << 0;
    QTest::newRow("another host") << Kind::other << true << 0;
}

void BackgroundServiceTest::heartbeat() {
    QFETCH(Kind, kind);
    QFETCH(bool, foreground);
    QFETCH(int, beats);
    VirtualTime time;
    zuvaro::DiagnosticCapture capture;
    TestHost host(kind, foreground);
    const std::unique_ptr<QObject> run = BackgroundService::_onStart(host);
    time.advance(59'999ms);
    QCOMPARE(host.beats(), QList<qint64>());
    time.advance(1ms);
    // One advance spans two periods, and each of them has to yield its own beat.
    time.advance(120s);
    // The parentheses matter: they build a list of `beats` copies of 60000, empty for 0. Braces
    // would make a list of those two numbers.
    QCOMPARE(host.beats(), QList<qint64>(beats, 60000));
    QCOMPARE(capture.lines().count(u"[BackgroundService] heartbeat 60s"_s), beats);
    if (beats > 0) {
        // Reading the last entry is allowed only because a beat was sent. The keys come back
        // sorted, which fixes the order compared below. The timestamp can equal the present time
        // because the last beat falls exactly at the end of the 180 s.
        const QJsonObject& last = host.sent.constLast().second;
        QCOMPARE(last.keys(), (QStringList{u"interval_ms"_s, u"timestamp"_s}));
        QCOMPARE(last.value(u"timestamp"_s).toInteger(), time.clock.now().millisecondsSinceEpoch());
    }
}

void BackgroundServiceTest::configurePolicy_data() {
    QTest::addColumn<std::optional<QJsonObject>>("event");
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<QString>("line");
    // The values are typed to match the columns exactly, hence the LL suffix and the explicit
    // optional, since Qt Test checks the type of each value it is given.
    QTest::newRow("heartbeat_ms 0") << std::optional(QJsonObject{{u"heartbeat_ms"_s, 0}}) << 60000LL
                                    << QString();
    QTest::newRow("heartbeat_ms missing")
        << std::optional(QJsonObject{{u"other"_s, 5}}) << 60000LL << QString();
    QTest::newRow("no map") << std::optional<QJsonObject>() << 60000LL << QString();
    QTest::newRow("heartbeat_ms negative")
        << std::optional(QJsonObject{{u"heartbeat_ms"_s, -5}}) << 60000LL << QString();
    QTest::newRow("heartbeat_ms 15000")
        << std::optional(QJsonObject{{u"heartbeat_ms"_s, 15000}}) << 15000LL << QString();
    // Text is not converted even when it reads as a number: the interval stays at 60 s and a line
    // is logged. This row alone expects a message.
    QTest::newRow("heartbeat_ms as text")
        << std::optional(QJsonObject{{u"heartbeat_ms"_s, u"15000"_s}}) << 60000LL
        << u"[BackgroundService] configure policy error: heartbeat_ms is not a number"_s;
}

void BackgroundServiceTest::configurePolicy() {
    QFETCH(std::optional<QJsonObject>, event);
    QFETCH(qint64, intervalMs);
    QFETCH(QString, line);
    VirtualTime time;
    zuvaro::DiagnosticCapture capture;
    TestHost host(Kind::android);
    const std::unique_ptr<QObject> run = BackgroundService::_onStart(host);
    // Stopping halfway through the first period makes a restarted timer distinguishable from one
    // that kept running.
    time.advance(30s);
    host.raise(u"configurePolicy"_s, event);

    // A new interval restarts the timer from the event; any other keeps its course.
    const std::chrono::milliseconds first(intervalMs == 60000 ? 30000 : intervalMs);
    // With 60000 the running period has 30 s left, so the first beat comes 60 s after the start.
    // With 15000 a full new interval runs from the event, so it comes at 45 s. Stopping 1 ms short
    // shows that it isn't early.
    time.advance(first - 1ms);
    QCOMPARE(host.beats(), QList<qint64>());
    time.advance(1ms);
    QCOMPARE(host.beats(), QList<qint64>{intervalMs});
    time.advance(std::chrono::milliseconds(intervalMs));
    QCOMPARE(host.beats(), QList<qint64>(2, intervalMs));
    // The log gives the interval in whole seconds, so 15000 reads "heartbeat 15s". Two beats have
    // been sent by now.
    QCOMPARE(capture.lines().count(u"[BackgroundService] heartbeat "_s + QString::number(intervalMs / 1000) +
                                   u's'),
             2);
    if (!line.isEmpty())
        QVERIFY2(capture.lines().contains(line), qPrintable(capture.lines().join(u'\n')));
}

void BackgroundServiceTest::stopEndsTheHeartbeat() {
    VirtualTime time;
    TestHost host(Kind::android);
    const std::unique_ptr<QObject> run = BackgroundService::_onStart(host);
    time.advance(60s);
    QCOMPARE(host.beats().size(), 1);
    host.raise(u"stop"_s);
    // The event is delivered synchronously, so the stop is counted without running the event loop
    // first.
    QCOMPARE(host.stops, 1);
    // Long enough for five more beats at 60 s, had the timer survived the stop.
    time.advance(300s);
    QCOMPARE(host.beats().size(), 1);

    // Another host has no "stop" of its own.
    TestHost other(Kind::other);
    const std::unique_ptr<QObject> otherRun = BackgroundService::_onStart(other);
    other.raise(u"stop"_s);
    QCOMPARE(other.stops, 0);
}

void BackgroundServiceTest::notification_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QJsonObject>("update");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    const QString en = u"Background message service is running."_s;
    const QString zhCN = u"后台消息服务运行中。"_s;
    const QString zhTW = u"背景消息服務運行中。"_s;
    QTest::newRow("defaults, en") << AppLanguage::en << QJsonObject() << u"Zuvaro"_s << en;
    QTest::newRow("defaults, zh_CN") << AppLanguage::zhCN << QJsonObject() << u"Zuvaro"_s << zhCN;
    QTest::newRow("defaults, zh_TW") << AppLanguage::zhTW << QJsonObject() << u"Zuvaro"_s << zhTW;
    QTest::newRow("given title and content")
        << AppLanguage::en << QJsonObject{{u"title"_s, u"3 new"_s}, {u"content"_s, u"From Mia"_s}}
        << u"3 new"_s << u"From Mia"_s;
    // A number is not taken as a title, so the default is used, and the missing content falls back
    // to the text of the current language on its own.
    QTest::newRow("title of another kind")
        << AppLanguage::zhTW << QJsonObject{{u"title"_s, 7}} << u"Zuvaro"_s << zhTW;
}

void BackgroundServiceTest::notification() {
    QFETCH(AppLanguage, language);
    QFETCH(QJsonObject, update);
    QFETCH(QString, title);
    QFETCH(QString, content);
    // Set before the entry starts, because the default notification content depends on the
    // language.
    zuvaro::app::AppLocalizations::setCurrentLanguage(language);
    VirtualTime time;
    TestHost host(Kind::android);
    const std::unique_ptr<QObject> run = BackgroundService::_onStart(host);
    // Only pending events run here and the clock stands still, so the first timestamp can be
    // compared with the present time.
    QCoreApplication::processEvents();

    // At once: the foreground service with the default notification, then a first keepAlive.
    QVERIFY(host.madeForeground);
    QCOMPARE(host.notifications.size(), 1);
    QCOMPARE(host.notifications.constFirst().first, u"Zuvaro"_s);
    // Compared with the service's own text here. The literal texts of the rows are checked through
    // the update below.
    QCOMPARE(host.notifications.constFirst().second, BackgroundService::_notificationContent());
    QCOMPARE(host.sent.size(), 1);
    QCOMPARE(host.sent.constFirst().first, u"keepAlive"_s);
    QCOMPARE(host.sent.constFirst().second,
             (QJsonObject{{u"timestamp"_s, time.clock.now().millisecondsSinceEpoch()}}));

    host.raise(u"update"_s, update);
    QCoreApplication::processEvents();
    QCOMPARE(host.notifications.size(), 2);
    QCOMPARE(host.notifications.constLast(), qMakePair(title, content));
    zuvaro::app::AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void BackgroundServiceTest::failuresAreLogged() {
    VirtualTime time;
    zuvaro::DiagnosticCapture capture;
    TestHost host(Kind::android);
    host.failForeground = true;
    const std::unique_ptr<QObject> run = BackgroundService::_onStart(host);
    QCoreApplication::processEvents();
    QVERIFY(capture.lines().contains(u"[BackgroundService] set foreground error: foreground refused"_s));
    // The first keepAlive follows the foreground step, so nothing is sent when that step fails.
    QCOMPARE(host.sent.size(), 0);

    host.failNotification = true;
    host.raise(u"update"_s, QJsonObject{{u"title"_s, u"t"_s}});
    QCoreApplication::processEvents();
    QVERIFY(
        capture.lines().contains(u"[BackgroundService] update notification error: notification refused"_s));
    // The heartbeat goes on.
    time.advance(60s);
    // Virtual time had not moved before this, so one full period gives exactly one beat, in spite
    // of both failures.
    QCOMPARE(host.beats(), QList<qint64>{60000});
}

void BackgroundServiceTest::otherPlatformsEntryAnswersTrue() {
    zuvaro::DiagnosticCapture capture;
    TestHost host(Kind::ios);
    // The answer is true whether or not the initialisation succeeds. A failure only adds a log
    // line.
    QVERIFY(BackgroundService::_onIosBackground(host));
    QCOMPARE(host.initialized, 1);
    QVERIFY(capture.lines().isEmpty());
    host.failInitialize = true;
    QVERIFY(BackgroundService::_onIosBackground(host));
    // The whole log is compared, so this also shows that the failure is reported just once.
    QCOMPARE(capture.lines(), QStringList{u"[BackgroundService] iOS background init warning: no binding"_s});
}

ZUVARO_TEST_MAIN(BackgroundServiceTest)

#include "moc_background_service_test.cpp"
