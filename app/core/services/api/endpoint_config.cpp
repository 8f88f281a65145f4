/*
 * Builds the client's endpoint configuration from build-time defaults and a JSON bootstrap
 * document, and writes it back as JSON. EndpointSettings carries the defaults; fallback() turns
 * them into a minimal configuration, and EndpointBootstrapConfig::fromJson reads the document on
 * top of it. Listed addresses are normalized, checked for their scheme, sorted by priority and
 * freed of repeats, with the default kept as a last resort, so neither endpoint list ends up
 * empty. Each type has two writers: toJson for a QJsonObject and toJsonText for text with a fixed
 * member order.
 */
#include "app/core/services/api/endpoint_config.h"

#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

#ifndef ZUVARO_API_DEFAULT_URL
// These macros must expand to string literals, since they are passed to QStringLiteral.
#define ZUVARO_API_DEFAULT_URL "https://api.zuvaro.app"
#endif
#ifndef ZUVARO_API_DEFAULT_WS_URL
#define ZUVARO_API_DEFAULT_WS_URL "wss://api.zuvaro.app/api/v1/ws"
#endif
#ifndef ZUVARO_API_BOOTSTRAP_URLS
// A comma-separated list, cut up by splitList.
#define ZUVARO_API_BOOTSTRAP_URLS ""
#endif
#ifndef ZUVARO_API_LEGACY_MEDIA_HOST
#define ZUVARO_API_LEGACY_MEDIA_HOST "media.zuvaro.app"
#endif
#ifndef ZUVARO_API_LEGACY_MESSAGE_MEDIA_HOSTS
#define ZUVARO_API_LEGACY_MESSAGE_MEDIA_HOSTS "media.zuvaro.app,cdn.zuvaro.app"
#endif

namespace zuvaro::api {

namespace {

// The macros' own defaults cover a build that leaves them undefined; these two cover one that
// defines them as blank text.
const QString kBuiltInApiUrl = QStringLiteral("https://api.zuvaro.app");
const QString kBuiltInWsUrl = QStringLiteral("wss://api.zuvaro.app/api/v1/ws");

// Blank parts are dropped, so "a, ,b" gives "a" and "b", and an empty text gives an empty list
// rather than one empty item.
QStringList splitList(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(u',')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            out.append(trimmed);
        }
    }
    return out;
}

// An integer member, or a numeric text; anything else gives the default.
qint64 readInteger(const QJsonValue& value, qint64 defaultValue) {
    if (value.isUndefined() || value.isNull()) {
        return defaultValue;
    }
    if (json::isInteger(value)) {
        return value.toInteger();
    }
    bool ok = false;
    // The whole text must be an integer: " 42 " gives 42, while "4.5" or "42s" gives the default.
    const qint64 parsed = json::asText(value).trimmed().toLongLong(&ok);
    return ok ? parsed : defaultValue;
}

// Absent and null both read as empty, which the callers treat as missing: an id is then generated,
// an address skipped, a health path left out.
QString readText(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    return json::asText(value);
}

// One JSON text of ordered members; values are written by Qt, so escaping is Qt's.
QString valueText(const QJsonValue& value) {
    // A QJsonDocument holds only an array or an object at its top, so the value is wrapped in an
    // array and the outer brackets are cut off again: ["a"] becomes "a".
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// QJsonObject sorts its keys, so a chosen order has to be written by hand. Names are escaped here,
// but each value must already be JSON text, as it is inserted unchanged.
QString orderedObject(const QList<QPair<QString, QString>>& members) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) {
            out += u',';
        }
        out += valueText(members[i].first) + u':' + members[i].second;
    }
    return out + u'}';
}

