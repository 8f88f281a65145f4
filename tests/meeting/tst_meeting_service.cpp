// The meeting service against the service double over HTTP: the requests it sends, refusals
// and malformed replies, the double's meetings, and the provider.
#include "app/core/services/api_providers.h"
#include "app/core/services/meeting/meeting_service.h"
#include "framework/state/provider_container.h"
#include "tests/meeting/meeting_fixture.h"
#include "tests/support/fake_routes.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

#include <QCoroTask>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::api::ApiResponse;
using zuvaro::app::MeetingActiveInfo;
using zuvaro::app::MeetingCreateResult;
using zuvaro::app::MeetingDetail;
using zuvaro::app::MeetingJoinResult;
using zuvaro::app::MeetingParticipant;
using zuvaro::app::MeetingService;
using zuvaro::app::MeetingType;
using zuvaro::testing::RecordedRequest;

namespace {

// The message expected together with code -1, when the data of an answer does not have the shape
// the service reads.
const QString kUnknownError = u"Unknown error occurred."_s;
// Every character that means something in a query or a path.
const QString kOddId = u"m&id=1+2 %41#/é?"_s;

// What a table row needs to know of any operation's answer.
struct Outcome {
    // 0 means success. Otherwise the tests expect the server's own code, the HTTP status when
    // there is no envelope, or -1 for data that cannot be read.
    qint64 code = 0;
    QString message;
    bool hasData = false;
};

// Drops the payload type, so that one test body can check operations with different results. Of
// the data only its presence is kept; tests that need the content call the service directly.
template <typename T>
Outcome outcomeOf(const ApiResponse<T>& response) {
    return Outcome{response.code(), response.message(), response.data().has_value()};
}

// A struct of its own gives the function a short, unique type name that can be declared to Qt's
// meta-type system and used as a table column.
struct Operation {
    // The service is passed in at the call and not captured, because Qt Test fills the tables
    // before init() has created the fixture and its service.
    std::function<Outcome(MeetingService&)> call;
};

using QueryItems = QList<QPair<QString, QString>>;

// One call of each operation, with the request it must send.
struct Catalogued {
    // A plain C string, since newRow() and the %s of addRow() take one.
    const char* name;
    QByteArray method;
    QString path;
    Operation operation;
    // Left empty for a POST, and requestShapes compares it there too, so a POST that puts anything
    // into its query fails.
    QueryItems query;  // GET
    QJsonObject body;  // POST
};

// T cannot be deduced from a lambda, so each use names the result type. The returned operation
// starts the task, waits for its answer and reduces that to an Outcome.
template <typename T>
Operation op(std::function<QCoro::Task<ApiResponse<T>>(MeetingService&)> start) {
    // The start function is captured by value, because the operation lives on in a table row after
    // the catalogue's temporary objects are gone.
    return Operation{[start](MeetingService& service) { return outcomeOf(await(start(service))); }};
}

// Three tables are built from this list, so an operation added here is also tested for refusals
// and malformed data. malformedData_data takes getMeetingDetail by its position, index 2; new
// entries belong after it.
QList<Catalogued> catalogue() {
    const QJsonObject meeting{{u"meeting_id"_s, kOddId}};
    // The blank in the user id shows that ids travel in the JSON body exactly as given, without
    // trimming or URL encoding.
    const QJsonObject target{{u"meeting_id"_s, kOddId}, {u"target_user_id"_s, u"u 7"_s}};
    // The body is taken by value, so the shared objects above stay unchanged. Nested calls add
    // several keys: the mute entry starts from two ids and ends with four keys.
    auto with = [](QJsonObject body, const QString& key, const QJsonValue& value) {
        body.insert(key, value);
        return body;
    };
    return {
        {"getActiveMeeting",
         "GET",
         u"/api/v1/meeting/active"_s,
         op<MeetingActiveInfo>([](MeetingService& s) { return s.getActiveMeeting(kOddId); }),
         {{u"chat_id"_s, kOddId}},
         {}},
        {"getMeetingToken",
         "GET",
         u"/api/v1/meeting/token"_s,
         op<MeetingJoinResult>([](MeetingService& s) { return s.getMeetingToken(kOddId); }),
         {{u"meeting_id"_s, kOddId}},
         {}},
        {"getMeetingDetail",
         "GET",
         u"/api/v1/meeting/detail"_s,
         op<MeetingDetail>([](MeetingService& s) { return s.getMeetingDetail(kOddId); }),
         {{u"meeting_id"_s, kOddId}},
         {}},
        {"createMeeting",
         "POST",
         u"/api/v1/meeting/create"_s,
         op<MeetingCreateResult>([](MeetingService& s) {
             // The title keeps its outer blanks in the request: the service does not trim titles,
             // unlike reasons. The limit of 32 participants is not an argument here, so the
             // service has to add it by itself.
             return s.createMeeting(u"c/9"_s, {u"u1"_s, u"u 2"_s}, MeetingType::Voice, u" Team sync "_s);
         }),
         {},
         QJsonObject{{u"chat_id"_s, u"c/9"_s},
                     {u"meeting_type"_s, u"voice"_s},
                     {u"title"_s, u" Team sync "_s},
                     {u"invitee_user_ids"_s, QJsonArray{u"u1"_s, u"u 2"_s}},
                     {u"max_participants"_s, 32}}},
        {"joinMeeting",
         "POST",
         u"/api/v1/meeting/join"_s,
         op<MeetingJoinResult>([](MeetingService& s) { return s.joinMeeting(kOddId); }),
         {},
         meeting},
        {"leaveMeeting",
         "POST",
         u"/api/v1/meeting/leave"_s,
         op<QJsonObject>([](MeetingService& s) { return s.leaveMeeting(kOddId); }),
         {},
         meeting},
        {"endMeeting",
         "POST",
         u"/api/v1/meeting/end"_s,
         op<QJsonObject>([](MeetingService& s) { return s.endMeeting(kOddId); }),
         {},
         meeting},
        {"transferHost",
         "POST",
         u"/api/v1/meeting/host/transfer"_s,
         op<QJsonObject>([](MeetingService& s) { return s.transferHost(kOddId, u"u 7"_s); }),
         {},
         target},
        {"kickMember",
         "POST",
         u"/api/v1/meeting/member/kick"_s,
         op<QJsonObject>([](MeetingService& s) { return s.kickMember(kOddId, u"u 7"_s); }),
         {},
         target},
        {"muteMember",
         "POST",
         u"/api/v1/meeting/member/mute"_s,
         op<QJsonObject>([](MeetingService& s) { return s.muteMember(kOddId, u"u 7"_s, true, false); }),
         {},
         with(with(target, u"muted_audio"_s, true), u"muted_video"_s, false)},
        {"inviteMembers",
         "POST",
         u"/api/v1/meeting/invite"_s,
         op<QJsonObject>([](MeetingService& s) {
             // The invited users come first and the meeting id second, the other way round from
             // the calls that name a single user.
             return s.inviteMembers({u"a"_s, u"b"_s}, kOddId);
         }),
         {},
         with(meeting, u"invitee_user_ids"_s, QJsonArray{u"a"_s, u"b"_s})},
        {"updateMeetingTitle",
         "POST",
         u"/api/v1/meeting/title"_s,
         op<QJsonObject>([](MeetingService& s) { return s.updateMeetingTitle(kOddId, u" Retro "_s); }),
         {},
         with(meeting, u"title"_s, u" Retro "_s)},
        {"reviewJoinRequest",
         "POST",
         u"/api/v1/meeting/join-request/review"_s,
         op<QJsonObject>([](MeetingService& s) { return s.reviewJoinRequest(true, kOddId, u"u 7"_s); }),
         {},
         with(target, u"approve"_s, true)},
    };
}

}  // namespace

