/*
 * Tests how the call controller deals with the media layer: which provider and URL a configuration
 * yields, when the Agora engine starts, and how the engine's events move or end a call. Each test
 * but normalizeProvider runs in a CallWorld of its own, made by init(). Typically it sets the
 * service's configuration, loads it, brings a call to some phase, starts the engine and lets the
 * fake send events. Results are read from the controller's state, the fake's recorded operations,
 * the requests that reached the service and the log, which cleanup() searches once more for tokens
 * and identities.
 */
#include "tests/call/tst_call_media.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_provider_name.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "app/features/call/services/call_service.h"
#include "tests/call/call_media_steps.h"
#include "tests/call/call_world.h"

#include "tests/support/fake_service.h"

#include <QJsonDocument>
#include <QTest>

#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

// Lets a configuration be a column of a test table. The macro belongs at global scope, once the
// type is complete and before the first addColumn.
Q_DECLARE_METATYPE(app::CallMediaConfig)

using namespace call_media;

// Both are defined here, where CallWorld is a complete type, because destroying the world through
// its unique_ptr needs the full definition.
CallMediaTest::CallMediaTest() = default;
CallMediaTest::~CallMediaTest() = default;

void CallMediaTest::init() {
    // Qt Test runs init() before every row. This one test calls a free function and needs no
    // world, so its rows are spared the start of the service and the sign-in.
    if (QTest::currentTestFunction() == QByteArrayLiteral("normalizeProvider"))
        return;
    // A new world for every row, so that scripted replies, log lines and request counts do not
    // carry over.
    m_world = std::make_unique<CallWorld>();
    QVERIFY(m_world->start());
}

void CallMediaTest::cleanup() {
    // There is no world after normalizeProvider, and so no log to search.
    if (m_world) {
        // Neither a token nor a participant's identity is ever written to the log.
        for (const QString& line : m_world->log.lines()) {
            // Tokens handed out by the service begin this way, for instance "rtc-token-1-30001",
            // so the prefix is enough to find one.
            QVERIFY2(!line.contains(u"rtc-token-"_s), qPrintable(line));
            // The prefix covers the identities of the users 30001 to 30003 at once.
            QVERIFY2(!line.contains(u"user-3000"_s), qPrintable(line));
        }
    }
    m_world.reset();
    // The language is not part of the world and would outlast it. rtcConfigAndUnavailableReason
    // switches to English, which must not reach the next test.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

// ---- configuration and provider -----------------------------------------------------------

void CallMediaTest::normalizeProvider_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("normalized");
    // Outer blanks are cut and case is ignored, so " LiveKit " becomes "livekit".
    QTest::newRow("padded mixed case") << u" LiveKit "_s << u"livekit"_s;
    QTest::newRow("empty") << u""_s << u"agora"_s;
    QTest::newRow("upper-case agora") << u"AGORA"_s << u"agora"_s;
    // A name that is not recognised falls back to agora, just as an empty one does.
    QTest::newRow("unknown provider") << u"zego"_s << u"agora"_s;
}

void CallMediaTest::normalizeProvider() {
    QFETCH(QString, given);
    QFETCH(QString, normalized);
    QCOMPARE(rtc::normalizeRtcProvider(given), normalized);
}

