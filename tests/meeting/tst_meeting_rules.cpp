/*
 * Checks meeting rules that work on plain values, with no server behind them. One group feeds
 * details into a session service and reads its state back, to show when a meeting is taken over,
 * kept or cleared. Another sets the language and reads the titles and error texts chosen for it.
 * The last turns join data, with or without a loaded detail, into a usable result or none, and
 * lists the reconnect delays. The language is shared by the whole process, so the cases that
 * depend on it set it first and cleanup puts it back.
 */
#include "tests/meeting/tst_meeting_rules.h"

#include "app/core/i18n/app_localizations.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "tests/support/test_class_runner.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using zuvaro::Timestamp;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::MeetingDetail;
using zuvaro::app::MeetingJoinResult;
using zuvaro::app::MeetingPageController;
using zuvaro::app::MeetingParticipant;
using zuvaro::app::MeetingSessionService;
using zuvaro::app::MeetingSessionState;

namespace {

// Only the number of participants matters to the session, so the list is filled with default ones.
// The title carries the id, which lets a test see which meeting a state came from.
MeetingDetail detailOf(const QString& id, const QString& status = u"active"_s, int participants = 2) {
    MeetingDetail detail;
    detail.meetingId = id;
    detail.title = u"Title "_s + id;
    detail.meetingType = u"voice"_s;
    detail.status = status;
    detail.maxParticipants = 9;
    // A fixed moment, not the current time: two separately built details have equal start times,
    // and later comparisons rely on that.
    detail.startTime = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    detail.participants.resize(participants);
    return detail;
}

}  // namespace