// Gives the usable entries of the list plus the fallback, by ascending priority. Anything but an
// array yields the fallback alone, and a bad element is skipped without rejecting the rest.
QList<EndpointEntry> readEntries(const QJsonValue& list, const EndpointEntry& fallbackEntry,
                                 const QString& secureScheme, const QString& plainScheme) {
    QList<EndpointEntry> entries;
    if (list.isArray()) {
        const QJsonArray array = list.toArray();
        for (int i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject()) {
                continue;
            }
            // The index counts skipped elements too, so generated ids and priorities follow the
            // position in the received list.
            EndpointEntry entry = EndpointEntry::fromJson(array.at(i).toObject(), i);
            entry.url = normalizeEndpointUrl(entry.url);
            if (entry.url.isEmpty()) {
                continue;
            }
            if (!isSafeEndpointUrl(entry.url, secureScheme, plainScheme)) {
                debugPrintRedacted(QStringLiteral("[Endpoint] Skipped unsafe endpoint ") +
                                   redactSecrets(entry.url));
                continue;
            }
            entries.append(entry);
        }
    }
    // Sorting comes before the removal of repeats because the first entry with an address wins:
    // for A at 20, B at 5 and A at 10, B at 5 and A at 10 remain. The fallback is appended after
    // the sort, so a listed entry with the same address keeps its own id, priority and health
    // path.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EndpointEntry& a, const EndpointEntry& b) { return a.priority < b.priority; });
    entries.append(fallbackEntry);
    QList<EndpointEntry> merged;
    for (const EndpointEntry& entry : std::as_const(entries)) {
        const bool seen = std::any_of(merged.cbegin(), merged.cend(), [&entry](const EndpointEntry& other) {
            return other.url == entry.url;
        });
        if (!seen) {
            merged.append(entry);
        }
    }
    // Moves the fallback from the end to its place by priority. The sort is stable, so a fallback
    // at 10 lands behind listed entries at 10 and ahead of one at 20.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const EndpointEntry& a, const EndpointEntry& b) { return a.priority < b.priority; });
    return merged;
}

// Keeps the first occurrence and the order; the comparison is case-sensitive.
QStringList dedupe(const QStringList& values) {
    QStringList out;
    for (const QString& value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed)) {
            out.append(trimmed);
        }
    }
    return out;
}

}  // namespace

EndpointSettings EndpointSettings::fromBuild() {
    const QString api = normalizeEndpointUrl(QStringLiteral(ZUVARO_API_DEFAULT_URL));
    const QString ws = QStringLiteral(ZUVARO_API_DEFAULT_WS_URL).trimmed();
    // The API address is tested after normalizing, so a macro holding only slashes also falls back
    // to the built-in address.
    return forDefaults(api.isEmpty() ? kBuiltInApiUrl : api, ws.isEmpty() ? kBuiltInWsUrl : ws,
                       splitList(QStringLiteral(ZUVARO_API_BOOTSTRAP_URLS)));
}

// The legacy media hosts come from the build even when the caller supplies other default
// addresses.
EndpointSettings EndpointSettings::forDefaults(const QString& defaultApiUrl, const QString& defaultWsUrl,
                                               const QStringList& furtherBootstrapUrls) {
    EndpointSettings settings;
    settings.defaultApiUrl = normalizeEndpointUrl(defaultApiUrl);
    settings.defaultWsUrl = defaultWsUrl.trimmed();
    // Without this test an empty default would leave a bare path as the bootstrap address.
    if (!settings.defaultApiUrl.isEmpty()) {
        settings.primaryBootstrapUrl = settings.defaultApiUrl + QStringLiteral("/api/v1/client/bootstrap");
    }
    settings.furtherBootstrapUrls = furtherBootstrapUrls;
    // Stored in lower case, the form QUrl gives a parsed host.
    settings.legacyMediaHost = QStringLiteral(ZUVARO_API_LEGACY_MEDIA_HOST).trimmed().toLower();
    for (const QString& host : splitList(QStringLiteral(ZUVARO_API_LEGACY_MESSAGE_MEDIA_HOSTS))) {
        settings.legacyMessageMediaHosts.append(host.toLower());
    }
    return settings;
}

QString normalizeEndpointUrl(const QString& url) {
    QString out = url.trimmed();
    while (out.endsWith(u'/')) {
        out.chop(1);
    }
    return out;
}

bool isLoopbackHost(const QString& host) {
    const QString lower = host.toLower();
    if (lower == u"localhost") {
        return true;
    }
    const QHostAddress address(lower);
    return !address.isNull() && address.isLoopback();
}

bool isSafeEndpointUrl(const QString& url, const QString& secureScheme, const QString& plainScheme) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == secureScheme || (scheme == plainScheme && isLoopbackHost(parsed.host()));
}

