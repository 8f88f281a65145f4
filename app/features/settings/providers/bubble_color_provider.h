#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QColor>
#include <QCoroTask>
#include <QList>

#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The two bubble colours of the conversation. (The name BubbleColors is the message bubble's
// own per-message colour set, so the setting goes by this one.)
struct BubbleColorSettings {
    static constexpr QRgb kDefaultOutgoing = 0xFFD4D4D8;
    static constexpr QRgb kDefaultIncoming = 0xFFF4F4F5;

    QColor outgoing = QColor::fromRgba(kDefaultOutgoing);
    QColor incoming = QColor::fromRgba(kDefaultIncoming);

    BubbleColorSettings copyWith(std::optional<QColor> outgoing, std::optional<QColor> incoming) const {
        return {outgoing.value_or(this->outgoing), incoming.value_or(this->incoming)};
    }

    friend bool operator==(const BubbleColorSettings&, const BubbleColorSettings&) = default;
};

QDebug operator<<(QDebug debug, const BubbleColorSettings& colors);

// One preset of the bubble colour picker.
struct BubbleColorPreset {
    QRgb outgoing;
    QRgb incoming;
};
// The 20 presets, in the order the picker shows them; 19 is the default, 10 the former one.
constexpr int kBubbleColorPresetCount = 20;
constexpr int kDefaultBubblePresetIndex = 19;
constexpr int kFormerDefaultBubblePresetIndex = 10;
const QList<BubbleColorPreset>& bubbleColorPresets();

// What the load of the stored bubble colours does, from what is stored.
struct BubbleColorLoad {
    int presetIndex = kDefaultBubblePresetIndex;
    std::optional<BubbleColorSettings> publish;  // nothing: the defaults stay
    bool migrate = false;                        // write preset 19 and its two colours
};
// The former default (preset 10 without colours, or its two colours) becomes preset 19, unless
// the user has chosen a preset since the chosen mark exists.
BubbleColorLoad planBubbleColorLoad(std::optional<qint64> outgoing, std::optional<qint64> incoming,
                                    std::optional<qint64> presetIndex, bool presetChosen);

// Holds the bubble colours of the installation ("bubble_" keys) and the preset chosen last.
// The stored colours are loaded once, when the holder is made; each setter publishes at once,
// then writes its key.
class BubbleColorNotifier : public Notifier<BubbleColorSettings> {
    Q_OBJECT

public:
    static QString outgoingKey() { return QStringLiteral("bubble_outgoing_color"); }
    static QString incomingKey() { return QStringLiteral("bubble_incoming_color"); }
    static QString presetIndexKey() { return QStringLiteral("bubble_preset_index"); }
    // Set once the user has picked a preset, so that a chosen preset 10 is never migrated.
    static QString presetChosenKey() { return QStringLiteral("bubble_preset_chosen"); }

    explicit BubbleColorNotifier(Preferences& preferences, QObject* parent = nullptr);

    void setOutgoingColor(const QColor& color);
    void setIncomingColor(const QColor& color);
    // Sets and writes the index; publishes nothing.
    void setPresetIndex(int index);
    int presetIndex() const { return m_presetIndex; }
    // Records that the user picked a preset.
    void markPresetChosen();

private:
    QCoro::Task<void> _loadColors();

    Preferences& m_preferences;
    int m_presetIndex = kDefaultBubblePresetIndex;
};

extern const Provider<BubbleColorNotifier> bubbleColorProvider;

}  // namespace zuvaro::app
