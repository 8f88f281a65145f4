// The notification settings and the alert sounds over real preference files, the REST client on
// the service double (PUT "/user/push-settings"), the "audio_player" channel played by the test
// and the counting haptics.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/audio/audio_player.h"
#include "app/core/services/desktop/do_not_disturb.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/preferences.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/test_class_runner.h"

#include <QCborMap>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::NotificationSoundService;
using app::NotificationSoundSettings;
using app::NotificationSoundSettingsChange;
using app::NotificationType;
using app::SoundOption;

namespace {

// Plays the audio-player plug-in: records the calls, answers true (or refuses "play").
struct AudioRecorder {
    // Calls in order of arrival. A refused "play" is recorded too, because answer() appends before
    // it decides, so plays() counts attempts and not sounds heard.
    QList<engine::MethodCall> calls;
    bool refusePlay = false;

    AudioRecorder() {
        engine::MethodChannel(app::AudioPlayer::channelName())
            .setMethodCallHandler([this](engine::MethodCall call) { return answer(this, std::move(call)); });
    }
    // The handler holds a pointer to this recorder, so it is taken off the channel before the
    // recorder goes away.
    ~AudioRecorder() { engine::MethodChannel(app::AudioPlayer::channelName()).setMethodCallHandler({}); }

    // A static coroutine that gets the recorder and the call as parameters, which are kept in the
    // coroutine's own frame. It therefore does not depend on the lambda that started it.
    static QCoro::Task<engine::MethodResult> answer(AudioRecorder* self, engine::MethodCall call) {
        self->calls.append(call);
        if (call.method == u"play" && self->refusePlay)
            co_return engine::MethodResult::error(u"unavailable"_s, u"no audio output"_s);
        co_return engine::MethodResult::success(true);
    }
    QStringList plays() const {
        QStringList assets;
        for (const engine::MethodCall& call : calls) {
            if (call.method == u"play")
                assets.append(call.arguments.toMap().value(u"asset"_s).toString());
        }
        return assets;
    }
    int count(const QString& method) const {
        return int(std::count_if(calls.cbegin(), calls.cend(),
                                 [&](const engine::MethodCall& call) { return call.method == method; }));
    }
    // The plug-in's end of the sound of the player that last played.
    void finish() const {
        // Searches from the newest call backwards, because the event must carry the id of the
        // player used last. With no "play" recorded nothing is sent.
        for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
            if (it->method == u"play") {
                QCborMap event;
                event.insert(u"id"_s, it->arguments.toMap().value(u"id"_s));
                // Waits for the event to be handled, since callers check isSoundPlaying() right
                // afterwards.
                QCoro::waitFor(engine::MethodChannel(app::AudioPlayer::eventsChannelName())
                                   .invokeMethod(u"onComplete"_s, event));
                return;
            }
        }
    }
};

// Lets queued work run. One handled event may queue the next, hence several passes; work that
// waits for a timer is not covered by this.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The settings with the switches named in `off` turned off.
NotificationSoundSettings withSwitchesOff(const QStringList& off) {
    // Holds only the fields set below; copyWith() leaves the others at their defaults. A name not
    // listed here changes nothing, so a new switch needs its own branch.
    NotificationSoundSettingsChange change;
    for (const QString& name : off) {
        if (name == u"message")
            change.messageNotification = false;
        else if (name == u"group")
            change.groupNotification = false;
        else if (name == u"channel")
            change.channelNotification = false;
        else if (name == u"moment")
            change.momentNotification = false;
        else if (name == u"sound")
            change.soundEnabled = false;
        else if (name == u"vibrate")
            change.vibrateEnabled = false;
        else if (name == u"momentSound")
            change.momentSound = false;
        else if (name == u"inAppSound")
            change.inAppSound = false;
        else if (name == u"inAppVibrate")
            change.inAppVibrate = false;
        else if (name == u"tone")
            change.selectedSound = SoundOption::none;
    }
    // Starts from default settings, in which every switch is on and the tone is coin. "tone" is no
    // switch of its own: it selects the option none.
    return NotificationSoundSettings{}.copyWith(change);
}

}  // namespace

