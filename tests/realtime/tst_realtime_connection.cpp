// The realtime connection against the service double: address, connect, dispatch, the
// handler registry, sending and its queue, subscriptions, generations, disconnect, dispose.

#include "tests/realtime/realtime_fixture.h"
#include "tests/support/test_class_runner.h"

#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

// Builds a flat server frame: the payload's keys sit beside "type" and "seq". Both are inserted
// last, so a payload that carries its own "type" or "seq" loses it to the arguments.
QJsonObject frameOf(const QString& type, qint64 seq, const QJsonObject& payload = {}) {
    QJsonObject frame = payload;
    frame.insert(QStringLiteral("type"), type);
    frame.insert(QStringLiteral("seq"), seq);
    return frame;
}

// Reads data.chat_ids of a recorded subscribe frame. A missing key at any level gives an empty
// list, and an id sent as a number would come out as an empty string, so comparing with text ids
// also checks that the ids went out as strings.
QStringList chatIdsOf(const QJsonObject& subscribe) {
    QStringList ids;
    for (const QJsonValue& id :
         subscribe.value(QStringLiteral("data")).toObject().value(QStringLiteral("chat_ids")).toArray()) {
        ids.append(id.toString());
    }
    return ids;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so no test sees
// another's connection, queue or seq counter. Two clocks are in play: QTRY_ macros and
// waitForState() wait in real time for loopback I/O, while reconnect delays pass only when a test
// calls advance().
class RealtimeConnectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void framesAreSerialisedWithOptionalKeys();
    void urlCarriesDeviceTypeAndEncodedToken_data();
    void urlCarriesDeviceTypeAndEncodedToken();
    void connectSubscribeAndDispatchInRegistrationOrder();
    void twoConnectsOpenOneChannel();
    void malformedFramesAreDropped_data();
    void malformedFramesAreDropped();
    void handedTextIsDispatchedWithoutConnection();
    void handlerRegistry();
    void registrationsRemoveTheirHandlerWhenDropped();
    void removeSpecificHandlerLeavesOneOfTwoEntries();
    void queueWhileDisconnected();
    void queuedFramesThenSubscribeThenReconnectedAfterReconnect();
    void sendWhileConnectedWithoutChannelQueues();
    void staleConnectionFramesNeverReachHandlers();
    void refusedHandshakeSchedulesReconnect();
    void signOutForgetsTokenQueueAndSubscriptions();
    void disposeEndsEverything();
    void platformConnectivityChannel();

private:
    std::unique_ptr<RealtimeWorld> m_world;
};

// A failed QVERIFY here makes Qt Test skip the test function, so the tests can use m_world without
// checking it.
void RealtimeConnectionTest::init() {
    m_world = std::make_unique<RealtimeWorld>();
    QVERIFY(m_world->start());
}

void RealtimeConnectionTest::cleanup() {
    m_world.reset();
}

// The bare message is compared as exact text, which shows that an unset seq and unset data leave
// their keys out instead of writing null. The full message is parsed first, so its comparison does
// not depend on key order.
void RealtimeConnectionTest::framesAreSerialisedWithOptionalKeys() {
    QCOMPARE(WSMessage{QStringLiteral("ping")}.toJsonString(), QStringLiteral(R"({"type":"ping"})"));
    const WSMessage full{QStringLiteral("typing"), 7,
                         QJsonObject{{QStringLiteral("chat_id"), QStringLiteral("9")}}};
    QCOMPARE(QJsonDocument::fromJson(full.toJsonString().toUtf8()).object(),
             (QJsonObject{
                 {QStringLiteral("type"), QStringLiteral("typing")},
                 {QStringLiteral("seq"), 7},
                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("chat_id"), QStringLiteral("9")}}}}));
}

void RealtimeConnectionTest::urlCarriesDeviceTypeAndEncodedToken_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("plain") << QStringLiteral("abc123");
    // Each of these characters has a meaning in a URL: unencoded, "&" would end the token after
    // "a+b/c=d" and "#" would start the fragment.
    QTest::newRow("query characters") << QStringLiteral("a+b/c=d&e=f?g#h");
    QTest::newRow("spaces and unicode") << QStringLiteral("to ken\u00e9\u4e2d");
}

