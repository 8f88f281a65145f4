#pragma once

#include <QCoroTask>

#include <memory>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {

class ApiClient;

// Ends a client made for one request: disposed at once, deleted on the event loop, since the
// coroutine that lets it go may still be inside one of its replies.
struct RequestClientDeleter {
    void operator()(ApiClient* client) const;
};
using RequestClient = std::unique_ptr<ApiClient, RequestClientDeleter>;

// A new REST client for one request (the voice transcript, the wallet views, the emoji store):
// on the container's current endpoint, carrying the stored token when there is one, and joined
// to the refresh of the container's shared client. Null when the container went while the
// token was read.
QCoro::Task<RequestClient> newRequestClient(ProviderContainer& container);

}  // namespace zuvaro::api