void CallMediaTest::loadConfig_data() {
    QTest::addColumn<QJsonObject>("config");
    // 0: the double answers with `config`; else the code or HTTP status of a refusal.
    QTest::addColumn<int>("refusal");
    // Chooses how the refusal is scripted: as the HTTP status itself or as a code inside the
    // reply.
    QTest::addColumn<bool>("byHttpStatus");
    QTest::addColumn<app::CallMediaConfig>("expected");

    // Equals what the test loads first, so a row that expects it says the failed load left the
    // configuration alone.
    const app::CallMediaConfig earlier{true, u"earlier-app"_s, u"livekit"_s, u"wss://earlier.example/rtc"_s};
    // The blanks around the URL are cut, and the app id that is not in the reply stays unset.
    QTest::newRow("server_url only becomes the LiveKit URL")
        << QJsonObject{{u"enabled"_s, true},
                       {u"rtc_provider"_s, u"livekit"_s},
                       {u"server_url"_s, u" wss://m.example/rtc "_s}}
        << 0 << false << app::CallMediaConfig{true, std::nullopt, u"livekit"_s, u"wss://m.example/rtc"_s};
    QTest::newRow("livekit_server_url comes first")
        << QJsonObject{{u"enabled"_s, true},
                       {u"rtc_provider"_s, u"LiveKit"_s},
                       {u"server_url"_s, u"wss://b.example/rtc"_s},
                       {u"livekit_server_url"_s, u"wss://a.example/rtc"_s}}
        << 0 << false << app::CallMediaConfig{true, std::nullopt, u"livekit"_s, u"wss://a.example/rtc"_s};
    QTest::newRow("no provider key gives agora")
        << QJsonObject{{u"enabled"_s, true}, {u"app_id"_s, u"abc"_s}} << 0 << false
        << app::CallMediaConfig{true, u"abc"_s, u"agora"_s, std::nullopt};
    // A blank rtc_provider counts as missing, so the older-looking key is read next. Neither URL
    // key is there, which leaves the URL unset.
    QTest::newRow("provider when rtc_provider is blank")
        << QJsonObject{{u"enabled"_s, true}, {u"rtc_provider"_s, u" "_s}, {u"provider"_s, u"livekit"_s}} << 0
        << false << app::CallMediaConfig{true, std::nullopt, u"livekit"_s, std::nullopt};
    // The flag has to be a JSON boolean, so 1 leaves calls off. The app id is read more loosely:
    // the number 12345 becomes text.
    QTest::newRow("enabled 1 is not enabled")
        << QJsonObject{{u"enabled"_s, 1}, {u"app_id"_s, 12345}} << 0 << false
        << app::CallMediaConfig{false, u"12345"_s, u"agora"_s, std::nullopt};
    // An app id that is present but empty is kept as empty text, unlike a missing one, which is
    // unset.
    QTest::newRow("enabled \"true\" is not enabled")
        << QJsonObject{{u"enabled"_s, u"true"_s}, {u"app_id"_s, u""_s}} << 0 << false
        << app::CallMediaConfig{false, u""_s, u"agora"_s, std::nullopt};
    QTest::newRow("a refused request keeps the earlier one") << QJsonObject{} << 500 << false << earlier;
    QTest::newRow("a failed request keeps the earlier one") << QJsonObject{} << 503 << true << earlier;
}

// The earlier configuration is loaded first; the row's answer then replaces it or not.
void CallMediaTest::loadConfig() {
    QFETCH(QJsonObject, config);
    QFETCH(int, refusal);
    QFETCH(bool, byHttpStatus);
    QFETCH(app::CallMediaConfig, expected);

    m_world->serviceCalls().config = QJsonObject{{u"enabled"_s, true},
                                                 {u"app_id"_s, u"earlier-app"_s},
                                                 {u"rtc_provider"_s, u"livekit"_s},
                                                 {u"livekit_server_url"_s, u"wss://earlier.example/rtc"_s}};
    QVERIFY(m_world->loadConfig());
    // Shows that the first load took effect, so that a mismatch further down points to the second
    // one.
    QCOMPARE(m_world->calls().mediaConfig().agoraAppId, std::optional<QString>(u"earlier-app"_s));

    m_world->serviceCalls().config = config;
    if (refusal && byHttpStatus)
        m_world->service().scriptHttpStatus(u"/api/v1/call/config"_s, refusal, 2);
    else if (refusal)
        m_world->service().scriptCode(u"/api/v1/call/config"_s, refusal, u"no config"_s);
    QVERIFY(m_world->loadConfig());
    // One request for each of the two loads: a refused load is not repeated behind the test's
    // back.
    QCOMPARE(m_world->requests(u"/call/config"_s, "GET").size(), 2);
    QCOMPARE(m_world->calls().mediaConfig(), expected);
}

void CallMediaTest::appIdInTheLog_data() {
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("logged");
    QTest::newRow("empty") << u""_s << u"-"_s;
    QTest::newRow("short") << u"abc"_s << u"abc"_s;
    QTest::newRow("eight characters whole") << u"12345678"_s << u"12345678"_s;
    // Eight characters are the limit: an id of that length is logged whole, while of "123456789"
    // the first eight are followed by dots. An empty id becomes a dash.
    QTest::newRow("nine characters cut") << u"123456789"_s << u"12345678..."_s;
}

void CallMediaTest::appIdInTheLog() {
    QFETCH(QString, appId);
    QFETCH(QString, logged);
    m_world->serviceCalls().config = QJsonObject{{u"enabled"_s, true}, {u"app_id"_s, appId}};
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->log.lines().contains(u"[CallService] Enabled: true, provider=agora, AppId: "_s + logged +
                                          u", LiveKit=false"_s));
    // A shorter id is expected in the log in full, so only one that was cut can be checked for
    // absence.
    if (appId.size() > 8)
        QVERIFY(!m_world->log.contains(appId));
}

