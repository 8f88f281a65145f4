// The real adapters over the two pinned client libraries, offline: both bundles load over the
// media scheme and run in this Chromium, a join against an address where no media server
// answers fails through each library's own path, and the adapters map the libraries' errors
// onto the layer's codes. No token and no app id reaches a log line. The call controller over
// these pages: a LiveKit call whose room cannot connect to the double's address, placed and
// answered, returns to idle with the generic text; the meeting page's room, joined from a detail
// or by the user's own request, fails the same way and retries or leaves.

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/call/services/call_service.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "framework/diagnostics.h"
#include "tests/call/call_world.h"
#include "tests/meeting/meeting_world.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

namespace {

// Handed to both libraries and later searched for, verbatim, in error texts and captured log
// lines. The text must be distinctive enough not to turn up there by chance.
const QString kAdapterToken = u"007eJxTYPjG2tiles-offline-token"_s;
// Only the engine receives an app id; the room is given an address and a token.
const QString kAdapterAppId = u"0123456789abcdef0123456789abcdef"_s;

// The version package-lock.json pins for `package`.
QString pinnedVersion(const QString& package) {
    QFile lock(QStringLiteral(ZUVARO_RTC_PACKAGE_LOCK));
    // A file that cannot be opened and a package missing from it both end in an empty string,
    // which the caller has to reject before comparing.
    if (!lock.open(QIODevice::ReadOnly))
        return QString();
    const QJsonObject packages =
        QJsonDocument::fromJson(lock.readAll()).object().value(u"packages"_s).toObject();
    // The lock file keys its packages by install path, for example node_modules/livekit-client.
    return packages.value(u"node_modules/"_s + package).toObject().value(u"version"_s).toString();
}

}  // namespace

// The order of the slots matters: they share one factory and one log capture, and the last slot
// searches the lines that all earlier ones produced. A new test belongs above it, or its lines go
// unchecked.
class RtcAdaptersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void theBundleLoadsAndReportsThePinnedVersion_data();
    void theBundleLoadsAndReportsThePinnedVersion();
    void aRoomConnectToTheDoublesAddressFailsWithTheLibrarysText();
    void aChannelJoinOfflineFailsThroughItsEvents();
    void theAdaptersMapTheLibrariesErrors_data();
    void theAdaptersMapTheLibrariesErrors();
    void noTokenNorAppIdWasLogged();

private:
    // Supplies the options that the factory is built from, and stays for the whole class.
    std::unique_ptr<RtcPageFixture> m_fixture;
    // Released in cleanupTestCase, before the fixture goes with the test object.
    std::unique_ptr<RtcFactory> m_factory;
    std::unique_ptr<DiagnosticCapture> m_capture;
    // Stands at the address the room connects to and records each request, which shows how far the
    // library got.
    zuvaro::testing::FakeService m_service;
};

void RtcAdaptersTest::initTestCase() {
    // Created first, so that lines written while the fixture and the factory start are captured
    // too.
    m_capture = std::make_unique<DiagnosticCapture>();
    m_fixture = std::make_unique<RtcPageFixture>();
    // A failed check in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without a factory.
    QVERIFY(m_fixture->isValid());
    m_factory = createPageRtcFactory(m_fixture->realAdapterOptions());
    QVERIFY(m_service.start());
}

void RtcAdaptersTest::cleanupTestCase() {
    m_factory.reset();
}

// The package column serves twice: as the key in the lock file and as the library name the page
// must report.
void RtcAdaptersTest::theBundleLoadsAndReportsThePinnedVersion_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("package");
    QTest::newRow("agora") << u"agora"_s << u"agora-rtc-sdk-ng"_s;
    QTest::newRow("livekit") << u"livekit"_s << u"livekit-client"_s;
}