// Each test builds its service with makeService() on a fresh environment and then compares three
// records: the calls on the audio channel, the haptics counts and the pushes received by the
// service double. The services also share m_doNotDisturb, which a test can switch while its
// service is alive.
class TstNotificationSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rulesDecideSoundAndPulse_data();
    void rulesDecideSoundAndPulse();
    void storedSettingsLoad_data();
    void storedSettingsLoad();
    void twoAlertsInOneInstantGiveOneSound();
    void previewIgnoresTheSwitchesAndTheFlag();
    void failedPlayClearsTheFlag();
    void doNotDisturbSilencesTonesButNotThePulse();
    void savePushesOnlyAChangedPreview();
    void saveRightAfterConstructionIsWhatTheNextRunReads();
    void saveIntoAnUnwritableFileFailsAfterPublishing();
    void globalHapticsFollowInAppVibrationAlone();
    void disposeReleasesThePlayerOnce();
    void labelsFollowTheLanguage();

private:
    // Without an argument the service works on the environment's preferences. A given object is
    // only referred to, so it must outlive the service.
    std::unique_ptr<NotificationSoundService> makeService(Preferences* preferences = nullptr) {
        return std::make_unique<NotificationSoundService>(
            m_env->client(), preferences ? *preferences : *m_env->preferences, &m_doNotDisturb);
    }
    // An empty optional means success; otherwise it holds the failure text. A failed QCOMPARE
    // returns from this helper only: the test is marked as failed but goes on.
    void save(NotificationSoundService& service, const NotificationSoundSettings& settings) {
        QCOMPARE(QCoro::waitFor(service.saveSettings(settings)), std::nullopt);
    }
    // A reference to the double's own list, so later calls see pushes that arrived in the
    // meantime.
    QList<testing::AccountState::PushSettings>& pushes() {
        return m_env->service.familyState<testing::AccountState>().pushSettings;
    }

    // The three pointers are filled anew by init() and emptied by cleanup() for each test, so no
    // recorded call or stored setting carries over.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<AudioRecorder> m_audio;
    std::unique_ptr<testing::HapticsRecorder> m_haptics;
    // The one fixture that lives through all tests, which is why init() switches it off again: a
    // test that stops at a failed check may leave it on.
    app::DoNotDisturb m_doNotDisturb;
};

void TstNotificationSound::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // Signs the client in, so that the settings pushes are sent with a token the service double
    // issued.
    m_env->client().setToken(m_env->signedInToken());
    m_audio = std::make_unique<AudioRecorder>();
    m_haptics = std::make_unique<testing::HapticsRecorder>();
    m_doNotDisturb.setOn(false);
}

// Releases in the reverse order of init(): the recorders go first, then the environment they were
// set up on.
void TstNotificationSound::cleanup() {
    m_haptics.reset();
    m_audio.reset();
    m_env.reset();
}

