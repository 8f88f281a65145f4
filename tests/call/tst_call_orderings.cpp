// The call frames in the orders the network can give them, over the double with the virtual
// clock standing: the peer's answer before the caller has read its create reply; an offered call
// and its end, or two offered calls, while the block check runs; a blocked caller's second call
// inside the REST client's hold of a repeated read.
#include "app/core/i18n/app_localizations.h"
#include "app/features/call/services/call_service.h"
#include "tests/call/call_world.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

class CallOrderingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void acceptedBeforeTheCreateReplyIsHandled_data();
    void acceptedBeforeTheCreateReplyIsHandled();
    void offeredCallEndsWhileItsCheckRuns_data();
    void offeredCallEndsWhileItsCheckRuns();
    void twoOfferedCallsTogether_data();
    void twoOfferedCallsTogether();
    void blockedCallerCallsAgainInsideTheHold();

private:
    // Holds the double's answers of `path` (`times` of them) and waits until they are held.
    bool holdAnswers(const QString& path, int times, const std::function<void()>& send);

    std::unique_ptr<CallWorld> m_world;
};

void CallOrderingsTest::init() {
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    m_world = std::make_unique<CallWorld>();
    QVERIFY(m_world->start());
}

void CallOrderingsTest::cleanup() {
    m_world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

bool CallOrderingsTest::holdAnswers(const QString& path, int times, const std::function<void()>& send) {
    m_world->service().scriptHoldAnswer(u"/api/v1"_s + path, times);
    send();
    return m_world->settle([&] { return m_world->service().heldAnswerCount() == times; });
}

void CallOrderingsTest::acceptedBeforeTheCreateReplyIsHandled_data() {
    QTest::addColumn<bool>("withId");
    QTest::newRow("the frame names the call") << true;
    QTest::newRow("a frame without an id") << false;
}

// The peer answers at once: its "call_accepted" is handled before the create reply is.
void CallOrderingsTest::acceptedBeforeTheCreateReplyIsHandled() {
    QFETCH(bool, withId);
    CallWorld& world = *m_world;
    world.rtc.grantToken(u"rtc-token-1-30001"_s, u"call_1"_s, u"user-30001"_s);
    std::shared_ptr<Pending<bool>> placed;
    QVERIFY(holdAnswers(u"/call/create"_s, 1, [&] {
        placed = startTask(world.calls().startCall(std::nullopt, u"Nick bo"_s,
                                                   QString::number(CallWorld::kBo), app::CallType::voice));
    }));
    world.serviceCalls().records[1].status = u"connected"_s;
    const QJsonObject data = withId ? QJsonObject{{u"call_id"_s, 1}} : QJsonObject{};
    QCOMPARE(testing::pushCallFrame(world.service(), CallWorld::kAnn, u"call_accepted"_s, data), 1);
    QVERIFY(world.barrier());
    QCOMPARE(world.calls().state().state, app::CallState::idle);
    world.service().releaseHeldAnswers();
    QVERIFY(world.settle([&] { return placed->done(); }));
    QVERIFY(*placed->value);
    QCOMPARE(world.calls().state().state, app::CallState::connected);
    QCOMPARE(world.connected, 1);
    QVERIFY(world.log.contains(u"[CallService] Mark call connected source=call_accepted_ws callId=1"_s));
    // No outgoing time-out runs for an answered call; the heartbeat keeps it.
    world.advance(91s);
    QCOMPARE(world.calls().state().state, app::CallState::connected);
    QVERIFY(world.requests(u"/call/1"_s, "DELETE").isEmpty());
    QVERIFY(world.ended.isEmpty());
}

void CallOrderingsTest::offeredCallEndsWhileItsCheckRuns_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("call_cancelled") << u"call_cancelled"_s;
    QTest::newRow("call_ended") << u"call_ended"_s;
    QTest::newRow("call_released") << u"call_released"_s;
}

// "incoming_call" and its end arrive together: the end is handled while the block check is
// out, and the call then rings for nobody.
void CallOrderingsTest::offeredCallEndsWhileItsCheckRuns() {
    QFETCH(QString, frame);
    CallWorld& world = *m_world;
    qint64 id = 0;
    QVERIFY(holdAnswers(u"/user/blocked/check"_s, 1, [&] {
        id = testing::placeCall(world.service(), CallWorld::kBo, CallWorld::kAnn, u"voice"_s);
    }));
    world.serviceCalls().records[id].status = u"ended"_s;
    QCOMPARE(testing::pushCallFrame(world.service(), CallWorld::kAnn, frame, QJsonObject{{u"call_id"_s, id}}),
             1);
    QVERIFY(world.barrier());
    world.service().releaseHeldAnswers();
    QVERIFY(world.settle([&] {
        return world.log.contains(
            QString(u"[CallService] Incoming call ended during its checks: "_s + QString::number(id)));
    }));
    QCOMPARE(world.calls().state(), app::CallServiceState{});
    QVERIFY(world.rung.isEmpty());
    // Nothing rings out its 30 s either.
    world.advance(31s);
    QVERIFY(world.requests(u"/call/reject"_s).isEmpty());
    // The next call rings.
    QVERIFY(world.ring(CallWorld::kCy));
}