void CallMediaTest::rtcConfigAndUnavailableReason_data() {
    QTest::addColumn<QJsonObject>("config");
    // The two configured columns each depend on their own datum, the app id or the URL, whichever
    // provider is chosen and even while calls are off. Being available also takes the enabled flag
    // and the datum of the chosen provider.
    QTest::addColumn<bool>("agoraConfigured");
    QTest::addColumn<bool>("liveKitConfigured");
    QTest::addColumn<bool>("available");

    const QString url = u"wss://media.example/rtc"_s;
    QTest::newRow("agora with an app id")
        << QJsonObject{{u"enabled"_s, true}, {u"rtc_provider"_s, u"agora"_s}, {u"app_id"_s, u"a1"_s}} << true
        << false << true;
    QTest::newRow("agora without an app id, a LiveKit URL given")
        << QJsonObject{{u"enabled"_s, true}, {u"rtc_provider"_s, u"agora"_s}, {u"livekit_server_url"_s, url}}
        << false << true << false;
    QTest::newRow("livekit with a URL") << QJsonObject{{u"enabled"_s, true},
                                                       {u"rtc_provider"_s, u"livekit"_s},
                                                       {u"livekit_server_url"_s, url}}
                                        << false << true << true;
    QTest::newRow("livekit without a URL, an app id given")
        << QJsonObject{{u"enabled"_s, true}, {u"rtc_provider"_s, u"livekit"_s}, {u"app_id"_s, u"a1"_s}}
        << true << false << false;
    QTest::newRow("configured but not enabled") << QJsonObject{{u"enabled"_s, false},
                                                               {u"rtc_provider"_s, u"livekit"_s},
                                                               {u"livekit_server_url"_s, url}}
                                                << false << true << false;
}

void CallMediaTest::rtcConfigAndUnavailableReason() {
    QFETCH(QJsonObject, config);
    QFETCH(bool, agoraConfigured);
    QFETCH(bool, liveKitConfigured);
    QFETCH(bool, available);
    // The reason compared below is translated text, so the language has to be fixed first.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    app::CallService& calls = m_world->calls();
    // Nothing is configured before the first load.
    QVERIFY(!calls.hasRtcConfig(u"agora"_s));
    QCOMPARE(calls.callUnavailableReason(),
             std::optional<QString>(u"Audio and video service is not enabled"_s));

    m_world->serviceCalls().config = config;
    QVERIFY(m_world->loadConfig());
    QCOMPARE(calls.hasRtcConfig(u"agora"_s), agoraConfigured);
    // The name is normalised before the lookup, so blanks and upper case do not matter.
    QCOMPARE(calls.hasRtcConfig(u" LIVEKIT"_s), liveKitConfigured);
    QCOMPARE(calls.callUnavailableReason(),
             available ? std::nullopt : std::optional<QString>(u"Audio and video service is not enabled"_s));

    // A configuration that covers the provider is not asked for again.
    const qsizetype loads = m_world->requests(u"/call/config"_s).size();
    // Steps past the REST client's throttle of repeated reads; otherwise a second load might not
    // show up as a request.
    m_world->env.clock.advance(1s);
    QVERIFY(startTask(calls.loadConfigIfNeeded(config.value(u"rtc_provider"_s).toString())));
    // Where calls are available no request is added. The other rows expect one more, including the
    // one that has its URL but is not enabled.
    QCOMPARE(m_world->requests(u"/call/config"_s).size(), loads + (available ? 0 : 1));
}

void CallMediaTest::liveKitUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("used");
    QTest::newRow("wss to a remote host") << u"wss://media.example/rtc"_s << true;
    // Plain ws is accepted towards the loopback address but not towards a remote host, and the
    // last row shows that http is refused even on loopback.
    QTest::newRow("ws to the loopback address") << u"ws://127.0.0.1:9/rtc"_s << true;
    QTest::newRow("ws to a remote host") << u"ws://media.example/rtc"_s << false;
    QTest::newRow("http to the loopback address") << u"http://127.0.0.1/rtc"_s << false;
}