// Three kinds of switch appear here. The one for a message kind silences tone and pulse together,
// the sound and vibration switches take away just one of them, and momentSound mutes the tone of
// moment alerts only. With inAppSound off, for example, a momentReply gives no tone but still
// pulses.
void TstNotificationSound::rulesDecideSoundAndPulse_data() {
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("pulse");
    // The column holds the type as an int, which needs no metatype for the enum; the test casts it
    // back.
    const int privateMessage = int(NotificationType::privateMessage);
    const int group = int(NotificationType::groupMessage);
    const int channel = int(NotificationType::channelMessage);
    const int like = int(NotificationType::momentLike);
    const int comment = int(NotificationType::momentComment);
    const int reply = int(NotificationType::momentReply);
    for (const int type : {privateMessage, group, channel, like, comment, reply})
        QTest::addRow("all on, type %d", type) << QStringList() << type << true << true;
    QTest::newRow("in-app sound off, private")
        << QStringList{u"inAppSound"_s} << privateMessage << false << true;
    QTest::newRow("in-app sound off, moment") << QStringList{u"inAppSound"_s} << reply << false << true;
    QTest::newRow("in-app vibration off") << QStringList{u"inAppVibrate"_s} << group << true << false;
    QTest::newRow("moment sound off, moment") << QStringList{u"momentSound"_s} << comment << false << true;
    QTest::newRow("moment sound off, private")
        << QStringList{u"momentSound"_s} << privateMessage << true << true;
    QTest::newRow("group off, group") << QStringList{u"group"_s} << group << false << false;
    QTest::newRow("group off, private") << QStringList{u"group"_s} << privateMessage << true << true;
    QTest::newRow("channel off, channel") << QStringList{u"channel"_s} << channel << false << false;
    QTest::newRow("private off, private") << QStringList{u"message"_s} << privateMessage << false << false;
    QTest::newRow("moments off, like") << QStringList{u"moment"_s} << like << false << false;
    QTest::newRow("moments off, channel") << QStringList{u"moment"_s} << channel << true << true;
    QTest::newRow("sound switch off") << QStringList{u"sound"_s} << privateMessage << false << true;
    QTest::newRow("vibration switch off") << QStringList{u"vibrate"_s} << like << true << false;
    QTest::newRow("tone none still pulses") << QStringList{u"tone"_s} << privateMessage << false << true;
}

void TstNotificationSound::rulesDecideSoundAndPulse() {
    QFETCH(QStringList, off);
    QFETCH(int, type);
    QFETCH(bool, sound);
    QFETCH(bool, pulse);
    auto service = makeService();
    // The switches go through saveSettings(), so the rules are tested on the published state and
    // not on values passed in directly.
    save(*service, withSwitchesOff(off));
    QCoro::waitFor(service->playNotification(NotificationType(type)));
    settle();
    QCOMPARE(m_audio->plays(), sound ? QStringList{u"sounds/coin.mp3"_s} : QStringList());
    // A pulse is counted twice, once at the global haptics and once at the platform, to show that
    // it was requested and also got through, exactly one time.
    QCOMPARE(m_haptics->global.mediumCount(), pulse ? 1 : 0);
    QCOMPARE(m_haptics->platform.count(app::Haptics::Kind::mediumImpact), pulse ? 1 : 0);
}

void TstNotificationSound::storedSettingsLoad_data() {
    QTest::addColumn<QVariant>("storedTone");  // invalid: none stored
    QTest::addColumn<int>("tone");
    QTest::newRow("nothing stored") << QVariant() << int(SoundOption::coin);
    QTest::newRow("crisp") << QVariant(1) << int(SoundOption::crisp);
    // A number out of range is pulled to the nearest end: 7 becomes none, the last option, and -1
    // becomes coin, the first.
    QTest::newRow("past the last option") << QVariant(7) << int(SoundOption::none);
    QTest::newRow("below the first option") << QVariant(-1) << int(SoundOption::coin);
}

