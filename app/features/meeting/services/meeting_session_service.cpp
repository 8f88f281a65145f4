#include "app/features/meeting/services/meeting_session_service.h"

#include "framework/state/provider_container.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<MeetingSessionService> meetingSessionProvider(
    u"meetingSessionProvider"_s,
    [](ProviderContainer&) { return std::make_unique<MeetingSessionService>(); });

QDebug operator<<(QDebug debug, const MeetingSessionState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MeetingSessionState(" << state.meetingId << ", chat " << state.chatId << ", "
                    << state.title << ", " << state.meetingType << ", " << state.participantCount << ')';
    return debug;
}

MeetingSessionService::MeetingSessionService(QObject* parent)
    : Notifier<MeetingSessionState>(MeetingSessionState{}, parent) {}

void MeetingSessionService::begin(MeetingSessionState session) {
    setState(std::move(session));
}

void MeetingSessionService::clear() {
    setState(MeetingSessionState{});
}

void MeetingSessionService::updateTitle(const QString& meetingId, const QString& title) {
    if (meetingId.isEmpty() || meetingId != state().meetingId)
        return;
    MeetingSessionState next = state();
    next.title = title.trimmed();
    setState(std::move(next));
}

}  // namespace zuvaro::app
