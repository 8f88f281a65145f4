#pragma once

#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoints.h"
#include "app/core/services/api/http_types.h"
#include "framework/single_flight.h"
#include "framework/timestamp.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::api {

// Decides which addresses the client talks to: the API endpoint (the REST base before
// "/api/v1"), the WebSocket endpoint and the media base. Starts from the build-time
// defaults, takes the bootstrap document the service publishes (fetched at every start,
// cached in the preferences), restores the last endpoints that worked and moves away from a
// failing one, with a cooldown per address.
class EndpointManager : public QObject {
    Q_OBJECT

public:
    static const QString kConfigKey;
    static const QString kFetchedAtKey;
    static const QString kLastApiUrlKey;
    static const QString kLastWsUrlKey;

    EndpointManager(EndpointSettings settings, Preferences& preferences, QObject* parent = nullptr);
    ~EndpointManager() override;

    // Makes this manager's endpoints the ones ApiConfig reads (currentEndpoints()), now and
    // after each change, until another manager publishes or this one goes; the build's
    // defaults apply again then. The container's provider publishes the manager it builds.
    void publish();
    bool isPublished() const;
    // The current endpoints as a value.
    Endpoints endpoints() const;

    const EndpointSettings& settings() const { return m_settings; }
    const EndpointBootstrapConfig& config() const { return m_config; }
    QString currentApiUrl() const { return m_currentApiUrl; }
    QString currentWsUrl() const { return m_currentWsUrl; }
    QString mediaBaseUrl() const;
    bool isInitialized() const { return m_initialized; }

    // Loads the cache and then fetches the document, once per process; later callers share
    // the run in progress or return at once.
    QCoro::Task<void> initialize();
    void initializeInBackground();
    // Fetches the document from the candidates in order; the first that gives one wins.
    QCoro::Task<void> refreshBootstrap();
    QStringList bootstrapCandidates() const;

    // True when the current endpoint was switched.
    QCoro::Task<bool> markApiFailure(QString url);
    QCoro::Task<bool> markWsFailure(QString url);
    QCoro::Task<void> markApiSuccess(QString url);
    QCoro::Task<void> markWsSuccess(QString url);

    bool isCoolingDown(const QString& url) const;

Q_SIGNALS:
    // After every load or switch.
    void changed();

private:
    enum class Kind { Api, Ws };

    QCoro::Task<HttpOutcome> fetchDocument(QString candidate);
    bool applyDocument(const QString& candidate, const HttpOutcome& outcome);
    void loadCachedConfig();
    void saveConfig();
    void restoreLastSuccess();
    void ensureCurrentEndpoints();
    bool markFailure(Kind kind, const QString& url);
    void markSuccess(Kind kind, const QString& url);
    std::optional<EndpointEntry> chooseNext(const QList<EndpointEntry>& entries, const QString& current,
                                            const QString& failed) const;
    QString normalizeBootstrapUrl(const QString& url) const;
    // Publishes the new endpoints when this manager is the published one, then signals changed().
    void announceChange();

    EndpointSettings m_settings;
    Preferences& m_preferences;
    EndpointBootstrapConfig m_config;
    QString m_currentApiUrl;
    QString m_currentWsUrl;
    QHash<QString, int> m_apiFailures;
    QHash<QString, int> m_wsFailures;
    QHash<QString, Timestamp> m_cooldowns;  // API and WebSocket addresses alike
    bool m_initialized = false;
    bool m_initializing = false;
    SingleFlight<void> m_initialization;
};

}  // namespace zuvaro::api