void TstNotificationSound::storedSettingsLoad() {
    QFETCH(QVariant, storedTone);
    QFETCH(int, tone);
    if (storedTone.isValid())
        m_env->preferences->setInt(u"notification_sound_type"_s, storedTone.toInt());
    // The state is compared without waiting for anything, so the constructor itself must have read
    // the stored settings.
    auto service = makeService();
    NotificationSoundSettings expected;
    expected.selectedSound = SoundOption(tone);
    QCOMPARE(service->state(), expected);

    // Every boolean is read under its own key.
    const QStringList keys{u"notification_message"_s,     u"notification_group"_s,
                           u"notification_channel"_s,     u"notification_moment"_s,
                           u"notification_preview"_s,     u"notification_sound"_s,
                           u"notification_vibrate"_s,     u"notification_moment_sound"_s,
                           u"notification_inapp_sound"_s, u"notification_inapp_vibrate"_s};
    for (const QString& key : keys)
        m_env->preferences->setBool(key, false);
    // A second service on the same preferences, since the first one read its settings before the
    // keys were set to false.
    const NotificationSoundSettings allOff = makeService()->state();
    // The nine names cover the booleans except the preview, which copyWith() adds as the tenth
    // along with this row's tone.
    QCOMPARE(allOff, withSwitchesOff({u"message"_s, u"group"_s, u"channel"_s, u"moment"_s, u"sound"_s,
                                      u"vibrate"_s, u"momentSound"_s, u"inAppSound"_s, u"inAppVibrate"_s})
                         .copyWith({.showPreview = false, .selectedSound = SoundOption(tone)}));
}

void TstNotificationSound::twoAlertsInOneInstantGiveOneSound() {
    auto service = makeService();
    // Not awaited, so the second alert starts while the first is still under way.
    fireAndForget(service->playNotification(NotificationType::privateMessage));
    fireAndForget(service->playNotification(NotificationType::groupMessage));
    // Checked before any event is processed: the flag goes up within the call itself. If it waited
    // for the plug-in's answer, the second alert would find it down and start another tone.
    QVERIFY(service->isSoundPlaying());
    settle();
    QCOMPARE(m_audio->plays().size(), 1);
    // Both pulses are given; only the tone is shared.
    QCOMPARE(m_haptics->global.mediumCount(), 2);
    // While it plays the next alert gets no tone; after its end it does.
    QCoro::waitFor(service->playNotification(NotificationType::channelMessage));
    QCOMPARE(m_audio->plays().size(), 1);
    // The flag falls when the player reports the end, not when the "play" call is answered.
    m_audio->finish();
    QVERIFY(!service->isSoundPlaying());
    QCoro::waitFor(service->playNotification(NotificationType::channelMessage));
    QCOMPARE(m_audio->plays().size(), 2);
}

// A preview plays the option it is given, not the stored one, so it sounds even with the in-app
// sound off and the tone set to none.
void TstNotificationSound::previewIgnoresTheSwitchesAndTheFlag() {
    auto service = makeService();
    save(*service, withSwitchesOff({u"inAppSound"_s, u"tone"_s}));
    QCoro::waitFor(service->previewSound(SoundOption::crisp));
    QCOMPARE(m_audio->plays(), QStringList{u"sounds/crisp.mp3"_s});
    // A preview does not raise the flag, so it does not hold back an alert that arrives while it
    // sounds.
    QVERIFY(!service->isSoundPlaying());
    QCoro::waitFor(service->previewSound(SoundOption::none));
    QCOMPARE(m_audio->plays().size(), 1);

    // A preview over a playing alert: the flag stays until the sound now playing ends.
    save(*service, NotificationSoundSettings{});
    QCoro::waitFor(service->playNotification(NotificationType::privateMessage));
    QVERIFY(service->isSoundPlaying());
    QCoro::waitFor(service->previewSound(SoundOption::crisp));
    // The list covers the whole test: the first crisp comes from the preview further up, then the
    // alert's coin, then the second preview.
    QCOMPARE(m_audio->plays(),
             (QStringList{u"sounds/crisp.mp3"_s, u"sounds/coin.mp3"_s, u"sounds/crisp.mp3"_s}));
    QVERIFY(service->isSoundPlaying());
    // Sends the id of the latest "play", here the preview's. That end is what clears the flag
    // raised by the alert.
    m_audio->finish();
    QVERIFY(!service->isSoundPlaying());
}

void TstNotificationSound::failedPlayClearsTheFlag() {
    m_audio->refusePlay = true;
    auto service = makeService();
    QCoro::waitFor(service->playNotification(NotificationType::privateMessage));
    // After a refusal no end event will come. If the flag stayed up, every later alert would
    // remain without a tone.
    QVERIFY(!service->isSoundPlaying());
    m_audio->refusePlay = false;
    QCoro::waitFor(service->playNotification(NotificationType::privateMessage));
    // Two attempts, the refused one included. The second proves that the service tried again.
    QCOMPARE(m_audio->plays().size(), 2);
}

