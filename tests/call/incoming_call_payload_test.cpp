// The push payload of an incoming call: normalisation with its key order, validity, the stable
// id, the display's parameters and what reaches the display.
#include "tests/call/incoming_call_payload_test.h"

#include "app/features/call/services/incoming_call_payload.h"
#include "framework/diagnostics.h"

#include <QTest>
#include <QUuid>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using zuvaro::app::AndroidIncomingCallParams;
using zuvaro::app::IncomingCallDisplay;
using zuvaro::json::OrderedJson;

namespace {

OrderedJson payload(std::vector<OrderedJson::Member> members) {
    return OrderedJson::object(std::move(members));
}

// A valid call but for what a row changes.
std::vector<OrderedJson::Member> validCall() {
    // The rows replace or erase members by position, so the order is part of this helper's
    // contract: 0 is the call id, 1 the caller id, 2 the caller's name and 3 the channel.
    // Reordering them would change what a row such as roomOnly[3] tests.
    return {{u"call_id"_s, u"c1"_s},
            {u"caller_id"_s, u"u7"_s},
            {u"caller_name"_s, u"Mia"_s},
            {u"channel_name"_s, u"room-1"_s}};
}

QStringList keysOf(const OrderedJson& object) {
    QStringList keys;
    for (const OrderedJson::Member& member : object.members())
        keys.append(member.key);
    return keys;
}

// Keeps the parameters instead of showing anything. The coroutine finishes without suspending, so
// a test that has waited for the call under test can read `shown` at once.
class RecordingDisplay final : public IncomingCallDisplay {
public:
    QCoro::Task<void> showCallkitIncoming(AndroidIncomingCallParams params) override {
        shown.append(std::move(params));
        co_return;
    }
    QList<AndroidIncomingCallParams> shown;
};

}  // namespace

// Lets the type travel in a QVariant, which the test tables need for their columns and QFETCH. The
// macro has to stand outside every namespace and before the first use.
Q_DECLARE_METATYPE(OrderedJson)

void IncomingCallPayloadTest::normalisation_data() {
    QTest::addColumn<OrderedJson>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<OrderedJson>("callId");
    QTest::addColumn<QString>("callerName");
    QTest::addColumn<QString>("callType");
    // Channel and room agree in every row: whichever of the two keys the input has fills both in
    // the result.
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("room");

    std::vector<OrderedJson::Member> numericId = validCall();
    // Replaces the key as well as the value, so the id is found under its second name. It stays
    // the number 55 and does not become text.
    numericId[0] = {u"callId"_s, OrderedJson(55)};
    QTest::newRow("callId 55 without call_id") << payload(numericId) << true << OrderedJson(55) << u"Mia"_s
                                               << u"voice"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> videoText = validCall();
    // Without a call_type the flag decides, and its text form is read regardless of case.
    videoText.push_back({u"is_video"_s, u"TRUE"_s});
    QTest::newRow("is_video TRUE without call_type") << payload(videoText) << true << OrderedJson(u"c1"_s)
                                                     << u"Mia"_s << u"video"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> videoType = validCall();
    videoType.push_back({u"call_type"_s, u"video"_s});
    // The two keys contradict each other on purpose: call_type wins, and is_video is expected to
    // come out true.
    videoType.push_back({u"is_video"_s, false});
    QTest::newRow("call_type video") << payload(videoType) << true << OrderedJson(u"c1"_s) << u"Mia"_s
                                     << u"video"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> paddedType = validCall();
    // The type is compared without trimming, unlike the names, so the leading blank makes this a
    // voice call.
    paddedType.push_back({u"call_type"_s, u" video"_s});
    QTest::newRow("call_type must be exactly video") << payload(paddedType) << true << OrderedJson(u"c1"_s)
                                                     << u"Mia"_s << u"voice"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> titleOnly = validCall();
    // The title fills in for a missing caller name, and its outer blanks are cut: "  Lea  " gives
    // "Lea".
    titleOnly[2] = {u"title"_s, u"  Lea  "_s};
    QTest::newRow("caller name only in title") << payload(titleOnly) << true << OrderedJson(u"c1"_s)
                                               << u"Lea"_s << u"voice"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> roomOnly = validCall();
    roomOnly[3] = {u"room_name"_s, u"r-9"_s};
    QTest::newRow("room_name without channel_name") << payload(roomOnly) << true << OrderedJson(u"c1"_s)
                                                    << u"Mia"_s << u"voice"_s << u"r-9"_s << u"r-9"_s;

    std::vector<OrderedJson::Member> noId = validCall();
    // A missing id and the null one in the next row give the same result: an invalid payload with
    // null under both id keys.
    noId.erase(noId.begin());
    QTest::newRow("no call id") << payload(noId) << false << OrderedJson() << u"Mia"_s << u"voice"_s
                                << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> nullId = validCall();
    nullId[0] = {u"call_id"_s, nullptr};
    QTest::newRow("null call id") << payload(nullId) << false << OrderedJson() << u"Mia"_s << u"voice"_s
                                  << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> emptyId = validCall();
    // Unlike null, an empty text is accepted as an id and kept, so the payload stays valid.
    emptyId[0] = {u"call_id"_s, QString()};
    QTest::newRow("empty call id") << payload(emptyId) << true << OrderedJson(QString()) << u"Mia"_s
                                   << u"voice"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> blankCaller = validCall();
    // Three blanks do not count as a caller id. The payload is invalid, yet its other fields are
    // normalised as usual.
    blankCaller[1] = {u"caller_id"_s, u"   "_s};
    QTest::newRow("blank caller id") << payload(blankCaller) << false << OrderedJson(u"c1"_s) << u"Mia"_s
                                     << u"voice"_s << u"room-1"_s << u"room-1"_s;

    std::vector<OrderedJson::Member> noChannel = validCall();
    // With neither channel key left, both come out as empty text and not as null.
    noChannel.pop_back();
    QTest::newRow("no channel") << payload(noChannel) << false << OrderedJson(u"c1"_s) << u"Mia"_s
                                << u"voice"_s << QString() << QString();

    // A bare string has no members to read, so the texts come out empty, the call type falls to
    // voice and the id is null.
    QTest::newRow("not a map") << OrderedJson(u"call"_s) << false << OrderedJson() << QString() << u"voice"_s
                               << QString() << QString();
}

