// The reading rules of the meeting results, each with its table of edge cases, through the
// service over HTTP (the double answers with the row's data) and, where only the text tells,
// straight from the text.
#include "app/core/services/api/api_config.h"
#include "tests/meeting/meeting_fixture.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace Qt::StringLiterals;
using zuvaro::api::ApiResponse;
using zuvaro::app::MeetingActiveInfo;
using zuvaro::app::MeetingCreateResult;
using zuvaro::app::MeetingDetail;
using zuvaro::app::MeetingJoinResult;
using zuvaro::app::MeetingParticipant;

// The time rule's table has an optional timestamp as a column, and addColumn, newRow and QFETCH
// pass such values by their meta type.
Q_DECLARE_METATYPE(std::optional<zuvaro::Timestamp>)

class TstMeetingResults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not once per function, so no row sees
    // what an earlier one left in the double.
    void init();
    void cleanup();

    void textForm_data();
    void textForm();
    void firstNonEmpty_data();
    void firstNonEmpty();
    void integerRule_data();
    void integerRule();
    void integerWrittenAsReal_data();
    void integerWrittenAsReal();
    void flags_data();
    void flags();
    void timeRule_data();
    void timeRule();
    void providerRule_data();
    void providerRule();
    void serverUrlRule_data();
    void serverUrlRule();
    void mediaUrlRule_data();
    void mediaUrlRule();
    void participantList_data();
    void participantList();
    void emptyObjectDefaults();

private:
    // Lives for one data row: made and started in init, dropped in cleanup.
    std::unique_ptr<MeetingFixture> m_fx;
};

void TstMeetingResults::init() {
    m_fx = std::make_unique<MeetingFixture>();
    // When the start fails, the failed check in init makes Qt Test skip the row's test function,
    // so the rules are not judged against a double that never answered.
    QVERIFY(m_fx->start());
}

void TstMeetingResults::cleanup() {
    m_fx.reset();
}

// The four fields show two kinds of default: title, meeting_type and status fall back to a text,
// while chat_id stays absent. That is why its column is an optional and the others are plain
// strings.
void TstMeetingResults::textForm_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("meetingType");
    QTest::addColumn<QString>("status");
    QTest::addColumn<std::optional<QString>>("chatId");

    const std::optional<QString> none;
    QTest::newRow("absent keys take the defaults")
        << QByteArray("{}") << u""_s << u"video"_s << u"active"_s << none;
    // A key present with null reads just like a missing key: meeting_type becomes "video" here
    // too, not an empty text.
    QTest::newRow("null takes the defaults")
        << QByteArray(R"({"title":null,"meeting_type":null,"status":null,"chat_id":null})") << u""_s
        << u"video"_s << u"active"_s << none;
    QTest::newRow("numbers become their decimal text")
        << QByteArray(R"({"title":123,"meeting_type":-4,"status":1.5,"chat_id":77})") << u"123"_s << u"-4"_s
        << u"1.5"_s << std::optional<QString>(u"77"_s);
    QTest::newRow("texts are kept as they are")
        << QByteArray(R"({"title":"  Weekly  ","meeting_type":"voice","status":"ended","chat_id":" c1 "})")
        << u"  Weekly  "_s << u"voice"_s << u"ended"_s << std::optional<QString>(u" c1 "_s);
    // The default replaces only absence. A status of "" stays "" and does not turn into "active",
    // and chat_id holds an empty text, which the optional column keeps apart from none.
    QTest::newRow("an empty text is no absence")
        << QByteArray(R"({"title":"","meeting_type":"","status":"","chat_id":""})") << u""_s << u""_s << u""_s
        << std::optional<QString>(u""_s);
    // No meeting_type is sent here, so "video" in this row is the default and not a converted
    // value.
    QTest::newRow("a truth value becomes its text")
        << QByteArray(R"({"title":true,"status":false})") << u"true"_s << u"video"_s << u"false"_s << none;
}

void TstMeetingResults::textForm() {
    QFETCH(QByteArray, data);
    QFETCH(QString, title);
    QFETCH(QString, meetingType);
    QFETCH(QString, status);
    QFETCH(std::optional<QString>, chatId);

    const ApiResponse<MeetingDetail> response = m_fx->detailOf(data);
    // The code is checked besides the data: a number, a null or a truth value where a text belongs
    // must not turn the answer into an error.
    QCOMPARE(response.code(), 0);
    QVERIFY(response.data());
    QCOMPARE(response.data()->title, title);
    QCOMPARE(response.data()->meetingType, meetingType);
    QCOMPARE(response.data()->status, status);
    QCOMPARE(response.data()->chatId, chatId);
}

