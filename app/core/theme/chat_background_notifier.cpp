/*
 * Restores the conversation background from the preferences while the holder is built, then
 * publishes and stores each later choice. Loading reads four keys; the stored type decides which
 * of the other values is used, and a known type without a usable value gives the default
 * background. The setters publish first and then write the type with their own value, leaving the
 * values of the other types in the store. Once the holder is disposed they neither publish nor
 * write.
 */
#include "app/core/theme/chat_background_notifier.h"

#include "app/core/utils/preference_values.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <limits>

namespace zuvaro::app {

QString ChatBackgroundNotifier::typeKey() {
    return QStringLiteral("chat_bg_type");
}
QString ChatBackgroundNotifier::colorKey() {
    return QStringLiteral("chat_bg_color");
}
QString ChatBackgroundNotifier::imageKey() {
    return QStringLiteral("chat_bg_image");
}
QString ChatBackgroundNotifier::gradientIndexKey() {
    return QStringLiteral("chat_bg_gradient_index");
}

ChatBackgroundNotifier::ChatBackgroundNotifier(Preferences& preferences, QObject* parent)
    : Notifier<ChatBackground>(ChatBackground::defaults(), parent), m_preferences(preferences) {
    load();
}

void ChatBackgroundNotifier::load() {
    const std::optional<QString> type = storedString(m_preferences, typeKey());
    const std::optional<qint64> color = storedInt(m_preferences, colorKey());
    const std::optional<QString> image = storedString(m_preferences, imageKey());
    const std::optional<qint64> index = storedInt(m_preferences, gradientIndexKey());

    // The index is taken even when no type is stored: the picker marks it.
    constexpr qint64 kMin = std::numeric_limits<int>::min();
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    // Limited to the range of int, not to the presets, so that the cast cannot change the number:
    // a stored 5000000000 becomes 2147483647.
    m_gradientIndex = index ? int(qBound(kMin, *index, kMax)) : kDefaultChatGradientIndex;
    if (!type) {
        return;
    }
    // An unknown type name counts as gradient, so the stored index still decides what is shown.
    switch (chatBackgroundTypeFromName(*type).value_or(ChatBackgroundType::gradient)) {
        case ChatBackgroundType::solid:
            // A colour written as a signed 32-bit number reads the same: -16776961 and 4278190335
            // share the low bits 0xFF0000FF, opaque blue.
            if (color) {
                // The low 32 bits are the ARGB value, alpha included.
                setState(
                    ChatBackground::solid(QColor::fromRgba(QRgb(quint32(quint64(*color) & 0xFFFFFFFFu)))));
                return;
            }
            break;
        case ChatBackgroundType::image:
            if (image) {
                setState(ChatBackground::image(*image));
                return;
            }
            break;
        case ChatBackgroundType::gradient:
            // Only the published gradient is clamped to the presets: a stored 30 shows preset 23,
            // while gradientIndex() still answers 30.
            setState(ChatBackground::fromGradient(chatGradientPreset(m_gradientIndex)));
            return;
        case ChatBackgroundType::pattern:
            // No pattern background is ever shown.
            break;
    }
    setState(ChatBackground::defaults());
}

void ChatBackgroundNotifier::setSolidColor(const QColor& color) {
    if (m_disposed) {
        return;
    }
    setState(ChatBackground::solid(color));
    m_preferences.setString(typeKey(), chatBackgroundTypeName(ChatBackgroundType::solid));
    // The unsigned step keeps the stored number from turning negative: opaque white is written as
    // 4294967295, not -1.
    m_preferences.setInt(colorKey(), qint64(quint32(color.rgba())));
}

void ChatBackgroundNotifier::setGradient(const ChatGradient& gradient, int index) {
    if (m_disposed) {
        return;
    }
    // Watchers hear of the change synchronously and the picker reads the index then, so the
    // index is in place before the background is published.
    m_gradientIndex = index;
    setState(ChatBackground::fromGradient(gradient));
    m_preferences.setString(typeKey(), chatBackgroundTypeName(ChatBackgroundType::gradient));
    m_preferences.setInt(gradientIndexKey(), index);
}

void ChatBackgroundNotifier::setImage(const QString& path) {
    if (m_disposed) {
        return;
    }
    setState(ChatBackground::image(path));
    m_preferences.setString(typeKey(), chatBackgroundTypeName(ChatBackgroundType::image));
    m_preferences.setString(imageKey(), path);
}

// The holder keeps a reference to the store it is given here, so the store has to outlive it.
const Provider<ChatBackgroundNotifier> chatBackgroundProvider(
    QStringLiteral("chatBackgroundProvider"), [](ProviderContainer& container) {
        return std::make_unique<ChatBackgroundNotifier>(container.read(preferencesProvider));
    });

}  // namespace zuvaro::app