// Reads one entry without judging it; readEntries drops an empty or unfit address afterwards.
EndpointEntry EndpointEntry::fromJson(const QJsonObject& json, int index) {
    EndpointEntry entry;
    entry.id = readText(json.value(QStringLiteral("id")));
    if (entry.id.trimmed().isEmpty()) {
        entry.id = QStringLiteral("endpoint-%1").arg(index + 1);
    }
    entry.url = normalizeEndpointUrl(readText(json.value(QStringLiteral("url"))));
    // The default follows the list position, 10 for the first entry, 20 for the second, so entries
    // without a priority keep their order and leave gaps between them.
    entry.priority = readInteger(json.value(QStringLiteral("priority")), qint64(index) * 10 + 10);
    entry.healthPath = readText(json.value(QStringLiteral("health_path")));
    return entry;
}

QJsonObject EndpointEntry::toJson() const {
    QJsonObject json{
        {QStringLiteral("id"), id}, {QStringLiteral("url"), url}, {QStringLiteral("priority"), priority}};
    // An empty path is left out, and reading an absent member gives an empty path again.
    if (!healthPath.isEmpty()) {
        json.insert(QStringLiteral("health_path"), healthPath);
    }
    return json;
}

// Must carry the same members as toJson, here in the order id, url, priority, health_path.
QString EndpointEntry::toJsonText() const {
    QList<QPair<QString, QString>> members{{QStringLiteral("id"), valueText(id)},
                                           {QStringLiteral("url"), valueText(url)},
                                           {QStringLiteral("priority"), QString::number(priority)}};
    if (!healthPath.isEmpty()) {
        members.append({QStringLiteral("health_path"), valueText(healthPath)});
    }
    return orderedObject(members);
}

EndpointStrategy EndpointStrategy::fromJson(const QJsonObject& json) {
    EndpointStrategy strategy;
    strategy.connectTimeoutMs = readInteger(json.value(QStringLiteral("connect_timeout_ms")), 5000);
    strategy.healthTimeoutMs = readInteger(json.value(QStringLiteral("health_timeout_ms")), 3000);
    strategy.failThreshold = readInteger(json.value(QStringLiteral("fail_threshold")), 1);
    strategy.cooldownSeconds = readInteger(json.value(QStringLiteral("cooldown_seconds")), 60);
    const QJsonValue prefer = json.value(QStringLiteral("prefer_last_success"));
    // Only a JSON false turns this off; an absent member, null, 0 or the text "false" leaves it
    // on.
    strategy.preferLastSuccess = !(prefer.isBool() && !prefer.toBool());
    return strategy;
}

QJsonObject EndpointStrategy::toJson() const {
    return QJsonObject{{QStringLiteral("connect_timeout_ms"), connectTimeoutMs},
                       {QStringLiteral("health_timeout_ms"), healthTimeoutMs},
                       {QStringLiteral("fail_threshold"), failThreshold},
                       {QStringLiteral("cooldown_seconds"), cooldownSeconds},
                       {QStringLiteral("prefer_last_success"), preferLastSuccess}};
}

// Numbers and the words true and false are valid JSON as they stand, so they skip valueText, which
// would put quotes around them.
QString EndpointStrategy::toJsonText() const {
    return orderedObject({{QStringLiteral("connect_timeout_ms"), QString::number(connectTimeoutMs)},
                          {QStringLiteral("health_timeout_ms"), QString::number(healthTimeoutMs)},
                          {QStringLiteral("fail_threshold"), QString::number(failThreshold)},
                          {QStringLiteral("cooldown_seconds"), QString::number(cooldownSeconds)},
                          {QStringLiteral("prefer_last_success"),
                           preferLastSuccess ? QStringLiteral("true") : QStringLiteral("false")}});
}

// Each list gets exactly one item, which fromJson relies on when it calls first(). The API address
// doubles as the media base.
EndpointBootstrapConfig EndpointBootstrapConfig::fallback(const EndpointSettings& settings) {
    EndpointBootstrapConfig config;
    config.apiEndpoints = {EndpointEntry{QStringLiteral("fallback-api"), settings.defaultApiUrl, 10,
                                         QStringLiteral("/api/v1/ping")}};
    config.wsEndpoints = {EndpointEntry{QStringLiteral("fallback-ws"), settings.defaultWsUrl, 10, QString()}};
    config.mediaBaseUrls = {settings.defaultApiUrl};
    return config;
}

