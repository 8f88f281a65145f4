#pragma once

#include "plugins/channel_plugin.h"

#include <chrono>

namespace zuvaro::plugins {

// The device's position through Qt Positioning (GeoClue on Linux). The desktop asks no
// location permission of its own, so both permission methods answer "granted".
//
// Channel "geolocation":
//   isLocationServiceEnabled          -> bool (a default position source starts without error)
//   checkPermission                   -> "granted"
//   requestPermission                 -> "granted"
//   getCurrentPosition {highAccuracy} -> {latitude, longitude, accuracy}
// Errors: "service-disabled" (no position source), "timeout" (no fix within kPositionTimeout),
// "position-unavailable" (the source failed).
class GeolocationPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPositionTimeout{15000};

    GeolocationPlugin(engine::PluginRegistrar* registrar, QObject* parent);

    // Whether Qt finds a default position source that starts without error.
    static bool isServiceEnabled();

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    QCoro::Task<engine::MethodResult> currentPosition(bool highAccuracy);
};

void registerGeolocationPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