void IncomingCallPayloadTest::normalisation() {
    QFETCH(OrderedJson, input);
    QFETCH(bool, valid);
    QFETCH(OrderedJson, callId);
    QFETCH(QString, callerName);
    QFETCH(QString, callType);
    QFETCH(QString, channel);
    QFETCH(QString, room);
    // Kept to show that normalising returns a new object and leaves its argument as it was.
    const OrderedJson before = input;

    const OrderedJson normalized = zuvaro::app::normalizeIncomingCallPayload(input);
    QCOMPARE(input, before);
    // Validity is asked of the raw input, so the check has to find the alternative keys by itself.
    QCOMPARE(zuvaro::app::isIncomingCallPayload(input), valid);
    QCOMPARE(normalized.value(u"type"), OrderedJson(u"incoming_call"_s));
    QCOMPARE(normalized.value(u"call_id"), callId);
    QCOMPARE(normalized.value(u"callId"), callId);
    // Needed for the rows whose id is null: there the comparison of values does not by itself show
    // that the key was written.
    QVERIFY(normalized.contains(u"call_id"));
    QCOMPARE(normalized.value(u"caller_name"), OrderedJson(callerName));
    QCOMPARE(normalized.value(u"call_type"), OrderedJson(callType));
    QCOMPARE(normalized.value(u"is_video"), OrderedJson(callType == u"video"));
    QCOMPARE(normalized.value(u"channel_name"), OrderedJson(channel));
    QCOMPARE(normalized.value(u"room_name"), OrderedJson(room));
}

void IncomingCallPayloadTest::keysKeepTheirPlace() {
    // The unrelated keys z_first and extra stand among the known ones, so a result rebuilt in a
    // fixed order would not match.
    const OrderedJson input = payload({{u"z_first"_s, 1},
                                       {u"caller_name"_s, u"Mia"_s},
                                       {u"type"_s, u"push"_s},
                                       {u"call_id"_s, u"c1"_s},
                                       {u"extra"_s, true},
                                       {u"provider"_s, u" livekit "_s}});
    const OrderedJson normalized = zuvaro::app::normalizeIncomingCallPayload(input);
    // Keys that were given keep their place even when their value changes, as type does in third
    // place. Missing ones are appended in a fixed order from callId onwards: six given and ten
    // added make sixteen.
    QCOMPARE(keysOf(normalized),
             (QStringList{u"z_first"_s, u"caller_name"_s, u"type"_s, u"call_id"_s, u"extra"_s, u"provider"_s,
                          u"callId"_s, u"caller_id"_s, u"caller_avatar"_s, u"call_type"_s, u"is_video"_s,
                          u"channel_name"_s, u"room_name"_s, u"rtc_provider"_s, u"server_url"_s,
                          u"livekit_server_url"_s}));
    QCOMPARE(normalized.value(u"type"), OrderedJson(u"incoming_call"_s));
    QCOMPARE(normalized.value(u"z_first"), OrderedJson(1));
    // The blanks around the provider are cut in place, and the appended rtc_provider takes the
    // same value.
    QCOMPARE(normalized.value(u"provider"), OrderedJson(u"livekit"_s));
    QCOMPARE(normalized.value(u"rtc_provider"), OrderedJson(u"livekit"_s));
}

