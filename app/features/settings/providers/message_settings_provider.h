#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

namespace zuvaro::app {

// How messages are shown; the font size is what the conversation reads (12 to 24).
struct MessageSettings {
    static constexpr double kDefaultFontSize = 16;

    double fontSize = kDefaultFontSize;

    friend bool operator==(const MessageSettings&, const MessageSettings&) = default;
};

// Holds the message settings; the defaults until the settings work loads and stores them.
class MessageSettingsNotifier : public Notifier<MessageSettings> {
public:
    MessageSettingsNotifier() = default;
};

extern const Provider<MessageSettingsNotifier> messageSettingsProvider;

}  // namespace zuvaro::app
