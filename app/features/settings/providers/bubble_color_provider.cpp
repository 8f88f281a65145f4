/*
 * Restores the bubble colours from preferences, keeps them as observable state and writes changes
 * back. The provider builds the notifier, whose constructor runs the load; the load reads four
 * keys and leaves the decision to planBubbleColorLoad, which touches no storage, then applies the
 * returned plan. Colours and preset index are separate values, so a caller that applies a preset
 * has to set both colours as well as the index.
 */
#include "app/features/settings/providers/bubble_color_provider.h"

#include "app/core/utils/preferences_provider.h"
#include "framework/async.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QDebug>

#include <limits>
#include <memory>

namespace zuvaro::app {

namespace {

// The same pair as entry 10 of the preset list, used to recognise the former default by its
// colours.
constexpr QRgb kFormerOutgoing = 0xFFDDD6FE;
constexpr QRgb kFormerIncoming = 0xFFF5F3FF;

// The low 32 bits are the ARGB value, alpha included.
QColor colorFromStored(qint64 stored) {
    // The mask makes signed and unsigned forms equal: -2238722 and 4292728574 both give
    // 0xFFDDD6FE.
    return QColor::fromRgba(QRgb(quint32(quint64(stored) & 0xFFFFFFFFu)));
}

qint64 storedFromColor(const QColor& color) {
    return qint64(quint32(color.rgba()));
}

}  // namespace

QDebug operator<<(QDebug debug, const BubbleColorSettings& colors) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "BubbleColorSettings(" << Qt::hex << colors.outgoing.rgba() << ", "
                    << colors.incoming.rgba() << ')';
    return debug;
}

// The position in this list is what gets stored as the preset index, so reordering entries changes
// the meaning of saved indexes.
const QList<BubbleColorPreset>& bubbleColorPresets() {
    static const QList<BubbleColorPreset> presets = {
        {0xFFEFFEDD, 0xFFFFFFFF}, {0xFFD6EAF8, 0xFFF8F9FA}, {0xFFE8DAEF, 0xFFF5EEF8},
        {0xFFD5F5E3, 0xFFF0FFF0}, {0xFFC7D2FE, 0xFFF1F5F9}, {0xFFA7F3D0, 0xFFF0FDF4},
        {0xFFFBCFE8, 0xFFFDF2F8}, {0xFFFDE68A, 0xFFFFFBEB}, {0xFFFFD5CD, 0xFFFFF5F3},
        {0xFFB2F5EA, 0xFFF0FDFA}, {0xFFDDD6FE, 0xFFF5F3FF}, {0xFFFEF3C7, 0xFFFFFBEB},
        {0xFF93C5FD, 0xFFEFF6FF}, {0xFF86EFAC, 0xFFECFDF5}, {0xFFFED7AA, 0xFFFFF7ED},
        {0xFFF9A8D4, 0xFFFCE7F3}, {0xFFF1F5F9, 0xFFFFFFFF}, {0xFFE2E8F0, 0xFFF8FAFC},
        {0xFFE7E5E4, 0xFFFAFAF9}, {0xFFD4D4D8, 0xFFF4F4F5},
    };
    return presets;
}

BubbleColorLoad planBubbleColorLoad(std::optional<qint64> outgoing, std::optional<qint64> incoming,
                                    std::optional<qint64> presetIndex, bool presetChosen) {
    constexpr qint64 kMin = std::numeric_limits<int>::min();
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    BubbleColorLoad load;
    // Clamped to the int range before narrowing, not to the preset list, so a stored 25 stays 25.
    load.presetIndex = presetIndex ? int(qBound(kMin, *presetIndex, kMax)) : kDefaultBubblePresetIndex;
    const bool formerByIndex = !outgoing && !incoming && load.presetIndex == kFormerDefaultBubblePresetIndex;
    const bool formerByColors = outgoing && incoming &&
                                colorFromStored(*outgoing).rgba() == kFormerOutgoing &&
                                colorFromStored(*incoming).rgba() == kFormerIncoming;
    // With only index 10 stored, or with both former colours under whatever index, the plan is
    // preset 19; once the chosen mark is set, the same values are kept.
    if (!presetChosen && (formerByIndex || formerByColors)) {
        load.presetIndex = kDefaultBubblePresetIndex;
        load.publish = BubbleColorSettings{};
        load.migrate = true;
        return load;
    }
    // A single stored colour is enough to publish; the other side keeps its default. With neither
    // stored, publish stays empty.
    if (outgoing || incoming) {
        BubbleColorSettings colors;
        if (outgoing) {
            colors.outgoing = colorFromStored(*outgoing);
        }
        if (incoming) {
            colors.incoming = colorFromStored(*incoming);
        }
        load.publish = colors;
    }
    return load;
}

BubbleColorNotifier::BubbleColorNotifier(Preferences& preferences, QObject* parent)
    : Notifier<BubbleColorSettings>(BubbleColorSettings{}, parent), m_preferences(preferences) {
    fireAndForget(_loadColors());
}

// Nothing is awaited and a QCoro task starts when called, so the stored values are in place before
// the constructor returns.
QCoro::Task<void> BubbleColorNotifier::_loadColors() {
    const std::optional<qint64> outgoing = m_preferences.readInt(outgoingKey());
    const std::optional<qint64> incoming = m_preferences.readInt(incomingKey());
    const std::optional<qint64> index = m_preferences.readInt(presetIndexKey());
    const bool chosen = m_preferences.readBool(presetChosenKey()).value_or(false);
    const BubbleColorLoad load = planBubbleColorLoad(outgoing, incoming, index, chosen);
    m_presetIndex = load.presetIndex;
    if (load.publish) {
        setState(*load.publish);
    }
    // Writing both new colours as well as the index keeps the next load from matching the former
    // default again.
    if (load.migrate) {
        m_preferences.setInt(presetIndexKey(), kDefaultBubblePresetIndex);
        m_preferences.setInt(outgoingKey(), qint64(BubbleColorSettings::kDefaultOutgoing));
        m_preferences.setInt(incomingKey(), qint64(BubbleColorSettings::kDefaultIncoming));
    }
    co_return;
}

void BubbleColorNotifier::setOutgoingColor(const QColor& color) {
    setState(state().copyWith(color, std::nullopt));
    m_preferences.setInt(outgoingKey(), storedFromColor(color));
}

void BubbleColorNotifier::setIncomingColor(const QColor& color) {
    setState(state().copyWith(std::nullopt, color));
    m_preferences.setInt(incomingKey(), storedFromColor(color));
}

void BubbleColorNotifier::setPresetIndex(int index) {
    m_presetIndex = index;
    m_preferences.setInt(presetIndexKey(), index);
}

// Without this mark, a picked preset 10 would be turned into preset 19 at the next load.
void BubbleColorNotifier::markPresetChosen() {
    m_preferences.setBool(presetChosenKey(), true);
}

const Provider<BubbleColorNotifier> bubbleColorProvider(QStringLiteral("bubbleColorProvider"),
                                                        [](ProviderContainer& container) {
                                                            return std::make_unique<BubbleColorNotifier>(
                                                                container.read(preferencesProvider));
                                                        });

}  // namespace zuvaro::app

#include "moc_bubble_color_provider.cpp"