// Checks the address twice: first as the static builder returns it, then as the double receives it
// in a real handshake. The second half needs the token of the data row to be known to the double,
// or the attempt would not be accepted.
void RealtimeConnectionTest::urlCarriesDeviceTypeAndEncodedToken() {
    QFETCH(QString, token);
    const QUrl url = WebSocketService::connectionUrl(QStringLiteral("ws://127.0.0.1:1/api/v1/ws"), token);
    QVERIFY(url.isValid());
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("device_type"), QUrl::FullyDecoded),
             QStringLiteral("windows"));
    QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    QCOMPARE(url.path(), QStringLiteral("/api/v1/ws"));

    // The double sees the same token, whatever device type the caller names; no diagnostic
    // line carries it.
    QVERIFY(m_world->env.service.store().addToken(m_world->userId, token));
    // The capture has to exist before open(), because the "Connecting to" line is written while
    // the connection is being opened.
    DiagnosticCapture capture;
    fireAndForget(m_world->ws().open(token, QStringLiteral("linux")));
    QVERIFY(m_world->waitForState(WSConnectionState::connected));
    const auto attempt = m_world->server().attempts().constLast();
    QCOMPARE(attempt.token, token);
    QCOMPARE(attempt.deviceType, QStringLiteral("windows"));
    QVERIFY(attempt.accepted);
    QVERIFY(capture.contains(u"[WS] Connecting to ws://127.0.0.1:"));
    for (const QString& line : capture.lines()) {
        // Both spellings are searched, since a logged URL would hold the encoded token and not the
        // raw one. For the "plain" row the two are the same text.
        QVERIFY2(!line.contains(token) && !line.contains(QString::fromLatin1(QUrl::toPercentEncoding(token))),
                 qPrintable(line));
    }
}

// Follows one connection from registration to typing frames. The handlers are registered before
// connecting, and "second" throws on purpose: "third" must still run, and the exception must not
// reach the dispatcher's caller.
void RealtimeConnectionTest::connectSubscribeAndDispatchInRegistrationOrder() {
    RealtimeWorld& w = *m_world;
    QSignalSpy states(&w.ws(), &NotifierBase::stateChanged);
    QStringList order;
    QList<QJsonObject> seen;
    const HandlerRegistration first =
        w.ws().registerHandler(QStringLiteral("new_message"), [&](const QJsonObject& frame) {
            order << QStringLiteral("first");
            seen << frame;
        });
    const HandlerRegistration other = w.ws().registerHandler(
        QStringLiteral("typing"), [&](const QJsonObject&) { order << QStringLiteral("typing"); });
    const HandlerRegistration second =
        w.ws().registerHandler(QStringLiteral("new_message"), [&](const QJsonObject&) {
            order << QStringLiteral("second");
            throw std::runtime_error("handler failure");
        });
    const HandlerRegistration third =
        w.ws().registerHandler(QStringLiteral("new_message"), [&](const QJsonObject& frame) {
            order << QStringLiteral("third");
            seen << frame;
        });
    // Ids count across types.
    QCOMPARE(first.id(), QStringLiteral("new_message_1"));
    QCOMPARE(other.id(), QStringLiteral("typing_2"));

    QVERIFY(w.connectNow());
    QCOMPARE(states.count(), 2);  // connecting, connected
    // Ids are trimmed and blank ones dropped, so these four entries become "11" and "12" in a
    // single frame.
    w.ws().subscribeChats({QStringLiteral(" 11 "), QString(), QStringLiteral("12"), QStringLiteral("  ")});
    QTRY_COMPARE(w.receivedCount(QStringLiteral("subscribe")), 1);
    QCOMPARE(chatIdsOf(w.received(QStringLiteral("subscribe")).at(0)),
             (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
    // Already subscribed: nothing unless forced.
    w.ws().subscribeChats({QStringLiteral("11")});
    // "11" is already remembered, so the frame names "13" alone. With the call before it sending
    // nothing and the forced one after it sending "12" again, the total is three subscribe frames.
    w.ws().subscribeChats({QStringLiteral("11"), QStringLiteral("13")});
    w.ws().subscribeChats({QStringLiteral("12")}, true);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("subscribe")), 3);
    QCOMPARE(chatIdsOf(w.received(QStringLiteral("subscribe")).at(1)), QStringList{QStringLiteral("13")});
    QCOMPARE(chatIdsOf(w.received(QStringLiteral("subscribe")).at(2)), QStringList{QStringLiteral("12")});
    QCOMPARE(w.server().connections().at(0).subscribedChats, (QSet<qint64>{11, 12, 13}));

    const QJsonObject pushed =
        frameOf(QStringLiteral("new_message"), 41,
                {{QStringLiteral("chat_id"), QStringLiteral("11")},
                 {QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}}});
    QCOMPARE(w.server().pushFrame(pushed), 1);
    // "first" and "third" each add to seen while "second" does not, so a size of two means the
    // dispatch went on past the exception. The order list can then be compared without another
    // wait.
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(order,
             (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    QCOMPARE(seen.at(0), pushed);
    QCOMPARE(seen.at(1), pushed);

    // Client frames carry a seq that only grows, starting at 1.
    w.ws().sendTyping(QStringLiteral("11"), true);
    w.ws().sendTyping(QStringLiteral("11"), false);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("typing")), 2);
    const QList<QJsonObject> typing = w.received(QStringLiteral("typing"));
    QCOMPARE(typing.at(0).value(QStringLiteral("data")).toObject(),
             (QJsonObject{{QStringLiteral("chat_id"), QStringLiteral("11")},
                          {QStringLiteral("action"), QStringLiteral("start")}}));
    QCOMPARE(typing.at(1).value(QStringLiteral("data")).toObject().value(QStringLiteral("action")),
             QStringLiteral("stop"));
    QList<qint64> seqs;
    for (const auto& frame : w.server().receivedFrames()) {
        seqs << frame.frame.value(QStringLiteral("seq")).toInteger();
    }
    // Five frames in all: three subscribes take 1 to 3 and the two typing frames take 4 and 5. The
    // subscribeChats call that sent nothing used up no number.
    QCOMPARE(seqs, (QList<qint64>{1, 2, 3, 4, 5}));
}