void IncomingCallPayloadTest::readers_data() {
    QTest::addColumn<OrderedJson>("value");
    // The text is what _stringValue makes of the value, the truth what _boolValue makes of it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("truth");
    QTest::newRow("integer") << OrderedJson(55) << u"55"_s << false;
    // A real number keeps its fraction, so 3.0 does not read like the integer 3.
    QTest::newRow("real keeps its form") << OrderedJson(3.0) << u"3.0"_s << false;
    // Only the outer blanks go; the one between the letters stays.
    QTest::newRow("padded text") << OrderedJson(u"  a b "_s) << u"a b"_s << false;
    QTest::newRow("blank text") << OrderedJson(u"   "_s) << QString() << false;
    QTest::newRow("null") << OrderedJson() << QString() << false;
    QTest::newRow("boolean true") << OrderedJson(true) << u"true"_s << true;
    QTest::newRow("boolean false") << OrderedJson(false) << u"false"_s << false;
    // The text is matched without regard to case, but "yes" and the number 1 in the next rows do
    // not count as true.
    QTest::newRow("text True") << OrderedJson(u"True"_s) << u"True"_s << true;
    QTest::newRow("text yes") << OrderedJson(u"yes"_s) << u"yes"_s << false;
    QTest::newRow("number 1") << OrderedJson(1) << u"1"_s << false;
}

void IncomingCallPayloadTest::readers() {
    QFETCH(OrderedJson, value);
    QFETCH(QString, text);
    QFETCH(bool, truth);
    // The reader has to pass over a key that is absent and one whose text is empty before it
    // reaches `k`. In the blank and null rows `k` yields nothing either, and the result is empty.
    const OrderedJson map = payload({{u"empty"_s, QString()}, {u"k"_s, value}});
    QCOMPARE(zuvaro::app::_stringValue(map, {u"missing", u"empty", u"k"}), text);
    QCOMPARE(zuvaro::app::_boolValue(value), truth);
}

void IncomingCallPayloadTest::stableId_data() {
    QTest::addColumn<OrderedJson>("input");
    QTest::addColumn<QString>("id");  // empty: a random version-4 UUID
    std::vector<OrderedJson::Member> numericId = validCall();
    numericId[0] = {u"callId"_s, OrderedJson(55)};
    // The id is "call-" followed by the text of the call id, so the number 55 gives "call-55".
    QTest::newRow("callId 55") << payload(numericId) << u"call-55"_s;
    QTest::newRow("call_id text") << payload(validCall()) << u"call-c1"_s;
    std::vector<OrderedJson::Member> emptyId = validCall();
    emptyId[0] = {u"call_id"_s, QString()};
    // This payload is valid, but its id gives nothing stable to build on, so a random one is
    // expected.
    QTest::newRow("empty call id") << payload(emptyId) << QString();
}

void IncomingCallPayloadTest::stableId() {
    QFETCH(OrderedJson, input);
    QFETCH(QString, id);
    const QString made = zuvaro::app::buildAndroidIncomingCallParams(input).id;
    if (!id.isEmpty()) {
        QCOMPARE(made, id);
        return;
    }
    const QUuid uuid = QUuid::fromString(made);
    // Text that is no UUID parses to a null one, so the form is settled before the version is
    // looked at.
    QVERIFY2(!uuid.isNull(), qPrintable(made));
    QCOMPARE(uuid.version(), QUuid::Random);
    // The same input built a second time gives another id, which shows that it is random and not
    // derived from the payload.
    QVERIFY(zuvaro::app::buildAndroidIncomingCallParams(input).id != made);
}