void CallOrderingsTest::twoOfferedCallsTogether_data() {
    QTest::addColumn<bool>("sameCall");
    QTest::newRow("two calls: the second is busy") << false;
    QTest::newRow("one call announced twice") << true;
}

// Two "incoming_call" frames while the first one's block check is out: one call rings, the
// other is turned away as busy, or, the same call, ignored.
void CallOrderingsTest::twoOfferedCallsTogether() {
    QFETCH(bool, sameCall);
    CallWorld& world = *m_world;
    qint64 first = 0;
    qint64 second = 0;
    // Bo's and Cy's checks read two addresses; the same call's two checks read one, and the
    // second of those goes out within the REST client's hold of a repeat.
    QVERIFY(holdAnswers(u"/user/blocked/check"_s, sameCall ? 1 : 2, [&] {
        first = testing::placeCall(world.service(), CallWorld::kBo, CallWorld::kAnn, u"voice"_s);
        if (!sameCall)
            second = testing::placeCall(world.service(), CallWorld::kCy, CallWorld::kAnn, u"voice"_s);
    }));
    if (sameCall) {
        QJsonObject payload = testing::callMediaDefaults(world.service(), first, CallWorld::kAnn);
        payload.insert(u"call_id"_s, first);
        payload.insert(u"caller_id"_s, QString::number(CallWorld::kBo));
        payload.insert(u"caller_name"_s, u"Nick bo"_s);
        payload.insert(u"call_type"_s, u"voice"_s);
        QCOMPARE(testing::pushCallFrame(world.service(), CallWorld::kAnn, u"incoming_call"_s, payload), 1);
        QVERIFY(world.barrier());
    }
    world.service().releaseHeldAnswers();
    if (sameCall) {
        QVERIFY(world.settle([&] {
            return world.log.contains(
                QString(u"[CallService] Duplicate incoming call ignored: "_s + QString::number(first)));
        }));
        QVERIFY(world.requests(u"/call/reject"_s).isEmpty());
    } else {
        QVERIFY(world.settle([&] { return world.bodies(u"/call/reject"_s).size() == 1; }));
        QCOMPARE(world.bodies(u"/call/reject"_s)[0],
                 (QJsonObject{{u"call_id"_s, second}, {u"reason"_s, u"busy"_s}}));
    }
    QCOMPARE(world.rung.size(), 1);
    QCOMPARE(world.calls().state().state, app::CallState::incoming);
    QCOMPARE(world.heldCallId(), std::optional<qint64>(first));
}

// The block check is a GET: Bo's second call inside the REST client's 300 ms hold of a repeated
// read is answered with what the first check got, and does not ring either.
void CallOrderingsTest::blockedCallerCallsAgainInsideTheHold() {
    CallWorld& world = *m_world;
    world.serviceCalls().blocked[CallWorld::kAnn].insert(QString::number(CallWorld::kBo));
    const qint64 first = testing::placeCall(world.service(), CallWorld::kBo, CallWorld::kAnn, u"voice"_s);
    QVERIFY(world.settle([&] { return world.bodies(u"/call/reject"_s).size() == 1; }));
    // The clock stands: the second check repeats the first one's read within the hold.
    const qint64 second = testing::placeCall(world.service(), CallWorld::kBo, CallWorld::kAnn, u"voice"_s);
    QVERIFY(
        world.settle([&] { return world.bodies(u"/call/reject"_s).size() == 2 || !world.rung.isEmpty(); }));
    QVERIFY(world.rung.isEmpty());
    QCOMPARE(world.calls().state(), app::CallServiceState{});
    QCOMPARE(world.bodies(u"/call/reject"_s),
             (QList<QJsonObject>{QJsonObject{{u"call_id"_s, first}, {u"reason"_s, u"blocked"_s}},
                                 QJsonObject{{u"call_id"_s, second}, {u"reason"_s, u"blocked"_s}}}));
}

ZUVARO_TEST_MAIN(CallOrderingsTest)

#include "tst_call_orderings.moc"
