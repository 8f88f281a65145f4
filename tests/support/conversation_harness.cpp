/*
 * Runs the chat client against the service double inside the test process. start() seeds three
 * users, three chats and their messages, signs Alice in through a fresh container, then clears the
 * logs so a test sees what it caused itself. Pages are shown in one shared window, either through
 * the router or embedded directly, and page() finds whichever is there. Platform channels are
 * answered by handlers that read the harness's fields when a call comes in, so answers can change
 * mid-test. Service replacements are different: signIn() reads those choices once, so they must be
 * made before start().
 */
#include "tests/support/conversation_harness.h"
#include "tests/support/signed_in_client.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/realtime/connectivity_monitor.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/theme/brightness.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_video_recorder_launcher.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "app/features/chat/services/voice_record_service.h"
#include "app/shared/utils/camera_capture.h"
#include "app/shared/views/global_haptics.h"
#include "engine/method_channel.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"
#include "tests/support/conversation_media_doubles.h"
#include "tests/support/fake_chat_details.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/fake_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_video.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace zuvaro;

namespace {

// The 64-bit type matters to the users of this constant: 30 * kDayMs is 2,592,000,000, more than a
// 32-bit int can hold.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// The call controller of a test that needs a placed call and no media.
class PlacingCallService final : public app::CallService {
public:
    // The base gets its usual services from the same container, so everything but startCall()
    // keeps its inherited behaviour.
    PlacingCallService(ProviderContainer& container,
                       std::shared_ptr<QList<ConversationHarness::PlacedCall>> log)
        : app::CallService(container.read(app::apiClientProvider),
                           container.read(app::webSocketServiceProvider),
                           container.read(app::desktopNotificationServiceProvider),
                           container.read(app::keepAwakeProvider), container.read(app::rtcFactoryProvider))
        , m_log(std::move(log)) {}

    // Logs the arguments and reports success without calling the base, so no call is set up. The
    // call type is stored as a plain int.
    QCoro::Task<bool> startCall(std::optional<QString> peerAvatar, QString peerName, QString peerUserId,
                                app::CallType callType) override {
        m_log->append({peerAvatar, peerName, peerUserId, int(callType)});
        co_return true;
    }

private:
    // Shared with the harness, so the log can still be read after the container has destroyed this
    // service.
    std::shared_ptr<QList<ConversationHarness::PlacedCall>> m_log;
};

// The camera recorder of a test: answers at once with a chosen recording.
class AnsweringRecorderLauncher final : public app::ChatVideoRecorderLauncher {
public:
    AnsweringRecorderLauncher(ProviderContainer& container, std::optional<app::RecordedVideo> recording,
                              std::shared_ptr<int> requests)
        : app::ChatVideoRecorderLauncher(container)
        , m_recording(std::move(recording))
        , m_requests(std::move(requests)) {}

