#pragma once

#include "app/core/services/api/api_response.h"
#include "app/core/services/meeting/meeting_models.h"
#include "framework/state/provider.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The REST operations of group meetings. Keeps no state: each operation is one request through
// the shared client and gives back the client's envelope as it came (code 0, a refusal's code,
// or a negative code when no answer came). Nothing is retried, localized or logged here, and
// nothing throws: data the result's reader cannot read gives code -1 with the client's
// "Unknown error occurred." text. The results that carry the reply's data as it came hold it
// as an object (nothing when the reply had none).
class MeetingService : public QObject {
    Q_OBJECT

public:
    explicit MeetingService(api::ApiClient& client, QObject* parent = nullptr);
    ~MeetingService() override;

    template <typename T>
    using Result = QCoro::Task<api::ApiResponse<T>>;

    // GET "/meeting/active" with "chat_id".
    Result<MeetingActiveInfo> getActiveMeeting(const QString& chatId);
    // GET "/meeting/token" with "meeting_id": a fresh media-room token.
    Result<MeetingJoinResult> getMeetingToken(const QString& meetingId);
    // GET "/meeting/detail" with "meeting_id".
    Result<MeetingDetail> getMeetingDetail(const QString& meetingId);
    // POST "/meeting/create" {"chat_id", "meeting_type", "title", "invitee_user_ids",
    // "max_participants": 32}; the invitees go as given, an empty list too.
    Result<MeetingCreateResult> createMeeting(const QString& chatId, const QStringList& inviteeUserIds,
                                              MeetingType type, const QString& title);
    // POST "/meeting/join" {"meeting_id"}.
    Result<MeetingJoinResult> joinMeeting(const QString& meetingId);
    // POST "/meeting/leave" {"meeting_id", "reason"}; the reason trimmed, and only when not blank.
    Result<QJsonObject> leaveMeeting(const QString& meetingId, const QString& reason = {});
    // POST "/meeting/end" {"meeting_id", "reason"}; the reason as for leaveMeeting.
    Result<QJsonObject> endMeeting(const QString& meetingId, const QString& reason = {});
    // POST "/meeting/host/transfer" {"meeting_id", "target_user_id"}.
    Result<QJsonObject> transferHost(const QString& meetingId, const QString& targetUserId);
    // POST "/meeting/member/kick" {"meeting_id", "target_user_id"}.
    Result<QJsonObject> kickMember(const QString& meetingId, const QString& targetUserId);
    // POST "/meeting/member/mute" {"meeting_id", "target_user_id", "muted_audio", "muted_video"};
    // each flag only when given.
    Result<QJsonObject> muteMember(const QString& meetingId, const QString& targetUserId,
                                   std::optional<bool> mutedAudio = std::nullopt,
                                   std::optional<bool> mutedVideo = std::nullopt);
    // POST "/meeting/invite" {"meeting_id", "invitee_user_ids"}.
    Result<QJsonObject> inviteMembers(const QStringList& inviteeUserIds, const QString& meetingId);
    // POST "/meeting/title" {"meeting_id", "title"}.
    Result<QJsonObject> updateMeetingTitle(const QString& meetingId, const QString& title);
    // POST "/meeting/join-request/review" {"meeting_id", "target_user_id", "approve", "reason"};
    // the reason as for leaveMeeting.
    Result<QJsonObject> reviewJoinRequest(bool approve, const QString& meetingId, const QString& targetUserId,
                                          const QString& reason = {});

private:
    api::ApiClient& m_client;
};

// The one MeetingService of the container, around the container's ApiClient; rebuilt when
// the client is.
extern const Provider<MeetingService> meetingServiceProvider;

}  // namespace zuvaro::app
