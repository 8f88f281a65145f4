/*
 * Keeps the API and WebSocket addresses in use, along with the config they are picked from, and
 * hands them out as value snapshots. Start-up runs from the built-in defaults through the cached
 * config to the fetched document; both loads end by restoring the remembered addresses, replacing
 * those no longer listed and announcing the change. Failure and success reports then drive
 * switching through per-address counts and cooldowns, and the chosen address goes to the
 * preferences for the next start. The member state has no lock, whereas the published snapshot
 * sits behind one mutex so that other threads can read it without touching a manager.
 */
#include "app/core/services/api/endpoint_manager.h"

#include "app/core/services/api/http_instance.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "framework/while_alive.h"

#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>

namespace zuvaro::api {

const QString EndpointManager::kConfigKey = QStringLiteral("endpoint_bootstrap_config_local_v2");
const QString EndpointManager::kFetchedAtKey = QStringLiteral("endpoint_bootstrap_fetched_at_local_v2");
const QString EndpointManager::kLastApiUrlKey = QStringLiteral("endpoint_last_api_url_local_v2");
const QString EndpointManager::kLastWsUrlKey = QStringLiteral("endpoint_last_ws_url_local_v2");

namespace {

// The published endpoints and the manager they came from, which is only compared, never
// followed: ApiConfig reads the value, from any thread.
std::mutex g_publishedLock;
const EndpointManager* g_publisher = nullptr;
std::shared_ptr<const Endpoints> g_published;

// Both values change under one lock, so the publisher and its endpoints always belong together.
// Without that, a manager being destroyed could clear a snapshot another one had just published.
void publishFrom(const EndpointManager* publisher, std::shared_ptr<const Endpoints> endpoints) {
    const std::lock_guard<std::mutex> lock(g_publishedLock);
    g_publisher = publisher;
    g_published = std::move(endpoints);
}

}  // namespace

QString Endpoints::mediaBaseUrl() const {
    return mediaBaseUrls.isEmpty() ? defaultApiUrl : mediaBaseUrls.constFirst();
}

Endpoints Endpoints::of(const EndpointSettings& settings, const EndpointBootstrapConfig& config,
                        const QString& apiUrl, const QString& wsUrl) {
    Endpoints endpoints;
    endpoints.apiUrl = apiUrl;
    endpoints.wsUrl = wsUrl;
    endpoints.mediaBaseUrls = config.mediaBaseUrls;
    endpoints.defaultApiUrl = settings.defaultApiUrl;
    endpoints.legacyMediaHost = settings.legacyMediaHost;
    endpoints.legacyMessageMediaHosts = settings.legacyMessageMediaHosts;
    return endpoints;
}

Endpoints Endpoints::fromSettings(const EndpointSettings& settings) {
    return of(settings, EndpointBootstrapConfig::fallback(settings), settings.defaultApiUrl,
              settings.defaultWsUrl);
}

Endpoints currentEndpoints() {
    {
        // The copy is made while the lock is held, so the caller's value stays valid when the
        // manager publishes again or goes. The inner block releases the lock before the fallback
        // below is built.
        const std::lock_guard<std::mutex> lock(g_publishedLock);
        if (g_published) {
            return *g_published;
        }
    }
    return Endpoints::fromSettings(EndpointSettings::fromBuild());
}

// The members are initialised in their declaration order, with m_settings first. The later ones
// therefore read the member and not the parameter, which has been moved from; keep m_settings
// declared ahead of them.
EndpointManager::EndpointManager(EndpointSettings settings, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_preferences(preferences)
    , m_config(EndpointBootstrapConfig::fallback(m_settings))
    , m_currentApiUrl(m_settings.defaultApiUrl)
    , m_currentWsUrl(m_settings.defaultWsUrl) {}

EndpointManager::~EndpointManager() {
    const std::lock_guard<std::mutex> lock(g_publishedLock);
    // If another manager has published since, its endpoints must survive this destructor, so only
    // the current publisher clears them.
    if (g_publisher == this) {
        g_publisher = nullptr;
        g_published.reset();
    }
}

void EndpointManager::publish() {
    publishFrom(this, std::make_shared<const Endpoints>(endpoints()));
}

bool EndpointManager::isPublished() const {
    const std::lock_guard<std::mutex> lock(g_publishedLock);
    return g_publisher == this;
}

Endpoints EndpointManager::endpoints() const {
    return Endpoints::of(m_settings, m_config, m_currentApiUrl, m_currentWsUrl);
}

// isPublished() lets go of the mutex before publish() takes it again; holding it across both would
// deadlock, as std::mutex is not recursive. Publishing comes before the signal so that a slot
// calling currentEndpoints() already sees the new addresses. An unpublished manager still signals.
void EndpointManager::announceChange() {
    if (isPublished()) {
        publish();
    }
    Q_EMIT changed();
}

QString EndpointManager::mediaBaseUrl() const {
    return m_config.mediaBaseUrls.isEmpty() ? m_settings.defaultApiUrl : m_config.mediaBaseUrls.constFirst();
}

QCoro::Task<void> EndpointManager::initialize() {
    if (m_initialized) {
        co_return;
    }
    co_await m_initialization.run([this]() -> QCoro::Task<void> {
        m_initializing = true;
        try {
            // The cache comes first so that remembered endpoints are usable while the request
            // runs. If no candidate delivers a document, refreshBootstrap() ends normally and this
            // state stays in force.
            loadCachedConfig();
            co_await refreshBootstrap();
        } catch (...) {
            // Set on an exception too: the error reaches the callers of this run, but later calls
            // to initialize() return at once instead of trying again.
            m_initialized = true;
            m_initializing = false;
            throw;
        }
        m_initialized = true;
        m_initializing = false;
    });
}

void EndpointManager::initializeInBackground() {
    fireAndForget(initialize());
}

// Accepts either a base address or a full bootstrap address, and returns an empty string for one
// that is blank, invalid or without a host. The path is tested without its query, so a full
// address followed by a query is kept whole, while a base gets the standard path appended after
// its trailing "/" is dropped.
QString EndpointManager::normalizeBootstrapUrl(const QString& url) const {
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !parsed.isValid() || parsed.host().isEmpty()) {
        return {};
    }
    if (parsed.path().endsWith(u"/client/bootstrap")) {
        return trimmed;
    }
    return normalizeEndpointUrl(trimmed) + QStringLiteral("/api/v1/client/bootstrap");
}

// The order is further URLs, primary, current API, default API. Duplicates keep their first place:
// while the current API is still the default, the last two collapse into one request.
QStringList EndpointManager::bootstrapCandidates() const {
    QStringList raw = m_settings.furtherBootstrapUrls;
    if (!m_settings.primaryBootstrapUrl.trimmed().isEmpty()) {
        raw.append(m_settings.primaryBootstrapUrl);
    }
    raw.append(normalizeEndpointUrl(m_currentApiUrl) + QStringLiteral("/api/v1/client/bootstrap"));
    raw.append(normalizeEndpointUrl(m_settings.defaultApiUrl) + QStringLiteral("/api/v1/client/bootstrap"));
    QStringList out;
    for (const QString& candidate : std::as_const(raw)) {
        const QString normalized = normalizeBootstrapUrl(candidate).trimmed();
        if (!normalized.isEmpty() && !out.contains(normalized)) {
            out.append(normalized);
        }
    }
    return out;
}

// The address is taken by value because the coroutine's frame must own it across the suspension.
// It serves as the whole base URL, and the request adds no path.
QCoro::Task<HttpOutcome> EndpointManager::fetchDocument(QString candidate) {
    HttpInstance::Timeouts timeouts;
    // The limits come from the config in force before this fetch, so from the cache or the
    // defaults. The second is a limit on silence, not on the total: with 3000 ms, a body arriving
    // in pieces 2 s apart does not time out. Zero or less turns a limit off.
    timeouts.connectMs = int(m_config.strategy.connectTimeoutMs);
    timeouts.receiveMs = int(m_config.strategy.healthTimeoutMs);
    // Its own instance: no hooks, no credentials.
    auto http = std::make_shared<HttpInstance>(candidate, timeouts);
    HttpRequest request;
    request.method = QByteArrayLiteral("GET");
    co_return co_await http->send(request);
}

QCoro::Task<void> EndpointManager::refreshBootstrap() {
    const QStringList candidates = bootstrapCandidates();
    HttpOutcome outcome;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The manager may go (its container is disposed) while the request runs.
        outcome = co_await whileAlive(this, fetchDocument(candidates[i]));
        if (applyDocument(candidates[i], outcome)) {
            co_return;
        }
    }
}

