// The VIP family of the double, per signed-in user. Refusals are envelopes on HTTP 200 with the
// service's own messages:
//   GET  /api/v1/vip/status               the membership: "level", "level_name", "is_active",
//        "badge", "badge_icon", "expired_at", "entitlements" and "plan" (the current plan or null),
//        or the user's VipState::statusOverrides object as it stands
//   GET  /api/v1/vip/plans                every plan, disabled ones too, as an array
//   GET  /api/v1/vip/orders?page&page_size   the user's orders newest first, as an array or, with
//        VipState::ordersAsListObject, as {"list", "total", "page", "page_size"}
//   POST /api/v1/vip/purchase {"plan_id"}  takes the price from the user's wallet balance (the
//        wallet family's): 400 "请选择会员套餐" without a whole plan id, 404 "会员套餐不存在或已下架"
//        for an unknown or disabled plan, 409 "当前已是更高等级会员，请选择同级或更高级套餐" below
//        the current level, 423 "钱包已锁定，无法购买会员" for a locked wallet and 402 "钱包余额不足"
//        when the balance is short; otherwise {"order", "status"}, and a plan of the same level
//        extends the current membership
#include "tests/support/fake_vip_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

QString levelName(int level) {
    if (level >= 2) {
        return u"SVIP会员"_s;
    }
    return level == 1 ? u"VIP会员"_s : u"普通用户"_s;
}

// Finds disabled plans too, so a caller that sells one must check "enabled" itself. The result is
// a copy, and the first plan wins if two share an id.
std::optional<QJsonObject> planById(const VipState& state, qint64 id) {
    for (const QJsonObject& plan : state.plans) {
        if (plan.value(u"id").toInteger() == id) {
            return plan;
        }
    }
    return std::nullopt;
}

// The membership as it stands now: an expired one is level 0.
int currentLevel(const VipState::Membership& member) {
    // The stored level is left alone when a membership runs out; expiry is worked out at each
    // call. A membership without an end date counts as level 0, and one ending at this very moment
    // has already ended.
    if (member.level <= 0 || !member.expiresAt || *member.expiresAt <= QDateTime::currentDateTimeUtc()) {
        return 0;
    }
    return member.level;
}

// Reads the membership by value, so asking about a user who never bought anything adds no record.
// Such a user gets the level 0 entitlements with a null "expired_at" and a null "plan".
QJsonObject statusOf(const VipState& state, qint64 userId) {
    const VipState::Membership member = state.members.value(userId);
    const int level = currentLevel(member);
    QJsonObject entitlements = VipState::entitlementsFor(level);
    QJsonValue plan = QJsonValue::Null;
    // The current plan isn't stored; it is that of the newest order, so orders must be appended in
    // time order. It stays null if that plan is no longer in the list.
    if (level > 0 && !member.orders.isEmpty()) {
        if (const auto current = planById(state, member.orders.last().value(u"plan_id").toInteger())) {
            plan = *current;
        }
    }
    // Reading expiresAt below relies on currentLevel, which gives a level above 0 only when an end
    // date is set.
    return QJsonObject{
        {u"level"_s, level},
        {u"level_name"_s, levelName(level)},
        {u"is_active"_s, level > 0},
        {u"badge"_s, entitlements.value(u"badge")},
        {u"badge_icon"_s, u""_s},
        {u"expired_at"_s, level > 0 ? QJsonValue(isoUtc(*member.expiresAt)) : QJsonValue()},
        {u"entitlements"_s, entitlements},
        {u"plan"_s, plan},
    };
}

FakeReply status(FakeService& service, const FakeRequest& request) {
    return FakeReply::ok(fakeVipStatusOf(service, *request.userId));
}

FakeReply plans(FakeService& service, const FakeRequest&) {
    QJsonArray list;
    for (const QJsonObject& plan : fakeVip(service).plans) {
        list.append(plan);
    }
    return FakeReply::ok(list);
}

FakeReply orders(FakeService& service, const FakeRequest& request) {
    const VipState& state = fakeVip(service);
    // A missing or unreadable page parses as 0 and becomes page 1; a missing page size becomes 20.
    const int page = qMax(1, request.query.queryItemValue(u"page"_s).toInt());
    int pageSize = request.query.queryItemValue(u"page_size"_s).toInt();
    pageSize = pageSize > 0 ? pageSize : 20;
    const QList<QJsonObject> all = state.members.value(*request.userId).orders;
    QJsonArray list;
    // Widened before the multiplication so that a large page number doesn't overflow int.
    const qsizetype first = qsizetype(page - 1) * pageSize;
    // Orders are stored oldest first and read from the back. With 45 orders, page 3 of 20 runs i
    // from 40 to 44 and takes the stored positions 4 down to 0. A page past the end is an empty
    // list.
    for (qsizetype i = first; i < all.size() && i < first + pageSize; ++i) {
        list.append(all.at(all.size() - 1 - i));  // newest first
    }
    if (!state.ordersAsListObject) {
        return FakeReply::ok(list);
    }
    // "total" counts all orders of the user, not those on this page.
    return FakeReply::ok(QJsonObject{
        {u"list"_s, list}, {u"total"_s, all.size()}, {u"page"_s, page}, {u"page_size"_s, pageSize}});
}

