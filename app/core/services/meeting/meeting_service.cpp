/*
 * Each operation builds a query or a JSON body, hands it to the client's get or post, and passes
 * the returned task on to be read. readAs waits for the envelope and gives it to convert, which
 * runs a reader function over the data and rebuilds the envelope with a typed value. Operations
 * with a model of their own name its fromJson as the reader; the others go through readMap and
 * readObject and keep the plain object. The methods share only the client reference, so they need
 * no order of calls among themselves.
 */
#include "app/core/services/meeting/meeting_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"
#include "app/core/services/api_providers.h"
#include "framework/state/provider_container.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One query item. The value goes fully percent-encoded: left to QUrlQuery, a "+" would stay
// as it is, and a server that reads the query as a form would take it for a blank.
QUrlQuery queryOf(const QString& key, const QString& value) {
    QUrlQuery query;
    // Percent-encoded text is plain ASCII, so fromLatin1 loses nothing. The value "a+b" goes in as
    // "a%2Bb" and a blank as "%20".
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query;
}

// Order and duplicates are kept, and an empty list gives an empty array rather than no value.
QJsonArray idList(const QStringList& ids) {
    return QJsonArray::fromStringList(ids);
}

// Adds the trimmed reason unless it is blank.
void addReason(QJsonObject& body, const QString& reason) {
    // A reason of three blanks adds no key at all, while " late " is sent as "late". The default
    // empty reason takes the same way out as a blank one.
    const QString trimmed = reason.trimmed();
    if (!trimmed.isEmpty()) {
        body.insert(u"reason"_s, trimmed);
    }
}

// Reads the reply's data into the result. The reader runs whenever the reply carries data, a
// refusal's too; data it cannot read gives code -1 with the client's "Unknown error
// occurred." text, as a failing converter does inside the client.
template <typename T>
api::ApiResponse<T> convert(const api::ApiResponse<QJsonValue>& raw,
                            std::optional<T> (*read)(const QJsonValue&, QString*)) {
    // Missing data, JSON null and undefined all skip the reader and keep the reply's code and
    // message. A reply with code 0 and null data therefore stays code 0 without a value, so
    // callers have to test the data even after a success.
    if (!raw.data() || raw.data()->isNull() || raw.data()->isUndefined()) {
        return api::ApiResponse<T>(raw.code(), raw.message());
    }
    std::optional<T> value = read(*raw.data(), nullptr);
    // The reply's own code and message give way here: a refusal with code 7 whose data cannot be
    // read comes out as -1, not 7.
    if (!value) {
        return api::ApiResponse<T>::failure(-1, api::apiText(api::ApiText::UnexpectedError));
    }
    return api::ApiResponse<T>(raw.code(), raw.message(), std::move(value));
}

// An array, string or number is refused, while an empty object counts as a value. The unnamed
// pointer is there only to fit the reader signature that convert expects.
std::optional<QJsonObject> readObject(const QJsonValue& data, QString*) {
    if (!data.isObject()) {
        return std::nullopt;
    }
    return data.toObject();
}

// The client's request is under way once the operation was called; what follows touches
// nothing of the service, so a service that goes meanwhile leaves the result intact.
template <typename T>
QCoro::Task<api::ApiResponse<T>> readAs(QCoro::Task<api::ApiResponse<QJsonValue>> request,
                                        std::optional<T> (*read)(const QJsonValue&, QString*)) {
    // Both parameters are taken by value and so live in the coroutine's frame. A reference to the
    // request would dangle, because the calling method returns its task while this one still
    // waits.
    const api::ApiResponse<QJsonValue> raw = co_await std::move(request);
    co_return convert<T>(raw, read);
}

// Not a coroutine itself: it moves the request on and returns the task of readAs, so no second
// frame is needed.
QCoro::Task<api::ApiResponse<QJsonObject>> readMap(QCoro::Task<api::ApiResponse<QJsonValue>> request) {
    return readAs<QJsonObject>(std::move(request), &readObject);
}

// Returned as a plain, changeable object, so that leaveMeeting and endMeeting can add their reason
// to it.
QJsonObject meetingBody(const QString& meetingId) {
    return QJsonObject{{u"meeting_id"_s, meetingId}};
}

// Both ids are strings, so swapping them would compile; the meeting comes first in each call.
QJsonObject targetBody(const QString& meetingId, const QString& targetUserId) {
    return QJsonObject{{u"meeting_id"_s, meetingId}, {u"target_user_id"_s, targetUserId}};
}

}  // namespace

// The client is held by reference and not owned, so it has to outlive every call made on the
// service.
MeetingService::MeetingService(api::ApiClient& client, QObject* parent) : QObject(parent), m_client(client) {}

MeetingService::~MeetingService() = default;

MeetingService::Result<MeetingActiveInfo> MeetingService::getActiveMeeting(const QString& chatId) {
    // The reader must be a static function that takes a QJsonValue and a QString pointer and
    // returns an optional of the named type; otherwise its address does not fit the function
    // pointer of readAs.
    return readAs<MeetingActiveInfo>(m_client.get(u"/meeting/active"_s, queryOf(u"chat_id"_s, chatId)),
                                     &MeetingActiveInfo::fromJson);
}

// Shares its result type and reader with joinMeeting, so a change to MeetingJoinResult::fromJson
// affects both operations.
MeetingService::Result<MeetingJoinResult> MeetingService::getMeetingToken(const QString& meetingId) {
    return readAs<MeetingJoinResult>(m_client.get(u"/meeting/token"_s, queryOf(u"meeting_id"_s, meetingId)),
                                     &MeetingJoinResult::fromJson);
}