void RtcAdaptersTest::theBundleLoadsAndReportsThePinnedVersion() {
    QFETCH(QString, form);
    QFETCH(QString, package);

    // Both owners are declared outside the branches so that the one in use stays alive as long as
    // the plain session pointer taken from it.
    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<RtcRoom> room;
    RtcPageSession* session = nullptr;
    if (form == u"agora"_s) {
        engine = m_factory->createEngine();
        session = pageSessionOf(*engine);
    } else {
        room = m_factory->createRoom();
        session = pageSessionOf(*room);
    }
    // An answer shows that the page is loaded and its bridge runs, before the details it reported
    // are read.
    const Outcome<QJsonValue> ping = runCall(*session, u"bridge.ping"_s);
    QVERIFY2(ping.value, qPrintable(rtcErrorOf(ping.error).second));
    QCOMPARE(session->readyInfo().value(u"library"_s).toString(), package);
    const QString version = pinnedVersion(package);
    // Keeps a lock file that could not be read from passing: two empty versions would compare
    // equal.
    QVERIFY(!version.isEmpty());
    QCOMPARE(session->readyInfo().value(u"version"_s).toString(), version);
    // Exactly one of the two is set. An engine is ended by release(), a room by dispose().
    if (engine)
        QVERIFY(runTask(engine->release()).value);
    if (room)
        QVERIFY(runTask(room->dispose()).value);
}

void RtcAdaptersTest::aRoomConnectToTheDoublesAddressFailsWithTheLibrarysText() {
    std::shared_ptr<RtcRoom> room = m_factory->createRoom();
    // Made before the connect and disposed of before the room, so closing is tested with a
    // listener attached.
    std::shared_ptr<RtcRoomListener> listener = room->createListener();
    // Turns the double's own address into a WebSocket one under /rtc. A WebSocket opens with an
    // HTTP request, so the double can record the attempt though it cannot complete it.
    QUrl url = m_service.baseUrl();
    url.setScheme(u"ws"_s);
    url.setPath(u"/rtc"_s);
    const Outcome<bool> connected = runTask(room->connect(url.toString(), kAdapterToken));
    QVERIFY(!connected.value);
    const auto [code, text] = rtcErrorOf(connected.error);
    // An unreachable server carries no code; only the text describes it.
    QCOMPARE(code, std::optional<int>());
    qInfo().noquote() << "the library's text:" << text;
    // The generic text is refused because it would mean that the library's own message got lost on
    // the way.
    QVERIFY2(!text.isEmpty() && text != u"media operation failed"_s, qPrintable(text));
    QVERIFY2(!text.contains(kAdapterToken), qPrintable(text));
    QVERIFY(!room->hasLocalParticipant());
    // The library did reach the double: the page's network is open to the media server.
    QStringList paths;
    for (const zuvaro::testing::RecordedRequest& request : m_service.requests())
        paths << request.path;
    // A prefix is enough, since whatever the library adds after /rtc does not matter here.
    QVERIFY2(std::any_of(paths.cbegin(), paths.cend(),
                         [](const QString& path) { return path.startsWith(u"/rtc"_s); }),
             qPrintable(paths.join(u", "_s)));
    // The room closes cleanly after the failure.
    QVERIFY(runTask(listener->dispose()).value);
    // Disconnecting must succeed even though no connection was made, so a caller can clean up
    // without knowing how far the connect came.
    QVERIFY(runTask(room->disconnect()).value);
    QVERIFY(runTask(room->dispose()).value);
}