void IncomingCallPayloadTest::parameters() {
    std::vector<OrderedJson::Member> members = validCall();
    members.push_back({u"caller_avatar"_s, u"https://cdn.example/a.png"_s});
    members.push_back({u"call_type"_s, u"video"_s});
    const OrderedJson input = payload(members);
    const AndroidIncomingCallParams params = zuvaro::app::buildAndroidIncomingCallParams(input);

    QCOMPARE(params.id, u"call-c1"_s);
    QCOMPARE(params.callerName, u"Mia"_s);
    QCOMPARE(params.appName, u"Zuvaro"_s);
    QCOMPARE(params.avatar, std::optional<QString>(u"https://cdn.example/a.png"_s));
    // The handle repeats the caller's name; it does not carry the caller's id.
    QCOMPARE(params.handle, u"Mia"_s);
    // The type is 1 for a video call and 0 for an audio one, as the second half of the test shows.
    QCOMPARE(int(params.type), 1);
    QCOMPARE(params.durationMs, 30000);
    QCOMPARE(params.textAccept, u"接听"_s);
    QCOMPARE(params.textDecline, u"拒绝"_s);
    // The display gets the normalised payload along with the call, not the raw input.
    QCOMPARE(params.extra, zuvaro::app::normalizeIncomingCallPayload(input));
    QCOMPARE(params.headers, OrderedJson::object());
    // Absent and empty differ here: the two notifications are unset, while the background URL
    // further down is an empty text.
    QCOMPARE(params.missedCallNotification, std::nullopt);
    QCOMPARE(params.callingNotification, std::nullopt);
    QVERIFY(params.isCustomNotification);
    QVERIFY(!params.isShowLogo);
    QVERIFY(!params.isShowCallId);
    QCOMPARE(params.ringtonePath, u"system_ringtone_default"_s);
    QCOMPARE(params.backgroundColor, u"#5865F2"_s);
    QCOMPARE(params.backgroundUrl, QString());
    QCOMPARE(params.actionColor, u"#4CAF50"_s);
    QCOMPARE(params.textColor, u"#FFFFFF"_s);
    QCOMPARE(params.incomingCallNotificationChannelName, u"来电通知"_s);
    QCOMPARE(params.missedCallNotificationChannelName, u"未接来电"_s);
    QVERIFY(params.isShowFullLockedScreen);
    QVERIFY(params.isImportant);

    // An audio call, and an empty avatar shows none.
    std::vector<OrderedJson::Member> plain = validCall();
    plain.push_back({u"caller_avatar"_s, QString()});
    const AndroidIncomingCallParams audio = zuvaro::app::buildAndroidIncomingCallParams(payload(plain));
    QCOMPARE(int(audio.type), 0);
    QCOMPARE(audio.avatar, std::nullopt);
}

void IncomingCallPayloadTest::onlyAValidPayloadReachesTheDisplay() {
    RecordingDisplay display;
    // Has to exist before the first call, so that the check for an empty log covers the valid
    // payload as well.
    zuvaro::DiagnosticCapture capture;
    QCoro::waitFor(zuvaro::app::showAndroidIncomingCallFromPayload(payload(validCall()), display));
    QCOMPARE(display.shown.size(), 1);
    QCOMPARE(display.shown.constFirst().id, u"call-c1"_s);
    QVERIFY(capture.lines().isEmpty());

    // Without a caller id it is only logged, by its type and sorted keys, never by its values.
    const OrderedJson invalid = payload({{u"type"_s, u"incoming_call"_s},
                                         {u"call_id"_s, u"c2"_s},
                                         {u"caller_name"_s, u"Secret Name"_s},
                                         {u"channel_name"_s, u"private-room"_s}});
    QCoro::waitFor(zuvaro::app::showAndroidIncomingCallFromPayload(invalid, display));
    // Still the one entry of the valid call, so the refused payload never got as far as the
    // display.
    QCOMPARE(display.shown.size(), 1);
    QCOMPARE(capture.lines(), QStringList{u"[CallKit] Invalid incoming call payload: type=incoming_call "
                                          u"keys=call_id,caller_name,channel_name,type"_s});

    // Leaves only the line for the empty object to be compared below.
    capture.clear();
    QCoro::waitFor(zuvaro::app::showAndroidIncomingCallFromPayload(OrderedJson::object(), display));
    // Without a type that part of the line is dropped altogether, and an empty list of keys is
    // written as a dash.
    QCOMPARE(capture.lines(), QStringList{u"[CallKit] Invalid incoming call payload: keys=-"_s});
    QCOMPARE(display.shown.size(), 1);
}

#include "moc_incoming_call_payload_test.cpp"
