#pragma once

#include <QString>

#include <optional>

namespace zuvaro::app {

// The static-map picture and the web map of a place. Their hosts are build settings
// (ZUVARO_STATIC_MAP_URL, ZUVARO_WEB_MAP_URL) that tests may replace; a host is used only over
// https, or over http to a loopback host. Coordinates always carry six decimals.
namespace map_urls {

// "31.230400,121.473700" and "31.230400, 121.473700".
QString coordinates(double latitude, double longitude);
QString displayCoordinates(double latitude, double longitude);

// "<static host>/staticmap.php?center=..&zoom=15&size=800x360&maptype=mapnik&markers=..,red-pushpin",
// or nothing when the host is not usable.
std::optional<QString> staticMapUrl(double latitude, double longitude);
// "<web host>/?q=<lat>,<lng>", or nothing when the host is not usable.
std::optional<QString> webMapUrl(double latitude, double longitude);

QString staticMapHost();
QString webMapHost();
// Replace the build's hosts; an empty text restores them.
void setStaticMapHost(const QString& host);
void setWebMapHost(const QString& host);

}  // namespace map_urls
}  // namespace zuvaro::app
