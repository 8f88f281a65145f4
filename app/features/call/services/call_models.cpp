#include "app/features/call/services/call_models.h"

#include <QDebug>

namespace zuvaro::app {

QString callStateName(CallState state) {
    switch (state) {
        case CallState::idle:
            return QStringLiteral("idle");
        case CallState::outgoing:
            return QStringLiteral("outgoing");
        case CallState::incoming:
            return QStringLiteral("incoming");
        case CallState::connecting:
            return QStringLiteral("connecting");
        case CallState::connected:
            return QStringLiteral("connected");
    }
    return QString();
}

QDebug operator<<(QDebug debug, CallState state) {
    QDebugStateSaver saver(debug);
    debug.noquote() << "CallState::" << callStateName(state);
    return debug;
}

QDebug operator<<(QDebug debug, const CallInfo& info) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "CallInfo(" << info.callId << ", " << info.peerName << ", "
                    << (info.isVideo() ? "video" : "voice") << (info.isCaller ? ", caller" : "") << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const CallServiceState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "CallServiceState(" << state.state;
    if (state.callInfo)
        debug << ", " << *state.callInfo;
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