// From the configuration and from a call's reply alike; an unusable one never reaches the
// media layer.
void CallMediaTest::liveKitUrls() {
    QFETCH(QString, url);
    QFETCH(bool, used);
    app::CallService& calls = m_world->calls();
    m_world->serviceCalls().config =
        QJsonObject{{u"enabled"_s, true}, {u"rtc_provider"_s, u"livekit"_s}, {u"livekit_server_url"_s, url}};
    QVERIFY(m_world->loadConfig());
    QCOMPARE(calls.mediaConfig().liveKitUrl, used ? std::optional<QString>(url) : std::nullopt);
    QCOMPARE(calls.hasRtcConfig(u"livekit"_s), used);

    // The same URL now also comes with the reply that creates the call, which is the second way it
    // can reach the controller.
    m_world->serviceCalls().mediaKeys.insert(u"server_url"_s, url);
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    QCOMPARE(calls.serverUrlFromData(m_world->lastReply), used ? std::optional<QString>(url) : std::nullopt);
    QCOMPARE(calls.state().callInfo->serverUrl, used ? std::optional<QString>(url) : std::nullopt);

    // The room is opened to the token in every row, so a join that fails does so because of the
    // URL and not for want of access.
    m_world->grantRoom(m_world->lastReply);
    // Passes the URL as given and not as the controller stored it, so the join has to judge it by
    // itself.
    const Ran joined =
        run(calls.joinLiveKitRoom(app::CallType::video, url, replyText(m_world->lastReply, u"token"_s)));
    QVERIFY(joined.done);
    if (used) {
        QCOMPARE(joined.failure, std::nullopt);
        QCOMPARE(m_world->rtc.calls(u"room-1"_s, {u"connect"_s}).size(), 1);
    } else {
        QCOMPARE(joined.failure, std::optional<QString>(u"LiveKit server URL is empty"_s));
        // No operation at all is recorded, so the URL is turned down before the media layer is
        // asked for anything.
        QVERIFY(m_world->rtc.operations().isEmpty());
    }
}

// ---- the Agora engine ---------------------------------------------------------------------

void CallMediaTest::preload_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("failing");
    // Tells whether an engine that is initialised and not released is there after the preload.
    QTest::addColumn<bool>("engine");
    QTest::newRow("agora: the engine starts") << u"agora"_s << true << false << true;
    QTest::newRow("livekit: no engine") << u"livekit"_s << true << false << false;
    QTest::newRow("calls off: no engine") << u"agora"_s << false << false << false;
    QTest::newRow("a failing start is not fatal") << u"agora"_s << true << true << false;
}

// A ringing call loads the configuration it lacks and warms the Agora engine up; nothing of
// it stops the ringing.
void CallMediaTest::preload() {
    QFETCH(QString, provider);
    QFETCH(bool, enabled);
    QFETCH(bool, failing);
    QFETCH(bool, engine);
    m_world->useProvider(provider);
    // Relies on useProvider() having just filled the optional configuration.
    m_world->serviceCalls().config->insert(u"enabled"_s, enabled);
    if (failing)
        m_world->rtc.refuseNext(u"initialize"_s, rtc::RtcErrorCode::notInitialized, u"bundle did not load"_s);
    QVERIFY(m_world->ring(CallWorld::kBo, u"video"_s));
    // The preload may still be running when ring() returns, so each kind of row waits for the log
    // line that marks its outcome. Failure is asked first because `engine` is false there too;
    // where no engine is wanted, the line about the loaded configuration is awaited.
    const QString done = failing  ? u"[CallService] Preload error (non-fatal): [-7] bundle did not load"_s
                         : engine ? u"[CallService] Engine pre-initialized"_s
                                  : u"[CallService] Enabled: "_s;
    QVERIFY(m_world->settle([&] { return m_world->log.contains(done); }));
    // Nothing was loaded before the call rang, so this one request is the preload's own.
    QCOMPARE(m_world->requests(u"/call/config"_s).size(), 1);
    QCOMPARE(m_world->calls().state().state, app::CallState::incoming);
    QCOMPARE(m_world->rung.size(), 1);
    testing::FakeRtcEngine* made = m_world->rtc.lastEngine();
    QCOMPARE(made && made->isInitialized() && !made->isReleased(), engine);
    // The attempt is announced before its outcome is known, so the line is also there when the
    // start fails, but not when no engine is wanted.
    QCOMPARE(m_world->log.lines().contains(u"[CallService] Pre-initializing engine..."_s), engine || failing);
    if (!failing)
        return;
    // The answer's start begins afresh.
    QCOMPARE(run(m_world->calls().initEngine()).failure, std::nullopt);
    // Two engines in all: the one that failed is not used again.
    QCOMPARE(m_world->rtc.engines().size(), 2);
    QVERIFY(m_world->rtc.lastEngine()->isInitialized());
}