// Two opens overlap before the event loop has run, so the second must join the pending connect
// instead of starting its own. Both callers are resumed, and the double counts one attempt.
void RealtimeConnectionTest::twoConnectsOpenOneChannel() {
    RealtimeWorld& w = *m_world;
    bool firstDone = false;
    bool secondDone = false;
    // The service, token and flag are passed as parameters and not captured: parameters live in
    // the coroutine frame, while the temporary lambda is destroyed at the end of this statement,
    // long before the coroutine resumes. The flag is still a reference to a local, so the test
    // waits for it before returning.
    fireAndForget([](WebSocketService& ws, QString token, bool& done) -> QCoro::Task<void> {
        co_await ws.open(token);
        done = true;
    }(w.ws(), w.token, firstDone));
    fireAndForget([](WebSocketService& ws, QString token, bool& done) -> QCoro::Task<void> {
        co_await ws.open(token);
        done = true;
    }(w.ws(), w.token, secondDone));
    QVERIFY(w.ws().isConnectPending());
    QTRY_VERIFY(firstDone && secondDone);
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
    QCOMPARE(w.server().attempts().size(), 1);

    // Connected with an open channel: nothing more.
    bool thirdDone = false;
    fireAndForget([](WebSocketService& ws, QString token, bool& done) -> QCoro::Task<void> {
        co_await ws.open(token);
        done = true;
    }(w.ws(), w.token, thirdDone));
    // A plain QVERIFY, with no event loop in between: opening an already open connection has to
    // finish without suspending.
    QVERIFY(thirdDone);
    QCOMPARE(w.server().attempts().size(), 1);
}

// handledType is the type under which the frame would arrive if its defect were overlooked. For
// {"type":5} that is "5", the number turned into text; for the other rows it is "x".
void RealtimeConnectionTest::malformedFramesAreDropped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("handledType");
    QTest::newRow("not json") << QStringLiteral("{nope") << QStringLiteral("x");
    QTest::newRow("array") << QStringLiteral(R"([{"type":"x"}])") << QStringLiteral("x");
    QTest::newRow("type not text") << QStringLiteral(R"({"type":5})") << QStringLiteral("5");
    QTest::newRow("seq text") << QStringLiteral(R"({"type":"x","seq":"3"})") << QStringLiteral("x");
    QTest::newRow("seq real") << QStringLiteral(R"({"type":"x","seq":1.5})") << QStringLiteral("x");
}

// Absence cannot be waited for, so a sentinel frame follows the bad one on the same connection.
// Frames arrive in order, so once the sentinel is logged the earlier ones have been dealt with,
// and the empty log is a real result.
void RealtimeConnectionTest::malformedFramesAreDropped() {
    QFETCH(QString, text);
    QFETCH(QString, handledType);
    RealtimeWorld& w = *m_world;
    FrameLog dropped;
    FrameLog typeless;
    FrameLog sentinel;
    const HandlerRegistration droppedRegistration = w.ws().registerHandler(handledType, dropped.handler());
    const HandlerRegistration typelessRegistration = w.ws().registerHandler(QString(), typeless.handler());
    const HandlerRegistration sentinelRegistration =
        w.ws().registerHandler(QStringLiteral("sentinel"), sentinel.handler());
    QVERIFY(w.connectNow());
    QVERIFY(w.server().pushText(text) == 1);
    // A frame without "type" goes to the handlers of the empty type.
    w.server().pushText(QStringLiteral(R"({"seq":null,"chat_id":"1"})"));
    w.server().pushFrame(frameOf(QStringLiteral("sentinel"), 1));
    QTRY_COMPARE(sentinel.frames.size(), 1);
    QVERIFY(dropped.frames.isEmpty());
    // Exactly one: the null seq was accepted, and the malformed text did not fall through to the
    // handlers of the empty type either.
    QCOMPARE(typeless.frames.size(), 1);
    QCOMPARE(typeless.frames.at(0).value(QStringLiteral("chat_id")), QStringLiteral("1"));
    // A bad frame costs only itself; the connection stays up.
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
}

