// The moments state over the realtime connection and the sign-in session: counting with the
// notification sound across two clients, disposal, the sign-out's reset and a late answer of
// the signed-out account, and the holder's place among the container's providers.
#include "tests/moments/moment_state_fixture.h"
#include "tests/support/test_class_runner.h"

// Follows one MomentNotifier through incoming frames, disposal and a change of account. Qt Test
// calls init() before a test and cleanup() after it, so the tests share no client. The notifier
// comes from moments() or straight from m_container, and its calls run as tasks against the
// service double. Held answers keep a request open, so that a disposal or a sign-out can fall in
// the middle of it. Where nothing may happen, the event loop is turned a few times before the
// check.
class TstMomentSession : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void realtimeFromAnotherClient();
    void realtimeWithMomentNotificationsOff();
    void disposeEndsRealtimeAndLateAnswers();

    void signOutResetsAtOnce();
    void aPageOfTheSignedOutAccountIsDropped();
    void holderBuildsWithoutACycle();
};

// ---- Realtime ----------------------------------------------------------------------------------

void TstMomentSession::realtimeFromAnotherClient() {
    MomentAudioChannel audio;
    const QString id = testing::addFakeMoment(service(), kAnn);
    MomentNotifier& ann = moments();
    QCOMPARE(ann.handlerIds().size(), 3);
    m_second = client(kBo, u"bo"_s, u"bo.ini"_s);
    QVERIFY(m_second);
    // Cleared once both clients stand, so the exact list compared below holds nothing from the
    // setup.
    m_haptics->platform.clearRecord();

    // The false is the like flag before the call and the result is the flag after it, so an
    // accepted like gives true.
    QCOMPARE(result(m_second->read(momentProvider).toggleLikeWithState(id, false)), true);
    // The frame travels apart from the answer to the like, so the count may rise only after the
    // call has ended.
    QTRY_COMPARE(ann.state().unreadCount, 1);
    QTRY_COMPARE(audio.count(u"play"_s), 1);
    QCOMPARE(m_haptics->platform.record(), QList<Haptics::Kind>{Haptics::Kind::mediumImpact});
    // Bo made the like, so his own count stays 0; the post belongs to Ann.
    QCOMPARE(m_second->read(momentProvider).state().unreadCount, 0);

    // A reply the test pushes counts too.
    service().realtime().pushFrameToUser(kAnn, QJsonObject{{u"type"_s, u"moment_reply"_s}, {u"data"_s, 5}});
    // The frame's data is the number 5, not an object, and it still counts: 1 becomes 2.
    QTRY_COMPARE(ann.state().unreadCount, 2);
    ann.clearUnreadCount();
    QCOMPARE(ann.state().unreadCount, 0);
}

void TstMomentSession::realtimeWithMomentNotificationsOff() {
    MomentAudioChannel audio;
    NotificationSoundService& sound = m_container->read(notificationSoundServiceProvider);
    NotificationSoundSettingsChange off;
    off.momentNotification = false;
    QVERIFY(!result(sound.saveSettings(sound.state().copyWith(off))));
    MomentNotifier& ann = moments();
    // Both records are emptied after the settings are saved and the notifier is built, so whatever
    // they hold later comes from the frame.
    m_haptics->platform.clearRecord();
    audio.methods.clear();

    service().realtime().pushFrameToUser(kAnn, QJsonObject{{u"type"_s, u"moment_comment"_s}});
    // Muting stops the sound and the haptics, not the counting. Once the count is 1 the frame has
    // been handled, and the extra turns of the loop give a late sound the time to show.
    QTRY_COMPARE(ann.state().unreadCount, 1);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(audio.count(u"play"_s), 0);
    QVERIFY(m_haptics->platform.record().isEmpty());
}

void TstMomentSession::disposeEndsRealtimeAndLateAnswers() {
    seedPosts(2);
    MomentNotifier& ann = moments();
    WebSocketService& ws = m_container->read(webSocketServiceProvider);
    // Checked before the disposal too, or the zero afterwards would prove nothing.
    QCOMPARE(ws.handlerCount(u"moment_like"_s), 1);
    // With the answer held back, the load is still waiting when dispose() is called.
    service().scriptHoldAnswer(u"/api/v1/moment/list"_s);
    const auto load = started(ann.loadMoments());
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    ann.dispose();
    QVERIFY(ann.isDisposed());
    QCOMPARE(ws.handlerCount(u"moment_like"_s), 0);
    QCOMPARE(ws.handlerCount(u"moment_comment"_s), 0);
    QCOMPARE(ws.handlerCount(u"moment_reply"_s), 0);
    QVERIFY(ann.handlerIds().isEmpty());

    service().releaseHeldAnswers();
    // The task must still end when its answer arrives, although its notifier is disposed.
    QTRY_VERIFY(load->done());
    service().realtime().pushFrameToUser(kAnn, QJsonObject{{u"type"_s, u"moment_like"_s}});
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    // The state stays as loadMoments() left it before waiting: isLoading is true, the two posts of
    // the late answer are missing and the pushed like is not counted.
    MomentState loading;
    loading.isLoading = true;
    QCOMPARE(ann.state(), loading);
    // Nothing more is asked after the end.
    QVERIFY(!result(ann.deleteMoment(u"1"_s)));
    QVERIFY(requestsTo(service(), u"/moment/1"_s, "DELETE").isEmpty());
}