void CallMediaTest::preloadAndAnswerShareOneEngineStart() {
    m_world->useProvider(u"agora"_s);
    testing::FakeRtcHub& rtc = m_world->rtc;
    // Keeps the preload's start unfinished, which opens the gap in which the answer asks for the
    // engine as well.
    rtc.holdNext(u"initialize"_s);
    QVERIFY(m_world->ring(CallWorld::kBo, u"video"_s));
    QVERIFY(m_world->settle([&] { return rtc.heldCount(u"initialize"_s) == 1; }));
    QVERIFY(m_world->log.lines().contains(u"[CallService] Preloading for incoming call..."_s));
    QVERIFY(m_world->log.lines().contains(u"[CallService] Pre-initializing engine..."_s));

    // The answer's start while the preload's runs: the same start.
    const Running answer = start(m_world->calls().initEngine());
    // Gives the answer's start a chance to run on; it must still be pending, because the start it
    // shares is held.
    QCoreApplication::processEvents();
    QVERIFY(!*answer.done);
    rtc.releaseHeld(u"initialize"_s);
    QVERIFY(m_world->settle([&] { return *answer.done; }));
    QCOMPARE(*answer.failure, std::nullopt);
    // The preload finishes on its own after the release, so its line is waited for. The count
    // would pass 1 if the answer had made a start of its own.
    QVERIFY(m_world->settle(
        [&] { return m_world->log.lines().count(u"[CallService] Engine pre-initialized"_s) == 1; }));

    QCOMPARE(rtc.engines().size(), 1);
    // Each step was made once and in this order. A second start would repeat some of them or add
    // an engine.
    QCOMPARE(rtc.calls(u"engine-1"_s),
             (QStringList{u"createEngine()"_s, u"initialize(\"fake-agora-app\",\"communication\")"_s,
                          u"registerEventHandler()"_s, u"enableAudio()"_s}));
    // With a second handler registered every engine event would be handled twice.
    QCOMPARE(rtc.lastEngine()->handlerCount(), 1);
    // Started, so the next caller finds the engine.
    QVERIFY(run(m_world->calls().initEngine()).done);
    QCOMPARE(rtc.engines().size(), 1);
    QCOMPARE(m_world->log.lines().count(u"[CallService] Engine pre-initialized"_s), 1);
}

void CallMediaTest::failedEngineStartLeavesNoEngine_data() {
    QTest::addColumn<QString>("appId");
    // Names the operation the fake refuses; empty when the start fails without its help.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("engineMade");
    // The missing app id is noticed before an engine is created, so there is nothing to release.
    // The other two rows fail on an engine that exists.
    QTest::newRow("no app id") << u""_s << QString() << u"App ID not configured"_s << false;
    QTest::newRow("initialize refused")
        << u"fake-agora-app"_s << u"initialize"_s << u"bundle did not load"_s << true;
    QTest::newRow("enableAudio refused")
        << u"fake-agora-app"_s << u"enableAudio"_s << u"bundle did not load"_s << true;
}

void CallMediaTest::failedEngineStartLeavesNoEngine() {
    QFETCH(QString, appId);
    QFETCH(QString, refused);
    QFETCH(QString, failure);
    QFETCH(bool, engineMade);
    testing::FakeRtcHub& rtc = m_world->rtc;
    app::CallService& calls = m_world->calls();
    m_world->serviceCalls().config = QJsonObject{{u"enabled"_s, true}, {u"app_id"_s, appId}};
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    if (!refused.isEmpty())
        rtc.refuseNext(refused, rtc::RtcErrorCode::notInitialized, failure);

    const Ran first = run(calls.initEngineWithWebRetry());
    QCOMPARE(first.failure, std::optional<QString>(failure));
    // The refusal covers one operation only, so a second attempt would have succeeded. The
    // reported failure and the single engine show that none was made.
    QCOMPARE(rtc.engines().size(), engineMade ? 1 : 0);
    if (engineMade)
        QVERIFY(rtc.lastEngine()->isReleased());
    // No engine is left to show or to join with.
    std::unique_ptr<QWidget> view(calls.getLocalView());
    // The cast gives null for a missing widget as well as for one of another kind, so either
    // passes as long as no video view is returned.
    QVERIFY(!qobject_cast<rtc::RtcVideoView*>(view.get()));
    // The join reports the missing engine and does not start one by itself.
    QCOMPARE(run(calls.joinAgoraChannel(app::CallType::video, u"c"_s, u"t"_s, 1)).failure,
             std::optional<QString>(u"engine not initialized"_s));

    // The next start begins afresh.
    m_world->serviceCalls().config = QJsonObject{{u"enabled"_s, true}, {u"app_id"_s, u"fake-agora-app"_s}};
    QVERIFY(m_world->loadConfig());
    QCOMPARE(run(calls.initEngine()).failure, std::nullopt);
    // The failed engine still counts in the fake's list, which makes two where one had been
    // created and one where the app id was missing.
    QCOMPARE(rtc.engines().size(), engineMade ? 2 : 1);
    QVERIFY(rtc.lastEngine()->isInitialized());
    QCOMPARE(rtc.lastEngine()->handlerCount(), 1);
}

