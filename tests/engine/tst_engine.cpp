/*
 * Tests the engine from the bytes up: MethodCodec turns calls and results into bytes,
 * BinaryMessenger carries bytes by channel name, MethodChannel joins the two with coroutines, and
 * Engine, EngineView and ViewController sit on top. Replies and frames arrive through the event
 * loop, so a test starts an action, checks where needed that nothing has happened yet, then runs
 * the loop with a QTRY_ macro, processEvents() or QCoro::waitFor(). The messaging tests use a
 * local messenger. The controller test works on the shared instance() and must clear its handler
 * at the end.
 */
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"

#include <QCborArray>
#include <QCborMap>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace zuvaro::engine;

// Qt Test runs the private slots in declaration order. A slot ending in _data is not a test
// itself; it fills the table whose rows are fed to the slot of the same name.
class EngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void codecRoundTrip_data();
    void codecRoundTrip();
    void undecodableReplyIsAnError();
    void messengerDeliversACopyLater();
    void channelWithoutHandlerIsNotImplemented();
    void channelRoundTrip();
    void handlerAnswersOnlyOnce();
    void noFrameBeforeTheRootView();
    void framesWhileHiddenAndCallbacksRunOnce();
    void entryPointArgumentsDecodeUtf8();
    void controllerFailsWithoutApplicationCode_data();
    void controllerFailsWithoutApplicationCode();
    void controllerRunsEntryPointOnTheEventLoop();
};

void EngineTest::codecRoundTrip_data() {
    QTest::addColumn<MethodResult>("result");
    QTest::newRow("success with null") << MethodResult::success();
    QTest::newRow("success with map") << MethodResult::success(QCborMap{
        {QStringLiteral("x"), 10}, {QStringLiteral("list"), QCborArray{1, 2.5, QStringLiteral("z")}}});
    // The length is given because the first byte is zero: without it the QByteArray would stop
    // there and the row would test an empty value.
    QTest::newRow("success with bytes") << MethodResult::success(QByteArray("\x00\x01\x02", 3));
    QTest::newRow("error") << MethodResult::error(QStringLiteral("denied"), QStringLiteral("No access"),
                                                  QCborMap{{QStringLiteral("k"), true}});
    QTest::newRow("not implemented") << MethodResult::notImplemented();
}

void EngineTest::codecRoundTrip() {
    QFETCH(MethodResult, result);
    QCOMPARE(MethodCodec::decodeResult(MethodCodec::encodeResult(result)), result);

    const MethodCall call{QStringLiteral("write"), QCborMap{{QStringLiteral("key"), QStringLiteral("v")}}};
    // decodeCall() returns an optional, so the expected call is wrapped to match; a failed decode
    // would be an empty optional and compare unequal.
    QCOMPARE(MethodCodec::decodeCall(MethodCodec::encodeCall(call)), std::optional<MethodCall>(call));
}

// The two decoders report bad bytes differently: a result becomes an error result, a call becomes
// an empty optional that the caller has to check.
void EngineTest::undecodableReplyIsAnError() {
    QVERIFY(MethodCodec::decodeResult(QByteArray("\xff\xff", 2)).isError());
    QVERIFY(!MethodCodec::decodeCall(QByteArray("junk")).has_value());
}

void EngineTest::messengerDeliversACopyLater() {
    BinaryMessenger messenger;
    QByteArray received;
    const char* receivedData = nullptr;
    messenger.setMessageHandler(QStringLiteral("copy"),
                                [&](const QByteArray& message, BinaryMessenger::Reply reply) {
                                    received = message;
                                    // Kept for comparing addresses only. The assignment above
                                    // shares the message's buffer, so the address cannot be reused
                                    // while received holds it.
                                    receivedData = message.constData();
                                    reply(message + "!");
                                });

    QByteArray sent("hello");
    QByteArray reply;
    messenger.send(QStringLiteral("copy"), sent, [&](const QByteArray& bytes) { reply = bytes; });
    QVERIFY2(received.isEmpty(), "delivery must not happen inside send()");
    // Taken before the write below. Had send() merely shared the buffer, that write would detach
    // sent to a new one, and this older address is the one the handler would then see.
    const char* sentData = sent.constData();
    sent[0] = 'j';  // the sender keeps changing its own bytes

    QTRY_COMPARE(reply, QByteArray("hello!"));
    QCOMPARE(received, QByteArray("hello"));
    QVERIFY(receivedData != sentData);
}

void EngineTest::channelWithoutHandlerIsNotImplemented() {
    BinaryMessenger messenger;
    const MethodResult result =
        QCoro::waitFor(MethodChannel(QStringLiteral("nobody"), &messenger).invokeMethod(QStringLiteral("x")));
    QVERIFY(result.isNotImplemented());
}