// handleIncomingText() dispatches before it returns, so the log is compared at once. The first
// text is dropped for its seq being a string, as on a socket; the second gets through although the
// service has no connection.
void RealtimeConnectionTest::handedTextIsDispatchedWithoutConnection() {
    RealtimeWorld& w = *m_world;
    FrameLog log;
    const HandlerRegistration registration =
        w.ws().registerHandler(QStringLiteral("new_message"), log.handler());
    w.ws().handleIncomingText(QStringLiteral(R"({"type":"new_message","seq":"3"})"));
    w.ws().handleIncomingText(QStringLiteral(R"({"type":"new_message","seq":4,"chat_id":"11"})"));
    QCOMPARE(log.frames.size(), 1);
    QCOMPARE(log.frames.at(0).value(QStringLiteral("chat_id")), QStringLiteral("11"));
    QCOMPARE(w.ws().state(), WSConnectionState::disconnected);
    QCOMPARE(w.acceptedAttempts(), 0);
}

// Changes the registry from inside a dispatch. The first frame calls "self" and "other"; "self"
// has removed itself by then and added "late" at the end, so the second frame calls "other" and
// "late", and the third calls those two again, making six calls.
void RealtimeConnectionTest::handlerRegistry() {
    RealtimeWorld& w = *m_world;
    QStringList calls;
    HandlerRegistration self;
    HandlerRegistration late;
    self = w.ws().registerHandler(QStringLiteral("read"), [&](const QJsonObject&) {
        calls << QStringLiteral("self");
        // The handler removes itself while it runs and goes on using its captures afterwards, so
        // the dispatch must keep the callable alive until it returns.
        self.reset();
        // Added during a dispatch: not called in this one.
        late = w.ws().registerHandler(QStringLiteral("read"),
                                      [&](const QJsonObject&) { calls << QStringLiteral("late"); });
    });
    const HandlerRegistration other = w.ws().registerHandler(
        QStringLiteral("read"), [&](const QJsonObject&) { calls << QStringLiteral("other"); });
    QVERIFY(w.connectNow());
    w.server().pushFrame(frameOf(QStringLiteral("read"), 1));
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls, (QStringList{QStringLiteral("self"), QStringLiteral("other")}));
    w.server().pushFrame(frameOf(QStringLiteral("read"), 2));
    QTRY_COMPARE(calls.size(), 4);
    QCOMPARE(calls.mid(2), (QStringList{QStringLiteral("other"), QStringLiteral("late")}));

    // Resetting an empty or already reset registration does nothing.
    HandlerRegistration empty;
    empty.reset();
    self.reset();
    QVERIFY(!self.isActive());
    w.server().pushFrame(frameOf(QStringLiteral("read"), 3));
    QTRY_COMPARE(calls.size(), 6);
}

void RealtimeConnectionTest::registrationsRemoveTheirHandlerWhenDropped() {
    RealtimeWorld& w = *m_world;
    const QString type = QStringLiteral("typing");
    QStringList calls;
    // The name is captured by value because the argument is a temporary; the list is captured by
    // reference and is declared before the registrations, so it outlives them.
    const auto handlerFor = [&calls](const QString& name) {
        return [&calls, name](const QJsonObject&) { calls << name; };
    };
    {
        const HandlerRegistration scoped = w.ws().registerHandler(type, handlerFor(QStringLiteral("scoped")));
        QCOMPARE(w.ws().handlerCount(type), 1);
    }
    QCOMPARE(w.ws().handlerCount(type), 0);

    // A move hands the handler over; the moved-from object removes nothing.
    HandlerRegistration kept = w.ws().registerHandler(type, handlerFor(QStringLiteral("kept")));
    HandlerRegistration taken(std::move(kept));
    // The moved-from object gives up its id, which is why the reset below leaves the count at one.
    QVERIFY(kept.id().isEmpty());
    QVERIFY(taken.isActive());
    kept.reset();
    QCOMPARE(w.ws().handlerCount(type), 1);
    // Assigning over an active registration removes the handler it held.
    HandlerRegistration replacing = w.ws().registerHandler(type, handlerFor(QStringLiteral("replacing")));
    // Two handlers are registered before this line. The assignment drops "kept", which taken held,
    // and takes over "replacing", so one remains and the later frame never reaches "kept".
    taken = std::move(replacing);
    QCOMPARE(w.ws().handlerCount(type), 1);
    // A vector moves its elements when it grows, so this also shows that reallocation neither
    // loses nor removes a handler. Clearing the vector then drops both.
    std::vector<HandlerRegistration> list;
    list.push_back(std::move(taken));
    list.push_back(w.ws().registerHandler(type, handlerFor(QStringLiteral("listed"))));
    QVERIFY(w.connectNow());
    w.server().pushFrame(frameOf(type, 1));
    QTRY_COMPARE(calls, (QStringList{QStringLiteral("replacing"), QStringLiteral("listed")}));
    list.clear();
    QCOMPARE(w.ws().handlerCount(type), 0);

    // Dispose forgets every handler; a registration kept past it, or past the registry
    // itself, becomes inactive and is safe to drop.
    HandlerRegistration pastDispose = w.ws().registerHandler(type, handlerFor(QStringLiteral("late")));
    w.ws().dispose();
    QVERIFY(!pastDispose.isActive());
    QCOMPARE(w.ws().handlerCount(type), 0);
    // A registry on its own, with no service around it, so that it can be destroyed while a
    // registration still refers to it. The registration has to notice that by itself, since
    // reset() would otherwise reach into a destroyed object.
    auto registry = std::make_unique<RealtimeHandlerRegistry>();
    HandlerRegistration pastRegistry = registry->add(type, handlerFor(QStringLiteral("orphan")));
    QVERIFY(pastRegistry.isActive());
    registry.reset();
    QVERIFY(!pastRegistry.isActive());
    pastRegistry.reset();
}