void CallMediaTest::agoraJoin_data() {
    QTest::addColumn<QString>("callType");
    QTest::addColumn<int>("agoraUid");
    // The uid that reaches the library, which may differ from the one in the service's reply.
    QTest::addColumn<int>("joinedUid");
    QTest::addColumn<QString>("options");
    // Compared as text, so the order of the keys matters: they stand in alphabetical order. A
    // voice call leaves out the two video keys.
    const QString voice =
        u"{\"autoSubscribeAudio\":true,\"clientRole\":\"broadcaster\",\"publishMicrophoneTrack\":true}"_s;
    const QString video =
        u"{\"autoSubscribeAudio\":true,\"autoSubscribeVideo\":true,\"clientRole\":\"broadcaster\","
        u"\"publishCameraTrack\":true,\"publishMicrophoneTrack\":true}"_s;
    QTest::newRow("voice, the given uid") << u"voice"_s << 30001 << 30001 << voice;
    QTest::newRow("video, the given uid") << u"video"_s << 30001 << 30001 << video;
    QTest::newRow("uid 1 is kept") << u"voice"_s << 1 << 1 << voice;
    QTest::newRow("uid 0: the library picks") << u"video"_s << 0 << 0 << video;
    // A negative uid is turned into 0, which asks the library to choose one.
    QTest::newRow("a negative uid: the library picks") << u"voice"_s << -3 << 0 << voice;
}

// With the values the double handed out; the scripted peer's join then connects the call.
void CallMediaTest::agoraJoin() {
    QFETCH(QString, callType);
    QFETCH(int, agoraUid);
    QFETCH(int, joinedUid);
    QFETCH(QString, options);
    m_world->useProvider(u"agora"_s);
    m_world->serviceCalls().mediaKeys.insert(u"agora_uid"_s, agoraUid);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(callType));
    app::CallService& calls = m_world->calls();
    // A copy, so that the values handed to the join stay those of the placed call even if the
    // state moves on.
    const app::CallInfo info = *calls.state().callInfo;
    QCOMPARE(info.rtcProvider, u"agora"_s);
    const QJsonObject& reply = m_world->lastReply;
    QVERIFY(run(calls.initEngine()).done);
    const Ran joined =
        run(calls.joinAgoraChannel(info.callType, info.channelName, replyText(reply, u"token"_s),
                                   app::replyIntValue(reply.value(u"agora_uid"_s))));
    QCOMPARE(joined.failure, std::nullopt);
    // For agora_uid -3 the recorded call starts joinChannel("rtc-token-1-30001","call_1",0, so the
    // token still names Ann while the uid has become 0.
    QCOMPARE(m_world->rtc.calls(u"engine-1"_s, {u"joinChannel"_s}),
             QStringList{u"joinChannel(\"rtc-token-1-30001\",\"call_1\","_s + QString::number(joinedUid) +
                         u","_s + options + u")"_s});

    FakeRtcPeer bo(m_world->rtc, FakeRtcPeer::Form::channel, u"call_1"_s, CallWorld::kBo, kBoIdentity);
    bo.run(Step::join);
    // The peer's join does not change the state at once; the step of zero below runs what has
    // become due and connects the call.
    QCOMPARE(calls.state().state, app::CallState::outgoing);
    m_world->advance(0ms);
    QCOMPARE(calls.state().state, app::CallState::connected);
    QCOMPARE(calls.state().callInfo->remoteUid, std::optional<qint64>(CallWorld::kBo));
    QCOMPARE(m_world->connected, 1);
    QVERIFY(m_world->log.lines().contains(
        u"[CallService] Mark call connected source=agora_user_joined callId=1 remoteUid=30002"_s));
    // The heartbeat travels over real HTTP, so its arrival is polled for instead of being checked
    // at once.
    QTRY_COMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 1);
    // The remote view is the peer's uid in the call's channel.
    std::unique_ptr<QWidget> view(calls.getRemoteView());
    auto* remote = qobject_cast<rtc::RtcVideoView*>(view.get());
    QVERIFY(remote);
    // The label joins the peer's uid and the channel, which shows that the view belongs to this
    // call and to Bo.
    QCOMPARE(remote->trackLabel(), u"30002@call_1"_s);
}

