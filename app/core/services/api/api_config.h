#pragma once

#include <QString>

#include <optional>

namespace zuvaro::api {

// Media addresses and the WebSocket address on the current endpoints (currentEndpoints(): the
// value the container's EndpointManager publishes, else the build's defaults).
namespace ApiConfig {

// The address to load for a media reference from the server or a stored message.
QString getMediaUrl(const std::optional<QString>& url);
// The form of an uploaded media address to keep inside a message: a path under "/uploads/"
// where the host is one of the service's own, so that the message outlives media host changes.
QString normalizeMediaUrlForMessage(const std::optional<QString>& url);
// The build's local development server address (ZUVARO_DEV_SERVER_ADDRESS), empty by default.
QString developmentServerAddress();
// The current WebSocket endpoint.
QString wsUrl();

// The host rules, exposed for their tests.
QString cleanMediaUrl(const std::optional<QString>& url);
bool isPrivateHost(const QString& host);
QString mediaBaseUrl();

}  // namespace ApiConfig

}  // namespace zuvaro::api