// Returns false before touching any state, so a failed candidate leaves the config as it was and
// the caller moves on to the next.
bool EndpointManager::applyDocument(const QString& candidate, const HttpOutcome& outcome) {
    if (!outcome.ok()) {
        debugPrintRedacted(QStringLiteral("[Endpoint] Bootstrap failed ") + candidate + QStringLiteral(": ") +
                           outcome.failure.message);
        return false;
    }
    if (!outcome.response->json.isObject()) {
        debugPrintRedacted(QStringLiteral("[Endpoint] Bootstrap failed ") + candidate +
                           QStringLiteral(": the body is not a JSON object"));
        return false;
    }
    const QJsonObject body = outcome.response->json.toObject();
    const QJsonValue data = body.value(QStringLiteral("data"));
    // The document may be wrapped: an object under "data" is the payload, otherwise the body
    // itself is.
    const QJsonObject payload = data.isObject() ? data.toObject() : body;
    m_config = EndpointBootstrapConfig::fromJson(payload, m_settings);
    saveConfig();
    // Order matters from here: the remembered address is checked against the new lists, then
    // whatever is current is replaced if unlisted, and only the settled result is announced.
    restoreLastSuccess();
    ensureCurrentEndpoints();
    announceChange();
    debugPrintRedacted(QStringLiteral("[Endpoint] Bootstrap loaded from ") + candidate);
    return true;
}

