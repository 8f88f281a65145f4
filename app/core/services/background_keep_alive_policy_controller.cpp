#include "app/core/services/background_keep_alive_policy_controller.h"

#include "app/core/services/background_keep_alive_policy_store_provider.h"
#include "framework/state/provider_container.h"

#include <QMetaObject>

namespace zuvaro::app {

BackgroundKeepAlivePolicyController::BackgroundKeepAlivePolicyController(
    BackgroundKeepAlivePolicyStore& store, QObject* parent)
    : Notifier<BackgroundKeepAliveMode>(store.mode(), parent) {
    // Loaded from the event loop, as a watcher connects after construction; a controller
    // disposed before then publishes nothing.
    QMetaObject::invokeMethod(
        this, [this, &store] { setState(store.load()); }, Qt::QueuedConnection);
}

const Provider<BackgroundKeepAlivePolicyController> backgroundKeepAlivePolicyProvider(
    QStringLiteral("backgroundKeepAlivePolicyProvider"), [](ProviderContainer& container) {
        return std::make_unique<BackgroundKeepAlivePolicyController>(
            container.read(backgroundKeepAlivePolicyStoreProvider));
    });

}  // namespace zuvaro::app

#include "moc_background_keep_alive_policy_controller.cpp"
