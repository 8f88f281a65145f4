#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuvaro::api {

// The build-time endpoint values, trimmed; blanks fall back to the built-in defaults.
struct EndpointSettings {
    QString defaultApiUrl;                // "https://host", no path, no trailing "/"
    QString defaultWsUrl;                 // "wss://host/api/v1/ws"
    QString primaryBootstrapUrl;          // empty: skipped
    QStringList furtherBootstrapUrls;     // tried first, in order
    QString legacyMediaHost;              // an earlier media host of the service
    QStringList legacyMessageMediaHosts;  // the earlier media servers messages may name

    // The values compiled into this build.
    static EndpointSettings fromBuild();
    // Settings for `defaultApiUrl` and `defaultWsUrl` with the primary bootstrap URL derived
    // from the API URL and the build's legacy hosts.
    static EndpointSettings forDefaults(const QString& defaultApiUrl, const QString& defaultWsUrl,
                                        const QStringList& furtherBootstrapUrls = {});
};

struct EndpointEntry {
    QString id;
    QString url;  // trimmed, no trailing "/"
    qint64 priority = 10;
    QString healthPath;

    // `index` counts from 0 over every element of the list the entry came from.
    static EndpointEntry fromJson(const QJsonObject& json, int index);
    QJsonObject toJson() const;
    QString toJsonText() const;

    friend bool operator==(const EndpointEntry&, const EndpointEntry&) = default;
};

struct EndpointStrategy {
    qint64 connectTimeoutMs = 5000;
    qint64 healthTimeoutMs = 3000;
    qint64 failThreshold = 1;
    qint64 cooldownSeconds = 60;
    bool preferLastSuccess = true;

    static EndpointStrategy fromJson(const QJsonObject& json = {});
    QJsonObject toJson() const;
    QString toJsonText() const;

    friend bool operator==(const EndpointStrategy&, const EndpointStrategy&) = default;
};

struct EndpointBootstrapConfig {
    qint64 version = 1;
    qint64 ttlSeconds = 300;
    QList<EndpointEntry> apiEndpoints;  // never empty, by priority
    QList<EndpointEntry> wsEndpoints;   // never empty, by priority
    QStringList mediaBaseUrls;          // never empty, most preferred first
    EndpointStrategy strategy;

    static EndpointBootstrapConfig fallback(const EndpointSettings& settings);
    // Reads a bootstrap document (or the stored form). Entries whose address is not https/wss,
    // or http/ws to a loopback host, are skipped: a document must not move the client's
    // traffic, with its token, onto plain text or another scheme.
    static EndpointBootstrapConfig fromJson(const QJsonObject& json, const EndpointSettings& settings);
    QJsonObject toJson() const;
    // The stored form, keys in their fixed order.
    QString toJsonText() const;

    friend bool operator==(const EndpointBootstrapConfig&, const EndpointBootstrapConfig&) = default;
};

QDebug operator<<(QDebug debug, const EndpointEntry& entry);

// Trimmed, trailing "/" removed.
QString normalizeEndpointUrl(const QString& url);
// "localhost", or an IPv4/IPv6 loopback address.
bool isLoopbackHost(const QString& host);
// Whether `url` may carry the client's traffic: `secureScheme`, or `plainScheme` to a loopback host.
bool isSafeEndpointUrl(const QString& url, const QString& secureScheme, const QString& plainScheme);

}  // namespace zuvaro::api