// QTest::addColumn and QFETCH need both types declared as meta-types. The macro has to stand at
// global scope, which is why it follows the closed namespace.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(QueryItems)

class TstMeetingService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requestShapes_data();
    void requestShapes();
    void queryValuesFullyEncoded();
    void refusalsPassThrough_data();
    void refusalsPassThrough();
    void refusalDataIsStillRead();
    void malformedData_data();
    void malformedData();

    void meetingWithHostControls();
    void joinRequestsAndReview();
    void leavingAndEnding();
    void doubleAnnouncesMeetings();
    void doubleAnnouncesMeetingChanges_data();
    void doubleAnnouncesMeetingChanges();
    void providerFollowsTheClient();

private:
    // A group chat of the host, the guest and a third member, and an outsider.
    void seedChat();
    // Returns the id of the new meeting, or an empty string if the creation failed; callers check
    // for that before they go on.
    QString startMeeting();
    // The double hands out numeric user and chat ids, while the meeting API carries them as
    // strings.
    QString idOf(qint64 user) const { return QString::number(user); }

    // Made anew for each test and each data row, so scripted answers, recorded requests and
    // meetings do not leak from one to the next.
    std::unique_ptr<MeetingFixture> m_fx;
    // These stay 0, and the tokens empty, until seedChat() has run; a test that uses them must
    // call it first.
    qint64 m_guest = 0, m_third = 0, m_outsider = 0;
    QString m_guestToken, m_thirdToken, m_outsiderToken;
    qint64 m_chat = 0;
};

// If start() fails here, Qt Test does not run the test function, so the tests can use the fixture
// without checking it again.
void TstMeetingService::init() {
    m_fx = std::make_unique<MeetingFixture>();
    QVERIFY(m_fx->start());
}

void TstMeetingService::cleanup() {
    m_fx.reset();
}

// ---- requests ---------------------------------------------------------------------------

void TstMeetingService::requestShapes_data() {
    // The values of a row must follow the order of these columns, and each QFETCH must repeat the
    // name and the type given here.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryItems>("query");
    QTest::addColumn<QJsonObject>("body");

    // The rows carry the catalogue's names, so a failure names the operation. The rows added
    // further down are variants whose bodies differ by an optional or empty value.
    for (const Catalogued& entry : catalogue()) {
        QTest::newRow(entry.name) << entry.operation << entry.method << entry.path << entry.query
                                  << entry.body;
    }

    // The optional keys.
    const QString leave = u"/api/v1/meeting/leave"_s;
    const QString end = u"/api/v1/meeting/end"_s;
    const QString mute = u"/api/v1/meeting/member/mute"_s;
    const QString review = u"/api/v1/meeting/join-request/review"_s;
    const QString create = u"/api/v1/meeting/create"_s;
    // An empty list is a value and goes out as []; the server can tell "nobody invited" from a
    // missing key. Blank reasons below are treated the other way and dropped.
    QTest::newRow("createMeeting: empty invitee list still sent")
        << op<MeetingCreateResult>(
               [](MeetingService& s) { return s.createMeeting(u"5"_s, {}, MeetingType::Video, u"Call"_s); })
        << QByteArray("POST") << create << QueryItems{}
        << QJsonObject{{u"chat_id"_s, u"5"_s},
                       {u"meeting_type"_s, u"video"_s},
                       {u"title"_s, u"Call"_s},
                       {u"invitee_user_ids"_s, QJsonArray{}},
                       {u"max_participants"_s, 32}};
    // Blanks and the tab around the reason go, the text between them stays: "  rtc_error \t"
    // becomes "rtc_error".
    QTest::newRow("leaveMeeting: padded reason trimmed")
        << op<QJsonObject>([](MeetingService& s) { return s.leaveMeeting(u"m1"_s, u"  rtc_error \t"_s); })
        << QByteArray("POST") << leave << QueryItems{}
        << QJsonObject{{u"meeting_id"_s, u"m1"_s}, {u"reason"_s, u"rtc_error"_s}};
    // Three blanks trim to nothing, and then the key itself is missing from the body instead of
    // being sent with an empty text.
    QTest::newRow("leaveMeeting: blank reason left out")
        << op<QJsonObject>([](MeetingService& s) { return s.leaveMeeting(u"m1"_s, u"   "_s); })
        << QByteArray("POST") << leave << QueryItems{} << QJsonObject{{u"meeting_id"_s, u"m1"_s}};
    QTest::newRow("endMeeting: reason trimmed")
        << op<QJsonObject>([](MeetingService& s) { return s.endMeeting(u"m1"_s, u" time is up "_s); })
        << QByteArray("POST") << end << QueryItems{}
        << QJsonObject{{u"meeting_id"_s, u"m1"_s}, {u"reason"_s, u"time is up"_s}};
    QTest::newRow("endMeeting: blank reason left out")
        << op<QJsonObject>([](MeetingService& s) { return s.endMeeting(u"m1"_s, u" "_s); })
        << QByteArray("POST") << end << QueryItems{} << QJsonObject{{u"meeting_id"_s, u"m1"_s}};
    // Each flag has three states. nullopt leaves its key out, so a request about the video says
    // nothing about the audio.
    QTest::newRow("muteMember: only the video flag")
        << op<QJsonObject>(
               [](MeetingService& s) { return s.muteMember(u"m1"_s, u"u2"_s, std::nullopt, true); })
        << QByteArray("POST") << mute << QueryItems{}
        << QJsonObject{{u"meeting_id"_s, u"m1"_s}, {u"target_user_id"_s, u"u2"_s}, {u"muted_video"_s, true}};
    // An explicit false is sent, because it asks for unmuting. A check for truth instead of
    // presence would lose this key.
    QTest::newRow("muteMember: only the audio flag, off")
        << op<QJsonObject>([](MeetingService& s) { return s.muteMember(u"m1"_s, u"u2"_s, false); })
        << QByteArray("POST") << mute << QueryItems{}
        << QJsonObject{{u"meeting_id"_s, u"m1"_s}, {u"target_user_id"_s, u"u2"_s}, {u"muted_audio"_s, false}};
    // Without flags the request is still sent, with just the two ids.
    QTest::newRow("muteMember: no flags")
        << op<QJsonObject>([](MeetingService& s) { return s.muteMember(u"m1"_s, u"u2"_s); })
        << QByteArray("POST") << mute << QueryItems{}
        << QJsonObject{{u"meeting_id"_s, u"m1"_s}, {u"target_user_id"_s, u"u2"_s}};
    // approve is sent for a decline as well, as false, and the reason is trimmed here like those
    // for leaving and ending.
    QTest::newRow("reviewJoinRequest: decline with a reason") << op<QJsonObject>([](MeetingService& s) {
        return s.reviewJoinRequest(false, u"m1"_s, u"u2"_s, u"  full  "_s);
    }) << QByteArray("POST") << review << QueryItems{}
                                                              << QJsonObject{{u"meeting_id"_s, u"m1"_s},
                                                                             {u"target_user_id"_s, u"u2"_s},
                                                                             {u"approve"_s, false},
                                                                             {u"reason"_s, u"full"_s}};
    QTest::newRow("reviewJoinRequest: blank reason left out")
        << op<QJsonObject>(
               [](MeetingService& s) { return s.reviewJoinRequest(false, u"m1"_s, u"u2"_s, u" "_s); })
        << QByteArray("POST") << review << QueryItems{}
        << QJsonObject{{u"meeting_id"_s, u"m1"_s}, {u"target_user_id"_s, u"u2"_s}, {u"approve"_s, false}};
}