// Channel and room are a pair that fill in for each other. channelName tries channel_name and then
// room_name, roomName tries them the other way round, so a single key sent is enough for both.
void TstMeetingResults::firstNonEmpty_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<QString>("roomName");
    QTest::addColumn<std::optional<QString>>("identity");

    const std::optional<QString> none;
    QTest::newRow("only room_name: both are it")
        << QByteArray(R"({"room_name":"r1"})") << u"r1"_s << u"r1"_s << none;
    QTest::newRow("only channel_name: both are it")
        << QByteArray(R"({"channel_name":"c1"})") << u"c1"_s << u"c1"_s << none;
    QTest::newRow("both: each prefers its own key")
        << QByteArray(R"({"channel_name":"c1","room_name":"r1"})") << u"c1"_s << u"r1"_s << none;
    // Blank is judged after trimming: "   " counts as nothing, so channelName moves on to
    // room_name and takes "r1".
    QTest::newRow("a blank first key falls through")
        << QByteArray(R"({"channel_name":"   ","room_name":"r1"})") << u"r1"_s << u"r1"_s << none;
    // The \t stands in a raw string, so it reaches the JSON parser as an escape and becomes a real
    // tab. Trimming has to remove it along with the spaces.
    QTest::newRow("the winner is trimmed")
        << QByteArray(R"({"room_name":"  r1 \t"})") << u"r1"_s << u"r1"_s << none;
    QTest::newRow("a number counts as text")
        << QByteArray(R"({"channel_name":5})") << u"5"_s << u"5"_s << none;
    // With no usable key the names become an empty text, but identity becomes no value at all.
    // Callers have to test the two differently.
    QTest::newRow("none of them: empty")
        << QByteArray(R"({"channel_name":null,"room_name":""})") << u""_s << u""_s << none;
    // Skipping and trimming together: " " is passed over, and " lk-7 " is taken as "lk-7".
    QTest::newRow("identity from its second key")
        << QByteArray(R"({"identity":" ","livekit_identity":" lk-7 "})") << u""_s << u""_s
        << std::optional<QString>(u"lk-7"_s);
    QTest::newRow("identity prefers its first key")
        << QByteArray(R"({"identity":"id-1","livekit_identity":"lk-7"})") << u""_s << u""_s
        << std::optional<QString>(u"id-1"_s);
}

void TstMeetingResults::firstNonEmpty() {
    QFETCH(QByteArray, data);
    QFETCH(QString, channelName);
    QFETCH(QString, roomName);
    QFETCH(std::optional<QString>, identity);

    // Identity is compared on the join result only; the two names are compared on all three
    // results.
    const ApiResponse<MeetingJoinResult> join = m_fx->joinOf(data);
    QVERIFY(join.data());
    QCOMPARE(join.data()->channelName, channelName);
    QCOMPARE(join.data()->roomName, roomName);
    QCOMPARE(join.data()->identity, identity);

    // The same rule serves the details and the created meeting.
    const ApiResponse<MeetingDetail> detail = m_fx->detailOf(data);
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->channelName, channelName);
    QCOMPARE(detail.data()->roomName, roomName);
    const ApiResponse<MeetingCreateResult> created = m_fx->createOf(data);
    QVERIFY(created.data());
    QCOMPARE(created.data()->channelName, channelName);
    QCOMPARE(created.data()->roomName, roomName);
}

void TstMeetingResults::integerRule_data() {
    QTest::addColumn<QByteArray>("value");
    // The fallback differs by field, 16 for max_participants and 0 for the others. A row therefore
    // only says whether the default applies, and its expected number is ignored when it does.
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("an integer") << QByteArray("123") << false << qint64(123);
    QTest::newRow("a decimal text") << QByteArray(R"("123")") << false << qint64(123);
    QTest::newRow("a padded, signed text") << QByteArray(R"(" -42 ")") << false << qint64(-42);
    // This is 2^53 + 1, which a double cannot hold: read through one it would come out as
    // 9007199254740992. The row fails if any step on the way converts the number to a double.
    QTest::newRow("beyond 2^53, exactly")
        << QByteArray("9007199254740993") << false << qint64(9007199254740993);
    QTest::newRow("text that is no number") << QByteArray(R"("abc")") << true << qint64(0);
    // A fraction is refused, not cut or rounded. Cutting 16.5 would also give max_participants its
    // 16, but duration and agora_uid must then be 0 and not 16, which tells the two apart.
    QTest::newRow("a fraction") << QByteArray("16.5") << true << qint64(0);
    // As text, even a fraction of zero is refused: "16.0" is not read as 16.
    QTest::newRow("a fraction as text") << QByteArray(R"("16.0")") << true << qint64(0);
    QTest::newRow("a truth value") << QByteArray("true") << true << qint64(0);
    QTest::newRow("a list") << QByteArray("[1]") << true << qint64(0);
    QTest::newRow("null") << QByteArray("null") << true << qint64(0);
}

