/*
 * Fetches how many devices are signed in and publishes the number as an async value. The
 * constructor and invalidate() each start a compute() run with a new generation number; compute()
 * awaits fetchCount() and publishes only if its number is still the latest. fetchCount() turns a
 * failed request into a count of 1, so compute() has no error state to publish.
 */
#include "app/features/settings/providers/device_count_provider.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/features/settings/utils/settings_rules.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

void logDeviceCountError(const QString& error) {
    debugPrint(QString(u"[Settings] Get device count error: "_s + error));
}

}  // namespace

DeviceCountNotifier::DeviceCountNotifier(api::ApiClient& api, QObject* parent)
    : Notifier<AsyncValue<int>>(AsyncValue<int>::loading(), parent), m_api(&api) {
    fireAndForget(compute(++m_generation));
}

// The number is raised before the new run starts, so an older run still waiting is outdated at
// once: with run 1 in flight, invalidate() makes the member 2, and the answer to run 1 is dropped
// in compute().
void DeviceCountNotifier::invalidate() {
    setState(state().reloading());
    fireAndForget(compute(++m_generation));
}

QCoro::Task<void> DeviceCountNotifier::compute(quint64 generation) {
    const int count = co_await whileAlive(this, fetchCount());
    if (generation == m_generation) {
        setState(AsyncValue<int>::data(count));
    }
}

QCoro::Task<int> DeviceCountNotifier::fetchCount() {
    // The QPointer is null once the client is destroyed; no request is made then.
    if (!m_api) {
        co_return 1;
    }
    try {
        const api::ApiResponse<QJsonValue> reply = co_await m_api->get<QJsonValue>(u"/user/devices"_s);
        // A non-zero code, missing data or JSON null gives 1 without a log line.
        if (reply.code() != 0 || !reply.data() || reply.data()->isNull()) {
            co_return 1;
        }
        QString error;
        const std::optional<int> count = settings_rules::readDeviceCount(*reply.data(), &error);
        if (!count) {
            logDeviceCountError(error);
            co_return 1;
        }
        co_return *count;
    } catch (const std::exception& error) {
        logDeviceCountError(QString::fromUtf8(error.what()));
    } catch (...) {
        logDeviceCountError(u"unknown error"_s);
    }
    co_return 1;
}

const Provider<DeviceCountNotifier> deviceCountProvider(u"deviceCountProvider"_s,
                                                        [](ProviderContainer& container) {
                                                            return std::make_unique<DeviceCountNotifier>(
                                                                container.read(apiClientProvider));
                                                        });

}  // namespace zuvaro::app

#include "moc_device_count_provider.cpp"