// The engine reports differently from the room: joinChannel() succeeds once the request is
// accepted, and the failure arrives later through the event handler. A caller that looks at the
// returned value alone would take this join for a good one.
void RtcAdaptersTest::aChannelJoinOfflineFailsThroughItsEvents() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    QStringList seen;
    QString errorText;
    auto handler = std::make_shared<RtcEngineEventHandler>();
    // The callbacks write to locals by reference, so the engine is released at the end of the
    // test, before those locals go.
    handler->onError = [&](int, const QString& message) {
        seen << u"error"_s;
        errorText = message;
    };
    handler->onConnectionStateChanged = [&](const RtcConnection&, ConnectionState state, const QString&) {
        // Other states are left out on purpose: how many the library passes through is its own
        // affair, and they would upset the exact list compared below.
        if (state == ConnectionState::failed)
            seen << u"failed"_s;
    };
    // Recorded so that a join reported as successful breaks the comparison.
    handler->onJoinChannelSuccess = [&](const RtcConnection&, int) { seen << u"joined"_s; };
    // Registered before initialize(), so no early event is missed.
    engine->registerEventHandler(handler);

    const Outcome<bool> initialized =
        runTask(engine->initialize(RtcEngineContext{kAdapterAppId, ChannelProfile::communication}));
    QVERIFY2(initialized.value, qPrintable(rtcErrorOf(initialized.error).second));
    QVERIFY(runTask(engine->enableAudio()).value);
    ChannelMediaOptions options;
    options.publishMicrophoneTrack = true;
    options.autoSubscribeAudio = true;
    options.clientRole = ClientRole::broadcaster;
    const Outcome<bool> joined =
        runTask(engine->joinChannel(kAdapterToken, u"offline-room"_s, 12345, options));
    QVERIFY2(joined.value, qPrintable(rtcErrorOf(joined.error).second));

    // Waits up to a minute while events are processed, because the library makes its own attempts
    // before it gives up.
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(u"failed"_s), 60000);
    // The error has to come first and each event once. Waiting for the failed state is therefore
    // enough; the text is already there by then.
    QCOMPARE(seen, (QStringList{u"error"_s, u"failed"_s}));
    qInfo().noquote() << "the library's text:" << errorText;
    QVERIFY(!errorText.isEmpty());
    QVERIFY2(!errorText.contains(kAdapterToken) && !errorText.contains(kAdapterAppId), qPrintable(errorText));

    // Leaving a channel that was never entered, and then releasing, must both succeed.
    QVERIFY(runTask(engine->leaveChannel()).value);
    QVERIFY(runTask(engine->release()).value);
}

// Each row names a library error and gives the code and text the adapter must make of it. An empty
// code means the layer has none for it; connection troubles are then marked by the prefix "network
// error: " before the library's text.
void RtcAdaptersTest::theAdaptersMapTheLibrariesErrors_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<int>>("code");
    QTest::addColumn<QString>("text");

    // A typed empty value: the row's type is deduced from what is streamed in, and a bare
    // std::nullopt would not match the column's std::optional<int>.
    const std::optional<int> none;
    QTest::newRow("agora INVALID_PARAMS")
        << u"agora"_s << u"INVALID_PARAMS"_s << 0 << std::optional<int>(-2) << u"the library says"_s;
    // Shares -17 with INVALID_OPERATION, so the code alone does not tell the two apart.
    QTest::newRow("agora UID_CONFLICT")
        << u"agora"_s << u"UID_CONFLICT"_s << 0 << std::optional<int>(-17) << u"the library says"_s;
    QTest::newRow("agora INVALID_OPERATION")
        << u"agora"_s << u"INVALID_OPERATION"_s << 0 << std::optional<int>(-17) << u"the library says"_s;
    // An expired token and an invalid one give the same 110, as does a 401 from the other library.
    QTest::newRow("agora TOKEN_EXPIRED")
        << u"agora"_s << u"TOKEN_EXPIRED"_s << 0 << std::optional<int>(110) << u"the library says"_s;
    QTest::newRow("agora INVALID_TOKEN")
        << u"agora"_s << u"INVALID_TOKEN"_s << 0 << std::optional<int>(110) << u"the library says"_s;
    QTest::newRow("agora NO_AUTHORITY")
        << u"agora"_s << u"NO_AUTHORITY"_s << 0 << std::optional<int>(403) << u"the library says"_s;
    QTest::newRow("agora NETWORK_ERROR")
        << u"agora"_s << u"NETWORK_ERROR"_s << 0 << none << u"network error: the library says"_s;
    QTest::newRow("agora CAN_NOT_GET_GATEWAY_SERVER")
        << u"agora"_s << u"CAN_NOT_GET_GATEWAY_SERVER"_s << 0 << none << u"network error: the library says"_s;
    // Neither a code nor the prefix: an error that fits no group passes its text through
    // unchanged.
    QTest::newRow("agora UNEXPECTED_ERROR")
        << u"agora"_s << u"UNEXPECTED_ERROR"_s << 0 << none << u"the library says"_s;
    // Here the status decides: the same name gives 110 with 401 and 403 with 403.
    QTest::newRow("livekit NotAllowed 401")
        << u"livekit"_s << u"NotAllowed"_s << 401 << std::optional<int>(110) << u"the library says"_s;
    QTest::newRow("livekit NotAllowed 403")
        << u"livekit"_s << u"NotAllowed"_s << 403 << std::optional<int>(403) << u"the library says"_s;
    // The status is 0, so the 403 comes from the name alone.
    QTest::newRow("livekit PublishTrackError")
        << u"livekit"_s << u"PublishTrackError"_s << 0 << std::optional<int>(403) << u"the library says"_s;
    QTest::newRow("livekit ServerUnreachable")
        << u"livekit"_s << u"ServerUnreachable"_s << 0 << none << u"network error: the library says"_s;
    QTest::newRow("livekit Timeout") << u"livekit"_s << u"Timeout"_s << 0 << none
                                     << u"network error: the library says"_s;
    QTest::newRow("livekit Cancelled")
        << u"livekit"_s << u"Cancelled"_s << 0 << none << u"the library says"_s;
    // Has to stay the last row: the test recognises it by its tag and closes both shared pages
    // after it.
    QTest::newRow("livekit NegotiationError")
        << u"livekit"_s << u"NegotiationError"_s << 0 << none << u"the library says"_s;
}

