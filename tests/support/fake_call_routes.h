#pragma once

#include <QHash>
#include <QJsonObject>

namespace zuvaro::testing {

// The call family's state beside the store (FakeService::familyState<CallState>()): the call
// each user holds on the service, as GET /api/v1/call/active reports it ("active", "status",
// "role", "call_id", "start_time"); a user without one gets {"active": false}.
struct CallState {
    QHash<qint64, QJsonObject> activeCalls;
};

}  // namespace zuvaro::testing