void TstMeetingResults::integerRule() {
    QFETCH(QByteArray, value);
    QFETCH(bool, isDefault);
    QFETCH(qint64, expected);

    // The value is spliced in as raw JSON, so its quotes belong to the row: 123 gives
    // {"agora_uid":123}, while "123" in quotes gives a JSON text.
    const ApiResponse<MeetingJoinResult> join = m_fx->joinOf(R"({"agora_uid":)" + value + '}');
    QVERIFY(join.data());
    QCOMPARE(join.data()->agoraUid, isDefault ? 0 : expected);

    // One value goes into three fields at once, the last of them inside a participant, so the
    // nested object is held to the same rule as the top level.
    const ApiResponse<MeetingDetail> detail =
        m_fx->detailOf(R"({"max_participants":)" + value + R"(,"duration":)" + value +
                       R"(,"participants":[{"agora_uid":)" + value + "}]}");
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->maxParticipants, isDefault ? 16 : expected);
    QCOMPARE(detail.data()->duration, isDefault ? 0 : expected);
    QCOMPARE(detail.data()->participants.size(), 1);
    QCOMPARE(detail.data()->participants.first().agoraUid, isDefault ? 0 : expected);
}

void TstMeetingResults::integerWrittenAsReal_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("maxParticipants");
    QTest::addColumn<qint64>("participantUid");

    // The control row: the same keys written without a point or exponent are read as they stand,
    // so the defaults in the next rows come from the notation alone.
    QTest::newRow("integers")
        << QByteArray(R"({"duration":5,"max_participants":8,"participants":[{"agora_uid":3}]})") << qint64(5)
        << qint64(8) << qint64(3);
    // All three numbers are whole, yet written as reals: 5.0 gives 0, 8.0 gives 16 and 3.0 gives
    // 0. The bare 1 in the list is no object and is skipped, so the size check still finds one
    // participant.
    QTest::newRow("integral reals take the defaults")
        << QByteArray(R"({"duration":5.0,"max_participants":8.0,"participants":[1,{"agora_uid":3.0}]})")
        << qint64(0) << qint64(16) << qint64(0);
    // Both e and E mark a real. max_participants is absent here, so its 16 is the plain default.
    QTest::newRow("exponents too") << QByteArray(R"({"duration":5e0,"participants":[{"agora_uid":3E0}]})")
                                   << qint64(0) << qint64(16) << qint64(0);
}

void TstMeetingResults::integerWrittenAsReal() {
    // Read from the text itself, "5.0" is a real. (The client hands over values, in which Qt
    // keeps an integral real as an integer: there the text is lost.)
    QFETCH(QByteArray, text);
    QFETCH(qint64, duration);
    QFETCH(qint64, maxParticipants);
    QFETCH(qint64, participantUid);

    QString error;
    // Goes round the fixture on purpose, since the notation survives only in the text. The
    // parser's own message is shown if it yields no detail.
    const std::optional<MeetingDetail> detail = MeetingDetail::fromJsonText(text, &error);
    QVERIFY2(detail, qPrintable(error));
    QCOMPARE(detail->duration, duration);
    QCOMPARE(detail->maxParticipants, maxParticipants);
    QCOMPARE(detail->participants.size(), 1);
    QCOMPARE(detail->participants.first().agoraUid, participantUid);
}