    // The length limit is ignored. The request is counted even when m_recording is empty, in which
    // case the caller gets no video.
    QCoro::Task<std::optional<app::RecordedVideo>> recordVideo(std::chrono::seconds) override {
        ++*m_requests;
        co_return m_recording;
    }

private:
    std::optional<app::RecordedVideo> m_recording;
    std::shared_ptr<int> m_requests;
};

// The machine's network: always online here.
class OnlineConnectivity final : public app::ConnectivityMonitor {
public:
    QCoro::Task<QStringList> checkConnectivity() override {
        const QStringList results{u"wifi"_s};
        co_return results;
    }
};

// One monitor for the whole process: the offline queue is given its address, so it has to outlive
// every harness and container.
OnlineConnectivity& connectivity() {
    static OnlineConnectivity monitor;
    return monitor;
}

// UTC with milliseconds, so 0 becomes 1970-01-01T00:00:00.000Z.
QString isoAt(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Knows the three seeded users only: an id other than Alice's or Bob's is described as Carol.
// Members of seedGroupWithMembers() are therefore built by hand there.
QJsonObject member(qint64 userId, int role, bool online = false) {
    return QJsonObject{{u"user_id"_s, QString::number(userId)},
                       {u"username"_s, userId == ConversationHarness::kAlice ? u"alice"_s
                                       : userId == ConversationHarness::kBob ? u"bob"_s
                                                                             : u"carol"_s},
                       {u"nickname"_s, userId == ConversationHarness::kAlice ? u"Alice"_s
                                       : userId == ConversationHarness::kBob ? u"Bob"_s
                                                                             : u"Carol"_s},
                       {u"role"_s, role},
                       {u"is_online"_s, online}};
}

QString nameOf(qint64 userId) {
    return userId == ConversationHarness::kAlice ? u"Alice"_s
           : userId == ConversationHarness::kBob ? u"Bob"_s
                                                 : u"Carol"_s;
}

// Each call draws a new msg_id, so two messages with the same words stay distinct. A caller that
// needs the id reads it from the returned object before passing that on.
QJsonObject text(qint64 sender, const QString& body, qint64 atMs) {
    return QJsonObject{{u"msg_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {u"sender_id"_s, QString::number(sender)},
                       {u"sender_name"_s, nameOf(sender)},
                       {u"type"_s, 1},
                       {u"content"_s, QJsonObject{{u"text"_s, body}}},
                       {u"status"_s, 2},
                       {u"created_at"_s, isoAt(atMs)}};
}

}  // namespace

ConversationHarness::ConversationHarness() = default;

// Tears down from the outside in: page, window and look first, then the container they were built
// on, then the channel handlers. The page holds a reference to the container, so the reverse order
// would leave it dangling.
ConversationHarness::~ConversationHarness() {
    dropPage();
    // Just forgets the pointer; the view is a child of the window and is destroyed with it on the
    // next line.
    m_routerView.clear();
    m_window.reset();
    m_appearance.reset();
    // Queued events may still reach for the container, so they run while it exists. Several rounds
    // are needed because handling one event can post another.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The exists() check keeps teardown from building an endpoint manager merely to destroy it.
    // One that does exist gets up to 5 seconds to finish its initialization before the container
    // goes.
    if (m_container && m_container->exists(app::endpointManagerProvider)) {
        api::EndpointManager& endpoints = m_container->read(app::endpointManagerProvider);
        QTest::qWaitFor([&endpoints] { return endpoints.isInitialized(); }, 5000);
    }
    m_container.reset();
    // Channels are found by name and not owned by the harness, and most of these handlers capture
    // `this`. An empty handler takes them out before the object they point to is gone.
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    engine::MethodChannel(u"pasteboard"_s).setMethodCallHandler({});
    // The three optional channels are reset only if this harness installed a handler on them.
    if (m_filePickerInstalled)
        engine::MethodChannel(u"file_selector"_s).setMethodCallHandler({});
    if (m_launcherInstalled)
        engine::MethodChannel(u"url_launcher"_s).setMethodCallHandler({});
    if (m_shareInstalled)
        engine::MethodChannel(u"share"_s).setMethodCallHandler({});
    // The cache is reached through a static call, not through the container, so dropping the
    // container does not empty it. Without this the next harness could start with messages of this
    // one.
    app::MessageMemoryWindowCache::clear();
}

// The order matters: settings and channel handlers are in place and the data is seeded before
// signIn(), because the client begins to read them there. Returns false at the first step that
// fails; the harness is then not usable for a test.
bool ConversationHarness::start(const QJsonObject& settingsChanges) {
    if (!env.start()) {
        qWarning("harness: the double did not start");
        return false;
    }
    // The double takes its message time from the virtual clock, so messages sent during a test
    // line up with the seeded ones, which are dated from the same clock.
    testing::setMessageClock(env.service, [this] { return env.clock.now().toUtcDateTime(); });
    QJsonObject document = testing::settingsDocument(env.service);
    // Replaces whole top-level keys. A nested object in settingsChanges takes the place of the
    // served one and is not merged into it.
    for (auto it = settingsChanges.begin(); it != settingsChanges.end(); ++it) {
        document.insert(it.key(), it.value());
    }
    testing::setSettingsDocument(env.service, document);
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    engine::MethodChannel(u"pasteboard"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // Counts every call on the channel, including one that is then answered as not
            // implemented.
            ++m_pasteboardCalls;
            if (call.method == u"image") {
                // With no image set the answer is a success carrying an undefined value, not an
                // error.
                const QCborValue image = m_pasteboardImage ? QCborValue(*m_pasteboardImage) : QCborValue();
                co_return engine::MethodResult::success(image);
            }
            if (call.method == u"files") {
                co_return engine::MethodResult::success(QCborArray::fromStringList(m_pasteboardFiles));
            }
            co_return engine::MethodResult::notImplemented();
        });
    auto opened = storage::IsarDatabase::open(env.dir.filePath(u"default.isar"_s));
    if (!opened) {
        qWarning("harness: the local database did not open");
        return false;
    }
    if (!seed()) {
        return false;
    }
    if (!signIn(std::move(opened).value())) {
        return false;
    }
    app::OfflineMessageQueue& offline = m_container->read(app::offlineMessageQueueProvider);
    // The monitor goes in before initialize(), so the queue does not start on the machine's real
    // network state. The account is set once initialization has finished.
    offline.setConnectivityMonitor(&connectivity());
    QCoro::waitFor(offline.initialize());
    offline.setAccountId(uuidOf(kAlice));
    const app::GlobalHaptics& haptics = m_haptics.global;
    // The haptics counters are running totals, so their values are kept here as a baseline. If the
    // selection count stands at 7 now and at 9 later, selectionTicks() returns 2.
    m_selectionStart = haptics.selectionCount();
    m_lightStart = haptics.lightCount();
    m_mediumStart = haptics.mediumCount();
    // Drops the traffic of the sign-in and the first loads, so that later checks on requests and
    // frames do not count it.
    env.service.clearRequests();
    env.service.realtime().clearLog();
    return true;
}

// Stores a message and returns its row id in the double, while the label maps to the msg_id. An
// empty label stores the message without a name to look it up by.
qint64 ConversationHarness::addMessage(qint64 chatId, const QString& label, QJsonObject message) {
    // Read before the move below, which leaves `message` without its contents.
    const QString msgId = message.value(u"msg_id"_s).toString();
    const qint64 id = env.service.addMessage(chatId, std::move(message));
    if (!label.isEmpty()) {
        m_labels.insert(label, msgId);
    }
    return id;
}

// Fills the double with a private chat, a group and a channel. Rows get their seq in the order
// they are added, so within each chat messages are added by rising time; a new one belongs at its
// place in time, not simply at the end.
bool ConversationHarness::seed() {
    for (const qint64 id : {kAlice, kBob, kCarol}) {
        const QString username = id == kAlice ? u"alice"_s : id == kBob ? u"bob"_s : u"carol"_s;
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, uuidOf(id)},
                                        {u"username"_s, username},
                                        {u"nickname"_s, nameOf(id)},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
    }
    // Thirty days back, well before the earliest message seeded below.
    const qint64 created = env.clock.now().millisecondsSinceEpoch() - 30 * kDayMs;
    const qint64 privateChat = env.service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"created_at"_s, isoAt(created)},
        {u"members"_s, QJsonArray{member(kAlice, 1, true), member(kBob, 1, true)}},
    });
    // Alice has the highest role number here and the lowest in the channel below, so a test can
    // compare a page under both. Forwarding is off and anonymous posting on in this chat alone.
    const qint64 groupChat = env.service.addChat(QJsonObject{
        {u"type"_s, 2},
        {u"name"_s, u"Weekend hikers"_s},
        {u"created_at"_s, isoAt(created)},
        {u"allow_anonymous"_s, true},
        {u"allow_forward"_s, false},
        {u"members"_s, QJsonArray{member(kAlice, 3, true), member(kBob, 2), member(kCarol, 1)}},
    });
    const qint64 channelChat = env.service.addChat(QJsonObject{
        {u"type"_s, 3},
        {u"name"_s, u"Trail news"_s},
        {u"created_at"_s, isoAt(created)},
        {u"members"_s, QJsonArray{member(kBob, 3), member(kAlice, 1, true), member(kCarol, 1)}},
    });
    // addChat() must give a positive id. Stopping here keeps the messages from being added to a
    // chat that does not exist.
    if (privateChat <= 0 || groupChat <= 0 || channelChat <= 0) {
        qWarning("harness: the chats were not stored");
        return false;
    }
    m_privateChat = QString::number(privateChat);
    m_groupChat = QString::number(groupChat);
    m_channelChat = QString::number(channelChat);

    // Two days: yesterday 09:00 onwards, and today from 08:00 (the clock's day starts at 00:00).
    const qint64 today =
        env.clock.now().millisecondsSinceEpoch() - env.clock.now().millisecondsSinceEpoch() % kDayMs;
    // `today` is the clock's time cut down to UTC midnight. With the clock on 10 March, dayOne is
    // 9 March 09:00 and dayTwo is 10 March 08:00, before the shift below.
    const qint64 dayOne = today - kDayMs + 9 * 3600 * 1000;
    const qint64 dayTwo = today + 8 * 3600 * 1000;
    // Kept without the shift, so it lies one day after the first seeded message;
    // seedOlderHistory() counts back from it with that in mind.
    m_dayOneMs = dayOne;
    // The clock stands at 00:00 of "today" unless a test moves it; keep every message in the
    // past of the clock by putting "today" one day back.
    const qint64 shift = kDayMs;
    // Continuing the example, d1 is 8 March 09:00 and d2 is 9 March 08:00. The latest seeded
    // message, c_2 at d2 plus two hours, is then 9 March 10:00, still behind a clock at midnight
    // of the 10th.
    const qint64 d1 = dayOne - shift;
    const qint64 d2 = dayTwo - shift;

    QJsonObject dayOneBob = text(kBob, u"Are we still on for Saturday?"_s, d1);
    // Taken now because the reply further down quotes this message. That makes the quote reach
    // across the day boundary.
    const QString quotedMsgId = dayOneBob.value(u"msg_id").toString();
    addMessage(privateChat, u"p_day1_bob"_s, dayOneBob);
    addMessage(privateChat, u"p_day1_alice"_s,
               text(kAlice, u"Yes! Meet at the trailhead at nine."_s, d1 + 60'000));
    QJsonObject system{
        {u"msg_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {u"sender_id"_s, u"0"_s},
        {u"sender_name"_s, u""_s},
        {u"type"_s, 99},
        {u"content"_s, QJsonObject{{u"text"_s, u"Messages in this chat are end-to-end encrypted"_s}}},
        {u"status"_s, 2},
        {u"created_at"_s, isoAt(d2)}};
    addMessage(privateChat, u"p_day2_system"_s, system);
    // One id shared by the three images, which is what marks them as a single album. They are sent
    // one second apart, at 08:01:01, 08:01:02 and 08:01:03 of the second day.
    const QString album = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int i = 1; i <= 3; ++i) {
        const QString url = env.service.mediaBaseUrl().toString() + u"/trail_%1.png"_s.arg(i);
        QJsonObject image{
            {u"msg_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {u"sender_id"_s, QString::number(kBob)},
            {u"sender_name"_s, u"Bob"_s},
            {u"type"_s, 2},
            {u"content"_s, QJsonObject{{u"text"_s, u""_s},
                                       {u"media"_s, QJsonObject{{u"url"_s, url},
                                                                {u"width"_s, 640},
                                                                {u"height"_s, 480},
                                                                {u"size"_s, 2048},
                                                                {u"mime_type"_s, u"image/png"_s},
                                                                {u"media_group_id"_s, album}}}}},
            {u"status"_s, 2},
            {u"created_at"_s, isoAt(d2 + 60'000 + i * 1000)}};
        addMessage(privateChat, u"p_album_%1"_s.arg(i), image);
    }
    // The row keeps its text next to the revoked flags, so a test can tell whether the page holds
    // that text back.
    QJsonObject revoked = text(kBob, u"wrong chat, sorry"_s, d2 + 120'000);
    revoked.insert(u"is_revoked"_s, true);
    revoked.insert(u"revoked_by"_s, QString::number(kBob));
    addMessage(privateChat, u"p_revoked"_s, revoked);
    // Marked to burn 10 seconds after it is read, a span that advance() can cross without real
    // waiting.
    QJsonObject burn = text(kBob, u"The gate code is 4471"_s, d2 + 180'000);
    burn.insert(u"burn_after_read"_s, true);
    burn.insert(u"burn_after_seconds"_s, 10);
    addMessage(privateChat, u"p_burn"_s, burn);
    QJsonObject reply = text(kAlice, u"Saturday it is, bring water."_s, d2 + 240'000);
    reply.insert(u"reply_to"_s, quotedMsgId);
    addMessage(privateChat, u"p_reply"_s, reply);
    addMessage(privateChat, u"p_last"_s, text(kBob, u"See you there!"_s, d2 + 300'000));

    // The group's and the channel's messages use the same two days as the private chat, one and
    // two hours later, so every chat has a day boundary in its history.
    addMessage(groupChat, u"g_1"_s, text(kBob, u"Route for Sunday: ridge loop"_s, d1 + 3'600'000));
    addMessage(groupChat, u"g_2"_s, text(kCarol, u"I'll bring snacks"_s, d2 + 3'600'000));
    addMessage(groupChat, u"g_3"_s, text(kAlice, u"Great, see you all"_s, d2 + 3'660'000));
    addMessage(channelChat, u"c_1"_s, text(kBob, u"Trail 4 is closed this week"_s, d1 + 7'200'000));
    addMessage(channelChat, u"c_2"_s, text(kBob, u"Trail 4 reopened"_s, d2 + 7'200'000));
    return true;
}

// Puts `count` messages in front of the seeded private chat, one minute apart and alternating
// between Bob and Alice. Label older_1 is the oldest. Needs the chat id that seed() sets, so it
// belongs after start().
void ConversationHarness::seedOlderHistory(int count) {
    const qint64 chatId = m_privateChat.toLongLong();
    // Older rows get lower seqs: take the seeded rows out, add the older ones, put them back.
    QList<QJsonObject> seeded = env.service.store().messages(chatId);
    // Works on the copy taken above, so removing rows from the store does not disturb the loop.
    for (const QJsonObject& row : std::as_const(seeded)) {
        env.service.store().removeMessage(row.value(u"id").toInteger());
    }
    // m_dayOneMs is a day later than the first seeded message, so this start is exactly one day
    // before it. At one message a minute, up to 1440 older messages fit; the 1440th falls one
    // minute before the first seeded one.
    const qint64 start = m_dayOneMs - 2 * kDayMs;
    for (int i = 0; i < count; ++i) {
        QJsonObject older = text(i % 2 ? kAlice : kBob, u"Older message %1"_s.arg(i + 1), start + i * 60'000);
        m_labels.insert(u"older_%1"_s.arg(i + 1), older.value(u"msg_id"_s).toString());
        env.service.addMessage(chatId, older);
    }
    for (QJsonObject row : std::as_const(seeded)) {
        // Without these three fields the double numbers the row anew, behind the older messages.
        // The msg_id stays, so labels and quotes still resolve, but a row id noted earlier no
        // longer fits.
        row.remove(u"id"_s);
        row.remove(u"seq"_s);
        row.remove(u"chat_id"_s);
        env.service.addMessage(chatId, row);
    }
}

// Builds the container, swaps in the doubles that were asked for and signs Alice in. Every
// override comes before the first read of a provider, since a service built earlier would be the
// real one.
bool ConversationHarness::signIn(std::unique_ptr<storage::IsarDatabase> database) {
    m_preferencesFile = env.dir.filePath(u"client.ini"_s);
    m_container = testing::clientContainer(env.service, m_preferencesFile);
    ProviderContainer& container = *m_container;
    if (m_placeCalls) {
        // The factory captures the shared log and not `this`, so it does not depend on the
        // harness's own fields when the container runs it.
        container.overrideProvider(app::callServiceProvider, [log = m_placedCalls](ProviderContainer& c) {
            return std::make_unique<PlacingCallService>(c, log);
        });
    }
    if (m_recordingDouble) {
        std::optional<app::RecordedVideo> recording;
        // With the double wanted but no recording chosen, `recording` stays empty and the launcher
        // answers with no video.
        if (m_recording)
            recording = app::RecordedVideo{std::get<0>(*m_recording), std::get<1>(*m_recording),
                                           std::get<2>(*m_recording)};
        container.overrideProvider(app::chatVideoRecorderLauncherProvider,
                                   [recording, requests = m_recordingRequests](ProviderContainer& c) {
                                       return std::make_unique<AnsweringRecorderLauncher>(c, recording,
                                                                                          requests);
                                   });
    }
    // voiceRecorder() and cameraCapture() cast to the types installed here and depend on this
    // branch having run.
    if (m_mediaDoubles) {
        const QString voiceFolder = env.dir.filePath(u"voice"_s);
        container.overrideProvider(app::voiceRecordProvider, [voiceFolder](ProviderContainer&) {
            return std::make_unique<testing::VoiceRecorderDouble>(voiceFolder);
        });
        container.overrideProvider(app::cameraCaptureProvider, [](ProviderContainer& c) {
            return std::make_unique<testing::CameraCaptureDouble>(c);
        });
    }
    // The container takes the database, as the app's start-up hands it over.
    container.read(app::isarServiceProvider).setIsar(std::move(database));
    // The settings are read once the user is in, as the app's start does.
    if (!testing::signInClient(env, container, kAlice, u"alice"_s,
                               [&container] { container.read(app::systemSettingsProvider); })) {
        return false;
    }
    // Read for its effect: this builds the chat list notifier now, so its work falls within the
    // sign-in and not in the middle of a test.
    container.read(app::chatListProvider);
    // Waits for the settings to finish loading and returns false if they are still loading when
    // the time runs out.
    return settle([&container] { return !container.read(app::systemSettingsProvider).state().isLoading(); });
}

// Chat ids are strings in the harness and numbers in the double. A string that is not a number
// converts to 0.
void ConversationHarness::setChatDetails(const QString& chatId, const QJsonObject& details, qint64 viewer) {
    testing::setChatDetailsFor(env.service, chatId.toLongLong(), viewer, details);
}

// Reads the ids from the client's preferences, under Alice's uuid and the chat, so it shows what
// was stored and not what a page holds in memory. With nothing stored the list is empty.
QStringList ConversationHarness::deletedMessageIds(const QString& chatId) {
    zuvaro::app::DeletedMessageIdStore store(&m_container->read(zuvaro::app::preferencesProvider),
                                             uuidOf(kAlice), chatId);
    return store.read().value_or(QStringList());
}

// Lays the changes over the document served at the moment, so successive calls add up. A key can
// be replaced this way but not taken out.
void ConversationHarness::serveSettings(const QJsonObject& changes) {
    QJsonObject document = testing::settingsDocument(env.service);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        document.insert(it.key(), it.value());
    }
    testing::setSettingsDocument(env.service, document);
}

// Each pair is nickname first, then username. Alice joins in front with role 3 and the others get
// role 1. Returns the new chat's id, or an empty string if the double did not store it.
QString ConversationHarness::seedGroupWithMembers(const QList<std::pair<QString, QString>>& members,
                                                  const QString& name) {
    QJsonArray list{member(kAlice, 3, true)};
    for (int i = 0; i < members.size(); ++i) {
        // Ids follow the position in `members`, so a test can work out a member's id from its
        // index with the same function.
        const qint64 id = seededMemberId(i);
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, uuidOf(id)},
                                        {u"username"_s, members.at(i).second},
                                        {u"nickname"_s, members.at(i).first},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
        list.append(QJsonObject{{u"user_id"_s, QString::number(id)},
                                {u"username"_s, members.at(i).second},
                                {u"nickname"_s, members.at(i).first},
                                {u"role"_s, 1},
                                {u"is_online"_s, false}});
    }
    const qint64 created = env.clock.now().millisecondsSinceEpoch() - 30 * kDayMs;
    const qint64 chat = env.service.addChat(QJsonObject{
        {u"type"_s, 2}, {u"name"_s, name}, {u"created_at"_s, isoAt(created)}, {u"members"_s, list}});
    return chat > 0 ? QString::number(chat) : QString();
}

QString ConversationHarness::topPageName() {
    return router().topName();
}

void ConversationHarness::popTopPage() {
    router().pop();
    processEvents();
}

app::ChatListNotifier& ConversationHarness::chatList() {
    return m_container->read(app::chatListProvider);
}

// The provider is keyed by chat id, so each chat has its own notifier; reading it builds one that
// is not there yet.
app::MessageListNotifier& ConversationHarness::messageList(const QString& chatId) {
    return m_container->read(app::messageListProvider(chatId));
}

// Creates the window on first use and leaves an existing one alone, so every way of opening a page
// may call it. The look is put on before show(), so the first painting already has it.
void ConversationHarness::ensureWindow() {
    if (m_window) {
        return;
    }
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(u"conversation_harness_window"_s);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_window->resize(kWindowWidth, kWindowHeight);
    if (!m_appearance) {
        m_appearance = std::make_unique<testing::ClientAppearance>(false);
    }
    m_window->show();
    // Waits until the window is really on screen, since painting, and with it a page's first
    // frame, depends on that.
    QTest::qWaitForWindowExposed(m_window.get());
}

router::Router& ConversationHarness::router() {
    return m_container->read(app::appRouterProvider);
}

// Shows whatever the router has at `location`. The result is null if that is not a chat page.
app::ChatDetailPage* ConversationHarness::openByLocation(const QString& location) {
    ensureWindow();
    // page() prefers an embedded page, so one left over would hide the routed page from the
    // caller.
    if (m_embedded) {
        dropPage();
    }
    // The location first: a view made before would build the start page, whose own timers
    // navigate.
    router().go(location);
    if (!m_routerView) {
        auto* view = new router::RouterView(router(), m_window.get());
        // Without animations a change of page is not spread over time, so currentPage() can be
        // used right after the events below.
        view->setAnimationsEnabled(false);
        m_window->layout()->addWidget(view);
        m_routerView = view;
    }
    processEvents();
    return page();
}

// Same as showEmbedded(), followed by a few rounds of events so that the page has begun its work
// on return.
app::ChatDetailPage* ConversationHarness::openEmbedded(const QString& chatId, const QString& name,
                                                       app::ChatType type,
                                                       const std::optional<QString>& avatar) {
    app::ChatDetailPage* page = showEmbedded(chatId, name, type, avatar);
    processEvents();
    return page;
}

// Returns before any event is processed on the new page, which lets a test inspect it or prepare
// something ahead of its first frame.
app::ChatDetailPage* ConversationHarness::showEmbedded(const QString& chatId, const QString& name,
                                                       app::ChatType type,
                                                       const std::optional<QString>& avatar) {
    ensureWindow();
    dropPage();
    if (m_routerView) {
        // Deleting the view also takes it out of the window's layout and clears the tracked
        // pointer, so the next openByLocation() builds a new one.
        delete m_routerView.data();
    }
    // Chat and user together, as in chat_12_ followed by Alice's uuid, so the key differs from
    // chat to chat.
    const QString key = u"chat_"_s + chatId + u"_"_s + uuidOf(kAlice);
    // The window is the parent and owns the page; m_embedded just keeps track of it.
    auto* page = new app::ChatDetailPage(*m_container, chatId, name, avatar, type, std::nullopt, true,
                                         std::nullopt, key, m_window.get());
    m_window->layout()->addWidget(page);
    page->show();
    m_embedded = page;
    return page;
}

app::ChatDetailPage* ConversationHarness::replaceEmbedded(const QString& chatId, const QString& name,
                                                          app::ChatType type) {
    // The shell builds the next page before the previous one goes.
    ensureWindow();
    // Held separately because m_embedded moves on to the new page below. It turns null if the old
    // page is destroyed in the meantime, and deleting null does nothing.
    QPointer<app::ChatDetailPage> previous = m_embedded;
    const QString key = u"chat_"_s + chatId + u"_"_s + uuidOf(kAlice);
    auto* page = new app::ChatDetailPage(*m_container, chatId, name, std::nullopt, type, std::nullopt, true,
                                         std::nullopt, key, m_window.get());
    m_window->layout()->addWidget(page);
    page->show();
    m_embedded = page;
    // Both pages are alive during these events, so the new page's start overlaps with the old one,
    // and the old page's teardown runs while its successor is in place.
    processEvents();
    delete previous.data();
    processEvents();
    return page;
}

// Deletes at once and not through the event loop, so the page's destructor has finished when this
// returns. Does nothing if no page is embedded.
void ConversationHarness::dropPage() {
    if (m_embedded) {
        delete m_embedded.data();
    }
    m_embedded.clear();
}

void ConversationHarness::closePage() {
    if (m_embedded) {
        dropPage();
    } else if (m_routerView) {
        // A routed page belongs to the router's view, so it is left by navigating away; the view
        // itself stays for the next location.
        router().go(u"/home"_s);
    }
    processEvents();
}

// The embedded page wins over a routed one. The cast gives null when the router shows some other
// kind of page.
app::ChatDetailPage* ConversationHarness::page() const {
    if (m_embedded) {
        return m_embedded.data();
    }
    if (m_routerView) {
        return qobject_cast<app::ChatDetailPage*>(m_routerView->currentPage());
    }
    return nullptr;
}

// Needs a chat page on show, because page() is used without a check. Call it after a page has been
// opened and before closePage().
app::ChatDetailPageState& ConversationHarness::state() const {
    return page()->state();
}

// Opened means two things here: the page has drawn its first frame and the chat's message list has
// finished its initial load. Returns false at once if no chat page is shown.
bool ConversationHarness::waitOpened(int timeoutMs) {
    app::ChatDetailPage* shown = page();
    if (!shown) {
        return false;
    }
    // The wait runs the event loop, and the page may be destroyed meanwhile. The guard then makes
    // the condition false instead of touching a dead page, and the chat id was copied for the same
    // reason.
    QPointer<app::ChatDetailPage> guard = shown;
    const QString chatId = shown->chatId();
    return settle(
        [&] { return guard && guard->state().firstFrameDone() && messageList(chatId).initialLoadDone(); },
        timeoutMs);
}

void ConversationHarness::setBrightness(app::Brightness brightness) {
    ensureWindow();
    m_appearance.reset();  // the look from before comes back first, then the new one goes on
    m_appearance = std::make_unique<testing::ClientAppearance>(brightness == app::Brightness::dark);
    if (app::ChatDetailPage* shown = page()) {
        // The page already open has to rebuild to take on the new look.
        shown->state().requestRebuild();
    }
    processEvents();
}

void ConversationHarness::setLanguage(app::AppLanguage language) {
    m_container->read(app::languageProvider).setLanguage(language);
    if (app::ChatDetailPage* shown = page()) {
        shown->state().requestRebuild();
    }
    processEvents();
}

// Moves the virtual clock, then runs the events that the timers it set off have queued. No real
// time is waited for.
void ConversationHarness::advance(std::chrono::milliseconds span) {
    env.advance(span);
    processEvents();
}

bool ConversationHarness::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                       std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}

// Waits in real time, running the event loop until `done` holds. Use it for network and database
// work; for timers on the virtual clock use advance() or advanceUntil().
bool ConversationHarness::settle(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Five rounds, so that an event posted while handling another is still reached. Work that waits
// for a network reply is not covered by this and needs settle().
void ConversationHarness::processEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void ConversationHarness::setLifecycle(AppLifecycleState state) {
    m_container->read(app::appLifecycleProvider).setStateForTesting(state);
    processEvents();
}

void ConversationHarness::setPasteboardImage(const QImage& image) {
    // A null image means there is none on the pasteboard, which is not the same as an image of
    // zero bytes.
    if (image.isNull()) {
        m_pasteboardImage.reset();
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The channel hands over encoded bytes, so the image is stored as PNG, which loses no pixels
    // and keeps transparency.
    image.save(&buffer, "PNG");
    m_pasteboardImage = bytes;
}

void ConversationHarness::setPasteboardFiles(const QStringList& files) {
    m_pasteboardFiles = files;
}

void ConversationHarness::clearPasteboard() {
    m_pasteboardImage.reset();
    m_pasteboardFiles.clear();
}

// The system clipboard holds text and is separate from the pasteboard channel, which serves images
// and files here. clearPasteboard() therefore leaves this text alone.
QString ConversationHarness::clipboardText() {
    return QGuiApplication::clipboard()->text();
}

void ConversationHarness::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

int ConversationHarness::selectionTicks() const {
    return m_haptics.global.selectionCount() - m_selectionStart;
}

int ConversationHarness::lightTicks() const {
    return m_haptics.global.lightCount() - m_lightStart;
}

int ConversationHarness::mediumTicks() const {
    return m_haptics.global.mediumCount() - m_mediumStart;
}

// Sends a request as any user, past the client's own REST stack, to play the other side of a chat.
// The result is the reply's `data`, or nullopt if the double refused or did not answer in time.
// The whole reply goes into `envelope` in both cases, so a test can look at a refusal.
std::optional<QJsonValue> ConversationHarness::callAs(qint64 userId, const QByteArray& method,
                                                      const QString& path, const QJsonObject& body,
                                                      QJsonObject* envelope) {
    // A separate manager keeps these requests clear of the client's throttle and session; the user
    // comes from the token below.
    QNetworkAccessManager network;
    QNetworkRequest request(env.service.url(path));  // url() puts "/api/v1" in front
    request.setRawHeader("Authorization", "Bearer " + env.service.issueToken(userId).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // A GET goes out without a payload, so `body` is ignored for it.
    const QByteArray payload =
        method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network.sendCustomRequest(request, method, payload);
    const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    // No answer within 10 seconds is turned into code -1, so a time-out takes the same path as a
    // refusal below.
    const QJsonObject answer =
        finished ? QJsonDocument::fromJson(reply->readAll()).object() : QJsonObject{{u"code"_s, -1}};
    reply->deleteLater();
    if (envelope) {
        *envelope = answer;
    }
    // Only an explicit code 0 counts as success. A reply that is not a JSON object parses to an
    // empty one, has no code and so falls back to -1.
    if (answer.value(u"code"_s).toInteger(-1) != 0) {
        qWarning().noquote() << "harness:" << method << path << "as" << userId << "was refused:"
                             << QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        return std::nullopt;
    }
    return answer.value(u"data"_s);
}

// Sends a text message as another user and returns its msg_id from the reply, or an empty string
// if it was refused.
QString ConversationHarness::sendAs(qint64 userId, const QString& chatId, const QString& text,
                                    const QJsonObject& extra) {
    QJsonObject body{{u"chat_id"_s, chatId},
                     {u"msg_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {u"type"_s, 1},
                     {u"content"_s, QJsonObject{{u"text"_s, text}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // Later keys win, so `extra` can replace a default as well as add a field: passing `type`
        // and `content` sends something other than text.
        body.insert(it.key(), it.value());
    }
    const std::optional<QJsonValue> data = callAs(userId, "POST", u"/message/send"_s, body);
    if (!data) {
        return {};
    }
    return data->toObject().value(u"msg_id"_s).toString();
}

QList<QJsonObject> ConversationHarness::clientFrames(const QString& type) const {
    QList<QJsonObject> frames;
    for (const testing::FakeRealtime::ReceivedFrame& frame : env.service.realtime().receivedFrames(type)) {
        // The double logs the frames of all users. The client under test is signed in as Alice, so
        // only hers are its own.
        if (frame.userId == kAlice) {
            frames.append(frame.frame);
        }
    }
    return frames;
}

// Writes the whole window as a PNG and returns its path, or an empty string if there is no window
// or the file could not be written. An existing picture of that name is replaced.
QString ConversationHarness::saveScreenshot(const QString& name) {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        // Without the environment variable the pictures go beside the folder of the test binary,
        // whatever the working directory is.
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots/conversation"_s);
    }
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + u".png"_s);
    if (!m_window || !m_window->grab().toImage().save(path, "PNG")) {
        return {};
    }
    return path;
}

namespace zuvaro::testing {

// Two brightnesses by two languages make four rows. A test fetches them with QFETCH under these
// column names and with these exact types.
void addConversationPictureLooks() {
    using zuvaro::app::AppLanguage;
    using zuvaro::app::Brightness;
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("light en") << Brightness::light << AppLanguage::en;
    QTest::newRow("dark en") << Brightness::dark << AppLanguage::en;
    QTest::newRow("light zh-CN") << Brightness::light << AppLanguage::zhCN;
    QTest::newRow("dark zh-CN") << Brightness::dark << AppLanguage::zhCN;
}

// Gives file names that match the rows above: dark with zhCN becomes dark_zh-CN. Any language
// other than en is written as zh-CN.
QString conversationPictureLookSuffix(zuvaro::app::Brightness brightness, zuvaro::app::AppLanguage language) {
    return u"%1_%2"_s.arg(brightness == zuvaro::app::Brightness::dark ? u"dark"_s : u"light"_s,
                          language == zuvaro::app::AppLanguage::en ? u"en"_s : u"zh-CN"_s);
}

}  // namespace zuvaro::testing

// ---- media doubles, the file dialog, drops and fixtures ----

testing::VoiceRecorderDouble& ConversationHarness::voiceRecorder() {
    // The cast is unchecked and holds only when the media doubles were chosen before start();
    // otherwise the provider has a recorder of another type. The same goes for cameraCapture().
    return static_cast<testing::VoiceRecorderDouble&>(m_container->read(app::voiceRecordProvider));
}

testing::CameraCaptureDouble& ConversationHarness::cameraCapture() {
    return static_cast<testing::CameraCaptureDouble&>(m_container->read(app::cameraCaptureProvider));
}

// The answer stays in force for every later dialog until it is set again.
void ConversationHarness::answerFilePicksWith(const QStringList& paths) {
    m_filePicks = paths;
    installFilePicker();
}

// An empty optional is answered as null, which is how the dialog reports that the user cancelled.
void ConversationHarness::answerSingleFilePicksWith(const std::optional<QString>& path) {
    m_singleFilePick = path;
    installFilePicker();
}

void ConversationHarness::answerSavePathsWith(const std::optional<QString>& path) {
    m_savePath = path;
    installFilePicker();
}

namespace {

// The extensions of a file dialog's "acceptedTypeGroups".
QStringList harnessOfferedExtensions(const engine::MethodCall& call) {
    // Extensions of all groups go into one flat list in the order offered. A missing key converts
    // to an empty map or array, so such a call gives an empty list.
    QStringList extensions;
    const QCborArray groups = call.arguments.toMap().value(u"acceptedTypeGroups"_s).toArray();
    for (const QCborValue& group : groups) {
        for (const QCborValue& extension : group.toMap().value(u"extensions"_s).toArray())
            extensions.append(extension.toString());
    }
    return extensions;
}

QCborValue harnessPathOrNone(const std::optional<QString>& path) {
    return path ? QCborValue(*path) : QCborValue(nullptr);
}

}  // namespace

// One handler serves all three dialog methods and is installed once. Later calls merely change the
// fields it reads, and the flag also tells the destructor to remove it.
void ConversationHarness::installFilePicker() {
    if (m_filePickerInstalled)
        return;
    m_filePickerInstalled = true;
    engine::MethodChannel(u"file_selector"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method == u"openFiles") {
                m_filePickRequests.append(harnessOfferedExtensions(call));
                // Appended together with the extensions above, so entry i of both lists belongs to
                // the same dialog.
                m_filePickFolders.append(call.arguments.toMap().value(u"initialDirectory"_s).toString());
                co_return engine::MethodResult::success(QCborArray::fromStringList(m_filePicks));
            }
            if (call.method == u"openFile") {
                m_singleFilePickRequests.append(harnessOfferedExtensions(call));
                co_return engine::MethodResult::success(harnessPathOrNone(m_singleFilePick));
            }
            if (call.method == u"getSavePath") {
                const QCborMap arguments = call.arguments.toMap();
                m_saveRequests.append(
                    {arguments.value(u"title"_s).toString(), arguments.value(u"suggestedName"_s).toString()});
                co_return engine::MethodResult::success(harnessPathOrNone(m_savePath));
            }
            co_return engine::MethodResult::notImplemented();
        });
}

// Chooses whether launches succeed and records each URL. The record is made even when the answer
// is false, so a test can check what was tried.
void ConversationHarness::answerLaunchesWith(bool opened) {
    m_launchesOpen = opened;
    if (m_launcherInstalled)
        return;
    m_launcherInstalled = true;
    engine::MethodChannel(u"url_launcher"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // Always yes, so that the client goes on to the launch itself and a failure shows up
            // there.
            if (call.method == u"canLaunch")
                co_return engine::MethodResult::success(true);
            if (call.method != u"launch")
                co_return engine::MethodResult::notImplemented();
            m_launchedUrls.append(call.arguments.toMap().value(u"url"_s).toString());
            co_return engine::MethodResult::success(m_launchesOpen);
        });
}

// Works like answerLaunchesWith(), for the share channel: the path is noted whether or not the
// reveal is reported as shown.
void ConversationHarness::answerRevealsWith(bool shown) {
    m_revealsShown = shown;
    if (m_shareInstalled)
        return;
    m_shareInstalled = true;
    engine::MethodChannel(u"share"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method != u"shareFile")
                co_return engine::MethodResult::notImplemented();
            m_revealedPaths.append(call.arguments.toMap().value(u"path"_s).toString());
            co_return engine::MethodResult::success(m_revealsShown);
        });
}

namespace {

// Looks the page's root up by object name. With no chat page in the window it is null, and the
// drag functions below then do nothing.
QWidget* dropTarget(QWidget& window) {
    return window.findChild<QWidget*>(u"chat_detail_root"_s);
}

// The caller owns the result. Drag and drop events only borrow their data, which is why the
// callers keep it in a unique_ptr until the events are processed.
QMimeData* fileUrls(const QStringList& paths) {
    auto* data = new QMimeData();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

}  // namespace

// Sends the event straight to the page's root, with the pointer at its centre, so no real drag of
// the window system is involved. Needs a window, so a page must have been opened before.
void ConversationHarness::dragEnterFiles(const QStringList& paths) {
    QWidget* target = dropTarget(*m_window);
    if (!target)
        return;
    std::unique_ptr<QMimeData> data(fileUrls(paths));
    QDragEnterEvent event(target->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    processEvents();
}

void ConversationHarness::dragLeave() {
    QWidget* target = dropTarget(*m_window);
    if (!target)
        return;
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(target, &event);
    processEvents();
}

void ConversationHarness::dropFiles(const QStringList& paths) {
    QWidget* target = dropTarget(*m_window);
    if (!target)
        return;
    // A drop always follows its drag's entry.
    dragEnterFiles(paths);
    // A second set of data, because the one for the entry was released when dragEnterFiles()
    // returned.
    std::unique_ptr<QMimeData> data(fileUrls(paths));
    QDropEvent event(QPointF(target->rect().center()), Qt::CopyAction, data.get(), Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    processEvents();
}

// The folder is created on first use and removed with the harness, so fixture paths are valid no
// longer than that.
QString ConversationHarness::mediaFolder() {
    if (!m_mediaDir)
        m_mediaDir = std::make_unique<QTemporaryDir>();
    return m_mediaDir->path();
}

QString ConversationHarness::twelveMegapixelJpeg(const QString& name) {
    // 4000 by 3000 is 12,000,000 pixels.
    return jpegFixture(name, QSize(4000, 3000));
}

// Like the other fixture makers here, returns the path, or an empty string if the file could not
// be written. The same name used twice means the same path.
QString ConversationHarness::jpegFixture(const QString& name, QSize size, qint64 totalBytes) {
    const QString path = mediaFolder() + u'/' + name;
    return testing::writeJpegFixture(path, size, totalBytes) ? path : QString();
}

QString ConversationHarness::undecodableJpeg(const QString& name) {
    const QString path = mediaFolder() + u'/' + name;
    return testing::writeUndecodableImage(path) ? path : QString();
}

QString ConversationHarness::pdfFixture(const QString& name) {
    const QString path = mediaFolder() + u'/' + name;
    return testing::writePdfFixture(path) ? path : QString();
}

QString ConversationHarness::sizedFile(const QString& name, qint64 bytes) {
    const QString path = mediaFolder() + u'/' + name;
    return testing::writeSizedFile(path, bytes) ? path : QString();
}

// The video is made once and its path reused, so repeated calls are cheap. After a failure the
// path stays empty, and the next call tries again.
QString ConversationHarness::videoFixture() {
    if (m_videoFixture.isEmpty()) {
        QString error;
        m_videoFixture = makeTestVideo(mediaFolder(), &error);
        if (m_videoFixture.isEmpty())
            qWarning("harness: no test video: %s", qPrintable(error));
    }
    return m_videoFixture;
}