EndpointBootstrapConfig EndpointBootstrapConfig::fromJson(const QJsonObject& json,
                                                          const EndpointSettings& settings) {
    const EndpointBootstrapConfig base = fallback(settings);
    EndpointBootstrapConfig config;
    config.apiEndpoints = readEntries(json.value(QStringLiteral("api_endpoints")), base.apiEndpoints.first(),
                                      QStringLiteral("https"), QStringLiteral("http"));
    config.wsEndpoints = readEntries(json.value(QStringLiteral("ws_endpoints")), base.wsEndpoints.first(),
                                     QStringLiteral("wss"), QStringLiteral("ws"));

    QStringList media;
    // toArray() gives an empty array for a missing or wrong-typed member, which then leads to the
    // fallback below.
    const QJsonArray mediaList = json.value(QStringLiteral("media_base_urls")).toArray();
    for (const QJsonValue& value : mediaList) {
        const QString url = normalizeEndpointUrl(readText(value));
        if (url.isEmpty()) {
            continue;
        }
        if (!isSafeEndpointUrl(url, QStringLiteral("https"), QStringLiteral("http"))) {
            debugPrintRedacted(QStringLiteral("[Endpoint] Skipped unsafe media base ") + redactSecrets(url));
            continue;
        }
        media.append(url);
    }
    if (media.isEmpty()) {
        config.mediaBaseUrls = base.mediaBaseUrls;
    } else {
        media.append(settings.defaultApiUrl);
        config.mediaBaseUrls = dedupe(media);
    }

    config.version = readInteger(json.value(QStringLiteral("version")), 1);
    config.ttlSeconds = readInteger(json.value(QStringLiteral("ttl_seconds")), 300);
    // An object with gaps gets the defaults of EndpointStrategy::fromJson; a missing or
    // wrong-typed strategy gets those of a default-constructed EndpointStrategy.
    const QJsonValue strategy = json.value(QStringLiteral("strategy"));
    config.strategy =
        strategy.isObject() ? EndpointStrategy::fromJson(strategy.toObject()) : EndpointStrategy();
    return config;
}

// The lists are written with the defaults merged in. Reading them back with the same settings adds
// no second copy, since repeats are dropped by address.
QJsonObject EndpointBootstrapConfig::toJson() const {
    QJsonArray api;
    for (const EndpointEntry& entry : apiEndpoints) {
        api.append(entry.toJson());
    }
    QJsonArray ws;
    for (const EndpointEntry& entry : wsEndpoints) {
        ws.append(entry.toJson());
    }
    return QJsonObject{{QStringLiteral("version"), version},
                       {QStringLiteral("ttl_seconds"), ttlSeconds},
                       {QStringLiteral("api_endpoints"), api},
                       {QStringLiteral("ws_endpoints"), ws},
                       {QStringLiteral("media_base_urls"), QJsonArray::fromStringList(mediaBaseUrls)},
                       {QStringLiteral("strategy"), strategy.toJson()}};
}

QString EndpointBootstrapConfig::toJsonText() const {
    auto list = [](const QList<EndpointEntry>& entries) -> QString {
        QStringList parts;
        for (const EndpointEntry& entry : entries) {
            parts.append(entry.toJsonText());
        }
        return u'[' + parts.join(u',') + u']';
    };
    // The nested lists and the strategy are already JSON text and go in unchanged; passing them
    // through valueText would turn them into quoted strings.
    return orderedObject(
        {{QStringLiteral("version"), QString::number(version)},
         {QStringLiteral("ttl_seconds"), QString::number(ttlSeconds)},
         {QStringLiteral("api_endpoints"), list(apiEndpoints)},
         {QStringLiteral("ws_endpoints"), list(wsEndpoints)},
         {QStringLiteral("media_base_urls"), valueText(QJsonArray::fromStringList(mediaBaseUrls))},
         {QStringLiteral("strategy"), strategy.toJsonText()}});
}

QDebug operator<<(QDebug debug, const EndpointEntry& entry) {
    // Restores the stream's spacing on return, as nospace() would otherwise affect what the caller
    // prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "EndpointEntry(" << entry.id << ", " << entry.url << ", " << entry.priority << ')';
    return debug;
}

}  // namespace zuvaro::api