void EndpointManager::loadCachedConfig() {
    const QString text = m_preferences.getString(kConfigKey);
    QString error;
    const std::optional<QJsonObject> cached = json::parseObject(text.toUtf8(), &error);
    // Empty text is not an error: the config stays as it is and the remembered addresses are still
    // restored below. Unreadable text ends the load here, with no changed() signal.
    if (!text.isEmpty() && !cached) {
        debugPrintRedacted(QStringLiteral("[Endpoint] Load cache failed: ") + error);
        return;
    }
    if (cached && !cached->isEmpty()) {
        m_config = EndpointBootstrapConfig::fromJson(*cached, m_settings);
    }
    restoreLastSuccess();
    ensureCurrentEndpoints();
    announceChange();
}

void EndpointManager::saveConfig() {
    // Stores the parsed config, not the received document, so the cache has no "data" wrapper and
    // is read back directly by fromJson().
    m_preferences.setString(kConfigKey, m_config.toJsonText());
    m_preferences.setInt(kFetchedAtKey, Clock::current().now().millisecondsSinceEpoch());
}

// A remembered address counts only while the config still lists it; otherwise the current one is
// left alone. It is normalized first because the entries' URLs are, and the comparison is exact.
void EndpointManager::restoreLastSuccess() {
    auto restore = [this](const QString& key, const QList<EndpointEntry>& entries, QString& current) {
        const QString last = normalizeEndpointUrl(m_preferences.getString(key));
        if (last.isEmpty()) {
            return;
        }
        if (std::any_of(entries.cbegin(), entries.cend(),
                        [&last](const EndpointEntry& e) { return e.url == last; })) {
            current = last;
        }
    };
    restore(kLastApiUrlKey, m_config.apiEndpoints, m_currentApiUrl);
    restore(kLastWsUrlKey, m_config.wsEndpoints, m_currentWsUrl);
}

// With A current and a new list of B, C, the current address becomes B, the first and so most
// preferred entry. A listed address is kept even if it is not the first.
void EndpointManager::ensureCurrentEndpoints() {
    auto ensure = [](const QList<EndpointEntry>& entries, QString& current) {
        const QString normalized = normalizeEndpointUrl(current);
        const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                       [&normalized](const EndpointEntry& e) { return e.url == normalized; });
        if (!known && !entries.isEmpty()) {
            current = entries.constFirst().url;
        }
    };
    ensure(m_config.apiEndpoints, m_currentApiUrl);
    ensure(m_config.wsEndpoints, m_currentWsUrl);
}