void TstMeetingService::requestShapes() {
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QueryItems, query);
    QFETCH(QJsonObject, body);

    // Forgets whatever was recorded before the call, so that the count of 1 below is about this
    // operation alone.
    m_fx->env->service.clearRequests();
    // The outcome is ignored on purpose: no such meeting was created here, and this test is about
    // what was sent, not about what came back.
    operation.call(*m_fx->service);

    const QList<RecordedRequest> sent = m_fx->env->service.requestsTo(path);
    // Exactly one request: a call that was repeated, or that went to another path, fails here.
    QCOMPARE(sent.size(), 1);
    const RecordedRequest& request = sent.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.header("Authorization"), "Bearer " + m_fx->hostToken.toUtf8());
    // The decoded items are compared, as a server would understand them. The "&" and "=" inside
    // kOddId must not split the value, so a single pair has to come back.
    QCOMPARE(request.query.queryItems(QUrl::FullyDecoded), query);
    if (method == "GET") {
        QVERIFY(request.body.isEmpty());
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The body is parsed before the comparison, so the order of its keys does not matter.
        // Comparing whole objects also catches a key too many, such as an empty reason.
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        QVERIFY2(document.isObject(), request.body.constData());
        QCOMPARE(document.object(), body);
    }
}

void TstMeetingService::queryValuesFullyEncoded() {
    // A "+" left as it is would be read as a blank by a server that reads queries as forms.
    m_fx->env->service.clearRequests();
    // The id holds both troublesome characters: "+" must become %2B and the blank %20.
    m_fx->run(m_fx->service->getMeetingDetail(u"a+b c"_s));
    const QList<RecordedRequest> sent = m_fx->env->service.requestsTo(u"/api/v1/meeting/detail"_s);
    QCOMPARE(sent.size(), 1);
    // The encoded form is compared here because a bare "+" and %2B look the same once QUrlQuery
    // has decoded them; requestShapes could not tell them apart.
    QCOMPARE(sent.first().query.query(QUrl::FullyEncoded), u"meeting_id=a%2Bb%20c"_s);
}

void TstMeetingService::refusalsPassThrough_data() {
    // Operation and path are enough, since the expected refusal is the same for the whole
    // catalogue.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("path");
    for (const Catalogued& entry : catalogue()) {
        QTest::newRow(entry.name) << entry.operation << entry.path;
    }
}

void TstMeetingService::refusalsPassThrough() {
    QFETCH(Operation, operation);
    QFETCH(QString, path);

    // An answer with an envelope: its code and message must reach the caller word for word, and
    // there is no data.
    m_fx->env->service.scriptCode(path, 40312, u"Only the host may do that"_s);
    const Outcome refused = operation.call(*m_fx->service);
    QCOMPARE(refused.code, 40312);
    QCOMPARE(refused.message, u"Only the host may do that"_s);
    QVERIFY(!refused.hasData);

    // Refused by HTTP status, and no answer at all: the client's envelope, unchanged.
    m_fx->env->clock.advance(1s);
    // Here the status alone decides: the caller sees 404 as the code and the standard text of that
    // status as the message.
    m_fx->env->service.scriptHttpStatus(path, 404);
    const Outcome missing = operation.call(*m_fx->service);
    QCOMPARE(missing.code, 404);
    QCOMPARE(missing.message, u"Not Found"_s);
    QVERIFY(!missing.hasData);

    m_fx->env->clock.advance(1s);
    // With an empty body there is no envelope to read. The status still becomes the code, and the
    // message is the client's own.
    m_fx->env->service.scriptRaw(path, 502, QByteArray());
    const Outcome busy = operation.call(*m_fx->service);
    QCOMPARE(busy.code, 502);
    QCOMPARE(busy.message, u"Server is busy. Please try again later."_s);
    QVERIFY(!busy.hasData);
}

