#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QColor>

namespace zuvaro::app {

// The two bubble colours of the conversation. (The name BubbleColors is the message bubble's
// own per-message colour set, so the setting goes by this one.)
struct BubbleColorSettings {
    static constexpr QRgb kDefaultOutgoing = 0xFFD4D4D8;
    static constexpr QRgb kDefaultIncoming = 0xFFF4F4F5;

    QColor outgoing = QColor::fromRgba(kDefaultOutgoing);
    QColor incoming = QColor::fromRgba(kDefaultIncoming);

    friend bool operator==(const BubbleColorSettings&, const BubbleColorSettings&) = default;
};

// Holds the bubble colours; the defaults until the settings work loads and stores the user's
// choice.
class BubbleColorNotifier : public Notifier<BubbleColorSettings> {
public:
    BubbleColorNotifier() = default;
};

extern const Provider<BubbleColorNotifier> bubbleColorProvider;

}  // namespace zuvaro::app
