#include "app/core/services/desktop/keep_awake.h"
#include "app/features/call/services/call_service.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "tests/call/call_world.h"
#include "tests/call/keep_awake_test.h"
#include "tests/support/fake_service.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

ScreenSaverStandIn::ScreenSaverStandIn() = default;

ScreenSaverStandIn::~ScreenSaverStandIn() {
    if (!m_started)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(u"/org/freedesktop/ScreenSaver"_s);
    bus.unregisterService(app::KeepAwake::kServiceName);
}

bool ScreenSaverStandIn::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so a caller that finds the name also
    // finds the object. Without a session bus nothing is registered.
    m_started =
        bus.isConnected() &&
        bus.registerObject(u"/org/freedesktop/ScreenSaver"_s, this, QDBusConnection::ExportAllSlots) &&
        bus.registerService(app::KeepAwake::kServiceName);
    return m_started;
}

uint ScreenSaverStandIn::Inhibit(const QString& application, const QString& reason) {
    applications.append(application);
    reasons.append(reason);
    // The size is read before the append, so the first cookie is 100 and the second 101.
    cookies.append(uint(100 + cookies.size()));
    return cookies.last();
}

void ScreenSaverStandIn::UnInhibit(uint cookie) {
    released.append(cookie);
}

void KeepAwakeTest::holdersShareOneInhibition() {
    ScreenSaverStandIn screenSaver;
    QVERIFY(screenSaver.start());
    app::KeepAwake awake;

    awake.hold(u"call"_s, u"In a call"_s);
    awake.hold(u"meeting-1"_s, u"In a meeting"_s);
    awake.hold(u"call"_s, u"In a call"_s);
    QTRY_VERIFY(awake.isInhibiting());
    QCOMPARE(screenSaver.cookies, QList<uint>{100});
    QCOMPARE(screenSaver.applications, QStringList{u"Zuvaro"_s});
    QCOMPARE(screenSaver.reasons, QStringList{u"In a call"_s});

    awake.release(u"call"_s);
    // The repeated release must not use up the meeting's hold: "call" was held twice but counts as
    // one holder.
    awake.release(u"call"_s);
    QVERIFY(awake.isInhibiting());
    awake.release(u"meeting-1"_s);
    QVERIFY(!awake.isInhibiting());
    QTRY_COMPARE(screenSaver.released, QList<uint>{100});

    // A hold that ends before the service answered is let go once the answer comes.
    awake.hold(u"call"_s, u"In a call"_s);
    awake.release(u"call"_s);
    QTRY_COMPARE(screenSaver.released, (QList<uint>{100, 101}));
    QVERIFY(!awake.isInhibiting());
}

void KeepAwakeTest::aResetReleasesTheCallsHold() {
    ScreenSaverStandIn screenSaver;
    QVERIFY(screenSaver.start());
    CallWorld world;
    QVERIFY(world.start());
    app::KeepAwake& awake = world.container().read(app::keepAwakeProvider);
    QVERIFY(world.ring());
    // Answering takes the call's hold.
    awake.hold(app::CallService::kKeepAwakeHolder, u"In a call"_s);
    awake.hold(u"meeting-1"_s, u"In a meeting"_s);
    QTRY_COMPARE(screenSaver.cookies.size(), 1);

    QCOMPARE(testing::pushCallFrame(world.service(), CallWorld::kAnn, u"call_ended"_s,
                                    QJsonObject{{u"call_id"_s, 1}}),
             1);
    // The pushed frame has to bring the call back to idle before its hold is checked.
    QTRY_COMPARE(world.calls().state().state, app::CallState::idle);
    QVERIFY(!awake.isHeld(app::CallService::kKeepAwakeHolder));
    // The meeting still holds the screen.
    QVERIFY(awake.isInhibiting());
    awake.release(u"meeting-1"_s);
    // One cookie served both holders, so it is released only after the meeting lets go.
    QTRY_COMPARE(screenSaver.released, screenSaver.cookies);
}

// Destroyed while its Inhibit is unanswered: the inhibition is let go once the answer comes,
// and nothing else is sent.
void KeepAwakeTest::goneBeforeTheAnswerLetsGo() {
    ScreenSaverStandIn screenSaver;
    QVERIFY(screenSaver.start());
    {
        app::KeepAwake awake;
        awake.hold(u"call"_s, u"In a call"_s);
        // No events have run since the hold, so the answer cannot have been handled yet.
        QVERIFY(!awake.isInhibiting());
    }
    QTRY_COMPARE(screenSaver.cookies, QList<uint>{100});
    QTRY_COMPARE(screenSaver.released, QList<uint>{100});
    // A second one that held and let go in time is not disturbed by the first one's end.
    app::KeepAwake awake;
    awake.hold(u"meeting-1"_s, u"In a meeting"_s);
    QTRY_VERIFY(awake.isInhibiting());
    QCOMPARE(screenSaver.released, QList<uint>{100});
}

void KeepAwakeTest::withoutTheServiceNothingFails() {
    DiagnosticCapture capture;
    {
        app::KeepAwake awake;
        awake.hold(u"call"_s, u"In a call"_s);
        QTRY_VERIFY(capture.contains(u"[KeepAwake] Screen saver service unavailable"));
        awake.release(u"call"_s);
        awake.hold(u"meeting-1"_s, u"In a meeting"_s);
        QCoreApplication::processEvents();
        QVERIFY(!awake.isInhibiting());
    }
    // Read after the inner scope, so lines logged during destruction count too. Two holds and a
    // release must leave exactly one line.
    const QStringList lines = capture.lines();
    QCOMPARE(std::count_if(lines.begin(), lines.end(),
                           [](const QString& line) { return line.startsWith(u"[KeepAwake] "_s); }),
             1);
}