void TstMeetingService::refusalDataIsStillRead() {
    // A refusal that carries data goes through the reader as well.
    m_fx->scriptData(u"/api/v1/meeting/join"_s, R"({"meeting_id":"m9","approval_required":"1"})", 40901);
    // approval_required was scripted as the text "1" and must arrive as true. The refusal's code
    // stays beside the data, so a caller has to look at the code even when data is present.
    const ApiResponse<MeetingJoinResult> join = m_fx->run(m_fx->service->joinMeeting(u"m9"_s));
    QCOMPARE(join.code(), 40901);
    QVERIFY(join.data());
    QCOMPARE(join.data()->meetingId, u"m9"_s);
    QVERIFY(join.data()->approvalRequired);

    m_fx->scriptData(u"/api/v1/meeting/end"_s, R"({"why":"not host"})", 40301);
    const ApiResponse<QJsonObject> end = m_fx->run(m_fx->service->endMeeting(u"m9"_s));
    QCOMPARE(end.code(), 40301);
    // For the operations that answer with a plain JSON object, the data is passed on as it came,
    // unknown keys included.
    QCOMPARE(end.data(), std::optional<QJsonObject>(QJsonObject{{u"why"_s, u"not host"_s}}));
}

void TstMeetingService::malformedData_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<bool>("hasData");

    for (const Catalogued& entry : catalogue()) {
        // A list or a text where an object belongs turns the answer into code -1 without data. A
        // null counts as "no data" and leaves the success code alone.
        QTest::addRow("%s: data is a list", entry.name)
            << entry.operation << entry.path << QByteArray(R"([{"meeting_id":"m1"}])") << qint64(-1) << false;
        QTest::addRow("%s: data is text", entry.name)
            << entry.operation << entry.path << QByteArray(R"("m1")") << qint64(-1) << false;
        QTest::addRow("%s: null data is no data", entry.name)
            << entry.operation << entry.path << QByteArray("null") << qint64(0) << false;
    }
    // Index 2 is getMeetingDetail, the third entry of the catalogue; the row names and the
    // "participants" key below rely on that order.
    const Catalogued detail = catalogue().at(2);
    // A wrong type deep inside the data fails the whole answer. Reading it as an empty list would
    // show a meeting without people instead of an error.
    QTest::newRow("getMeetingDetail: participants an object")
        << detail.operation << detail.path << QByteArray(R"({"participants":{"user_id":"u1"}})") << qint64(-1)
        << false;
    QTest::newRow("getMeetingDetail: participants a number")
        << detail.operation << detail.path << QByteArray(R"({"participants":3})") << qint64(-1) << false;
    // A null list is accepted and the detail is still delivered, in contrast to the object and the
    // number above.
    QTest::newRow("getMeetingDetail: participants null")
        << detail.operation << detail.path << QByteArray(R"({"participants":null})") << qint64(0) << true;
}

void TstMeetingService::malformedData() {
    QFETCH(Operation, operation);
    QFETCH(QString, path);
    QFETCH(QByteArray, data);
    QFETCH(qint64, code);
    QFETCH(bool, hasData);

    m_fx->scriptData(path, data);
    const Outcome outcome = operation.call(*m_fx->service);
    QCOMPARE(outcome.code, code);
    // The message depends on the code: -1 brings the client's general text, while code 0 keeps the
    // "ok" of the scripted envelope.
    QCOMPARE(outcome.message, code == -1 ? kUnknownError : u"ok"_s);
    QCOMPARE(outcome.hasData, hasData);
}

// ---- the double's meetings --------------------------------------------------------------

void TstMeetingService::seedChat() {
    // The order of signing in matters: the tests expect the host to be called user1, the guest
    // user2 and the third member user3.
    m_guestToken = m_fx->env->signedInToken(&m_guest);
    m_thirdToken = m_fx->env->signedInToken(&m_third);
    m_outsiderToken = m_fx->env->signedInToken(&m_outsider);
    const auto member = [this](qint64 user, int role) {
        return QJsonObject{{u"user_id"_s, idOf(user)}, {u"role"_s, role}};
    };
    // The outsider has an account and a token but is not in this list. A refusal of that user is
    // therefore about the chat, not about the sign-in.
    m_chat = m_fx->env->service.addChat(QJsonObject{
        {u"type"_s, 2},
        {u"name"_s, u"Team"_s},
        {u"members"_s, QJsonArray{member(m_fx->host, 3), member(m_guest, 1), member(m_third, 1)}}});
    QVERIFY(m_chat > 0);
}

// The host creates the meeting and invites the guest alone. The third member is in the chat
// without an invitation, which is what the tests of join requests build on.
QString TstMeetingService::startMeeting() {
    const ApiResponse<MeetingCreateResult> created = m_fx->as<MeetingCreateResult>(m_fx->hostToken, [&] {
        return m_fx->service->createMeeting(idOf(m_chat), {idOf(m_guest)}, MeetingType::Video, u"Standup"_s);
    });
    // Code and data are checked separately, because an answer may have a code of 0 and yet carry
    // no data.
    if (created.code() != 0 || !created.data()) {
        qWarning() << created;
        return {};
    }
    return created.data()->meetingId;
}

