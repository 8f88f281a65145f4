/*
 * Builds the addresses of a place's map picture and web map. Each builder fetches its host, which
 * is the replacement if one is set and the build's setting otherwise, passes it through usableHost
 * and returns nothing when it is refused. Only then are the coordinates formatted and joined to
 * it.
 */
#include "app/features/chat/utils/map_urls.h"

#include "app/core/services/api/endpoint_config.h"

using namespace Qt::StringLiterals;

#ifndef ZUVARO_STATIC_MAP_URL
#define ZUVARO_STATIC_MAP_URL "https://staticmap.zuvaro.app"
#endif
#ifndef ZUVARO_WEB_MAP_URL
#define ZUVARO_WEB_MAP_URL "https://map.zuvaro.app"
#endif

namespace zuvaro::app::map_urls {

namespace {

// Process-wide plain values: the build's hosts, or a test's.
QString& staticOverride() {
    static QString value;
    return value;
}

QString& webOverride() {
    static QString value;
    return value;
}

// Checks the normalized form and returns that same form, so the builders append their paths to
// exactly the text that was accepted.
std::optional<QString> usableHost(const QString& host) {
    const QString trimmed = api::normalizeEndpointUrl(host);
    if (trimmed.isEmpty() || !api::isSafeEndpointUrl(trimmed, u"https"_s, u"http"_s))
        return std::nullopt;
    return trimmed;
}

QString sixDecimals(double value) {
    // Fixed notation: the value does not turn into an exponent, and the decimal sign is a point in
    // every locale, which keeps the comma free as the separator.
    return QString::number(value, 'f', 6);
}

}  // namespace

QString coordinates(double latitude, double longitude) {
    return sixDecimals(latitude) + u',' + sixDecimals(longitude);
}

QString displayCoordinates(double latitude, double longitude) {
    return sixDecimals(latitude) + u", "_s + sixDecimals(longitude);
}

QString staticMapHost() {
    return staticOverride().isEmpty() ? QStringLiteral(ZUVARO_STATIC_MAP_URL) : staticOverride();
}

QString webMapHost() {
    return webOverride().isEmpty() ? QStringLiteral(ZUVARO_WEB_MAP_URL) : webOverride();
}

void setStaticMapHost(const QString& host) {
    // Stored unchecked: a host that is not usable shows only later, as an empty optional from
    // staticMapUrl.
    staticOverride() = host;
}

void setWebMapHost(const QString& host) {
    webOverride() = host;
}

std::optional<QString> staticMapUrl(double latitude, double longitude) {
    const std::optional<QString> host = usableHost(staticMapHost());
    if (!host)
        return std::nullopt;
    const QString point = coordinates(latitude, longitude);
    return *host + u"/staticmap.php?center="_s + point + u"&zoom=15&size=800x360&maptype=mapnik&markers="_s +
           point + u",red-pushpin"_s;
}

std::optional<QString> webMapUrl(double latitude, double longitude) {
    const std::optional<QString> host = usableHost(webMapHost());
    if (!host)
        return std::nullopt;
    return *host + u"/?q="_s + coordinates(latitude, longitude);
}

}  // namespace zuvaro::app::map_urls
