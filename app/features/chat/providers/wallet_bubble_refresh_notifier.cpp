#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"

namespace zuvaro::app {

WalletBubbleRefreshNotifier& WalletBubbleRefreshNotifier::instance() {
    // Never destroyed: cards may disconnect from it while the app shuts down.
    static WalletBubbleRefreshNotifier* notifier = new WalletBubbleRefreshNotifier();
    return *notifier;
}

}  // namespace zuvaro::app