void CallMediaTest::remoteVideoState_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("callType");
    QTest::addColumn<QList<int>>("states");
    // The flag after the last state of the row has been sent.
    QTest::addColumn<bool>("remoteVideo");
    using S = rtc::RemoteVideoState;
    QTest::newRow("connecting: starting")
        << int(Connecting) << u"video"_s << QList<int>{int(S::starting)} << true;
    QTest::newRow("connecting: decoding")
        << int(Connecting) << u"video"_s << QList<int>{int(S::decoding)} << true;
    // Decoding comes first so that the flag is on before the state under test turns it off; the
    // frozen row does the same.
    QTest::newRow("connected: decoding, then stopped")
        << int(Connected) << u"video"_s << QList<int>{int(S::decoding), int(S::stopped)} << false;
    QTest::newRow("connected: stopped, then decoding")
        << int(Connected) << u"video"_s << QList<int>{int(S::stopped), int(S::decoding)} << true;
    QTest::newRow("connected: frozen")
        << int(Connected) << u"video"_s << QList<int>{int(S::decoding), int(S::frozen)} << false;
    QTest::newRow("connected: failed, voice call")
        << int(Connected) << u"voice"_s << QList<int>{int(S::failed)} << false;
    // Each outgoing row sends the state that would flip the flag if it counted: decoding where a
    // video call has it off, stopped where a voice call has it on.
    QTest::newRow("outgoing: decoding changes nothing")
        << int(Outgoing) << u"video"_s << QList<int>{int(S::decoding)} << false;
    QTest::newRow("outgoing: stopped changes nothing")
        << int(Outgoing) << u"voice"_s << QList<int>{int(S::stopped)} << true;
}

void CallMediaTest::remoteVideoState() {
    QFETCH(int, phase);
    QFETCH(QString, callType);
    QFETCH(QList<int>, states);
    QFETCH(bool, remoteVideo);
    m_world->useProvider(u"agora"_s);
    QVERIFY(m_world->loadConfig());
    app::CallService& calls = m_world->calls();
    // Connecting is reached on the answering side, by a call from Bo; the other phases begin with
    // a call that Ann places.
    QVERIFY(phase == Connecting ? m_world->answer(callType) : m_world->placeOutgoing(callType));
    if (phase == Connected)
        calls.markCallConnected(u"call_accepted_ws"_s);
    // The engine's handler is registered during this start, so the states can only be sent
    // afterwards.
    QVERIFY(run(calls.initEngine()).done);
    for (const int state : states)
        m_world->rtc.lastEngine()->sendRemoteVideoState(CallWorld::kBo, rtc::RemoteVideoState(state));
    QCOMPARE(calls.state().isRemoteVideoEnabled, remoteVideo);
    QVERIFY(m_world->log.contains(u"[Agora] Remote video state: uid=30002"));
}

void CallMediaTest::agoraEndings_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("reason");  // empty: the call goes on
    // Whether an event ends the call depends on the phase. The peer going offline ends a connected
    // call but not an outgoing one, and a failed connection ends it while connecting or connected.
    // Reconnecting leaves a connected call running.
    QTest::newRow("user offline while connected") << int(Connected) << u"offline"_s << u"remote_hangup"_s;
    QTest::newRow("user offline while outgoing") << int(Outgoing) << u"offline"_s << QString();
    QTest::newRow("failed while connecting") << int(Connecting) << u"failed"_s << u"network_error"_s;
    QTest::newRow("failed while connected") << int(Connected) << u"failed"_s << u"network_error"_s;
    QTest::newRow("disconnected while connected")
        << int(Connected) << u"disconnected"_s << u"network_error"_s;
    QTest::newRow("failed while outgoing") << int(Outgoing) << u"failed"_s << QString();
    QTest::newRow("reconnecting while connected") << int(Connected) << u"reconnecting"_s << QString();
}

