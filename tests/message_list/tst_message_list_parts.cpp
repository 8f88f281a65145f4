// The burn countdowns and burn states of one chat on their own (MessageBurnTimers), through their
// signals on the virtual clock and the preferences file of the test's installation.
#include "tests/message_list/tst_message_list.h"

#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "framework/preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Each signal of the timers as a line: "tick <id> <seconds left>" or "expired <id>".
class BurnLog : public QObject {
public:
    explicit BurnLog(MessageBurnTimers& timers) {
        connect(&timers, &MessageBurnTimers::ticked, this, [this](const QString& id, qint64 left) {
            lines.append(u"tick "_s + id + u' ' + QString::number(left));
        });
        connect(&timers, &MessageBurnTimers::expired, this,
                [this](const QString& id) { lines.append(u"expired "_s + id); });
    }
    QStringList lines;
};

MessageItem burnRow(const QString& id, bool locked, std::optional<qint64> seconds) {
    MessageItem row;
    row.id = id;
    row.burnAfterRead = true;
    row.burnLocked = locked;
    row.burnCountdownSeconds = seconds;
    return row;
}

}  // namespace

void TstMessageList::burnCountdownTicksThenExpires_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one second: expiry only") << 1 << QStringList{u"expired a"_s};
    QTest::newRow("three seconds") << 3 << QStringList{u"tick a 2"_s, u"tick a 1"_s, u"expired a"_s};
}

void TstMessageList::burnCountdownTicksThenExpires() {
    QFETCH(int, seconds);
    QFETCH(QStringList, expected);
    MessageBurnTimers timers(&m_world->preferences(), m_world->meUuid, m_world->chatId);
    BurnLog log(timers);
    timers.start(u"a"_s, seconds);
    QCOMPARE(timers.ids(), QStringList{u"a"_s});
    // Nothing before the first whole second.
    m_world->env.clock.advance(999ms);
    QVERIFY(log.lines.isEmpty());
    for (int second = 0; second < seconds + 2; ++second)
        m_world->env.clock.advance(1s);
    QCOMPARE(log.lines, expected);
    QVERIFY(timers.ids().isEmpty());
}

void TstMessageList::burnCountdownRestartsAndCancels() {
    MessageBurnTimers timers(&m_world->preferences(), m_world->meUuid, m_world->chatId);
    BurnLog log(timers);
    timers.start(u"a"_s, 3);
    m_world->env.clock.advance(500ms);
    timers.start(u"b"_s, 5);
    m_world->env.clock.advance(1s);  // a at 1 s, b at 1.5 s
    m_world->env.clock.advance(200ms);
    // A second start begins the countdown again from its own seconds, a second later.
    timers.start(u"a"_s, 2);
    m_world->env.clock.advance(900ms);  // b at 2.5 s
    timers.cancel(u"b"_s);
    m_world->env.clock.advance(1100ms);  // a at 2.7 s and 3.7 s
    QCOMPARE(log.lines,
             (QStringList{u"tick a 2"_s, u"tick b 4"_s, u"tick b 3"_s, u"tick a 1"_s, u"expired a"_s}));
    timers.start(u"c"_s, 4);
    timers.start(u"d"_s, 4);
    timers.cancelAll();
    QVERIFY(timers.ids().isEmpty());
    m_world->env.clock.advance(10s);
    QCOMPARE(log.lines.size(), 5);
}

void TstMessageList::burnStatesOutliveTheTimers() {
    Preferences& preferences = m_world->preferences();
    {
        MessageBurnTimers timers(&preferences, m_world->meUuid, m_world->chatId);
        MessageItem plain;
        plain.id = u"plain"_s;
        timers.remember({burnRow(u"locked"_s, true, std::nullopt), burnRow(u"running"_s, false, 7), plain});
    }
    MessageBurnTimers reopened(&preferences, m_world->meUuid, m_world->chatId);
    const MessageItem locked = reopened.withRememberedState(burnRow(u"locked"_s, false, 3));
    QCOMPARE(locked.burnLocked, true);
    QCOMPARE(locked.burnCountdownSeconds, std::nullopt);
    const MessageItem running = reopened.withRememberedState(burnRow(u"running"_s, true, std::nullopt));
    QCOMPARE(running.burnLocked, false);
    QCOMPARE(running.burnCountdownSeconds, std::optional<qint64>(7));
    // Nothing was remembered for a row without burn-after-reading, nor for another chat.
    MessageItem plain;
    plain.id = u"plain"_s;
    QCOMPARE(reopened.withRememberedState(plain), plain);
    MessageBurnTimers otherChat(&preferences, m_world->meUuid, m_world->chatId + u"0"_s);
    QCOMPARE(otherChat.withRememberedState(burnRow(u"running"_s, true, std::nullopt)).burnLocked, true);

    reopened.forget(u"running"_s);
    QCOMPARE(MessageBurnTimers(&preferences, m_world->meUuid, m_world->chatId)
                 .withRememberedState(burnRow(u"running"_s, true, std::nullopt))
                 .burnLocked,
             true);
    reopened.forgetAll();
    QVERIFY(!preferences.contains(BurnStateStore::storageKey(m_world->meUuid, m_world->chatId)));
}