// One meeting is followed from its creation to its detail, and each step builds on the one before.
// The host's role moves to the guest halfway through, so the token used for a later call depends
// on its place in the test.
void TstMeetingService::meetingWithHostControls() {
    seedChat();
    const ApiResponse<MeetingActiveInfo> before = m_fx->as<MeetingActiveInfo>(
        m_guestToken, [&] { return m_fx->service->getActiveMeeting(idOf(m_chat)); });
    // No meeting in the chat is a normal answer: code 0, with data that says hasActive is false.
    QCOMPARE(before.code(), 0);
    QCOMPARE(before.data()->hasActive, false);

    // startMeeting() would return the id alone; the call is written out here because the rest of
    // the answer is checked as well.
    const ApiResponse<MeetingCreateResult> created = m_fx->as<MeetingCreateResult>(m_fx->hostToken, [&] {
        return m_fx->service->createMeeting(idOf(m_chat), {idOf(m_guest)}, MeetingType::Video, u"Standup"_s);
    });
    QCOMPARE(created.code(), 0);
    const QString id = created.data()->meetingId;
    QVERIFY(!id.isEmpty());
    QCOMPARE(created.data()->meetingType, u"video"_s);
    QCOMPARE(created.data()->title, u"Standup"_s);
    QCOMPARE(created.data()->rtcProvider, u"livekit"_s);
    QVERIFY(created.data()->serverUrl);
    QVERIFY(!created.data()->roomName.isEmpty());

    // One meeting per chat at a time; the double's refusal arrives as it was sent.
    const ApiResponse<MeetingCreateResult> second = m_fx->as<MeetingCreateResult>(m_guestToken, [&] {
        return m_fx->service->createMeeting(idOf(m_chat), {}, MeetingType::Voice, u"Other"_s);
    });
    // The guest is refused although the title and the type differ: what counts is that the chat
    // already has a running meeting.
    QCOMPARE(second.code(), 409);
    QCOMPARE(second.message(), u"a meeting is already in progress in this chat"_s);

    const ApiResponse<MeetingActiveInfo> active = m_fx->as<MeetingActiveInfo>(
        m_guestToken, [&] { return m_fx->service->getActiveMeeting(idOf(m_chat)); });
    // The whole value is compared, so the id, the title and the host's name must all fit. user1 is
    // the host who created the meeting.
    QCOMPARE(active.data(), std::optional(MeetingActiveInfo{true, id, u"Standup"_s, u"user1"_s}));

    const ApiResponse<MeetingJoinResult> joined =
        m_fx->as<MeetingJoinResult>(m_guestToken, [&] { return m_fx->service->joinMeeting(id); });
    QCOMPARE(joined.code(), 0);
    QVERIFY(!joined.data()->token.isEmpty());
    // The guest was invited when the meeting was created, so joining needs no approval and brings
    // a token at once.
    QCOMPARE(joined.data()->approvalRequired, false);
    QCOMPARE(joined.data()->identity, std::optional<QString>(idOf(m_guest)));
    QCOMPARE(joined.data()->roomName, created.data()->roomName);
    const ApiResponse<MeetingJoinResult> renewed =
        m_fx->as<MeetingJoinResult>(m_guestToken, [&] { return m_fx->service->getMeetingToken(id); });
    QCOMPARE(renewed.code(), 0);
    // A renewal has to bring a different token while the participant's agoraUid stays the same, so
    // the renewed access still belongs to the same person in the room.
    QVERIFY(renewed.data()->token != joined.data()->token);
    QCOMPARE(renewed.data()->agoraUid, joined.data()->agoraUid);

    // Host controls: not for the guest.
    const ApiResponse<QJsonObject> notHost = m_fx->as<QJsonObject>(
        m_guestToken, [&] { return m_fx->service->muteMember(id, idOf(m_fx->host), true); });
    // The guest has joined but is not the host, so even a well-formed mute request is refused.
    QCOMPARE(notHost.code(), 403);
    // The video flag alone is given. The detail further down confirms the effect: the guest's
    // video is muted and the audio is not.
    QCOMPARE(m_fx->as<QJsonObject>(
                     m_fx->hostToken,
                     [&] { return m_fx->service->muteMember(id, idOf(m_guest), std::nullopt, true); })
                 .code(),
             0);
    // From here on the guest is the host and the creator is an ordinary member.
    QCOMPARE(
        m_fx->as<QJsonObject>(m_fx->hostToken, [&] { return m_fx->service->transferHost(id, idOf(m_guest)); })
            .code(),
        0);
    // The guest's token is used, so a success also proves the handover. The service sends the
    // blanks around the title; the double stores it without them, as the detail shows.
    QCOMPARE(m_fx->as<QJsonObject>(m_guestToken,
                                   [&] { return m_fx->service->updateMeetingTitle(id, u" Retro "_s); })
                 .code(),
             0);

    // The former host asks, to show that a participant without the role may still read the detail.
    const ApiResponse<MeetingDetail> detail =
        m_fx->as<MeetingDetail>(m_fx->hostToken, [&] { return m_fx->service->getMeetingDetail(id); });
    QCOMPARE(detail.code(), 0);
    QCOMPARE(detail.data()->meetingId, id);
    QCOMPARE(detail.data()->chatId, std::optional<QString>(idOf(m_chat)));
    QCOMPARE(detail.data()->title, u"Retro"_s);
    QCOMPARE(detail.data()->status, u"active"_s);
    QCOMPARE(detail.data()->maxParticipants, 32);
    QVERIFY(detail.data()->startTime);
    // The host and the guest; the third member was neither invited nor let in and does not appear.
    QCOMPARE(detail.data()->participants.size(), 2);
    // Both names refer into the list held by detail, so they are valid as long as detail is. The
    // creator comes first and the guest second.
    const MeetingParticipant& first = detail.data()->participants.at(0);
    const MeetingParticipant& guest = detail.data()->participants.at(1);
    QCOMPARE(first.userId, idOf(m_fx->host));
    // The role has changed in both entries: the creator is now a member, the guest the host.
    QCOMPARE(first.role, u"member"_s);
    QCOMPARE(first.status, u"joined"_s);
    QCOMPARE(guest.userId, idOf(m_guest));
    QCOMPARE(guest.userName, u"user2"_s);
    QCOMPARE(guest.role, u"host"_s);
    // The detail has to show the same agoraUid that the guest received on joining, as it ties a
    // stream in the room to a person in the list.
    QCOMPARE(guest.agoraUid, joined.data()->agoraUid);
    QCOMPARE(guest.mutedAudio, false);
    QCOMPARE(guest.mutedVideo, true);

    // Outside the chat nothing of the meeting is visible.
    const ApiResponse<MeetingDetail> outside =
        m_fx->as<MeetingDetail>(m_outsiderToken, [&] { return m_fx->service->getMeetingDetail(id); });
    QCOMPARE(outside.code(), 403);
    QVERIFY(!outside.data());
}