void MeetingRulesTest::cleanup() {
    // Runs after each row, also after a failed one, so a row that chose English does not change
    // the texts of the next.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Rows: the session before (none, or meeting A current), the detail synced, what follows.
void MeetingRulesTest::syncFromDetail_data() {
    QTest::addColumn<bool>("aCurrent");
    QTest::addColumn<QString>("detailId");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expectedId");

    QTest::newRow("active detail, no meeting yet") << false << u"A"_s << u"active"_s << u"A"_s;
    QTest::newRow("active detail of the current meeting") << true << u"A"_s << u"active"_s << u"A"_s;
    // An active detail always wins the session: B takes the place of A without A having been ended
    // first.
    QTest::newRow("active detail of another meeting replaces it") << true << u"B"_s << u"active"_s << u"B"_s;
    QTest::newRow("ended detail of the current meeting clears") << true << u"A"_s << u"ended"_s << QString();
    // A late "ended" for some other meeting must not close the one in progress, so the id is
    // compared before anything is cleared.
    QTest::newRow("ended detail of another meeting changes nothing")
        << true << u"B"_s << u"ended"_s << u"A"_s;
    QTest::newRow("ended detail, no meeting") << false << u"B"_s << u"ended"_s << QString();
}

void MeetingRulesTest::syncFromDetail() {
    QFETCH(bool, aCurrent);
    QFETCH(QString, detailId);
    QFETCH(QString, status);
    QFETCH(QString, expectedId);
    MeetingSessionService session;
    if (aCurrent)
        session.syncFromDetail(detailOf(u"A"_s), u"c1"_s, u"Team"_s, false, true);
    // Taken as a copy. A reference would follow the service, and the "changes nothing" row would
    // then compare the state with itself.
    const MeetingSessionState before = session.state();
    // Chat, name, host flag and participant count all differ from the first sync, so a value left
    // over from it would show.
    session.syncFromDetail(detailOf(detailId, status, 3), u"c2"_s, u"Crew"_s, true, true);
    QCOMPARE(session.state().meetingId, expectedId);
    // The expected id picks one of three outcomes: empty means a fully reset state, the synced id
    // means its values were taken over, and the other id means the earlier state is untouched.
    if (expectedId.isEmpty()) {
        QCOMPARE(session.state(), MeetingSessionState{});
    } else if (expectedId == detailId) {
        const MeetingSessionState& now = session.state();
        QCOMPARE(now.chatId, u"c2"_s);
        QCOMPARE(now.chatName, u"Crew"_s);
        QCOMPARE(now.title, u"Title "_s + detailId);
        QCOMPARE(now.meetingType, u"voice"_s);
        QCOMPARE(now.status, u"active"_s);
        QCOMPARE(now.participantCount, 3);
        QCOMPARE(now.maxParticipants, 9);
        QVERIFY(now.isHost);
        QVERIFY(now.isJoined);
        QVERIFY(!now.isMinimized);
        QCOMPARE(now.startTime, detailOf(detailId).startTime);
    } else {
        QCOMPARE(session.state(), before);
    }
}

// A repeated sync of the same meeting refreshes its numbers but leaves it minimised. A sync of
// another meeting starts unminimised, so the flag of A does not carry over to B.
void MeetingRulesTest::minimisedStateFollowsTheMeeting() {
    MeetingSessionService session;
    session.syncFromDetail(detailOf(u"A"_s), {}, {}, false, true);
    session.setMinimized(true);
    session.syncFromDetail(detailOf(u"A"_s, u"active"_s, 4), {}, {}, false, true);
    QVERIFY(session.state().isMinimized);
    QCOMPARE(session.state().participantCount, 4);
    session.syncFromDetail(detailOf(u"B"_s), {}, {}, false, true);
    QCOMPARE(session.state().meetingId, u"B"_s);
    QVERIFY(!session.state().isMinimized);
}

void MeetingRulesTest::aDetailWithoutStartTimeKeepsTheEarlierOne() {
    MeetingSessionService session;
    session.syncFromDetail(detailOf(u"A"_s), {}, {}, false, true);
    MeetingDetail later = detailOf(u"A"_s);
    // Absence is not a new value: the start time known from the first sync stays, as long as the
    // meeting is the same.
    later.startTime.reset();
    session.syncFromDetail(later, {}, {}, false, true);
    QCOMPARE(session.state().startTime, detailOf(u"A"_s).startTime);
}

void MeetingRulesTest::setMinimizedNeedsACurrentMeeting() {
    MeetingSessionService session;
    // Connected before the call so that a change would be caught. With no meeting the request must
    // neither set the flag nor announce anything.
    QSignalSpy changes(&session, &MeetingSessionService::stateChanged);
    session.setMinimized(true);
    QCOMPARE(session.state(), MeetingSessionState{});
    QVERIFY(!session.state().isVisible());
    QCOMPARE(changes.size(), 0);
}

void MeetingRulesTest::updateTitle() {
    MeetingSessionService session;
    session.syncFromDetail(detailOf(u"A"_s), {}, {}, false, true);
    // The id guards the title: a rename meant for B leaves the title of A alone.
    session.updateTitle(u"B"_s, u"Other"_s);
    QCOMPARE(session.state().title, u"Title A"_s);
    session.updateTitle(u"A"_s, u"  Weekly sync  "_s);
    QCOMPARE(session.state().title, u"Weekly sync"_s);
    session.clear();
    // After clear the current id is empty, so an empty id would match it by plain comparison. The
    // title must still not be set on a session without a meeting.
    session.updateTitle(QString(), u"Nobody's"_s);
    QCOMPARE(session.state(), MeetingSessionState{});
}

void MeetingRulesTest::displayTitle_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("chatName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title trimmed") << AppLanguage::en << u" Sync "_s << u"Team"_s << u"Sync"_s;
    // The choice runs title, chat name, then a text in the current language. A blank counts as
    // missing, and whichever is chosen is trimmed.
    QTest::newRow("chat name when the title is blank")
        << AppLanguage::en << u"  "_s << u" Team "_s << u"Team"_s;
    QTest::newRow("fallback, English") << AppLanguage::en << u" "_s << QString() << u"Group meeting"_s;
    QTest::newRow("fallback, simplified") << AppLanguage::zhCN << QString() << u" "_s << u"群会议"_s;
    QTest::newRow("fallback, traditional") << AppLanguage::zhTW << QString() << QString() << u"群會議"_s;
}

void MeetingRulesTest::displayTitle() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, title);
    QFETCH(QString, chatName);
    QFETCH(QString, expected);
    AppLocalizations::setCurrentLanguage(language);
    MeetingSessionState state;
    state.title = title;
    state.chatName = chatName;
    QCOMPARE(state.displayTitle(), expected);
}

void MeetingRulesTest::isVisibleOnlyForAnActiveMinimisedMeeting() {
    MeetingSessionState state;
    state.meetingId = u"A"_s;
    // Id, active status and the minimised flag are all needed. The test reaches the visible state
    // once and then takes away the status and the id in turn.
    state.status = u"active"_s;
    QVERIFY(!state.isVisible());
    state.isMinimized = true;
    QVERIFY(state.isVisible());
    state.status = u"ended"_s;
    QVERIFY(!state.isVisible());
    state.status = u"active"_s;
    state.meetingId.clear();
    QVERIFY(!state.isVisible());
}

