#pragma once

#include <QString>
#include <QStringList>

namespace zuvaro::api {

struct EndpointBootstrapConfig;
struct EndpointSettings;

// The addresses the client uses at one moment, as a plain value: the current API and
// WebSocket endpoints, the media bases and the hosts that count as the service's own.
// ApiConfig's media rules read it; the container's EndpointManager publishes a new one on
// every change and takes it back when it goes.
struct Endpoints {
    QString apiUrl;
    QString wsUrl;
    QStringList mediaBaseUrls;  // most preferred first; may be empty
    QString defaultApiUrl;
    QString legacyMediaHost;
    QStringList legacyMessageMediaHosts;

    // The first media base, else the default API endpoint.
    QString mediaBaseUrl() const;

    static Endpoints of(const EndpointSettings& settings, const EndpointBootstrapConfig& config,
                        const QString& apiUrl, const QString& wsUrl);
    // The settings alone, before any bootstrap document.
    static Endpoints fromSettings(const EndpointSettings& settings);
};

// The endpoints of the manager that published last and still lives; the build's defaults
// when there is none. Safe from any thread: media addresses are also resolved on workers.
Endpoints currentEndpoints();

}  // namespace zuvaro::api
