#pragma once

#include "app/features/settings/utils/package_info.h"
#include "framework/state/async_value.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

namespace zuvaro::app {

// The installed package's information. Known when the client is built, so it holds its value
// from the start; the loading and failed forms are there for whoever overrides it.
class AppVersionNotifier : public Notifier<AsyncValue<PackageInfo>> {
    Q_OBJECT

public:
    explicit AppVersionNotifier(
        AsyncValue<PackageInfo> value = AsyncValue<PackageInfo>::data(PackageInfo::current()),
        QObject* parent = nullptr)
        : Notifier<AsyncValue<PackageInfo>>(std::move(value), parent) {}

    void set(AsyncValue<PackageInfo> value) { setState(std::move(value)); }
};

extern const Provider<AppVersionNotifier> appVersionProvider;

}  // namespace zuvaro::app