// Calls the mapping in the page directly with an invented error, so no real failure has to be
// provoked for each name.
void RtcAdaptersTest::theAdaptersMapTheLibrariesErrors() {
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(std::optional<int>, code);
    QFETCH(QString, text);

    // One page per form serves every row.
    static std::shared_ptr<RtcEngine> engine;
    // Static, because Qt Test enters this function anew for each row. The last row releases both,
    // as objects left here would outlive the factory and the application.
    static std::shared_ptr<RtcRoom> room;
    RtcPageSession* session = nullptr;
    if (form == u"agora"_s) {
        if (!engine)
            engine = m_factory->createEngine();
        session = pageSessionOf(*engine);
    } else {
        if (!room)
            room = m_factory->createRoom();
        session = pageSessionOf(*room);
    }
    // Passes name, message and status in that order; the page answers with an object of code and
    // message.
    const Outcome<QJsonValue> mapped =
        runCall(*session, u"bridge.mapError"_s, QJsonArray{name, u"the library says"_s, status});
    QVERIFY2(mapped.value, qPrintable(rtcErrorOf(mapped.error).second));
    const QJsonObject result = mapped.value->toObject();
    const QJsonValue gotCode = result.value(u"code"_s);
    // A code that is missing or null in the JSON becomes an empty optional instead of 0, which
    // toInt() would give.
    QCOMPARE(gotCode.isDouble() ? std::optional<int>(gotCode.toInt()) : std::optional<int>(), code);
    QCOMPARE(result.value(u"message"_s).toString(), text);

    // Relies on the order of the rows: an agora row has created the engine by now and a livekit
    // row the room.
    if (QByteArray(QTest::currentDataTag()) == "livekit NegotiationError") {
        QVERIFY(runTask(engine->release()).value);
        QVERIFY(runTask(room->dispose()).value);
        engine.reset();
        room.reset();
    }
}