void CallMediaTest::agoraEndings() {
    QFETCH(int, phase);
    QFETCH(QString, event);
    QFETCH(QString, reason);
    m_world->useProvider(u"agora"_s);
    QVERIFY(m_world->loadConfig());
    app::CallService& calls = m_world->calls();
    QVERIFY(phase == Connecting ? m_world->answer() : m_world->placeOutgoing());
    if (phase == Connected)
        calls.markCallConnected(u"call_accepted_ws"_s);
    // Taken before the event, so that the rows in which the call goes on have something to compare
    // with.
    const app::CallState before = calls.state().state;
    QVERIFY(run(calls.initEngine()).done);
    testing::FakeRtcEngine& engine = *m_world->rtc.lastEngine();
    if (event == u"offline"_s)
        engine.sendUserOffline(CallWorld::kBo);
    else if (event == u"failed"_s)
        engine.sendConnectionState(rtc::ConnectionState::failed, u"NETWORK_ERROR"_s);
    else if (event == u"disconnected"_s)
        engine.sendConnectionState(rtc::ConnectionState::disconnected, u"NETWORK_ERROR"_s);
    else
        engine.sendConnectionState(rtc::ConnectionState::reconnecting, u"INTERRUPTED"_s);

    if (reason.isEmpty()) {
        QCOMPARE(calls.state().state, before);
        QVERIFY(m_world->ended.isEmpty());
        // A step of zero lets an end request that is already due go out, so that counting none
        // means something.
        m_world->advance(0ms);
        QCOMPARE(m_world->requests(u"/call/end"_s).size(), 0);
        return;
    }
    QCOMPARE(m_world->ended, QStringList{reason});
    // Equal to a default state: no call, flag or message of the ended call is left behind.
    QCOMPARE(calls.state(), app::CallServiceState{});
    // The state is already reset while the report to the service is still on its way, hence the
    // wait.
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/end"_s)[0], (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, reason}}));
    // The line belongs to a lost connection and must be missing when the peer hung up.
    QCOMPARE(m_world->log.lines().contains(u"[Agora] Network disconnected during call, ending call"_s),
             reason == u"network_error"_s);
    // The media leave ran on the engine.
    QVERIFY(m_world->settle([&] { return engine.isReleased(); }));
}

void CallMediaTest::errorEvent_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("shown");
    QTest::newRow("idle") << int(Idle) << false;
    QTest::newRow("outgoing") << int(Outgoing) << true;
    QTest::newRow("connected") << int(Connected) << true;
}

void CallMediaTest::errorEvent() {
    QFETCH(int, phase);
    QFETCH(bool, shown);
    m_world->useProvider(u"agora"_s);
    QVERIFY(m_world->loadConfig());
    app::CallService& calls = m_world->calls();
    // The idle row starts the engine without any call, to see what an error does when there is
    // none to attach it to.
    if (phase != Idle)
        QVERIFY(m_world->placeOutgoing());
    if (phase == Connected)
        calls.markCallConnected(u"call_accepted_ws"_s);
    QVERIFY(run(calls.initEngine()).done);
    m_world->rtc.lastEngine()->sendError(110, u"network error: token refused"_s);
    // An error sets a message on a call in progress but does not end it: the state below stays
    // that of the phase. While idle no message is kept.
    QCOMPARE(calls.state().errorMessage,
             shown ? std::optional<QString>(u"network error: token refused"_s) : std::nullopt);
    QCOMPARE(calls.state().state, phase == Idle       ? app::CallState::idle
                                  : phase == Outgoing ? app::CallState::outgoing
                                                      : app::CallState::connected);
    // The error is logged in every phase, also where nothing is shown.
    QVERIFY(m_world->log.contains(u"[Agora] Error: 110"));
}

void CallMediaTest::tokenEventsReachTheHandler() {
    m_world->useProvider(u"agora"_s);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing());
    app::CallService& calls = m_world->calls();
    QVERIFY(run(calls.initEngine()).done);
    // The join gives the handler the channel name that the two log lines below repeat.
    QVERIFY(
        run(calls.joinAgoraChannel(app::CallType::voice, u"call_1"_s, u"rtc-token-1-30001"_s, 30001)).done);
    testing::FakeRtcEngine& engine = *m_world->rtc.lastEngine();
    engine.sendTokenWillExpire(u"rtc-token-1-30001"_s);
    engine.sendRequestToken();
    // The line names the channel and not the token it was sent with; cleanup() would fail on the
    // token's text.
    QVERIFY(m_world->log.lines().contains(u"[Agora] Token will expire: channel=call_1"_s));
    QVERIFY(m_world->log.lines().contains(u"[Agora] Token requested: channel=call_1"_s));
    QCOMPARE(calls.state().state, app::CallState::outgoing);
    QVERIFY(run(engine.renewToken(u"rtc-token-renewed"_s)).done);
    // The renewal made by the test is the only one recorded, so the two events were logged without
    // renewing anything.
    QCOMPARE(m_world->rtc.calls(u"engine-1"_s, {u"renewToken"_s}),
             QStringList{u"renewToken(\"rtc-token-renewed\")"_s});
}

#include "moc_tst_call_media.cpp"