void MeetingRulesTest::friendlyMeetingError_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // An empty unknownChinese means the message itself is expected. That holds for simplified
    // Chinese, while English and traditional Chinese replace an unknown Chinese text with a
    // general one.
    const struct {
        AppLanguage language;
        const char* tag;
        QString capacity;
        QString waiting;
        QString fallback;
        QString unknownChinese;
    } languages[] = {
        {AppLanguage::en, "en", u"Meeting capacity reached"_s,
         u"Request submitted. Waiting for host approval."_s, u"Failed to join meeting"_s,
         u"Request failed. Please try again."_s},
        {AppLanguage::zhCN, "zh_CN", u"会议人数已满"_s, u"已提交申请，等待主持人确认"_s, u"加入会议失败"_s,
         QString()},
        {AppLanguage::zhTW, "zh_TW", u"會議人數已滿"_s, u"已提交申請，等待主持人確認"_s, u"加入會議失敗"_s,
         u"加入會議失敗"_s},
    };
    for (const auto& l : languages) {
        // Makes a tag such as "en, empty", different for each language, and already fills the
        // language column. The caller adds the message and the expected text.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", l.tag, name) << l.language;
        };
        // A Chinese text the localizer does not know: as it is in simplified Chinese.
        const auto unknown = [&](const QString& message) {
            return l.unknownChinese.isEmpty() ? message : l.unknownChinese;
        };
        row("full, any case") << u"  Meeting is FULL "_s << l.capacity;
        row("capacity reached") << u"meeting capacity reached"_s << l.capacity;
        // Chinese messages are recognised whatever the language of the app, so this one gives the
        // English capacity text under English.
        row("Chinese capacity") << u"会议人数已满"_s << l.capacity;
        row("approval required") << u"Approval Required"_s << l.waiting;
        row("join approval") << u"join approval pending"_s << l.waiting;
        row("waiting for the host") << u"等待主持人审批"_s << l.waiting;
        // Asked to wait, but not for the host: an error, not a submitted request.
        row("waiting, not for the host") << u"请等待 3 秒后重试"_s << unknown(u"请等待 3 秒后重试"_s);
        row("unknown Chinese") << u"会议室暂不可用"_s << unknown(u"会议室暂不可用"_s);
        row("empty") << u"   "_s << l.fallback;
        // A text with no Chinese in it that matches no rule passes through unchanged, in the
        // Chinese languages too.
        row("unknown English") << u"something odd"_s << u"something odd"_s;
    }
}

void MeetingRulesTest::friendlyMeetingError() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    AppLocalizations::setCurrentLanguage(language);
    // The fallback text is fetched at the call, after the language was set, so it is in the row's
    // language.
    QCOMPARE(zuvaro::app::friendlyMeetingError(message, zuvaro::app::meeting_texts::joinFailed()), expected);
}

