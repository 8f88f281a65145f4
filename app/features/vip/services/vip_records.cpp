/*
 * Turns the service's JSON into membership records and prints those records for debugging. The
 * public readers check the outer shape of a value, then pass objects on to be read field by field,
 * with nested records read through wire::readChild and one shared error collector. Failure is an
 * empty optional plus a text in `error`, which callers may leave null. Lists are read whole or not
 * at all, so one bad element discards the rest.
 */
#include "app/features/vip/services/vip_records.h"

#include "app/core/models/vip_mark.h"
#include "app/core/models/wire_reading.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One record from a whole data value, which must be an object.
template <typename T>
std::optional<T> readObjectValue(const QJsonValue& value, QString* error) {
    // A JSON null or an undefined value is no object either, so it fails here too instead of
    // giving a record of defaults.
    if (!value.isObject()) {
        if (error) {
            *error = u"expected object"_s;
        }
        return std::nullopt;
    }
    return wire::readRecord<T>(value.toObject(), error);
}

// Each element of `array` read as T; the first element that is no object, or fails, fails all.
template <typename T>
std::optional<QList<T>> readArray(const QJsonArray& array, QString* error) {
    QList<T> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // A local text collects the reason, so that the element's index can be put before it and a
        // null `error` needs no care further down.
        QString problem;
        std::optional<T> record = readObjectValue<T>(array.at(i), &problem);
        if (!record) {
            // The index counts from 0: a string as the third element gives "[2]: expected object".
            if (error) {
                *error = u"[%1]: "_s.arg(i) + problem;
            }
            return std::nullopt;
        }
        records.append(std::move(*record));
    }
    // An empty array reaches this point with an empty list, which is a success and distinct from
    // the empty optional of a failure.
    return records;
}

}  // namespace

// The error collector is unnamed because there is no nested record to pass it to; the parameter
// stays so that the signature matches the other records' read methods.
VipEntitlements VipEntitlements::read(json::JsonReader& reader, wire::ReadErrors&) {
    VipEntitlements e;
    e.can_create_group = vip::readFlag(reader, u"can_create_group");
    e.can_create_channel = vip::readFlag(reader, u"can_create_channel");
    e.max_owned_groups = vip::readWholeNumber(reader, u"max_owned_groups", 0);
    e.max_owned_channels = vip::readWholeNumber(reader, u"max_owned_channels", 0);
    e.max_group_members = vip::readWholeNumber(reader, u"max_group_members", 0);
    e.max_channel_members = vip::readWholeNumber(reader, u"max_channel_members", 0);
    e.max_pinned_chats = vip::readWholeNumber(reader, u"max_pinned_chats", 5);
    e.upload_image_limit_mb = vip::readWholeNumber(reader, u"upload_image_limit_mb", 10);
    e.upload_video_limit_mb = vip::readWholeNumber(reader, u"upload_video_limit_mb", 100);
    e.upload_voice_limit_mb = vip::readWholeNumber(reader, u"upload_voice_limit_mb", 20);
    e.upload_file_limit_mb = vip::readWholeNumber(reader, u"upload_file_limit_mb", 100);
    e.can_set_public_username = vip::readFlag(reader, u"can_set_public_username");
    e.can_enable_member_protection = vip::readFlag(reader, u"can_enable_member_protection");
    e.badge = vip::readText(reader, u"badge");
    e.badge_icon = vip::readMediaUrl(reader, u"badge_icon");
    return e;
}

VipEntitlements VipEntitlements::readChild(json::JsonReader& reader, QStringView key,
                                           wire::ReadErrors& errors) {
    // Without a usable child the default entitlements take its place, so plans and statuses always
    // hold a complete object and their users need not test for absence. The collector is passed
    // on, so problems inside the child are reported with the parent's.
    return wire::readChild<VipEntitlements>(reader, key, errors).value_or(VipEntitlements{});
}

