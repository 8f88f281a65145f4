/*
 * Defines the provider that creates the wallet refresh signal object; its factory ignores the
 * container, so the signal depends on no other provider.
 */
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"

#include "framework/state/provider_container.h"

#include <QPointer>

namespace zuvaro::app {

WalletBubbleRefreshNotifier::~WalletBubbleRefreshNotifier() = default;

const Provider<WalletBubbleRefreshNotifier> walletBubbleRefreshNotifierProvider(
    QStringLiteral("walletBubbleRefreshNotifierProvider"),
    [](ProviderContainer&) { return std::make_unique<WalletBubbleRefreshNotifier>(); });

}  // namespace zuvaro::app

#include "moc_wallet_bubble_refresh_notifier.cpp"