// Registers one handler twice for "reaction", then removes it by value. One of the two entries
// goes and one stays, yet both registrations become inactive, so the entry that stays can no
// longer be removed through either of them.
void RealtimeConnectionTest::removeSpecificHandlerLeavesOneOfTwoEntries() {
    RealtimeWorld& w = *m_world;
    int calls = 0;
    int others = 0;
    const WSHandler handler([&](const QJsonObject&) { ++calls; });
    const WSHandler copy = handler;
    const WSHandler lookalike([&](const QJsonObject&) { ++calls; });
    QVERIFY(handler == copy);
    // Equality follows the handler's identity and not its code: a copy is equal, while a second
    // lambda with the same body is not. Removal by value depends on this.
    QVERIFY(!(handler == lookalike));
    HandlerRegistration first = w.ws().registerHandler(QStringLiteral("reaction"), handler);
    HandlerRegistration second = w.ws().registerHandler(QStringLiteral("reaction"), copy);
    const HandlerRegistration other =
        w.ws().registerHandler(QStringLiteral("reaction"), [&](const QJsonObject&) { ++others; });
    // The same handler under another type, to show that removal is limited to the type it is
    // given.
    HandlerRegistration otherType = w.ws().registerHandler(QStringLiteral("delivered"), handler);

    w.ws().removeSpecificHandler(QStringLiteral("reaction"), handler);
    QVERIFY(w.connectNow());
    w.server().pushFrame(frameOf(QStringLiteral("reaction"), 1));
    w.server().pushFrame(frameOf(QStringLiteral("delivered"), 2));
    QTRY_COMPARE(others, 1);
    QTRY_COMPARE(calls, 2);  // once for "reaction", once for "delivered"

    // Both registrations of the pair are gone: resetting them removes nothing any more.
    QVERIFY(!first.isActive());
    QVERIFY(!second.isActive());
    QVERIFY(otherType.isActive());
    first.reset();
    second.reset();
    w.server().pushFrame(frameOf(QStringLiteral("reaction"), 3));
    QTRY_COMPARE(others, 2);
    // No wait is needed: the handler counted in others was registered after the pair, so by the
    // time it has run, the remaining entry has run too.
    QCOMPARE(calls, 3);
    // The other type's registration is untouched.
    otherType.reset();
    w.server().pushFrame(frameOf(QStringLiteral("delivered"), 4));
    w.server().pushFrame(frameOf(QStringLiteral("reaction"), 5));
    QTRY_COMPARE(others, 3);
    // The "delivered" frame was pushed before the "reaction" frame that others waited for, so a
    // call caused by it would already be counted. The one new call comes from "reaction".
    QCOMPARE(calls, 4);
}

// Fills the queue without a connection and checks what survives. The subscribe takes seq 1, the
// ping and pong take 2 and 3 without being queued, and typing frame i takes 4 + i.
void RealtimeConnectionTest::queueWhileDisconnected() {
    RealtimeWorld& w = *m_world;
    QVERIFY(
        !w.ws().send(WSMessage{QStringLiteral("subscribe"), 99,
                               QJsonObject{{QStringLiteral("chat_ids"), QJsonArray{QStringLiteral("1")}}}}));
    QVERIFY(!w.ws().send(WSMessage{QStringLiteral("ping")}));
    QVERIFY(!w.ws().send(WSMessage{QStringLiteral("pong")}));
    QCOMPARE(w.ws().queueSize(), 1);
    // The given seq is replaced; the counter counted the unqueued ping and pong too.
    QCOMPARE(w.ws().queuedMessages().at(0).seq, std::optional<qint64>(1));
    // One slot is already taken, so the last round finds the queue full. The new frame is refused
    // and the oldest is kept: with the subscribe in front, the queue ends at chat "498".
    for (int i = 0; i < WebSocketService::kMaxQueuedFrames; ++i) {
        w.ws().sendTyping(QString::number(i), true);
    }
    QCOMPARE(w.ws().queueSize(), WebSocketService::kMaxQueuedFrames);
    QCOMPARE(w.ws().queuedMessages().constLast().data->value(QStringLiteral("chat_id")),
             QStringLiteral("498"));

    QVERIFY(w.connectNow());
    QCOMPARE(w.ws().queueSize(), 0);
    QTRY_COMPARE(w.server().receivedFrames().size(), WebSocketService::kMaxQueuedFrames);
    QList<qint64> seqs;
    for (const auto& frame : w.server().receivedFrames()) {
        seqs << frame.frame.value(QStringLiteral("seq")).toInteger();
    }
    QCOMPARE(seqs.at(0), 1);
    QCOMPARE(seqs.at(1), 4);
    // Chat "498" was given 4 + 498 = 502. The seqs are set when a message is handed to send() and
    // are not renumbered when the queue is flushed, which is why the gap between 1 and 4 reaches
    // the server.
    QCOMPARE(seqs.constLast(), 502);
    QVERIFY(std::is_sorted(seqs.cbegin(), seqs.cend()));
}