VipPlan VipPlan::read(json::JsonReader& reader, wire::ReadErrors& errors) {
    VipPlan plan;
    plan.id = vip::readWholeNumber(reader, u"id");
    plan.name = vip::readText(reader, u"name");
    plan.level = vip::readWholeNumber(reader, u"level");
    plan.duration_days = vip::readWholeNumber(reader, u"duration_days");
    plan.price = vip::readMoney(reader, u"price");
    plan.original_price = vip::readMoney(reader, u"original_price");
    // A plan's benefits and a status's entitlements are the same record type under different keys,
    // so a field added to VipEntitlements::read applies to both.
    plan.benefits = VipEntitlements::readChild(reader, u"benefits", errors);
    plan.description = vip::readText(reader, u"description");
    return plan;
}

std::optional<VipPlan> VipPlan::fromJson(const QJsonValue& value, QString* error) {
    return readObjectValue<VipPlan>(value, error);
}

VipStatus VipStatus::read(json::JsonReader& reader, wire::ReadErrors& errors) {
    VipStatus status;
    status.level = vip::readWholeNumber(reader, u"level");
    status.level_name = vip::readText(reader, u"level_name");
    status.is_active = vip::readFlag(reader, u"is_active");
    status.badge = vip::readText(reader, u"badge");
    status.expired_at = vip::readDate(reader, u"expired_at");
    status.entitlements = VipEntitlements::readChild(reader, u"entitlements", errors);
    status.badge_icon = vip::readMediaUrl(reader, u"badge_icon");
    // Must come after the entitlements are read, since the fallback is taken from them. An icon of
    // the status itself wins; if both are empty the result stays empty.
    if (status.badge_icon.isEmpty()) {
        status.badge_icon = status.entitlements.badge_icon;
    }
    // The current plan is checked as a plan, not kept.
    wire::readChild<VipPlan>(reader, u"plan", errors);
    return status;
}

std::optional<VipStatus> VipStatus::fromJson(const QJsonValue& value, QString* error) {
    return readObjectValue<VipStatus>(value, error);
}

VipOrder VipOrder::read(json::JsonReader& reader, wire::ReadErrors&) {
    VipOrder order;
    order.id = vip::readWholeNumber(reader, u"id");
    order.order_no = vip::readText(reader, u"order_no");
    order.plan_name = vip::readText(reader, u"plan_name");
    order.plan_level = vip::readWholeNumber(reader, u"plan_level");
    order.amount = vip::readMoney(reader, u"amount");
    // Kept as the service's own word with no mapping to an enum, so there is no list of known
    // statuses here to extend when a new one appears.
    order.status = vip::readText(reader, u"status");
    order.created_at = vip::readDate(reader, u"created_at");
    return order;
}

std::optional<VipOrder> VipOrder::fromJson(const QJsonValue& value, QString* error) {
    return readObjectValue<VipOrder>(value, error);
}

namespace {

// Gives the answer to a purchase the static read method that readObjectValue relies on, without
// adding one to VipPurchaseResult. It exists only during parsing; fromJson takes the result out of
// it.
struct PurchaseReader {
    VipPurchaseResult result;
    static PurchaseReader read(json::JsonReader& reader, wire::ReadErrors& errors) {
        PurchaseReader r;
        // The order stays optional, so its absence can be seen later, whereas an absent status
        // becomes a default VipStatus and can no longer be told from one that was sent with
        // default values.
        r.result.order = wire::readChild<VipOrder>(reader, u"order", errors);
        r.result.status = wire::readChild<VipStatus>(reader, u"status", errors).value_or(VipStatus{});
        return r;
    }
};

}  // namespace

std::optional<VipPurchaseResult> VipPurchaseResult::fromJson(const QJsonValue& value, QString* error) {
    // Only an answer that is no object, or whose reading fails, ends in an empty optional; an
    // object that merely yields no order still counts as a result.
    std::optional<PurchaseReader> read = readObjectValue<PurchaseReader>(value, error);
    if (!read) {
        return std::nullopt;
    }
    return read->result;
}

