/*
 * Serves the ping and the bootstrap document, neither of them behind requireAuth. The ping's time
 * comes from the system clock, not from Clock::current(), and the bootstrap document is fetched
 * from the service on each request.
 */
#include "tests/support/fake_routes.h"

#include "tests/support/fake_service.h"

#include <QDateTime>

namespace zuvaro::testing {

void registerCoreRoutes(FakeService& service) {
    service.registerRoute("GET", QStringLiteral("/api/v1/ping"), [](const FakeRequest&) {
        return FakeReply::ok(QJsonObject{
            {QStringLiteral("pong"), true},
            {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        });
    });
    service.registerRoute("GET", QStringLiteral("/api/v1/client/bootstrap"), [&service](const FakeRequest&) {
        return FakeReply::ok(service.bootstrapDocument());
    });
}

}  // namespace zuvaro::testing