void EngineTest::channelRoundTrip() {
    BinaryMessenger messenger;
    const MethodChannel channel(QStringLiteral("math"), &messenger);
    QList<MethodCall> calls;
    // The call is taken by value so that it lives in the coroutine frame. The captured list is
    // reached through the lambda object instead, which has to outlive a running call.
    channel.setMethodCallHandler([&calls](MethodCall call) -> QCoro::Task<MethodResult> {
        calls.append(call);
        if (call.method == QLatin1String("sum")) {
            qint64 total = 0;
            for (const QCborValue& value : call.arguments.toArray())
                total += value.toInteger();
            co_return MethodResult::success(total);
        }
        if (call.method == QLatin1String("fail"))
            co_return MethodResult::error(QStringLiteral("bad"), QStringLiteral("it failed"));
        co_return MethodResult::notImplemented();
    });

    QCOMPARE(QCoro::waitFor(channel.invokeMethod(QStringLiteral("sum"), QCborArray{1, 2, 39})),
             MethodResult::success(42));
    QCOMPARE(QCoro::waitFor(channel.invokeMethod(QStringLiteral("fail"))),
             MethodResult::error(QStringLiteral("bad"), QStringLiteral("it failed")));
    QVERIFY(QCoro::waitFor(channel.invokeMethod(QStringLiteral("unknown"))).isNotImplemented());
    // The unknown method is counted too, so its "not implemented" came from the handler and not
    // from a channel without one.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.first().arguments, QCborValue(QCborArray{1, 2, 39}));

    // An empty handler unregisters the channel: "sum", answered with 42 above, now ends like a
    // call to a channel nobody serves.
    channel.setMethodCallHandler({});
    QVERIFY(QCoro::waitFor(channel.invokeMethod(QStringLiteral("sum"))).isNotImplemented());
}

void EngineTest::handlerAnswersOnlyOnce() {
    BinaryMessenger messenger;
    messenger.setMessageHandler(QStringLiteral("twice"), [](const QByteArray&, BinaryMessenger::Reply reply) {
        reply("first");
        reply("second");
    });
    QStringList replies;
    messenger.send(QStringLiteral("twice"), {},
                   [&](const QByteArray& bytes) { replies.append(QString::fromLatin1(bytes)); });
    QTRY_COMPARE(replies, QStringList{QStringLiteral("first")});
    // The wait above may end as soon as "first" arrives. One more pass through the loop gives a
    // late second reply the chance to show up before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(replies.size(), 1);
}

void EngineTest::noFrameBeforeTheRootView() {
    QWidget window;
    auto* view = new EngineView(&window);
    QSignalSpy frames(view, &EngineView::framePresented);
    view->scheduleFrame();
    // Two passes, so that a frame queued during the first one would still be seen.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(frames.size(), 0);

    view->setRootView(new QWidget);
    QTRY_COMPARE(frames.size(), 1);
}

void EngineTest::framesWhileHiddenAndCallbacksRunOnce() {
    QWidget window;
    auto* view = new EngineView(&window);
    BinaryMessenger messenger;
    // Declared after the window and the messenger it is given, so it is destroyed before them.
    Engine engine({}, view, &messenger);

    int nextFrame = 0;
    int postFrame = 0;
    // Both callbacks are set before the root view is mounted, because mounting it is what brings
    // the first frame.
    engine.setNextFrameCallback([&] { ++nextFrame; });
    engine.addPostFrameCallback([&] { ++postFrame; });
    engine.mountRootView(new QWidget);
    QTRY_COMPARE(nextFrame, 1);
    // Compared without waiting: once the next-frame callback is seen to have run, the post-frame
    // callback must have run as well.
    QCOMPARE(postFrame, 1);
    QVERIFY2(!window.isVisible(), "a frame is produced while the window is hidden");

    engine.scheduleFrame();
    // The count goes from 1 to 2, which proves a second frame; the counters staying at 1 then show
    // that neither callback is kept after its first run.
    QTRY_COMPARE(view->framesPresented(), 2);
    QCOMPARE(nextFrame, 1);
    QCOMPARE(postFrame, 1);
}

void EngineTest::entryPointArgumentsDecodeUtf8() {
    EngineProject project;
    // The byte 0xff cannot occur in UTF-8. It decodes to an empty string but keeps its place, so
    // four arguments stay four and later ones do not shift.
    project.entryPointArguments = {QByteArray("a"), QByteArray("\xe4\xbd\xa0"), QByteArray("\xff"),
                                   QByteArray()};
    EngineView view;
    Engine engine(project, &view, &BinaryMessenger::instance());
    QCOMPARE(engine.entryPointArguments(),
             (QStringList{QStringLiteral("a"), QString::fromUtf8("\xe4\xbd\xa0"), QString(), QString()}));
}

void EngineTest::controllerFailsWithoutApplicationCode_data() {
    QTest::addColumn<QString>("codePath");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/app.so");
    QTest::newRow("library without entry point") << QStringLiteral(ZUVARO_ENGINE_LIBRARY_PATH);
}

void EngineTest::controllerFailsWithoutApplicationCode() {
    QFETCH(QString, codePath);
    EngineProject project;
    project.applicationCodePath = codePath;
    // The constructor returns normally even on failure; a null engine() together with an error
    // text is how the caller finds out.
    ViewController controller(640, 480, project, QStringLiteral("/"));
    QVERIFY(!controller.engine());
    QVERIFY(!controller.errorString().isEmpty());
}

void EngineTest::controllerRunsEntryPointOnTheEventLoop() {
    EngineProject project;
    project.applicationCodePath = QStringLiteral(ZUVARO_TEST_APP_PATH);
    ViewController controller(640, 480, project, QStringLiteral("/"));
    QVERIFY2(controller.engine(), qPrintable(controller.errorString()));
    QCOMPARE(controller.view()->size(), QSize(640, 480));
    // Checked before the event loop has run again: a handler present here would mean the entry
    // point had run inside the constructor.
    QVERIFY(!BinaryMessenger::instance().hasHandler(QStringLiteral("test_app")));
    QTRY_VERIFY(BinaryMessenger::instance().hasHandler(QStringLiteral("test_app")));
    // The shared messenger outlives this test, so the handler registered by the test application
    // is taken off again.
    BinaryMessenger::instance().setMessageHandler(QStringLiteral("test_app"), {});
}

QTEST_MAIN(EngineTest)
#include "tst_engine.moc"
