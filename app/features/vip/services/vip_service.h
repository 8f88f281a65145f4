#pragma once

#include "app/core/services/api/api_response.h"
#include "app/features/vip/services/vip_records.h"
#include "framework/state/provider.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The membership family of the REST service. Every operation answers an ApiResponse and never
// throws: data that cannot be read gives code -1 "Unknown error occurred.", and a refused
// request carries the server's message in the interface language.
class VipService : public QObject {
    Q_OBJECT

public:
    static constexpr int kOrdersPageSize = 20;

    explicit VipService(api::ApiClient& client, QObject* parent = nullptr);
    ~VipService() override;

    // GET "/vip/status".
    QCoro::Task<api::ApiResponse<VipStatus>> getStatus();
    // GET "/vip/plans": the plans in server order.
    QCoro::Task<api::ApiResponse<QList<VipPlan>>> getPlans();
    // GET "/vip/orders" with "page" (from 1) and "page_size" 20.
    QCoro::Task<api::ApiResponse<QList<VipOrder>>> getOrders(int page);
    // POST "/vip/purchase" {"plan_id"}. The service settles the price from the wallet itself.
    QCoro::Task<api::ApiResponse<VipPurchaseResult>> purchase(qint64 planId);

private:
    // Code 0 unchanged; any other answer keeps its code and data and gets its message through
    // the server-message localizer with these fallbacks.
    template <typename T>
    static api::ApiResponse<T> _localize(api::ApiResponse<T> response, const QString& fallbackEn,
                                         const std::optional<QString>& fallbackZhCN = std::nullopt,
                                         const std::optional<QString>& fallbackZhTW = std::nullopt);
    static QString localizedMessage(const QString& message, const QString& fallbackEn,
                                    const std::optional<QString>& fallbackZhCN,
                                    const std::optional<QString>& fallbackZhTW);

    api::ApiClient& m_client;
};

template <typename T>
api::ApiResponse<T> VipService::_localize(api::ApiResponse<T> response, const QString& fallbackEn,
                                          const std::optional<QString>& fallbackZhCN,
                                          const std::optional<QString>& fallbackZhTW) {
    if (response.code() == 0) {
        return response;
    }
    return api::ApiResponse<T>(response.code(),
                               localizedMessage(response.message(), fallbackEn, fallbackZhCN, fallbackZhTW),
                               response.data());
}

// One VipService over the container's REST client, made again when the client is.
extern const Provider<VipService> vipServiceProvider;

}  // namespace zuvaro::app
