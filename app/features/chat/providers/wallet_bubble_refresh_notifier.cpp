#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"

#include "framework/state/provider_container.h"

#include <QPointer>

namespace zuvaro::app {

namespace {
QPointer<WalletBubbleRefreshNotifier> g_currentWalletNotifier;
}  // namespace

WalletBubbleRefreshNotifier::~WalletBubbleRefreshNotifier() = default;

WalletBubbleRefreshNotifier& WalletBubbleRefreshNotifier::instance() {
    if (g_currentWalletNotifier) {
        return *g_currentWalletNotifier;
    }
    // Holds no state: a signal nobody is connected to.
    static WalletBubbleRefreshNotifier* const none = new WalletBubbleRefreshNotifier();
    return *none;
}

const Provider<WalletBubbleRefreshNotifier> walletBubbleRefreshNotifierProvider(
    QStringLiteral("walletBubbleRefreshNotifierProvider"), [](ProviderContainer&) {
        auto notifier = std::make_unique<WalletBubbleRefreshNotifier>();
        if (!g_currentWalletNotifier) {
            g_currentWalletNotifier = notifier.get();
        }
        return notifier;
    });

}  // namespace zuvaro::app
