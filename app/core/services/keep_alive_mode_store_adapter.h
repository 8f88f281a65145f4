#pragma once

#include "app/core/services/settings/system_settings_service.h"

namespace zuvaro::app {

class BackgroundKeepAlivePolicyStore;

// The keep-alive policy store as the system settings service sees it, for
// keepAliveModeStoreProvider.
class KeepAliveModeStoreAdapter final : public KeepAliveModeStore {
public:
    // `store` must outlive the adapter (the app's store lives as long as the process).
    explicit KeepAliveModeStoreAdapter(BackgroundKeepAlivePolicyStore& store);

    // Saves enhanced or balanced; a failed write comes back as PreferenceWriteError.
    QCoro::Task<void> saveKeepAliveMode(bool enhanced) override;

private:
    BackgroundKeepAlivePolicyStore& m_store;
};

}  // namespace zuvaro::app