// Follows the third member, who was not invited: asks, is declined, asks again, is approved and
// enters, is removed, and comes back by invitation. The steps depend on each other and cannot be
// reordered.
void TstMeetingService::joinRequestsAndReview() {
    seedChat();
    const QString id = startMeeting();
    QVERIFY(!id.isEmpty());

    // Not invited: the join waits for the host.
    const ApiResponse<MeetingJoinResult> asked =
        m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); });
    // Waiting for approval is not an error. The code is 0 and the token is empty, so a caller must
    // look at approvalRequired before using the token.
    QCOMPARE(asked.code(), 0);
    QCOMPARE(asked.data()->approvalRequired, true);
    QCOMPARE(asked.data()->token, u""_s);
    // Fetching a token directly is no way round the approval: while the request waits, the answer
    // is 403.
    QCOMPARE(
        m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->getMeetingToken(id); }).code(),
        403);

    // The guest was invited and belongs to the chat, but reviewing is the host's right alone.
    QCOMPARE(m_fx->as<QJsonObject>(m_guestToken,
                                   [&] { return m_fx->service->reviewJoinRequest(true, id, idOf(m_third)); })
                 .code(),
             403);
    const ApiResponse<QJsonObject> declined = m_fx->as<QJsonObject>(m_fx->hostToken, [&] {
        return m_fx->service->reviewJoinRequest(false, id, idOf(m_third), u"later"_s);
    });
    QCOMPARE(declined.code(), 0);
    // The call itself succeeds; the decision is in the data, where approved is false.
    QCOMPARE(declined.data()->value(u"approved"_s), QJsonValue(false));
    // A decision uses the request up. Approving after the decline finds nothing to approve, hence
    // 404; the user has to ask again first.
    QCOMPARE(m_fx->as<QJsonObject>(m_fx->hostToken,
                                   [&] { return m_fx->service->reviewJoinRequest(true, id, idOf(m_third)); })
                 .code(),
             404);

    // Asked again and approved, the user gets in.
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); })
                 .data()
                 ->approvalRequired,
             true);
    QCOMPARE(m_fx->as<QJsonObject>(m_fx->hostToken,
                                   [&] { return m_fx->service->reviewJoinRequest(true, id, idOf(m_third)); })
                 .code(),
             0);
    // Approval does not put the user into the meeting. It takes a second join, which now brings a
    // token instead of a waiting state.
    const ApiResponse<MeetingJoinResult> entered =
        m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); });
    QCOMPARE(entered.code(), 0);
    QCOMPARE(entered.data()->approvalRequired, false);
    QVERIFY(!entered.data()->token.isEmpty());

    // Removed by the host, the user stays out.
    QCOMPARE(
        m_fx->as<QJsonObject>(m_fx->hostToken, [&] { return m_fx->service->kickMember(id, idOf(m_third)); })
            .code(),
        0);
    const ApiResponse<MeetingJoinResult> barred =
        m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); });
    // The removal outweighs the earlier approval: joining is refused outright and does not turn
    // into a new request.
    QCOMPARE(barred.code(), 403);
    QCOMPARE(barred.message(), u"you were removed from this meeting"_s);

    // Outsiders cannot ask at all; invitations only reach members of the chat.
    QCOMPARE(
        m_fx->as<MeetingJoinResult>(m_outsiderToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
        403);
    // The third member and the outsider are invited in one call, so that the answer has to sort
    // them into invited and skipped.
    const ApiResponse<QJsonObject> invited = m_fx->as<QJsonObject>(m_fx->hostToken, [&] {
        return m_fx->service->inviteMembers({idOf(m_third), idOf(m_outsider)}, id);
    });
    // The code stays 0 although one of the two was skipped; a caller who wants to know must read
    // the lists.
    QCOMPARE(invited.code(), 0);
    QCOMPARE(invited.data()->value(u"invited"_s), QJsonValue(QJsonArray{idOf(m_third)}));
    QCOMPARE(invited.data()->value(u"skipped"_s), QJsonValue(QJsonArray{idOf(m_outsider)}));
    // The host's new invitation lifts the ban, and the user joins without asking.
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
             0);
}

// Covers the two ways a meeting ends: the host ends it, or the last participant leaves it.
void TstMeetingService::leavingAndEnding() {
    seedChat();
    const QString id = startMeeting();
    QVERIFY(!id.isEmpty());
    // The guest has to be in the meeting before the host leaves, or there would be nobody to take
    // over the role and the meeting would end at once.
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_guestToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
             0);

    // The host leaves: the role passes on, the meeting goes on.
    const ApiResponse<QJsonObject> left = m_fx->as<QJsonObject>(
        m_fx->hostToken, [&] { return m_fx->service->leaveMeeting(id, u" rtc_error "_s); });
    QCOMPARE(left.code(), 0);
    // ended tells whether this departure closed the meeting; with the guest still inside it did
    // not.
    QCOMPARE(left.data()->value(u"ended"_s), QJsonValue(false));
    // Whoever created the meeting keeps no special right: after leaving, the former host may not
    // end it.
    QCOMPARE(m_fx->as<QJsonObject>(m_fx->hostToken, [&] { return m_fx->service->endMeeting(id); }).code(),
             403);

    // The guest's success shows who has inherited the role. The service trims " done ", so the
    // detail below must give "done" as the reason.
    const ApiResponse<QJsonObject> ended =
        m_fx->as<QJsonObject>(m_guestToken, [&] { return m_fx->service->endMeeting(id, u" done "_s); });
    QCOMPARE(ended.code(), 0);
    // An ended meeting can still be read, here by someone who left before it ended.
    const ApiResponse<MeetingDetail> detail =
        m_fx->as<MeetingDetail>(m_fx->hostToken, [&] { return m_fx->service->getMeetingDetail(id); });
    QCOMPARE(detail.data()->status, u"ended"_s);
    QCOMPARE(detail.data()->endReason, u"done"_s);
    // The test may run within a single second, so 0 is a valid duration; a negative one is not.
    QVERIFY(detail.data()->duration >= 0);
    QCOMPARE(m_fx->as<MeetingActiveInfo>(m_guestToken,
                                         [&] { return m_fx->service->getActiveMeeting(idOf(m_chat)); })
                 .data()
                 ->hasActive,
             false);
    const ApiResponse<MeetingJoinResult> late =
        m_fx->as<MeetingJoinResult>(m_guestToken, [&] { return m_fx->service->joinMeeting(id); });
    // The guest was a participant, so the refusal is not about rights: 410 says that the meeting
    // is over.
    QCOMPARE(late.code(), 410);
    QCOMPARE(late.message(), u"meeting has ended"_s);

    // A new meeting may start now; when its last participant leaves, it ends.
    const QString next = startMeeting();
    QVERIFY(!next.isEmpty());
    QVERIFY(next != id);
    // The guest was invited to this meeting but has not joined it. The host is therefore the last
    // one inside, and leaving closes it.
    const ApiResponse<QJsonObject> alone =
        m_fx->as<QJsonObject>(m_fx->hostToken, [&] { return m_fx->service->leaveMeeting(next); });
    QCOMPARE(alone.data()->value(u"ended"_s), QJsonValue(true));
    QCOMPARE(m_fx->as<MeetingDetail>(m_fx->hostToken, [&] { return m_fx->service->getMeetingDetail(next); })
                 .data()
                 ->status,
             u"ended"_s);
}

