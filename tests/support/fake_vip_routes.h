#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// The VIP family's own state beside the store (FakeService::familyState<VipState>()):
// the plans on sale and each user's membership and orders. Tests seed and read it here.
struct VipState {
    struct Membership {
        int level = 0;
        std::optional<QDateTime> expiresAt;  // UTC
        QList<QJsonObject> orders;           // oldest first; served newest first
    };

    // The plans, as the service sends them ("id", "code", "name", "level", "level_name",
    // "duration_days", "price", "original_price", "benefits", "description", "enabled").
    QList<QJsonObject> plans = defaultPlans();
    QHash<qint64, Membership> members;
    // A status a test sets whole for a user, served as it stands by GET /vip/status in place of
    // the one the membership gives (for forms the membership rules never give).
    QHash<qint64, QJsonObject> statusOverrides;
    // Orders answered as {"list": [...], "total", "page", "page_size"} instead of an array.
    bool ordersAsListObject = false;
    qint64 lastOrderId = 5000;

    static QList<QJsonObject> defaultPlans();
    // The rights of a level, as "entitlements" and "benefits" carry them.
    static QJsonObject entitlementsFor(int level);
};

VipState& fakeVip(FakeService& service);
// The status GET /vip/status gives `userId` now (the override when a test set one).
QJsonObject fakeVipStatusOf(FakeService& service, qint64 userId);
// Adds `count` paid orders of the plan with `planId` (or a made-up one) to the user's history.
void addFakeVipOrders(FakeService& service, qint64 userId, int count, qint64 planId = 1);

}  // namespace zuvaro::testing
