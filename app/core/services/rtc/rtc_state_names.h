#pragma once

#include "app/core/services/rtc/rtc_engine.h"

#include <QString>

namespace zuvaro::rtc {

// The names the media page gives the engine's states, and the log lines use: "stopped",
// "starting", "decoding", "frozen", "failed"; "disconnected", "connecting", "connected",
// "reconnecting", "failed". A name the table does not know reads as the first state.
QString remoteVideoStateName(RemoteVideoState state);
RemoteVideoState remoteVideoStateFromName(const QString& name);
QString connectionStateName(ConnectionState state);
ConnectionState connectionStateFromName(const QString& name);

}  // namespace zuvaro::rtc