// Listens on two real sockets, the guest's and the host's, while the meeting changes over HTTP.
// The sockets must be connected before the meeting starts, since the test counts the frames from
// the first one on.
void TstMeetingService::doubleAnnouncesMeetings() {
    seedChat();
    // Connected once the double has taken the socket for its user.
    QSignalSpy connected(&m_fx->env->service.realtime(), &zuvaro::testing::FakeRealtime::connected);
    QWebSocket guestSocket;
    QUrl url = m_fx->env->service.wsUrl();
    // The token in the query tells the double whose socket this is, and so which frames it
    // receives.
    url.setQuery(QUrlQuery{{u"token"_s, m_guestToken}, {u"device_type"_s, u"windows"_s}});
    QList<QJsonObject> frames;
    connect(&guestSocket, &QWebSocket::textMessageReceived, this, [&frames](const QString& text) {
        frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    guestSocket.open(url);
    // The guest's connection is awaited before the host's is opened, so a count of 1 can only mean
    // the guest.
    QTRY_COMPARE(connected.size(), 1);
    QWebSocket hostSocket;
    url.setQuery(QUrlQuery{{u"token"_s, m_fx->hostToken}, {u"device_type"_s, u"windows"_s}});
    QList<QJsonObject> hostFrames;
    connect(&hostSocket, &QWebSocket::textMessageReceived, this, [&hostFrames](const QString& text) {
        hostFrames.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    hostSocket.open(url);
    QTRY_COMPARE(connected.size(), 2);

    const QString id = startMeeting();
    QVERIFY(!id.isEmpty());
    // The invitation, then the start that every other member of the chat hears.
    QTRY_COMPARE(frames.size(), 2);
    // The whole frame is compared, so an extra or missing key fails too. The invitation has index
    // 0 and the start index 1, and the guest receives both.
    QCOMPARE(frames.at(1), (QJsonObject{{u"type"_s, u"meeting_started"_s},
                                        {u"meeting_id"_s, id},
                                        {u"chat_id"_s, idOf(m_chat)},
                                        {u"title"_s, u"Standup"_s},
                                        {u"meeting_type"_s, u"video"_s}}));
    QCOMPARE(frames.at(0), (QJsonObject{{u"type"_s, u"meeting_invite"_s},
                                        {u"meeting_id"_s, id},
                                        {u"chat_id"_s, idOf(m_chat)},
                                        {u"inviter_id"_s, idOf(m_fx->host)},
                                        {u"inviter_name"_s, u"user1"_s},
                                        {u"title"_s, u"Standup"_s},
                                        {u"meeting_type"_s, u"video"_s}}));

    // The order of the two joins fixes the order of the host's frames. The guest was invited and
    // enters; the third member was not, so the same call produces a request.
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_guestToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
             0);
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
             0);
    // The guest's arrival, then the third user's request, which only the host hears.
    QTRY_COMPARE(hostFrames.size(), 2);
    // This is the host's first frame: creating the meeting sent nothing back to the one who
    // created it.
    QCOMPARE(hostFrames.at(0), (QJsonObject{{u"type"_s, u"meeting_member_joined"_s},
                                            {u"meeting_id"_s, id},
                                            {u"user_id"_s, idOf(m_guest)},
                                            {u"user_name"_s, u"user2"_s}}));
    QCOMPARE(hostFrames.at(1), (QJsonObject{{u"type"_s, u"meeting_join_request"_s},
                                            {u"meeting_id"_s, id},
                                            {u"chat_id"_s, idOf(m_chat)},
                                            {u"request_user_id"_s, idOf(m_third)},
                                            {u"request_name"_s, u"user3"_s}}));

    QCOMPARE(m_fx->as<QJsonObject>(m_fx->hostToken,
                                   [&] { return m_fx->service->updateMeetingTitle(id, u"Retro"_s); })
                 .code(),
             0);
    QCOMPARE(m_fx->as<QJsonObject>(m_fx->hostToken, [&] { return m_fx->service->endMeeting(id); }).code(), 0);
    // Four in total: invitation, start, new title, end. Neither the guest's own arrival nor the
    // third member's request is among them.
    QTRY_COMPARE(frames.size(), 4);
    QCOMPARE(frames.at(2),
             (QJsonObject{
                 {u"type"_s, u"meeting_title_updated"_s}, {u"meeting_id"_s, id}, {u"title"_s, u"Retro"_s}}));
    // For the end only the type and the meeting are compared; what else the frame carries is left
    // open.
    QCOMPARE(frames.at(3).value(u"type"_s), QJsonValue(u"meeting_ended"_s));
    QCOMPARE(frames.at(3).value(u"meeting_id"_s), QJsonValue(id));
}

void TstMeetingService::doubleAnnouncesMeetingChanges_data() {
    // The two places where a frame can carry its fields: beside its type, or in an object under
    // "data".
    QTest::addColumn<bool>("underData");
    QTest::newRow("top level") << false;
    QTest::newRow("under data") << true;
}

// Each change of a meeting reaches those still in it, and a decision its requester.
void TstMeetingService::doubleAnnouncesMeetingChanges() {
    QFETCH(bool, underData);
    seedChat();
    // The option is set before the first meeting starts, so all meeting frames of this test have
    // the same layout.
    m_fx->env->service.familyState<zuvaro::testing::MeetingFrameOptions>().underData = underData;
    QSignalSpy connected(&m_fx->env->service.realtime(), &zuvaro::testing::FakeRealtime::connected);
    // The frames are kept by the user who received them, in the order of arrival.
    std::map<qint64, QList<QJsonObject>> heard;
    // A QWebSocket cannot be copied or moved, so the vector holds pointers; they also keep the
    // sockets open until the test ends.
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (const auto& [user, token] : {std::pair{m_fx->host, m_fx->hostToken},
                                      std::pair{m_guest, m_guestToken}, std::pair{m_third, m_thirdToken}}) {
        auto socket = std::make_unique<QWebSocket>();
        QUrl url = m_fx->env->service.wsUrl();
        url.setQuery(QUrlQuery{{u"token"_s, token}, {u"device_type"_s, u"windows"_s}});
        // A plain copy for the lambda: a structured binding may not be captured before C++20, and
        // the loop's variables are gone when a frame arrives.
        const qint64 listener = user;
        connect(socket.get(), &QWebSocket::textMessageReceived, this,
                [&heard, listener](const QString& text) {
                    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                    // Frames of other kinds are dropped, so they cannot upset the counts and
                    // indexes below.
                    if (frame.value(u"type"_s).toString().startsWith(u"meeting_"_s))
                        heard[listener].append(frame);
                });
        socket->open(url);
        sockets.push_back(std::move(socket));
    }
    // All three must be connected before the meeting starts, or someone could miss a frame.
    QTRY_COMPARE(connected.size(), 3);
    const QString id = startMeeting();
    QVERIFY(!id.isEmpty());
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_guestToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
             0);
    QCOMPARE(m_fx->as<MeetingJoinResult>(m_thirdToken, [&] { return m_fx->service->joinMeeting(id); }).code(),
             0);
    // The guest's arrival and the third member's request. Clearing the lists afterwards lets the
    // checks below count from 0 for each user.
    QTRY_COMPARE(heard[m_fx->host].size(), 2);
    heard.clear();
    // The payload of a frame, wherever the double put it.
    const auto payloadOf = [underData](const QJsonObject& frame) {
        // Brings both layouts to one form, so the expected objects serve both rows. At the top
        // level the type has to be taken out; under "data" removing it changes nothing.
        QJsonObject payload = underData ? frame.value(u"data"_s).toObject() : frame;
        payload.remove(u"type"_s);
        return payload;
    };
    // The frame types of one user in order; a user who heard nothing gives an empty list.
    const auto typesOf = [&](qint64 user) {
        QStringList types;
        for (const QJsonObject& frame : heard[user])
            types.append(frame.value(u"type"_s).toString());
        return types;
    };

    // The host declines the third user; only the requester hears it.
    QCOMPARE(m_fx->as<QJsonObject>(
                     m_fx->hostToken,
                     [&] { return m_fx->service->reviewJoinRequest(false, id, idOf(m_third), u"full"_s); })
                 .code(),
             0);
    QTRY_COMPARE(heard[m_third].size(), 1);
    QCOMPARE(payloadOf(heard[m_third][0]), (QJsonObject{{u"meeting_id"_s, id},
                                                        {u"target_user_id"_s, idOf(m_third)},
                                                        {u"approved"_s, false},
                                                        {u"reason"_s, u"full"_s}}));
    // The type is read from the frame itself in both rows, as it stays at the top level even when
    // the rest moves under "data".
    QCOMPARE(heard[m_third][0].value(u"type"_s), QJsonValue(u"meeting_join_request_reviewed"_s));

    // The host mutes the guest: the guest hears it, the host (who asked) does not.
    QCOMPARE(m_fx->as<QJsonObject>(
                     m_fx->hostToken,
                     [&] { return m_fx->service->muteMember(id, idOf(m_guest), true, std::nullopt); })
                 .code(),
             0);
    // Comparing the complete list also shows that the guest heard nothing of the declined request.
    QTRY_COMPARE(typesOf(m_guest), QStringList{u"meeting_member_muted"_s});
    // The request left the video flag out, yet the frame names both flags: it reports the
    // resulting state, not the change.
    QCOMPARE(payloadOf(heard[m_guest][0]), (QJsonObject{{u"meeting_id"_s, id},
                                                        {u"target_user_id"_s, idOf(m_guest)},
                                                        {u"muted_audio"_s, true},
                                                        {u"muted_video"_s, false}}));

    // The host hands over to the guest.
    QCOMPARE(
        m_fx->as<QJsonObject>(m_fx->hostToken, [&] { return m_fx->service->transferHost(id, idOf(m_guest)); })
            .code(),
        0);
    // The second frame of the guest, after the mute, so it is read at index 1.
    QTRY_COMPARE(heard[m_guest].size(), 2);
    QCOMPARE(heard[m_guest][1].value(u"type"_s), QJsonValue(u"meeting_host_changed"_s));
    QCOMPARE(payloadOf(heard[m_guest][1]), (QJsonObject{{u"meeting_id"_s, id},
                                                        {u"target_user_id"_s, idOf(m_guest)},
                                                        {u"previous_host_id"_s, idOf(m_fx->host)}}));

    // The new host removes the old one, who hears it first.
    QCOMPARE(
        m_fx->as<QJsonObject>(m_guestToken, [&] { return m_fx->service->kickMember(id, idOf(m_fx->host)); })
            .code(),
        0);
    // The single entry says two things: the removed user is still told, and the earlier mute and
    // handover were not echoed to the host who made them.
    QTRY_COMPARE(typesOf(m_fx->host), QStringList{u"meeting_member_kicked"_s});
    QCOMPARE(payloadOf(heard[m_fx->host][0]),
             (QJsonObject{{u"meeting_id"_s, id}, {u"target_user_id"_s, idOf(m_fx->host)}}));

    // The third user had no say in any of it.
    QCOMPARE(typesOf(m_third), QStringList{u"meeting_join_request_reviewed"_s});
}

// Checks that the service provider builds on the client provider: it keeps one service while the
// client stays, and drops the service when the client is replaced.
void TstMeetingService::providerFollowsTheClient() {
    zuvaro::ProviderContainer container;
    int built = 0;
    // The override supplies a client that talks to the double and counts how often one is built.
    container.overrideProvider(zuvaro::app::apiClientProvider, [this, &built](zuvaro::ProviderContainer&) {
        ++built;
        auto client =
            std::make_unique<zuvaro::api::ApiClient>(*m_fx->env->endpoints, *m_fx->env->tokenStorage);
        // The client is new and separate from the fixture's, so it needs the host's token set
        // before the first call.
        client->setToken(m_fx->hostToken);
        return client;
    });
    // The container owns the service, so this reference is good only until the invalidation below
    // and is not used after it.
    MeetingService& first = container.read(zuvaro::app::meetingServiceProvider);
    // The same address twice: a second read returns the existing service, and the count of 1 shows
    // that the client was not rebuilt either.
    QCOMPARE(&container.read(zuvaro::app::meetingServiceProvider), &first);
    QCOMPARE(built, 1);
    m_fx->env->service.clearRequests();
    // The id names a chat that does not exist, and the double answers with code 404. Together with
    // the recorded request, that proves the call really went out through the overridden client.
    QCOMPARE(await(first.getActiveMeeting(u"404"_s)).code(), 404);  // through the container's client
    QCOMPARE(m_fx->env->service.requestsTo(u"/api/v1/meeting/active"_s).size(), 1);

    // A new client brings a new service.
    container.invalidate(zuvaro::app::apiClientProvider);
    // Only the client was invalidated, yet the service is gone as well, so nobody can go on using
    // the old client through it.
    QVERIFY(!container.exists(zuvaro::app::meetingServiceProvider));
    // Reading the service again has to build its client first, which brings the count to 2.
    container.read(zuvaro::app::meetingServiceProvider);
    QCOMPARE(built, 2);
}

// The moc output is included after this line because the class with Q_OBJECT is defined in this
// .cpp and not in a header.
ZUVARO_TEST_MAIN(TstMeetingService)
#include "tst_meeting_service.moc"
