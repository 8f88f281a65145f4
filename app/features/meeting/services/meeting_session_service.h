#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class QDebug;

namespace zuvaro::api {
template <typename T>
class ApiResponse;
}

namespace zuvaro::app {

struct MeetingDetail;
class MeetingService;

// The arguments of MeetingSessionState::copyWith: a given value replaces the field, an absent
// one keeps it.
struct MeetingSessionChanges {
    std::optional<QString> meetingId;
    std::optional<QString> chatId;
    std::optional<QString> chatName;
    std::optional<QString> title;
    std::optional<QString> meetingType;
    std::optional<QString> status;
    std::optional<int> participantCount;
    std::optional<int> maxParticipants;
    std::optional<bool> isJoined;
    std::optional<bool> isHost;
    std::optional<bool> isMinimized;
    std::optional<Timestamp> startTime;
};

// The group meeting this client is in now; an empty `meetingId` when there is none.
struct MeetingSessionState {
    QString meetingId;
    QString chatId;
    QString chatName;
    QString title;
    QString meetingType = QStringLiteral("video");
    QString status;
    int participantCount = 0;
    int maxParticipants = 0;
    bool isJoined = false;
    bool isHost = false;
    bool isMinimized = false;
    std::optional<Timestamp> startTime;

    bool hasMeeting() const { return !meetingId.isEmpty(); }
    // The floating meeting chip shows exactly while this holds: an active meeting, minimised.
    bool isVisible() const;
    // The trimmed title, else the trimmed chat name, else "Group meeting" in the interface
    // language in force.
    QString displayTitle() const;

    // Never clears a field: only MeetingSessionService::clear() goes back to the empty state.
    MeetingSessionState copyWith(const MeetingSessionChanges& changes) const;

    friend bool operator==(const MeetingSessionState&, const MeetingSessionState&) = default;
};

// "Group meeting" / "群会议" / "群會議" by the interface language in force.
QString _meetingSessionText();

QDebug operator<<(QDebug debug, const MeetingSessionState& state);

// The app-wide record of the current meeting, written by the meeting page from each detail it
// loads and when the user minimises, leaves or ends the meeting, read by the floating meeting
// chip; the root view clears and renames it on the server's frames. A plain state holder with
// no connection, timer or media. UI thread only.
class MeetingSessionService : public Notifier<MeetingSessionState> {
    Q_OBJECT

public:
    explicit MeetingSessionService(QObject* parent = nullptr);

    // A detail of a meeting that is not active clears the session when it is the current
    // meeting and changes nothing otherwise. An active detail replaces the session; it stays
    // minimised only when it is the current meeting's.
    void syncFromDetail(const MeetingDetail& detail, const QString& chatId, const QString& chatName,
                        bool isHost, bool isJoined);
    // Forgets the current meeting; the chip disappears.
    void clear();
    // Only with a current meeting.
    void setMinimized(bool minimized);
    // Sets the trimmed title when `meetingId` is the current meeting's.
    void updateTitle(const QString& meetingId, const QString& title);

    // Leaves `meetingId` on the server ("/meeting/leave" with `reason`, none when empty) once
    // `teardown` has ended. The session outlives the meeting page, so the request goes out
    // even when the page that started both closes during the teardown; the page awaits the
    // answer only while it is open. Without a service the answer is a failure and nothing
    // is sent.
    QCoro::Task<api::ApiResponse<QJsonObject>> leaveAfterTeardown(QCoro::Task<void> teardown,
                                                                  QPointer<MeetingService> service,
                                                                  QString meetingId, QString reason = {});
};

// Lives as long as the container.
extern const Provider<MeetingSessionService> meetingSessionProvider;

}  // namespace zuvaro::app
