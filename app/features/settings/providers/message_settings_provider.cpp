#include "app/features/settings/providers/message_settings_provider.h"

#include <memory>

namespace zuvaro::app {

const Provider<MessageSettingsNotifier> messageSettingsProvider(
    QStringLiteral("messageSettingsProvider"),
    [](ProviderContainer&) { return std::make_unique<MessageSettingsNotifier>(); });

}  // namespace zuvaro::app