// The call controller and the meeting page over the real pages, against a room that no media
// server answers. The library's own connect attempts take their time, so the calls and the
// meetings are classes of their own, which ctest runs side by side.
class UnreachableRoomFixture : public QObject {
protected:
    // Returns the result instead of checking it, since QVERIFY only leaves the function it stands
    // in; the check belongs in the slot of the derived class.
    bool startFixture() {
        m_fixture = std::make_unique<RtcPageFixture>();
        return m_fixture->isValid();
    }
    // A world whose calls and meetings go through the real pages.
    template <typename World>
    std::unique_ptr<World> overRealPages() const {
        auto world = std::make_unique<World>();
        const RtcPageOptions options = m_fixture->realAdapterOptions();
        // Captures the options by value because the world calls this later, after this function
        // has returned. The callers start the world only once it is set.
        world->mediaFactory = [options] { return createPageRtcFactory(options); };
        return world;
    }
    // Processes events while it waits, which the started tasks need to make progress. It returns
    // false after 90 seconds, so callers wrap it in QVERIFY.
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 90000); }

private:
    // Kept for the whole class, while each test makes and drops its own world on top of it.
    std::unique_ptr<RtcPageFixture> m_fixture;
};

// Drives the call controller. Each row has a world of its own, so call ids start at 1 again.
class RtcUnreachableRoomTest : public UnreachableRoomFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startFixture()); }

    void aCallWhoseRoomCannotConnect_data();
    void aCallWhoseRoomCannotConnect();
    void aFailedCallLeavesTheControllerReady_data();
    void aFailedCallLeavesTheControllerReady();
};

// Does the same for the meeting page, where a failure may be retried instead of ending everything.
class RtcUnreachableMeetingRoomTest : public UnreachableRoomFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startFixture()); }

    void aMeetingWhoseRoomCannotConnect_data();
    void aMeetingWhoseRoomCannotConnect();
};

void RtcUnreachableRoomTest::aCallWhoseRoomCannotConnect_data() {
    QTest::addColumn<bool>("placing");
    QTest::newRow("placing") << true;
    QTest::newRow("answering") << false;
}

// The double hands out its own address as the LiveKit server; no LiveKit answers there, so the
// real room's connect fails through the library.
void RtcUnreachableRoomTest::aCallWhoseRoomCannotConnect() {
    QFETCH(bool, placing);
    // The error text is compared in English below. The language is shared by the whole process, so
    // the test changes it again at its end.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    auto world = overRealPages<CallWorld>();
    QVERIFY(world->start());
    world->useProvider(u"livekit"_s);

    // Declared outside the branches so that placing and answering share the wait and the checks
    // that follow.
    std::shared_ptr<Pending<bool>> result;
    if (placing) {
        result = startTask(world->calls().startCall(std::nullopt, u"Nick bo"_s,
                                                    QString::number(CallWorld::kBo), app::CallType::voice));
    } else {
        // The incoming call must have arrived before there is anything to accept.
        QVERIFY(world->ring());
        result = startTask(world->calls().acceptCall());
    }
    QVERIFY(waitFor([&] { return result->done(); }));
    // The value may be read only once the task is done. The failure is reported as false, not
    // thrown at the caller.
    QVERIFY(!*result->value);

    const app::CallServiceState& state = world->calls().state();
    QCOMPARE(state.state, app::CallState::idle);
    QCOMPARE(state.errorMessage, std::optional<QString>(u"Call failed. Please try again."_s));
    // The library did try the double's address.
    QStringList paths;
    for (const zuvaro::testing::RecordedRequest& request : world->service().requests())
        paths << request.path;
    QVERIFY2(std::any_of(paths.cbegin(), paths.cend(),
                         [](const QString& path) { return path.startsWith(u"/rtc"_s); }),
             qPrintable(paths.join(u", "_s)));
    // The clean-up on the server depends on the side: a call that was placed is withdrawn by
    // DELETE, while one that was answered is ended with a reason.
    if (placing) {
        // Withdrawn, and nothing of it held here.
        QCOMPARE(world->requests(u"/call/1"_s, "DELETE").size(), 1);
        QVERIFY(world->requests(u"/call/end"_s).isEmpty());
        QVERIFY(!state.callInfo);
        QVERIFY(world->ended.isEmpty());
        const QStringList lines = world->log.lines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(u"[CallService] Start call error: "_s);
        }));
    } else {
        // The whole list is compared, so a second end request would fail the test too. A reject
        // would be wrong because the call had been accepted.
        QCOMPARE(world->bodies(u"/call/end"_s),
                 (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"rtc_error"_s}}}));
        QVERIFY(world->requests(u"/call/reject"_s).isEmpty());
    }
    for (const QString& line : world->log.lines())
        QVERIFY2(!line.contains(u"rtc-token-"_s), qPrintable(line));
    // Torn down before the language changes, so nothing in the world sees the switch.
    world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