// The order of the checks decides which refusal a client sees when several apply. Balance, level
// and orders change only after the last check, so a refused purchase costs nothing.
FakeReply purchase(FakeService& service, const FakeRequest& request) {
    VipState& state = fakeVip(service);
    const qint64 userId = *request.userId;
    const QJsonValue planId = request.json.toObject().value(u"plan_id");
    // toInteger() gives 0 for a fraction, so 1.5 fails the comparison, and the text "1" fails
    // isDouble().
    if (!planId.isDouble() || double(planId.toInteger()) != planId.toDouble()) {
        return FakeReply::failure(400, u"请选择会员套餐"_s);
    }
    const std::optional<QJsonObject> plan = planById(state, planId.toInteger());
    // A plan without the "enabled" field counts as on sale.
    if (!plan || !plan->value(u"enabled").toBool(true)) {
        return FakeReply::failure(404, u"会员套餐不存在或已下架"_s);
    }
    VipState::Membership& member = state.members[userId];
    const int planLevel = plan->value(u"level").toInt();
    const int level = currentLevel(member);
    // Compares with the level in force now, so someone whose SVIP has run out may buy a VIP plan.
    if (planLevel < level) {
        return FakeReply::failure(409, u"当前已是更高等级会员，请选择同级或更高级套餐"_s);
    }
    const QString wallet = QString::number(userId);
    if (fakeWalletLocked(service, wallet)) {
        return FakeReply::failure(423, u"钱包已锁定，无法购买会员"_s);
    }
    const double price = plan->value(u"price").toDouble();
    const double balance = fakeWalletBalance(service, wallet);
    // The margin absorbs rounding in binary fractions: 39.9 minus 30 comes out just under 9.9 and
    // should still pay for a plan at 9.9.
    if (balance + 1e-9 < price) {
        return FakeReply::failure(402, u"钱包余额不足"_s);
    }
    setFakeWalletBalance(service, wallet, balance - price);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The same level extends what is left; a higher one starts now.
    const QDateTime from = planLevel == level && member.expiresAt ? *member.expiresAt : now;
    member.level = planLevel;
    // Ten days left plus a 30-day plan of the same level make 40. A lapsed membership has level 0,
    // so its renewal counts from now and not from the old end date; an upgrade drops the days left
    // on the lower level.
    member.expiresAt = from.addDays(plan->value(u"duration_days").toInt());
    // Entries in braces are evaluated in order, so the counter is raised at "id" and the later
    // numbers reuse it: order 7 has "VIP7" and "TX7". "id" must stay ahead of them.
    const QJsonObject order{
        {u"id"_s, ++state.lastOrderId},
        {u"order_no"_s, u"VIP%1"_s.arg(state.lastOrderId)},
        {u"plan_id"_s, plan->value(u"id")},
        {u"plan_name"_s, plan->value(u"name")},
        {u"plan_level"_s, planLevel},
        {u"amount"_s, price},
        {u"pay_method"_s, u"wallet"_s},
        {u"status"_s, u"paid"_s},
        {u"transaction_id"_s, u"TX%1"_s.arg(state.lastOrderId)},
        {u"remark"_s, u""_s},
        {u"paid_at"_s, isoUtc(now)},
        {u"created_at"_s, isoUtc(now)},
    };
    member.orders.append(order);
    // Built after the append, because statusOf takes the plan from the last order. It shows the
    // real membership even when a status override is set for the user.
    return FakeReply::ok(QJsonObject{{u"order"_s, order}, {u"status"_s, statusOf(state, userId)}});
}

}  // namespace

QList<QJsonObject> VipState::defaultPlans() {
    // The benefits and the level name are derived from the level, so a plan can't disagree with
    // what statusOf reports after its purchase.
    auto plan = [](qint64 id, const QString& code, const QString& name, int level, int days, double price,
                   double original, bool enabled) {
        return QJsonObject{
            {u"id"_s, id},
            {u"code"_s, code},
            {u"name"_s, name},
            {u"level"_s, level},
            {u"level_name"_s, levelName(level)},
            {u"duration_days"_s, days},
            {u"price"_s, price},
            {u"original_price"_s, original},
            {u"benefits"_s, entitlementsFor(level)},
            {u"description"_s, u"%1 days of %2"_s.arg(days).arg(levelName(level))},
            {u"enabled"_s, enabled},
        };
    };
    // Plan 4 is disabled: the plan list shows it, but buying it is refused with 404.
    return {
        plan(1, u"vip_month"_s, u"VIP 月卡"_s, 1, 30, 30, 45, true),
        plan(2, u"vip_year"_s, u"VIP 年卡"_s, 1, 365, 298, 540, true),
        plan(3, u"svip_month"_s, u"SVIP 月卡"_s, 2, 30, 68, 98, true),
        plan(4, u"svip_trial"_s, u"SVIP 体验"_s, 2, 7, 9.9, 19.9, false),
    };
}

