#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>

class QDebug;

namespace zuvaro::app {

// The meeting this client takes part in; empty ids when there is none.
struct MeetingSessionState {
    QString meetingId;
    QString chatId;
    QString title;
    QString meetingType = QStringLiteral("video");
    int participantCount = 0;
    int joinRequestCount = 0;

    bool hasMeeting() const { return !meetingId.isEmpty(); }
    friend bool operator==(const MeetingSessionState&, const MeetingSessionState&) = default;
};

QDebug operator<<(QDebug debug, const MeetingSessionState& state);

// Holds the current meeting for the floating meeting chip and the root's meeting handlers.
// The meeting page begins a session when it joins. UI thread only.
class MeetingSessionService : public Notifier<MeetingSessionState> {
    Q_OBJECT

public:
    explicit MeetingSessionService(QObject* parent = nullptr);

    void begin(MeetingSessionState session);
    // Forgets the current meeting; the chip disappears.
    void clear();
    // Sets the trimmed title when `meetingId` is the current meeting's.
    void updateTitle(const QString& meetingId, const QString& title);
};

extern const Provider<MeetingSessionService> meetingSessionProvider;

}  // namespace zuvaro::app