std::optional<QList<VipPlan>> readVipPlans(const QJsonValue& data, QString* error) {
    // Plans are accepted only as a bare array. Unlike the orders, a null or an object that wraps a
    // list is an error here.
    if (!data.isArray()) {
        if (error) {
            *error = u"expected array"_s;
        }
        return std::nullopt;
    }
    return readArray<VipPlan>(data.toArray(), error);
}

std::optional<QList<VipOrder>> readVipOrders(const QJsonValue& data, QString* error) {
    // Orders may come as a bare array or as an object with the array under "list"; both go through
    // the same element reader and give the same result.
    if (data.isArray()) {
        return readArray<VipOrder>(data.toArray(), error);
    }
    if (data.isObject()) {
        const QJsonValue list = data.toObject().value(u"list");
        // A missing or null list means no orders, not a failure: {} and {"list": null} both give
        // an empty list, while {"list": 5} is refused below.
        if (list.isUndefined() || list.isNull()) {
            return QList<VipOrder>{};
        }
        if (list.isArray()) {
            // Errors of single elements carry the index alone, such as "[0]: expected object", the
            // same as for a bare array; only a wrong type of the list itself is reported with the
            // "list: " prefix.
            return readArray<VipOrder>(list.toArray(), error);
        }
        if (error) {
            *error = u"list: expected array"_s;
        }
        return std::nullopt;
    }
    if (error) {
        *error = u"expected array or object"_s;
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const VipEntitlements& e) {
    // The saver restores the stream's settings on return. These operators nest, so without it the
    // nospace() set here would carry over into whatever the caller prints next.
    QDebugStateSaver saver(debug);
    // Values joined by a slash are groups then channels; the upload limits run image, video,
    // voice, file.
    debug.nospace() << "VipEntitlements(group " << e.can_create_group << ", channel " << e.can_create_channel
                    << ", owned " << e.max_owned_groups << '/' << e.max_owned_channels << ", members "
                    << e.max_group_members << '/' << e.max_channel_members << ", pinned "
                    << e.max_pinned_chats << ", upload MB " << e.upload_image_limit_mb << '/'
                    << e.upload_video_limit_mb << '/' << e.upload_voice_limit_mb << '/'
                    << e.upload_file_limit_mb << ", public username " << e.can_set_public_username
                    << ", member protection " << e.can_enable_member_protection << ", " << e.badge << ", "
                    << e.badge_icon << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const VipPlan& plan) {
    QDebugStateSaver saver(debug);
    // The pair after the days is the price, then the original price; the benefits print through
    // the operator above.
    debug.nospace() << "VipPlan(" << plan.id << ", " << plan.name << ", level " << plan.level << ", "
                    << plan.duration_days << " days, " << plan.price << '/' << plan.original_price << ", "
                    << plan.benefits << ", " << plan.description << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const VipStatus& status) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipStatus(" << status.level << ", " << status.level_name << ", " << status.is_active
                    << ", " << status.badge << ", " << status.badge_icon << ", ";
    // The expiry is optional, so an unset one is printed in words instead of being dereferenced.
    if (status.expired_at) {
        debug << *status.expired_at;
    } else {
        debug << "no expiry";
    }
    debug << ", " << status.entitlements << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const VipOrder& order) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipOrder(" << order.id << ", " << order.order_no << ", " << order.plan_name
                    << ", level " << order.plan_level << ", " << order.amount << ", " << order.status << ", ";
    // created_at can be unset as well, and dereferencing it unchecked would be undefined
    // behaviour.
    if (order.created_at) {
        debug << *order.created_at;
    } else {
        debug << "no time";
    }
    debug << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const VipPurchaseResult& result) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipPurchaseResult(";
    // Only the order can be missing here; the status is a plain member and prints even when it
    // holds nothing but defaults.
    if (result.order) {
        debug << *result.order;
    } else {
        debug << "no order";
    }
    debug << ", " << result.status << ')';
    return debug;
}

}  // namespace zuvaro::app