// ---- Sign-out ----------------------------------------------------------------------------------

void TstMomentSession::signOutResetsAtOnce() {
    seedPosts(3);
    MomentNotifier& ann = moments();
    QVERIFY(run(ann.initialize()));
    ann.incrementUnreadCount();
    // The state must differ from the default first, or the comparisons after the reset would pass
    // without one.
    QVERIFY(ann.state() != MomentState{});
    QList<MomentState> seen;
    // Copies the state at each change, so seen.first() shows the first step of the sign-out even
    // if more follow.
    connect(&ann, &NotifierBase::stateChanged, this, [&] { seen.append(ann.state()); });
    AuthService& auth = m_container->read(authServiceProvider);
    const auto logout = started(auth.logout());
    // The reset runs inside the sign-out, before it ends.
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen.first(), MomentState{});
    QTRY_VERIFY(logout->done());
    QCOMPARE(ann.state(), MomentState{});
    // The sign-out empties the state but keeps the object and its three handlers, so references to
    // the notifier stay valid.
    QVERIFY(!ann.isDisposed());
    QCOMPARE(ann.handlerIds().size(), 3);
    // The handlers stay for the next account.
    ann.incrementUnreadCount();
    QCOMPARE(ann.state().unreadCount, 1);
    QCOMPARE(&m_container->read(momentProvider), &ann);
}

void TstMomentSession::aPageOfTheSignedOutAccountIsDropped() {
    seedPosts(3, kAnn);
    MomentNotifier& holder = moments();
    service().scriptHoldAnswer(u"/api/v1/moment/list"_s);
    const auto load = started(holder.loadMoments());
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    // A like of the old account is in flight too.
    const QString liked = fakeMoments(service()).posts.first().json.value(u"id").toString();
    // The list is still held and the feed empty, so toggleLike() has to read the post first. It is
    // this read that is held, before any like is sent.
    service().scriptHoldAnswer(u"/api/v1/moment/{id}"_s);
    const auto like = started(holder.toggleLike(liked));
    QTRY_COMPARE(service().heldAnswerCount(), 2);

    QVERIFY(startTask(m_container->read(authServiceProvider).logout()));
    QVERIFY(testing::signInClient(*m_env, *m_container, kBo, u"bo"_s));
    const MomentState afterSignIn = holder.state();
    QCOMPARE(afterSignIn, MomentState{});
    // Both answers belong to Ann and arrive while Bo is signed in.
    QCOMPARE(service().releaseHeldAnswers(), 2);
    QTRY_VERIFY(load->done() && like->done());
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(holder.state(), afterSignIn);
    // Nothing of the old like is left in flight: the new account may like the same post.
    QVERIFY(run(holder.toggleLike(liked)));
    // The one POST is Bo's. Ann's like ended after its read without sending anything.
    QCOMPARE(requestsTo(service(), u"/moment/"_s + liked + u"/like"_s, "POST").size(), 1);
    QVERIFY(fakeMoments(service()).posts.first().likedBy.contains(kBo));
}

void TstMomentSession::holderBuildsWithoutACycle() {
    // Before anything of the sign-in state exists.
    {
        std::unique_ptr<ProviderContainer> fresh =
            testing::clientContainer(service(), m_env->dir.filePath(u"fresh.ini"_s));
        installMomentsResetHook(*fresh);
        MomentNotifier& holder = fresh->read(momentProvider);
        // Reading the holder alone is enough to build the sign-in and realtime providers it needs.
        QVERIFY(fresh->exists(authServiceProvider));
        QVERIFY(fresh->exists(webSocketServiceProvider));
        QCOMPARE(holder.handlerIds().size(), 3);
    }
    // After it: the signed-in container never read the holder, and a sign-out builds none.
    QVERIFY(m_container->exists(authServiceProvider));
    // exists() looks without building, so the check does not itself create the holder.
    QVERIFY(!m_container->exists(momentProvider));
    QVERIFY(startTask(m_container->read(authServiceProvider).logout()));
    QVERIFY(!m_container->exists(momentProvider));
    MomentNotifier& holder = m_container->read(momentProvider);
    QCOMPARE(holder.state(), MomentState{});

    // A new REST client ends the holder; the next read builds another.
    m_container->invalidate(apiClientProvider);
    QVERIFY(!m_container->exists(momentProvider));
    MomentNotifier& rebuilt = m_container->read(momentProvider);
    QCOMPARE(rebuilt.handlerIds().size(), 3);
    // Exactly one handler: the ended holder took its own away. Had it been left behind, the count
    // would be 2 and a like would be counted by a dead object as well.
    QCOMPARE(m_container->read(webSocketServiceProvider).handlerCount(u"moment_like"_s), 1);
}

ZUVARO_TEST_MAIN(TstMomentSession)
#include "tst_moment_session.moc"
