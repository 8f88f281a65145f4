#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

class QDebug;

namespace zuvaro::app {

// The kinds of conversation background, in this order (the background view dispatches on the
// position); their names are what the preferences hold.
enum class ChatBackgroundType { solid, gradient, image, pattern };

QString chatBackgroundTypeName(ChatBackgroundType type);
std::optional<ChatBackgroundType> chatBackgroundTypeFromName(QStringView name);

// A linear gradient. Its ends are relative to the painted area: (0, 0) the top left, (1, 1)
// the bottom right; the colours are spread evenly between them.
struct ChatGradient {
    QPointF begin{0.5, 0.0};
    QPointF end{0.5, 1.0};
    QList<QColor> colors;

    // The gradient stretched over `area`.
    QLinearGradient toLinearGradient(const QRectF& area) const;
    friend bool operator==(const ChatGradient&, const ChatGradient&) = default;
};

// The conversation background. Only the field of its type is set.
struct ChatBackground {
    ChatBackgroundType type = ChatBackgroundType::gradient;
    std::optional<QColor> color;
    std::optional<ChatGradient> gradient;
    std::optional<QString> imagePath;  // an asset path or a web address

    static ChatBackground solid(const QColor& color);
    static ChatBackground fromGradient(const ChatGradient& gradient);
    static ChatBackground image(const QString& path);
    // Gradient preset 2.
    static ChatBackground defaults();

    friend bool operator==(const ChatBackground&, const ChatBackground&) = default;
};

QDebug operator<<(QDebug debug, const ChatBackground& background);

// The 24 preset gradients of the background picker, each from the top centre to the bottom
// centre through three opaque colours.
constexpr int kChatGradientPresetCount = 24;
constexpr int kDefaultChatGradientIndex = 2;
const QList<ChatGradient>& chatGradientPresets();
// The preset at `index`, the index first clamped to the presets.
ChatGradient chatGradientPreset(int index);

}  // namespace zuvaro::app