// Checks the order after a reconnect: queued frames first, then one subscribe for the remembered
// chats, then the local "reconnected" notice to the handlers. The first connect must not give that
// notice.
void RealtimeConnectionTest::queuedFramesThenSubscribeThenReconnectedAfterReconnect() {
    RealtimeWorld& w = *m_world;
    QList<QJsonObject> reconnected;
    int subscribesWhenReconnected = -1;
    const HandlerRegistration registration =
        w.ws().registerHandler(QStringLiteral("reconnected"), [&](const QJsonObject& frame) {
            reconnected << frame;
            // Despite its name, this stores the size of the send queue at the moment of the
            // notice. It starts at -1 so that a handler that never ran cannot be taken for an
            // empty queue.
            subscribesWhenReconnected = int(w.ws().queueSize());
        });
    // Subscribing while disconnected does two things: it queues a frame and it remembers the
    // chats. That is why the double sees two subscribes after the first connect.
    w.ws().subscribeChats({QStringLiteral("7"), QStringLiteral("3")});
    QVERIFY(w.connectNow());
    // After the first connect: no "reconnected"; the queued subscribe went out, then the
    // subscription of every remembered chat.
    QTRY_COMPARE(w.receivedCount(QStringLiteral("subscribe")), 2);
    QVERIFY(reconnected.isEmpty());

    const int firstConnection = w.server().openConnectionIds().at(0);
    QVERIFY(w.server().dropConnection(firstConnection));
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QVERIFY(w.ws().isReconnectScheduled());
    w.ws().sendTyping(QStringLiteral("7"), true);
    w.ws().sendTyping(QStringLiteral("3"), false);
    QCOMPARE(w.ws().queueSize(), 2);

    // With the fixture's jitter at 0 the first retry is due after two seconds of virtual time. The
    // handshake that follows is real I/O and needs the wait below.
    w.advance(2s);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(reconnected.size(), 1);
    // The notice is made by the service itself and carries an empty object, so handlers cannot
    // expect a "type" or "seq" in it.
    QCOMPARE(reconnected.at(0), QJsonObject());
    QCOMPARE(subscribesWhenReconnected, 0);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("subscribe")), 3);
    const int second = w.server().openConnectionIds().at(0);
    QStringList types;
    for (const auto& frame : w.server().receivedFrames()) {
        // The double's record spans both connections; filtering by id leaves out the two
        // subscribes of the first one.
        if (frame.connectionId == second) {
            types << frame.frame.value(QStringLiteral("type")).toString();
        }
    }
    QCOMPARE(types,
             (QStringList{QStringLiteral("typing"), QStringLiteral("typing"), QStringLiteral("subscribe")}));
    // The chats were given as "7", "3" but are sent again as "3", "7", so the resubscription does
    // not keep the order of the calls.
    QCOMPARE(chatIdsOf(w.received(QStringLiteral("subscribe")).at(2)),
             (QStringList{QStringLiteral("3"), QStringLiteral("7")}));
    QCOMPARE(w.server().connection(second)->subscribedChats, (QSet<qint64>{3, 7}));
}

void RealtimeConnectionTest::sendWhileConnectedWithoutChannelQueues() {
    RealtimeWorld& w = *m_world;
    // An empty token opens the socket, which the double then closes as unauthorized; with no
    // token nothing is rescheduled and the state stays "connected" without a channel.
    DiagnosticCapture capture;
    fireAndForget(w.ws().open(QString()));
    QTRY_VERIFY(capture.contains(u"[WS] Connection closed (code 4001"));
    // The state alone does not prove that frames can be written: here it says connected while the
    // socket is gone. send() therefore has to look at the channel as well.
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
    QVERIFY(!w.ws().isReconnectScheduled());

    // Nothing can be written, so the frame is not reported as sent: it waits in the queue.
    QVERIFY(!w.ws().send(WSMessage{QStringLiteral("typing"), std::nullopt,
                                   QJsonObject{{QStringLiteral("chat_id"), QStringLiteral("5")}}}));
    QCOMPARE(w.ws().queueSize(), 1);
    // Unlike in the disconnected state, where a ping is discarded, here it is queued too, and it
    // is delivered after the next open.
    QVERIFY(!w.ws().send(WSMessage{QStringLiteral("ping")}));
    QCOMPARE(w.ws().queueSize(), 2);

    // open() does not stop at the connected state when the channel is missing; it makes a new one,
    // and the two waiting frames go out over it.
    fireAndForget(w.ws().open(w.token));
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QTRY_COMPARE(w.receivedCount(QStringLiteral("typing")), 1);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    QCOMPARE(w.ws().queueSize(), 0);
}

