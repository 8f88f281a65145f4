#include "tests/support/fake_routes.h"

#include "tests/support/fake_e2ee_routes.h"

#include "tests/support/fake_service.h"

namespace zuvaro::testing {

// POST /api/v1/auth/refresh with the access token as bearer (expired or not): a fresh access
// token while the refresh token that came with it is valid, else 401. The new token stays on
// the device the old one signed in from.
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
            E2eeState& devices = service.familyState<E2eeState>();
            if (devices.sessionDevices.contains(request.bearerToken)) {
                devices.bindSession(token, devices.sessionDevices.value(request.bearerToken));
            }
            return FakeReply::ok(QJsonObject{
                {QStringLiteral("token"), token},
                {QStringLiteral("refresh_token"), store.refreshTokenFor(token)},
            });
        });
}

}  // namespace zuvaro::testing
