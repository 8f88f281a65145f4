#pragma once

#include "framework/timestamp.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

namespace wire {
struct ReadErrors;
}

// The membership records of the signed-in user, named by their JSON keys. Readers never fail
// on a missing key, a null or a number given as text (those take the defaults); they fail only
// on a nested record that is neither an object nor null, and on data of the wrong shape.
// Each fromJson gives the record, or none with the first problem in `error`.

// What a level allows: the "entitlements" of a status, the "benefits" of a plan.
struct VipEntitlements {
    bool can_create_group = false;
    bool can_create_channel = false;
    qint64 max_owned_groups = 0;
    qint64 max_owned_channels = 0;
    qint64 max_group_members = 0;
    qint64 max_channel_members = 0;
    qint64 max_pinned_chats = 5;
    qint64 upload_image_limit_mb = 10;
    qint64 upload_video_limit_mb = 100;
    qint64 upload_voice_limit_mb = 20;
    qint64 upload_file_limit_mb = 100;
    bool can_set_public_username = false;
    bool can_enable_member_protection = false;
    QString badge;
    QString badge_icon;  // a full media address, or empty

    static VipEntitlements read(json::JsonReader& reader, wire::ReadErrors& errors);
    // The object under `key`; absent or null gives the defaults, another kind is an error.
    static VipEntitlements readChild(json::JsonReader& reader, QStringView key, wire::ReadErrors& errors);

    friend bool operator==(const VipEntitlements&, const VipEntitlements&) = default;
};

// One plan on sale. Its "code", "level_name" and "enabled" are not read: a disabled plan is
// still listed.
struct VipPlan {
    qint64 id = 0;
    QString name;
    qint64 level = 0;
    qint64 duration_days = 0;
    double price = 0;
    double original_price = 0;
    VipEntitlements benefits;
    QString description;

    static VipPlan read(json::JsonReader& reader, wire::ReadErrors& errors);
    static std::optional<VipPlan> fromJson(const QJsonValue& value, QString* error = nullptr);

    friend bool operator==(const VipPlan&, const VipPlan&) = default;
};

// The signed-in user's membership. A "plan" in the object is checked by the plan rules but
// not kept.
struct VipStatus {
    qint64 level = 0;
    QString level_name;
    bool is_active = false;
    QString badge;
    QString badge_icon;  // its own icon, else the entitlements'
    std::optional<Timestamp> expired_at;
    VipEntitlements entitlements;

    static VipStatus read(json::JsonReader& reader, wire::ReadErrors& errors);
    static std::optional<VipStatus> fromJson(const QJsonValue& value, QString* error = nullptr);

    friend bool operator==(const VipStatus&, const VipStatus&) = default;
};

// One purchase of the signed-in user. `status` is one of "paid", "pending", "canceled",
// "failed" and "refunded", or any other word as it came.
struct VipOrder {
    qint64 id = 0;
    QString order_no;
    QString plan_name;
    qint64 plan_level = 0;
    double amount = 0;
    QString status;
    std::optional<Timestamp> created_at;

    static VipOrder read(json::JsonReader& reader, wire::ReadErrors& errors);
    static std::optional<VipOrder> fromJson(const QJsonValue& value, QString* error = nullptr);

    friend bool operator==(const VipOrder&, const VipOrder&) = default;
};

// The data of a successful purchase: the order and the new status (defaults when absent).
struct VipPurchaseResult {
    std::optional<VipOrder> order;
    VipStatus status;

    static std::optional<VipPurchaseResult> fromJson(const QJsonValue& value, QString* error = nullptr);

    friend bool operator==(const VipPurchaseResult&, const VipPurchaseResult&) = default;
};

// The plans data: an array of plan objects, in server order.
std::optional<QList<VipPlan>> readVipPlans(const QJsonValue& data, QString* error = nullptr);
// The orders data: an array of order objects, or an object whose "list" holds one; an object
// without "list", or with a null one, gives no orders.
std::optional<QList<VipOrder>> readVipOrders(const QJsonValue& data, QString* error = nullptr);

QDebug operator<<(QDebug debug, const VipEntitlements& entitlements);
QDebug operator<<(QDebug debug, const VipPlan& plan);
QDebug operator<<(QDebug debug, const VipStatus& status);
QDebug operator<<(QDebug debug, const VipOrder& order);
QDebug operator<<(QDebug debug, const VipPurchaseResult& result);

}  // namespace zuvaro::app