// The lookup is exact, so pass the normalized form that markFailure() stores. Expired entries
// remain in the table and simply compare as past.
bool EndpointManager::isCoolingDown(const QString& url) const {
    const auto it = m_cooldowns.constFind(url);
    return it != m_cooldowns.cend() && *it > Clock::current().now();
}

// Lower priority numbers come first, and equal ones keep their list order. Say A (1) is current
// and fails, with B (5) cooling down and C (10) free: the first pass gives C. If C is cooling too,
// the second pass ignores cooldowns and gives B. If A is the only entry, there is no result.
std::optional<EndpointEntry> EndpointManager::chooseNext(const QList<EndpointEntry>& entries,
                                                         const QString& current,
                                                         const QString& failed) const {
    QList<EndpointEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EndpointEntry& a, const EndpointEntry& b) { return a.priority < b.priority; });
    for (const EndpointEntry& entry : std::as_const(sorted)) {
        if (entry.url != current && entry.url != failed && !isCoolingDown(entry.url)) {
            return entry;
        }
    }
    for (const EndpointEntry& entry : std::as_const(sorted)) {
        if (entry.url != failed) {
            return entry;
        }
    }
    return std::nullopt;
}

bool EndpointManager::markFailure(Kind kind, const QString& url) {
    const QString address = normalizeEndpointUrl(url);
    QHash<QString, int>& failures = kind == Kind::Api ? m_apiFailures : m_wsFailures;
    // A new address starts at 0, so its first failure counts as 1. With a threshold of 3, the
    // first two return here and the third goes on; the count is not reset afterwards, so each
    // further failure renews the cooldown until a success clears it.
    const int count = ++failures[address];
    if (count < m_config.strategy.failThreshold) {
        return false;
    }
    m_cooldowns.insert(address,
                       Clock::current().now() + std::chrono::seconds(m_config.strategy.cooldownSeconds));
    const QList<EndpointEntry>& entries = kind == Kind::Api ? m_config.apiEndpoints : m_config.wsEndpoints;
    QString& current = kind == Kind::Api ? m_currentApiUrl : m_currentWsUrl;
    const std::optional<EndpointEntry> next = chooseNext(entries, current, address);
    // chooseNext() can fall back to the address already in use, which is no switch: nothing is
    // stored or announced.
    if (!next || next->url == current) {
        return false;
    }
    // This reference is the member itself, so it must be assigned before announceChange() takes
    // its snapshot.
    current = next->url;
    m_preferences.setString(kind == Kind::Api ? kLastApiUrlKey : kLastWsUrlKey, current);
    announceChange();
    debugPrintRedacted((kind == Kind::Api ? QStringLiteral("[Endpoint] API switched to ")
                                          : QStringLiteral("[Endpoint] WS switched to ")) +
                       redactSecrets(current));
    return true;
}

// Clearing the count means only failures in a row reach the threshold: with 3, the sequence fail,
// fail, success, fail leaves 1. The cooldown and the current endpoint are not touched.
void EndpointManager::markSuccess(Kind kind, const QString& url) {
    const QString address = normalizeEndpointUrl(url);
    (kind == Kind::Api ? m_apiFailures : m_wsFailures).remove(address);
    // Every successful request reports here; the file is written only when the address changes.
    const QString& key = kind == Kind::Api ? kLastApiUrlKey : kLastWsUrlKey;
    if (m_preferences.getString(key) != address || !m_preferences.contains(key)) {
        m_preferences.setString(key, address);
    }
}

// Nothing is awaited here and a QCoro task starts at once, so the switch is complete by the time
// the caller receives the task.
QCoro::Task<bool> EndpointManager::markApiFailure(QString url) {
    co_return markFailure(Kind::Api, url);
}

QCoro::Task<bool> EndpointManager::markWsFailure(QString url) {
    co_return markFailure(Kind::Ws, url);
}

QCoro::Task<void> EndpointManager::markApiSuccess(QString url) {
    markSuccess(Kind::Api, url);
    co_return;
}

QCoro::Task<void> EndpointManager::markWsSuccess(QString url) {
    markSuccess(Kind::Ws, url);
    co_return;
}

}  // namespace zuvaro::api

#include "moc_endpoint_manager.cpp"
