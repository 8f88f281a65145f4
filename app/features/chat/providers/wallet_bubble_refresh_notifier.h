#pragma once

#include "framework/state/provider.h"

#include <QObject>

namespace zuvaro::app {

// The "wallet status may have changed" signal of one container
// (walletBubbleRefreshNotifierProvider): the open chat raises it when a system message
// reports a claimed, accepted, returned or expired packet or transfer, and every live
// red-packet and transfer card listens and fetches its status again. It carries no data.
// UI thread only.
class WalletBubbleRefreshNotifier : public QObject {
    Q_OBJECT

public:
    WalletBubbleRefreshNotifier() = default;
    ~WalletBubbleRefreshNotifier() override;

    // A listener is any receiver of changed(); removing one is disconnecting it, and a
    // listener that is destroyed is removed by Qt.
    template <typename Receiver, typename Slot>
    QMetaObject::Connection addListener(const Receiver* context, Slot&& slot) {
        return connect(this, &WalletBubbleRefreshNotifier::changed, context, std::forward<Slot>(slot));
    }
    static void removeListener(const QMetaObject::Connection& connection) { disconnect(connection); }

    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

extern const Provider<WalletBubbleRefreshNotifier> walletBubbleRefreshNotifierProvider;

}  // namespace zuvaro::app