// The levels build on each other, and anything above 2 is treated like 2. Level 1, for example,
// may own 10 groups but no channels and upload files of 1024 MB; level 0 may own 2 groups and
// upload 100 MB.
QJsonObject VipState::entitlementsFor(int level) {
    const bool member = level >= 1;
    const bool svip = level >= 2;
    return QJsonObject{
        {u"can_create_group"_s, member},
        {u"can_create_channel"_s, svip},
        {u"max_owned_groups"_s, svip ? 50 : (member ? 10 : 2)},
        {u"max_owned_channels"_s, svip ? 20 : 0},
        {u"max_group_members"_s, svip ? 5000 : (member ? 1000 : 200)},
        {u"max_channel_members"_s, svip ? 100000 : 0},
        {u"max_pinned_chats"_s, svip ? 50 : (member ? 20 : 5)},
        {u"upload_image_limit_mb"_s, member ? 30 : 10},
        {u"upload_video_limit_mb"_s, member ? 500 : 100},
        {u"upload_voice_limit_mb"_s, member ? 50 : 20},
        {u"upload_file_limit_mb"_s, svip ? 2048 : (member ? 1024 : 100)},
        {u"can_set_public_username"_s, member},
        {u"can_enable_member_protection"_s, svip},
        {u"badge"_s, svip ? u"svip"_s : (member ? u"vip"_s : u""_s)},
        {u"badge_icon"_s, u""_s},
    };
}

// Returns the live state, so a test's changes to plans, members or overrides show in the next
// request.
VipState& fakeVip(FakeService& service) {
    return service.familyState<VipState>();
}

QJsonObject fakeVipStatusOf(FakeService& service, qint64 userId) {
    const VipState& state = fakeVip(service);
    // An override replaces the whole status object, with nothing merged in. Purchases ignore it
    // and go by the stored membership.
    if (const auto it = state.statusOverrides.constFind(userId); it != state.statusOverrides.cend()) {
        return *it;
    }
    return statusOf(state, userId);
}

// Adds history only: level, end date and wallet stay as they are, so a user with nothing but these
// orders remains at level 0. The ids continue the counter that purchases use.
void addFakeVipOrders(FakeService& service, qint64 userId, int count, qint64 planId) {
    VipState& state = fakeVip(service);
    const std::optional<QJsonObject> plan = planById(state, planId);
    VipState::Membership& member = state.members[userId];
    const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const qint64 id = ++state.lastOrderId;
        // The time follows from the number of orders already there, read before this one is
        // appended: the first is at 08:00, the second at 09:00. An unknown plan id still yields
        // orders, with the name "VIP", level 1 and amount 30.
        member.orders.append(QJsonObject{
            {u"id"_s, id},
            {u"order_no"_s, u"VIP%1"_s.arg(id)},
            {u"plan_id"_s, planId},
            {u"plan_name"_s, plan ? plan->value(u"name") : QJsonValue(u"VIP"_s)},
            {u"plan_level"_s, plan ? plan->value(u"level") : QJsonValue(1)},
            {u"amount"_s, plan ? plan->value(u"price") : QJsonValue(30)},
            {u"status"_s, u"paid"_s},
            {u"created_at"_s, isoUtc(start.addSecs(3600 * qint64(member.orders.size())))},
        });
    }
}

void registerVipRoutes(FakeService& service) {
    // The handlers keep this pointer, so the service must outlive its routes. They read
    // request.userId without checking it, which is why each one is wrapped in requireAuth.
    FakeService* self = &service;
    service.registerRoute("GET", u"/api/v1/vip/status"_s,
                          requireAuth([self](const FakeRequest& r) { return status(*self, r); }));
    service.registerRoute("GET", u"/api/v1/vip/plans"_s,
                          requireAuth([self](const FakeRequest& r) { return plans(*self, r); }));
    service.registerRoute("GET", u"/api/v1/vip/orders"_s,
                          requireAuth([self](const FakeRequest& r) { return orders(*self, r); }));
    service.registerRoute("POST", u"/api/v1/vip/purchase"_s,
                          requireAuth([self](const FakeRequest& r) { return purchase(*self, r); }));
}

}  // namespace zuvaro::testing