// Swaps the token on a live connection and lets the old socket deliver one more frame. Handlers
// must see frames of the current generation only, though both sockets exist for a while.
void RealtimeConnectionTest::staleConnectionFramesNeverReachHandlers() {
    RealtimeWorld& w = *m_world;
    FrameLog log;
    const HandlerRegistration registration =
        w.ws().registerHandler(QStringLiteral("new_message"), log.handler());
    QVERIFY(w.connectNow());
    const int old = w.server().openConnectionIds().at(0);

    // The refreshed token starts a new generation at once; the old connection's frames that
    // are still on their way are dropped.
    const QString fresh = w.env.service.issueToken(w.userId);
    w.ws().applyRefreshedHttpToken(fresh);
    // Pushed with no event loop run since the token change, so the old connection is still open at
    // the double and the push succeeds.
    QVERIFY(w.server().pushFrameTo(old, frameOf(QStringLiteral("new_message"), 1)));
    QTRY_COMPARE(w.acceptedAttempts(), 2);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    // Waiting for the old connection to vanish at the double makes openConnectionIds().at(0) below
    // name the new one.
    QTRY_VERIFY(!w.server().connection(old));
    const int current = w.server().openConnectionIds().at(0);
    QCOMPARE(w.server().attempts().constLast().token, fresh);
    QVERIFY(w.server().pushFrameTo(current, frameOf(QStringLiteral("new_message"), 2)));
    QTRY_COMPARE(log.frames.size(), 1);
    // seq 2 is the frame sent to the new connection; a leaked old frame would have stood first in
    // the log with seq 1.
    QCOMPARE(log.frames.at(0).value(QStringLiteral("seq")).toInteger(), 2);
}

// Pins the first retry delay to the millisecond. With no jitter it is 2000 ms: after 1999 the
// service is still waiting, and the one that follows starts the attempt.
void RealtimeConnectionTest::refusedHandshakeSchedulesReconnect() {
    RealtimeWorld& w = *m_world;
    w.server().refuseNextHandshakes(1);
    fireAndForget(w.ws().open(w.token));
    QCOMPARE(w.ws().state(), WSConnectionState::connecting);
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QCOMPARE(w.server().refusedHandshakes(), 1);
    QVERIFY(w.ws().isReconnectScheduled());
    QCOMPARE(w.ws().reconnectAttempts(), 1);
    w.advance(1999ms);
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    w.advance(1ms);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    // A successful connect clears the counter, so a later loss starts again from the shortest
    // delay.
    QCOMPARE(w.ws().reconnectAttempts(), 0);
}

// Signs out of a live connection, and the typing frame is sent before the test waits for close()
// to finish. Token and subscribed chats must both be gone afterwards.
void RealtimeConnectionTest::signOutForgetsTokenQueueAndSubscriptions() {
    RealtimeWorld& w = *m_world;
    w.ws().subscribeChats({QStringLiteral("1")});
    QVERIFY(w.connectNow());
    QTRY_COMPARE(w.openConnections(), 1);
    bool done = false;
    fireAndForget([](WebSocketService& ws, bool& done) -> QCoro::Task<void> {
        co_await ws.close(true);
        done = true;
    }(w.ws(), done));
    w.ws().sendTyping(QStringLiteral("1"), true);
    QTRY_VERIFY(done);
    QCOMPARE(w.ws().state(), WSConnectionState::disconnected);
    QVERIFY(!w.ws().hasToken());
    QVERIFY(w.ws().subscribedChatIds().isEmpty());
    QTRY_COMPARE(w.openConnections(), 0);
    // Nothing is scheduled: a signed-out service stays down.
    QVERIFY(!w.ws().isReconnectScheduled());
    // Two minutes of virtual time is far past the two-second first retry, so an attempt count that
    // stays at one shows that no timer was left behind.
    w.advance(120s);
    QCOMPARE(w.server().attempts().size(), 1);

    // The next sign-in connects with its own token and subscribes nothing old.
    qint64 otherUser = 0;
    const QString other = w.env.signedInToken(&otherUser);
    fireAndForget(w.ws().open(other));
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.server().attempts().constLast().token, other);
    QCOMPARE(w.server().connections().at(0).userId, otherUser);
}