void TstNotificationSound::doNotDisturbSilencesTonesButNotThePulse() {
    auto service = makeService();
    m_doNotDisturb.setOn(true);
    QCoro::waitFor(service->playNotification(NotificationType::groupMessage));
    QVERIFY(m_audio->plays().isEmpty());
    QCOMPARE(m_haptics->global.mediumCount(), 1);
    // A preview is the user's own request, so do-not-disturb does not hold it back.
    QCoro::waitFor(service->previewSound(SoundOption::coin));
    QCOMPARE(m_audio->plays().size(), 1);
    m_doNotDisturb.setOn(false);
    // Ends the preview's sound first, so that the next alert starts with nothing playing.
    m_audio->finish();
    QCoro::waitFor(service->playNotification(NotificationType::groupMessage));
    // One preview plus one alert; the alert made under do-not-disturb left no "play" call.
    QCOMPARE(m_audio->plays().size(), 2);
}

void TstNotificationSound::savePushesOnlyAChangedPreview() {
    auto service = makeService();
    save(*service, withSwitchesOff({u"group"_s}));
    // The condition never holds, so this runs for the full 300 ms and gives an unwanted push time
    // to arrive before the list is checked.
    m_env->advanceUntil([] { return false; }, 300ms, 100ms);
    QVERIFY(pushes().isEmpty());
    // Built from the current state, so the group switch stays off and the preview is the only
    // difference from the last save.
    save(*service, service->state().copyWith({.showPreview = false}));
    // A finished save does not mean that the push has arrived, hence the wait of up to 5 s.
    QVERIFY(m_env->advanceUntil([&] { return !pushes().isEmpty(); }, 5s, 50ms));
    QCOMPARE(pushes().size(), 1);
    QCOMPARE(pushes()[0].showPreview, false);
    QVERIFY(!service->shouldShowPreview());
    // The sign-in's sync sends the current value.
    QCoro::waitFor(service->syncSettingsToServer());
    QCOMPARE(pushes().size(), 2);
    QCOMPARE(pushes()[1].showPreview, false);
    // Saving the same preview again sends nothing more.
    save(*service, service->state().copyWith({.inAppSound = false}));
    m_env->advanceUntil([] { return false; }, 300ms, 100ms);
    QCOMPARE(pushes().size(), 2);
}

void TstNotificationSound::saveRightAfterConstructionIsWhatTheNextRunReads() {
    const NotificationSoundSettings chosen = withSwitchesOff({u"channel"_s, u"vibrate"_s, u"inAppSound"_s})
                                                 .copyWith({.selectedSound = SoundOption::crisp});
    {
        auto service = makeService();
        // No event is processed between construction and this save, so nothing the constructor
        // might have left pending may overwrite the chosen settings later.
        save(*service, chosen);
        QCOMPARE(service->state(), chosen);
    }
    Preferences nextRun(m_env->preferences->filePath());
    QCOMPARE(makeService(&nextRun)->state(), chosen);
    // The tone is stored as a number. 1 is crisp, the same pair as in the "crisp" row of
    // storedSettingsLoad_data().
    QCOMPARE(nextRun.getInt(u"notification_sound_type"_s), 1);
}

