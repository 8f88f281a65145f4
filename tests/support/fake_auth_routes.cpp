#include "tests/support/fake_routes.h"

#include "tests/support/fake_service.h"

namespace zuvaro::testing {

// POST /api/v1/auth/refresh with the access token as bearer (expired or not): a fresh access
// token while the refresh token that came with it is valid, else 401.
void registerAuthRoutes(FakeService& service) {
    service.registerRoute(
        "POST", QStringLiteral("/api/v1/auth/refresh"), [&service](const FakeRequest& request) {
            FakeStore& store = service.store();
            const std::optional<qint64> userId =
                store.userForRefreshToken(store.refreshTokenFor(request.bearerToken));
            if (request.bearerToken.isEmpty() || !userId) {
                return FakeReply::failure(401, QStringLiteral("refresh token invalid"), 401);
            }
            const QString token = store.issueToken(*userId);
            return FakeReply::ok(QJsonObject{
                {QStringLiteral("token"), token},
                {QStringLiteral("refresh_token"), store.refreshTokenFor(token)},
            });
        });
}

}  // namespace zuvaro::testing