// Rows: the join data and detail over the defaults of `base`, and the result's fields (a
// provider of "" for an unusable one).
void MeetingRulesTest::normalizeJoinData_data() {
    QTest::addColumn<QJsonObject>("join");
    QTest::addColumn<QJsonObject>("detail");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("server");

    // The values are padded on purpose, so that each row built on this base also shows the
    // trimming.
    const QJsonObject agora{
        {u"token"_s, u" tok "_s}, {u"app_id"_s, u" app "_s}, {u"channel_name"_s, u" ch "_s}};
    const QJsonObject liveKit{{u"token"_s, u"tok"_s},
                              {u"rtc_provider"_s, u"  LiveKit "_s},
                              {u"room_name"_s, u"room"_s},
                              {u"server_url"_s, u"ws://127.0.0.1:9/rtc"_s}};
    // The base comes in by value, so the shared constants stay as they are. A key that exists is
    // overwritten, one that does not is added.
    const auto with = [](QJsonObject base, const QJsonObject& over) {
        for (auto it = over.begin(); it != over.end(); ++it)
            base.insert(it.key(), it.value());
        return base;
    };
    QTest::newRow("agora, trimmed") << agora << QJsonObject{} << u"agora"_s << u"video"_s << u"ch"_s
                                    << u"ch"_s << QString();
    QTest::newRow("livekit in any case with blanks") << liveKit << QJsonObject{} << u"livekit"_s << u"video"_s
                                                     << u"room"_s << u"room"_s << u"ws://127.0.0.1:9/rtc"_s;
    QTest::newRow("other provider text is agora")
        << with(agora, {{u"rtc_provider"_s, u"zoom"_s}}) << QJsonObject{} << u"agora"_s << u"video"_s
        << u"ch"_s << u"ch"_s << QString();
    QTest::newRow("video token over a voice detail")
        << with(agora, {{u"meeting_type"_s, u"video"_s}}) << QJsonObject{{u"meeting_type"_s, u"voice"_s}}
        << u"agora"_s << u"video"_s << u"ch"_s << u"ch"_s << QString();
    // The join data's own type comes first, but " " counts as none. The detail's " Voice " is then
    // used, trimmed and lower-cased to "voice".
    QTest::newRow("empty type defers to the detail")
        << with(agora, {{u"meeting_type"_s, u" "_s}}) << QJsonObject{{u"meeting_type"_s, u" Voice "_s}}
        << u"agora"_s << u"voice"_s << u"ch"_s << u"ch"_s << QString();
    // LiveKit's room and server may both come from the detail when the join data leaves them
    // empty, and the channel follows the room.
    QTest::newRow("channel and room from the detail")
        << with(liveKit, {{u"room_name"_s, u""_s}, {u"server_url"_s, u""_s}})
        << QJsonObject{{u"room_name"_s, u"d-room"_s}, {u"server_url"_s, u" ws://127.0.0.1:8/rtc "_s}}
        << u"livekit"_s << u"video"_s << u"d-room"_s << u"d-room"_s << u"ws://127.0.0.1:8/rtc"_s;
    // What must be present depends on the provider: agora needs an app id and a channel, livekit a
    // server and a room, and both need a token. One blank among them makes the whole result
    // unusable.
    QTest::newRow("agora without app id") << with(agora, {{u"app_id"_s, u" "_s}}) << QJsonObject{}
                                          << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("agora without channel") << with(agora, {{u"channel_name"_s, u""_s}}) << QJsonObject{}
                                           << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("livekit without server") << with(liveKit, {{u"server_url"_s, u" "_s}}) << QJsonObject{}
                                            << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("livekit without room") << with(liveKit, {{u"room_name"_s, u""_s}}) << QJsonObject{}
                                          << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("blank token") << with(agora, {{u"token"_s, u"  "_s}}) << QJsonObject{} << QString()
                                 << QString() << QString() << QString() << QString();
}

void MeetingRulesTest::normalizeJoinData() {
    QFETCH(QJsonObject, join);
    QFETCH(QJsonObject, detail);
    QFETCH(QString, provider);
    QFETCH(QString, type);
    QFETCH(QString, channel);
    QFETCH(QString, room);
    QFETCH(QString, server);
    const std::optional<MeetingJoinResult> data = MeetingJoinResult::fromJson(QJsonValue(join));
    QVERIFY(data);
    std::optional<MeetingDetail> loaded;
    // An empty object stands for a detail not loaded yet and is passed as no value, not as a
    // detail full of defaults.
    if (!detail.isEmpty()) {
        detail.insert(u"meeting_id"_s, u"m1"_s);
        loaded = MeetingDetail::fromJson(QJsonValue(detail));
        QVERIFY(loaded);
    }
    const std::optional<MeetingJoinResult> result = MeetingPageController::normalizeJoinData(*data, loaded);
    if (provider.isEmpty()) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(result->rtcProvider, provider);
    QCOMPARE(result->meetingType, type);
    QCOMPARE(result->channelName, channel);
    QCOMPARE(result->roomName, room);
    QCOMPARE(result->serverUrl.value_or(QString()), server);
    QCOMPARE(result->token, result->token.trimmed());
    QCOMPARE(result->agoraUid, data->agoraUid);
}

void MeetingRulesTest::reconnectDelays() {
    QList<int> delays;
    for (int attempt = 1; attempt <= 9; ++attempt)
        delays.append(MeetingPageController::reconnectDelaySeconds(attempt));
    // The wait doubles in steps that grow longer at first: attempt 1 waits 1 second, 2 and 3 wait
    // 2, 4 to 6 wait 4, and 7 to 9 wait 8. Attempts count from 1.
    QCOMPARE(delays, (QList<int>{1, 2, 2, 4, 4, 4, 8, 8, 8}));
}

ZUVARO_TEST_MAIN(MeetingRulesTest)

#include "moc_tst_meeting_rules.cpp"