// There are two readings of a flag. The loose one accepts true, the number 1 and the text "1"; the
// strict one accepts only a JSON true.
void TstMeetingResults::flags_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("loose");
    QTest::addColumn<bool>("strict");

    QTest::newRow("true") << QByteArray("true") << true << true;
    QTest::newRow("false") << QByteArray("false") << false << false;
    QTest::newRow("the text 1") << QByteArray(R"("1")") << true << false;
    QTest::newRow("the number 1") << QByteArray("1") << true << false;
    // The loose reading does not know the word: "true" in quotes is false, although "1" in quotes
    // is true.
    QTest::newRow("the text true") << QByteArray(R"("true")") << false << false;
    // Unlike the integer rule, which reads " -42 " as -42, the loose flag does not trim, so " 1"
    // is false.
    QTest::newRow("the text 1 padded") << QByteArray(R"(" 1")") << false << false;
    QTest::newRow("the number 0") << QByteArray("0") << false << false;
    QTest::newRow("the number 2") << QByteArray("2") << false << false;
    QTest::newRow("null") << QByteArray("null") << false << false;
    QTest::newRow("a list of 1") << QByteArray("[1]") << false << false;
}

void TstMeetingResults::flags() {
    QFETCH(QByteArray, value);
    QFETCH(bool, loose);
    QFETCH(bool, strict);

    // has_active and approval_required are the loose fields: a server sending 1 or "1" for them is
    // understood.
    const ApiResponse<MeetingActiveInfo> active = m_fx->activeOf(R"({"has_active":)" + value + '}');
    QVERIFY(active.data());
    QCOMPARE(active.data()->hasActive, loose);
    const ApiResponse<MeetingJoinResult> join = m_fx->joinOf(R"({"approval_required":)" + value + '}');
    QVERIFY(join.data());
    QCOMPARE(join.data()->approvalRequired, loose);

    // The muted flags are strict: a 1 leaves the participant unmuted.
    const ApiResponse<MeetingDetail> detail =
        m_fx->detailOf(R"({"participants":[{"muted_audio":)" + value + R"(,"muted_video":)" + value + "}]}");
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->participants.size(), 1);
    QCOMPARE(detail.data()->participants.first().mutedAudio, strict);
    QCOMPARE(detail.data()->participants.first().mutedVideo, strict);
}

void TstMeetingResults::timeRule_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<zuvaro::Timestamp>>("expected");

    // Wraps the time in an optional because a row's value must have exactly the type its column
    // was declared with.
    const auto at = [](qint64 us) {
        return std::optional(zuvaro::Timestamp::fromMicrosecondsSinceEpoch(us));
    };
    // Seconds times 1000000 gives microseconds. The LL keeps the product in 64 bits, as
    // 1714552200000000 does not fit in 32.
    const qint64 may1 = 1714552200LL * 1000000;  // 2024-05-01T08:30:00Z
    QTest::newRow("UTC") << QByteArray(R"("2024-05-01T08:30:00Z")") << at(may1);
    // 16:30 at eight hours ahead of UTC is 08:30 UTC, so it must equal the row before.
    QTest::newRow("with an offset") << QByteArray(R"("2024-05-01T16:30:00+08:00")") << at(may1);
    // A space may stand in place of the T, and all six digits count: the result is 123456
    // microseconds later, not rounded to 123 milliseconds.
    QTest::newRow("space and microseconds")
        << QByteArray(R"("2024-05-01 08:30:00.123456Z")") << at(may1 + 123456);
    // Holds only while the test process runs in UTC. In a zone eight hours ahead the same text
    // would mean a moment eight hours earlier.
    QTest::newRow("no zone is local time (UTC here)") << QByteArray(R"("2024-05-01T08:30:00")") << at(may1);
    QTest::newRow("unparsable") << QByteArray(R"("yesterday")") << std::optional<zuvaro::Timestamp>();
    QTest::newRow("empty") << QByteArray(R"("")") << std::optional<zuvaro::Timestamp>();
    QTest::newRow("null") << QByteArray("null") << std::optional<zuvaro::Timestamp>();
}

void TstMeetingResults::timeRule() {
    QFETCH(QByteArray, value);
    QFETCH(std::optional<zuvaro::Timestamp>, expected);

    // A time that cannot be read costs only the field: the detail itself must still arrive, with
    // startTime absent.
    const ApiResponse<MeetingDetail> detail = m_fx->detailOf(R"({"start_time":)" + value + '}');
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->startTime, expected);
}

