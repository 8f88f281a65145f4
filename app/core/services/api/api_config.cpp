/*
 * Turns media references into loadable addresses, and loadable addresses back into host-free paths
 * for stored messages. Both directions first pass through cleanMediaUrl, then compare the host
 * with the current endpoints and leave a foreign host in place. getMediaUrl moves an own address
 * to the current media base, while normalizeMediaUrlForMessage strips an own host, so a stored
 * path gets whatever base is current when getMediaUrl reads it later. Endpoints are fetched anew
 * by each call that needs them, never kept here.
 */
#include "app/core/services/api/api_config.h"

#include "app/core/services/api/endpoints.h"

#include <QUrl>

namespace zuvaro::api::ApiConfig {

namespace {

bool isHttpUrl(const QString& url) {
    return url.startsWith(u"http://") || url.startsWith(u"https://");
}

bool isUploadPath(const QString& path) {
    return path.startsWith(u"/uploads/");
}

QString hostOf(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() ? parsed.host().toLower() : QString();
}

bool isLoopback(const QString& host) {
    return host == u"localhost" || host == u"127.0.0.1";
}

// The default API host and the one earlier media host: both the service's own.
bool isLegacyOwnMediaHost(const Endpoints& endpoints, const QString& host) {
    const QString defaultHost = hostOf(endpoints.defaultApiUrl);
    return (!defaultHost.isEmpty() && host == defaultHost) ||
           (!endpoints.legacyMediaHost.isEmpty() && host == endpoints.legacyMediaHost);
}

bool isMediaBaseHost(const Endpoints& endpoints, const QString& host) {
    for (const QString& base : endpoints.mediaBaseUrls) {
        const QString baseHost = hostOf(base);
        if (!baseHost.isEmpty() && baseHost == host) {
            return true;
        }
    }
    return false;
}

bool isConfiguredMediaHost(const Endpoints& endpoints, const QString& host) {
    const QString apiHost = hostOf(endpoints.apiUrl);
    return (!apiHost.isEmpty() && host == apiHost) || isMediaBaseHost(endpoints, host) ||
           isLegacyOwnMediaHost(endpoints, host);
}

QString trimmedMediaBase(const Endpoints& endpoints) {
    QString base = endpoints.mediaBaseUrl();
    // Trailing slashes go because getMediaUrl joins the base to a path that brings its own.
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

// "?query" and "#fragment" as the address had them.
QString uriSuffix(const QUrl& url) {
    QString suffix;
    // hasQuery() is also true for a bare "?", so that mark survives.
    if (url.hasQuery()) {
        suffix += u'?' + url.query(QUrl::FullyEncoded);
    }
    if (url.hasFragment()) {
        suffix += u'#' + url.fragment(QUrl::FullyEncoded);
    }
    return suffix;
}

}  // namespace

QString cleanMediaUrl(const std::optional<QString>& url) {
    if (!url) {
        return {};
    }
    QString cleaned = url->trimmed();
    cleaned.replace(u'\\', u'/');
    const QString lower = cleaned.toLower();
    // These words, in any letter case, count as no address, just like an absent value.
    if (lower == u"null" || lower == u"undefined") {
        return {};
    }
    return cleaned;
}

bool isPrivateHost(const QString& host) {
    if (host.startsWith(u"192.168.") || host.startsWith(u"10.")) {
        return true;
    }
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts[0].toInt(&firstOk);
    const int second = parts[1].toInt(&secondOk);
    return firstOk && secondOk && first == 172 && second >= 16 && second <= 31;
}

QString mediaBaseUrl() {
    return trimmedMediaBase(currentEndpoints());
}

QString getMediaUrl(const std::optional<QString>& url) {
    QString cleaned = cleanMediaUrl(url);
    // One copy serves the whole call, so the base and the host checks agree even if the current
    // endpoints change meanwhile.
    const Endpoints endpoints = currentEndpoints();
    // A protocol-relative address runs the rules again as https.
    while (cleaned.startsWith(u"//")) {
        cleaned = QStringLiteral("https:") + cleaned;
    }
    if (cleaned.isEmpty() || cleaned.startsWith(u"data:")) {
        return cleaned;
    }
    if (!isHttpUrl(cleaned)) {
        const QString base = trimmedMediaBase(endpoints);
        return cleaned.startsWith(u'/') ? QString(base + cleaned) : QString(base + u'/' + cleaned);
    }
    // Already on the current media base: moving it again would repeat the base's own path.
    const QString base = trimmedMediaBase(endpoints);
    if (!base.isEmpty() && cleaned.startsWith(base + u'/')) {
        return cleaned;
    }
    const QUrl parsed(cleaned, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return cleaned;
    }
    const QString host = parsed.host().toLower();
    const bool upload = isUploadPath(parsed.path());
    // A configured or loopback host is replaced whatever the path, a private network host only
    // under "/uploads/"; other addresses on a local network stay as they are.
    if (!isConfiguredMediaHost(endpoints, host) && !isLoopback(host) && !(upload && isPrivateHost(host))) {
        return cleaned;
    }
    QString path = parsed.path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    return base + path + uriSuffix(parsed);
}

QString normalizeMediaUrlForMessage(const std::optional<QString>& url) {
    QString cleaned = cleanMediaUrl(url);
    while (cleaned.startsWith(u"//")) {
        cleaned = QStringLiteral("https:") + cleaned;
    }
    if (cleaned.isEmpty() || cleaned.startsWith(u"data:") || cleaned.startsWith(u"/uploads/")) {
        return cleaned;
    }
    if (cleaned.startsWith(u"uploads/")) {
        return u'/' + cleaned;
    }
    if (!isHttpUrl(cleaned)) {
        return cleaned;
    }
    const QUrl parsed(cleaned, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !isUploadPath(parsed.path())) {
        return cleaned;
    }
    const Endpoints endpoints = currentEndpoints();
    const QString host = parsed.host().toLower();
    const QString currentMediaHost = hostOf(endpoints.mediaBaseUrl());
    // Narrower than the test in getMediaUrl: the API host does not count unless it is also one of
    // the media hosts.
    const bool ownHost =
        (!currentMediaHost.isEmpty() && host == currentMediaHost) || isMediaBaseHost(endpoints, host) ||
        endpoints.legacyMessageMediaHosts.contains(host) || isLoopback(host) || isPrivateHost(host);
    if (!ownHost) {
        return cleaned;
    }
    return parsed.path(QUrl::FullyEncoded) + uriSuffix(parsed);
}

QString wsUrl() {
    return currentEndpoints().wsUrl;
}

#ifndef ZUVARO_API_DEV_SERVER_ADDRESS
#define ZUVARO_API_DEV_SERVER_ADDRESS ""
#endif

QString developmentServerAddress() {
    return QStringLiteral(ZUVARO_API_DEV_SERVER_ADDRESS).trimmed();
}

}  // namespace zuvaro::api::ApiConfig