void RtcUnreachableRoomTest::aFailedCallLeavesTheControllerReady_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("the next call answered") << true;
    QTest::newRow("the next call declined") << false;
}

// A call placed that fails in its room leaves nothing behind: Cy's call then rings, and its
// answer ends in its own outcome (or its decline goes through); the call after rings again.
void RtcUnreachableRoomTest::aFailedCallLeavesTheControllerReady() {
    QFETCH(bool, answer);
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    auto world = overRealPages<CallWorld>();
    QVERIFY(world->start());
    world->useProvider(u"livekit"_s);

    const auto placed = startTask(world->calls().startCall(
        std::nullopt, u"Nick bo"_s, QString::number(CallWorld::kBo), app::CallType::voice));
    QVERIFY(waitFor([&] { return placed->done(); }));
    QVERIFY(!*placed->value);
    // The expected state is a default one plus the message. Comparing the whole struct shows that
    // no call details, nor anything else from the failed call, remain.
    app::CallServiceState failed;
    failed.errorMessage = u"Call failed. Please try again."_s;
    QCOMPARE(world->calls().state(), failed);

    QVERIFY(world->ring(CallWorld::kCy));
    const app::CallServiceState& state = world->calls().state();
    QCOMPARE(state.callInfo->peerUserId, QString::number(CallWorld::kCy));
    // The message of the failed call must not show on the new one.
    QCOMPARE(state.errorMessage, std::optional<QString>());
    if (answer) {
        const auto answered = startTask(world->calls().acceptCall());
        QVERIFY(waitFor([&] { return answered->done(); }));
        QVERIFY(!*answered->value);
        // Ends in the same state as the failed outgoing call, whichever side the user was on.
        QCOMPARE(world->calls().state(), failed);
        // The id is 2 because the placed call took 1. That one was not ended through this path, so
        // a single entry is expected.
        QCOMPARE(world->bodies(u"/call/end"_s),
                 (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 2}, {u"reason"_s, u"rtc_error"_s}}}));
    } else {
        // Checks only that the task was started; its effect is seen in the state and the request
        // below.
        QVERIFY(startTask(world->calls().rejectCall()));
        // The state clears at once, without waiting for the server. The request may still be on
        // its way, hence the wait that follows.
        QCOMPARE(world->calls().state(), app::CallServiceState{});
        QVERIFY(waitFor([&] { return !world->bodies(u"/call/reject"_s).isEmpty(); }));
        QCOMPARE(world->bodies(u"/call/reject"_s),
                 (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 2}, {u"reason"_s, u"decline"_s}}}));
    }
    // A third call must ring as well, which shows that the second left nothing behind either.
    QVERIFY(world->ring(CallWorld::kBo));
    world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

void RtcUnreachableMeetingRoomTest::aMeetingWhoseRoomCannotConnect_data() {
    QTest::addColumn<bool>("ownRequest");
    QTest::newRow("joined already, from the detail") << false;
    QTest::newRow("the user's own join request") << true;
}

