#include "app/core/services/api/request_client.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "framework/state/provider_container.h"

#include <QPointer>

namespace zuvaro::api {

void RequestClientDeleter::operator()(ApiClient* client) const {
    client->dispose();
    client->deleteLater();
}

QCoro::Task<RequestClient> newRequestClient(ProviderContainer& container) {
    QPointer<ProviderContainer> guard(&container);
    TokenStorage& tokens = container.read(app::tokenStorageProvider);
    RequestClient client(new ApiClient(container.read(app::endpointManagerProvider), tokens));
    client->joinRefreshOf(&container.read(app::apiClientProvider));
    // The client may be kept past its container by a request still on its way; it ends with the
    // services it was made on, so that the answer finds nothing of them to use.
    QObject::connect(
        &container, &ProviderContainer::disposed, client.get(),
        [raw = client.get()](const ProviderBase* provider) {
            if (provider == &app::endpointManagerProvider || provider == &app::tokenStorageProvider)
                raw->dispose();
        });
    std::optional<QString> token;
    try {
        token = co_await tokens.getToken();
    } catch (const TokenStorageError&) {
        token.reset();  // a client without a token: the service refuses it
    }
    if (!guard) {
        co_return RequestClient();
    }
    if (token && !token->isEmpty()) {
        client->setToken(*token);
    }
    co_return client;
}

}  // namespace zuvaro::api
