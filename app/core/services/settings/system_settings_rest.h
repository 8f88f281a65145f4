#pragma once

#include "app/core/services/settings/system_settings_service.h"

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The settings' REST calls through the shared ApiClient: "data" is taken as a JSON object,
// anything else is a failed read.
class ApiClientSettingsApi final : public SystemSettingsApi {
public:
    // `client` must outlive this object.
    explicit ApiClientSettingsApi(api::ApiClient& client);

    QCoro::Task<SettingsApiReply> get(const QString& path) override;
    QCoro::Task<SettingsApiReply> post(const QString& path) override;

private:
    api::ApiClient& m_client;
};

}  // namespace zuvaro::app