// Disposes a connected service and then calls its public entry points, which must all come back
// without effect. The second dispose() shows that repeating it is harmless.
void RealtimeConnectionTest::disposeEndsEverything() {
    RealtimeWorld& w = *m_world;
    FrameLog log;
    const HandlerRegistration registration =
        w.ws().registerHandler(QStringLiteral("new_message"), log.handler());
    QVERIFY(w.connectNow());
    // The spy starts after the connect, so it counts from zero and any signal it records comes
    // from dispose() or later.
    QSignalSpy states(&w.ws(), &NotifierBase::stateChanged);
    w.ws().dispose();
    w.ws().dispose();
    QVERIFY(w.ws().isDisposed());
    QVERIFY(!w.ws().send(WSMessage{QStringLiteral("typing")}));
    QCOMPARE(w.ws().queueSize(), 0);
    QTRY_COMPARE(w.openConnections(), 0);
    const auto ensured = startTask(w.ws().ensureConnectedForRealtime());
    // The task must already be done here, with no event loop run: a disposed service answers false
    // at once instead of waiting for a connection.
    QVERIFY(ensured->done());
    QCOMPARE(*ensured->value, false);
    w.ws().applyRefreshedHttpToken(QStringLiteral("x"));
    w.ws().handleIncomingText(QStringLiteral(R"({"type":"new_message","seq":1})"));
    QVERIFY(log.frames.isEmpty());
    w.advance(120s);
    QCOMPARE(w.server().attempts().size(), 1);
    QCOMPARE(states.count(), 0);
    // The state keeps its last value after dispose, so code that needs to know whether the service
    // is usable has to ask isDisposed().
    QCOMPARE(w.ws().state(), WSConnectionState::connected);  // no longer published
}

// Runs the service on its default monitor, with the test playing the platform over method
// channels. It covers the check, a loss and return of the network, and a check that fails.
void RealtimeConnectionTest::platformConnectivityChannel() {
    // The platform side: "check" on "connectivity", events on "connectivity/events".
    QStringList current{QStringLiteral("ethernet")};
    // The MethodChannel object is a temporary, but the handler stays registered under the
    // channel's name. It refers to current, so that list has to live as long as the handler is
    // installed.
    engine::MethodChannel(ChannelConnectivityMonitor::channelName())
        .setMethodCallHandler([&current](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method != u"check") {
                co_return engine::MethodResult::notImplemented();
            }
            QCborArray kinds;
            for (const QString& kind : current) {
                kinds.append(kind);
            }
            co_return engine::MethodResult::success(kinds);
        });
    // Plays the platform reporting a change: the kinds travel as a CBOR list of strings and arrive
    // at the monitor as a QStringList.
    const auto sendEvent = [](const QStringList& kinds) {
        QCborArray list;
        for (const QString& kind : kinds) {
            list.append(kind);
        }
        fireAndForget(engine::MethodChannel(ChannelConnectivityMonitor::eventsChannelName())
                          .invokeMethod(QStringLiteral("onChanged"), list));
    };

    RealtimeWorld& w = *m_world;
    // Dropping the service also destroys the manual monitor, so w.connectivity must not be used
    // from here on.
    w.service.reset();
    WebSocketServiceOptions options;  // no monitor given: the platform's
    options.jitter = [] { return 0; };
    w.service = std::make_unique<WebSocketService>(*w.env.endpoints, *w.keepAlive, std::move(options));
    ConnectivityMonitor* monitor = w.ws().connectivityMonitor();
    QVERIFY(qobject_cast<ChannelConnectivityMonitor*>(monitor));
    const auto checked = startTask(monitor->checkConnectivity());
    QTRY_VERIFY(checked->done());
    QCOMPARE(*checked->value, QStringList{QStringLiteral("ethernet")});

    QVERIFY(w.connectNow());
    QSignalSpy changes(monitor, &ConnectivityMonitor::connectivityChanged);
    sendEvent({QStringLiteral("none")});
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toStringList(), QStringList{QStringLiteral("none")});
    QVERIFY(!w.ws().isNetworkAvailable());
    // Losing the network moves the state without waiting for the socket to fail; the double sees
    // the connection close shortly after.
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QTRY_COMPARE(w.openConnections(), 0);
    sendEvent({QStringLiteral("wifi"), QStringLiteral("other")});
    // No advance() is called: the returning network triggers the connect itself, without waiting
    // for a retry delay in virtual time.
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.acceptedAttempts(), 2);

    // A failing check is an error the caller sees.
    engine::MethodChannel(ChannelConnectivityMonitor::channelName())
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::error(QStringLiteral("unavailable"),
                                                  QStringLiteral("no backend"));
        });
    bool failed = false;
    // The exception surfaces at the co_await, so the catch has to be inside the coroutine; a try
    // block around fireAndForget() would not see a failure that comes after suspension.
    fireAndForget([](ConnectivityMonitor* monitor, bool& failed) -> QCoro::Task<void> {
        try {
            co_await monitor->checkConnectivity();
        } catch (const ConnectivityCheckError&) {
            failed = true;
        }
    }(monitor, failed));
    QTRY_VERIFY(failed);
    // Channel handlers outlive the test's world, so the name is cleared here to keep this one from
    // answering in a later test.
    engine::MethodChannel(ChannelConnectivityMonitor::channelName()).setMethodCallHandler({});
}

// The test class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included at
// the end, after the full class definition.
ZUVARO_TEST_MAIN(RealtimeConnectionTest)
#include "tst_realtime_connection.moc"