// The result is one of two names. After trimming and lower-casing, "livekit" is itself and
// whatever else these rows send, or nothing, becomes "agora".
void TstMeetingResults::providerRule_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("provider");

    QTest::newRow("padded, mixed case") << QByteArray(R"({"rtc_provider":" LiveKit "})") << u"livekit"_s;
    QTest::newRow("upper case") << QByteArray(R"({"rtc_provider":"LIVEKIT"})") << u"livekit"_s;
    QTest::newRow("agora") << QByteArray(R"({"rtc_provider":"agora"})") << u"agora"_s;
    // Only blanks at the ends are removed, so "live kit" does not match and falls to "agora".
    QTest::newRow("anything else") << QByteArray(R"({"rtc_provider":"live kit"})") << u"agora"_s;
    QTest::newRow("empty") << QByteArray(R"({"rtc_provider":""})") << u"agora"_s;
    QTest::newRow("absent") << QByteArray("{}") << u"agora"_s;
    QTest::newRow("from the second key")
        << QByteArray(R"({"rtc_provider":"  ","provider":"livekit"})") << u"livekit"_s;
    // The key is chosen before its value is judged. "zego" is not empty, so the search stops there
    // and ends as "agora", though the second key names livekit.
    QTest::newRow("the first non-empty key wins")
        << QByteArray(R"({"rtc_provider":"zego","provider":"livekit"})") << u"agora"_s;
}

void TstMeetingResults::providerRule() {
    QFETCH(QByteArray, data);
    QFETCH(QString, provider);

    QCOMPARE(m_fx->joinOf(data).data().value_or(MeetingJoinResult{}).rtcProvider, provider);
    const ApiResponse<MeetingDetail> detail = m_fx->detailOf(data);
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->rtcProvider, provider);
    const ApiResponse<MeetingCreateResult> created = m_fx->createOf(data);
    QVERIFY(created.data());
    QCOMPARE(created.data()->rtcProvider, provider);
}

// The same choice of the first non-blank key as for the names, but with nothing found the address
// is absent rather than an empty text.
void TstMeetingResults::serverUrlRule_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::optional<QString>>("serverUrl");

    QTest::newRow("blank first key, second present")
        << QByteArray(R"({"server_url":"   ","livekit_server_url":"wss://rtc.example.com"})")
        << std::optional<QString>(u"wss://rtc.example.com"_s);
    QTest::newRow("first key wins, trimmed")
        << QByteArray(R"({"server_url":" wss://a.example.com ","livekit_server_url":"wss://b.example.com"})")
        << std::optional<QString>(u"wss://a.example.com"_s);
    QTest::newRow("both empty") << QByteArray(R"({"server_url":"","livekit_server_url":" "})")
                                << std::optional<QString>();
    QTest::newRow("absent") << QByteArray("{}") << std::optional<QString>();
}

void TstMeetingResults::serverUrlRule() {
    QFETCH(QByteArray, data);
    QFETCH(std::optional<QString>, serverUrl);

    const ApiResponse<MeetingJoinResult> join = m_fx->joinOf(data);
    QVERIFY(join.data());
    QCOMPARE(join.data()->serverUrl, serverUrl);
    const ApiResponse<MeetingDetail> detail = m_fx->detailOf(data);
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->serverUrl, serverUrl);
    const ApiResponse<MeetingCreateResult> created = m_fx->createOf(data);
    QVERIFY(created.data());
    QCOMPARE(created.data()->serverUrl, serverUrl);
}

void TstMeetingResults::mediaUrlRule_data() {
    QTest::addColumn<QByteArray>("value");
    // Empty: no address; otherwise the reference the media rule resolves.
    QTest::addColumn<QString>("reference");

    // An upload path has no host of its own, so the test expects the media rule to turn it into a
    // full address.
    QTest::newRow("an upload path") << QByteArray(R"("/uploads/avatars/a.png")")
                                    << u"/uploads/avatars/a.png"_s;
    QTest::newRow("a foreign address")
        << QByteArray(R"("https://cdn.example.com/a.png")") << u"https://cdn.example.com/a.png"_s;
    QTest::newRow("empty") << QByteArray(R"("")") << QString();
    QTest::newRow("null") << QByteArray("null") << QString();
    // The word "null" sent as a text counts as no picture, just like a real null. Otherwise it
    // would be resolved as if it were a file name.
    QTest::newRow("the text null") << QByteArray(R"("null")") << QString();
}

void TstMeetingResults::mediaUrlRule() {
    QFETCH(QByteArray, value);
    QFETCH(QString, reference);

    const ApiResponse<MeetingDetail> detail =
        m_fx->detailOf(R"({"participants":[{"user_avatar":)" + value + "}]}");
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->participants.size(), 1);
    const std::optional<QString> avatar = detail.data()->participants.first().userAvatar;
    if (reference.isEmpty()) {
        QCOMPARE(avatar, std::optional<QString>());
    } else {
        // The expected address comes from the same function the media rule uses, so this follows
        // the configured server. The check on "http" then proves separately that the outcome is a
        // full address and not a bare path.
        QCOMPARE(avatar, std::optional<QString>(zuvaro::api::ApiConfig::getMediaUrl(reference)));
        QVERIFY(avatar->startsWith(u"http"));
    }
}