void RtcUnreachableMeetingRoomTest::aMeetingWhoseRoomCannotConnect() {
    QFETCH(bool, ownRequest);
    auto world = overRealPages<MeetingWorld>();
    QVERIFY(world->start());
    const QString id = world->createMeeting(MeetingWorld::kBo, u"voice"_s, {MeetingWorld::kAnn});
    // In this row Ann is a participant on the server before the page opens, so the page connects
    // by itself. In the other row she joins through the page.
    if (!ownRequest)
        QCOMPARE(world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = world->open(id);
    QStringList notices;
    // Notices replace one another, so each change is noted; reading only the last one could miss
    // the text waited for. With the page as context the connection ends with it.
    connect(page.get(), &app::MeetingPageController::changed, page.get(),
            [&] { notices.append(page->rtcNotice().value_or(QString())); });
    if (ownRequest) {
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        world->advance(std::chrono::seconds(1));
        bool done = false;
        // The closure needs a name: a coroutine lambda reaches its captures through the closure
        // object, which must live until the task ends. The wait for done ensures that.
        const auto join = [&]() -> QCoro::Task<void> {
            co_await page->joinMeeting();
            done = true;
        };
        join();
        QVERIFY(waitFor([&] { return done; }));
        // A join the user asked for fails for good: the page tells the user, leaves the meeting on
        // the server and does not reconnect by itself.
        QCOMPARE(world->messages, QStringList{u"Audio/video connection failed. Left the meeting."_s});
        QCOMPARE(world->bodies(u"/meeting/leave"_s),
                 (QList<QJsonObject>{QJsonObject{{u"meeting_id"_s, id}, {u"reason"_s, u"rtc_error"_s}}}));
        QVERIFY(!page->isRtcAutoReconnect());
    } else {
        // Having joined already, the page stays in the meeting and announces a retry instead of
        // leaving.
        QVERIFY(waitFor([&] { return notices.contains(u"Audio/video connection failed. Retrying."_s); }));
        QVERIFY(!page->isRtcJoined());
        // Moves the world's time on, after which the retry notice has given way to the countdown
        // for the first attempt.
        world->advance(std::chrono::milliseconds(100));
        QVERIFY(page->isRtcReconnectPending());
        QCOMPARE(*page->rtcNotice(), u"Network unstable. Reconnecting in 1 seconds (attempt 1)."_s);
        QVERIFY(world->messages.isEmpty());
        // No leave request may go out while the page is still trying.
        QVERIFY(world->requests(u"/meeting/leave"_s).isEmpty());
    }
    // The library did try the double's address.
    QStringList paths;
    for (const zuvaro::testing::RecordedRequest& request : world->env.service.requests())
        paths << request.path;
    QVERIFY2(std::any_of(paths.cbegin(), paths.cend(),
                         [](const QString& path) { return path.startsWith(u"/rtc"_s); }),
             qPrintable(paths.join(u", "_s)));
    QVERIFY(world->log.contains(u"[Meeting] join rtc error: "_s));
    // Without a token the loop below would check nothing and pass.
    QVERIFY(!world->tokens.isEmpty());
    for (const QString& line : world->log.lines()) {
        for (const QString& token : world->tokens)
            QVERIFY2(!line.contains(token), qPrintable(line));
    }
    // The page was opened from the world and goes before it.
    page.reset();
    world.reset();
}

// Declared as the last slot, so the capture holds the output of the whole class, from initTestCase
// on.
void RtcAdaptersTest::noTokenNorAppIdWasLogged() {
    // An empty capture would let the loop pass without having looked at anything.
    QVERIFY(!m_capture->lines().isEmpty());
    for (const QString& line : m_capture->lines()) {
        QVERIFY2(!line.contains(kAdapterToken), qPrintable(line));
        QVERIFY2(!line.contains(kAdapterAppId), qPrintable(line));
    }
}

// One line for each class with test slots. The shared base class has none of its own and is not
// listed.
ZUVARO_TEST_MAIN(RtcAdaptersTest)
ZUVARO_TEST_MAIN(RtcUnreachableRoomTest)
ZUVARO_TEST_MAIN(RtcUnreachableMeetingRoomTest)

#include "tst_rtc_adapters.moc"
