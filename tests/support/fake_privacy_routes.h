#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace zuvaro::testing {

// The privacy family's state beside the store (FakeService::familyState<PrivacyState>()).
struct PrivacyState {
    // What GET "/user/privacy" answers per user; PUT merges into it.
    QHash<qint64, QJsonObject> privacy;
    // What GET "/user/blocked" lists per user as its "list"; DELETE "/user/blocked/{id}" takes
    // out the entries whose "user_id" (else "blocked_user_id") reads as that id.
    QHash<qint64, QJsonArray> blocked;
};

}  // namespace zuvaro::testing
