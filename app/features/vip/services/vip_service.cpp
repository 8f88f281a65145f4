/*
 * Asks the REST service for the membership status, the plans, the orders and a purchase, each as a
 * coroutine. A call gives the client a path and a reader; the reader turns the JSON data into
 * records, or throws when the data has the wrong shape. The awaited response then passes through
 * `_localize`, which replaces the message of a failed answer. The service holds no state of its
 * own beyond the reference to the client, so the calls need no particular order.
 */
#include "app/features/vip/services/vip_service.h"

#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "framework/state/provider_container.h"

#include <QJsonObject>
#include <QUrlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The REST client turns a reader that throws into code -1 with its generic text.
[[noreturn]] void unreadable(const char* what, const QString& error) {
    // `what` names the data, so an unreadable status gives "VIP status: " followed by the first
    // problem the record reader found.
    throw std::runtime_error(std::string(what) + ": " + error.toStdString());
}

// This and the three readers below share one pattern: the optional may be dereferenced after the
// check because `unreadable` never returns. Each is passed to the client as a function pointer, so
// its signature must stay data in, record out.
VipStatus statusFrom(const QJsonValue& data) {
    QString error;
    std::optional<VipStatus> status = VipStatus::fromJson(data, &error);
    if (!status) {
        unreadable("VIP status", error);
    }
    return *status;
}

QList<VipPlan> plansFrom(const QJsonValue& data) {
    QString error;
    std::optional<QList<VipPlan>> plans = readVipPlans(data, &error);
    if (!plans) {
        unreadable("VIP plans", error);
    }
    return *plans;
}

QList<VipOrder> ordersFrom(const QJsonValue& data) {
    QString error;
    std::optional<QList<VipOrder>> orders = readVipOrders(data, &error);
    if (!orders) {
        unreadable("VIP orders", error);
    }
    return *orders;
}

VipPurchaseResult purchaseFrom(const QJsonValue& data) {
    QString error;
    std::optional<VipPurchaseResult> result = VipPurchaseResult::fromJson(data, &error);
    if (!result) {
        unreadable("VIP purchase", error);
    }
    return *result;
}

}  // namespace

// The service keeps the client by reference, so the client read here must outlive it.
const Provider<VipService> vipServiceProvider(u"vipServiceProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<VipService>(container.read(apiClientProvider));
});

VipService::VipService(api::ApiClient& client, QObject* parent) : QObject(parent), m_client(client) {}

VipService::~VipService() = default;

// Kept out of the `_localize` template so that the header does not need the localizer's include.
QString VipService::localizedMessage(const QString& message, const QString& fallbackEn,
                                     const std::optional<QString>& fallbackZhCN,
                                     const std::optional<QString>& fallbackZhTW) {
    return localizeServerMessage(message, ServerMessageFallbacks{fallbackEn, fallbackZhCN, fallbackZhTW});
}

QCoro::Task<api::ApiResponse<VipStatus>> VipService::getStatus() {
    api::ApiResponse<VipStatus> response =
        co_await m_client.get<VipStatus>(u"/vip/status"_s, QUrlQuery(), &statusFrom);
    co_return _localize(std::move(response), u"Failed to load VIP status"_s);
}

QCoro::Task<api::ApiResponse<QList<VipPlan>>> VipService::getPlans() {
    api::ApiResponse<QList<VipPlan>> response =
        co_await m_client.get<QList<VipPlan>>(u"/vip/plans"_s, QUrlQuery(), &plansFrom);
    co_return _localize(std::move(response), u"Failed to load VIP plans"_s);
}

QCoro::Task<api::ApiResponse<QList<VipOrder>>> VipService::getOrders(int page) {
    QUrlQuery query;
    // The second page is asked for with page=2 and page_size=20.
    query.addQueryItem(u"page"_s, QString::number(page));
    query.addQueryItem(u"page_size"_s, QString::number(kOrdersPageSize));
    api::ApiResponse<QList<VipOrder>> response =
        co_await m_client.get<QList<VipOrder>>(u"/vip/orders"_s, std::move(query), &ordersFrom);
    co_return _localize(std::move(response), u"Failed to load VIP orders"_s);
}

QCoro::Task<api::ApiResponse<VipPurchaseResult>> VipService::purchase(qint64 planId) {
    const QJsonObject body{{u"plan_id"_s, planId}};
    api::ApiResponse<VipPurchaseResult> response =
        co_await m_client.post<VipPurchaseResult>(u"/vip/purchase"_s, QJsonValue(body), &purchaseFrom);
    // A purchase brings its own Chinese fallbacks; the three loading calls above pass English
    // alone and leave the other two as nullopt.
    co_return _localize(std::move(response), u"Failed to activate VIP"_s, u"开通会员失败"_s,
                        u"開通會員失敗"_s);
}

}  // namespace zuvaro::app

#include "moc_vip_service.cpp"
