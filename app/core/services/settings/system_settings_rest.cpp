#include "app/core/services/settings/system_settings_rest.h"

#include "app/core/services/api/api_client.h"

namespace zuvaro::app {

namespace {

SettingsApiReply toReply(const api::ApiResponse<QJsonObject>& response) {
    SettingsApiReply reply;
    reply.code = int(response.code());
    reply.message = response.message();
    if (response.data()) {
        // The client hands over decoded JSON: a real with an integral value (3.0) arrives as
        // an integer here.
        reply.data = json::JsonReader(*response.data());
    }
    return reply;
}

}  // namespace

ApiClientSettingsApi::ApiClientSettingsApi(api::ApiClient& client) : m_client(client) {}

QCoro::Task<SettingsApiReply> ApiClientSettingsApi::get(const QString& path) {
    co_return toReply(co_await m_client.get<QJsonObject>(path));
}

QCoro::Task<SettingsApiReply> ApiClientSettingsApi::post(const QString& path) {
    co_return toReply(co_await m_client.post<QJsonObject>(path));
}

}  // namespace zuvaro::app