void TstMeetingResults::participantList_data() {
    QTest::addColumn<QByteArray>("participants");
    QTest::addColumn<QStringList>("userIds");

    QTest::newRow("a number and two objects")
        << QByteArray(R"([7,{"user_id":"u1"},{"user_id":"u2"}])") << QStringList{u"u1"_s, u"u2"_s};
    // Only objects become participants: the text, the null, the empty list and the truth value are
    // dropped without failing the whole detail. The number 9 as user_id is read as the text "9".
    QTest::newRow("other elements skipped, order kept")
        << QByteArray(R"([{"user_id":"u3"},"x",null,[],true,{"user_id":9}])") << QStringList{u"u3"_s, u"9"_s};
    QTest::newRow("empty") << QByteArray("[]") << QStringList{};
    // A null list reads as an empty one, with the response still a success.
    QTest::newRow("null") << QByteArray("null") << QStringList{};
}

void TstMeetingResults::participantList() {
    QFETCH(QByteArray, participants);
    QFETCH(QStringList, userIds);

    const ApiResponse<MeetingDetail> detail = m_fx->detailOf(R"({"participants":)" + participants + '}');
    QCOMPARE(detail.code(), 0);
    QVERIFY(detail.data());
    // Comparing the collected ids as one list checks the number of participants and their order
    // together.
    QStringList seen;
    for (const MeetingParticipant& p : detail.data()->participants) {
        seen.append(p.userId);
    }
    QCOMPARE(seen, userIds);
}

void TstMeetingResults::emptyObjectDefaults() {
    const ApiResponse<MeetingActiveInfo> active = m_fx->activeOf("{}");
    // The whole object is compared at once, so any field that is not at its default fails here.
    QCOMPARE(active.data(), std::optional(MeetingActiveInfo{false, u""_s, u""_s, u""_s}));

    const ApiResponse<MeetingJoinResult> join = m_fx->joinOf("{}");
    QVERIFY(join.data());
    QCOMPARE(join.data()->meetingType, u"video"_s);
    QCOMPARE(join.data()->token, u""_s);
    QCOMPARE(join.data()->appId, u""_s);
    QCOMPARE(join.data()->agoraUid, 0);
    QCOMPARE(join.data()->rtcProvider, u"agora"_s);
    QCOMPARE(join.data()->serverUrl, std::optional<QString>());
    QCOMPARE(join.data()->identity, std::optional<QString>());
    QCOMPARE(join.data()->approvalRequired, false);

    // An empty object in the list still is an object: it yields one participant made of defaults,
    // where a number or a null would yield none.
    const ApiResponse<MeetingDetail> detail = m_fx->detailOf(R"({"participants":[{}]})");
    QVERIFY(detail.data());
    QCOMPARE(detail.data()->maxParticipants, 16);
    QCOMPARE(detail.data()->duration, 0);
    QCOMPARE(detail.data()->startTime, std::optional<zuvaro::Timestamp>());
    QCOMPARE(detail.data()->endReason, u""_s);
    QCOMPARE(detail.data()->participants.size(), 1);
    const MeetingParticipant& p = detail.data()->participants.first();
    QCOMPARE(p.userId, u""_s);
    QCOMPARE(p.userName, u""_s);
    QCOMPARE(p.role, u"member"_s);
    QCOMPARE(p.status, u"invited"_s);
    QCOMPARE(p.userAvatar, std::optional<QString>());

    // The created meeting has no type of its own by default, unlike the others.
    const ApiResponse<MeetingCreateResult> created = m_fx->createOf("{}");
    QVERIFY(created.data());
    QCOMPARE(created.data()->meetingType, u""_s);
    QCOMPARE(created.data()->title, u""_s);
    QCOMPARE(created.data()->rtcProvider, u"agora"_s);
}

ZUVARO_TEST_MAIN(TstMeetingResults)
#include "tst_meeting_results.moc"