MeetingService::Result<MeetingDetail> MeetingService::getMeetingDetail(const QString& meetingId) {
    return readAs<MeetingDetail>(m_client.get(u"/meeting/detail"_s, queryOf(u"meeting_id"_s, meetingId)),
                                 &MeetingDetail::fromJson);
}

MeetingService::Result<MeetingCreateResult> MeetingService::createMeeting(const QString& chatId,
                                                                          const QStringList& inviteeUserIds,
                                                                          MeetingType type,
                                                                          const QString& title) {
    // The type travels as the text from meetingTypeName, not as the enum's number. The title is
    // neither trimmed nor left out when empty, unlike a reason. QJsonObject sorts its keys, so the
    // order written here has no effect on the request.
    const QJsonObject body{
        {u"chat_id"_s, chatId},      {u"meeting_type"_s, meetingTypeName(type)},
        {u"title"_s, title},         {u"invitee_user_ids"_s, idList(inviteeUserIds)},
        {u"max_participants"_s, 32},
    };
    return readAs<MeetingCreateResult>(m_client.post(u"/meeting/create"_s, body),
                                       &MeetingCreateResult::fromJson);
}

MeetingService::Result<MeetingJoinResult> MeetingService::joinMeeting(const QString& meetingId) {
    return readAs<MeetingJoinResult>(m_client.post(u"/meeting/join"_s, meetingBody(meetingId)),
                                     &MeetingJoinResult::fromJson);
}

MeetingService::Result<QJsonObject> MeetingService::leaveMeeting(const QString& meetingId,
                                                                 const QString& reason) {
    // Not const, since addReason may extend it; without a reason the body stays at the meeting id
    // alone.
    QJsonObject body = meetingBody(meetingId);
    addReason(body, reason);
    return readMap(m_client.post(u"/meeting/leave"_s, body));
}

// The body is built exactly as in leaveMeeting, so the path alone tells the two requests apart.
MeetingService::Result<QJsonObject> MeetingService::endMeeting(const QString& meetingId,
                                                               const QString& reason) {
    QJsonObject body = meetingBody(meetingId);
    addReason(body, reason);
    return readMap(m_client.post(u"/meeting/end"_s, body));
}

MeetingService::Result<QJsonObject> MeetingService::transferHost(const QString& meetingId,
                                                                 const QString& targetUserId) {
    // kickMember sends the same body, so here too only the path decides what happens to the target
    // user.
    return readMap(m_client.post(u"/meeting/host/transfer"_s, targetBody(meetingId, targetUserId)));
}

MeetingService::Result<QJsonObject> MeetingService::kickMember(const QString& meetingId,
                                                               const QString& targetUserId) {
    return readMap(m_client.post(u"/meeting/member/kick"_s, targetBody(meetingId, targetUserId)));
}

MeetingService::Result<QJsonObject> MeetingService::muteMember(const QString& meetingId,
                                                               const QString& targetUserId,
                                                               std::optional<bool> mutedAudio,
                                                               std::optional<bool> mutedVideo) {
    QJsonObject body = targetBody(meetingId, targetUserId);
    // This asks whether a flag was given, not whether it is true. With mutedAudio false and
    // mutedVideo unset, the body carries "muted_audio": false and no "muted_video"; testing the
    // value instead would make it impossible to send false.
    if (mutedAudio) {
        body.insert(u"muted_audio"_s, *mutedAudio);
    }
    if (mutedVideo) {
        body.insert(u"muted_video"_s, *mutedVideo);
    }
    return readMap(m_client.post(u"/meeting/member/mute"_s, body));
}

MeetingService::Result<QJsonObject> MeetingService::inviteMembers(const QStringList& inviteeUserIds,
                                                                  const QString& meetingId) {
    // The ids go out as given, with duplicates and an empty list included, as in createMeeting.
    const QJsonObject body{{u"meeting_id"_s, meetingId}, {u"invitee_user_ids"_s, idList(inviteeUserIds)}};
    return readMap(m_client.post(u"/meeting/invite"_s, body));
}

MeetingService::Result<QJsonObject> MeetingService::updateMeetingTitle(const QString& meetingId,
                                                                       const QString& title) {
    // The title is sent untrimmed, and an empty one still goes out as an empty string.
    const QJsonObject body{{u"meeting_id"_s, meetingId}, {u"title"_s, title}};
    return readMap(m_client.post(u"/meeting/title"_s, body));
}

MeetingService::Result<QJsonObject> MeetingService::reviewJoinRequest(bool approve, const QString& meetingId,
                                                                      const QString& targetUserId,
                                                                      const QString& reason) {
    QJsonObject body = targetBody(meetingId, targetUserId);
    // The decision is in the body for a refusal too, as false. The reason is independent of it and
    // may accompany either answer.
    body.insert(u"approve"_s, approve);
    addReason(body, reason);
    return readMap(m_client.post(u"/meeting/join-request/review"_s, body));
}

const Provider<MeetingService> meetingServiceProvider(u"meetingServiceProvider"_s,
                                                      [](ProviderContainer& container) {
                                                          // No parent is passed, because the unique_ptr owns
                                                          // the service; a QObject parent would be a second
                                                          // owner.
                                                          return std::make_unique<MeetingService>(
                                                              container.read(apiClientProvider));
                                                      });

}  // namespace zuvaro::app

#include "moc_meeting_service.cpp"
