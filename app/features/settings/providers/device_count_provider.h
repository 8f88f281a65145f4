#pragma once

#include "framework/state/async_value.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QCoroTask>
#include <QPointer>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The number of devices signed in to the account, from GET "/user/devices"; 1 on any failure
// (logged as "[Settings] Get device count error: "). Computed when first watched and kept until
// invalidate(), which keeps the old value, marked reloading, until the new one is there.
class DeviceCountNotifier : public Notifier<AsyncValue<int>> {
    Q_OBJECT

public:
    explicit DeviceCountNotifier(api::ApiClient& api, QObject* parent = nullptr);

    void invalidate();

private:
    QCoro::Task<void> compute(quint64 generation);
    QCoro::Task<int> fetchCount();

    QPointer<api::ApiClient> m_api;
    quint64 m_generation = 0;
};

extern const Provider<DeviceCountNotifier> deviceCountProvider;

}  // namespace zuvaro::app