void TstNotificationSound::saveIntoAnUnwritableFileFailsAfterPublishing() {
    // A preferences path that is a folder: no write reaches a file.
    const QString folder = m_env->dir.filePath(u"prefs-folder"_s);
    QVERIFY(QDir().mkpath(folder));
    Preferences unwritable(folder);
    auto service = makeService(&unwritable);
    const NotificationSoundSettings chosen = withSwitchesOff({u"message"_s});
    // saveSettings() hands a failure back as text and does not throw, so the caller has to look at
    // the result.
    const std::optional<QString> failure = QCoro::waitFor(service->saveSettings(chosen));
    QVERIFY(failure.has_value());
    // The text names the preference key that could not be written.
    QVERIFY2(failure->contains(u"notification_message"_s), qPrintable(*failure));
    // The new settings stay in force for this run; a failed write does not roll them back.
    QCOMPARE(service->state(), chosen);
}

void TstNotificationSound::globalHapticsFollowInAppVibrationAlone() {
    // Before any container: every tick is given.
    app::GlobalHaptics::selection();
    // With no reader set, the global haptics treat vibration as allowed.
    QCOMPARE(m_haptics->platform.count(app::Haptics::Kind::selectionClick), 1);

    auto service = makeService();
    // The runtime's reader: the published in-app switch.
    m_haptics->global.setVibrationSetting(
        [s = service.get()] { return std::optional<bool>(s->state().inAppVibrate); });
    // The vibrate switch concerns alerts only. Interface ticks continue, while playVibration()
    // below gives no pulse.
    save(*service, withSwitchesOff({u"vibrate"_s}));
    app::GlobalHaptics::selection();
    app::GlobalHaptics::light();
    // Two selections: the one before the reader was set and the one just now.
    QCOMPARE(m_haptics->global.selectionCount(), 2);
    QCOMPARE(m_haptics->global.lightCount(), 1);
    service->playVibration(NotificationType::privateMessage);
    QCOMPARE(m_haptics->global.mediumCount(), 0);

    save(*service, withSwitchesOff({u"inAppVibrate"_s}));
    app::GlobalHaptics::selection();
    app::GlobalHaptics::medium();
    // With the in-app switch off both calls are dropped, so the counts stay at 2 and 0.
    QCOMPARE(m_haptics->global.selectionCount(), 2);
    QCOMPARE(m_haptics->global.mediumCount(), 0);
    // The reader holds a raw pointer to the service, which is destroyed when this function
    // returns, while the recorder lives until cleanup().
    m_haptics->global.setVibrationSetting({});
}

void TstNotificationSound::disposeReleasesThePlayerOnce() {
    auto service = makeService();
    QCoro::waitFor(service->playNotification(NotificationType::privateMessage));
    service->dispose();
    // A second dispose() must do nothing, so that the plug-in is told only once to release the
    // player.
    service->dispose();
    settle();
    QCOMPARE(m_audio->count(u"dispose"_s), 1);
    QVERIFY(service->isDisposed());
    // After dispose() both calls still complete, but they send no "play"; the count stays at the
    // one from before.
    QCoro::waitFor(service->playNotification(NotificationType::privateMessage));
    QCoro::waitFor(service->previewSound(SoundOption::coin));
    QCOMPARE(m_audio->plays().size(), 1);
    // The destructor runs on a service that is already disposed and must not release the player
    // again.
    service.reset();
    settle();
    QCOMPARE(m_audio->count(u"dispose"_s), 1);
}

// Labels are looked up at each call, so a change of language shows at once. It is set through a
// static function and not on an object of this test; the last one set is en.
void TstNotificationSound::labelsFollowTheLanguage() {
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhTW);
    QCOMPARE(app::localizedLabel(SoundOption::coin), u"金幣"_s);
    QCOMPARE(app::localizedLabel(SoundOption::none), u"無"_s);
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
    QCOMPARE(app::localizedLabel(SoundOption::coin), u"金币"_s);
    QCOMPARE(app::localizedLabel(SoundOption::crisp), u"清脆"_s);
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    QCOMPARE(app::localizedLabel(SoundOption::crisp), u"Crisp"_s);
    QCOMPARE(app::localizedLabel(SoundOption::none), u"None"_s);
}

ZUVARO_TEST_MAIN(TstNotificationSound)
#include "tst_notification_sound.moc"
